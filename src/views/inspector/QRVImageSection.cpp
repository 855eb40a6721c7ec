/*
 * Shows an inspector picture from the disk cache and downloads the original from the TMDb image
 * host when the big copy is missing. showImagePath() reads the cache on a worker, posts what it
 * found to the main thread, then may start a download, whose bytes are decoded, stored and handed
 * to imageDownloaded(). Background work holds the section by a QPointer that is dereferenced only
 * on the main thread, and a picture whose path is no longer current does not reach the view. The
 * downloads of a section share one retry counter.
 */
#include "views/inspector/QRVImageSection.h"

#include "core/QRVCommon.h"
#include "platform/Dispatch.h"
#include "platform/ServiceConfig.h"
#include "platform/Sleeper.h"
#include "platform/UrlSession.h"
#include "scanning/QRVCommonTMDb.h"
#include "views/inspector/QRVImageView.h"
#include "views/inspector/QRVInspectorLog.h"

#include <QFileInfo>
#include <QImage>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>

namespace {

// The first of the files that exists and decodes; a null image when none does.
QImage loadFirstImage(const QStringList &files)
{
    for (const QString &file : files) {
        if (file.isEmpty() || !QFileInfo::exists(file))
            continue;
        QImage image(file);
        if (!image.isNull())
            return image;
        qCWarning(lcInspector).noquote() << "Cached image" << file << "could not be read";
    }
    return QImage();
}

// Writes the bytes under target through a temporary file renamed into place, so a reader never
// sees half a file. A file already there is kept (an equal download won the race).
bool storeImageFile(const QString &target, const QByteArray &bytes)
{
    if (QFileInfo::exists(target))
        return true;
    QSaveFile file(target);
    // A short write counts as a failure too. Without a commit QSaveFile discards its temporary
    // file, so the target is never left incomplete.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        qCWarning(lcInspector).noquote()
            << "Could not store the downloaded image" << target << file.errorString();
        return false;
    }
    return true;
}

} // namespace

QRVImageSection::QRVImageSection(QWidget *parent)
    : QRVDisclosureViewController(parent), m_retries(std::make_shared<std::atomic<int>>(0))
{
    m_ownImageView = new QRVImageView;
    m_ownImageView->resize(m_ownImageView->width(), 0);
    m_imageView = m_ownImageView;
    setDisclosedView(m_imageView);
}

QRVImageSection::~QRVImageSection() = default;

void QRVImageSection::setImageView(QRVImageView *view)
{
    if (view == m_imageView)
        return;
    // The new view is installed before the section's own one is deleted, so the section never
    // shows a dead widget. Once the own view is gone its pointer is null, and later calls delete
    // nothing.
    m_imageView = view;
    setDisclosedView(view);
    if (m_ownImageView && view != m_ownImageView) {
        delete m_ownImageView;
        m_ownImageView = nullptr;
    }
}

QImage QRVImageSection::placeholderImage() const
{
    return QImage();
}

void QRVImageSection::imageDownloaded(const QString &path, const QImage &image)
{
    // A download may finish after another picture was chosen; the late one must not replace it.
    if (path == currentImagePath() && m_imageView)
        m_imageView->setImage(image);
}

void QRVImageSection::showImagePath(const QString &path, const QString &fallbackFolder)
{
    QPointer<QRVImageSection> self(this);
    // The path becomes a file name in the cache folders, so anything but a plain name is refused.
    // One leading slash is allowed for: "/abc.jpg" is checked as "abc.jpg".
    if (!QRVCommon::isSafeCacheFileName(path.mid(path.startsWith(QLatin1Char('/')) ? 1 : 0))) {
        qCWarning(lcInspector).noquote() << "Image path" << path << "is not a plain image name; not shown";
        if (m_imageView)
            m_imageView->setImage(placeholderImage());
        return;
    }
    // Shared with the worker, so the counter remains valid if the section is destroyed meanwhile.
    std::shared_ptr<std::atomic<int>> retries = m_retries;
    dispatchGlobal([self, retries, path, fallbackFolder] {
        const QString big =
            QRVCommon::cacheFilePathForImagePath(QRVCommon::getCacheDirectoryBigImages(), path);
        QImage image = loadFirstImage({big});
        // Taken before the fallback is tried: a picture from the fallback folder is shown, yet the
        // big one is still downloaded.
        const bool haveBig = !image.isNull();
        if (!haveBig && !fallbackFolder.isEmpty())
            image = loadFirstImage({QRVCommon::cacheFilePathForImagePath(fallbackFolder, path)});
        dispatchMain([self, path, image] {
            if (self && self->m_imageView && path == self->currentImagePath())
                self->m_imageView->setImage(image.isNull() ? self->placeholderImage() : image);
        });
        // An empty target path means there is nowhere to store the picture, so no download starts.
        if (!haveBig && !big.isEmpty() && QRVCommon::isConnected())
            startDownload(self, retries, path, big);
    });
}

void QRVImageSection::downloadImage(const QString &path, const QString &target)
{
    startDownload(this, m_retries, path, target);
}

void QRVImageSection::startDownload(QPointer<QRVImageSection> self, std::shared_ptr<std::atomic<int>> retries,
                                    const QString &path, const QString &target)
{
    // The path is appended directly after the size folder and has to bring its own leading slash.
    const QUrl url(ServiceConfig::tmdbImageHost() + QStringLiteral("/t/p/original") + path +
                   QStringLiteral("?api_key=") + QRVCommon::encodeQueryValue(QRVCommon::apiKey()));
    // Every outcome ends here. A null image means failure: the view is left alone, but
    // downloadFinished is still emitted, with false.
    auto finished = [self, path](const QImage &image) {
        dispatchMain([self, path, image] {
            if (!self)
                return;
            if (!image.isNull())
                self->imageDownloaded(path, image);
            emit self->downloadFinished(path, !image.isNull());
        });
    };
    auto completed = [self, path, target, retries, finished](const UrlResponse &response) {
        if (response.ok() && response.status == 200) {
            const QImage image = QImage::fromData(response.body);
            // Decoded before anything is written, so a reply of status 200 that holds no picture
            // cannot enter the cache.
            if (image.isNull()) {
                qCWarning(lcInspector).noquote() << "Download of" << path << "is not an image ("
                                                 << response.header("Content-Type") << "); nothing stored";
                finished(QImage());
                return;
            }
            finished(storeImageFile(target, response.body) ? image : QImage());
            return;
        }
        // Only server errors are retried. fetch_add returns the old value, so with a limit of 3
        // the old values 0, 1 and 2 allow a retry and 3 ends them, leaving the counter at 4.
        if (response.status >= 500 && retries->fetch_add(1) < maxRetries) {
            Sleeper::current()->sleep(retryDelayMs);
            qCWarning(lcInspector).noquote() << "Retrying to download" << path;
            startDownload(self, retries, path, target);
            return;
        }
        // Brings a counter that the refused retry pushed past the limit back to it, in the example
        // from 4 to 3.
        retries->store(std::min(retries->load(), maxRetries));
        QRVCommon::logHttpError(response);
        finished(QImage());
    };
    UrlSession *session = UrlSession::shared();
    session->get(url, session->networkContext(), [completed](const UrlResponse &response) {
        // Decoding, file work and retry waits stay off the network thread.
        dispatchGlobal([completed, response] { completed(response); });
    });
}
