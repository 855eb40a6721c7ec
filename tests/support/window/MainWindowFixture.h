#pragma once

// The main window as the window tests make it: content views of the test's choice in the six
// places, the fake scan control, scripted alerts (and, when asked, the fake power inhibitor,
// launcher badge and file dialogs), a reachable network, then the application delegate launched
// over a catalog the test fills.

#include "tests/support/ScriptedPresenters.h"
#include "tests/support/window/MainWindowFakes.h"

#include <functional>
#include <memory>
#include <optional>

class QRVAppDelegate;
class QRVContentView;
class QRVMainFormController;

namespace store {
class Context;
}

namespace testsupport {

class TempHome;

// In place of the desktop, for a test that runs the application as its entry point does: a
// reachable network, the power inhibitor, the launcher badge, scripted alerts and file dialogs.
struct DesktopFakes {
    DesktopFakes();
    FakePowerAssertion power;
    FakeDockBadge badge;
    ScriptedAlertPresenter alerts;
    ScriptedFileDialogPresenter dialogs;
};

class MainWindowFixture {
public:
    using MakeView = std::function<QRVContentView *(int tag)>;
    // A RecordingView for each place.
    static QRVContentView *recordingView(int tag);

    // `makeView` makes the content view of each place (through the window's hooks); none: the
    // program's own views.
    explicit MainWindowFixture(MakeView makeView = recordingView);
    ~MainWindowFixture();
    MainWindowFixture(const MainWindowFixture &) = delete;
    MainWindowFixture &operator=(const MainWindowFixture &) = delete;

    // This build is `version`, and its What's New has been seen (or not).
    static void setVersion(const QString &version, bool whatsNewSeen = true);
    // One file in the catalog, so that the start-up opens no add-location dialog.
    static bool addOneFile(store::Context *context);

    // Fakes of the power inhibitor and the launcher badge, made current.
    void fakePowerAndBadge();

    using Fill = std::function<bool(store::Context *)>;
    // Makes the application delegate (`App`: QRVAppDelegate or a test's own) on the fake scan,
    // lets `fill` add rows to its catalog and saves them, finishes the launch and, when asked,
    // waits until the window shows. Null when a step fails.
    template <class App = QRVAppDelegate>
    App *launch(const Fill &fill = addOneFile, bool waitForWindow = true)
    {
        auto made = std::make_unique<App>();
        App *raw = made.get();
        app = std::move(made);
        return finishLaunch(fill, waitForWindow) ? raw : nullptr;
    }
    QRVMainFormController *controller() const;
    // Closes the window and lets go of the application delegate.
    void close();

    FakeScan scan;
    // What the window makes on demand (the content views of `makeView` among them) and where it
    // sends usage events (set before launch()).
    QRVMainWindowHooks hooks = QRVMainWindowHooks::standard();
    ScriptedAlertPresenter alerts;
    std::optional<FakePowerAssertion> power;
    std::optional<FakeDockBadge> badge;
    std::unique_ptr<QRVAppDelegate> app;

private:
    bool finishLaunch(const Fill &fill, bool waitForWindow);
};

// A test program over the program's own main window: one home for the whole program, made by
// start() (from initTestCase) with build 1.0.0's What's New seen, and for each test the window
// launched anew by launch() (from init) over the catalog `fill` makes, closed by end() (from
// cleanup).
class OwnWindowTests {
public:
    OwnWindowTests();
    ~OwnWindowTests();

    void start();
    bool launch(const MainWindowFixture::Fill &fill);
    void end();

    TempHome &home() const { return *m_home; }
    QRVMainFormController *controller() const;

private:
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<MainWindowFixture> m_window;
    QRVAppDelegate *m_app = nullptr;
};

} // namespace testsupport
