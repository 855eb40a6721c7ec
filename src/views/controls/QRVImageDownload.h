#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

// The TMDb image download every image section and the Sidekick share: one size ("original",
// "w185") of a TMDb image path fetched from the image server into a cache file. Only a body that
// decodes as an image is stored, written beside the target and renamed into place (a file already
// there stays). Server errors (500 and above) are retried retryDelayMs later while the shared
// retry counter is below maxRetries; any other failure is logged once. Decoding, file work and the
// waits run on pooled threads, never on the GUI or network thread.
namespace QRVImageDownload {

inline constexpr int maxRetries = 10;
inline constexpr int retryDelayMs = 3000;

using Retries = std::shared_ptr<std::atomic<int>>;
// Runs on a pooled thread with the stored image, or a null image when nothing was stored.
using Finished = std::function<void(const QImage &image)>;

// The first of the files that exists and decodes; a null image when none does. Any thread.
QImage loadFirstImage(const QStringList &files);
// Writes the bytes under target through a temporary file renamed into place, so a reader never
// sees half a file. A file already there is kept (an equal download won the race).
bool storeImageFile(const QString &target, const QByteArray &bytes);

// Starts the download of `size` + `path` into `target`. `retries` counts the retries of whoever
// shares it (a section over its life, one image of a strip). Any thread.
void start(const QString &size, const QString &path, const QString &target, const Retries &retries,
           Finished finished);

} // namespace QRVImageDownload
