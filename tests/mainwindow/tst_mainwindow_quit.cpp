// The quit decision with scripted alerts: the import question, saving, the failed save, and the
// rules for the last window closing and the application's end.
#include "mainwindow/QRVAppDelegate.h"
#include "mainwindow/QRVMainFormController.h"
#include "mainwindow/QRVPreferences.h"
#include "mainwindow/QRVScanProgress.h"
#include "mainwindow/QRVToolbarWindow.h"
#include "platform/NetworkMonitor.h"
#include "platform/UserDefaults.h"
#include "store/Context.h"
#include "tests/support/ScriptedPresenters.h"
#include "tests/support/TempHome.h"
#include "tests/support/window/MainWindowFakes.h"
#include "tests/support/window/MainWindowFixture.h"
#include "views/controls/QRVContentView.h"
#include "views/controls/SidekickRequests.h"

#include <QAction>
#include <QApplication>
#include <QTest>

#include <memory>

// Checks how the application decides to quit and how it then goes down, against a fake scan and
// scripted alert answers. The delegate subclass counts saves and can make them fail; the test
// class builds a new window and delegate for each test and reads the outcome from the alerts
// shown, the save count and the fake's counters. A test sets the queue length, pending changes and
// alert answers first, then starts the quit by a direct call, a window close or a key. Answers are
// queued in the order the alerts will ask for them.
class TestableDelegate : public QRVAppDelegate {
public:
    bool failSave = false;
    int saves = 0;

protected:
    // Counts the attempt before it can fail, so a refused save still shows as 1 in saves. With
    // failSave set, the base class is never called and the changes stay pending in the context.
    // The description set here is the text the first alert then shows.
    bool saveMainContext(store::StoreError *error) override
    {
        ++saves;
        if (failSave) {
            error->description = QStringLiteral("disk full");
            return false;
        }
        return QRVAppDelegate::saveMainContext(error);
    }
};

class TestQuit : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TempHome> m_home;
    // Declared before the window, as members are destroyed in reverse order: the two fakes outlast
    // a window that may still use them, and the home goes last.
    std::unique_ptr<FakePowerAssertion> m_power;
    std::unique_ptr<FakeDockBadge> m_badge;
    // A window of the program's own views for each test, on a fake scan with scripted alerts.
    std::unique_ptr<testsupport::MainWindowFixture> m_window;
    // These three are borrowed from m_window and valid only between init() and cleanup().
    FakeScan *m_scan = nullptr;
    ScriptedAlertPresenter *m_alerts = nullptr;
    TestableDelegate *m_app = nullptr;

private slots:
    // The home and both fakes are made once and serve all the tests, while init() replaces only
    // the window, so what a test leaves in them is still there for the next.
    void initTestCase()
    {
        m_home = std::make_unique<testsupport::TempHome>();
        m_power = std::make_unique<FakePowerAssertion>();
        m_badge = std::make_unique<FakeDockBadge>();
        testsupport::MainWindowFixture::setVersion(QStringLiteral("1.0.0"));
    }

    void init()
    {
        m_window = std::make_unique<testsupport::MainWindowFixture>(nullptr);
        m_scan = &m_window->scan;
        m_alerts = &m_window->alerts;
        // One file, so the start-up opens no add-location dialog.
        m_app = m_window->launch<TestableDelegate>(testsupport::MainWindowFixture::addOneFile, false);
        QVERIFY(m_app);
    }

    // The borrowed pointers are cleared before their owner goes, so none of them dangles between
    // two tests.
    void cleanup()
    {
        m_app = nullptr;
        m_alerts = nullptr;
        m_scan = nullptr;
        m_window.reset();
    }

    // Each row gives the state before the quit, the buttons pressed in order, and then the
    // expected reply, alert texts and save attempts.
    void decision_data()
    {
        QTest::addColumn<int>("queued");
        QTest::addColumn<bool>("changes");
        QTest::addColumn<bool>("saveFails");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<bool>("quits");
        QTest::addColumn<QStringList>("questions");
        QTest::addColumn<int>("saves");

        // The number in this text must equal the queued value of the importing rows, 12, because
        // the texts are compared whole.
        const QString importQuestion = QStringLiteral(
            "There are currently 12 files to be imported. Are you sure you want to terminate the app?");
        const QString saveQuestion = QStringLiteral("Could not save changes while quitting. Quit anyway?");
        QTest::newRow("idle, unchanged: no alert")
            << 0 << false << false << QStringList() << true << QStringList() << 0;
        QTest::newRow("idle, changed: saved")
            << 0 << true << false << QStringList() << true << QStringList() << 1;
        // There are changes here, yet no save is expected: the import question comes first, and
        // continuing ends the decision before the store is touched.
        QTest::newRow("importing, continue") << 12 << true << false << QStringList{"Continue importing"}
                                             << false << QStringList{importQuestion} << 0;
        QTest::newRow("importing, stop") << 12 << false << false << QStringList{"Stop importing"} << true
                                         << QStringList{importQuestion} << 0;
        // A failed save brings two alerts, first the error's own description with "OK", then the
        // question whether to quit anyway. So one save attempt needs two answers.
        QTest::newRow("save fails, quit anyway") << 0 << true << true << QStringList{"OK", "Quit anyway"}
                                                 << true << QStringList{"disk full", saveQuestion} << 1;
        QTest::newRow("save fails, cancel") << 0 << true << true << QStringList{"OK", "Cancel"} << false
                                            << QStringList{"disk full", saveQuestion} << 1;
        // The longest path: 12 queued files bring the import question, "Stop importing" leads to
        // the one save, it fails with "disk full", and "Cancel" at the last question keeps the
        // application running.
        QTest::newRow("importing, stop, save fails, cancel")
            << 12 << true << true << QStringList{"Stop importing", "OK", "Cancel"} << false
            << QStringList{importQuestion, "disk full", saveQuestion} << 1;
    }

    void decision()
    {
        QFETCH(int, queued);
        QFETCH(bool, changes);
        QFETCH(bool, saveFails);
        QFETCH(QStringList, answers);
        QFETCH(bool, quits);
        QFETCH(QStringList, questions);
        QFETCH(int, saves);

        QRVMainFormController *c = m_app->moviesController();
        c->showFiles(); // made, so closeViews has something to drop
        QVERIFY(c->contentView(5));
        store::Context *ctx = m_app->managedObjectContext();
        // An inserted object that isn't saved is what makes the context report changes; without it
        // the decision skips the save.
        if (changes) {
            auto *l = ctx->insertNewObject(QStringLiteral("Location"));
            l->setValue(QStringLiteral("name"), QStringLiteral("unsaved"));
        }
        m_scan->queued = queued;
        m_app->failSave = saveFails;
        for (const QString &a : answers)
            m_alerts->enqueueButton(a);

        // Only the decision is asked for here, not the termination itself, so the controller and
        // the context can still be examined below.
        const auto reply = m_app->applicationShouldTerminate();
        QCOMPARE(reply == QRVAppDelegate::TerminateNow, quits);
        QStringList shown;
        for (const auto &s : m_alerts->shown()) {
            shown << s.alert.messageText;
            QVERIFY(!s.sheet); // quit questions are modal
        }
        QCOMPARE(shown, questions);
        QCOMPARE(m_app->saves, saves);
        // The queue is never cancelled by the decision itself.
        QCOMPARE(m_scan->cancelCalls, 0);
        // The cast is needed because QCOMPARE wants both sides to have the same type.
        QCOMPARE(m_scan->queued, long(queued));
        // Quitting closed the views (the Movies view stays); staying kept them.
        QCOMPARE(c->contentView(5) == nullptr, quits);
        QVERIFY(c->contentView(1));
        if (!quits && changes)
            QVERIFY(ctx->hasChanges()); // the unsaved changes stay for the user
        // A quit after a failed save is covered by neither condition: those changes are given up,
        // and the test makes no claim about the context then.
        if (quits && changes && !saveFails)
            QVERIFY(!ctx->hasChanges());
    }

    // A delegate that was never launched has no context to save and no import to ask about. The
    // fixture object itself lives on until cleanup(), so its alerts can still be read after
    // close().
    void contextNeverMadeQuitsAtOnce()
    {
        m_window->close();
        m_app = nullptr;
        TestableDelegate fresh;
        QCOMPARE(fresh.applicationShouldTerminate(), QRVAppDelegate::TerminateNow);
        QVERIFY(m_alerts->shown().isEmpty());
        QCOMPARE(fresh.saves, 0);
    }

    void lastWindowRule()
    {
        QRVMainFormController *c = m_app->moviesController();
        QVERIFY(QTest::qWaitForWindowExposed(c->window()));
        m_scan->queued = 3;
        QVERIFY(!m_app->applicationShouldTerminateAfterLastWindowClosed());
        // Closing while a scan runs hides the window and does not quit.
        QVERIFY(c->window()->close());
        QVERIFY(!m_app->hasTerminated());
        QVERIFY(m_alerts->shown().isEmpty());
        // When the scan has finished, the held-up quit goes through the decision.
        m_scan->queued = 0;
        // The scan is a fake, so the test reports its start and end by hand. The queue is emptied
        // beforehand, since a count above 0 would bring the import question, for which no answer
        // is scripted.
        c->scanProgress()->locationFileScanStarted();
        c->scanProgress()->locationFileScanCompleted(QRVScanEnd::Completed);
        QVERIFY(m_app->hasTerminated());
        QCOMPARE(m_scan->waitCalls, 1);
    }

    void closingTheIdleWindowQuitsThroughTheDecision()
    {
        QRVMainFormController *c = m_app->moviesController();
        QVERIFY(QTest::qWaitForWindowExposed(c->window()));
        QVERIFY(m_app->applicationShouldTerminateAfterLastWindowClosed());
        // A failed save and "Cancel": the window stays open.
        store::Context *ctx = m_app->managedObjectContext();
        // A pending change is needed for the close to reach a save at all, and the same change is
        // still pending at the second close, where the save succeeds.
        ctx->insertNewObject(QStringLiteral("Location"))
            ->setValue(QStringLiteral("name"), QStringLiteral("x"));
        m_app->failSave = true;
        m_alerts->enqueueButton(QStringLiteral("OK"));
        m_alerts->enqueueButton(QStringLiteral("Cancel"));
        // QWidget::close() returns false when the close event is refused, which is how "Cancel"
        // shows here.
        QVERIFY(!c->window()->close());
        QVERIFY(c->window()->isVisible());
        QVERIFY(!m_app->hasTerminated());
        // Saved: the window closes and the application ends.
        m_app->failSave = false;
        QVERIFY(c->window()->close());
        QVERIFY(m_app->hasTerminated());
    }

    void menuKeysWorkInTheSidekick_data()
    {
        QTest::addColumn<QString>("item");
        QTest::newRow("Quit") << "quit";
        QTest::newRow("Preferences") << "preferences";
        QTest::newRow("View › TV Shows") << "tvshows";
    }

    // The application's menu keys work while the Sidekick is the active window, as in the main
    // window.
    void menuKeysWorkInTheSidekick()
    {
        QFETCH(QString, item);
        QRVMainFormController *c = m_app->moviesController();
        QVERIFY(QTest::qWaitForWindowExposed(c->window()));
        store::Context *ctx = m_app->managedObjectContext();
        store::ManagedObject *title = ctx->insertNewObject(QStringLiteral("Movie"));
        title->setValue(QStringLiteral("title"), QStringLiteral("Harbour Lights"));
        QVERIFY(ctx->save());
        SidekickRequests::request(title->objectID(), QStringLiteral("Info"));
        QWidget *sidekick = nullptr;
        // The request returns no window, so the Sidekick is looked up by class name among the
        // visible top-level widgets.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->inherits("QRVSidekickWindow") && w->isVisible())
                sidekick = w;
        QVERIFY(sidekick);
        QVERIFY(QTest::qWaitForWindowActive(sidekick));
        // If the main window were still active, its own shortcuts would answer and the test would
        // prove nothing about the Sidekick.
        QVERIFY(!c->window()->isActiveWindow());

        if (item == QLatin1String("quit")) {
            auto *action = c->window()->findChild<QAction *>(QStringLiteral("quitAction"));
            QVERIFY(action);
            QVERIFY(!action->shortcut().isEmpty());
            QTest::keySequence(sidekick, action->shortcut());
            QTRY_VERIFY(m_app->hasTerminated());
        } else if (item == QLatin1String("preferences")) {
            auto *action = c->window()->findChild<QAction *>(QStringLiteral("preferencesAction"));
            QVERIFY(action);
            QTest::keySequence(sidekick, action->shortcut());
            // The controller is tested for null first, as the condition is polled and may run
            // before the preferences have been made.
            QTRY_VERIFY(m_app->preferencesController() &&
                        m_app->preferencesController()->window()->isVisible());
        } else {
            // Starting from Movies makes the change to TV Shows below attributable to the key.
            QCOMPARE(c->currentViewTag(), int(QRVContentViewMovies));
            QTest::keySequence(sidekick, QKeySequence(Qt::CTRL | Qt::Key_2));
            QTRY_COMPARE(c->currentViewTag(), int(QRVContentViewTVShows));
        }
    }

    void terminationReleasesTheAssertionAndDrainsTheQueue()
    {
        QRVMainFormController *c = m_app->moviesController();
        c->scanProgress()->locationFileScanStarted();
        QVERIFY(c->scanProgress()->assertionID() != 0);
        QCOMPARE(m_power->held.size(), 1);
        m_scan->queued = 5;
        m_alerts->enqueueButton(QStringLiteral("Stop importing"));
        m_app->terminate();
        QVERIFY(m_app->hasTerminated());
        QVERIFY(m_power->held.isEmpty());
        QCOMPARE(m_scan->waitCalls, 1); // no worker outlives the store
        // Unlike the bare decision, which leaves the queue as it was, a full termination waits for
        // it and ends with it empty.
        QCOMPARE(m_scan->queued, 0L);
    }

    void theWindowHidesBeforeTheQueueDrains_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("Quit › Stop importing") << "quit";
        QTest::newRow("a signal") << "signal";
        QTest::newRow("the window closed") << "close";
    }

    // Every way out hides the window first: the wait for the scan queue's cancelled operations
    // happens behind it.
    void theWindowHidesBeforeTheQueueDrains()
    {
        QFETCH(QString, way);
        QRVMainFormController *c = m_app->moviesController();
        QVERIFY(QTest::qWaitForWindowExposed(c->window()));
        m_scan->queued = 100000;
        // Starts as true, so the check below also fails if the wait never happens and the callback
        // never runs.
        bool shownDuringWait = true;
        m_scan->onWait = [&] { shownDuringWait = c->window()->isVisible(); };
        if (way == QLatin1String("quit")) {
            m_alerts->enqueueButton(QStringLiteral("Stop importing"));
            m_app->terminate();
        } else if (way == QLatin1String("signal")) {
            // No answer is queued for this way out: it must end without asking, though the queue
            // is full.
            m_app->terminateWithoutQuestions();
        } else {
            // The last window closing quits when no scan runs; the queue is still waited for.
            m_scan->queued = 0;
            // With files still queued, closing would only hide the window and leave the
            // application running, so this row empties the queue first.
            QVERIFY(c->window()->close());
        }
        QVERIFY(m_app->hasTerminated());
        QCOMPARE(m_scan->waitCalls, 1);
        QVERIFY(!shownDuringWait);
        QVERIFY(!c->window()->isVisible());
    }
};

QTEST_MAIN(TestQuit)
#include "tst_mainwindow_quit.moc"
