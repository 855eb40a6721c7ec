/*
 * Routes the fixed list of schemes from QDesktopServices to the recorder's slot while it lives,
 * then unregisters them; other schemes keep their usual handling.
 */
#include "tests/support/UrlRecorder.h"

#include <QDesktopServices>

namespace testsupport {

namespace {
const char *const kSchemes[] = {"file", "http", "https"};
}

UrlRecorder::UrlRecorder()
{
    for (const char *scheme : kSchemes)
        QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "open");
}

UrlRecorder::~UrlRecorder()
{
    for (const char *scheme : kSchemes)
        QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
}

} // namespace testsupport

#include "moc_UrlRecorder.cpp"
