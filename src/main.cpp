#include "core/QRVCatalogStore.h"
#include "desktop/DesktopPresenters.h"
#include "mainwindow/QRVAppDelegate.h"
#include "platform/AllocatorArenas.h"
#include "platform/SingleInstance.h"
#include "platform/TerminationSignals.h"
#include "platform/Utf8Locale.h"
#include "resources/Resources.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>

int main(int argc, char *argv[])
{
    // The threads share a few allocator arenas, so that no thread keeps what it freed for itself.
    limitAllocatorArenas();
    // Media libraries read 8-bit paths: non-ASCII file names need a UTF-8 LC_CTYPE.
    ensureUtf8Locale();
    // The Trakt sign-in sheet's web view shares OpenGL contexts with the windows.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    installDesktopPresenters();
    QApplication::setApplicationName(QStringLiteral("Cinetrove"));
    QApplication::setOrganizationName(QStringLiteral("quillfen"));
    // The installed desktop entry (cinetrove.desktop) and its icon; the window shows the bundled
    // icon where no theme has it.
    QApplication::setDesktopFileName(QStringLiteral("cinetrove"));
    resources::init();
    QApplication::setWindowIcon(
        QIcon::fromTheme(QStringLiteral("cinetrove"), QIcon(QStringLiteral(":/cinetrove.svg"))));
    // One process per session and per catalog: a later launch hands over to the running one.
    SingleInstance instance(
        SingleInstance::busNameFor(QStringLiteral("com.quillfen"), QGuiApplication::desktopFileName()),
        QRVCatalogStore::lockFilePath());
    if (!QRVAppDelegate::launchGoesOn(instance))
        return 0;
    QRVAppDelegate delegate;
    delegate.setSingleInstance(&instance);
    // A log-out's SIGTERM (and SIGINT, SIGHUP) ends the program as Quit does: the catalog saved
    // and closed, the frames kept, the lock released.
    TerminationSignals endRequests;
    QObject::connect(&endRequests, &TerminationSignals::received, &delegate,
                     &QRVAppDelegate::terminateWithoutQuestions);
    QTimer::singleShot(0, &delegate, &QRVAppDelegate::applicationDidFinishLaunching);
    return app.exec();
}
