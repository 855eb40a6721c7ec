// A whole location scan of generated movie and episode files against a fake TMDb: the titles,
// shows, seasons, episodes, people, credits and lists land in the catalog, and the small posters
// of the stored titles download into the thumbnail caches.

#include "core/Cast.h"
#include "core/Company.h"
#include "core/Country.h"
#include "core/Crew.h"
#include "core/File.h"
#include "core/Genre.h"
#include "core/Job.h"
#include "core/Language.h"
#include "core/Location.h"
#include "core/Movie.h"
#include "core/Person.h"
#include "core/QRVCommonImages.h"
#include "core/Season.h"
#include "core/Show.h"
#include "platform/OperationQueue.h"
#include "platform/Sleeper.h"
#include "platform/UserDefaults.h"
#include "resources/Resources.h"
#include "scanning/QRVMoviePosterOperation.h"
#include "scanning/QRVScan.h"
#include "store/Context.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/FakeTmdb.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/RecordingSleeper.h"
#include "tests/support/TempHome.h"
#include "tests/support/catalog/CatalogBuilder.h"
#include "tests/support/scan/CatalogScan.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>
#include <QTest>

using testsupport::FakeHttpServer;
using testsupport::HttpAnswer;
using testsupport::MediaFixtures;

namespace {

// Builds one TMDb-style cast or crew entry; key is "character" for cast and "job" for crew. The
// credit_id joins the person's id and the length of value, so one person with two jobs gets two
// ids: 638 gives "c6388" for "Director" and "c6386" for "Writer". Two values of equal length for
// the same person would collide.
QJsonObject credit(int id, const QString &name, const QString &key, const QString &value, int order = -1)
{
    QJsonObject o{{"id", id},
                  {"name", name},
                  {"profile_path", QStringLiteral("/pr%1.jpg").arg(id)},
                  {key, value},
                  {"credit_id", QStringLiteral("c%1%2").arg(id).arg(value.size())}};
    // Crew entries leave order at -1, and the key is then absent from the JSON rather than sent as
    // a negative number.
    if (order >= 0)
        o.insert("order", order);
    return o;
}

// Waits for real, and counts the waits of a minute or more that begin.
class LongWaitWatcher : public Sleeper {
public:
    // Creating the object installs it as the process-wide sleeper and destroying it uninstalls it,
    // so each test keeps it as a local that outlives the scan it watches.
    LongWaitWatcher() { Sleeper::setCurrent(this); }
    ~LongWaitWatcher() override { Sleeper::setCurrent(nullptr); }
    void sleep(int ms) override { Sleeper::real()->sleep(ms); }
    bool sleepUnlessCancelled(int ms, const Cancelled &cancelled) override
    {
        // Counted before the real wait starts, so a test polling longWaits sees a pause that is
        // still running. The five-minute wait (300000 ms) passes this threshold; the one-second
        // wait does not.
        if (ms >= 60000)
            ++longWaits;
        return Sleeper::real()->sleepUnlessCancelled(ms, cancelled);
    }
    // Atomic because the test polls it while a wait may be running on another thread.
    std::atomic<int> longWaits{0};
};

// Records what each wait asks for and waits for real, at most a little over a second.
class BriefWaitRecorder : public Sleeper {
public:
    BriefWaitRecorder() { Sleeper::setCurrent(this); }
    ~BriefWaitRecorder() override { Sleeper::setCurrent(nullptr); }
    // Plain sleeps are shortened in the same way but not recorded; only cancellable waits reach
    // the list.
    void sleep(int ms) override { Sleeper::real()->sleep(qMin(ms, 1200)); }
    bool sleepUnlessCancelled(int ms, const Cancelled &cancelled) override
    {
        {
            // The lock covers just the append and is released before the wait below; held longer,
            // it would block waits() and other waiting threads for the whole pause. The full ms is
            // stored, not the shortened one, so a 300000 ms request is recorded as such although
            // it lasts 1200 ms.
            QMutexLocker lock(&mutex);
            asked << ms;
        }
        return Sleeper::real()->sleepUnlessCancelled(qMin(ms, 1200), cancelled);
    }
    // Returns a copy taken under the lock, so the caller can walk it while further waits are being
    // recorded.
    QList<int> waits()
    {
        QMutexLocker lock(&mutex);
        return asked;
    }

private:
    QMutex mutex;
    QList<int> asked;
};

} // namespace

// Qt Test runs initTestCase first and then the other slots in declared order, once per row where a
// _data slot supplies rows. The first scan test uses the shared m_server and m_run; the later ones
// start their own server and catalog for each row and share only m_home, where they keep apart
// through distinct folder and database names.
class TestScanMatch : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void scanStoresTitlesAndPostersDownload();
    void searchSentDuringFileReadIsUsedOnce_data();
    void searchSentDuringFileReadIsUsedOnce();
    void cancelAndQuitEndDuringLongRetryAfter_data();
    void cancelAndQuitEndDuringLongRetryAfter();
    void retryAfterShowsInTheStatusLine_data();
    void retryAfterShowsInTheStatusLine();

private:
    // Fetches rows of type T from the shared catalog, so it sees only what the first scan test
    // stored; the later tests query their own context instead.
    template <class T> QList<T *> all(const QString &predicate = QString(), const QVariantList &args = {})
    {
        return m_run.catalog().all<T>(predicate, args);
    }

    // Declared first so that it is destroyed last: the catalog and the server go away before the
    // temporary folder that holds the database and the media files.
    testsupport::TempHome m_home;
    std::unique_ptr<FakeHttpServer> m_server;
    testsupport::CatalogScan m_run;
};

void TestScanMatch::initTestCase()
{
    QVERIFY(m_home.isValid());
    resources::init();
    if (!MediaFixtures::ffmpegAvailable())
        QSKIP("ffmpeg is not installed");
    // Created only after the ffmpeg check, so a skipped run leaves this pointer null; a skip in
    // initTestCase also skips the test slots that would dereference it.
    m_server = std::make_unique<FakeHttpServer>();
    testsupport::serveTmdbFrom(*m_server, QStringLiteral("0123456789abcdef0123456789abcdef"));
    // MP4-family files go through the AV collect operation, whose searches end in the same match.
    UserDefaults::standard()->setBool(QStringLiteral("omitAVFoundation"), false);
    QRVCommon::Images::setQualitySmallMovieImages();
    QRVCommon::Images::setQualitySmallShowImages();
}

// Runs one scan over seven files, then checks the catalog from the top level down and finally the
// poster downloads. Expected are two movies and four episodes: three "Lost" files plus tagged.m4v.
// Unlike the later tests it does not set tmdbApiHost itself, so it depends on the state
// initTestCase leaves and on running before they redirect the host.
void TestScanMatch::scanStoresTitlesAndPostersDownload()
{
    // Takes the place of real waiting and adds up what was asked for, which the check at the end
    // of the test reads.
    RecordingSleeper sleeper;
    const QString root = m_home.filePath(QStringLiteral("Library"));
    QVERIFY(QDir().mkpath(root));
    for (const QString &name :
         {QStringLiteral("Heat.1995.mkv"), QStringLiteral("Alien (1979) [HD].mkv"),
          QStringLiteral("Lost.S01E01.mkv"), QStringLiteral("Lost.S01E02.mkv"),
          QStringLiteral("Lost.S02E01.mkv"), QStringLiteral("notes.txt"), QStringLiteral("tagged.m4v")}) {
        // Opening for writing is enough to create an empty file. It must leave no File row, which
        // is why six rows are expected from seven names.
        if (name.endsWith(QLatin1String(".txt")))
            QFile(root + "/" + name).open(QIODevice::WriteOnly);
        else if (name.endsWith(QLatin1String(".m4v"))) // tagged: show "My Show", season 2, episode 5
            QVERIFY(!MediaFixtures::copy(MediaFixtures::M4v, root, name).isEmpty());
        else
            QVERIFY(!MediaFixtures::copy(MediaFixtures::Mkv, root, name).isEmpty());
    }

    // Searches by query.
    m_server->addHandler("GET", QStringLiteral("/3/search/movie"), [](const testsupport::RecordedRequest &r) {
        // The comparison is exact and lower case, so a match also proves how the name was cleaned:
        // "Alien (1979) [HD].mkv" has to arrive as "alien", without year or tag. Anything else
        // gets an empty result list and the file would stay untitled.
        const QString q = r.queryValue("query");
        const int id = q == QLatin1String("heat") ? 949 : q == QLatin1String("alien") ? 348 : 0;
        QJsonArray results;
        if (id)
            results.append(QJsonObject{{"id", id},
                                       {"title", q.toUpper()},
                                       {"poster_path", QStringLiteral("/m%1.jpg").arg(id)},
                                       {"release_date", "1995-12-15"},
                                       {"vote_average", 7.9},
                                       {"vote_count", 100}});
        return HttpAnswer::json(QJsonObject{{"page", 1}, {"results", results}}, 200,
                                {{"X-RateLimit-Remaining", "40"}});
    });
    // Both movies get the same details apart from the id, so a single loop can check them later,
    // and shared people, genres and jobs show whether rows are reused or duplicated.
    for (int id : {949, 348}) {
        m_server->addJson(
            QStringLiteral("/3/movie/%1").arg(id),
            QJsonObject{
                {"id", id},
                {"runtime", 170},
                {"budget", 60000000},
                {"genres", QJsonArray{QJsonObject{{"id", 80}, {"name", "Crime"}}}},
                {"production_companies", QJsonArray{QJsonObject{{"id", 508}, {"name", "Regency"}}}},
                {"production_countries",
                 QJsonArray{QJsonObject{{"iso_3166_1", "US"}, {"name", "United States of America"}}}},
                {"spoken_languages", QJsonArray{QJsonObject{{"iso_639_1", "en"}, {"name", "English"}}}},
                {"credits",
                 QJsonObject{{"cast", QJsonArray{credit(1158, "Al Pacino", "character", "Hanna", 0),
                                                 credit(380, "Robert De Niro", "character", "McCauley", 1)}},
                             {"crew", QJsonArray{credit(638, "Michael Mann", "job", "Director"),
                                                 credit(638, "Michael Mann", "job", "Writer")}}}}});
    }
    // Answers the same show whatever the query is, so the tag's "My Show" also resolves to show
    // 4607.
    m_server->addJson(QStringLiteral("/3/search/tv"),
                      QJsonObject{{"page", 1},
                                  {"results", QJsonArray{QJsonObject{{"id", 4607},
                                                                     {"name", "Lost"},
                                                                     {"poster_path", "/lost.jpg"},
                                                                     {"first_air_date", "2004-09-22"}}}}});
    m_server->addJson(
        QStringLiteral("/3/tv/4607"),
        QJsonObject{{"id", 4607},
                    {"name", "Lost"},
                    {"external_ids", QJsonObject{{"imdb_id", "tt0411008"}, {"tvdb_id", 73739}}},
                    {"genres", QJsonArray{QJsonObject{{"id", 18}, {"name", "Drama"}}}},
                    {"production_companies", QJsonArray{QJsonObject{{"id", 19366}, {"name", "ABC Studios"}}}},
                    {"episode_run_time", QJsonArray{42}},
                    {"origin_country", QJsonArray{"US"}}});
    // Episode ids are 1000 * season + number, so season 2 runs from 2001 to 2005. Five episodes
    // are needed because tagged.m4v asks for season 2, episode 5. Guests and crew belong to an
    // episode, while the credits block belongs to the season, which lets the checks tell the two
    // apart.
    for (int s : {1, 2}) {
        QJsonArray episodes;
        for (int e = 1; e <= 5; ++e)
            episodes.append(
                QJsonObject{{"id", 1000 * s + e},
                            {"episode_number", e},
                            {"name", QStringLiteral("S%1E%2").arg(s).arg(e)},
                            {"still_path", QStringLiteral("/e%1.jpg").arg(1000 * s + e)},
                            {"guest_stars", QJsonArray{credit(90 + e, "Guest", "character", "Guest", 0)}},
                            {"crew", QJsonArray{credit(70 + s, "Ep Director", "job", "Director")}}});
        m_server->addJson(
            QStringLiteral("/3/tv/4607/season/%1").arg(s),
            QJsonObject{
                {"id", 14040 + s},
                {"name", QStringLiteral("Season %1").arg(s)},
                {"poster_path", QStringLiteral("/season%1.jpg").arg(s)},
                {"credits",
                 QJsonObject{{"cast", QJsonArray{credit(2136, "Matthew Fox", "character", "Jack", 0)}},
                             {"crew", QJsonArray{credit(15, "J. J. Abrams", "job", "Executive Producer")}}}},
                {"episodes", episodes}});
    }
    // The wildcard serves the same picture for any image path, so the poster checks depend on file
    // names and not on image content.
    m_server->addBytes(QStringLiteral("/t/p/*"), testsupport::encodedImage(Qt::darkBlue), "image/png");

    QVERIFY2(m_run.open(m_home.filePath(QStringLiteral("scan.db3"))), qPrintable(m_run.error()));
    // Episodes link only Country rows that exist (the scan seeds them; this one does not depend
    // on the seed list or on a movie being stored first).
    m_run.catalog().country(QStringLiteral("US"), QStringLiteral("United States"));
    QVERIFY(m_run.catalog().save());
    m_run.scan()->addLocationWithURL(root);
    // The macro keeps the event loop running while it polls, so queued notifications can still
    // reach the delegate; a plain blocking wait would hold them back.
    QTRY_VERIFY_WITH_TIMEOUT(m_run.delegate().completed == 1, 60000);
    m_run.endScan();

    QCOMPARE(all<File>().size(), 6);
    // A File row alone only shows that the file was found; the link to a Movie row shows that it
    // was matched.
    for (File *f : all<File>())
        QVERIFY2(f->file_movie(), qPrintable(f->name()));
    // Episodes are Movie rows too and differ by having an episode_number, so the predicate is
    // needed to separate the two films from the four episodes.
    const QList<Movie *> movies = all<Movie>("episode_number == nil");
    QCOMPARE(movies.size(), 2);
    for (Movie *m : movies) {
        QCOMPARE(m->budget(), std::optional<qint64>(60000000));
        QCOMPARE(m->director_name(), QStringLiteral("Michael Mann"));
        QCOMPARE(m->movie_genres().size(), 1);
        QCOMPARE(m->movie_companies().size(), 1);
        QCOMPARE(m->movie_countries().size(), 1);
        QCOMPARE(m->movie_languages().size(), 1);
        QCOMPARE(m->movie_casts().size(), 2);
        QCOMPARE(m->movie_crews().size(), 2);
        QCOMPARE(m->movie_locations().size(), 1);
        QList<qint64> orders;
        // A missing order becomes -1, which cannot equal either expected value and so fails the
        // comparison instead of being passed over.
        for (Cast *c : m->movie_casts())
            orders << c->order().value_or(-1);
        // Sorted so that the check does not depend on the order in which the relationship returns
        // its rows. The expected numbers are the stored ones, which differ from the 0 and 1 the
        // server sent.
        std::sort(orders.begin(), orders.end());
        QCOMPARE(orders, (QList<qint64>{55, 311}));
    }
    QCOMPARE(all<Show>().size(), 1);
    QCOMPARE(all<Show>().first()->tvdb_id(), std::optional<qint64>(73739));
    QCOMPARE(all<Season>().size(), 2);
    // These single entries come from the season's own credits block; the guests and directors of
    // its episodes must not be added to them.
    for (Season *s : all<Season>()) {
        QCOMPARE(s->season_show(), all<Show>().first());
        QCOMPARE(s->season_casts().size(), 1);
        QCOMPARE(s->season_crews().size(), 1);
    }
    const QList<Movie *> episodes = all<Movie>("episode_number != nil");
    QCOMPARE(episodes.size(), 4);
    for (Movie *e : episodes) {
        // The episode answers carry no runtime, so 42 can only come from the show's
        // episode_run_time.
        QCOMPARE(e->length(), std::optional<qint64>(42));
        // One cast row, flagged as guest: the season's regular cast stays on the season and is not
        // copied to each episode.
        QCOMPARE(e->movie_casts().size(), 1);
        QCOMPARE(e->movie_casts().first()->guest(), std::optional<qint64>(1));
        QCOMPARE(e->movie_crews().size(), 1);
        QCOMPARE(e->movie_genres().first()->name(), QStringLiteral("Drama"));
        QCOMPARE(e->movie_countries().size(), 1);
    }
    // This person is credited four times, as director and writer of both movies, yet must be
    // stored once.
    QCOMPARE(all<Person>("id==%ld", {qint64(638)}).size(), 1);
    QCOMPARE(all<Job>().size(), 3); // Director, Writer, Executive Producer
    QCOMPARE(all<Language>().size(), 1);
    // One search, one show and one season request per season: the caches carried the rest.
    QCOMPARE(all<File>("name == 'tagged.m4v'").first()->file_movie()->moviedb_id(),
             std::optional<qint64>(2005));
    // One search per show title ("Lost" and the tag's "My Show"), one show and one season
    // request per season: the caches carried the rest.
    QCOMPARE(m_server->requestCount(QStringLiteral("/3/search/tv")), 2);
    // An upper bound rather than an exact count, because two different search titles lead to the
    // same show and each may ask for its details.
    QVERIFY(m_server->requestCount(QStringLiteral("/3/tv/4607")) <= 2);
    // Two files belong to season 1, so a count of one shows that the second episode reused the
    // first one's answer.
    QCOMPARE(m_server->requestCount(QStringLiteral("/3/tv/4607/season/1")), 1);

    // The browsing views queue one download per missing thumbnail; every poster lands.
    OperationQueue downloads;
    QStringList moviePosters, showPosters;
    for (Movie *m : movies)
        moviePosters << m->poster();
    for (Movie *e : episodes)
        showPosters << e->poster();
    // The second argument picks the thumbnail kind: 0 goes with the movie cache folder and 1 with
    // the show cache folder, as the existence checks below expect.
    for (const QString &p : moviePosters)
        downloads.addOperation(std::make_shared<QRVMoviePosterOperation>(p, 0));
    for (const QString &p : showPosters)
        downloads.addOperation(std::make_shared<QRVMoviePosterOperation>(p, 1));
    // An empty queue only means that the operations have ended, well or badly, so the files
    // themselves are checked afterwards.
    QTRY_COMPARE_WITH_TIMEOUT(downloads.operationCount(), 0, 20000);
    for (const QString &p : moviePosters)
        QVERIFY2(QFile::exists(QRVCommon::Images::getCacheDirectorySmallMovieImages() + p), qPrintable(p));
    for (const QString &p : showPosters)
        QVERIFY2(QFile::exists(QRVCommon::Images::getCacheDirectorySmallShowImages() + p), qPrintable(p));
    // Neither the scan nor the downloads may have asked for a pause; the search answers report 40
    // requests remaining, which must not trigger one.
    QVERIFY(sleeper.totalMs() == 0);
    m_run.close();
}

// The first search of a new file leaves while the file is read; whether its answer comes back
// before or after the read, the match takes it, and nothing is asked twice or for a titled file.
void TestScanMatch::searchSentDuringFileReadIsUsedOnce_data()
{
    // Each row sets how late the search answers, with which status, and whether the files should
    // end up titled. Delay and status together are unique, which the folder and database names
    // rely on.
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<int>("searchStatus");
    QTest::addColumn<bool>("matched");
    QTest::newRow("answer before the read ends") << 0 << 200 << true;
    QTest::newRow("answer after the read ends") << 400 << 200 << true;
    QTest::newRow("failing answer after the read ends") << 400 << 500 << false;
}

// Scans one movie and one episode file, then refreshes the same location. The request counts after
// each pass show whether an early search was reused, repeated or wrongly sent again.
void TestScanMatch::searchSentDuringFileReadIsUsedOnce()
{
    QFETCH(int, delayMs);
    QFETCH(int, searchStatus);
    QFETCH(bool, matched);
    RecordingSleeper sleeper;
    FakeHttpServer server;
    // A fresh server for each row makes the request counts start at zero. The setting is global,
    // so it has to point here before the scan starts.
    UserDefaults::standard()->setObject(QStringLiteral("tmdbApiHost"), server.baseUrl().toString());
    const QString root = m_home.filePath(QStringLiteral("Early-%1-%2").arg(delayMs).arg(searchStatus));
    QVERIFY(QDir().mkpath(root));
    QVERIFY(!MediaFixtures::copy(MediaFixtures::Mkv, root, QStringLiteral("Ronin.1998.mkv")).isEmpty());
    QVERIFY(!MediaFixtures::copy(MediaFixtures::Mkv, root, QStringLiteral("Dark.S01E02.mkv")).isEmpty());

    const testsupport::HttpHeaders headers{{"X-RateLimit-Remaining", "40"}};
    const QJsonObject movieResults{
        {"results",
         QJsonArray{QJsonObject{{"id", 8195}, {"title", "Ronin"}, {"release_date", "1998-09-25"}}}}};
    const QJsonObject showResults{{"results", QJsonArray{QJsonObject{{"id", 70523}, {"name", "Dark"}}}}};
    // The handler captures by value, so it owns the body, status and delay it answers with. In the
    // failing row the body is still a valid result list; the 500 status alone must keep it from
    // being used.
    server.addHandler("GET", QStringLiteral("/3/search/movie"), [=](const testsupport::RecordedRequest &) {
        return HttpAnswer::json(movieResults, searchStatus, headers).withDelay(delayMs);
    });
    server.addHandler("GET", QStringLiteral("/3/search/tv"), [=](const testsupport::RecordedRequest &) {
        return HttpAnswer::json(showResults, searchStatus, headers).withDelay(delayMs);
    });
    server.addJson(QStringLiteral("/3/movie/8195"), QJsonObject{{"id", 8195}, {"budget", 55000000}});
    server.addJson(QStringLiteral("/3/tv/70523"), QJsonObject{{"id", 70523}, {"name", "Dark"}});
    // Lists only episode 2, the one that Dark.S01E02.mkv needs.
    server.addJson(QStringLiteral("/3/tv/70523/season/1"),
                   QJsonObject{{"id", 9001},
                               {"episodes", QJsonArray{QJsonObject{{"id", 1002}, {"episode_number", 2}}}}});

    testsupport::CatalogScan run;
    QVERIFY2(run.open(m_home.filePath(QStringLiteral("early-%1-%2.db3").arg(delayMs).arg(searchStatus))),
             qPrintable(run.error()));
    store::Context &context = *run.context();
    // Counts files linked to a title. It is a lambda because the count is taken after each of the
    // two scans and has to be fetched anew.
    const auto countTitled = [&context] {
        store::FetchRequest request(File::entityName());
        request.predicate = store::Predicate::format(QStringLiteral("file_movie != nil"));
        return context.countForFetchRequest(request);
    };
    {
        QRVScan &scan = *run.scan();
        const testsupport::ScanRecorder &delegate = run.delegate();
        scan.addLocationWithURL(root);
        QTRY_VERIFY_WITH_TIMEOUT(delegate.completed == 1, 30000);
        QCOMPARE(countTitled(), matched ? 2 : 0);
        // Exactly one search also holds for the row answered with 500: within one scan the failure
        // is not retried.
        QCOMPARE(server.requestCount(QStringLiteral("/3/search/movie")), 1);
        QCOMPARE(server.requestCount(QStringLiteral("/3/search/tv")), 1);
        // Details are requested only once a search has produced an id, so the failing row must
        // show none.
        QCOMPARE(server.requestCount(QStringLiteral("/3/movie/8195")), matched ? 1 : 0);

        // A second scan reads no file: a titled file asks nothing, an untitled one asks once more.
        store::FetchRequest locations(Location::entityName());
        // The catalog was created for this row and got a single location, so the first one fetched
        // is the folder just scanned.
        scan.refreshLocation(context.fetch<Location>(locations).first(), nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(delegate.completed == 2, 30000);
        // Totals cover both scans: a matched file stays at 1, while the failing row goes from 1 to
        // 2 and is answered 500 again, leaving its files untitled.
        QCOMPARE(server.requestCount(QStringLiteral("/3/search/movie")), matched ? 1 : 2);
        QCOMPARE(server.requestCount(QStringLiteral("/3/search/tv")), matched ? 1 : 2);
        QCOMPARE(countTitled(), matched ? 2 : 0);
    }
    run.endScan();
    // A 500 answer must not lead to a pause before the scan goes on, so the total stays zero in
    // the failing row too.
    QCOMPARE(sleeper.totalMs(), 0);
}

// TMDb may ask for an hour's pause (429 with Retry-After: 3600); Cancel and Quit still end the scan
// at once instead of waiting for it.
void TestScanMatch::cancelAndQuitEndDuringLongRetryAfter_data()
{
    QTest::addColumn<bool>("quit");
    QTest::newRow("cancel") << false;
    QTest::newRow("quit") << true;
}

// Both rows start a pause that would last minutes and then end the scan in different ways: quit
// blocks until the operations are gone, while cancel returns and reports through the delegate.
void TestScanMatch::cancelAndQuitEndDuringLongRetryAfter()
{
    QFETCH(bool, quit);
    // Waits for real, so the test passes only if the cancel interrupts the pause; a sleeper that
    // returned at once would hide a wait that cannot be woken.
    LongWaitWatcher sleeper;
    FakeHttpServer server;
    UserDefaults::standard()->setObject(QStringLiteral("tmdbApiHost"), server.baseUrl().toString());
    server.addRoute("GET", QStringLiteral("/3/search/movie"),
                    HttpAnswer::plain(429, "{}", {{"Retry-After", "3600"}}));
    const QString root = m_home.filePath(QStringLiteral("RetryAfter-%1").arg(quit));
    QVERIFY(QDir().mkpath(root));
    for (const QString &name : {QStringLiteral("Ronin.1998.mkv"), QStringLiteral("Heat.1995.mkv")})
        QVERIFY(!MediaFixtures::copy(MediaFixtures::Mkv, root, name).isEmpty());

    testsupport::CatalogScan run;
    QVERIFY2(run.open(m_home.filePath(QStringLiteral("retryafter-%1.db3").arg(quit))),
             qPrintable(run.error()));
    store::Context &context = *run.context();
    {
        QRVScan &scan = *run.scan();
        const testsupport::ScanRecorder &delegate = run.delegate();
        scan.addLocationWithURL(root);
        // Cancelling before any pause has begun would prove nothing, so the test holds here until
        // the first long wait is under way.
        QTRY_VERIFY_WITH_TIMEOUT(sleeper.longWaits.load() == 1, 30000);
        QElapsedTimer elapsed;
        // Started only now, so the time measured covers the cancel and the wind-down but not the
        // reading of the files.
        elapsed.start();
        if (quit) {
            // Does not return before the operations have ended, so the count can be checked
            // directly, with no polling.
            scan.cancelAndWaitUntilFinished();
            QCOMPARE(scan.operationCount(), 0L);
        } else {
            scan.cancelFileScan();
            QTRY_VERIFY_WITH_TIMEOUT(delegate.completed == 1, 30000);
        }
        // Far below the hour asked for: the cancel woke the wait.
        QVERIFY2(elapsed.elapsed() < 20000, qPrintable(QString::number(elapsed.elapsed())));
        // At most one pause per file (the other file's search may have been answered 429 before
        // the cancel): a cancelled search is not asked again.
        QVERIFY2(sleeper.longWaits.load() <= 2, qPrintable(QString::number(sleeper.longWaits.load())));
    }
    run.endScan();
    // Each search was answered 429, so an interrupted scan must leave both files without a title.
    store::FetchRequest files(File::entityName());
    files.predicate = store::Predicate::format(QStringLiteral("file_movie != nil"));
    QCOMPARE(context.countForFetchRequest(files), 0);
}

// While TMDb makes the scan wait, the status line says so and for how long; one wait lasts at most
// five minutes, after which the search counts as failed like any other 429.
void TestScanMatch::retryAfterShowsInTheStatusLine_data()
{
    // Pairs the raw header value with the expected status line and the wait in milliseconds. The
    // header counts seconds, so "1" gives 1000 ms, while "3600" is capped at five minutes: 5 * 60
    // * 1000 = 300000 ms.
    QTest::addColumn<QByteArray>("retryAfter");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("waitMs");
    QTest::newRow("a second") << QByteArray("1") << QStringLiteral("TMDb asked to wait 1 second") << 1000;
    QTest::newRow("an hour") << QByteArray("3600")
                             << QStringLiteral("TMDb asked to wait 1 hour: waiting 5 minutes") << 300000;
}

// Lets a scan run to its end against a server that answers each movie search with 429, then
// compares the recorded waits and the delegate's status lines with the row.
void TestScanMatch::retryAfterShowsInTheStatusLine()
{
    QFETCH(QByteArray, retryAfter);
    QFETCH(QString, status);
    QFETCH(int, waitMs);
    // Cuts a real wait to 1200 ms, so the five-minute row ends quickly. The one-second row is
    // below that limit and waits its full time.
    BriefWaitRecorder sleeper;
    FakeHttpServer server;
    UserDefaults::standard()->setObject(QStringLiteral("tmdbApiHost"), server.baseUrl().toString());
    server.addRoute("GET", QStringLiteral("/3/search/movie"),
                    HttpAnswer::plain(429, "{}", {{"Retry-After", retryAfter}}));
    const QString root = m_home.filePath(QStringLiteral("Waits ") + QString::fromLatin1(retryAfter));
    QVERIFY(QDir().mkpath(root));
    QVERIFY(!MediaFixtures::copy(MediaFixtures::Mkv, root, QStringLiteral("Ronin.1998.mkv")).isEmpty());

    testsupport::CatalogScan run;
    QVERIFY2(run.open(m_home.filePath(QStringLiteral("waits-%1.db3").arg(waitMs))), qPrintable(run.error()));
    store::Context &context = *run.context();
    {
        const testsupport::ScanRecorder &delegate = run.delegate();
        run.scan()->addLocationWithURL(root);
        QTRY_VERIFY_WITH_TIMEOUT(delegate.completed == 1, 60000);
        // Read after completion, so the list is final. It must not be empty, or the loop below
        // would pass without checking anything.
        const QList<int> waits = sleeper.waits();
        QVERIFY(!waits.isEmpty());
        for (const int ms : waits)
            QCOMPARE(ms, waitMs);
        // Said while waiting, then another line once the wait is over, and the scan ends as usual.
        const qsizetype said = delegate.statuses.indexOf(status);
        QVERIFY2(said > 0, qPrintable(delegate.statuses.join(u'|')));
        // value() returns an empty string past the end, which would pass here; the next check
        // rules that out, since a last line starting with "Completed scanning" has to come after
        // the waiting line.
        QVERIFY(!delegate.statuses.value(said + 1).startsWith(QStringLiteral("TMDb")));
        QVERIFY(delegate.statuses.last().startsWith(QStringLiteral("Completed scanning")));
    }
    run.endScan();
    store::FetchRequest files(File::entityName());
    files.predicate = store::Predicate::format(QStringLiteral("file_movie != nil"));
    QCOMPARE(context.countForFetchRequest(files), 0);
    // The local server ends with this function, so the global setting goes back to the shared
    // server, which lives as long as the test object.
    UserDefaults::standard()->setObject(QStringLiteral("tmdbApiHost"), m_server->baseUrl().toString());
}

// Supplies main() with an application object, whose event loop the polling macros need. The moc
// include has to follow because a Q_OBJECT class declared in a .cpp file needs its generated code
// compiled in here.
QTEST_MAIN(TestScanMatch)
#include "tst_scanmatch.moc"
