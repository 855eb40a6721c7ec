#include "mainwindow/QRVAppDelegate.h"
#include "mainwindow/QRVContentViews.h"
#include "platform/Utf8Locale.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char *argv[])
{
    // Media libraries read 8-bit paths: non-ASCII file names need a UTF-8 LC_CTYPE.
    ensureUtf8Locale();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Cinetrove"));
    QApplication::setOrganizationName(QStringLiteral("quillfen"));
    QApplication::setDesktopFileName(QStringLiteral("quillfen.Cinetrove"));
    QRVAppDelegate delegate;
    registerContentViews([&delegate] { delegate.refreshSidebarMainForm(); });
    QTimer::singleShot(0, &delegate, &QRVAppDelegate::applicationDidFinishLaunching);
    return app.exec();
}
