#pragma once

#include <QImage>
#include <QString>

#include <functional>

// The desktop's icon of a folder, as the desktop layer provides it (installDesktopPresenters).
// Main thread only.
namespace FolderIcon {

using Provider = std::function<QImage(const QString &path, int size)>;
void setProvider(Provider provider);
// Whether a provider is set.
bool isAvailable();
// The folder's icon at size x size pixels; a null image without a provider or an icon.
QImage image(const QString &path, int size);

} // namespace FolderIcon
