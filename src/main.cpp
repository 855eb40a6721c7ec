#include "mainwindow/QRVAppDelegate.h"
#include "mainwindow/QRVContentViews.h"
#include "platform/Utf8Locale.h"
#include "resources/Resources.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>

int main(int argc, char *argv[])
{
    // Media libraries read 8-bit paths: non-ASCII file names need a UTF-8 LC_CTYPE.
    ensureUtf8Locale();
    // The Trakt sign-in sheet's web view shares OpenGL contexts with the windows.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Cinetrove"));
    QApplication::setOrganizationName(QStringLiteral("quillfen"));
    // The installed desktop entry (cinetrove.desktop) and its icon; the window shows the bundled
    // icon where no theme has it.
    QApplication::setDesktopFileName(QStringLiteral("cinetrove"));
    resources::init();
    QApplication::setWindowIcon(
        QIcon::fromTheme(QStringLiteral("cinetrove"), QIcon(QStringLiteral(":/cinetrove.svg"))));
    QRVAppDelegate delegate;
    registerContentViews([&delegate] { delegate.refreshSidebarMainForm(); });
    QTimer::singleShot(0, &delegate, &QRVAppDelegate::applicationDidFinishLaunching);
    return app.exec();
}
