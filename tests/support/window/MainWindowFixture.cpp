/*
 * Launches the application delegate over a test's catalog with fakes in place of the scan and the
 * desktop services. launch() stores the delegate and leaves the rest to finishLaunch(), which sets
 * the scan and hooks, fills and saves the catalog, and only then finishes the start-up.
 * OwnWindowTests keeps one home for a whole program and builds a new fixture for each launch.
 */
#include "MainWindowFixture.h"

#include "mainwindow/QRVAppDelegate.h"
#include "mainwindow/QRVMainFormController.h"
#include "mainwindow/QRVToolbarWindow.h"
#include "platform/NetworkMonitor.h"
#include "platform/UserDefaults.h"
#include "store/Context.h"
#include "store/ManagedObject.h"
#include "tests/support/TempHome.h"

#include <QCoreApplication>
#include <QTest>

namespace testsupport {

DesktopFakes::DesktopFakes()
{
    NetworkMonitor::shared()->setForcedReachability(true);
}

QRVContentView *MainWindowFixture::recordingView(int tag)
{
    return new RecordingView(tag);
}

MainWindowFixture::MainWindowFixture(MakeView makeView)
{
    // Without makeView the standard hook stays and the window makes its own views. The function is
    // captured by value, since the hook outlives the constructor.
    if (makeView)
        hooks.makeContentView = [makeView](int tag, const QRVContentViewSetup &) { return makeView(tag); };
    NetworkMonitor::shared()->setForcedReachability(true);
}

MainWindowFixture::~MainWindowFixture()
{
    close();
}

void MainWindowFixture::setVersion(const QString &version, bool whatsNewSeen)
{
    QCoreApplication::setApplicationVersion(version);
    // The version string is itself the key. False writes nothing, so a mark stored earlier stays.
    if (whatsNewSeen)
        UserDefaults::standard()->setBool(version, true);
}

bool MainWindowFixture::addOneFile(store::Context *context)
{
    store::ManagedObject *f = context->insertNewObject(QStringLiteral("File"));
    f->setValue(QStringLiteral("name"), QStringLiteral("a.mkv"));
    return true;
}

void MainWindowFixture::fakePowerAndBadge()
{
    power.emplace();
    badge.emplace();
}

bool MainWindowFixture::finishLaunch(const Fill &fill, bool waitForWindow)
{
    // The scan, the hooks and the rows have to be in place before applicationDidFinishLaunching(),
    // which starts up with them.
    app->setScanControlForMainWindow(&scan);
    app->setMainWindowHooks(hooks);
    if (fill) {
        store::Context *context = app->managedObjectContext();
        if (!context || !fill(context) || !context->save())
            return false;
    }
    app->applicationDidFinishLaunching();
    return !waitForWindow || QTest::qWaitForWindowExposed(controller()->window());
}

QRVMainFormController *MainWindowFixture::controller() const
{
    return app ? app->moviesController() : nullptr;
}

void MainWindowFixture::close()
{
    app.reset();
}

OwnWindowTests::OwnWindowTests() = default;
OwnWindowTests::~OwnWindowTests() = default;

void OwnWindowTests::start()
{
    m_home = std::make_unique<TempHome>();
    MainWindowFixture::setVersion(QStringLiteral("1.0.0"));
}

bool OwnWindowTests::launch(const MainWindowFixture::Fill &fill)
{
    // A null MakeView asks for the program's own content views.
    m_window = std::make_unique<MainWindowFixture>(nullptr);
    m_app = m_window->launch(fill, true);
    return m_app;
}

void OwnWindowTests::end()
{
    // Points into the fixture, so it is cleared before the fixture goes.
    m_app = nullptr;
    m_window.reset();
}

QRVMainFormController *OwnWindowTests::controller() const
{
    // Needs a launch() that succeeded; m_app is null before it and after end().
    return m_app->moviesController();
}

} // namespace testsupport
