/*
 * Hands one thumbnail download to QRVImageDownload and ends at once, so the result reaches the
 * callback after the operation itself is over.
 */
#include "sidekick/QRVSidekickImageOperation.h"

#include "views/controls/QRVImageDownload.h"

QRVSidekickImageOperation::QRVSidekickImageOperation(const QString &image, const QString &imagePath,
                                                     Landed landed)
    : m_image(image), m_imagePath(imagePath), m_landed(std::move(landed)),
      m_retries(std::make_shared<std::atomic<int>>(0))
{
    setName(QStringLiteral("thumbnail ") + image);
}

void QRVSidekickImageOperation::start()
{
    if (!isCancelled())
        downloadImage();
    finish();
}

void QRVSidekickImageOperation::downloadImage()
{
    // Copied into locals because the callback may run after finish(), when the operation and its
    // members can already be gone.
    const QString image = m_image;
    const Landed landed = m_landed;
    QRVImageDownload::start(QStringLiteral("w185"), image, m_imagePath, m_retries,
                            [image, landed](const QImage &stored) {
                                if (landed)
                                    landed(image, stored);
                            });
}
