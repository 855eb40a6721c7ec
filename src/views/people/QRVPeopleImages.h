#pragma once

#include <QImage>
#include <QString>

// The pictures of the Cast, Crew and Studios views that come with the program, drawn at `size`
// device-independent pixels (the display's pixel ratio applied): "person" and "studio" (list
// placeholders), "User" and "clapper" (inspector placeholders), "filter" and "filterActive" (the
// role-filter button). An unknown name gives a null image.
namespace QRVPeopleImages {
QImage named(const QString &name, int size = 44);
}
