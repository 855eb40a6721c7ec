#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>

// The bundle images of the inspector and the small views. GUI thread only (results are cached).
namespace QRVInspectorImages {

// A template image of the resources ("hdTemplate", "moreTemplate", ...) drawn at `size` pixels
// (device-independent) in one colour; a null image for an unknown name.
QImage templateImage(const QString &name, const QColor &colour, int size = 16, qreal devicePixelRatio = 1.0);
// The flag of a subtitle-language table "countryID": the resource "flags/<id>.svg" when there is
// one, else a coloured tag showing the code. 16 x 16.
QImage flagImage(const QString &countryID, qreal devicePixelRatio = 1.0);
// The desktop's icon for a file type (by extension), with a bundled fallback when the icon theme
// has none.
QIcon fileTypeIcon(const QString &extension);

} // namespace QRVInspectorImages
