#pragma once

#include <QByteArray>
#include <QColor>
#include <QSize>

namespace testsupport {

// An image of one colour, encoded in `format` ("PNG", "JPEG"): a body an image server answers.
QByteArray encodedImage(const QColor &color, const QSize &size = QSize(8, 12), const char *format = "PNG");

} // namespace testsupport
