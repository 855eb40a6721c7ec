// Where the windows go: the main window's and the Sidekick's frames come back after a relaunch and
// in the window a restore makes, a kept frame off every screen comes back onto one, and About,
// What's New, Preferences and the Sidekick open over the main window, whole on its screen. The
// test runs on two virtual screens: 1600×1000 and, to its right, 1280×800.
#include "desktop/WindowFrames.h"
#include "mainwindow/QRVAppDelegate.h"
#include "mainwindow/QRVInfoWindows.h"
#include "mainwindow/QRVMainFormController.h"
#include "mainwindow/QRVMainWindowHooks.h"
#include "mainwindow/QRVPreferences.h"
#include "mainwindow/QRVToolbarWindow.h"
#include "platform/NetworkMonitor.h"
#include "platform/UserDefaults.h"
#include "store/Context.h"
#include "tests/support/ScriptedPresenters.h"
#include "tests/support/TempHome.h"
#include "tests/support/window/MainWindowFakes.h"
#include "tests/support/window/MainWindowFixture.h"
#include "views/controls/SidekickRequests.h"
#include "views/tvshows/QRVShowBrowserView.h"

#include <QApplication>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <utility>

namespace {

// These must match the screens described in main(). The right one is 200 pixels lower, so a frame
// that fits on the left may be too tall there.
const QRect LeftScreen(0, 0, 1600, 1000);
const QRect RightScreen(1600, 0, 1280, 800);

// The frame must lie wholly inside one screen. One that straddles the border at x = 1600 fails,
// although every part of it is visible.
bool onOneScreen(const QRect &frame)
{
    return LeftScreen.contains(frame) || RightScreen.contains(frame);
}

} // namespace

// Most tests launch an application delegate, place its windows, and look at where they or later
// windows appear. A relaunch happens inside the same process: the first delegate is destroyed and
// a second one made, so a frame can pass between them only through the kept defaults. The window
// fixture and the catalog file outlast the single launches, while init() clears the kept frames
// before each case.
class TestWindowFrames : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TempHome> m_home;
    // Every delegate gets the scan control and hooks of this one fixture, so it has to outlive
    // them all.
    std::unique_ptr<testsupport::MainWindowFixture> m_window; // its views, scan and alerts
    ScriptedAlertPresenter *m_alerts = nullptr;
    // Null until the first launch() has saved a File; later launches reuse the id.
    store::ObjectID m_file;

    // Starts the program and waits until its main window is exposed. The caller owns the delegate;
    // a null result means the file could not be saved or the window did not appear, so callers
    // check it with QVERIFY.
    std::unique_ptr<QRVAppDelegate> launch()
    {
        auto app = std::make_unique<QRVAppDelegate>();
        // The scan control and hooks are handed over before applicationDidFinishLaunching, because
        // the main window is already up when that call is done.
        app->setScanControlForMainWindow(&m_window->scan);
        app->setMainWindowHooks(m_window->hooks);
        if (m_file.isNull()) {
            auto *f = app->managedObjectContext()->insertNewObject(QStringLiteral("File"));
            f->setValue(QStringLiteral("name"), QStringLiteral("a.mkv"));
            if (!app->managedObjectContext()->save())
                return nullptr;
            m_file = f->objectID();
        }
        // openSidekick is static and reads the id from here.
        s_file = m_file;
        app->applicationDidFinishLaunching();
        if (!QTest::qWaitForWindowExposed(app->moviesController()->window()))
            return nullptr;
        return app;
    }
    // Asks for the Sidekick through the same request channel the views use. The makeSidekick hook
    // from initTestCase notes the object it makes, and its window is returned, or null if none has
    // been made.
    static QWidget *openSidekick()
    {
        SidekickRequests::request(s_file, QString());
        return s_sidekick ? s_sidekick->window() : nullptr;
    }
    static inline store::ObjectID s_file;
    // Not owned here. The unique_ptr goes to the caller of the hook, so this is good only as long
    // as that owner keeps the Sidekick; the next one made replaces it.
    static inline RecordingSidekick *s_sidekick = nullptr;

private slots:
    void initTestCase()
    {
        m_home = std::make_unique<testsupport::TempHome>();
        // Without the two screens from main() the expected positions mean nothing, so the run
        // stops here.
        QCOMPARE(QGuiApplication::screens().size(), 2);
        m_window = std::make_unique<testsupport::MainWindowFixture>();
        m_alerts = &m_window->alerts;
        m_window->hooks.makeSidekick = [](store::Context *) {
            auto sidekick = std::make_unique<RecordingSidekick>();
            // The raw pointer has to be taken before the move below empties the unique_ptr.
            s_sidekick = sidekick.get();
            return std::unique_ptr<QRVSidekickHook>(std::move(sidekick));
        };
        NetworkMonitor::shared()->setForcedReachability(false); // What's New opens only when asked
    }

    void cleanupTestCase()
    {
        // Points into m_window, so it is cleared before the fixture goes.
        m_alerts = nullptr;
        m_window.reset();
    }

    // Qt Test calls this before every data row too. A frame left by the previous row would
    // otherwise decide where the next windows open.
    void init()
    {
        for (const char *key : {"mainWindowFrame", "sidekickWindowFrame"})
            UserDefaults::standard()->removeObject(QLatin1String(key));
    }

    void fitted_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QRect>("fitted");
        QTest::newRow("inside") << QRect(100, 100, 800, 600) << QRect(100, 100, 800, 600);
        QTest::newRow("on the right screen") << QRect(1700, 50, 800, 600) << QRect(1700, 50, 800, 600);
        // The bottom would be at 1300 on a screen 1000 high, so the frame moves up by 300 to y =
        // 400 and keeps its size.
        QTest::newRow("over the bottom edge") << QRect(500, 700, 800, 600) << QRect(500, 400, 800, 600);
        // Of the 800 pixels of width, 100 lie on the left screen and 700 on the right. The larger
        // share decides, and x moves to 1600.
        QTest::newRow("mostly on the right screen")
            << QRect(1500, 100, 800, 600) << QRect(1600, 100, 800, 600);
        // No screen is touched. The nearest one ends at x = 2880, and 2880 - 800 gives 2080.
        QTest::newRow("far right") << QRect(9000, 100, 800, 600) << QRect(2080, 100, 800, 600);
        QTest::newRow("above and left") << QRect(-3000, -2000, 800, 600) << QRect(0, 0, 800, 600);
        // Moving is not enough here: the height is cut from 900 to 800, while the width, which
        // fits, stays.
        QTest::newRow("taller than the right screen") << QRect(2000, 0, 640, 900) << QRect(2000, 0, 640, 800);
        QTest::newRow("larger than any screen") << QRect(-10, -10, 3000, 2000) << QRect(0, 0, 1600, 1000);
    }

    void fitted()
    {
        QFETCH(QRect, frame);
        QFETCH(QRect, fitted);
        QCOMPARE(WindowFrames::fitted(frame, {LeftScreen, RightScreen}), fitted);
        // With no screens to fit to, the frame comes back unchanged.
        QCOMPARE(WindowFrames::fitted(frame, {}), frame);
    }

    void mainWindowFrameComesBack_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<bool>("same"); // else only somewhere whole on a screen
        QTest::newRow("on the first screen") << QRect(130, 90, 1100, 700) << true;
        QTest::newRow("on the second screen") << QRect(1700, 40, 1000, 640) << true;
        QTest::newRow("off every screen") << QRect(6000, 3000, 1000, 640) << false;
        // 700 + 640 puts the bottom at 1340, beyond the 1000 of the left screen, so the window has
        // to come back somewhere else.
        QTest::newRow("half off the bottom") << QRect(200, 700, 1000, 640) << false;
    }

    // Kept at quit (the window hides), back at the next launch.
    void mainWindowFrameComesBack()
    {
        QFETCH(QRect, frame);
        QFETCH(bool, same);
        auto first = launch();
        QVERIFY(first);
        QWidget *w = first->moviesController()->window();
        w->setGeometry(frame);
        // A new geometry may take effect only after the event loop has turned, so the test waits
        // for it before anything is kept.
        QTRY_COMPARE(w->geometry(), frame);
        // The outer frame is compared, decorations included. A restore that mixed up inner and
        // outer position would shift the window by its title bar and fail here.
        const QRect outer = w->frameGeometry();
        w->hide();
        // The first delegate must be gone before the second starts, so that its live window cannot
        // supply the frame.
        first.reset();

        auto second = launch();
        QVERIFY(second);
        QWidget *again = second->moviesController()->window();
        if (same)
            QCOMPARE(again->frameGeometry(), outer);
        QVERIFY2(onOneScreen(again->frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3×%4")
                                                                     .arg(again->frameGeometry().x())
                                                                     .arg(again->frameGeometry().y())
                                                                     .arg(again->width())
                                                                     .arg(again->height())));
        again->hide();
    }

    // The window a restore makes (here after a swap that fails) opens where the last one was.
    void frameComesBackInTheWindowAfterARestore()
    {
        auto app = launch();
        QVERIFY(app);
        QWidget *w = app->moviesController()->window();
        const QRect frame(300, 150, 1000, 700);
        w->setGeometry(frame);
        QTRY_COMPARE(w->geometry(), frame);
        QTemporaryDir work;
        // The answer is queued beforehand, so it is ready when the failing swap raises its alert.
        m_alerts->enqueueAnswer(Alert::FirstButtonReturn);
        // Nothing is created at either path, so there is no catalog to swap in.
        app->replaceCatalog(work.filePath(QStringLiteral("staging")),
                            work.filePath(QStringLiteral("staging/missing")));
        QTRY_COMPARE(m_alerts->shown().size(), 1);
        // The window is asked for again through the controller: the pointer taken before the swap
        // stands for the previous window.
        QCOMPARE(app->moviesController()->window()->geometry(), frame);
        app->moviesController()->window()->hide();
    }

    void sidekickFrameComesBack()
    {
        auto first = launch();
        QVERIFY(first);
        QWidget *sidekick = openSidekick();
        QVERIFY(sidekick);
        // Lies on the right screen with room to spare on all sides, so fitting has no reason to
        // move it and the exact frame can be expected.
        const QRect frame(1750, 30, 600, 700);
        sidekick->setGeometry(frame);
        QTRY_COMPARE(sidekick->geometry(), frame);
        sidekick->hide();
        first->moviesController()->window()->hide();
        first.reset();

        auto second = launch();
        QVERIFY(second);
        sidekick = openSidekick();
        QVERIFY(sidekick);
        QCOMPARE(sidekick->geometry(), frame);
        sidekick->hide();
        second->moviesController()->window()->hide();
    }

    // Quit from the menu: both frames are on disk before the event loop could turn again, and the
    // next launch opens both windows there.
    void framesReachTheDiskThroughTheQuitAction()
    {
        auto first = launch();
        QVERIFY(first);
        QWidget *w = first->moviesController()->window();
        const QRect frame(140, 80, 1200, 760);
        w->setGeometry(frame);
        QTRY_COMPARE(w->geometry(), frame);
        QWidget *sidekick = openSidekick();
        QVERIFY(sidekick);
        const QRect sidekickFrame(1700, 60, 560, 680);
        sidekick->setGeometry(sidekickFrame);
        QTRY_COMPARE(sidekick->geometry(), sidekickFrame);
        QAction *quit = nullptr;
        // The action is found by its visible text, which has to match the menu entry exactly.
        for (QAction *a : w->findChildren<QAction *>())
            if (a->text() == QLatin1String("Quit Cinetrove"))
                quit = a;
        QVERIFY(quit);
        // trigger() runs the quit code before it returns, and no events are processed between here
        // and the reading of the file. A frame left to a later timer would be missing.
        quit->trigger();
        QVERIFY(first->hasTerminated());
        // What the next process reads (the file itself: a QSettings of this process would share the
        // values not yet written).
        QFile disk(m_home->configDir() + QStringLiteral("/quillfen/Cinetrove.conf"));
        QVERIFY(disk.open(QIODevice::ReadOnly));
        const QByteArray written = disk.readAll();
        for (const char *key : {"mainWindowFrame", "sidekickWindowFrame"}) {
            const QString kept = UserDefaults::standard()->stringForKey(QLatin1String(key));
            // An empty value would let the bare key and equals sign pass the search in the file.
            QVERIFY2(!kept.isEmpty(), key);
            QVERIFY2(written.contains(QByteArray(key) + '=' + kept.toLatin1()), key);
        }
        sidekick->hide();
        first.reset();

        auto second = launch();
        QVERIFY(second);
        QCOMPARE(second->moviesController()->window()->geometry(), frame);
        sidekick = openSidekick();
        QVERIFY(sidekick);
        QCOMPARE(sidekick->geometry(), sidekickFrame);
        sidekick->hide();
        second->moviesController()->window()->hide();
    }

    // The first main window shows at least three episodes a row in the TV Shows view.
    void firstSizeShowsThreeEpisodesARow()
    {
        // The program's own views, this once.
        const auto recording = std::exchange(m_window->hooks.makeContentView, {});
        const auto restore = qScopeGuard([this, recording] { m_window->hooks.makeContentView = recording; });
        auto app = launch();
        QVERIFY(app);
        QWidget *main = app->moviesController()->window();
        QVERIFY(LeftScreen.contains(main->frameGeometry()));
        app->switchView(QRVContentViewTVShows);
        QRVShowBrowserView *browser = nullptr;
        QTRY_VERIFY((browser = main->findChild<QRVShowBrowserView *>()) && browser->isVisible());
        const int item = browser->showCell()->itemSize().width();
        // Whole-number division counts complete items: if one were 300 pixels wide, the viewport
        // would need 900. The width is polled because the layout may still be settling.
        QTRY_VERIFY2(
            browser->viewport()->width() / item >= 3,
            qPrintable(
                QStringLiteral("%1 px for items %2 px wide").arg(browser->viewport()->width()).arg(item)));
        main->hide();
        app.reset();
    }

    void secondaryWindowsOpenOverTheMainWindow_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QRect>("mainFrame");
        QTest::addColumn<bool>("centred"); // else pulled onto the screen
        for (const char *window : {"About", "What's New", "Preferences", "Sidekick"}) {
            QTest::addRow("%s over the main window", window) << window << QRect(300, 200, 1000, 660) << true;
            // This frame runs from x 1000 to 1900 and y 560 to 1080, over two edges of the left
            // screen. Its centre, at about 1450,820, is still on that screen, so the other windows
            // belong there, but centring may not leave them whole.
            QTest::addRow("%s by the main window's edge", window)
                << window << QRect(1000, 560, 900, 520) << false;
        }
    }

    void secondaryWindowsOpenOverTheMainWindow()
    {
        QFETCH(QString, window);
        QFETCH(QRect, mainFrame);
        QFETCH(bool, centred);
        auto app = launch();
        QVERIFY(app);
        QWidget *main = app->moviesController()->window();
        main->setGeometry(mainFrame);
        QTRY_COMPARE(main->geometry(), mainFrame);
        QWidget *w = nullptr;
        // Each controller is asked for its window after the call that shows it.
        if (window == QLatin1String("About")) {
            app->showAboutWindow();
            w = app->aboutWindowController()->window();
        } else if (window == QLatin1String("What's New")) {
            app->moviesController()->showWhatsNew();
            w = app->moviesController()->whatsNewController()->window();
        } else if (window == QLatin1String("Preferences")) {
            app->openPreferences();
            w = app->preferencesController()->window();
        } else {
            w = openSidekick();
        }
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        const QRect frame = w->frameGeometry();
        // Both main frames have their centre on the left screen, so that is the one the window
        // must lie on, decorations included.
        QVERIFY2(LeftScreen.contains(frame), qPrintable(QStringLiteral("%1,%2 %3×%4")
                                                            .arg(frame.x())
                                                            .arg(frame.y())
                                                            .arg(frame.width())
                                                            .arg(frame.height())));
        // A few pixels are allowed because halving odd widths and heights rounds.
        if (centred)
            QVERIFY((frame.center() - main->frameGeometry().center()).manhattanLength() <= 4);
        w->close();
        main->hide();
    }
};

// Replaces QTEST_MAIN because the screens have to be set up before QApplication exists.
int main(int argc, char *argv[])
{
    // Two screens side by side, with window frames as a window manager draws them.
    QTemporaryDir config;
    const QString screens = config.filePath(QStringLiteral("screens.json"));
    QFile file(screens);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    // The frame margins make geometry() and frameGeometry() differ, which the tests need to tell
    // the two apart. The sizes repeat LeftScreen and RightScreen.
    file.write(R"({"windowFrameMargins": true, "screens": [
        {"name": "left", "x": 0, "y": 0, "width": 1600, "height": 1000, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
        {"name": "right", "x": 1600, "y": 0, "width": 1280, "height": 800, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    // Closing writes out the buffered text before the platform plugin reads the file.
    file.close();
    // Qt picks its platform plugin while QApplication is constructed, so setting this any later
    // would have no effect.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screens));
    QApplication application(argc, argv);
    // The two names make up the path of the settings file, quillfen/Cinetrove.conf, which
    // framesReachTheDiskThroughTheQuitAction opens directly.
    QApplication::setApplicationName(QStringLiteral("Cinetrove"));
    QApplication::setOrganizationName(QStringLiteral("quillfen"));
    TestWindowFrames test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windowframes.moc"
