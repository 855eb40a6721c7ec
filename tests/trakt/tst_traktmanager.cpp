// The Trakt manager: token steps, the run and its reports, the account sheet and the sign-out,
// with an in-memory keyring, a scripted sign-in sheet and a fake Trakt on 127.0.0.1.
#include "TraktFixture.h"

#include "platform/NotificationCenter.h"
#include "platform/ServiceConfig.h"
#include "tests/support/LogRecorder.h"
#include "tests/support/RecordingSleeper.h"
#include "tests/support/ScriptedPresenters.h"
#include "tests/support/TempHome.h"
#include "trakt/QRVTraktManager.h"
#include "trakt/QRVUpdateShowWatchlistOperation.h"
#include "traktsheets/QRVTraktInfoViewController.h"
#include "traktsheets/TraktSheetWindows.h"

#include <QApplication>
#include <QLabel>
#include <QMutex>
#include <QScopeGuard>
#include <QtTest>

#include <ctime>

using namespace traktfixture;
using testsupport::HttpAnswer;

namespace {

} // namespace

// Each test sets up the keyring, the routes and the sign-in answer, starts the manager, and then
// reads the events gathered in m_delegate. That list holds the delegate's calls and the content
// notices together, so their order can be compared. Queued alert answers have to be in place
// before the step that shows the alert.
class TestTraktManager : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void storedTokenRunsTheSyncAndReports();
    void secondSyncIsRefusedWhileOneRuns();
    void closedSignInCancels();
    void signInStoresTheTokenAndSyncs();
    void failedSignInEndsTheRunWithItsError();
    void expiredTokenIsRefreshed();
    void failedRefreshOpensTheSignIn();
    void refusedKeyringWriteIsReportedAndTheTokenKept();
    void cancelStopsTheRunCleanly();
    void cancelWhileSigningInEndsAtOnce();
    void cancelOrQuitEndsAStall_data();
    void cancelOrQuitEndsAStall();
    void rateLimitWaitIsToldToTheDelegate();
    void showWatchlistUpdateIsRefusedDuringASync();
    void notConfiguredSaysSo();
    void accountSheetShowsTheSettings();
    void accountSheetShowsAFailure();
    void closedAccountSignInEndsNoSync();
    void joinedDayInEveryTimeZone_data();
    void joinedDayInEveryTimeZone();
    void signOut_data();
    void signOut();

private:
    void signInWith(const QString &redirect);
    std::unique_ptr<testsupport::TempHome> m_home;
    std::unique_ptr<FakeTrakt> m_trakt;
    std::unique_ptr<Catalog> m_catalog;
    std::unique_ptr<MemoryKeychain> m_keychain;
    std::unique_ptr<ScriptedAlertPresenter> m_alerts;
    std::unique_ptr<TraktSheetWindows> m_sheets;
    std::unique_ptr<QRVTraktManager> m_manager;
    // Held by value and handed to the manager by address. Tests clear it by assigning a new
    // Recorder, which keeps that address valid.
    Recorder m_delegate;
    QWidget m_window;
    // How often the sign-in sheet was asked for since init().
    int m_signIns = 0;
    QObject m_observer;
    QStringList m_notices;
};

void TestTraktManager::initTestCase()
{
    testsupport::installLogRecorder();
    // Registered once for the whole program, not for each test. The notice is written into the
    // delegate's event list so that a test can check that it comes before "completed".
    NotificationCenter::defaultCenter()->addObserver(
        QStringLiteral("contentUpdateNeeded"), &m_observer, [this](const Notification &n) {
            m_notices << n.name;
            m_delegate.events << QStringLiteral("contentUpdateNeeded");
        });
}

void TestTraktManager::init()
{
    m_home = std::make_unique<testsupport::TempHome>();
    m_trakt = std::make_unique<FakeTrakt>();
    m_catalog = std::make_unique<Catalog>();
    m_keychain = std::make_unique<MemoryKeychain>();
    m_alerts = std::make_unique<ScriptedAlertPresenter>();
    m_sheets = std::make_unique<TraktSheetWindows>();
    // The manager works on the catalog's main context and keeps using the sheets and the delegate
    // given to it here, so it is made after the catalog and the sheets and is the first to go in
    // cleanup().
    m_manager = std::make_unique<QRVTraktManager>(m_catalog->main);
    m_manager->setSheets(m_sheets.get());
    m_manager->setDelegate(&m_delegate);
    m_delegate = Recorder();
    m_signIns = 0;
    // The default answer for both a code exchange and a refresh, as both post to this path.
    // 7776000 seconds are 90 days, so the new token stays valid throughout a test.
    m_trakt->server.addRoute("POST", QStringLiteral("/oauth/token"),
                             HttpAnswer::json(QJsonObject{{"access_token", "access-token-second"},
                                                          {"refresh_token", "refresh-token-second"},
                                                          {"expires_in", 7776000},
                                                          {"token_type", "bearer"}}));
    // Unless a test says otherwise, the sheet gives back an empty address, which the manager takes
    // as a closed sheet.
    signInWith(QString());
}

void TestTraktManager::cleanup()
{
    // No token, secret or code in a log line, an alert or the error the delegate got.
    QStringList texts = testsupport::takeLog();
    // Collected before the resets below, since the alerts and their texts go with m_alerts.
    for (const auto &shown : m_alerts->shown())
        texts << shown.alert.messageText << shown.alert.informativeText;
    texts << m_delegate.error.localizedDescription << m_delegate.error.localizedRecoverySuggestion;
    const QString leak = leakedSecret(texts);
    QVERIFY2(leak.isEmpty(), qPrintable(leak));
    m_manager.reset();
    m_sheets.reset();
    // The kept token belongs to the class and not to one manager, so it would outlive the reset
    // above and spare the next test its sign-in.
    QRVTraktManager::forgetKeptToken();
    m_alerts.reset();
    m_keychain.reset();
    m_catalog.reset();
    m_trakt.reset();
    m_home.reset();
}

// Installs a sheet that answers by itself with the given address. The answer is queued, so it
// reaches the manager on a later turn of the event loop and not from within the presenter's own
// call. The function and the address are captured by value because the presenter has returned by
// then.
void TestTraktManager::signInWith(const QString &redirect)
{
    m_manager->setSignInPresenter([this, redirect](QWidget *, std::function<void(const QUrl &)> done) {
        ++m_signIns;
        QMetaObject::invokeMethod(
            qApp, [done, redirect] { done(QUrl(redirect)); }, Qt::QueuedConnection);
    });
}

void TestTraktManager::storedTokenRunsTheSyncAndReports()
{
    m_keychain->setToken(validToken());
    m_catalog->movie(QStringLiteral("Inception"), 27205, {{"trakt_sync_status", 1}});
    QVERIFY(m_catalog->save());
    QVERIFY(m_manager->syncWithParentWindow(&m_window));
    // The run counts as syncing as soon as the call returns, before any answer has come in.
    QVERIFY(m_manager->isSyncing());
    QTRY_VERIFY_WITH_TIMEOUT(m_delegate.ended(), 15000);
    QVERIFY(!m_manager->isSyncing());
    QCOMPARE(m_signIns, 0);
    QCOMPARE(m_delegate.events.first(), QStringLiteral("started"));
    // The maximum is told right after the start, and the last value must reach it: 8 of 8. The
    // content notice then comes before "completed", so it has been posted by the time the delegate
    // hears of the end.
    QCOMPARE(m_delegate.events.at(1), QStringLiteral("max 8"));
    QCOMPARE(m_delegate.events.mid(m_delegate.events.size() - 3),
             QStringList({"value 8", "contentUpdateNeeded", "completed"}));
    QVERIFY(m_delegate.error.isNull());
    QCOMPARE(m_trakt->server.lastRequest().header("authorization"), QByteArray("Bearer ") + kAccess.toUtf8());
    // The movie began with code 1, a change still to be sent; 0 shows that it was sent and written
    // back.
    QCOMPARE(m_catalog->code("Inception"), 0);
}

void TestTraktManager::secondSyncIsRefusedWhileOneRuns()
{
    m_keychain->setToken(validToken());
    QVERIFY(m_manager->syncWithParentWindow(&m_window));
    // The refusal is the return value alone. The delegate hears nothing of it, so "started" is
    // still counted once below.
    QVERIFY(!m_manager->syncWithParentWindow(&m_window));
    QTRY_VERIFY_WITH_TIMEOUT(m_delegate.ended(), 15000);
    QCOMPARE(m_delegate.events.count(QStringLiteral("started")), 1);
    QCOMPARE(m_trakt->server.requestCount(QStringLiteral("/sync/watched/movies")), 1);
    // A run that has ended leaves room for the next one.
    QVERIFY(m_manager->syncWithParentWindow(&m_window));
    // The first run's events are still in the recorder, so the second end is awaited by counting
    // "completed" up to 2.
    QTRY_VERIFY_WITH_TIMEOUT(m_delegate.events.count(QStringLiteral("completed")) == 2, 15000);
}

// The keyring is empty and the sheet gives back an empty address. That ends the run as "cancelled"
// and not as an error, with no content notice, no request and no stored token.
void TestTraktManager::closedSignInCancels()
{
    QVERIFY(m_manager->syncWithParentWindow(&m_window));
    QTRY_VERIFY_WITH_TIMEOUT(m_delegate.ended(), 15000);
    QCOMPARE(m_delegate.events, QStringList({"started", "cancelled"}));
    QCOMPARE(m_signIns, 1);
    QVERIFY(m_keychain->token().isNull());
    QCOMPARE(m_trakt->server.requestCount(), 0);
    QVERIFY(!m_manager->isSyncing());
}

void TestTraktManager::signInStoresTheTokenAndSyncs()
{
    signInWith(kRedirect + "?code=the-code&state=x");
    QVERIFY(m_manager->syncWithParentWindow(&m_window));
    QTRY_VERIFY_WITH_TIMEOUT(m_delegate.ended(), 15000);
    QVERIFY(m_delegate.error.isNull());
    // The token from the exchange has to be stored as well as used. The last request of the sync
    // below shows that it was used.
    QCOMPARE(m_keychain->token().accessToken(), QStringLiteral("access-token-second"));
    QCOMPARE(m_trakt->lastBody(QStringLiteral("/oauth/token")).value("code").toString(),
             QStringLiteral("the-code"));
    QCOMPARE(m_trakt->server.lastRequest().header("authorization"), QByteArray("Bearer access-token-second"));
}

void TestTraktManager::failedSignInEndsTheRunWithItsError()
{
    signInWith(kRedirect + "?code=the-code");
    // Replaces the good answer from init(), so the sheet succeeds but the exchange after it fails.
    m_trakt->server.addRoute("POST", QStringLiteral("/oauth/token"), HttpAnswer::plain(401));
    QVERIFY(m_manager->syncWithParentWindow(&m_window));
    QTRY_VERIFY_WITH_TIMEOUT(m_delegate.ended(), 15000);
    // A failure ends with "completed" and an error, while a closed sheet ends with "cancelled" and
    // none.
    QCOMPARE(m_delegate.events.last(), QStringLiteral("completed"));
    QCOMPARE(
        m_delegate.error.localizedDescription,
        QStringLiteral(
            "Error occurred when getting access token from authorization code, with HTTP status code 401"));
    QCOMPARE(m_trakt->server.requestCount(QStringLiteral("/sync/*")), 0);
    QVERIFY(!m_manager->isSyncing());
}

void TestTraktManager::expiredTokenIsRefreshed()
{
    // Expired a minute ago but with a refresh token, so the manager can renew it without asking
    // the user.
    m_keychain->setToken(QRVOAuthToken(kAccess, kRefresh, QDateTime::currentDateTimeUtc().addSecs(-60)));
    QVERIFY(m_manager->syncWithParentWindow(&m_window));
    QTRY_VERIFY_WITH_TIMEOUT(m_delegate.ended(), 15000);
    QVERIFY(m_delegate.error.isNull());
    QCOMPARE(m_signIns, 0);
    QCOMPARE(m_trakt->lastBody(QStringLiteral("/oauth/token")).value("grant_type").toString(),
             QStringLiteral("refresh_token"));
    // The renewed token must replace the expired one in the keyring, or the next sync would have
    // to refresh again.
    QCOMPARE(m_keychain->token().accessToken(), QStringLiteral("access-token-second"));
}

void TestTraktManager::failedRefreshOpensTheSignIn()
{
    m_keychain->setToken(QRVOAuthToken(kAccess, kRefresh, QDateTime::currentDateTimeUtc().addSecs(-60)));
    // The refresh and the code exchange post to the same path, so the order of the answers tells
    // them apart: the 400 meets the refresh, and the token meets the exchange after the sign-in.
    m_trakt->server.addSequence(
        "POST", QStringLiteral("/oauth/token"),
        {HttpAnswer::plain(400), HttpAnswer::json(QJsonObject{{"access_token", "access-token-second"},
                                                              {"refresh_token", "refresh-token-second"}})});
    signInWith(kRedirect + "?code=the-code");
    QVERIFY(m_manager->syncWithParentWindow(&m_window));
    QTRY_VERIFY_WITH_TIMEOUT(m_delegate.ended(), 15000);
    QVERIFY(m_delegate.error.isNull());
    QCOMPARE(m_signIns, 1);
    QCOMPARE(m_alerts->shown().size(), 0); // a failed refresh shows no error
    QCOMPARE(m_keychain->token().accessToken(), QStringLiteral("access-token-second"));
}

// Goes through three runs with a keyring that refuses writes. The first signs in, the second uses
// the token kept in memory, and the third has to sign in again because the sign-out has dropped
// it.
void TestTraktManager::refusedKeyringWriteIsReportedAndTheTokenKept()
{
    m_keychain->failWrites = true;
    // Answers the one alert that the refused write brings up.
    m_alerts->enqueueAnswer(Alert::FirstButtonReturn);
    signInWith(kRedirect + "?code=the-code");
    QVERIFY(m_manager->syncWithParentWindow(&m_window));
    QTRY_VERIFY_WITH_TIMEOUT(m_delegate.ended(), 15000);
    // A token that could not be stored does not fail the run; the user is told by the alert alone.
    QVERIFY(m_delegate.error.isNull());
    QCOMPARE(m_alerts->shown().size(), 1);
    QCOMPARE(m_alerts->shown().first().alert.messageText,
             QStringLiteral("The Trakt sign-in could not be kept in the keyring"));
    QVERIFY(!m_alerts->shown().first().alert.informativeText.contains(QLatin1String("access-token-second")));
    QCOMPARE(m_trakt->server.lastRequest().header("authorization"), QByteArray("Bearer access-token-second"));
    // The next sync uses the kept token: no second sign-in.
    m_delegate = Recorder();
    QVERIFY(m_manager->syncWithParentWindow(&m_window));
    QTRY_VERIFY_WITH_TIMEOUT(m_delegate.ended(), 15000);
    QCOMPARE(m_signIns, 1);
    // Signing out forgets it.
    m_alerts->enqueueButton(QStringLiteral("Sign out"));
    m_alerts->enqueueAnswer(Alert::FirstButtonReturn);
    QRVTraktManager::signOutFromTrakt(&m_window);
    // One alert from the refused write, then the question and the result of the sign-out, make
    // three.
    QTRY_COMPARE(m_alerts->shown().size(), 3);
    m_delegate = Recorder();
    // The keyring still refuses writes, so the sign-in of the third run brings up the same alert
    // again.
    m_alerts->enqueueAnswer(Alert::FirstButtonReturn);
    QVERIFY(m_manager->syncWithParentWindow(&m_window));
    QTRY_VERIFY_WITH_TIMEOUT(m_delegate.ended(), 15000);
    QCOMPARE(m_signIns, 2);
}

void TestTraktManager::cancelStopsTheRunCleanly()
{
    m_keychain->setToken(validToken());
    m_catalog->movie(QStringLiteral("Inception"), 27205, {{"trakt_sync_status", 1}});
    QVERIFY(m_catalog->save());
    m_trakt->server.addRoute("POST", QStringLiteral("/sync/history"),
                             // An answer that never comes in time: the cancel itself must end the
                             // request under way, however slow the machine is.
                             FakeTrakt::accepted(201, "added").withDelay(120000));
    QVERIFY(m_manager->syncWithParentWindow(&m_window));
    // The cancel must meet a request that is under way, so the test waits until the server has
    // seen it.
    QVERIFY(m_trakt->server.waitForRequests(QStringLiteral("/sync/history"), 1));
    // The cancel returns at once; the run counts as running until its end is reported.
    const auto ended = std::make_shared<bool>(false);
    // The callback stores what the delegate knew at that moment. *ended becomes true only if the
    // delegate had heard of the end before the callback ran.
    m_manager->cancelSync([ended, this] { *ended = m_delegate.ended(); });
    // The callback must not run inside cancelSync() itself.
    QVERIFY(!*ended);
    QTRY_VERIFY_WITH_TIMEOUT(*ended, 5000); // after the delegate heard of it
    QVERIFY(!m_manager->isSyncing());
    // Counted once the end has been reported. After another 1.5 seconds of event loop the number
    // must be the same, so nothing was left to send a request later.
    const int requests = m_trakt->server.requestCount();
    QCOMPARE(m_delegate.events.last(), QStringLiteral("cancelled"));
    QTest::qWait(1500);
    QStringList paths;
    for (const auto &r : m_trakt->server.requests())
        paths << QString::fromLatin1(r.method) + QLatin1Char(' ') + r.path;
    QCOMPARE(m_trakt->server.requestCount(), requests);
    // Only the first step of a chain (movies, episodes) may have been under way when the run was
    // cancelled; nothing after it was sent.
    QVERIFY(!paths.isEmpty());
    for (const QString &path : std::as_const(paths))
        QCOMPARE(path, QStringLiteral("POST /sync/history"));
    // The change was never confirmed, so its code stays at 1 and the next sync can send it.
    QCOMPARE(m_catalog->code("Inception"), 1);
}

// A cancel while no operation is queued yet ends the run on the next turn, and a sign-in that
// completes afterwards starts nothing; a cancel without a run just reports.
void TestTraktManager::cancelWhileSigningInEndsAtOnce()
{
    // Without a run the callback still comes, on a later turn, and the delegate hears nothing.
    const auto idle = std::make_shared<bool>(false);
    m_manager->cancelSync([idle] { *idle = true; });
    QTRY_VERIFY(*idle);
    QVERIFY(m_delegate.events.isEmpty());

    std::function<void(const QUrl &)> signIn;
    // This presenter keeps the answer function instead of calling it, which holds the run at the
    // sign-in until the test decides to go on.
    m_manager->setSignInPresenter([this, &signIn](QWidget *, std::function<void(const QUrl &)> done) {
        ++m_signIns;
        signIn = std::move(done);
    });
    QVERIFY(m_manager->syncWithParentWindow(&m_window));
    QTRY_VERIFY(signIn);
    const auto ended = std::make_shared<bool>(false);
    m_manager->cancelSync([ended] { *ended = true; });
    QTRY_VERIFY(*ended);
    QVERIFY(!m_manager->isSyncing());
    QCOMPARE(m_delegate.events, QStringList({"started", "cancelled"}));

    // The sheet is answered after the run has ended. The exchange still goes through and the token
    // is stored, but no sync may follow from it.
    signIn(QUrl(kRedirect + "?code=the-code"));
    QTRY_VERIFY(!m_keychain->token().isNull());
    // Each round posts a marker and waits for it, so that events queued before it have been
    // delivered. Three rounds give a chain of queued calls the turns it would need to start a sync
    // by mistake.
    for (int round = 0; round < 3; ++round) {
        const auto reached = std::make_shared<bool>(false);
        QMetaObject::invokeMethod(
            qApp, [reached] { *reached = true; }, Qt::QueuedConnection);
        QTRY_VERIFY(*reached);
    }
    QVERIFY(!m_manager->isSyncing());
    // The list is the same as before the late sign-in: no second start and no second end.
    QCOMPARE(m_delegate.events, QStringList({"started", "cancelled"}));
    for (const auto &r : m_trakt->server.requests())
        QCOMPARE(r.path, QStringLiteral("/oauth/token"));
}

// Both stalls are combined with both ways to end them, which gives four rows.
void TestTraktManager::cancelOrQuitEndsAStall_data()
{
    QTest::addColumn<bool>("refresh"); // the stall: a token refresh after a 401, or a long 429 pause
    QTest::addColumn<bool>("quit");
    QTest::newRow("rate-limit wait, cancel") << false << false;
    QTest::newRow("rate-limit wait, quit") << false << true;
    QTest::newRow("token refresh, cancel") << true << false;
    QTest::newRow("token refresh, quit") << true << true;
}

// The run stalls: Trakt asks for a long pause (the real sleeper waits), or answers 401 and then
// never answers the token refresh. A cancel or the manager's end at quit ends it at once (the
// refresh's request is aborted), no operation is left behind and the pending change stays for the
// next sync.
void TestTraktManager::cancelOrQuitEndsAStall()
{
    QFETCH(bool, refresh);
    QFETCH(bool, quit);
    m_keychain->setToken(validToken());
    m_catalog->movie(QStringLiteral("Inception"), 27205, {{"trakt_sync_status", 1}});
    QVERIFY(m_catalog->save());
    // The 401 makes the run refresh its token, and the 429 makes it pause for 60 seconds.
    m_trakt->server.addRoute("POST", QStringLiteral("/sync/history"),
                             refresh ? HttpAnswer::plain(401)
                                     : HttpAnswer::plain(429, {}, {{"Retry-After", "60"}}));
    // Held back for 120 seconds, so the refresh cannot finish by itself while the test runs. The
    // rate-limit rows do not get as far as this route.
    m_trakt->server.addRoute("POST", QStringLiteral("/oauth/token"),
                             HttpAnswer::json(QJsonObject{{"access_token", "access-token-second"},
                                                          {"refresh_token", "refresh-token-second"}})
                                 .withDelay(120000));
    QVERIFY(m_manager->syncWithParentWindow(&m_window));
    // The stall begins at a different request in each case: the refresh at the token path, the
    // pause at the history path.
    QVERIFY(m_trakt->server.waitForRequests(
        refresh ? QStringLiteral("/oauth/token") : QStringLiteral("/sync/history"), 1));
    QTest::qWait(100); // the answer has arrived and the pause or the refresh begun
    // Empties the log, so the lines read further down were written during the cancel or the quit.
    testsupport::takeLog();
    if (quit) {
        // Destroying the manager stands for the quit. It has to end the run by itself, as no
        // callback or delegate call is awaited here.
        m_manager.reset();
    } else {
        const auto ended = std::make_shared<bool>(false);
        m_manager->cancelSync([ended] { *ended = true; });
        // 2 seconds are far less than the 60 second pause and the 120 second delay, so the stall
        // cannot have ended by itself.
        QTRY_VERIFY_WITH_TIMEOUT(*ended, 2000);
        QCOMPARE(m_delegate.events.last(), QStringLiteral("cancelled"));
        QVERIFY(m_delegate.error.isNull());
    }
    const QStringList log = testsupport::takeLog();
    for (const QString &line : log)
        QVERIFY2(!line.contains(QLatin1String("unfinished operations")), qPrintable(line));
    // One request means that neither the pause nor the refresh was followed by another try. The
    // pending code is still 1 for the same reason.
    QCOMPARE(m_trakt->server.requestCount(QStringLiteral("/sync/history")), 1);
    QCOMPARE(m_catalog->code("Inception"), 1);
    if (quit)
        m_manager = std::make_unique<QRVTraktManager>(m_catalog->main);
}

// While Trakt makes the run wait, the delegate knows for how long, and when the wait is over.
void TestTraktManager::rateLimitWaitIsToldToTheDelegate()
{
    // The test allows 15 seconds while the answer asks for 45, so it passes only if this sleeper
    // takes the place of the real wait.
    RecordingSleeper sleeper;
    m_keychain->setToken(validToken());
    m_catalog->movie(QStringLiteral("Inception"), 27205, {{"trakt_sync_status", 1}});
    QVERIFY(m_catalog->save());
    // The first try is told to wait and the second is accepted, so the run must send the same
    // change again after the pause.
    m_trakt->server.addSequence(
        "POST", QStringLiteral("/sync/history"),
        {HttpAnswer::plain(429, {}, {{"Retry-After", "45"}}), FakeTrakt::accepted(201, "added")});
    QVERIFY(m_manager->syncWithParentWindow(&m_window));
    QTRY_VERIFY_WITH_TIMEOUT(m_delegate.ended(), 15000);
    QVERIFY(m_delegate.error.isNull());
    const QStringList waits = m_delegate.events.filter(QRegularExpression(QStringLiteral("^wait ")));
    // Exactly two reports: the 45 seconds when the wait begins, and zeros when it is over.
    QCOMPARE(waits, QStringList({"wait 45 45", "wait 0 0"}));
    // The end of the wait has to be told before the end of the run, or a display of the wait could
    // outlast the sync.
    QVERIFY(m_delegate.events.indexOf(QStringLiteral("wait 0 0")) <
            m_delegate.events.indexOf(QStringLiteral("completed")));
    QCOMPARE(m_catalog->code("Inception"), 0);
}

// The automatic update after a watched mark (and the menu's) moves codes that the running sync writes
// back: it is refused until the run has ended.
void TestTraktManager::showWatchlistUpdateIsRefusedDuringASync()
{
    m_keychain->setToken(validToken());
    Show *show = m_catalog->show(QStringLiteral("1400"), QStringLiteral("Night Shift Diaries"),
                                 QStringLiteral("tt1400"));
    m_catalog->episode(m_catalog->season(show, 1), 1, 5001, {{"title", "NSD 1x01"}});
    QVERIFY(m_catalog->save());
    const store::ObjectID showId = show->objectID();
    // Held back for 120 seconds to keep the run open while the update is tried.
    m_trakt->server.addRoute("GET", QStringLiteral("/sync/watched/movies"),
                             HttpAnswer::json(QJsonArray()).withDelay(120000));
    QVERIFY(m_manager->syncWithParentWindow(&m_window));
    QVERIFY(m_trakt->server.waitForRequests(QStringLiteral("/sync/watched/movies"), 1));
    {
        // This operation does its work inside start(), so its error can be read straight after the
        // call. The block ends its life before the second one of the same name is made.
        QRVUpdateShowWatchlistOperation update(m_catalog->main, showId);
        update.start();
        QVERIFY(!update.errorText().isEmpty());
    }
    // A refused update must leave no trace: the code is still 0 and there is no listing date.
    QCOMPARE(m_catalog->code("NSD 1x01"), 0);
    QCOMPARE(m_catalog->value("NSD 1x01", "trakt_listed_at"), QVariant());

    const auto ended = std::make_shared<bool>(false);
    m_manager->cancelSync([ended] { *ended = true; });
    // The refusal lasts until the end of the run has been reported, so the second try waits for
    // the callback and not just for cancelSync() to return.
    QTRY_VERIFY_WITH_TIMEOUT(*ended, 5000);
    QRVUpdateShowWatchlistOperation update(m_catalog->main, showId);
    update.start();
    QCOMPARE(update.errorText(), QString());
    // The same update now goes through and marks the episode with 10, as for any newly listed one.
    QCOMPARE(m_catalog->code("NSD 1x01"), 10);
}

void TestTraktManager::notConfiguredSaysSo()
{
    // A single space, not an empty value: an id made of blanks must count as missing.
    UserDefaults::standard()->setObject(QStringLiteral("traktClientId"), QStringLiteral(" "));
    // An id built into the program would make Trakt configured in spite of the blank setting, so
    // the case cannot be tested in such a build.
    if (!ServiceConfig::builtIn(QStringLiteral("traktClientId")).isEmpty())
        QSKIP("this build carries a Trakt client id");
    QVERIFY(m_manager->syncWithParentWindow(&m_window));
    QTRY_VERIFY_WITH_TIMEOUT(m_delegate.ended(), 5000);
    // The run ends before a maximum is set, but still with the content notice and "completed",
    // unlike a cancelled run, which posts no notice.
    QCOMPARE(m_delegate.events, QStringList({"started", "contentUpdateNeeded", "completed"}));
    QCOMPARE(m_delegate.error.localizedDescription, QStringLiteral("Trakt is not configured"));
    QCOMPARE(m_trakt->server.requestCount(), 0);
}

void TestTraktManager::accountSheetShowsTheSettings()
{
    m_keychain->setToken(validToken());
    m_trakt->server.addRoute(
        "GET", QStringLiteral("/avatar.png"),
        HttpAnswer::bytes(QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP"
                                                 "8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=="),
                          "image/png"));
    // The name is null on purpose: the user field must then stay empty, while the header shows the
    // username instead.
    const QJsonObject settings{
        {"user",
         QJsonObject{{"username", "sean"},
                     {"private", false},
                     {"name", QJsonValue::Null},
                     {"vip", true},
                     {"location", "San Diego, CA"},
                     {"joined_at", "2010-09-25T17:49:25.000Z"},
                     {"images",
                      QJsonObject{{"avatar",
                                   QJsonObject{{"full", m_trakt->server.url("/avatar.png").toString()}}}}}}},
        {"account", QJsonObject{{"timezone", "America/Los_Angeles"}, {"time_24hr", false}}}};
    m_trakt->server.addRoute("GET", QStringLiteral("/users/settings"), HttpAnswer::json(settings));
    m_manager->showTraktInfo(&m_window);
    QTRY_VERIFY_WITH_TIMEOUT(m_sheets->infoViewController() != nullptr, 10000);
    QRVTraktInfoViewController *info = m_sheets->infoViewController();
    QCOMPARE(info->headerField->text(), QStringLiteral("sean"));
    QCOMPARE(info->accountField->text(), QStringLiteral("sean"));
    QCOMPARE(info->userField->text(), QString());
    QCOMPARE(info->locationField->text(), QStringLiteral("San Diego, CA"));
    // The time 17:49:25 UTC is dropped and the day is written in the long form of the current
    // locale.
    QCOMPARE(info->joinedField->text(), QLocale().toString(QDate(2010, 9, 25), QLocale::LongFormat));
    QCOMPARE(info->timezoneField->text(), QStringLiteral("America/Los_Angeles"));
    // The picture comes with a request of its own and may arrive after the sheet is shown, so it
    // is waited for separately.
    QTRY_VERIFY_WITH_TIMEOUT(!info->imageView->pixmap().isNull(), 10000);
    QCOMPARE(m_trakt->server.requests(QStringLiteral("/users/settings")).last().header("authorization"),
             QByteArray("Bearer ") + kAccess.toUtf8());
    // Showing the account is not a sync, so the delegate must hear nothing.
    QVERIFY(m_delegate.events.isEmpty());
}

void TestTraktManager::accountSheetShowsAFailure()
{
    m_keychain->setToken(validToken());
    m_trakt->server.addRoute("GET", QStringLiteral("/users/settings"), HttpAnswer::plain(401));
    m_alerts->enqueueAnswer(Alert::FirstButtonReturn);
    m_manager->showTraktInfo(&m_window);
    QTRY_COMPARE_WITH_TIMEOUT(m_alerts->shown().size(), 1, 10000);
    QCOMPARE(m_alerts->shown().first().alert.messageText,
             QStringLiteral("Error occurred during sync with Trakt, received HTTP status code 401"));
    // On a failure the alert takes the place of the sheet; no empty account sheet may be opened.
    QVERIFY(m_sheets->infoViewController() == nullptr);
}

// "answer" is the title of the button pressed at the question, and "messages" lists the alerts in
// the order they are shown. Where the keyring refuses, the question is followed by the failure
// text and the token stays; without an account there is one alert and no question.
void TestTraktManager::signOut_data()
{
    QTest::addColumn<bool>("hasToken");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("failDelete");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("tokenLeft");
    const QString ask = QStringLiteral("Are you sure you want to sign out locally from Trakt?");
    QTest::newRow("signed out") << true << "Sign out" << false
                                << QStringList{ask, "You've been signed out locally from Trakt"} << false;
    QTest::newRow("cancelled") << true << "Cancel" << false << QStringList{ask} << true;
    QTest::newRow("keyring refuses")
        << true << "Sign out" << true
        << QStringList{ask, "Something went wrong while deleting the Trakt access token data."} << true;
    QTest::newRow("no account") << false << "" << false
                                << QStringList{"No local Trakt account available to sign out from"} << false;
}

void TestTraktManager::signOut()
{
    QFETCH(bool, hasToken);
    QFETCH(QString, answer);
    QFETCH(bool, failDelete);
    QFETCH(QStringList, messages);
    QFETCH(bool, tokenLeft);
    if (hasToken)
        m_keychain->setToken(validToken());
    m_keychain->failDeletes = failDelete;
    // Queued in the order in which the alerts appear: first the button for the question, then the
    // answer for the closing alert.
    if (!answer.isEmpty())
        m_alerts->enqueueButton(answer);
    // A closing alert comes after a confirmed question, which makes two messages, or stands alone
    // when there is no account. The cancelled row has neither.
    if (messages.size() > 1 || !hasToken)
        m_alerts->enqueueAnswer(Alert::FirstButtonReturn);
    QRVTraktManager::signOutFromTrakt(&m_window);
    QTRY_COMPARE_WITH_TIMEOUT(m_alerts->shown().size(), int(messages.size()), 5000);
    // The wait above ends as soon as the expected number is reached; these 50 ms give a surplus
    // alert the time to show up.
    QTest::qWait(50);
    QStringList shown;
    for (const auto &s : m_alerts->shown())
        shown << s.alert.messageText;
    QCOMPARE(shown, messages);
    // The token lies in the desktop's keyring, and every text calls it by that word.
    for (const auto &s : m_alerts->shown()) {
        QVERIFY2(s.alert.informativeText.contains(QStringLiteral("keyring")),
                 qPrintable(s.alert.informativeText));
        QVERIFY2(!s.alert.informativeText.contains(QStringLiteral("Keychain"), Qt::CaseInsensitive),
                 qPrintable(s.alert.informativeText));
    }
    // In the rows with an answer the first alert is the question, so its full text can be
    // compared.
    if (!answer.isEmpty())
        QCOMPARE(
            m_alerts->shown().first().alert.informativeText,
            QStringLiteral("This will delete the Trakt access token from the keyring. You need to sign in "
                           "again, next time you want to sync with Trakt."));
    QCOMPARE(!m_keychain->token().isNull(), tokenLeft);
    QCOMPARE(m_trakt->server.requestCount(), 0); // signing out works offline
}

// The sign-in sheet the account sheet opens, closed, tells the sync delegate nothing: no sync ran.
void TestTraktManager::closedAccountSignInEndsNoSync()
{
    // The keyring is empty, so asking for the account opens the sign-in sheet, and the default
    // presenter closes it again.
    m_manager->showTraktInfo(&m_window);
    QTRY_COMPARE(m_signIns, 1);
    // The sheet's answer is queued, so the event loop has to run before the absence of events
    // means anything.
    QTest::qWait(50);
    QVERIFY2(m_delegate.events.isEmpty(), qPrintable(m_delegate.events.join(u',')));
    QVERIFY(!m_manager->isSyncing());
}

void TestTraktManager::joinedDayInEveryTimeZone_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("joinedAt");
    QTest::addColumn<QDate>("day");
    // A conversion to local time would move the day in two of these cases. 17:49 UTC is already
    // 02:49 on the 26th in Tokyo, and 00:30 UTC is still 17:30 on the 24th in Los Angeles. Each
    // row must give the 25th.
    for (const char *zone : {"America/Los_Angeles", "Asia/Tokyo", "UTC"}) {
        QTest::addRow("%s, a time", zone)
            << QByteArray(zone) << "2010-09-25T17:49:25.000Z" << QDate(2010, 9, 25);
        QTest::addRow("%s, early", zone)
            << QByteArray(zone) << "2010-09-25T00:30:00.000Z" << QDate(2010, 9, 25);
        QTest::addRow("%s, a day alone", zone) << QByteArray(zone) << "2010-09-25" << QDate(2010, 9, 25);
    }
    // Text without a full date gives an invalid day here, for which the sheet shows an empty
    // string.
    QTest::newRow("too short") << QByteArray("UTC") << "2010-09" << QDate();
}

// The day the account was made is the calendar day Trakt names, west and east of GMT alike.
void TestTraktManager::joinedDayInEveryTimeZone()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, joinedAt);
    QFETCH(QDate, day);
    const QByteArray before = qgetenv("TZ");
    // An empty TZ and a missing one both read as an empty array, so whether it was set is
    // remembered separately.
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    // A guard, because a failing QCOMPARE returns from the function at once and the changed zone
    // would otherwise stay for the tests that follow.
    const auto restore = qScopeGuard([&] {
        if (hadZone)
            qputenv("TZ", before);
        else
            qunsetenv("TZ");
        tzset();
    });
    qputenv("TZ", zone);
    // Makes the C library read TZ again; changing the variable alone need not reach code that has
    // already loaded a zone.
    tzset();
    QCOMPARE(QRVTraktInfoViewController::joinedText(joinedAt),
             day.isValid() ? QLocale().toString(day, QLocale::LongFormat) : QString());
}

// The application object is made before the test object, which it has to be, since m_window is a
// QWidget member.
QTEST_MAIN(TestTraktManager)
#include "tst_traktmanager.moc"
