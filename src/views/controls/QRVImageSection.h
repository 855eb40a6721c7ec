#pragma once

#include "views/controls/QRVDisclosureViewController.h"
#include "views/controls/QRVImageDownload.h"
#include "views/controls/QRVImageView.h"

#include <QPointer>

#include <atomic>
#include <memory>

// An inspector section with an image view and the shared full-size image download: a TMDb image
// path is fetched in the "original" size into the big-image cache and shown when the section still
// wants it. Server errors (500 and above) are retried 3 s later, at most maxRetries times over the
// section's life; any other failure, a body that is not an image, or a path that is not one safe
// file name is logged and nothing is stored or shown. No step waits on the GUI thread: cache reads,
// image decoding and file writes happen on pooled threads.
//
// A subclass supplies the path it currently wants (currentImagePath()) and may change what happens
// after a download (imageDownloaded()); showImagePath() does the usual cache-then-download walk.
class QRVImageSection : public QRVDisclosureViewController {
    Q_OBJECT
public:
    static constexpr int maxRetries = QRVImageDownload::maxRetries;
    static constexpr int retryDelayMs = QRVImageDownload::retryDelayMs;

    explicit QRVImageSection(QWidget *parent = nullptr);
    ~QRVImageSection() override;

    // The view the image is shown in, installed as the section's disclosed view. The section makes
    // one; an owner may give its own instead (the section's own is then deleted).
    QRVImageView *imageView() const { return m_imageView; }
    void setImageView(QRVImageView *view);

    // Retries made so far (shared by every image of the section).
    int retries() const { return m_retries->load(); }

    // Fetches the "original" size of a TMDb image path into target (a file in the big-image cache);
    // on success imageDownloaded() runs on the GUI thread. Any thread.
    void downloadImage(const QString &path, const QString &target);

signals:
    // On the GUI thread after each finished download attempt chain: whether the image was stored.
    void downloadFinished(const QString &path, bool stored);

protected:
    // The TMDb image path the section shows now (null for none).
    virtual QString currentImagePath() const = 0;
    // The display step after a successful download (GUI thread): shows the image when path is
    // still the current one.
    virtual void imageDownloaded(const QString &path, const QImage &image);
    // The image the section shows when nothing else is (the default: none).
    virtual QImage placeholderImage() const;

    // Shows the current path's image: from the big-image cache when there, else from
    // `fallbackFolder` (a thumbnail cache; may be null) while the full size downloads (only when
    // connected). An unsafe path is logged and shows the placeholder. Results that arrive after the
    // current path changed are dropped.
    void showImagePath(const QString &path, const QString &fallbackFolder);

private:
    static void startDownload(QPointer<QRVImageSection> self, std::shared_ptr<std::atomic<int>> retries,
                              const QString &path, const QString &target);

    QPointer<QRVImageView> m_imageView;
    QRVImageView *m_ownImageView = nullptr;
    std::shared_ptr<std::atomic<int>> m_retries;
};
