#pragma once

#include "platform/Operation.h"

#include <QImage>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

// Downloads one thumbnail of an image strip: the "w185" size of a TMDb image path into its file in
// the small-image cache, retrying server errors up to 10 times, 3 s apart (QRVImageDownload). The
// operation ends as soon as its download has started, so a queue's width bounds the starting of
// downloads. `landed` runs on a pooled thread with the stored image (null when nothing was stored).
class QRVSidekickImageOperation : public Operation {
public:
    using Landed = std::function<void(const QString &image, const QImage &stored)>;

    QRVSidekickImageOperation(const QString &image, const QString &imagePath, Landed landed);

    QString image() const { return m_image; }
    QString imagePath() const { return m_imagePath; }
    int retries() const { return m_retries->load(); }

    void start() override;
    void downloadImage();

private:
    const QString m_image;
    const QString m_imagePath;
    const Landed m_landed;
    std::shared_ptr<std::atomic<int>> m_retries;
};
