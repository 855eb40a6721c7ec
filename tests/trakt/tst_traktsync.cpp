// The sync operations against a fake Trakt: what they send, and what the catalog holds afterwards.
#include "TraktFixture.h"

#include "platform/OperationQueue.h"
#include "store/Coordinator.h"
#include "tests/support/LogRecorder.h"
#include "tests/support/RecordingSleeper.h"
#include "tests/support/TempHome.h"
#include "trakt/QRVTraktSyncOperation.h"
#include "trakt/QRVTraktSyncRun.h"

#include <QMutex>
#include <QScopeGuard>
#include <QSemaphore>
#include <QtTest>

using namespace traktfixture;
using testsupport::HttpAnswer;

namespace {

// Runs once on the first log line that holds `s_stopOn`, on the thread that logs it.
QString s_stopOn;
// A one-shot action: stoppingHandler empties it before calling it, so an empty s_stop afterwards
// also tells the test that the awaited line was logged and the action ran.
std::function<void()> s_stop;
// The handler that was installed before stoppingHandler. Every message is passed on to it, and it
// is put back when the test ends.
QtMessageHandler s_nextHandler = nullptr;

// Turns a log line into a precise point in time: a test can act in the middle of an operation's
// write, on the very thread that writes, without a hook in the operation itself.
void stoppingHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The action is moved out before it is called. Cancelling may log lines of its own, and a
    // nested call then finds s_stop empty and does not run the action a second time.
    if (s_stop && message.contains(s_stopOn))
        std::exchange(s_stop, {})();
    // Passed on after the action, whether or not the text matched, so the log taken by the test
    // still holds this line.
    s_nextHandler(type, context, message);
}

// One sync run as the manager queues it: the first failure cancels the rest.
struct Run {
    // The callbacks set in the constructor capture this Run by address. It must stay where it was
    // built and outlive the queued operations, which is why the tests call wait() before they
    // leave its scope.
    OperationQueue queue{1, QStringLiteral("Trakt test")};
    // Shared by all operations of the run, so a cancel or a new token reaches the later ones. Run
    // keeps its own reference, which lets a test read unsynced() after the operations have
    // finished.
    std::shared_ptr<QRVTraktSyncSession> session;
    // Guards firstError and refreshed, because the callbacks that write them may run on another
    // thread. Tests read refreshed without the lock only once wait() has returned.
    QMutex mutex;
    QRVTraktError firstError;
    QList<QRVOAuthToken> refreshed;

    // `prepare` sees the session before the first operation is queued.
    Run(store::Context *context, const QRVOAuthToken &token, const std::function<void(Run &)> &prepare = {})
    {
        session = std::make_shared<QRVTraktSyncSession>(token);
        // Collects the tokens the session reports after an exchange, so a test can check both
        // their number and the value an owner would have to store.
        session->tokenRefreshed = [this](const QRVOAuthToken &t) {
            QMutexLocker lock(&mutex);
            refreshed << t;
        };
        // Called once the session exists and before anything is queued. Hooks such as requestBuilt
        // or writeBegun are therefore in place before the first operation can reach them.
        if (prepare)
            prepare(*this);
        const auto ops = qrvTraktSyncRun(session, context);
        for (const auto &op : ops) {
            // The completion block belongs to the operation, so it captures a plain pointer.
            // Capturing the shared one would make the operation own itself and never be freed.
            QRVTraktSyncOperation *raw = op.get();
            // Blocks are set on all operations in a loop of their own, before the first one is
            // queued, so no operation can finish without its result being looked at.
            op->setCompletionBlock([this, raw] {
                // A null error covers both success and a stopped run. That is why the cancel tests
                // expect error() to be null although the run did not complete.
                const QRVTraktError e = raw->resultError();
                if (e.isNull())
                    return;
                // The session is cancelled as well as the queue: an operation may fail while the
                // loop below is still adding the later ones, which cancelAllOperations cannot
                // reach yet. The mutex is taken only after both cancels, so a completion block
                // that a cancel might trigger on this same thread does not wait for a lock its
                // caller holds.
                session->cancel();
                queue.cancelAllOperations();
                QMutexLocker lock(&mutex);
                // The earliest failure is the cause. Errors of operations that end later, possibly
                // because of the cancel, do not replace it.
                if (firstError.isNull())
                    firstError = e;
            });
        }
        for (const auto &op : ops)
            queue.addOperation(op);
    }
    // Stops the run as the manager does (any thread).
    void cancel()
    {
        // The same two steps as after a failure, but without an error, so error() stays null for a
        // run stopped this way.
        session->cancel();
        queue.cancelAllOperations();
    }
    // Returns true once no operation is left, false if some remain after `ms` milliseconds. Tests
    // of a stop pass a short limit such as 1000, so a run that lingers instead of ending fails
    // there.
    bool wait(int ms = 20000)
    {
        QDeadlineTimer deadline(ms);
        // QTest::qWait keeps the event loop of the test's thread running between the polls, which
        // a plain sleep would block.
        while (queue.operationCount() > 0 && !deadline.hasExpired())
            QTest::qWait(5);
        // The count is read again instead of trusting the deadline, so a queue that empties during
        // the last 5 ms still counts as finished.
        return queue.operationCount() == 0;
    }
    // Returns a copy made under the lock. The value is final only after wait(), since an operation
    // still running could be the first to fail.
    QRVTraktError error()
    {
        QMutexLocker lock(&mutex);
        return firstError;
    }
};

} // namespace

// Each test function, and each row of a data-driven one, gets a new home, fake and catalog from
// init(). A slot named like a test with the ending _data fills the table that the test reads with
// QFETCH. Tests that need the full picture call build(); the others save only the rows they talk
// about.
class TestTraktSync : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void rebasedStatus_data();
    void rebasedStatus();
    void firstSyncPushesPendingChangesAndPullsTrakt();
    void secondSyncSendsNothing();
    void unauthorizedRefreshesTheTokenAndRetries();
    void refusedRefreshEndsWithTheStatusError();
    void rateLimitWaitsRetryAfterAndRetries();
    void failedAnswerEndsTheRunAndKeepsCodes_data();
    void failedAnswerEndsTheRunAndKeepsCodes();
    void unreadableListChangesNothing_data();
    void unreadableListChangesNothing();
    void userChangesDuringTheRunSurvive();
    void rowsWithoutShowKeepTheirCodes();
    void itemsTraktDoesNotKnowStayPending_data();
    void itemsTraktDoesNotKnowStayPending();
    void pauseOfAWatchedTitleKeepsItWatched_data();
    void pauseOfAWatchedTitleKeepsItWatched();
    void failedSaveEndsWithAnError();
    void movieItemsNeverMatchEpisodes();
    void episodesMatchByTheShowsTmdbOrImdbId();
    void noTokenSendsNothing();
    void cancelWhileTheRequestIsBuiltSendsNothing_data();
    void cancelWhileTheRequestIsBuiltSendsNothing();
    void answerAfterACancel_data();
    void answerAfterACancel();
    void cancelDuringAWriteDropsWhatWasPulled_data();
    void cancelDuringAWriteDropsWhatWasPulled();
    void watchlistWriteStoppedAfterItsReadsSaysNothingRemoved();
    void notFoundSeasonsHoldBackOnlyTheirEpisodes_data();
    void notFoundSeasonsHoldBackOnlyTheirEpisodes();
    void changeWhoseConnectionClosedStaysPending_data();
    void changeWhoseConnectionClosedStaysPending();
    void rateLimitWaitIsToldAndLogged();
    void secretsStayOutOfErrorsAndLog_data();
    void secretsStayOutOfErrorsAndLog();

private:
    void build();

    // Created in the order home, fake, catalog and released in the opposite order, both in
    // cleanup() and by the declaration order here, so nothing outlives what was set up before it.
    std::unique_ptr<testsupport::TempHome> m_home;
    std::unique_ptr<FakeTrakt> m_trakt;
    std::unique_ptr<Catalog> m_catalog;
};

void TestTraktSync::initTestCase()
{
    // Installed once for all tests. takeLog() then hands out the lines gathered so far, and a test
    // that has taken them must look at them itself, since cleanup() sees only what came later.
    testsupport::installLogRecorder();
}

void TestTraktSync::init()
{
    m_home = std::make_unique<testsupport::TempHome>();
    QVERIFY(m_home->isValid());
    m_trakt = std::make_unique<FakeTrakt>();
    m_catalog = std::make_unique<Catalog>();
    // Discards what the setup logged, so the check in cleanup() and the log checks of the test
    // concern this test's own lines.
    testsupport::takeLog();
}

void TestTraktSync::cleanup()
{
    // No token, secret or code in any log line.
    const QString leak = leakedSecret(testsupport::takeLog());
    QVERIFY2(leak.isEmpty(), qPrintable(leak));
    m_catalog.reset();
    m_trakt.reset();
    m_home.reset();
}

// Movies: Inception watched here (1), Heat unwatched here (2), Alien added to the watchlist (10),
// Brazil removed from it (20), Casino listed and in step but no longer on Trakt (0), Drive watched on
// Trakt only, Fargo finished with a playback entry, Gattaca paused on Trakt. Episodes of Night Shift
// Diaries: 1x01 watched (1), 1x02 unwatched (2), 1x03 added to the watchlist (10), 2x01 removed (20),
// 2x02 watched on Trakt only, 2x03 paused on Trakt.
void TestTraktSync::build()
{
    // The catalog half. In trakt_sync_status the ones digit is the pending history change and the
    // tens digit the pending watchlist change; 1 means add and 2 means remove. So 1 and 2 concern
    // plays, 10 and 20 the watchlist, and 0 means in step.
    Catalog &c = *m_catalog;
    c.movie(QStringLiteral("Inception"), 27205,
            {{"trakt_sync_status", 1},
             {"trakt_progress", 100},
             {"trakt_plays", 1},
             {"trakt_last_watched_at", utc(2024, 5, 4, 20)}});
    c.movie(QStringLiteral("Heat"), 949, {{"trakt_sync_status", 2}, {"trakt_progress", 0}});
    // Listed at midnight here, while the fake's list says 10:00 on the same day. The difference
    // shows later whether the pull wrote Trakt's date or left the local one.
    c.movie(QStringLiteral("Alien"), 348, {{"trakt_sync_status", 10}, {"trakt_listed_at", utc(2024, 5, 1)}});
    c.movie(QStringLiteral("Brazil"), 68, {{"trakt_sync_status", 20}});
    // Code 0 together with a listing date is what makes this an orphan when Trakt's list lacks the
    // title. With code 10 the same row would be a pending addition and would have to stay.
    c.movie(QStringLiteral("Casino"), 524, {{"trakt_sync_status", 0}, {"trakt_listed_at", utc(2023, 1, 1)}});
    c.movie(QStringLiteral("Drive"), 64690, {{"trakt_sync_status", 0}});
    // Nothing is pending by its code, yet this row causes a request: progress 100 together with a
    // stored entry id makes the run delete that entry, here 9001, on Trakt.
    c.movie(
        QStringLiteral("Fargo"), 275,
        {{"trakt_progress", 100}, {"trakt_progress_id", QStringLiteral("9001")}, {"trakt_sync_status", 0}});
    c.movie(QStringLiteral("Gattaca"), 782);
    Show *show =
        c.show(QStringLiteral("1400"), QStringLiteral("Night Shift Diaries"), QStringLiteral("tt1400"));
    Season *s1 = c.season(show, 1);
    Season *s2 = c.season(show, 2);
    c.episode(s1, 1, 5001,
              {{"title", "NSD 1x01"},
               {"trakt_sync_status", 1},
               {"trakt_progress", 100},
               {"trakt_last_watched_at", utc(2024, 2, 2, 21)}});
    c.episode(s1, 2, 5002, {{"title", "NSD 1x02"}, {"trakt_sync_status", 2}});
    c.episode(s1, 3, 5003,
              {{"title", "NSD 1x03"}, {"trakt_sync_status", 10}, {"trakt_listed_at", utc(2024, 3, 3)}});
    c.episode(s2, 1, 5004, {{"title", "NSD 2x01"}, {"trakt_sync_status", 20}});
    // This episode and the next have no sync fields at all, so whatever they hold after the run
    // came from a pull.
    c.episode(s2, 2, 5005, {{"title", "NSD 2x02"}});
    c.episode(s2, 3, 5006, {{"title", "NSD 2x03"}});
    // The run works on m_catalog->sync and not on the objects made here, so the rows have to be
    // saved before it starts.
    QVERIFY(c.save());

    // The fake names the show by the number 1400, while the catalog was given the text "1400".
    // Every match of this show therefore has to work across the two forms.
    const QJsonObject nsd = showIds(1400, QStringLiteral("Night Shift Diaries"), QStringLiteral("tt1400"));
    // Three cases in one list: Inception repeats what the catalog holds, Drive brings new values,
    // and id 4242 has no row here and may only lead to a log line.
    m_trakt->setList(
        QStringLiteral("/sync/watched/movies"),
        {watchedMovie(27205, QStringLiteral("Inception"), 1, QStringLiteral("2024-05-04T20:00:00.000Z")),
         watchedMovie(64690, QStringLiteral("Drive"), 3, QStringLiteral("2021-07-08T09:10:11.000Z")),
         watchedMovie(4242, QStringLiteral("Not Here"), 1, QStringLiteral("2020-01-01T00:00:00.000Z"))});
    // Each entry is season, episode, plays and date: {2, 2, 2, ...} is 2x02 with two plays, which
    // the test later finds in trakt_plays.
    m_trakt->setList(QStringLiteral("/sync/watched/shows"),
                     {watchedShow(nsd, {{1, 1, 1, QStringLiteral("2024-02-02T21:00:00.000Z")},
                                        {2, 2, 2, QStringLiteral("2022-06-06T06:06:06.000Z")}})});
    m_trakt->setList(QStringLiteral("/sync/watchlist/movies"),
                     {listedMovie(348, QStringLiteral("Alien"), QStringLiteral("2024-05-01T10:00:00.000Z"))});
    m_trakt->setList(QStringLiteral("/sync/watchlist/episodes"),
                     {listedEpisode(nsd, 1, 3, QStringLiteral("2024-03-03T10:00:00.000Z"))});
    // The first two values are the playback entry's id and the percentage seen: 77 and 37.5 end up
    // in trakt_progress_id and trakt_progress of Gattaca.
    m_trakt->setList(
        QStringLiteral("/sync/playback/movies"),
        {pausedMovie(77, 37.5, 782, QStringLiteral("Gattaca"), QStringLiteral("2024-04-04T04:04:04.000Z"))});
    m_trakt->setList(QStringLiteral("/sync/playback/episodes"),
                     {pausedEpisode(78, 12.25, nsd, 2, 3, QStringLiteral("2024-04-05T05:05:05.000Z"))});
}

void TestTraktSync::rebasedStatus_data()
{
    // `current` is the row's code when Trakt's answer is recorded, `place` the digit that was sent
    // (1 for history, 10 for the watchlist), and `sent` the value that digit had in the request (1
    // add, 2 remove).
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("place");
    QTest::addColumn<int>("sent");
    QTest::addColumn<int>("expected");
    // The digit still equals what was sent, so it is done and becomes 0. The other digit is left
    // alone, as the next row shows: 21 loses its 1 and keeps 20.
    QTest::newRow("history add delivered") << 1 << 1 << 1 << 0;
    QTest::newRow("history add, watchlist pending") << 21 << 1 << 1 << 20;
    // The digit is 0 although 1 was sent: the user took the change back while it travelled. Trakt
    // has it by now, so the opposite change, 2, becomes pending. The same rule turns a cancelled
    // removal into an addition (0 with 2 sent gives 1).
    QTest::newRow("history add cancelled meanwhile") << 0 << 1 << 1 << 2;
    QTest::newRow("history add, watchlist added meanwhile") << 11 << 1 << 1 << 10;
    QTest::newRow("history removal delivered") << 12 << 1 << 2 << 10;
    QTest::newRow("history removal cancelled meanwhile") << 0 << 1 << 2 << 1;
    QTest::newRow("watchlist add delivered") << 10 << 10 << 1 << 0;
    QTest::newRow("watchlist add, watched meanwhile") << 11 << 10 << 1 << 1;
    QTest::newRow("watchlist add removed meanwhile") << 0 << 10 << 1 << 20;
    QTest::newRow("watchlist removal delivered") << 20 << 10 << 2 << 0;
    // The rule for the tens digit with another change beside it: 2 has tens digit 0 where 2 was
    // sent, so 1 is put there, giving 12. The history removal in the ones digit stays pending.
    QTest::newRow("watchlist removal re-added meanwhile") << 2 << 10 << 2 << 12;
    // Values outside the digit scheme, -1 and 37, come back unchanged, so recording an answer
    // never turns them into a change to send.
    QTest::newRow("transient mark stays") << -1 << 1 << 1 << -1;
    QTest::newRow("unknown code stays") << 37 << 10 << 1 << 37;
}

void TestTraktSync::rebasedStatus()
{
    QFETCH(int, current);
    QFETCH(int, place);
    QFETCH(int, sent);
    QFETCH(int, expected);
    // Called without a session or a catalog: the result depends on the three numbers alone.
    QCOMPARE(QRVTraktSyncOperation::rebasedStatus(current, place, sent), expected);
}

void TestTraktSync::firstSyncPushesPendingChangesAndPullsTrakt()
{
    build();
    Run run(m_catalog->sync.get(), validToken());
    QVERIFY(run.wait());
    QVERIFY2(run.error().isNull(), qPrintable(run.error().localizedDescription));

    // The order is part of the contract. Movies go before episodes, and within each kind an
    // addition goes before the removal of the same list, so a change undone while its addition
    // travels can still be taken back by the same run. The playback entry is deleted right after
    // the movie plays are sent.
    QCOMPARE(
        m_trakt->pushes(),
        QStringList({"POST /sync/history", "DELETE /sync/playback/9001", "POST /sync/history/remove",
                     "POST /sync/watchlist", "POST /sync/watchlist/remove", "POST /sync/history",
                     "POST /sync/history/remove", "POST /sync/watchlist", "POST /sync/watchlist/remove"}));
    // Checked on all recorded requests, the pulls and the DELETE included, so no kind of request
    // can miss a header unnoticed.
    for (const auto &r : m_trakt->server.requests()) {
        QCOMPARE(r.header("authorization"), QByteArray("Bearer ") + kAccess.toUtf8());
        QCOMPARE(r.header("trakt-api-key"), kClientId.toUtf8());
        QCOMPARE(r.header("trakt-api-version"), QByteArray("2"));
        QCOMPARE(r.header("content-type"), QByteArray("application/json"));
    }
    // Bodies: the movie history addition with its watch date in UTC with milliseconds.
    const auto historyPosts = m_trakt->server.requests(QStringLiteral("/sync/history"));
    // A movie's TMDb id is sent as a number, whereas the show below carries its id as text. The
    // comparison is exact, so a change of type in either one fails here.
    const QJsonObject movieIdsSent{{"tmdb", 27205}, {"imdb", "tt27205"}};
    const QJsonObject movieItem{{"ids", movieIdsSent}, {"watched_at", "2024-05-04T20:00:00.000Z"}};
    const QJsonObject movieAdd{{"movies", QJsonArray{movieItem}}};
    QCOMPARE(historyPosts.first().json().toObject(), movieAdd);
    // An episode is not sent by an id of its own but by its place: show, then season number, then
    // episode number, with the watch date on the episode. The show's slug is its title in lower
    // case with hyphens.
    const QJsonObject episodeSent{{"number", 1}, {"watched_at", "2024-02-02T21:00:00.000Z"}};
    const QJsonObject seasonSent{{"number", 1}, {"episodes", QJsonArray{episodeSent}}};
    const QJsonObject showIdsSent{{"tmdb", "1400"}, {"slug", "night-shift-diaries"}, {"imdb", "tt1400"}};
    const QJsonObject showSent{{"title", "Night Shift Diaries"},
                               {"year", 2015},
                               {"ids", showIdsSent},
                               {"seasons", QJsonArray{seasonSent}}};
    const QJsonObject episodeAdd{{"shows", QJsonArray{showSent}}};
    QCOMPARE(historyPosts.at(2).json().toObject(), episodeAdd);
    // The removal is posted twice, first for movies and then for episodes. The last body is the
    // one for episodes, and it holds 2x01, hence season 2.
    QCOMPARE(m_trakt->lastBody(QStringLiteral("/sync/watchlist/remove"))
                 .value("shows")
                 .toArray()
                 .first()
                 .toObject()
                 .value("seasons")
                 .toArray()
                 .first()
                 .toObject()
                 .value("number")
                 .toInt(),
             2);

    Catalog &c = *m_catalog;
    // Covers rows whose change was delivered as well as rows that never had one: the pulls must
    // not leave a code behind that a later sync would send.
    for (const char *title : {"Inception", "Heat", "Alien", "Brazil", "Casino", "Drive", "Fargo", "NSD 1x01",
                              "NSD 1x02", "NSD 1x03", "NSD 2x01"})
        QCOMPARE(c.code(QString::fromLatin1(title)), 0);
    // Being on the watched list is enough for full progress. Trakt gives plays and a date but no
    // percentage, so 100 is set by the sync.
    QCOMPARE(c.value("Drive", "trakt_progress").toDouble(), 100.0);
    QCOMPARE(c.value("Drive", "trakt_plays").toInt(), 3);
    QCOMPARE(c.value("Drive", "trakt_last_watched_at").toDateTime(),
             QDateTime(QDate(2021, 7, 8), QTime(9, 10, 11), Qt::UTC));
    QCOMPARE(c.value("Heat", "trakt_progress").toDouble(), 0.0);
    // An unset value is expected, not an empty or old id. A leftover id beside progress 100 would
    // make each later sync delete the entry again.
    QCOMPARE(c.value("Fargo", "trakt_progress_id"), QVariant());
    // Trakt's 10:00 has replaced the local midnight, although the title was already listed here.
    QCOMPARE(c.value("Alien", "trakt_listed_at").toDateTime(), utc(2024, 5, 1, 10));
    QCOMPARE(c.value("Casino", "trakt_listed_at"), QVariant());
    QCOMPARE(c.value("Gattaca", "trakt_progress").toDouble(), 37.5);
    QCOMPARE(c.value("Gattaca", "trakt_progress_id").toString(), QStringLiteral("77"));
    QCOMPARE(c.value("NSD 2x02", "trakt_progress").toDouble(), 100.0);
    QCOMPARE(c.value("NSD 2x02", "trakt_plays").toInt(), 2);
    QCOMPARE(c.value("NSD 1x03", "trakt_listed_at").toDateTime(), utc(2024, 3, 3, 10));
    QCOMPARE(c.value("NSD 2x03", "trakt_progress").toDouble(), 12.25);
    QCOMPARE(c.value("NSD 2x03", "trakt_progress_id").toString(), QStringLiteral("78"));
    // A title missing from the catalog is reported by name and list instead of being added.
    QVERIFY(testsupport::takeLog().join('\n').contains(
        QStringLiteral("Movie 'Not Here' registered in Trakt as 'watched' not found in catalog")));
}

void TestTraktSync::secondSyncSendsNothing()
{
    build();
    {
        // The first run lives in its own block and is gone before the second begins, so the second
        // starts with a new session and nothing left in a queue.
        Run first(m_catalog->sync.get(), validToken());
        QVERIFY(first.wait());
        QVERIFY(first.error().isNull());
    }
    // Trakt now lists what the first run sent.
    const QJsonObject nsd = showIds(1400, QStringLiteral("Night Shift Diaries"), QStringLiteral("tt1400"));
    m_trakt->setList(QStringLiteral("/sync/playback/movies"), {});
    // Drops the requests recorded so far, so the counts below belong to the second run alone.
    m_trakt->server.clear();
    // The watched lists say what the catalog holds already: their rows are not written again.
    QStringList rewritten;
    // Its lifetime bounds the connection. It is declared after `rewritten` and so destroyed before
    // it, which keeps the lambda from writing to a list that no longer exists.
    QObject guard;
    // The direct connection runs the lambda inside the save, on the saving thread. A queued one
    // could still be undelivered when wait() returns, and the empty list would then prove nothing.
    QObject::connect(
        m_catalog->db.coordinator(), &store::Coordinator::contextDidSave, &guard,
        [&rewritten](store::Context *, const store::SaveNotification &note) {
            // Only saves that touch trakt_plays count, since that key marks a row written from a
            // watched list. Other saves of the run are not this test's concern.
            for (auto it = note.updatedKeys.cbegin(); it != note.updatedKeys.cend(); ++it)
                if (it.value().contains(QLatin1String("trakt_plays")))
                    rewritten << it.key().toString();
        },
        Qt::DirectConnection);
    Run second(m_catalog->sync.get(), validToken());
    QVERIFY(second.wait());
    QVERIFY(second.error().isNull());
    QCOMPARE(m_trakt->pushes(), QStringList());
    QCOMPARE(m_trakt->server.requestCount(), 6); // the six pulls
    QCOMPARE(rewritten, QStringList());
    Q_UNUSED(nsd);
}

void TestTraktSync::unauthorizedRefreshesTheTokenAndRetries()
{
    m_catalog->movie(QStringLiteral("Inception"), 27205, {{"trakt_sync_status", 1}});
    QVERIFY(m_catalog->save());
    // The answers are given in turn: the first attempt is refused with 401, the second is
    // accepted. Passing thus needs exactly one exchange and one repeat.
    m_trakt->server.addSequence(
        "POST", QStringLiteral("/sync/history"),
        {HttpAnswer::json(QJsonObject{{"error", "invalid_token"}}, 401), FakeTrakt::accepted(201, "added")});
    m_trakt->server.addRoute("POST", QStringLiteral("/oauth/token"),
                             HttpAnswer::json(QJsonObject{{"access_token", "access-token-second"},
                                                          {"token_type", "bearer"},
                                                          {"expires_in", 7776000},
                                                          {"refresh_token", "refresh-token-second"},
                                                          {"scope", "public"},
                                                          {"created_at", 1700000000}}));
    Run run(m_catalog->sync.get(), validToken());
    QVERIFY(run.wait());
    QVERIFY(run.error().isNull());

    const auto posts = m_trakt->server.requests(QStringLiteral("/sync/history"));
    QCOMPARE(posts.size(), 2);
    QCOMPARE(posts.at(1).header("authorization"), QByteArray("Bearer access-token-second"));
    const QJsonObject exchange = m_trakt->lastBody(QStringLiteral("/oauth/token"));
    QCOMPARE(exchange.value("grant_type").toString(), QStringLiteral("refresh_token"));
    // The exchange must use the refresh token the run started with; the one in the answer is only
    // for the next exchange.
    QCOMPARE(exchange.value("refresh_token").toString(), kRefresh);
    QCOMPARE(exchange.value("client_secret").toString(), kClientSecret);
    // Told exactly once, although several requests follow the exchange: they reuse the new token
    // and do not ask for another.
    QCOMPARE(run.refreshed.size(), 1);
    QCOMPARE(run.refreshed.first().accessToken(), QStringLiteral("access-token-second"));
    // Every later request carries the new token.
    QCOMPARE(m_trakt->server.lastRequest().header("authorization"), QByteArray("Bearer access-token-second"));
    QCOMPARE(m_catalog->code("Inception"), 0);
}

void TestTraktSync::refusedRefreshEndsWithTheStatusError()
{
    m_catalog->movie(QStringLiteral("Inception"), 27205, {{"trakt_sync_status", 1}});
    QVERIFY(m_catalog->save());
    // Both steps are refused: the push with 401 and then the token exchange with 400.
    m_trakt->server.addRoute("POST", QStringLiteral("/sync/history"), HttpAnswer::plain(401));
    m_trakt->server.addRoute("POST", QStringLiteral("/oauth/token"), HttpAnswer::plain(400));
    Run run(m_catalog->sync.get(), validToken());
    QVERIFY(run.wait());
    // The error names 401, the answer to the sync request, and not the 400 of the exchange, which
    // was only an attempt to recover. The suggestion then points to signing in again.
    QCOMPARE(run.error().localizedDescription,
             QStringLiteral("Error occurred during sync with Trakt, received HTTP status code 401"));
    QCOMPARE(
        run.error().localizedRecoverySuggestion,
        QStringLiteral("Try again later or sign out (History > Sign Out from Trakt) and sign in again."));
    // Without a new token the push is not repeated, because the old token would only meet the same
    // refusal.
    QCOMPARE(m_trakt->server.requestCount(QStringLiteral("/sync/history")), 1);
    QCOMPARE(m_catalog->code("Inception"), 1);
}

void TestTraktSync::rateLimitWaitsRetryAfterAndRetries()
{
    // Takes the place of the real waiting and records the lengths, so the test does not spend nine
    // seconds. It is declared before the run and so outlives it.
    RecordingSleeper sleeper;
    m_catalog->movie(QStringLiteral("Inception"), 27205, {{"trakt_sync_status", 1}});
    QVERIFY(m_catalog->save());
    m_trakt->server.addSequence("POST", QStringLiteral("/sync/history"),
                                {HttpAnswer::plain(429, {}, {{"Retry-After", "7"}}),
                                 HttpAnswer::plain(429, {}, {{"Retry-After", "2"}}),
                                 FakeTrakt::accepted(201, "added")});
    Run run(m_catalog->sync.get(), validToken());
    QVERIFY(run.wait());
    QVERIFY(run.error().isNull());
    // Retry-After is in seconds and the sleeper counts in milliseconds: "7" gives 7000 and "2"
    // gives 2000. Each refusal is waited for by its own value, not by the first one or by the sum.
    QCOMPARE(sleeper.waits(), QList<int>({7000, 2000}));
    QCOMPARE(m_trakt->server.requestCount(QStringLiteral("/sync/history")), 3);
    QCOMPARE(m_catalog->code("Inception"), 0);
}

void TestTraktSync::failedAnswerEndsTheRunAndKeepsCodes_data()
{
    // `message` is only the beginning of the expected text. A dropped connection has no status to
    // name, and its message goes on with a detail.
    QTest::addColumn<HttpAnswer>("answer");
    QTest::addColumn<QString>("message");
    QTest::newRow("500") << HttpAnswer::plain(500)
                         << "Error occurred during sync with Trakt, received HTTP status code 500";
    QTest::newRow("502") << HttpAnswer::plain(502, "<html>Bad gateway</html>")
                         << "Error occurred during sync with Trakt, received HTTP status code 502";
    QTest::newRow("503") << HttpAnswer::plain(503)
                         << "Error occurred during sync with Trakt, received HTTP status code 503";
    QTest::newRow("422") << HttpAnswer::plain(422)
                         << "Error occurred during sync with Trakt, received HTTP status code 422";
    QTest::newRow("dropped") << HttpAnswer::dropped() << "Could not reach Trakt";
}

void TestTraktSync::failedAnswerEndsTheRunAndKeepsCodes()
{
    QFETCH(HttpAnswer, answer);
    QFETCH(QString, message);
    build();
    m_trakt->server.addRoute("POST", QStringLiteral("/sync/history"), answer);
    Run run(m_catalog->sync.get(), validToken());
    QVERIFY(run.wait());
    QVERIFY2(run.error().localizedDescription.startsWith(message),
             qPrintable(run.error().localizedDescription));
    // The first failure cancels every other operation of the run; a push is never sent twice.
    QCOMPARE(m_trakt->pushes().filter(QStringLiteral("/sync/history")).size(), 1);
    QCOMPARE(m_trakt->server.requestCount(QStringLiteral("/sync/watched/*")), 0);
    QCOMPARE(m_catalog->code("Inception"), 1);
    QCOMPARE(m_catalog->code("Alien"), 10);
    QCOMPARE(m_catalog->code("NSD 1x01"), 1);
    // Casino would lose its date if the watchlist pull ran, so the old date shows that a failed
    // push keeps the later pulls from changing anything.
    QCOMPARE(m_catalog->value("Casino", "trakt_listed_at").toDateTime(), utc(2023, 1, 1));
}

void TestTraktSync::unreadableListChangesNothing_data()
{
    // Four ways to be unusable: text that breaks off, no text, valid JSON that is not a list, and
    // no JSON at all. The object case matters because it parses without error and yet holds no
    // items.
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("truncated") << QByteArray(
        R"([{"rank":1,"listed_at":"2024-05-01T10:00:00.000Z","movie":{"ids":{"tm)");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("object") << QByteArray(R"({"error":"maintenance"})");
    QTest::newRow("html") << QByteArray("<html><body>Down for maintenance</body></html>");
}

void TestTraktSync::unreadableListChangesNothing()
{
    QFETCH(QByteArray, body);
    build();
    // Only this one list is spoiled; the pushes and the watched pulls before it work as usual, so
    // the run reaches the pull under test.
    m_trakt->server.addRoute("GET", QStringLiteral("/sync/watchlist/movies"), HttpAnswer::json(body));
    Run run(m_catalog->sync.get(), validToken());
    QVERIFY(run.wait());
    QCOMPARE(
        run.error().localizedDescription,
        QStringLiteral("Error occurred during sync with Trakt, received an answer that could not be read"));
    // The listed, in-step title is not taken for an orphan.
    QCOMPARE(m_catalog->value("Casino", "trakt_listed_at").toDateTime(), utc(2023, 1, 1));
    // Still midnight and not Trakt's 10:00: the addition was pushed, but no part of the unreadable
    // list was applied.
    QCOMPARE(m_catalog->value("Alien", "trakt_listed_at").toDateTime(), utc(2024, 5, 1));
    // The playback pull comes after the watchlist pull, so a count of zero shows that the run
    // ended at the bad answer.
    QCOMPARE(m_trakt->server.requestCount(QStringLiteral("/sync/playback/movies")), 0);
}

void TestTraktSync::userChangesDuringTheRunSurvive()
{
    build();
    // The history addition and the watchlist addition take a while to be answered.
    m_trakt->server.addRoute("POST", QStringLiteral("/sync/history"),
                             FakeTrakt::accepted(201, "added").withDelay(600));
    m_trakt->server.addRoute("POST", QStringLiteral("/sync/watchlist"),
                             FakeTrakt::accepted(201, "added").withDelay(600));
    // Trakt answers as it would after the removal: Inception is no longer watched there.
    m_trakt->setList(
        QStringLiteral("/sync/watched/movies"),
        {watchedMovie(64690, QStringLiteral("Drive"), 3, QStringLiteral("2021-07-08T09:10:11.000Z"))});
    m_trakt->setList(QStringLiteral("/sync/watchlist/movies"), {});
    Run run(m_catalog->sync.get(), validToken());
    Catalog &c = *m_catalog;
    // Plays the user: fetches the movie by title, sets the values and saves through the main
    // context, while the run works through its own.
    auto change = [&](const QString &title, const QVariantMap &values) {
        store::FetchRequest r(Movie::entityName());
        r.predicate = store::Predicate::format(QStringLiteral("title == %@"), {title});
        // The context is emptied before fetching, so the row is read with what the run has saved
        // meanwhile and not from objects fetched earlier.
        c.main->reset();
        auto *row = c.main->executeFetchRequest(r).first();
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            row->setValue(it.key(), it.value());
        QVERIFY(c.main->save());
    };
    // Once the fake has the request, its content is fixed. An edit made earlier would change what
    // is sent, and the case under test would not arise.
    QVERIFY(m_trakt->server.waitForRequests(QStringLiteral("/sync/history"), 1));
    // While Inception's play travels, the user marks it unwatched (1 -> 0).
    change(QStringLiteral("Inception"), {{"trakt_sync_status", 0}, {"trakt_progress", 0}});
    QVERIFY(m_trakt->server.waitForRequests(QStringLiteral("/sync/watchlist"), 1));
    // While Alien's listing travels, the user takes it off the watchlist again (10 -> 0) and lists
    // Drive (0 -> 10), which Trakt's list does not hold yet.
    change(QStringLiteral("Alien"), {{"trakt_sync_status", 0}, {"trakt_listed_at", QVariant()}});
    // The movie addition has already left without Drive, so its 10 cannot be delivered by this run
    // and has to wait for the next one.
    change(QStringLiteral("Drive"), {{"trakt_sync_status", 10}, {"trakt_listed_at", utc(2024, 6, 1)}});
    QVERIFY(run.wait());
    QVERIFY(run.error().isNull());

    // Trakt got the play, so the same run's history removal took it back out.
    QCOMPARE(c.code("Inception"), 0);
    QCOMPARE(c.value("Inception", "trakt_progress").toDouble(), 0.0);
    // The first removal is the one for movies. It holds Heat as well, whose removal was pending
    // from the start, so the test looks for Inception among the items.
    const QJsonArray removed =
        m_trakt->server.requests(QStringLiteral("/sync/history/remove")).first().json()["movies"].toArray();
    QVERIFY(removed.contains(QJsonObject({{"ids", QJsonObject{{"tmdb", 27205}, {"imdb", "tt27205"}}}})));
    // Drive's listing, made after the run's addition, stays pending and listed: no orphan.
    QCOMPARE(c.code("Drive"), 10);
    QCOMPARE(c.value("Drive", "trakt_listed_at").toDateTime(), utc(2024, 6, 1));
    // Alien reached Trakt's watchlist, so the run's removal step took it back off.
    QCOMPARE(c.code("Alien"), 0);
    QCOMPARE(c.value("Alien", "trakt_listed_at"), QVariant());
    QVERIFY(m_trakt->server.requests(QStringLiteral("/sync/watchlist/remove"))
                .first()
                .json()["movies"]
                .toArray()
                .contains(QJsonObject({{"ids", QJsonObject{{"tmdb", 348}, {"imdb", "tt348"}}}})));
}

void TestTraktSync::rowsWithoutShowKeepTheirCodes()
{
    Catalog &c = *m_catalog;
    Show *show =
        c.show(QStringLiteral("1400"), QStringLiteral("Night Shift Diaries"), QStringLiteral("tt1400"));
    c.episode(c.season(show, 1), 1, 5001, {{"title", "With show"}, {"trakt_sync_status", 1}});
    // An episode is sent inside its show and season. Without a season, or with a season that has
    // no show, there is nothing to place it in, so it is left out of the push.
    c.episode(nullptr, 4, 5009, {{"title", "Without season"}, {"trakt_sync_status", 1}});
    Season *orphanSeason = c.season(nullptr, 3);
    c.episode(orphanSeason, 5, 5010, {{"title", "Without show"}, {"trakt_sync_status", 11}});
    QVERIFY(c.save());
    Run run(c.sync.get(), validToken());
    QVERIFY(run.wait());
    QVERIFY(run.error().isNull());
    // The complete episode goes through while the other two stay behind: a row that cannot be sent
    // neither stops the run nor gets marked as delivered. The 11 keeps both of its pending
    // changes.
    QCOMPARE(c.code("With show"), 0);
    QCOMPARE(c.code("Without season"), 1);
    QCOMPARE(c.code("Without show"), 11);
}

void TestTraktSync::itemsTraktDoesNotKnowStayPending_data()
{
    // `code` is both the code the two rows start with and the one the unknown row must still have
    // at the end. `status` is what the fake answers with, 201 for additions and 200 for removals.
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("episodes");
    QTest::newRow("history add") << "/sync/history" << 201 << 1 << false;
    QTest::newRow("history remove") << "/sync/history/remove" << 200 << 2 << false;
    QTest::newRow("watchlist add") << "/sync/watchlist" << 201 << 10 << false;
    QTest::newRow("watchlist remove") << "/sync/watchlist/remove" << 200 << 20 << false;
    QTest::newRow("episode history add") << "/sync/history" << 201 << 1 << true;
    QTest::newRow("episode watchlist add") << "/sync/watchlist" << 201 << 10 << true;
}

// Trakt answers a push with the items it does not know under "not_found" (the ids as sent). Those
// rows keep their pending change and their local state, the run names them in the log and in its
// result; the rows Trakt took are in step.
void TestTraktSync::itemsTraktDoesNotKnowStayPending()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(int, code);
    QFETCH(bool, episodes);
    Catalog &c = *m_catalog;
    const QDateTime listed = utc(2024, 2, 2);
    QVariantMap values{{"trakt_sync_status", code}};
    // Additions also get the local state that goes with them, full progress or a listing date.
    // Removals get none, since the user has already cleared it.
    if (code == 1)
        values.insert("trakt_progress", 100);
    if (code == 10)
        values.insert("trakt_listed_at", listed);
    // Two rows with the same pending change travel in one request. Only one is unknown to Trakt,
    // so the answer has to be taken apart item by item.
    const QString known = episodes ? QStringLiteral("Known 1x01") : QStringLiteral("Inception");
    const QString unknown = episodes ? QStringLiteral("Unknown 1x01") : QStringLiteral("Lost Reel");
    if (episodes) {
        c.episode(
             c.season(c.show(QStringLiteral("1400"), QStringLiteral("Known"), QStringLiteral("tt1400")), 1),
             1, 5001, values)
            ->setTitle(known);
        c.episode(
             c.season(c.show(QStringLiteral("1500"), QStringLiteral("Unknown"), QStringLiteral("tt1500")), 1),
             1, 5002, values)
            ->setTitle(unknown);
    } else {
        c.movie(known, 27205, values);
        c.movie(unknown, 990001, values);
    }
    QVERIFY(c.save());
    // The answer's shape as Trakt documents it.
    const QJsonObject notFoundItem =
        episodes
            ? QJsonObject{{"ids", QJsonObject{{"tmdb", "1500"}, {"slug", "unknown"}, {"imdb", "tt1500"}}}}
            : QJsonObject{{"ids", QJsonObject{{"tmdb", 990001}, {"imdb", "tt990001"}}}};
    const QJsonObject counts{{"movies", episodes ? 0 : 1}, {"episodes", episodes ? 1 : 0}};
    QJsonObject answer{
        {"not_found", QJsonObject{{"movies", episodes ? QJsonArray() : QJsonArray{notFoundItem}},
                                  {"shows", episodes ? QJsonArray{notFoundItem} : QJsonArray()},
                                  {"seasons", QJsonArray()},
                                  {"episodes", QJsonArray()},
                                  {"people", QJsonArray()}}}};
    answer.insert(status == 201 ? "added" : "deleted", counts);
    if (path == "/sync/watchlist")
        answer.insert("existing", QJsonObject{{"movies", 0}, {"episodes", 0}});
    m_trakt->server.addRoute("POST", path, HttpAnswer::json(answer, status));
    Run run(c.sync.get(), validToken());
    QVERIFY(run.wait());
    QVERIFY(run.error().isNull());
    // One request for the path means that the unknown item is not tried again in this run, and
    // that the other kind, movies or episodes, sends nothing when it has nothing pending.
    QCOMPARE(m_trakt->server.requestCount(path), 1);
    QCOMPARE(c.code(known), 0);
    QCOMPARE(c.code(unknown), code);
    // The result names the held-back item alone, so it can be shown to the user as a list of what
    // did not get through.
    QCOMPARE(run.session->unsynced().size(), 1);
    QCOMPARE(run.session->unsynced().first(), episodes ? QStringLiteral("Unknown 1x01") : unknown);
    // The watchlist pass does not take the unknown listed row for an orphan.
    if (code == 10)
        QCOMPARE(c.value(unknown, "trakt_listed_at").toDateTime(), listed);
    const QStringList log = testsupport::takeLog();
    QVERIFY(testsupport::logHasLine(log, QStringLiteral("Trakt does not know"),
                                    episodes ? QStringLiteral("Unknown 1x01") : unknown));
}

void TestTraktSync::pauseOfAWatchedTitleKeepsItWatched_data()
{
    QTest::addColumn<bool>("episode");
    QTest::addColumn<int>("plays"); // on Trakt's watched list; 0: not on it
    // What trakt_progress must be after the sync: 100 when there are plays, otherwise the 30 of
    // the paused entry.
    QTest::addColumn<double>("progress");
    QTest::addColumn<QString>("entry");
    QTest::newRow("movie with two plays") << false << 2 << 100.0 << QString();
    QTest::newRow("movie never watched") << false << 0 << 30.0 << QStringLiteral("4411");
    QTest::newRow("episode with one play") << true << 1 << 100.0 << QString();
    QTest::newRow("episode never watched") << true << 0 << 30.0 << QStringLiteral("4411");
}

// A title watched twice on Trakt and paused at 30% on a third viewing stays watched; a title without
// plays takes the paused progress. A watched title keeps no entry id, so the next sync deletes no
// pause on Trakt.
void TestTraktSync::pauseOfAWatchedTitleKeepsItWatched()
{
    QFETCH(bool, episode);
    QFETCH(int, plays);
    QFETCH(double, progress);
    QFETCH(QString, entry);
    Catalog &c = *m_catalog;
    const QString when = QStringLiteral("2024-04-04T04:04:04.000Z");
    const QJsonObject show = showIds(1400, QStringLiteral("Night Shift Diaries"), QStringLiteral("tt1400"));
    QString title = QStringLiteral("Gattaca");
    if (episode) {
        c.episode(c.season(c.show(QStringLiteral("1400"), QStringLiteral("Night Shift Diaries"),
                                  QStringLiteral("tt1400")),
                           1),
                  2, 5002, {{"title", "NSD 1x02"}});
        title = QStringLiteral("NSD 1x02");
        // With 0 plays no watched list is set, so the title appears on the playback list alone.
        if (plays)
            m_trakt->setList(QStringLiteral("/sync/watched/shows"),
                             {watchedShow(show, {{1, 2, plays, when}})});
        m_trakt->setList(QStringLiteral("/sync/playback/episodes"),
                         {pausedEpisode(4411, 30, show, 1, 2, when)});
    } else {
        c.movie(title, 782);
        if (plays)
            m_trakt->setList(QStringLiteral("/sync/watched/movies"), {watchedMovie(782, title, plays, when)});
        m_trakt->setList(QStringLiteral("/sync/playback/movies"), {pausedMovie(4411, 30, 782, title, when)});
    }
    QVERIFY(c.save());
    Run run(c.sync.get(), validToken());
    QVERIFY(run.wait());
    QVERIFY(run.error().isNull());
    QCOMPARE(c.value(title, "trakt_progress").toDouble(), progress);
    // A stored id together with progress 100 is what triggered Fargo's DELETE in the first-sync
    // test. Keeping 4411 on a watched title would therefore remove the user's pause at the next
    // sync.
    QCOMPARE(c.value(title, "trakt_progress_id").toString(), entry);
    QCOMPARE(c.value(title, "trakt_plays").toInt(), plays);

    // The next sync sends nothing: no pause is deleted on Trakt.
    m_trakt->server.clear();
    Run again(c.sync.get(), validToken());
    QVERIFY(again.wait());
    // Holds for both kinds of row: the watched title has no id to delete, and the unwatched one
    // keeps 4411 but has progress 30, so it does not count as finished.
    QCOMPARE(m_trakt->pushes(), QStringList());
    QCOMPARE(c.value(title, "trakt_progress").toDouble(), progress);
}

void TestTraktSync::failedSaveEndsWithAnError()
{
    m_catalog->movie(QStringLiteral("Inception"), 27205, {{"trakt_sync_status", 1}});
    QVERIFY(m_catalog->save());
    // Set after the save, so the row itself is stored and only the later change, the recording of
    // Trakt's answer, is refused.
    QVERIFY(m_catalog->refuseMovieChanges());
    Run run(m_catalog->sync.get(), validToken());
    QVERIFY(run.wait());
    QVERIFY2(run.error().localizedDescription.startsWith(
                 QStringLiteral("The result of the sync with Trakt could not be saved in the catalog")),
             qPrintable(run.error().localizedDescription));
    // Trakt accepted the play but the catalog could not note it, so the code is still 1. The error
    // tells the user that the two sides may differ.
    QCOMPARE(m_catalog->code("Inception"), 1);
    QCOMPARE(m_trakt->server.requestCount(QStringLiteral("/sync/history/remove")), 0);
}

void TestTraktSync::movieItemsNeverMatchEpisodes()
{
    Catalog &c = *m_catalog;
    Show *show =
        c.show(QStringLiteral("1400"), QStringLiteral("Night Shift Diaries"), QStringLiteral("tt1400"));
    // The episode has the same TMDb id as the movie, 603. Ids of movies and episodes are separate
    // number ranges, so an equal number says nothing.
    c.episode(c.season(show, 1), 1, 603, {{"title", "Episode with id 603"}});
    c.movie(QStringLiteral("The Matrix"), 603);
    QVERIFY(c.save());
    m_trakt->setList(
        QStringLiteral("/sync/watched/movies"),
        {watchedMovie(603, QStringLiteral("The Matrix"), 2, QStringLiteral("2020-02-02T02:02:02.000Z"))});
    Run run(c.sync.get(), validToken());
    QVERIFY(run.wait());
    QVERIFY(run.error().isNull());
    QCOMPARE(c.value("The Matrix", "trakt_progress").toDouble(), 100.0);
    QCOMPARE(c.value("Episode with id 603", "trakt_progress"), QVariant());
}

// Trakt names a show by TMDb and IMDb id: either one finds the catalog's show; a show without an
// IMDb id matches none by IMDb.
void TestTraktSync::episodesMatchByTheShowsTmdbOrImdbId()
{
    Catalog &c = *m_catalog;
    c.episode(c.season(c.show(QStringLiteral("1400"), QStringLiteral("By TMDb"), QString()), 1), 1, 1,
              {{"title", "TMDb 1x01"}});
    // Its TMDb id here is 77 and in Trakt's list 9999, so only the IMDb id tt500 can bring the two
    // together.
    c.episode(c.season(c.show(QStringLiteral("77"), QStringLiteral("By IMDb"), QStringLiteral("tt500")), 2),
              3, 2, {{"title", "IMDb 2x03"}});
    // Has no IMDb id, just like Trakt's show 9998. Two missing ids must not count as equal, or
    // this episode would take over the plays of an unrelated show.
    c.episode(c.season(c.show(QStringLiteral("88"), QStringLiteral("Neither"), QString()), 1), 1, 3,
              {{"title", "Neither 1x01"}});
    QVERIFY(c.save());
    // The three shows have different play counts, 4, 5 and 6, so a wrong match can be told from
    // the number that turns up.
    m_trakt->setList(QStringLiteral("/sync/watched/shows"),
                     {watchedShow(showIds(1400, QStringLiteral("By TMDb"), QJsonValue::Null),
                                  {{1, 1, 4, QStringLiteral("2024-02-02T21:00:00.000Z")}}),
                      watchedShow(showIds(9999, QStringLiteral("By IMDb"), QStringLiteral("tt500")),
                                  {{2, 3, 5, QStringLiteral("2024-02-02T21:00:00.000Z")}}),
                      watchedShow(showIds(9998, QStringLiteral("Unknown"), QJsonValue::Null),
                                  {{1, 1, 6, QStringLiteral("2024-02-02T21:00:00.000Z")}})});
    Run run(c.sync.get(), validToken());
    QVERIFY(run.wait());
    QVERIFY(run.error().isNull());
    QCOMPARE(c.value("TMDb 1x01", "trakt_plays").toInt(), 4);
    QCOMPARE(c.value("IMDb 2x03", "trakt_plays").toInt(), 5);
    QCOMPARE(c.value("Neither 1x01", "trakt_plays"), QVariant());
    QVERIFY(testsupport::takeLog().join('\n').contains(
        QStringLiteral("Episode from show 'Unknown' registered in Trakt as 'watched' not found in catalog")));
}

void TestTraktSync::noTokenSendsNothing()
{
    build();
    // An empty token has to end the run before the first request. Even the pulls are not tried,
    // and the pending code stays as it was.
    Run run(m_catalog->sync.get(), QRVOAuthToken());
    QVERIFY(run.wait());
    QCOMPARE(run.error().localizedDescription, QStringLiteral("Not signed in to Trakt"));
    QCOMPARE(m_trakt->server.requestCount(), 0);
    QCOMPARE(m_catalog->code("Inception"), 1);
}

void TestTraktSync::secretsStayOutOfErrorsAndLog_data()
{
    QTest::addColumn<int>("syncStatus");
    QTest::addColumn<int>("tokenStatus");
    QTest::newRow("refused refresh") << 401 << 400;
    QTest::newRow("failing refresh") << 401 << 500;
    QTest::newRow("server error") << 500 << 200;
}

// Answers that echo everything they were sent (the bearer token, the refresh token and the client
// secret of the exchange) end the run without a word of it in the error or the log.
void TestTraktSync::secretsStayOutOfErrorsAndLog()
{
    QFETCH(int, syncStatus);
    QFETCH(int, tokenStatus);
    m_catalog->movie(QStringLiteral("Inception"), 27205, {{"trakt_sync_status", 1}});
    QVERIFY(m_catalog->save());
    // Builds a handler that returns the authorization header and the request body as its answer,
    // and the header once more in WWW-Authenticate. Any code that copies an answer's body or
    // headers into a message would thus carry the secrets along.
    auto echo = [](int status) {
        return [status](const testsupport::RecordedRequest &r) {
            return HttpAnswer::plain(status, r.header("authorization") + ' ' + r.body,
                                     {{"WWW-Authenticate", "Bearer " + r.header("authorization")}});
        };
    };
    m_trakt->server.addHandler("POST", QStringLiteral("/sync/history"), echo(syncStatus));
    m_trakt->server.addHandler("POST", QStringLiteral("/oauth/token"), echo(tokenStatus));
    Run run(m_catalog->sync.get(), validToken());
    QVERIFY(run.wait());
    QVERIFY(!run.error().isNull());
    // The two error texts are appended to the log lines, so one check covers what the user reads
    // and what the log keeps.
    const QString leak = leakedSecret(testsupport::takeLog() << run.error().localizedDescription
                                                             << run.error().localizedRecoverySuggestion);
    QVERIFY2(leak.isEmpty(), qPrintable(leak));
    QCOMPARE(m_catalog->code("Inception"), 1);
}

void TestTraktSync::cancelWhileTheRequestIsBuiltSendsNothing_data()
{
    QTest::addColumn<bool>("held");
    QTest::newRow("cancel on the operation's thread") << false;
    QTest::newRow("cancel from the main thread while the build is held") << true;
}

// A stop that comes after the operation last looked at it, while it builds its request: the request
// is not sent, nothing is written and the run ends at once.
void TestTraktSync::cancelWhileTheRequestIsBuiltSendsNothing()
{
    QFETCH(bool, held);
    m_catalog->movie(QStringLiteral("Inception"), 27205, {{"trakt_sync_status", 1}});
    QVERIFY(m_catalog->save());
    // `building` tells the test that the operation is inside the hook; `cancelled` lets the
    // operation go on. Both are declared before the run, so they outlive the operation that waits
    // on them.
    QSemaphore building, cancelled;
    std::unique_ptr<Run> run;
    // The hook uses the Run passed to it and not `run`: the operations are queued inside the
    // constructor, so the hook may fire before the pointer has been assigned.
    run = std::make_unique<Run>(m_catalog->sync.get(), validToken(), [&](Run &r) {
        r.session->requestBuilt = [&r, &building, &cancelled, held](const UrlRequest &) {
            if (!held) {
                r.cancel();
                return;
            }
            building.release();
            // Bounded at 5000 ms, so a test that fails before releasing it does not leave the
            // operation waiting forever.
            cancelled.tryAcquire(1, 5000);
        };
    });
    if (held) {
        // Only after this is it certain that the operation has passed its earlier checks and is
        // building the request. Cancelling sooner would test an easier case.
        QVERIFY(building.tryAcquire(1, 5000));
        run->cancel();
        cancelled.release();
    }
    // A short limit on purpose: the run has to notice the stop at once and not after some timeout
    // of the request.
    QVERIFY(run->wait(1000));
    QVERIFY(run->error().isNull());
    QTest::qWait(200); // a request sent after all would have arrived
    QCOMPARE(m_trakt->server.requestCount(), 0);
    QCOMPARE(m_catalog->code("Inception"), 1);
}

void TestTraktSync::answerAfterACancel_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("written");
    QTest::newRow("watchlist pull") << "/sync/watchlist/movies" << false;
    QTest::newRow("history addition Trakt took") << "/sync/history" << true;
}

// The run is stopped while Trakt answers. A pulled list is not written; a change Trakt took is
// recorded, so the next sync does not send it again. Nothing is sent after the stop.
void TestTraktSync::answerAfterACancel()
{
    QFETCH(QString, path);
    QFETCH(bool, written);
    Catalog &c = *m_catalog;
    c.movie(QStringLiteral("Inception"), 27205, {{"trakt_sync_status", 1}, {"trakt_progress", 100}});
    c.movie(QStringLiteral("Alien"), 348);
    QVERIFY(c.save());
    // Filled by the prepare step. The handler below has to be registered before the run exists, so
    // it captures this variable and reads it when the request arrives.
    std::shared_ptr<QRVTraktSyncSession> session;
    const bool push = path == "/sync/history";
    const HttpAnswer answer =
        push ? FakeTrakt::accepted(201, "added")
             : HttpAnswer::json(QJsonArray{
                   listedMovie(348, QStringLiteral("Alien"), QStringLiteral("2024-05-01T10:00:00.000Z"))});
    m_trakt->server.addHandler(push ? "POST" : "GET", path,
                               [&session, answer](const testsupport::RecordedRequest &) {
                                   session->cancel(); // the stop comes while the answer travels
                                   return answer;
                               });
    Run run(c.sync.get(), validToken(), [&session](Run &r) { session = r.session; });
    QVERIFY(run.wait(5000));
    QVERIFY(run.error().isNull());
    // The last recorded request is the one during which the stop came, so no later step of the run
    // sent anything.
    QCOMPARE(m_trakt->server.requests().last().path, path);
    // The history addition was recorded: taken by Trakt before or during the stop.
    QCOMPARE(c.code("Inception"), 0);
    // The pull row only: the answer was complete and readable, but it arrived after the stop and
    // was therefore not applied.
    if (!written)
        QCOMPARE(c.value("Alien", "trakt_listed_at"), QVariant());
}

void TestTraktSync::cancelDuringAWriteDropsWhatWasPulled_data()
{
    QTest::addColumn<QString>("operation");     // whose write is held while the run is stopped
    QTest::addColumn<QStringList>("unwritten"); // "title key": the values pulled at or after it
    // The lists add up in the order of the run: watched, watchlist, playback. A stop during the
    // watchlist write leaves the watchlist and playback values unwritten, but not the watched
    // ones.
    const QStringList watched{"Drive trakt_plays", "Drive trakt_last_watched_at"};
    const QStringList watchlist{"Alien trakt_listed_at"};
    const QStringList playback{"Gattaca trakt_progress_id", "Gattaca trakt_progress"};
    // A stop during the first push's write: nothing has been pulled yet, so none of the pulled
    // values may appear, while the push itself is still recorded.
    QTest::newRow("history addition Trakt took")
        << "Trakt movies history sync" << watched + watchlist + playback;
    QTest::newRow("watched pull, rows written straight")
        << "Trakt movies watched sync" << watched + watchlist + playback;
    QTest::newRow("watchlist pull, objects saved") << "Trakt movies watchlist sync" << watchlist + playback;
    QTest::newRow("playback pull, objects saved") << "Trakt movies playback sync" << playback;
}

// The run is stopped while an operation writes what Trakt answered. A pulled answer is not
// written, however far its write had come; a change Trakt took before the stop is recorded.
void TestTraktSync::cancelDuringAWriteDropsWhatWasPulled()
{
    QFETCH(QString, operation);
    QFETCH(QStringList, unwritten);
    Catalog &c = *m_catalog;
    c.movie(QStringLiteral("Inception"), 27205,
            {{"trakt_sync_status", 1}, {"trakt_progress", 100}, {"trakt_last_watched_at", utc(2024, 5, 4)}});
    c.movie(QStringLiteral("Drive"), 64690);
    c.movie(QStringLiteral("Alien"), 348);
    c.movie(QStringLiteral("Gattaca"), 782);
    QVERIFY(c.save());
    m_trakt->setList(
        QStringLiteral("/sync/watched/movies"),
        {watchedMovie(64690, QStringLiteral("Drive"), 3, QStringLiteral("2021-07-08T09:10:11.000Z"))});
    m_trakt->setList(QStringLiteral("/sync/watchlist/movies"),
                     {listedMovie(348, QStringLiteral("Alien"), QStringLiteral("2024-05-01T10:00:00.000Z"))});
    m_trakt->setList(
        QStringLiteral("/sync/playback/movies"),
        {pausedMovie(77, 37.5, 782, QStringLiteral("Gattaca"), QStringLiteral("2024-04-04T04:04:04.000Z"))});
    QSemaphore writing, stopped;
    Run run(c.sync.get(), validToken(), [&](Run &r) {
        // Called as a write starts, with the operation's name. Writes of other operations pass
        // straight through; the chosen one is held until the test has cancelled the run.
        r.session->writeBegun = [&writing, &stopped, operation](const QString &name) {
            if (name != operation)
                return;
            writing.release();
            stopped.tryAcquire(1, 5000);
        };
    });
    QVERIFY(writing.tryAcquire(1, 5000));
    run.cancel();
    // Counted while the operation is still held, so no request can slip in between the stop and
    // the count.
    const int requests = m_trakt->server.requestCount();
    stopped.release();
    QVERIFY(run.wait(1000));
    QVERIFY(run.error().isNull());
    QTest::qWait(100); // a request sent after all would have arrived
    QCOMPARE(m_trakt->server.requestCount(), requests);
    QCOMPARE(c.code("Inception"), 0); // Trakt took it before the stop
    // Each text is split at its first space: "Drive trakt_plays" gives the title Drive and the key
    // trakt_plays. This works because none of these titles contains a space.
    for (const QString &value : unwritten)
        QVERIFY2(c.value(value.section(u' ', 0, 0), value.section(u' ', 1)).isNull(), qPrintable(value));
    // What was pulled before the stop stays written.
    if (!unwritten.contains(QLatin1String("Drive trakt_plays")))
        QCOMPARE(c.value("Drive", "trakt_plays").toInt(), 3);
}

// The run is stopped while the watchlist's write goes through Trakt's list, after it has read the
// catalog and before it commits: the write is dropped, the orphan stays listed, and no log line says
// that orphans were removed.
void TestTraktSync::watchlistWriteStoppedAfterItsReadsSaysNothingRemoved()
{
    Catalog &c = *m_catalog;
    c.movie(QStringLiteral("Alien"), 348);
    // Listed here and in step, but no longer on Trakt: an orphan.
    c.movie(QStringLiteral("Casino"), 524, {{"trakt_sync_status", 0}, {"trakt_listed_at", utc(2023, 1, 1)}});
    QVERIFY(c.save());
    // The stop comes as the write meets the title this catalog lacks.
    m_trakt->setList(
        QStringLiteral("/sync/watchlist/movies"),
        {listedMovie(348, QStringLiteral("Alien"), QStringLiteral("2024-05-01T10:00:00.000Z")),
         listedMovie(4242, QStringLiteral("Not Here"), QStringLiteral("2024-05-02T10:00:00.000Z"))});
    s_stopOn = QStringLiteral("'Not Here' registered in Trakt as 'watchlisted' not found");
    s_nextHandler = qInstallMessageHandler(stoppingHandler);
    // Runs on every way out, including a failed check, so the following tests get the usual
    // handler back. It also drops s_stop, which refers to the run on this stack frame.
    const auto restore = qScopeGuard([] {
        qInstallMessageHandler(s_nextHandler);
        s_stop = {};
    });
    // Armed in the prepare step, before anything is queued, so the awaited line cannot be logged
    // before there is an action for it.
    Run run(c.sync.get(), validToken(), [](Run &r) { s_stop = [&r] { r.cancel(); }; });
    QVERIFY(run.wait(5000));
    // Without this the test would pass for the wrong reason if the awaited line were never logged.
    QVERIFY(!s_stop); // the stop came
    QVERIFY(run.error().isNull());
    QVERIFY(c.value("Alien", "trakt_listed_at").isNull());
    QCOMPARE(c.value("Casino", "trakt_listed_at").toDateTime(), utc(2023, 1, 1));
    const QStringList log = testsupport::takeLog();
    QVERIFY2(!testsupport::logHasLine(log, QStringLiteral("orphan watchlist items removed"), QString()),
             qPrintable(log.join(u'\n')));
    // The lines were taken out of the recorder above, so cleanup() no longer sees them and the
    // check for secrets is repeated here.
    const QString leak = leakedSecret(log);
    QVERIFY2(leak.isEmpty(), qPrintable(leak));
}

void TestTraktSync::notFoundSeasonsHoldBackOnlyTheirEpisodes_data()
{
    QTest::addColumn<QJsonValue>("seasons"); // of the "not_found" show; undefined: none given
    QTest::addColumn<QStringList>("held");
    // The seasons nest as in a push: a season with episodes holds back just those, and a season
    // without an episode list holds back all of its episodes.
    QTest::newRow("one episode") << QJsonValue(QJsonArray{QJsonObject{
                                        {"number", 1}, {"episodes", QJsonArray{QJsonObject{{"number", 2}}}}}})
                                 << QStringList{"Known 1x02"};
    QTest::newRow("one season") << QJsonValue(QJsonArray{QJsonObject{{"number", 2}}})
                                << QStringList{"Known 2x01", "Known 2x02"};
    QTest::newRow("episodes of two seasons")
        << QJsonValue(
               QJsonArray{QJsonObject{{"number", 1}, {"episodes", QJsonArray{QJsonObject{{"number", 1}}}}},
                          QJsonObject{{"number", 2}, {"episodes", QJsonArray{QJsonObject{{"number", 2}}}}}})
        << QStringList{"Known 1x01", "Known 2x02"};
    QTest::newRow("the whole show") << QJsonValue(QJsonValue::Undefined)
                                    << QStringList{"Known 1x01", "Known 1x02", "Known 2x01", "Known 2x02"};
}

// Trakt names a show in "not_found" with the seasons and episodes it does not know: only those keep
// their pending play; the show's other episodes Trakt took are in step, so no later sync sends
// their plays again.
void TestTraktSync::notFoundSeasonsHoldBackOnlyTheirEpisodes()
{
    QFETCH(QJsonValue, seasons);
    QFETCH(QStringList, held);
    Catalog &c = *m_catalog;
    Show *show = c.show(QStringLiteral("1400"), QStringLiteral("Known"), QStringLiteral("tt1400"));
    const QStringList episodes{"Known 1x01", "Known 1x02", "Known 2x01", "Known 2x02"};
    Season *s1 = c.season(show, 1);
    Season *s2 = c.season(show, 2);
    // Season, number and id come from the title and its position: "Known 2x01" goes to the second
    // season as episode 1, and at index 2 it gets the id 5002.
    for (const QString &title : episodes)
        c.episode(title.contains(QLatin1String(" 1x")) ? s1 : s2, title.right(1).toInt(),
                  5000 + episodes.indexOf(title),
                  {{"title", title}, {"trakt_sync_status", 1}, {"trakt_progress", 100}});
    QVERIFY(c.save());
    QJsonObject notFound{{"ids", QJsonObject{{"tmdb", "1400"}, {"slug", "known"}, {"imdb", "tt1400"}}}};
    // An undefined value leaves the key out entirely. A show named without seasons means that none
    // of its episodes is known.
    if (!seasons.isUndefined())
        notFound.insert("seasons", seasons);
    m_trakt->server.addRoute(
        "POST", QStringLiteral("/sync/history"),
        HttpAnswer::json(QJsonObject{{"added", QJsonObject{{"movies", 0}, {"episodes", 4 - held.size()}}},
                                     {"not_found", QJsonObject{{"movies", QJsonArray()},
                                                               {"shows", QJsonArray{notFound}},
                                                               {"seasons", QJsonArray()},
                                                               {"episodes", QJsonArray()}}}},
                         201));
    Run run(c.sync.get(), validToken());
    QVERIFY(run.wait());
    QVERIFY(run.error().isNull());
    // Checked for all four episodes, so the test fails both when a refused play is marked as
    // delivered and when an accepted one stays pending.
    for (const QString &title : episodes)
        QVERIFY2(c.code(title) == (held.contains(title) ? 1 : 0), qPrintable(title));
    // Sorted because the order of the names is not what is tested; the expected lists are already
    // in sorted order.
    QStringList unsynced = run.session->unsynced();
    unsynced.sort();
    QCOMPARE(unsynced, held);
}

void TestTraktSync::changeWhoseConnectionClosedStaysPending_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("code");
    QTest::newRow("history addition") << "/sync/history" << 1;
    QTest::newRow("watchlist removal") << "/sync/watchlist/remove" << 20;
}

// A change whose connection closes before Trakt answers: the run ends saying so and that the change
// stays pending; it is not sent twice.
void TestTraktSync::changeWhoseConnectionClosedStaysPending()
{
    QFETCH(QString, path);
    QFETCH(int, code);
    m_catalog->movie(QStringLiteral("Inception"), 27205, {{"trakt_sync_status", code}});
    QVERIFY(m_catalog->save());
    // The fake takes the request and closes the connection without an answer, so the sync cannot
    // know whether the change was applied.
    m_trakt->server.addRoute("POST", path, HttpAnswer::dropped());
    Run run(m_catalog->sync.get(), validToken());
    QVERIFY(run.wait());
    QCOMPARE(run.error().localizedDescription,
             QStringLiteral("Could not reach Trakt: the connection closed before Trakt answered"));
    QVERIFY2(run.error().localizedRecoverySuggestion.startsWith(
                 QStringLiteral("The change stays pending and is sent again with the next sync.")),
             qPrintable(run.error().localizedRecoverySuggestion));
    // One request only: the client must not repeat a change whose outcome is unknown. The kept
    // code leaves that to the next sync.
    QCOMPARE(m_trakt->server.requestCount(path), 1);
    QCOMPARE(m_catalog->code("Inception"), code);
}

// Trakt's wait is told to the session, with what Trakt asked for and the capped length, and ends;
// the log says it.
void TestTraktSync::rateLimitWaitIsToldAndLogged()
{
    RecordingSleeper sleeper;
    m_catalog->movie(QStringLiteral("Inception"), 27205, {{"trakt_sync_status", 1}});
    QVERIFY(m_catalog->save());
    // Asks for an hour, far more than a run should wait, and then accepts. The wait has to be cut
    // to 300 s and the push still be repeated.
    m_trakt->server.addSequence(
        "POST", QStringLiteral("/sync/history"),
        {HttpAnswer::plain(429, {}, {{"Retry-After", "3600"}}), FakeTrakt::accepted(201, "added")});
    QMutex mutex;
    QList<QPair<qint64, int>> waits;
    Run run(m_catalog->sync.get(), validToken(), [&](Run &r) {
        // Gets the seconds Trakt asked for and the seconds really waited. It is called again with
        // two zeros when the wait is over, so a display knows when to clear its message.
        r.session->rateLimitWait = [&](qint64 asked, int seconds) {
            QMutexLocker lock(&mutex);
            waits.append({asked, seconds});
        };
    });
    QVERIFY(run.wait());
    QVERIFY(run.error().isNull());
    // 300 s are 300000 ms: the capped length is what is slept, not just what is reported.
    QCOMPARE(sleeper.waits(), QList<int>({300000}));
    QMutexLocker lock(&mutex);
    QCOMPARE(waits, (QList<QPair<qint64, int>>{{3600, 300}, {0, 0}}));
    QVERIFY(testsupport::logHasLine(testsupport::takeLog(),
                                    QStringLiteral("Trakt asked POST sync/history to wait"),
                                    QStringLiteral("3600 s; waiting 300 s")));
}

// The test class has Q_OBJECT and is defined in this source file, so the generated moc code is
// included after it; without that include the program would not link.
QTEST_MAIN(TestTraktSync)
#include "tst_traktsync.moc"
