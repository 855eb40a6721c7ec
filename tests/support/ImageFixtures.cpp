/*
 * Fills an image with one colour and encodes it into memory through a QBuffer; a format Qt cannot
 * write gives empty bytes.
 */
#include "ImageFixtures.h"

#include <QBuffer>
#include <QImage>

namespace testsupport {

QByteArray encodedImage(const QColor &color, const QSize &size, const char *format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

} // namespace testsupport
