/*
 * Takes an image path from cache to network and brings the results back to the GUI thread.
 * showImagePath() reads the caches on a pooled thread, posts what it found to the view, and then
 * starts a download if the big image was not readable. Either result can arrive after the section
 * has changed its path or been destroyed, so the display steps check a QPointer and
 * currentImagePath() first.
 */
#include "views/controls/QRVImageSection.h"

#include "core/QRVCommonImages.h"
#include "core/QRVCommonState.h"
#include "platform/Dispatch.h"
#include "views/controls/QRVControlsLog.h"
#include "views/controls/QRVImageDownload.h"
#include "views/controls/QRVImageView.h"

#include <QFileInfo>
#include <QImage>

using QRVImageDownload::loadFirstImage;

QRVImageSection::QRVImageSection(QWidget *parent)
    : QRVDisclosureViewController(parent), m_retries(std::make_shared<std::atomic<int>>(0))
{
    m_ownImageView = new QRVImageView;
    // setDisclosedView() takes the view's current height as the content height, so a zero height
    // lets the section start as a bare header.
    m_ownImageView->resize(m_ownImageView->width(), 0);
    m_imageView = m_ownImageView;
    setDisclosedView(m_imageView);
}

QRVImageSection::~QRVImageSection() = default;

void QRVImageSection::setImageView(QRVImageView *view)
{
    if (view == m_imageView)
        return;
    m_imageView = view;
    setDisclosedView(view);
    // The old view has just been detached and has no parent, so the section must delete its own
    // one here. This also happens when view is null, which leaves the section without an image
    // view.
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
    if (path == currentImagePath() && m_imageView)
        m_imageView->setImage(image);
}

void QRVImageSection::showImagePath(const QString &path, const QString &fallbackFolder)
{
    QPointer<QRVImageSection> self(this);
    // One leading slash is dropped before the check: "/abc.jpg" is tested as "abc.jpg".
    if (!QRVCommon::Images::isSafeCacheFileName(path.mid(path.startsWith(QLatin1Char('/')) ? 1 : 0))) {
        qCWarning(lcControls).noquote() << "Image path" << path << "is not a plain image name; not shown";
        if (m_imageView)
            m_imageView->setImage(placeholderImage());
        return;
    }
    // The pooled task gets its own share of the counter, because the section may be destroyed
    // while the task runs.
    std::shared_ptr<std::atomic<int>> retries = m_retries;
    dispatchGlobal([self, retries, path, fallbackFolder] {
        const QString big = QRVCommon::Images::cacheFilePathForImagePath(
            QRVCommon::Images::getCacheDirectoryBigImages(), path);
        QImage image = loadFirstImage({big});
        const bool haveBig = !image.isNull();
        // The fallback only fills the view for now; haveBig stays false, so the download below
        // still starts.
        if (!haveBig && !fallbackFolder.isEmpty())
            image = loadFirstImage({QRVCommon::Images::cacheFilePathForImagePath(fallbackFolder, path)});
        dispatchMain([self, path, image] {
            // Checked here and not on the pooled thread, because the section lives and dies on the
            // GUI thread.
            if (self && self->m_imageView && path == self->currentImagePath())
                self->m_imageView->setImage(image.isNull() ? self->placeholderImage() : image);
        });
        if (!haveBig && !big.isEmpty() && QRVCommon::State::isConnected())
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
    // The callback runs on a pooled thread, so it touches the section only after the hop to the
    // GUI thread.
    QRVImageDownload::start(QStringLiteral("original"), path, target, retries,
                            [self, path](const QImage &image) {
                                dispatchMain([self, path, image] {
                                    if (!self)
                                        return;
                                    // A failed download leaves the view as it is, but the signal
                                    // is still sent.
                                    if (!image.isNull())
                                        self->imageDownloaded(path, image);
                                    emit self->downloadFinished(path, !image.isNull());
                                });
                            });
}
