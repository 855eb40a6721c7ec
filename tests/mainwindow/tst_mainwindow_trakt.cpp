// The main window's Trakt commands: when a sync may start, the save before it, the sync's progress in
// the shared progress bar and status line, its end, and what is refused while it runs.
#include "core/QRVCommonState.h"
#include "mainwindow/QRVAppDelegate.h"
#include "mainwindow/QRVLocationActions.h"
#include "mainwindow/QRVMainFormController.h"
#include "mainwindow/QRVMainWindowHooks.h"
#include "mainwindow/QRVScanProgress.h"
#include "mainwindow/QRVStatusArea.h"
#include "mainwindow/QRVToolbarWindow.h"
#include "mainwindow/QRVTraktCommands.h"
#include "platform/Dispatch.h"
#include "platform/NetworkMonitor.h"
#include "platform/UserDefaults.h"
#include "store/Context.h"
#include "tests/support/ScriptedPresenters.h"
#include "tests/support/TempHome.h"
#include "tests/support/window/MainWindowFakes.h"
#include "tests/support/window/MainWindowFixture.h"

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QTest>
#include <QToolButton>

namespace {

// Stands in for the Trakt manager: it counts the calls that reach it and reports nothing back. A
// test that needs a sync to begin, advance or end must call the delegate methods on c()->trakt()
// itself.
class RecordingTrakt : public QRVTraktHook {
public:
    // Set by the tests alone: syncWithTrakt() below leaves it as it is, so a sync passed to this
    // class does not by itself count as running.
    bool syncing = false;
    int syncs = 0, infos = 0, signOuts = 0;
    QWidget *parent = nullptr;
    bool isSyncing() const override { return syncing; }
    void syncWithTrakt(QWidget *p) override
    {
        ++syncs;
        parent = p;
    }
    void showTraktInfo(QWidget *) override { ++infos; }
    void signOutFromTrakt(QWidget *) override { ++signOuts; }
    void updateShowWatchlist() override {}
    int cancels = 0;
    // The callback is dropped, not called, so a cancelled sync stays open until the test clears
    // `syncing` and calls syncCancelled().
    void cancelSync(std::function<void()>) override { ++cancels; }
};

} // namespace

// One window serves the whole run, and the tests run in the order they are declared. The counters
// in m_trakt and m_scan carry over from test to test, so some checks compare with a count read
// beforehand, while others expect an exact number and depend on what ran earlier.
class TestMainWindowTrakt : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TempHome> m_home;
    // Declared after m_home, so that the window goes first even if cleanupTestCase() did not run:
    // members are destroyed in reverse order.
    std::unique_ptr<testsupport::MainWindowFixture> m_window;
    // The window's parts.
    FakeScan *m_scan = nullptr;
    // Like m_scan, this points into the fixture and is valid until cleanupTestCase() resets
    // m_window.
    ScriptedAlertPresenter *m_alerts = nullptr;
    QRVAppDelegate *m_app = nullptr;
    QStringList m_events;
    // Null until the makeTraktManager hook is first called. The object belongs to the unique_ptr
    // which that hook hands out; this is a plain view of it.
    RecordingTrakt *m_trakt = nullptr;
    // Empty means that the fixture's own answer is used. A test that sets this must empty it again
    // before it returns if the function refers to the test's locals.
    std::function<void(std::function<void(bool)> answer)> m_traktSignedIn;

    QRVMainFormController *c() const { return m_app->moviesController(); }
    // The cast is unchecked: it relies on the content view at index 1 being a RecordingView. The
    // result can be null until the window has built its views.
    RecordingView *movies() const { return static_cast<RecordingView *>(c()->contentView(1)); }
    QProgressBar *progressBar() const
    {
        // Found by object name, so renaming the widget makes this null; the progress test checks
        // for that before it reads the bar.
        return c()->window()->findChild<QProgressBar *>(QStringLiteral("scanProgressIndicator"));
    }
    // Reads the label itself, where statusText() asks the controller. Tests about what finally
    // stands in the line use the label.
    QLabel *statusLabel() const { return c()->window()->findChild<QLabel *>(QStringLiteral("statusField")); }
    QString lastAlert() const
    {
        // With no alert shown yet this gives an empty string, so QTRY_COMPARE can poll it until
        // the alert arrives.
        return m_alerts->shown().isEmpty() ? QString() : m_alerts->shown().last().alert.messageText;
    }

private slots:
    void initTestCase()
    {
        m_home = std::make_unique<testsupport::TempHome>();
        m_window = std::make_unique<testsupport::MainWindowFixture>();
        m_scan = &m_window->scan;
        m_alerts = &m_window->alerts;
        // The hooks are replaced before launch(), so the window works with the test's versions
        // from its start.
        m_window->hooks.usageEvent = [this](const QString &e) { m_events << e; };
        m_window->hooks.makeTraktManager = [this](QRVTraktSyncDelegate *, QWidget *, store::Context *) {
            auto t = std::make_unique<RecordingTrakt>();
            // The raw pointer is taken before the move; afterwards `t` is null and the caller owns
            // the object.
            m_trakt = t.get();
            return std::unique_ptr<QRVTraktHook>(std::move(t));
        };
        // The keyring's answer unless a test gives its own.
        m_window->hooks.traktSignedIn = [this, keyring = m_window->hooks.traktSignedIn](
                                            QObject *receiver, std::function<void(bool)> answer) {
            // `keyring` is a copy of the fixture's hook, captured before the assignment replaced
            // it. Calling m_window->hooks.traktSignedIn here instead would enter this same lambda
            // again without end.
            if (m_traktSignedIn)
                m_traktSignedIn(std::move(answer));
            else
                keyring(receiver, std::move(answer));
        };
        // This build's What's New has been seen.
        testsupport::MainWindowFixture::setVersion(QStringLiteral("2.4.0"));
        m_app = m_window->launch();
        QVERIFY(m_app);
        // Waits for the movies view once here, because the tests read its `refreshes` and `count`
        // without a null check.
        QTRY_VERIFY(movies());
    }

    void cleanupTestCase()
    {
        m_app = nullptr;
        m_window.reset();
    }

    // Clears the alerts and usage events, so that a test sees its own. The counters of the fakes
    // are not reset here.
    void init()
    {
        m_alerts->clear();
        m_events.clear();
    }

    // Offline only the lost-network sheet; during a scan only the refusal; neither sends the event.
    void syncRefusedOfflineAndDuringAScan()
    {
        NetworkMonitor::shared()->setForcedReachability(false);
        // The forced state reaches the common state through the event loop, hence the wait. It is
        // shared by the whole run, so it is put back and waited for again below.
        QTRY_VERIFY(!QRVCommon::State::isConnected());
        // The answer is queued before the command, since the alert takes it from the queue when it
        // comes up.
        m_alerts->enqueueAnswer(Alert::FirstButtonReturn);
        c()->trakt()->syncWithTrakt();
        QTRY_COMPARE(lastAlert(), QStringLiteral("No network connection available"));
        QVERIFY(m_events.isEmpty());
        NetworkMonitor::shared()->setForcedReachability(true);
        QTRY_VERIFY(QRVCommon::State::isConnected());

        m_alerts->clear();
        QRVCommon::State::setScanningIsBusy(true);
        m_alerts->enqueueAnswer(Alert::FirstButtonReturn);
        c()->trakt()->syncWithTrakt();
        // Cleared before the checks: a failing QCOMPARE returns from the function at once and
        // would leave the global busy flag set for the tests after it.
        QRVCommon::State::setScanningIsBusy(false);
        QCOMPARE(lastAlert(),
                 QStringLiteral("Synchronisation with Trakt is not possible during a file scan"));
        QCOMPARE(m_alerts->shown().last().alert.informativeText,
                 QStringLiteral("Wait until the scan process is finished"));
        QVERIFY(m_events.isEmpty());
        // Both outcomes are right: a refused sync may leave the manager unmade, or made but not
        // asked to sync.
        QVERIFY(!m_trakt || m_trakt->syncs == 0);
    }

    // The catalog's pending change is saved before the sync reads the store; the progress runs in
    // the shared bar and the status line, and the views show the synced state at the end.
    void syncSavesFirstAndShowsItsProgress()
    {
        auto *ctx = m_app->managedObjectContext();
        auto *row = ctx->insertNewObject(QStringLiteral("Movie"));
        row->setValue(QStringLiteral("title"), QStringLiteral("Pending"));
        row->setValue(QStringLiteral("trakt_sync_status"), 1);
        QVERIFY(ctx->hasChanges());
        c()->trakt()->syncWithTrakt();
        QVERIFY(m_trakt);
        // Exactly one, because no earlier test gets a sync as far as the manager. A new test that
        // syncs before this one would break the count.
        QCOMPARE(m_trakt->syncs, 1);
        QCOMPARE(m_trakt->parent, static_cast<QWidget *>(c()->window()));
        // The recording manager does not touch the store, so the save can only have come from the
        // command.
        QVERIFY(!ctx->hasChanges());
        QCOMPARE(m_events, QStringList{QStringLiteral("syncWithTrakt")});

        // Read after the save, so that a refresh caused by the save is not counted as part of the
        // run.
        const int refreshes = movies()->refreshes;
        c()->trakt()->syncStarted();
        QVERIFY(c()->statusArea()->progressShown());
        QCOMPARE(c()->statusText(), QStringLiteral("Syncing with Trakt…"));
        // The maximum goes first because QProgressBar ignores a value outside its range. Here 3 of
        // 8 must arrive in the bar unscaled.
        c()->trakt()->syncProgressMaxValue(8);
        c()->trakt()->syncProgressValue(3);
        QVERIFY(progressBar());
        QCOMPARE(progressBar()->maximum(), 8);
        QCOMPARE(progressBar()->value(), 3);
        c()->trakt()->syncProgressValue(8);
        // A default error means success and the empty list means that no title was left out, which
        // gives the plain "completed" line.
        c()->trakt()->syncCompleted(QRVTraktError(), {});
        QVERIFY(!c()->statusArea()->progressShown());
        QCOMPARE(c()->statusText(), QStringLiteral("Syncing with Trakt completed!"));
        QCOMPARE(movies()->refreshes, refreshes + 1);
        QVERIFY(m_alerts->shown().isEmpty());
    }

    // A failed run says so in the status line and shows its error with the way out.
    void failedSyncShowsItsError()
    {
        c()->trakt()->syncStarted();
        const int refreshes = movies()->refreshes;
        // The third field must come out as the alert's message and the fourth as its informative
        // text, both unchanged.
        QRVTraktError error{
            QStringLiteral("quillfen.cinetrove"), -777,
            QStringLiteral("Error occurred during sync with Trakt, received HTTP status code 502"),
            QStringLiteral("Try again later or sign out (History > Sign Out from Trakt) and sign "
                           "in again.")};
        m_alerts->enqueueAnswer(Alert::FirstButtonReturn);
        c()->trakt()->syncCompleted(error, {});
        QVERIFY(!c()->statusArea()->progressShown());
        // Checked straight after the call, before events are processed: once the alert's closing
        // is handled, another text replaces this line.
        QCOMPARE(c()->statusText(), QStringLiteral("Syncing with Trakt failed"));
        QCOMPARE(lastAlert(), error.localizedDescription);
        QCOMPARE(m_alerts->shown().last().alert.informativeText, error.localizedRecoverySuggestion);
        // The views still show what the steps before the failure wrote.
        QCOMPARE(movies()->refreshes, refreshes + 1);
        // Once the alert is read, the status line says what it says after any other message.
        QTRY_VERIFY(c()->statusText() != QStringLiteral("Syncing with Trakt failed"));
    }

    void signOutOnlyWhenSignedIn_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("signed in") << true;
        QTest::newRow("signed out") << false;
    }

    // The History menu asks whether an account is signed in each time it opens.
    void signOutOnlyWhenSignedIn()
    {
        QFETCH(bool, signedIn);
        int asked = 0;
        // Captures the locals by reference, so it must not outlive this test; the last line
        // removes it.
        m_traktSignedIn = [&](std::function<void(bool)> answer) {
            ++asked;
            // Answers later from the main queue, as a slow lookup would. `answer` and `signedIn`
            // are copied because the callback's parameter is gone by the time this runs.
            dispatchMain([answer, signedIn] { answer(signedIn); });
        };
        QMenu *history = nullptr;
        // Menus and actions are matched by their exact text, including the "&" that marks the
        // shortcut letter.
        for (QAction *a : c()->window()->menuBar()->actions())
            if (a->menu() && a->text() == QStringLiteral("Hi&story"))
                history = a->menu();
        QVERIFY(history);
        QAction *signOut = nullptr;
        for (QAction *a : history->actions())
            if (a->text() == QStringLiteral("Sign Out from Trakt"))
                signOut = a;
        QVERIFY(signOut);
        // Starts from the opposite of the expected state, so the check below cannot pass before
        // the answer arrives. With signedIn true the action starts disabled and must become
        // enabled.
        signOut->setEnabled(!signedIn);
        // The signal is emitted directly, which runs the menu's refresh without opening a popup.
        emit history->aboutToShow();
        QCOMPARE(asked, 1);
        QTRY_COMPARE(signOut->isEnabled(), signedIn);
        m_traktSignedIn = nullptr;
    }

    // The status area's stop control, which stops a scan, stops a running sync too; it shows while
    // the sync runs and goes with its end.
    void stopControlStopsASync()
    {
        auto *stop = c()->window()->findChild<QToolButton *>(QStringLiteral("cancelButton"));
        QVERIFY(stop);
        c()->trakt()->syncWithTrakt();
        QVERIFY(m_trakt);
        // Set by hand, since the recording manager's syncWithTrakt() only counts the call.
        m_trakt->syncing = true;
        c()->trakt()->syncStarted();
        QVERIFY(stop->isVisible());
        QVERIFY(stop->isEnabled());
        const int cancels = m_trakt->cancels;
        QTest::mouseClick(stop, Qt::LeftButton);
        // A single click must ask for one cancel. The request alone ends nothing here, so the end
        // is reported by hand below.
        QCOMPARE(m_trakt->cancels, cancels + 1);
        m_trakt->syncing = false;
        c()->trakt()->syncCancelled();
        QVERIFY(!stop->isVisible());
        QCOMPARE(c()->statusText(), QStringLiteral("Syncing with Trakt cancelled"));
        // A second run after the cancelled one: the control must come back, and must also go when
        // a run completes normally.
        c()->trakt()->syncStarted();
        QVERIFY(stop->isVisible());
        c()->trakt()->syncCompleted(QRVTraktError(), {});
        QVERIFY(!stop->isVisible());
    }

    // The alert of a failed run read, the status line counts the items: an older message kept
    // over the next count (a scan's end) does not come back.
    void statusLineCountsTheItemsAfterTheFailureAlert()
    {
        c()->showMovies();
        // The number the status line must show at the end, as "7 items".
        movies()->count = 7;
        // A whole scan is played through, so that its closing message is the older text in the
        // line when the sync starts.
        c()->scanProgress()->locationFileScanStarted();
        c()->scanProgress()->locationScanProgress(QStringLiteral("Scanning location “Alpha”…"));
        c()->scanProgress()->locationScanProgress(QStringLiteral("Completed scanning of location “Alpha”"));
        c()->scanProgress()->locationFileScanCompleted(QRVScanEnd::Completed);
        QTest::qWait(50); // the scan's end has reached the views
        QCOMPARE(statusLabel()->text(), QStringLiteral("Completed scanning of location “Alpha”"));

        c()->trakt()->syncStarted();
        QCOMPARE(statusLabel()->text(), QStringLiteral("Syncing with Trakt…"));
        m_alerts->enqueueAnswer(Alert::FirstButtonReturn);
        c()->trakt()->syncCompleted(QRVTraktError{QStringLiteral("cinetrove.network"), -1,
                                                  QStringLiteral("Could not reach Trakt: Connection refused"),
                                                  QString()},
                                    {});
        // Still the failure text here, as the alert's closing has not been handled yet; the
        // polling check after it lets that happen.
        QCOMPARE(statusLabel()->text(), QStringLiteral("Syncing with Trakt failed"));
        QTRY_COMPARE(statusLabel()->text(), QStringLiteral("7 items"));
    }

    // A run that fails after Trakt did not know some titles says both, in the status line and in
    // the alert.
    void failureSaysWhatCouldNotBeSynced_data()
    {
        QTest::addColumn<QStringList>("unsynced");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("informative");
        const QString suggestion = QStringLiteral("Try again later.");
        // With no unknown titles the suggestion stands alone, without a blank line or note after
        // it.
        QTest::newRow("none") << QStringList() << "Syncing with Trakt failed" << suggestion;
        // The note follows the suggestion after a blank line, in the singular for one title. The
        // title itself appears in neither text.
        QTest::newRow("one") << QStringList{"Lost Reel"}
                             << "Syncing with Trakt failed; 1 title could not be synced"
                             << suggestion +
                                    "\n\n1 title could not be synced before the failure: Trakt does not "
                                    "know it. Its change stays pending.";
        QTest::newRow("two") << QStringList{"Lost Reel", "Unknown 1x01"}
                             << "Syncing with Trakt failed; 2 titles could not be synced"
                             << suggestion +
                                    "\n\n2 titles could not be synced before the failure: Trakt does "
                                    "not know them. Their changes stay pending.";
    }
    void failureSaysWhatCouldNotBeSynced()
    {
        QFETCH(QStringList, unsynced);
        QFETCH(QString, status);
        QFETCH(QString, informative);
        c()->trakt()->syncStarted();
        m_alerts->enqueueAnswer(Alert::FirstButtonReturn);
        c()->trakt()->syncCompleted(
            QRVTraktError{
                QStringLiteral("quillfen.cinetrove"), -777,
                QStringLiteral("Error occurred during sync with Trakt, received HTTP status code 502"),
                QStringLiteral("Try again later.")},
            unsynced);
        QCOMPARE(statusLabel()->text(), status);
        // One alert in total: the note about the titles belongs to the failure's alert and does
        // not open a second.
        QCOMPARE(m_alerts->shown().size(), 1);
        QCOMPARE(m_alerts->shown().last().alert.informativeText, informative);
        // Processes events until the alert's closing has replaced the line, so that this is over
        // before the next row starts.
        QTRY_VERIFY(statusLabel()->text() != status);
    }

    // While Trakt makes the run wait, the status line says for how long; then it says the sync
    // again.
    void rateLimitWaitShowsInTheStatusLine_data()
    {
        QTest::addColumn<qint64>("asked");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("status");
        // The casts are needed: Qt Test checks a value's type against its column, and a bare 30
        // would be an int. Asked and actual wait are equal here, so one figure is shown.
        QTest::newRow("a short wait")
            << qint64(30) << 30 << "Syncing with Trakt… Trakt asked to wait 30 seconds";
        // 3600 seconds asked but 300 waited: the line gives both, as 1 hour and 5 minutes.
        QTest::newRow("a capped wait")
            << qint64(3600) << 300 << "Syncing with Trakt… Trakt asked to wait 1 hour: waiting 5 minutes";
    }
    void rateLimitWaitShowsInTheStatusLine()
    {
        QFETCH(qint64, asked);
        QFETCH(int, seconds);
        QFETCH(QString, status);
        c()->trakt()->syncStarted();
        c()->trakt()->syncWaiting(asked, seconds);
        QCOMPARE(statusLabel()->text(), status);
        QVERIFY(c()->statusArea()->progressShown());
        // Zeros report that the wait is over, and the plain sync text returns while the run goes
        // on.
        c()->trakt()->syncWaiting(0, 0);
        QCOMPARE(statusLabel()->text(), QStringLiteral("Syncing with Trakt…"));
        // Ends the run, so that the next row does not start with progress still showing.
        c()->trakt()->syncCancelled();
    }

    // Titles Trakt did not know: the run completed, and the status line says that some could not
    // be synced (the log names them).
    void completionSaysWhatCouldNotBeSynced_data()
    {
        QTest::addColumn<QStringList>("unsynced");
        QTest::addColumn<QString>("status");
        QTest::newRow("all synced") << QStringList() << "Syncing with Trakt completed!";
        QTest::newRow("one unknown") << QStringList{"Lost Reel"}
                                     << "Syncing with Trakt completed; 1 title could not be synced";
        QTest::newRow("two unknown") << QStringList{"Lost Reel", "Unknown 1x01"}
                                     << "Syncing with Trakt completed; 2 titles could not be synced";
    }
    void completionSaysWhatCouldNotBeSynced()
    {
        QFETCH(QStringList, unsynced);
        QFETCH(QString, status);
        c()->trakt()->syncStarted();
        // The error is empty although titles were left out, so the run counts as completed: the
        // line mentions them and no alert appears.
        c()->trakt()->syncCompleted(QRVTraktError(), unsynced);
        QVERIFY(!c()->statusArea()->progressShown());
        QCOMPARE(c()->statusText(), status);
        QVERIFY(m_alerts->shown().isEmpty());
    }

    void cancelledSyncLeavesTheViewsAlone()
    {
        c()->trakt()->syncStarted();
        // Read after the start, so that the comparison covers the cancel alone.
        const int refreshes = movies()->refreshes;
        c()->trakt()->syncCancelled();
        QVERIFY(!c()->statusArea()->progressShown());
        QCOMPARE(c()->statusText(), QStringLiteral("Syncing with Trakt cancelled"));
        QCOMPARE(movies()->refreshes, refreshes);
        QVERIFY(m_alerts->shown().isEmpty());
    }

    // While a sync runs: a second sync, the catalog refresh and the location actions are refused.
    void refusedWhileASyncRuns()
    {
        c()->trakt()->syncWithTrakt(); // makes the Trakt manager
        QVERIFY(m_trakt);
        const int syncs = m_trakt->syncs;
        m_trakt->syncing = true;
        m_alerts->clear();
        // One answer for each of the three refused commands: the sync, the refresh and the new
        // location.
        for (int i = 0; i < 3; ++i)
            m_alerts->enqueueAnswer(Alert::FirstButtonReturn);
        c()->trakt()->syncWithTrakt();
        QCOMPARE(m_trakt->syncs, syncs);
        c()->locations()->showRefreshDialog();
        // An absolute zero: no earlier test may have reached the fake scan's catalog refresh.
        QCOMPARE(m_scan->catalogCalls, 0);
        c()->locations()->addLocation();
        QCOMPARE(m_scan->addCalls, 0);
        QCOMPARE(m_alerts->shown().size(), 3);
        for (const auto &shown : m_alerts->shown()) {
            QCOMPARE(shown.alert.messageText, QStringLiteral("Cinetrove is currently syncing with Trakt."));
            QCOMPARE(shown.alert.informativeText, QStringLiteral("Wait until this is done and try again."));
        }
        m_trakt->syncing = false;
        // The same command goes through once the flag is down, which shows that the running sync
        // was what held it back.
        c()->locations()->showRefreshDialog();
        QCOMPARE(m_scan->catalogCalls, 1);
    }

    // Account and sign-out go to the manager; the account needs the network, the sign-out does not.
    void accountAndSignOut()
    {
        c()->trakt()->showTraktInfo();
        c()->trakt()->signOutFromTrakt();
        QVERIFY(m_trakt);
        const int infos = m_trakt->infos;
        QCOMPARE(m_trakt->signOuts, 1);
        NetworkMonitor::shared()->setForcedReachability(false);
        QTRY_VERIFY(!QRVCommon::State::isConnected());
        // One answer is enough, because only the account command is refused offline.
        m_alerts->enqueueAnswer(Alert::FirstButtonReturn);
        c()->trakt()->showTraktInfo();
        c()->trakt()->signOutFromTrakt();
        QCOMPARE(m_trakt->infos, infos);
        QCOMPARE(m_trakt->signOuts, 2);
        // Sign-out ran last but shows no network alert, so the last one is still the account's.
        QCOMPARE(lastAlert(), QStringLiteral("No network connection available"));
        // The monitor is shared, so the network is restored for whatever runs next.
        NetworkMonitor::shared()->setForcedReachability(true);
        QTRY_VERIFY(QRVCommon::State::isConnected());
    }
};

// Supplies main() with the application object that widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestMainWindowTrakt)
#include "tst_mainwindow_trakt.moc"
