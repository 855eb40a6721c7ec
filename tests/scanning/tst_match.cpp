// The movie and TV matches and the storage of people and lists, driven through a small stand-in
// for the collect operation against a fake TMDb.

#include "core/Cast.h"
#include "core/CatalogModel.h"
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
#include "core/Season.h"
#include "core/Show.h"
#include "platform/UrlSession.h"
#include "platform/UserDefaults.h"
#include "scanning/QRVCollectDataMatching.h"
#include "scanning/ScanContext.h"
#include "store/Context.h"
#include "store/Coordinator.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/LogRecorder.h"
#include "tests/support/RecordingSleeper.h"
#include "tests/support/TempHome.h"
#include "tmdb/QRVCommonTMDb.h"
#include "tmdb/TMDbValues.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <atomic>

using testsupport::FakeHttpServer;
using testsupport::HttpAnswer;
using testsupport::takeLog;

namespace {

// The API key set for the run. Tests look for it in the requests and check that no log line
// contains it.
const QString kKey = QStringLiteral("0123456789abcdef0123456789abcdef");

// The collect operation as far as the match needs it.
class MatchOp : public QRVCollectDataMatching, public std::enable_shared_from_this<MatchOp> {
public:
    // Shared with the test, so the context lives as long as an operation that still uses it.
    std::shared_ptr<store::Context> context;
    QString locationId;
    bool hinted = false;
    QString titleHint;
    quint64 index = 0;
    QVariantMap hint;
    // Counted on the context's queue and read by the test thread, hence atomic.
    std::atomic<int> finishes{0};
    std::atomic<bool> cancelled{false};

    store::Context *managedObjectContext() const override { return context.get(); }
    QString currentLocationId() const override { return locationId; }
    QString fileId() const override { return QString(); }
    // The two languages differ so that a test can tell the requests apart: searches are sent with
    // "en", details with "de".
    QString metadataLanguage() const override { return QStringLiteral("de"); }
    QString secondaryMetadataLanguage() const override { return QStringLiteral("en"); }
    bool isHinted() const override { return hinted; }
    QString movieTitleHint() const override { return titleHint; }
    quint64 selectedIndex() const override { return index; }
    QVariantMap episodeHint() const override { return hint; }
    bool operationIsCancelled() const override { return cancelled; }
    // Plays the end of the real operation: it drops the caches, saves, and counts the end. A call
    // with false does nothing.
    void setFinished(bool finished) override
    {
        if (!finished)
            return;
        dropMatchCaches();
        store::Context *ctx = context.get();
        // Queued on the context, so it runs after the work already waiting there. The raw `this`
        // holds because run() keeps the operation alive until the count has gone up.
        ctx->perform([this, ctx] {
            store::StoreError error;
            if (!ctx->save(&error))
                qWarning("save failed: %s", qPrintable(error.description));
            // Raised after the save, so a test that sees the new count can rely on the rows being
            // stored. It is raised after a failed save too, which leaves a warning instead of a
            // test that waits for its time limit.
            ++finishes;
        });
    }
    UrlSession *session() override { return UrlSession::shared(); }
    // Gives callbacks a shared pointer that keeps the operation alive. That works only for an
    // object owned by a shared_ptr, as makeOp() creates it.
    std::shared_ptr<QRVCollectDataMatching> self() override { return shared_from_this(); }

    using QRVCollectDataMatching::getEpisodeDictionary;
};

// A search hit. Its image paths "/p550.jpg" and "/b550.jpg" differ from those in the details, so a
// test can see which answer a stored value came from.
QJsonObject movieResult(int id, const QString &title, const QString &poster = QStringLiteral("/p550.jpg"))
{
    return QJsonObject{{"id", id},
                       {"title", title},
                       {"original_title", title},
                       {"overview", "Search overview"},
                       {"poster_path", poster},
                       {"backdrop_path", "/b550.jpg"},
                       {"release_date", "1999-03-30"},
                       {"vote_average", 8.2},
                       {"vote_count", 21000},
                       {"adult", false}};
}

// Wraps the hits as a single page whose total equals their number, so there is no reason to ask
// for a second page.
QJsonObject searchAnswer(const QJsonArray &results)
{
    return QJsonObject{
        {"page", 1}, {"results", results}, {"total_pages", 1}, {"total_results", results.size()}};
}

// The picture is null unless one is given, the case in which a stored Person has an empty profile
// path.
QJsonObject person(int id, const QString &name, const QJsonValue &profile = QJsonValue::Null)
{
    return QJsonObject{{"id", id}, {"name", name}, {"profile_path", profile}};
}

QJsonObject castEntry(int id, const QString &name, const QString &character, int order)
{
    QJsonObject o = person(id, name, QStringLiteral("/c%1.jpg").arg(id));
    o.insert("character", character);
    o.insert("order", order);
    o.insert("credit_id", QStringLiteral("cast%1").arg(id));
    return o;
}

// The credit id joins the person's id and the length of the job, so one person with two jobs gets
// two credits: 9339 as "Director" gives "crew93398", as "Writer" "crew93396".
QJsonObject crewEntry(int id, const QString &name, const QString &job)
{
    QJsonObject o = person(id, name);
    o.insert("job", job);
    o.insert("department", "Crew");
    o.insert("credit_id", QStringLiteral("crew%1%2").arg(id).arg(job.size()));
    return o;
}

// Besides ordinary values it holds awkward ones that the tests count on: an empty tagline, a null
// homepage, a name with white space around it, a cast entry without an order, and jobs that differ
// in case alone. There is no backdrop, rating or date in it; those have to come from the search
// hit.
QJsonObject movieDetails()
{
    return QJsonObject{
        {"id", 603},
        {"title", "Matrix DE"},
        {"original_title", "The Matrix"},
        {"overview", "Deutsche Beschreibung"},
        {"tagline", ""},
        {"poster_path", "/p603.jpg"},
        {"adult", false},
        {"runtime", 136},
        {"budget", 63000000},
        {"homepage", QJsonValue::Null},
        {"imdb_id", "tt0133093"},
        {"genres",
         QJsonArray{QJsonObject{{"id", 28}, {"name", "Action"}}, QJsonObject{{"id", 878}, {"name", "SF"}}}},
        {"production_companies",
         QJsonArray{QJsonObject{{"id", 79}, {"name", "Village Roadshow"}, {"logo_path", QJsonValue::Null}}}},
        {"production_countries", QJsonArray{QJsonObject{{"iso_3166_1", "US"}, {"name", "United States"}},
                                            QJsonObject{{"iso_3166_1", "AU"}, {"name", "Australia"}}}},
        {"spoken_languages", QJsonArray{QJsonObject{{"iso_639_1", "en"}, {"name", "English"}}}},
        {"credits", QJsonObject{{"cast", QJsonArray{castEntry(6384, " Keanu Reeves\n", "Neo", 0),
                                                    castEntry(2975, "Laurence Fishburne", "Morpheus", 1),
                                                    castEntry(530, "Carrie-Anne Moss", "Trinity", 2),
                                                    [] {
                                                        // This entry has no order, credit id or picture; it
                                                        // must still be stored, with order 0.
                                                        QJsonObject o = person(77, "No Order");
                                                        o.insert("character", "Extra");
                                                        return o;
                                                    }()}},
                                {"crew", QJsonArray{crewEntry(9339, "Lilly Wachowski", "Director"),
                                                    crewEntry(9340, "Lana Wachowski", "director"),
                                                    crewEntry(9339, "Lilly Wachowski", "Writer"),
                                                    crewEntry(9340, "Lana Wachowski", "writer"),
                                                    crewEntry(10, "Bill Pope", "Director of Photography"),
                                                    crewEntry(11, "Someone", "Director (Second Unit)"),
                                                    crewEntry(12, "Other", "DIRECTOR (SECOND UNIT)")}}}}};
}

// The search hit for the show. Rating, votes and first air date stand here and not in
// showDetails(), so a stored Show needs both answers.
QJsonObject showResult()
{
    return QJsonObject{{"id", 1399},           {"name", "The Show"},       {"original_name", "The Show"},
                       {"overview", "Search"}, {"poster_path", "/s1.jpg"}, {"first_air_date", "2011-04-17"},
                       {"vote_average", 8.4},  {"vote_count", 1200}};
}

// The title differs from the search hit's, to show which one wins. The country "XX" is one for
// which init() makes no row.
QJsonObject showDetails()
{
    return QJsonObject{
        {"id", 1399},
        {"name", "Die Show"},
        {"original_name", "The Show"},
        {"homepage", "http://show.example"},
        {"last_air_date", "2019-05-19"},
        {"number_of_episodes", 73},
        {"number_of_seasons", 8},
        {"external_ids", QJsonObject{{"imdb_id", "tt0944947"}, {"tvdb_id", 121361}}},
        {"genres", QJsonArray{QJsonObject{{"id", 18}, {"name", "Drama"}}}},
        {"production_companies", QJsonArray{QJsonObject{{"id", 76043}, {"name", "Revolution"}}}},
        {"episode_run_time", QJsonArray{60}},
        {"origin_country", QJsonArray{"US", "XX"}}};
}

// Guest and director get ids made from the episode number (501 and 601 for episode 1), so two
// episodes do not share people. An empty name leaves the key out, which is how the title "Episode
// 2" comes about.
QJsonObject episodeObject(int number, int id, const QString &name)
{
    QJsonObject e{{"id", id},
                  {"episode_number", number},
                  {"still_path", QStringLiteral("/e%1.jpg").arg(id)},
                  {"overview", "Episode overview"},
                  {"air_date", "2011-04-17"},
                  {"vote_average", 7.5},
                  {"vote_count", 30},
                  {"guest_stars", QJsonArray{castEntry(500 + number, "Guest", "Visitor", 0)}},
                  {"crew", QJsonArray{crewEntry(600 + number, "Ep Director", "Director")}}};
    if (!name.isEmpty())
        e.insert("name", name);
    return e;
}

// One season with a named episode 1 and a nameless episode 2. It carries both a numeric "id" and a
// textual "_id"; the tests expect the numeric one to be stored.
QJsonObject seasonAnswer()
{
    return QJsonObject{
        {"id", 3624},
        {"_id", "5256c89f19c2956ff6046d47"},
        {"season_number", 1},
        {"poster_path", "/season1.jpg"},
        {"air_date", "2011-04-17"},
        {"credits", QJsonObject{{"cast", QJsonArray{castEntry(22970, "Peter", "Tyrion", 0),
                                                    castEntry(6384, "Keanu", "Cameo", 1)}},
                                {"crew", QJsonArray{crewEntry(44, "Producer Person", "Producer")}}}},
        {"episodes",
         QJsonArray{episodeObject(1, 63056, "Winter Is Coming"), episodeObject(2, 63057, QString())}}};
}

} // namespace

// Each case gets its own store, a reset server and empty caches from init(). A test sets up
// routes, sends a file name through routeByName() or run(), and then reads the rows with all()
// once the context is idle. The matches run on the context's private queue, so rows are inserted
// and fetched through perform() or performAndWait().
class TestMatch : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void movieMatchStoresDetailsListsAndCredits();
    void movieSearchTriesIncreasedYearOnce_data();
    void movieSearchTriesIncreasedYearOnce();
    void movieDetailsErrorAnswersAreNotStored_data();
    void movieDetailsErrorAnswersAreNotStored();
    void movieDetails502IsRetriedOnce();
    void existingMovieIsLinkedWithoutDetails();
    void hintedMatchTakesChosenResult_data();
    void hintedMatchTakesChosenResult();
    void searchAnswerErrors_data();
    void searchAnswerErrors();
    void namesWithoutATitleSendNoSearch_data();
    void namesWithoutATitleSendNoSearch();
    void resultWithoutAnIdIsLoggedEscaped_data();
    void resultWithoutAnIdIsLoggedEscaped();

    void tvMatchStoresShowSeasonEpisodesFromCaches();
    void tvEpisodeHintAndMissingEpisode();
    void episodeRunningTime_data();
    void episodeRunningTime();
    void tvRequestFailures_data();
    void tvRequestFailures();
    void episodeDictionary_data();
    void episodeDictionary();
    void episodesAreFoundBySeasonAndNumber_data();
    void episodesAreFoundBySeasonAndNumber();

    void malformedAnswers_data();
    void malformedAnswers();
    void hostileCreditsStoreBoundedValues_data();
    void hostileCreditsStoreBoundedValues();

private:
    // The operation shares the test's context and location; hints are set on it by the tests that
    // need them.
    std::shared_ptr<MatchOp> makeOp();
    // Inserts a Location and a File named `name` and runs `start` with the File on the context.
    void run(const std::shared_ptr<MatchOp> &op, const QString &name,
             const std::function<void(MatchOp *, File *)> &start, int expectedFinishes = 1);
    void routeByName(const std::shared_ptr<MatchOp> &op, const QString &name);
    // Fetches the rows of one type, all of them when the predicate is empty. The objects belong to
    // the context and are to be read while it is idle.
    template <class T> QList<T *> all(const QString &predicate = QString(), const QVariantList &args = {});
    // Fetches directly, so it has to be called on the context's own queue, as run() does.
    File *fileNamed(const QString &name);
    // Fails the test when a row of the catalog breaks what any TMDb answer must never break.
    void verifyCatalogSound();

    // Declared first and so destroyed last: the stores in it are closed by then.
    testsupport::TempHome m_home;
    std::unique_ptr<FakeHttpServer> m_server;
    std::unique_ptr<store::Coordinator> m_coordinator;
    std::shared_ptr<store::Context> m_context; // private queue
    // Takes the place of the real waiting: the pauses the code asks for are recorded in
    // milliseconds, which keeps the tests quick and lets them compare the exact waits.
    std::unique_ptr<RecordingSleeper> m_sleeper;
    // Counts up with each init(), so each case opens a store file of its own.
    int m_storeNumber = 0;
    QString m_locationId;
};

void TestMatch::initTestCase()
{
    QVERIFY(m_home.isValid());
    testsupport::installLogRecorder();
    m_server = std::make_unique<FakeHttpServer>();
    QVERIFY(m_server->isListening());
    // Sends the TMDb calls to the local server instead of the real service. It has to happen
    // before the first match.
    UserDefaults::standard()->setObject(QStringLiteral("tmdbApiHost"), m_server->baseUrl().toString());
    UserDefaults::standard()->setObject(QStringLiteral("tmdbApiKey"), kKey);
}

void TestMatch::init()
{
    // A new coordinator with an empty store for each case, so counts such as "one Movie" hold
    // without regard to earlier cases.
    m_coordinator = std::make_unique<store::Coordinator>(catalogModel());
    store::StoreError error;
    QVERIFY2(
        m_coordinator->addStore(m_home.filePath(QStringLiteral("match%1.db3").arg(++m_storeNumber)), &error),
        qPrintable(error.description));
    // The context works on a queue of its own, as it does for the operation; direct access from
    // the test thread would race with a running match.
    m_context = makeSharedPrivateContext(m_coordinator.get());
    m_server->reset();
    m_sleeper = std::make_unique<RecordingSleeper>();
    // Forget the answers an earlier case left in the one-entry caches.
    QRVCommon::TMDb::setLastTVShowSearchResult({}, QString());
    QRVCommon::TMDb::setLastTVShowData({}, QString());
    QRVCommon::TMDb::setLastSeasonData({}, QString());
    // Seeds what a match expects to find: the Location of the file and one Country. A failing
    // QVERIFY in here leaves just the lambda, but it still marks the case as failed.
    m_context->performAndWait([this] {
        auto *location = m_context->insert<Location>();
        m_locationId = QStringLiteral("LOC-1");
        location->setId(m_locationId);
        location->setName(QStringLiteral("Library"));
        // The German name differs from the "United States" in the answers, so a test can see
        // whether a row that was found keeps its name.
        auto *us = m_context->insert<Country>();
        us->setIso_3166_1(QStringLiteral("US"));
        us->setName(QStringLiteral("Vereinigte Staaten"));
        QVERIFY(m_context->save());
    });
    // Throws away what the setup logged, so a test reads its own lines.
    takeLog();
}

// The order matters: the context goes first, then the events still queued are handled, and the
// coordinator they may depend on goes last.
void TestMatch::cleanup()
{
    m_sleeper.reset();
    m_context.reset();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    m_coordinator.reset();
}

std::shared_ptr<MatchOp> TestMatch::makeOp()
{
    auto op = std::make_shared<MatchOp>();
    op->context = m_context;
    op->locationId = m_locationId;
    return op;
}

// Starts the match on the context's queue, waits for the operation to end and then checks that it
// ended exactly as often as expected.
void TestMatch::run(const std::shared_ptr<MatchOp> &op, const QString &name,
                    const std::function<void(MatchOp *, File *)> &start, int expectedFinishes)
{
    // The lambda holds the shared pointer, so the operation lives at least until it has been
    // started.
    m_context->perform([this, op, name, start] {
        // A name used before finds its old File again, which is how the tests play a second scan;
        // a new row is made just for a new name.
        File *file = fileNamed(name);
        if (!file) {
            file = m_context->insert<File>();
            file->setId(QStringLiteral("F-") + name);
            file->setName(name);
            file->setPath(QStringLiteral("file:///media/") + name);
            store::FetchRequest request(Location::entityName());
            file->setFile_location(m_context->fetch<Location>(request).first());
        }
        start(op.get(), file);
    });
    // Waits with the event loop running, for up to 20 seconds. On a timeout it returns from this
    // helper alone, and the test goes on, already marked as failed.
    QTRY_VERIFY_WITH_TIMEOUT(op->finishes.load() >= expectedFinishes, 20000);
    // Nothing may finish the operation a second time.
    QTest::qWait(50);
    // An empty block that waits its turn: when it returns, everything queued before it is done and
    // the rows may be read from the test thread.
    m_context->performAndWait([] {});
    QCOMPARE(op->finishes.load(), expectedFinishes);
}

// Picks the way by the name: one that parses as a show episode goes to the TV match, any other to
// the movie match.
void TestMatch::routeByName(const std::shared_ptr<MatchOp> &op, const QString &name)
{
    run(op, name, [](MatchOp *o, File *f) {
        // The list lives for the length of this lambda, so the pointer given to the TV match must
        // not be used after that call returns.
        const QList<QRVCommon::TMDb::ShowMatch> matches = QRVCommon::TMDb::getShowMatches(f->name());
        if (matches.isEmpty())
            o->collectMovieData(f, false);
        else
            o->collectTVShowData(f, &matches.first(), QVariantMap());
    });
}

// Runs on the context's queue and waits, so the caller gets the finished list.
template <class T> QList<T *> TestMatch::all(const QString &predicate, const QVariantList &args)
{
    QList<T *> out;
    m_context->performAndWait([&] {
        store::FetchRequest request(T::entityName());
        if (!predicate.isEmpty())
            request.predicate = store::Predicate::format(predicate, args);
        out = m_context->fetch<T>(request);
    });
    return out;
}

File *TestMatch::fileNamed(const QString &name)
{
    store::FetchRequest request(File::entityName());
    request.predicate = store::Predicate::format(QStringLiteral("name==%@"), {name});
    const QList<File *> files = m_context->fetch<File>(request);
    return files.isEmpty() ? nullptr : files.first();
}

// Objects are read on the test thread after the context has gone idle; the context is not used
// meanwhile, so this is safe for these checks.

void TestMatch::namesWithoutATitleSendNoSearch_data()
{
    QTest::addColumn<QString>("name");
    // Each of these names leaves a bracket or nothing once the episode mark, the year or the stop
    // word has been taken off.
    QTest::newRow("TV, a bracket before the match") << "(.S01E01.mkv";
    QTest::newRow("movie, a year only") << " 2014)";
    QTest::newRow("movie, a stop word only") << "MKV]";
    QTest::newRow("movie, a stop word first") << "mkv]-Group.mkv";
}

// A name that leaves nothing but punctuation to search for sends no search: the file is logged and
// stays unmatched.
void TestMatch::namesWithoutATitleSendNoSearch()
{
    QFETCH(QString, name);
    // This is also a check: QTest fails the test when an announced message does not arrive. The
    // names hold no control characters, so the line shows them unchanged.
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable(QStringLiteral("File %1 could not be processed.").arg(name)));
    routeByName(makeOp(), name);
    // The refusal has to come before the network, not from an empty answer.
    QVERIFY(m_server->requests().isEmpty());
    QVERIFY(all<Movie>().isEmpty());
    const QList<File *> files = all<File>(QStringLiteral("name == %@"), {name});
    QCOMPARE(files.size(), 1);
    QVERIFY(!files.first()->file_movie());
}

void TestMatch::resultWithoutAnIdIsLoggedEscaped_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("logged"); // the line the log shows
    // The part after the line break reads like the start of a genuine log line, so an unescaped
    // name would put a believable false line into the log.
    QTest::newRow("movie") << QStringLiteral("The\nTMDb movie search result.1999.mkv")
                           << "TMDb movie search result without a valid id: The\\x0ATMDb movie search "
                              "result.1999.mkv stays unmatched";
    QTest::newRow("show") << QStringLiteral("The\x1B[2KShow.S01E02.mkv")
                          << "TMDb show search result without a valid id: The\\x1B[2KShow.S01E02.mkv stays "
                             "unmatched";
}

// A search result without a valid id leaves the file unmatched, and the line that says so shows
// the file's name with its control characters escaped: it can neither split the line nor forge another.
void TestMatch::resultWithoutAnIdIsLoggedEscaped()
{
    QFETCH(QString, name);
    QFETCH(QString, logged);
    QJsonObject movie = movieResult(603, "The Matrix");
    // The right digits, but as text: an id has to be a JSON number.
    movie.insert(QStringLiteral("id"), QStringLiteral("603"));
    // Both searches are set up for both rows; the file name decides which of them is asked.
    m_server->addJson(QStringLiteral("/3/search/movie"), searchAnswer({movie}));
    QJsonObject show = showResult();
    show.insert(QStringLiteral("id"), QStringLiteral("1399"));
    m_server->addJson(QStringLiteral("/3/search/tv"), searchAnswer({show}));
    routeByName(makeOp(), name);
    QVERIFY(!all<File>().first()->file_movie());
    const QStringList log = takeLog();
    QVERIFY2(log.contains(logged), qPrintable(log.join(u'\n')));
    // Looks at each line, not just the expected one, since the name could slip unescaped into
    // another message.
    for (const QString &line : log)
        QVERIFY2(!line.contains(u'\n') && !line.contains(QChar(0x1B)), qPrintable(line));
}

// Follows one movie all the way: the two requests, the fields merged from both answers, the lists,
// and the credits with their people and jobs.
void TestMatch::movieMatchStoresDetailsListsAndCredits()
{
    m_server->addJson(QStringLiteral("/3/search/movie"), searchAnswer({movieResult(603, "The Matrix")}));
    m_server->addJson(QStringLiteral("/3/movie/603"), movieDetails());
    routeByName(makeOp(), QStringLiteral("The.Matrix.1999.1080p.BluRay.x264.mkv"));

    const QList<testsupport::RecordedRequest> requests = m_server->requests();
    // One search and one details request; the credits come along with the details and cost no
    // third one.
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests[0].path, QStringLiteral("/3/search/movie"));
    // The dots, the year and the technical words after it are gone, and the title is sent in lower
    // case.
    QCOMPARE(requests[0].queryValue("query"), QStringLiteral("the matrix"));
    QCOMPARE(requests[0].queryValue("year"), QStringLiteral("1999"));
    // The search goes out in the secondary language, the details below in the primary one.
    QCOMPARE(requests[0].queryValue("language"), QStringLiteral("en"));
    QCOMPARE(requests[1].path, QStringLiteral("/3/movie/603"));
    QCOMPARE(requests[1].queryValue("append_to_response"), QStringLiteral("credits"));
    QCOMPARE(requests[1].queryValue("language"), QStringLiteral("de"));
    QCOMPARE(requests[1].queryValue("api_key"), kKey);

    const QList<Movie *> movies = all<Movie>();
    QCOMPARE(movies.size(), 1);
    Movie *movie = movies.first();
    QCOMPARE(movie->moviedb_id(), std::optional<qint64>(603));
    // Without an episode number the row is a movie; episodes are stored as Movie rows too.
    QVERIFY(!movie->episode_number());
    // Where both answers have a value, the details win, as for the title, the overview and the
    // poster.
    QCOMPARE(movie->title(), QStringLiteral("Matrix DE"));
    QCOMPARE(movie->overview(), QStringLiteral("Deutsche Beschreibung"));
    QCOMPARE(movie->poster(), QStringLiteral("/p603.jpg"));
    // The details carry no backdrop, so the one from the search hit stays.
    QCOMPARE(movie->backdrop(), QStringLiteral("/b550.jpg"));
    QVERIFY(movie->tagline().isEmpty());  // empty in the details, none in the search
    QVERIFY(movie->homepage().isEmpty()); // null: unchanged
    QCOMPARE(movie->imdb_id(), QStringLiteral("tt0133093"));
    QCOMPARE(movie->length(), std::optional<qint64>(136));
    QCOMPARE(movie->budget(), std::optional<qint64>(63000000));
    QCOMPARE(movie->adult(), std::optional<bool>(false));
    // Rating, votes and release date stand in the search hit alone.
    QCOMPARE(movie->rating(), std::optional<double>(8.2));
    QCOMPARE(movie->votes(), std::optional<qint64>(21000));
    QCOMPARE(movie->released(), QDateTime(QDate(1999, 3, 30), QTime(0, 0)));
    QVERIFY(movie->created().isValid());
    QVERIFY(!movie->id().isEmpty());
    QCOMPARE(movie->movie_files().size(), 1);
    QCOMPARE(movie->movie_locations().size(), 1);
    QCOMPARE(movie->movie_locations().first()->id(), m_locationId);

    QStringList genres;
    for (Genre *g : movie->movie_genres())
        genres << g->id() + ":" + g->name();
    genres.sort();
    QCOMPARE(genres, (QStringList{"28:Action", "878:SF"}));
    QCOMPARE(movie->movie_companies().size(), 1);
    QCOMPARE(movie->movie_companies().first()->id(), QStringLiteral("79"));
    QStringList countries;
    for (Country *c : movie->movie_countries())
        countries << c->iso_3166_1() + ":" + c->name();
    countries.sort();
    // The existing row keeps its name; the missing one is made.
    QCOMPARE(countries, (QStringList{"AU:Australia", "US:Vereinigte Staaten"}));
    QCOMPARE(all<Country>().size(), 2);
    QCOMPARE(movie->movie_languages().size(), 1);
    QCOMPARE(movie->movie_languages().first()->iso_639_1(), QStringLiteral("en"));

    QMap<QString, Cast *> cast;
    for (Cast *c : movie->movie_casts())
        cast.insert(c->character(), c);
    // The map is keyed by character, so 4 also says that no two entries share one.
    QCOMPARE(cast.size(), 4);
    // The stored order is 55 plus 256 for each place: 0 gives 55, 1 gives 311 and 2 gives 567. An
    // entry without an order gets 0, below all of them.
    QCOMPARE(cast["Neo"]->order(), std::optional<qint64>(55));
    QCOMPARE(cast["Morpheus"]->order(), std::optional<qint64>(311));
    QCOMPARE(cast["Trinity"]->order(), std::optional<qint64>(567));
    QCOMPARE(cast["Extra"]->order(), std::optional<qint64>(0));
    QCOMPARE(cast["Neo"]->guest(), std::optional<qint64>(0));
    // The answer has a blank before the name and a line break after it; both are trimmed before
    // the name is stored.
    QCOMPARE(cast["Neo"]->cast_person()->name(), QStringLiteral("Keanu Reeves"));
    QCOMPARE(cast["Neo"]->cast_person()->profile_path(), QStringLiteral("/c6384.jpg"));
    QCOMPARE(cast["Neo"]->cast_person()->id(), std::optional<qint64>(6384));

    // Each of the seven credits is kept although people and jobs repeat; only the Person and Job
    // rows behind them are shared.
    QCOMPARE(movie->movie_crews().size(), 7);
    QStringList jobs;
    for (Job *j : all<Job>())
        jobs << j->name();
    jobs.sort();
    // One row per job name ignoring case, pattern characters included.
    QCOMPARE(jobs, (QStringList{"Director", "Director (Second Unit)", "Director of Photography", "Writer"}));
    // Two directors: the last stays; "Director of Photography" is none.
    QCOMPARE(movie->director_id(), std::optional<qint64>(9340));
    QCOMPARE(movie->director_name(), QStringLiteral("Lana Wachowski"));
    // Persons are found again: 4 cast + Lilly, Lana, Bill, Someone, Other.
    QCOMPARE(all<Person>().size(), 9);
    // Bill Pope's entry has a null picture, which is stored as no path.
    QVERIFY(all<Person>("id==%ld", {qint64(10)}).first()->profile_path().isEmpty());
}

void TestMatch::movieSearchTriesIncreasedYearOnce_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("years");
    // A search with a year that finds nothing is repeated once with the next year; without a year
    // there is nothing to raise, so one request is all.
    QTest::newRow("with year") << "Heat.1995.mkv" << QStringList{"1995", "1996"};
    QTest::newRow("without year") << "Heat.mkv" << QStringList{""};
}

void TestMatch::movieSearchTriesIncreasedYearOnce()
{
    QFETCH(QString, name);
    QFETCH(QStringList, years);
    m_server->addJson(QStringLiteral("/3/search/movie"), searchAnswer({}));
    routeByName(makeOp(), name);
    // Collects the years in the order they were asked, so the list checks the number of searches
    // and their order at once.
    QStringList asked;
    for (const auto &r : m_server->requests(QStringLiteral("/3/search/movie")))
        asked << r.queryValue("year");
    QCOMPARE(asked, years);
    QCOMPARE(all<Movie>().size(), 0);
    QVERIFY(!all<File>().first()->file_movie());
}

void TestMatch::movieDetailsErrorAnswersAreNotStored_data()
{
    QTest::addColumn<HttpAnswer>("answer");
    // The pauses expected, in milliseconds and in order.
    QTest::addColumn<QList<int>>("waits");
    const QByteArray error =
        R"({"status_code":34,"status_message":"The resource you requested could not be found.","success":false})";
    // A missing title or a refused key will not change by asking again at once, so no wait is
    // recorded.
    QTest::newRow("404 error object") << HttpAnswer::json(error, 404) << QList<int>{};
    QTest::newRow("401 error object") << HttpAnswer::json(error, 401) << QList<int>{};
    // Retry-After is given in seconds: 7 becomes a wait of 7000 ms. Without the header, in the
    // next row, the wait is 1000 ms.
    QTest::newRow("429 retry-after") << HttpAnswer::json(error, 429, {{"Retry-After", "7"}})
                                     << QList<int>{7000};
    QTest::newRow("429 bare") << HttpAnswer::json(error, 429, {}) << QList<int>{1000};
    QTest::newRow("dropped") << HttpAnswer::dropped() << QList<int>{};
}

void TestMatch::movieDetailsErrorAnswersAreNotStored()
{
    QFETCH(HttpAnswer, answer);
    QFETCH(QList<int>, waits);
    m_server->addJson(QStringLiteral("/3/search/movie"), searchAnswer({movieResult(603, "The Matrix")}));
    m_server->addRoute("GET", QStringLiteral("/3/movie/603"), answer);
    // Empties the record, so the comparison covers this match alone.
    m_sleeper->clear();
    routeByName(makeOp(), QStringLiteral("The.Matrix.1999.mkv"));
    QCOMPARE(m_sleeper->waits(), waits);
    // No half-made title: the File stays unmatched, so the next scan matches it again.
    QCOMPARE(all<Movie>().size(), 0);
    QVERIFY(!all<File>().first()->file_movie());
    // Nothing from the failed answer may stay behind, list rows included.
    QCOMPARE(all<Genre>().size(), 0);
    // The request URL carries the key, so a message that quotes the URL would give it away.
    for (const QString &line : takeLog())
        QVERIFY2(!line.contains(kKey), qPrintable(line));

    // The second scan of the same name finds the unmatched File again, and now that the details
    // arrive it gets its movie.
    m_server->addRoute("GET", QStringLiteral("/3/movie/603"), HttpAnswer::json(movieDetails()));
    routeByName(makeOp(), QStringLiteral("The.Matrix.1999.mkv"));
    QCOMPARE(all<Movie>().size(), 1);
    QCOMPARE(all<Movie>().first()->budget(), std::optional<qint64>(63000000));
    QCOMPARE(all<File>().first()->file_movie(), all<Movie>().first());
}

void TestMatch::movieDetails502IsRetriedOnce()
{
    m_server->addJson(QStringLiteral("/3/search/movie"), searchAnswer({movieResult(603, "The Matrix")}));
    // The first details request gets the 502, the second the real answer.
    m_server->addSequence("GET", QStringLiteral("/3/movie/603"),
                          {HttpAnswer::plain(502, "<html>Bad Gateway</html>"),
                           HttpAnswer::json(QJsonDocument(movieDetails()).toJson(), 200, {})});
    m_sleeper->clear();
    routeByName(makeOp(), QStringLiteral("The.Matrix.1999.mkv"));
    QCOMPARE(m_server->requestCount(QStringLiteral("/3/movie/603")), 2);
    // 1 s before the retry; then the missing X-RateLimit-Remaining counts as 0: 1 s.
    QCOMPARE(m_sleeper->waits(), (QList<int>{1000, 1000}));
    QCOMPARE(all<Movie>().first()->budget(), std::optional<qint64>(63000000));

    // Two 502 in a row end the match without a title.
    cleanup();
    // Ends the first case by hand and starts a second one with an empty store and a reset server;
    // QTest's own cleanup() closes this one.
    init();
    m_server->addJson(QStringLiteral("/3/search/movie"), searchAnswer({movieResult(603, "The Matrix")}));
    m_server->addRoute("GET", QStringLiteral("/3/movie/603"),
                       HttpAnswer::plain(502, "<html>Bad Gateway</html>"));
    routeByName(makeOp(), QStringLiteral("The.Matrix.1999.mkv"));
    // Still two requests and no third: the retry happens once, even when it fails as well.
    QCOMPARE(m_server->requestCount(QStringLiteral("/3/movie/603")), 2);
    QCOMPARE(all<Movie>().size(), 0);
}

void TestMatch::existingMovieIsLinkedWithoutDetails()
{
    m_context->performAndWait([this] {
        auto *movie = m_context->insert<Movie>();
        movie->setId(QStringLiteral("M1"));
        movie->setMoviedb_id(603);
        // The budget marks the Movie as one that already has its details; the value 5 would be
        // overwritten if they were fetched again.
        movie->setBudget(5);
        movie->setTitle(QStringLiteral("Stored"));
        // An episode and a movie can have the same TMDb number, as the two are counted apart; the
        // second half of the test uses this row.
        auto *episode = m_context->insert<Movie>();
        episode->setId(QStringLiteral("E1"));
        episode->setMoviedb_id(700);
        episode->setEpisode_number(1);
        QVERIFY(m_context->save());
    });
    m_server->addJson(QStringLiteral("/3/search/movie"), searchAnswer({movieResult(603, "The Matrix")}));
    routeByName(makeOp(), QStringLiteral("The.Matrix.1999.mkv"));
    // The stored Movie is linked straight away, without asking for details.
    QCOMPARE(m_server->requestCount(QStringLiteral("/3/movie/603")), 0);
    QCOMPARE(all<Movie>().size(), 2);
    Movie *movie = all<Movie>("id==%@", {"M1"}).first();
    QCOMPARE(movie->title(), QStringLiteral("Stored"));
    QCOMPARE(movie->movie_files().size(), 1);
    QCOMPARE(movie->movie_locations().size(), 1);

    // An episode row with the same TMDb id is never taken; a Movie that never got its details
    // (no budget) gets them now.
    m_server->addJson(QStringLiteral("/3/search/movie"), searchAnswer({movieResult(700, "Other")}));
    // The answer says id 603, but the row is expected under 700, the id of the search hit.
    m_server->addJson(QStringLiteral("/3/movie/700"), movieDetails());
    routeByName(makeOp(), QStringLiteral("Other.2001.mkv"));
    // The stored movie, the episode and the new one: the episode row was not reused.
    QCOMPARE(all<Movie>().size(), 3);
    QCOMPARE(all<Movie>("moviedb_id==700 AND episode_number == nil").first()->budget(),
             std::optional<qint64>(63000000));
}

void TestMatch::hintedMatchTakesChosenResult_data()
{
    QTest::addColumn<quint64>("index");
    QTest::addColumn<int>("expected");
    // The index counts from 0, so 3 picks the fourth hit, whose id is 4.
    QTest::newRow("fourth of five") << quint64(3) << 4;
    // An index past the end falls back to the first hit, and so does the largest number, which
    // stands for "not found".
    QTest::newRow("beyond the list") << quint64(7) << 1;
    QTest::newRow("not found") << std::numeric_limits<quint64>::max() << 1;
}

void TestMatch::hintedMatchTakesChosenResult()
{
    QFETCH(quint64, index);
    QFETCH(int, expected);
    QJsonArray results;
    for (int i = 1; i <= 5; ++i)
        results.append(movieResult(i, QStringLiteral("R%1").arg(i)));
    m_server->addJson(QStringLiteral("/3/search/movie"), searchAnswer(results));
    // The star serves the same details for whichever hit is chosen; which one it was shows in the
    // stored id.
    m_server->addJson(QStringLiteral("/3/movie/*"), movieDetails());
    auto op = makeOp();
    op->hinted = true;
    // The "&" and "=" would break up the query string if they were not encoded; the server has to
    // see them as part of one value.
    op->titleHint = QStringLiteral("Some Title & More=1");
    op->index = index;
    run(op, QStringLiteral("file.mkv"), [](MatchOp *o, File *f) { o->collectMovieData(f, false); });
    const auto search = m_server->requests(QStringLiteral("/3/search/movie")).first();
    QCOMPARE(search.queryValue("query"), QStringLiteral("some title & more=1"));
    QCOMPARE(search.queryValue("language"), QStringLiteral("en"));
    QCOMPARE(all<Movie>().first()->moviedb_id(), std::optional<qint64>(expected));
}

void TestMatch::searchAnswerErrors_data()
{
    QTest::addColumn<HttpAnswer>("answer");
    QTest::addColumn<QList<int>>("waits");
    // A search that fails with 502 records no wait, unlike a details request, which waits 1000 ms
    // and is sent again.
    QTest::newRow("502 not json") << HttpAnswer::plain(502, "<html>oops</html>") << QList<int>{};
    QTest::newRow("429 retry-after") << HttpAnswer::plain(429, "{}", {{"Retry-After", "3"}})
                                     << QList<int>{3000};
    QTest::newRow("200 not json") << HttpAnswer::plain(200, "nope", {{"X-RateLimit-Remaining", "40"}})
                                  << QList<int>{};
    // With 5 requests left, a pause of 500 ms follows each search. There are two of them, as the
    // empty result for 2010 is tried again with the next year.
    QTest::newRow("200 low limit") << HttpAnswer::json(QJsonDocument(searchAnswer({})).toJson(), 200,
                                                       {{"X-RateLimit-Remaining", "5"}})
                                   << QList<int>{500, 500};
}

void TestMatch::searchAnswerErrors()
{
    QFETCH(HttpAnswer, answer);
    QFETCH(QList<int>, waits);
    m_server->addRoute("GET", QStringLiteral("/3/search/movie"), answer);
    m_sleeper->clear();
    routeByName(makeOp(), QStringLiteral("Film.2010.mkv"));
    QCOMPARE(m_sleeper->waits(), waits);
    QCOMPARE(all<Movie>().size(), 0);
    for (const QString &line : takeLog())
        QVERIFY2(!line.contains(kKey), qPrintable(line));
}

// Two episodes of one season and then a copy of the first, in order: the first fills the caches,
// the second lives off them, the third links to a stored row.
void TestMatch::tvMatchStoresShowSeasonEpisodesFromCaches()
{
    m_server->addJson(QStringLiteral("/3/search/tv"), searchAnswer({showResult()}));
    m_server->addJson(QStringLiteral("/3/tv/1399"), showDetails());
    m_server->addJson(QStringLiteral("/3/tv/1399/season/1"), seasonAnswer());
    routeByName(makeOp(), QStringLiteral("The.Show.S01E01.720p.mkv"));
    // One request each for the search, the show and the season.
    QCOMPARE(m_server->requestCount(), 3);
    const auto search = m_server->requests(QStringLiteral("/3/search/tv")).first();
    // The show's title is sent with its capitals, whereas the movie search sends lower case.
    QCOMPARE(search.queryValue("query"), QStringLiteral("The Show"));
    QCOMPARE(search.queryValue("language"), QStringLiteral("en"));
    const auto details = m_server->requests(QStringLiteral("/3/tv/1399")).first();
    QCOMPARE(details.queryValue("append_to_response"), QStringLiteral("external_ids"));
    QCOMPARE(details.queryValue("language"), QStringLiteral("de"));
    const auto season = m_server->requests(QStringLiteral("/3/tv/1399/season/1")).first();
    QCOMPARE(season.queryValue("append_to_response"), QStringLiteral("external_ids,credits"));

    // The second episode of the season needs no request at all.
    routeByName(makeOp(), QStringLiteral("The.Show.S01E02.720p.mkv"));
    // The count has not moved, so search, show and season all came from what the first match had
    // kept.
    QCOMPARE(m_server->requestCount(), 3);

    QCOMPARE(all<Show>().size(), 1);
    Show *show = all<Show>().first();
    // Show and season ids are stored as text, while movie and person ids are numbers.
    QCOMPARE(show->id(), QStringLiteral("1399"));
    QCOMPARE(show->title(), QStringLiteral("Die Show")); // primary language differs from search
    QCOMPARE(show->clean_title(), QStringLiteral("Die Show"));
    QCOMPARE(show->homepage(), QStringLiteral("http://show.example"));
    QCOMPARE(show->imdb_id(), QStringLiteral("tt0944947"));
    QCOMPARE(show->tvdb_id(), std::optional<qint64>(121361));
    QCOMPARE(show->number_of_seasons(), std::optional<qint64>(8));
    QCOMPARE(show->first_air_date(), QDateTime(QDate(2011, 4, 17), QTime(0, 0)));
    // The votes come from the search hit; the details have none.
    QCOMPARE(show->votes(), std::optional<qint64>(1200));

    QCOMPARE(all<Season>().size(), 1);
    Season *s = all<Season>().first();
    QCOMPARE(s->id(), QStringLiteral("3624"));
    QCOMPARE(s->number(), std::optional<qint64>(1));
    // The answer gives the season no name, so the title is made from its number.
    QCOMPARE(s->title(), QStringLiteral("Season 1"));
    QCOMPARE(s->season_show(), show);
    QCOMPARE(s->season_casts().size(), 2);
    QCOMPARE(s->season_crews().size(), 1);
    // The crew credit of the season stays with the season and is not copied to its episodes.
    QCOMPARE(s->season_crews().first()->crew_job()->name(), QStringLiteral("Producer"));
    // Keanu is found again by id; the stored name stays.
    QCOMPARE(all<Person>("id==%ld", {qint64(6384)}).size(), 1);

    // An episode is a Movie row with an episode number.
    const QList<Movie *> episodes = all<Movie>("episode_number != nil");
    QCOMPARE(episodes.size(), 2);
    for (Movie *e : episodes) {
        QCOMPARE(e->movie_season(), s);
        // The episodes carry no running time of their own here, so they take the show's 60
        // minutes.
        QCOMPARE(e->length(), std::optional<qint64>(60));
        QCOMPARE(e->movie_files().size(), 1);
        QCOMPARE(e->movie_locations().size(), 1);
        // Genres, companies and countries come from the show and are linked to each of its
        // episodes.
        QCOMPARE(e->movie_genres().size(), 1);
        QCOMPARE(e->movie_companies().size(), 1);
        QCOMPARE(e->movie_countries().size(), 1); // "XX" has no row
        QCOMPARE(e->movie_countries().first()->iso_3166_1(), QStringLiteral("US"));
        // The episode has its guest star alone; the regular cast hangs on the season.
        QCOMPARE(e->movie_casts().size(), 1);
        QCOMPARE(e->movie_casts().first()->guest(), std::optional<qint64>(1));
        QCOMPARE(e->movie_casts().first()->order(), std::optional<qint64>(55));
        QCOMPARE(e->director_name(), QStringLiteral("Ep Director"));
        QVERIFY(e->movie_languages().isEmpty());
    }
    Movie *first = all<Movie>("episode_number == 1").first();
    QCOMPARE(first->title(), QStringLiteral("Winter Is Coming"));
    QCOMPARE(first->moviedb_id(), std::optional<qint64>(63056));
    QCOMPARE(first->poster(), QStringLiteral("/e63056.jpg"));
    // Episode 2 has no name in the answer, so its title is made from the number.
    QCOMPARE(all<Movie>("episode_number == 2").first()->title(), QStringLiteral("Episode 2"));
    QCOMPARE(all<Genre>().size(), 1);
    // Still the one row made by init(): a show's countries are looked up and linked, not created,
    // unlike those of a movie.
    QCOMPARE(all<Country>().size(), 1);

    // A second file of a stored episode links to it and changes nothing else.
    const int casts = all<Cast>().size();
    routeByName(makeOp(), QStringLiteral("the show s01e01 copy.mkv"));
    QCOMPARE(all<Movie>("episode_number != nil").size(), 2);
    QCOMPARE(all<Cast>().size(), casts);
    // The copy is added to the same episode, which now has two files.
    QCOMPARE(all<Movie>("episode_number == 1").first()->movie_files().size(), 2);
}

void TestMatch::tvEpisodeHintAndMissingEpisode()
{
    m_server->addJson(QStringLiteral("/3/tv/1399"), showDetails());
    m_server->addJson(QStringLiteral("/3/tv/1399/season/1"), seasonAnswer());
    auto op = makeOp();
    op->hinted = true;
    // The hint brings the address of the show's details, so no search is needed; none is set up on
    // the server, and the file's name plays no part.
    op->hint = QVariantMap{{"url", m_server->url(QStringLiteral("/3/tv/1399?api_key=") + kKey).toString()},
                           {"season", 1},
                           {"episode", 2}};
    run(op, QStringLiteral("whatever.mkv"),
        [](MatchOp *o, File *f) { o->collectTVShowData(f, nullptr, o->hint); });
    QCOMPARE(all<File>().first()->file_movie()->title(), QStringLiteral("Episode 2"));

    // Episode 9 is not in the season: Show and Season stay, the File keeps no title.
    op = makeOp();
    op->hinted = true;
    op->hint = QVariantMap{{"url", m_server->url(QStringLiteral("/3/tv/1399?api_key=") + kKey).toString()},
                           {"season", 1},
                           {"episode", 9}};
    run(op, QStringLiteral("other.mkv"),
        [](MatchOp *o, File *f) { o->collectTVShowData(f, nullptr, o->hint); });
    // The File row stays, just without a title, so a later scan can try again.
    QVERIFY(!all<File>("name == 'other.mkv'").first()->file_movie());
    // The second run found the season of the first one and did not add another.
    QCOMPARE(all<Season>().size(), 1);
}

// An episode keeps its own running time where the season gives a usable one; else the show's.
void TestMatch::episodeRunningTime_data()
{
    QTest::addColumn<QJsonValue>("runtime"); // undefined: no "runtime" key
    QTest::addColumn<QJsonArray>("showRunTimes");
    QTest::addColumn<int>("length"); // -1: none stored

    QTest::newRow("own runtime") << QJsonValue(62) << QJsonArray{60} << 62;
    QTest::newRow("own runtime, show has none") << QJsonValue(53) << QJsonArray{} << 53;
    QTest::newRow("no runtime key") << QJsonValue(QJsonValue::Undefined) << QJsonArray{60} << 60;
    QTest::newRow("null runtime") << QJsonValue(QJsonValue::Null) << QJsonArray{60} << 60;
    QTest::newRow("zero runtime") << QJsonValue(0) << QJsonArray{60} << 60;
    QTest::newRow("negative runtime") << QJsonValue(-5) << QJsonArray{60} << 60;
    // A running time has to be a whole number; 42.5 is not rounded but set aside for the show's
    // value.
    QTest::newRow("fractional runtime") << QJsonValue(42.5) << QJsonArray{60} << 60;
    QTest::newRow("runtime as text") << QJsonValue(QStringLiteral("62")) << QJsonArray{60} << 60;
    QTest::newRow("absurd runtime") << QJsonValue(1e9) << QJsonArray{60} << 60;
    // With no value on either side the length stays empty and does not become 0.
    QTest::newRow("neither") << QJsonValue(QJsonValue::Undefined) << QJsonArray{} << -1;
}

void TestMatch::episodeRunningTime()
{
    QFETCH(QJsonValue, runtime);
    QFETCH(QJsonArray, showRunTimes);
    QFETCH(int, length);
    QJsonObject details = showDetails();
    details.insert("episode_run_time", showRunTimes);
    QJsonObject season = seasonAnswer();
    // JSON arrays and objects are values: toArray() and toObject() return copies, so the changed
    // episode has to be put back into the array, and the array into the season.
    QJsonArray episodes = season.value("episodes").toArray();
    QJsonObject first = episodes.at(0).toObject();
    // Leaving the key out is another case than setting it to null, and both are rows of the table.
    if (!runtime.isUndefined())
        first.insert("runtime", runtime);
    episodes.replace(0, first);
    season.insert("episodes", episodes);
    m_server->addJson(QStringLiteral("/3/search/tv"), searchAnswer({showResult()}));
    m_server->addJson(QStringLiteral("/3/tv/1399"), details);
    m_server->addJson(QStringLiteral("/3/tv/1399/season/1"), season);
    routeByName(makeOp(), QStringLiteral("The.Show.S01E01.mkv"));
    const QList<Movie *> stored = all<Movie>("episode_number == 1");
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.first()->length(), length < 0 ? std::nullopt : std::optional<qint64>(length));
}

void TestMatch::tvRequestFailures_data()
{
    QTest::addColumn<QString>("failingPath");
    QTest::addColumn<HttpAnswer>("answer");
    // How many Show rows remain after the failure.
    QTest::addColumn<int>("shows");
    const QByteArray error = R"({"status_code":34,"status_message":"Not found","success":false})";
    QTest::newRow("search 404") << "/3/search/tv" << HttpAnswer::json(error, 404) << 0;
    QTest::newRow("search 429") << "/3/search/tv" << HttpAnswer::json(error, 429, {{"Retry-After", "2"}})
                                << 0;
    QTest::newRow("search empty body") << "/3/search/tv" << HttpAnswer::plain(500) << 0;
    // The show is stored although its details failed, because the search hit already has a usable
    // id and name.
    QTest::newRow("details 502") << "/3/tv/1399" << HttpAnswer::plain(502, "<html/>") << 1;
    QTest::newRow("season 404") << "/3/tv/1399/season/1" << HttpAnswer::json(error, 404) << 1;
}

void TestMatch::tvRequestFailures()
{
    QFETCH(QString, failingPath);
    QFETCH(HttpAnswer, answer);
    QFETCH(int, shows);
    m_server->addJson(QStringLiteral("/3/search/tv"), searchAnswer({showResult()}));
    m_server->addJson(QStringLiteral("/3/tv/1399"), showDetails());
    m_server->addJson(QStringLiteral("/3/tv/1399/season/1"), seasonAnswer());
    // Set after the good answers, so it takes the place of the one for the failing path.
    m_server->addRoute("GET", failingPath, answer);
    // The name uses the "1x01" form, so this way of writing an episode is covered too.
    routeByName(makeOp(), QStringLiteral("The Show - 1x01.mkv"));
    QCOMPARE(all<Show>().size(), shows);
    QVERIFY(!all<File>().first()->file_movie());
    QCOMPARE(all<Movie>().size(), 0);
    for (const QString &line : takeLog())
        QVERIFY2(!line.contains(kKey), qPrintable(line));
}

void TestMatch::episodeDictionary_data()
{
    QTest::addColumn<QList<int>>("numbers");
    QTest::addColumn<int>("episode");
    QTest::addColumn<int>("index"); // -1: none
    QTest::newRow("ordered") << QList<int>{1, 2, 3, 4, 5} << 5 << 4;
    // Episode 5 would stand at index 4 in a list without gaps; here that index is past the end and
    // the right entry is at 3.
    QTest::newRow("gap") << QList<int>{1, 2, 3, 5} << 5 << 3;
    QTest::newRow("zero") << QList<int>{0, 1, 2} << 0 << 0;
    // An episode that is not in the list gives no result, not its nearest neighbour.
    QTest::newRow("beyond") << QList<int>{1, 2} << 9 << -1;
    // Two entries but number 9: a list shorter than the number does not mean that the episode is
    // missing.
    QTest::newRow("found by search past the list length") << QList<int>{7, 9} << 9 << 1;
    QTest::newRow("empty") << QList<int>{} << 1 << -1;
}

void TestMatch::episodeDictionary()
{
    QFETCH(QList<int>, numbers);
    QFETCH(int, episode);
    QFETCH(int, index);
    QJsonArray list;
    // The id records the place in the list, 100 for the first entry, so the test can tell which
    // entry came back.
    for (int i = 0; i < numbers.size(); ++i)
        list.append(QJsonObject{{"episode_number", numbers[i]}, {"id", 100 + i}});
    const std::optional<QJsonObject> found = MatchOp::getEpisodeDictionary(list, episode);
    if (index < 0) {
        QVERIFY(!found);
    } else {
        QVERIFY(found);
        QCOMPARE(found->value("id").toInt(), 100 + index);
    }
}

namespace {

// One edit of a TMDb answer: "answer:path=value". answer names a route below; path walks object
// keys and array indexes ("results/0/id"); value is raw JSON text, or <absent> (the key goes),
// <invalid utf-8> (a string with bytes that are not UTF-8), <truncated> (path empty: the body
// ends half-way) or <500> (path empty: that status).
struct AnswerEdit {
    // The key of a route in the table of malformedAnswers(): "search", "details", "tvsearch",
    // "show" or "season".
    QString answer;
    QStringList path;
    // Kept as bytes and not as a JSON value, since it may be something no JSON value can hold.
    QByteArray value;
};

// "search:results/0/id=603.5" gives the answer "search", the path results, 0, id and the value
// 603.5.
AnswerEdit parseEdit(const QString &text)
{
    const qsizetype colon = text.indexOf(u':');
    // Searches from the colon on and takes the first match, so the value itself may hold more
    // colons and equals signs; the path may not.
    const qsizetype equals = text.indexOf(u'=', colon);
    AnswerEdit edit;
    edit.answer = text.left(colon);
    const QString path = text.mid(colon + 1, equals - colon - 1);
    // Splitting an empty text would give a list with one empty key; the edits of a whole answer
    // need a path with none.
    edit.path = path.isEmpty() ? QStringList() : path.split(u'/');
    edit.value = text.mid(equals + 1).toUtf8();
    return edit;
}

// Walks down one step per call and returns a changed copy of the node, which the caller puts in
// place of the old one. With `remove` set, the last key or index goes and the replacement is not
// used.
QJsonValue edited(const QJsonValue &node, QStringList path, const QJsonValue &replacement, bool remove)
{
    if (path.isEmpty())
        return replacement;
    const QString key = path.takeFirst();
    if (node.isArray()) {
        QJsonArray array = node.toArray();
        // In an array the step is an index counted from 0, so "cast/2" is the third entry. It has
        // to exist in the answer.
        const int i = key.toInt();
        if (path.isEmpty() && remove)
            array.removeAt(i);
        else
            array[i] = edited(array.at(i), path, replacement, remove);
        return array;
    }
    // A key that is not there yet is added: setting "backdrop_path" in the movie details works
    // although they have none.
    QJsonObject object = node.toObject();
    if (path.isEmpty() && remove)
        object.remove(key);
    else
        object[key] = edited(object.value(key), path, replacement, remove);
    return object;
}

// The answer as served after its edits; raw values are spliced into the JSON text, so they may be
// anything (1e300, broken UTF-8, a megabyte of text).
HttpAnswer editedAnswer(const QJsonObject &answer, const QList<AnswerEdit> &edits)
{
    QJsonValue root = answer;
    // Pairs of a marker and the raw text that takes its place once the JSON has been written.
    QList<std::pair<QByteArray, QByteArray>> splices;
    int status = 200;
    bool truncated = false;
    for (const AnswerEdit &edit : edits) {
        if (edit.value == "<truncated>") {
            truncated = true;
        } else if (edit.value == "<500>") {
            status = 500;
        } else if (edit.value == "<absent>") {
            root = edited(root, edit.path, QJsonValue(), true);
        } else {
            // The number of splices so far makes each marker unique, so two edits of one answer
            // cannot take each other's place.
            const QString marker = QStringLiteral("@@edit%1@@").arg(splices.size());
            root = edited(root, edit.path, marker, false);
            const QByteArray raw =
                edit.value == "<invalid utf-8>" ? QByteArray("\"Ma\xff\xfetrix\"") : edit.value;
            // The marker is stored with its quotes, so they go as well: "@@edit0@@" in quotes
            // becomes 1e300, a number and not a text.
            splices.append({'"' + marker.toUtf8() + '"', raw});
        }
    }
    QByteArray body = QJsonDocument(root.toObject()).toJson(QJsonDocument::Compact);
    for (const auto &[marker, value] : splices)
        body.replace(marker, value);
    // Cuts the finished body, after the splices, so what is sent is the first half of real JSON.
    if (truncated)
        body.truncate(body.size() / 2);
    // For <500> the body stays intact, so the status alone has to make the reader refuse the
    // answer.
    return HttpAnswer::json(body, status);
}

} // namespace

void TestMatch::episodesAreFoundBySeasonAndNumber_data()
{
    QTest::addColumn<bool>("sharedId");
    QTest::addColumn<int>("episodesWithoutId");
    QTest::newRow("every episode has its own id") << false << 0;
    // With one id for all of them, the id tells nothing apart: none of the five is stored with it,
    // the first one included.
    QTest::newRow("one id for every episode of both seasons") << true << 5;
}

void TestMatch::episodesAreFoundBySeasonAndNumber()
{
    QFETCH(bool, sharedId);
    QFETCH(int, episodesWithoutId);
    // Three episodes in season 1 and two in season 2, so numbers 1 and 2 occur twice and the
    // number alone does not identify an episode.
    const int counts[] = {3, 2};
    for (int season = 1; season <= 2; ++season) {
        QJsonArray episodes;
        for (int number = 1; number <= counts[season - 1]; ++number)
            episodes.append(episodeObject(number, sharedId ? 777 : season * 100 + number, QString()));
        QJsonObject answer = seasonAnswer();
        // Gives the seasons the ids 3624 and 3625; with the same id they could be taken for one.
        answer.insert("id", 3623 + season);
        answer.insert("episodes", episodes);
        m_server->addJson(QStringLiteral("/3/tv/1399/season/%1").arg(season), answer);
    }
    m_server->addJson(QStringLiteral("/3/search/tv"), searchAnswer({showResult()}));
    m_server->addJson(QStringLiteral("/3/tv/1399"), showDetails());
    QStringList names;
    for (int season = 1; season <= 2; ++season)
        for (int number = 1; number <= counts[season - 1]; ++number)
            names << QStringLiteral("The.Show.S%1E%2.mkv")
                         .arg(season, 2, 10, QLatin1Char('0'))
                         .arg(number, 2, 10, QLatin1Char('0'));
    // Routes the five files one after the other, each with an operation of its own, as separate
    // files of a scan would be.
    for (const QString &name : names)
        routeByName(makeOp(), name);
    // Scanned again, every file finds its own episode once more.
    for (const QString &name : names)
        routeByName(makeOp(), name);

    // Ten matches, five rows: the second round created nothing.
    QCOMPARE(all<Movie>().size(), 5);
    QCOMPARE(all<Movie>(QStringLiteral("moviedb_id == nil")).size(), episodesWithoutId);
    // Collects the linked rows to show that no two files ended up at the same episode.
    QSet<Movie *> linked;
    for (const QString &name : names) {
        // value(0) gives a null pointer for an empty list, which the next line catches.
        File *file = all<File>(QStringLiteral("name == %@"), {name}).value(0);
        QVERIFY(file && file->file_movie());
        Movie *episode = file->file_movie();
        // In "The.Show.S01E02.mkv" the season digits start at index 10 and the episode digits at
        // 13.
        const int season = name.mid(10, 2).toInt();
        const int number = name.mid(13, 2).toInt();
        QCOMPARE(episode->episode_number(), std::optional<qint64>(number));
        QVERIFY(episode->movie_season());
        QCOMPARE(episode->movie_season()->number(), std::optional<qint64>(season));
        linked.insert(episode);
    }
    // Five files and five different rows, so the seasons were kept apart as well.
    QCOMPARE(linked.size(), 5);
    if (sharedId)
        QVERIFY(!takeLog().filter(QStringLiteral("the id 777 of another episode")).isEmpty());
}

void TestMatch::malformedAnswers_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("edits");
    // Whether the File ends up linked to a title in spite of the damage.
    QTest::addColumn<bool>("matched");
    // "Entity|predicate|count": how many rows of the entity match the predicate (all when empty).
    QTest::addColumn<QStringList>("checks");

    const QString movie = QStringLiteral("The.Matrix.1999.mkv");
    // Episode 2 is the entry with index 1, which is why the edits below go to "episodes/1".
    const QString episode = QStringLiteral("The.Show.S01E02.mkv");
    const QString megabyte = QString(1024 * 1024, u'a');
    // For answers that cannot give a title at all: neither the movie nor its people or genres may
    // be left half-made.
    const QStringList noMovie{"Movie||0", "Person||0", "Genre||0"};

    // Ids.
    QTest::newRow("movie id as string")
        << movie << QStringList{"search:results/0/id=\"603\""} << false << noMovie;
    // A fraction is refused and not cut down to 603, which would be another movie.
    QTest::newRow("movie id fraction")
        << movie << QStringList{"search:results/0/id=603.5"} << false << noMovie;
    QTest::newRow("movie id huge") << movie << QStringList{"search:results/0/id=1e300"} << false << noMovie;
    QTest::newRow("movie id zero") << movie << QStringList{"search:results/0/id=0"} << false << noMovie;
    QTest::newRow("movie id negative")
        << movie << QStringList{"search:results/0/id=-603"} << false << noMovie;
    QTest::newRow("movie id missing")
        << movie << QStringList{"search:results/0/id=<absent>"} << false << noMovie;
    QTest::newRow("search result null") << movie << QStringList{"search:results/0=null"} << false << noMovie;
    // The id is 2^32 + 603. Cut to 32 bits it would become 603, so the second check would find the
    // wrong movie.
    QTest::newRow("movie id past 32 bits")
        << movie << QStringList{"search:results/0/id=4294967899"} << true
        << QStringList{"Movie|moviedb_id == 4294967899|1", "Movie|moviedb_id == 603|0"};
    // Two of the four cast entries go because their ids are text; the digits are not converted,
    // and no Person with an id of 0 stands in for them.
    QTest::newRow("person ids as strings")
        << movie << QStringList{"details:credits/cast/0/id=\"6384\"", "details:credits/cast/1/id=\"2975\""}
        << true << QStringList{"Cast||2", "Person|id == 6384|0", "Person|id == 2975|0", "Person|id <= 0|0"};
    // One of four cast and one of seven crew entries is null; the rest stay, and none is stored
    // without its person.
    QTest::newRow("null credit entries")
        << movie << QStringList{"details:credits/cast/0=null", "details:credits/crew/0=null"} << true
        << QStringList{"Cast||3", "Crew||6", "Cast|cast_person == nil|0", "Crew|crew_person == nil|0"};
    QTest::newRow("person without name") << movie << QStringList{"details:credits/cast/2/name=null"} << true
                                         << QStringList{"Cast||3", "Person|id == 530|0"};
    // Two of the seven crew entries are lost, which leaves five.
    QTest::newRow("person id zero and negative")
        << movie << QStringList{"details:credits/crew/4/id=0", "details:credits/crew/5/id=-11"} << true
        << QStringList{"Crew||5", "Person|id <= 0|0"};
    QTest::newRow("genre and company ids malformed")
        << movie << QStringList{"details:genres/0/id=\"28\"", "details:production_companies/0/id=-79"} << true
        << QStringList{"Genre||1", "Genre|id == '878'|1", "Company||0"};
    // The entry has a good id but no name, so it is dropped; the other genre stays.
    QTest::newRow("genre without name") << movie << QStringList{"details:genres/1/name=null"} << true
                                        << QStringList{"Genre||1", "Genre|name == nil|0"};
    // The Country that remains is the "US" made by init(); the other has a number for a code and
    // gets no row.
    QTest::newRow("language and country codes malformed")
        << movie
        << QStringList{"details:spoken_languages/0/iso_639_1=null",
                       "details:production_countries/1/iso_3166_1=5"}
        << true << QStringList{"Language||0", "Country||1"};
    // The second job is a lone control character. Nothing is left once it is removed, so the entry
    // counts as one without a job.
    QTest::newRow("crew job malformed")
        << movie << QStringList{"details:credits/crew/0/job=null", "details:credits/crew/4/job=\"\\u0000\""}
        << true << QStringList{"Crew||5", "Job|name == nil|0"};

    // Titles and names.
    QTest::newRow("no title in search or details")
        << movie << QStringList{"search:results/0/title=null", "details:title=null"} << false << noMovie;
    // A title of blanks and line breaks counts as missing, so it cannot stand in for a real one.
    QTest::newRow("blank titles") << movie
                                  << QStringList{"search:results/0/title=\"  \"", "details:title=\" \\n\""}
                                  << false << noMovie;
    QTest::newRow("title of the wrong type")
        << movie << QStringList{"search:results/0/title=42", "details:title=<absent>"} << false << noMovie;
    // One usable title is enough, whichever answer it comes from.
    QTest::newRow("title only in details") << movie << QStringList{"search:results/0/title=null"} << true
                                           << QStringList{"Movie|title == 'Matrix DE'|1"};
    QTest::newRow("show name null") << episode << QStringList{"tvsearch:results/0/name=null"} << false
                                    << QStringList{"Show||0", "Movie||0"};
    QTest::newRow("show name not a string") << episode << QStringList{"tvsearch:results/0/name=[\"x\"]"}
                                            << false << QStringList{"Show||0", "Movie||0"};
    QTest::newRow("show id as string") << episode << QStringList{"tvsearch:results/0/id=\"1399\""} << false
                                       << QStringList{"Show||0", "Movie||0"};
    QTest::newRow("show id negative") << episode << QStringList{"tvsearch:results/0/id=-1399"} << false
                                      << QStringList{"Show||0", "Movie||0"};
    // Without an id there is no Season row, and without a Season no episode is stored.
    QTest::newRow("season id missing")
        << episode << QStringList{"season:id=<absent>"} << false << QStringList{"Season||0", "Movie||0"};
    QTest::newRow("episode id fraction")
        << episode << QStringList{"season:episodes/1/id=63057.5"} << false << QStringList{"Movie||0"};
    QTest::newRow("episode number as string")
        << episode << QStringList{"season:episodes/1/episode_number=\"2\""} << false
        << QStringList{"Movie||0"};
    // The name is empty after the control characters are removed, so the title is made from the
    // number, as for a missing name.
    QTest::newRow("episode name of controls")
        << episode << QStringList{"season:episodes/1/name=\"\\u0000\\u0001\""} << true
        << QStringList{"Movie|title == 'Episode 2'|1"};
    // One of the two cast entries and the single crew entry are unusable, which leaves one and
    // none.
    QTest::newRow("season credits malformed")
        << episode << QStringList{"season:credits/cast/0/id=null", "season:credits/crew/0=null"} << true
        << QStringList{"Cast|cast_season != nil|1", "Crew|crew_season != nil|0"};

    // Numbers and dates.
    QTest::newRow("runtime huge") << movie << QStringList{"details:runtime=1e300"} << true
                                  << QStringList{"Movie|length == nil|1"};
    // An unusable length is stored as empty and not as 0 or the nearest allowed value.
    QTest::newRow("runtime negative")
        << movie << QStringList{"details:runtime=-5"} << true << QStringList{"Movie|length == nil|1"};
    QTest::newRow("runtime as string")
        << movie << QStringList{"details:runtime=\"136\""} << true << QStringList{"Movie|length == nil|1"};
    QTest::newRow("votes and rating out of range")
        << movie << QStringList{"search:results/0/vote_count=-1", "search:results/0/vote_average=1e300"}
        << true << QStringList{"Movie|votes == nil AND rating == nil|1"};
    QTest::newRow("rating negative and votes huge")
        << movie << QStringList{"search:results/0/vote_average=-1", "search:results/0/vote_count=1e300"}
        << true << QStringList{"Movie|votes == nil AND rating == nil|1"};
    // A value of the wrong type or out of range is stored as nil; null or a missing key, in the
    // rows below, gives 0 instead.
    QTest::newRow("votes and rating of the wrong type")
        << movie << QStringList{"search:results/0/vote_average=\"7\"", "search:results/0/vote_count=[1]"}
        << true << QStringList{"Movie|votes == nil AND rating == nil|1"};
    QTest::newRow("votes and rating null")
        << movie << QStringList{"search:results/0/vote_average=null", "search:results/0/vote_count=null"}
        << true << QStringList{"Movie|votes == 0 AND rating == 0|1"};
    QTest::newRow("votes and rating absent")
        << movie
        << QStringList{"search:results/0/vote_average=<absent>", "search:results/0/vote_count=<absent>"}
        << true << QStringList{"Movie|votes == 0 AND rating == 0|1"};
    // The budget is an exception: where other malformed numbers become nil, it becomes 0.
    QTest::newRow("budget malformed")
        << movie << QStringList{"details:budget=\"63000000\""} << true << QStringList{"Movie|budget == 0|1"};
    // Both bad orders become 0. The third row with 0 is the entry that has no order to begin with.
    QTest::newRow("cast order malformed")
        << movie << QStringList{"details:credits/cast/0/order=-1", "details:credits/cast/1/order=1e300"}
        << true << QStringList{"Cast|order == 0|3", "Cast|order < 0|0"};
    QTest::newRow("release year 99999")
        << movie << QStringList{"search:results/0/release_date=\"99999-01-01\""} << true
        << QStringList{"Movie|released == nil|1"};
    // One day before the earliest accepted year begins, to check the boundary itself.
    QTest::newRow("release before 1870")
        << movie << QStringList{"search:results/0/release_date=\"1869-12-31\""} << true
        << QStringList{"Movie|released == nil|1"};
    // Only a bare date is accepted; the time after it makes the whole value unusable.
    QTest::newRow("release date with time")
        << movie << QStringList{"search:results/0/release_date=\"2017-05-03T10:00:00Z\""} << true
        << QStringList{"Movie|released == nil|1"};
    QTest::newRow("flags and texts of the wrong type")
        << movie << QStringList{"details:adult=\"yes\"", "details:homepage=42", "details:imdb_id=[1]"} << true
        << QStringList{"Movie|adult == nil AND homepage == nil AND imdb_id == nil|1"};
    QTest::newRow("show counts out of range")
        << episode
        << QStringList{"show:number_of_seasons=-3", "show:number_of_episodes=1e300",
                       "show:external_ids/tvdb_id=0", "tvsearch:results/0/vote_average=-1",
                       "tvsearch:results/0/vote_count=-7"}
        << true
        << QStringList{"Show|number_of_seasons == nil AND number_of_episodes == nil AND tvdb_id == nil|1",
                       "Show|rating == nil AND votes == nil|1"};
    // A rating above 10, votes below 0, a day that February does not have, and a negative show
    // length as the last resort: each field stays empty, but the episode is stored.
    QTest::newRow("episode numbers out of range")
        << episode
        << QStringList{"season:episodes/1/vote_average=11", "season:episodes/1/vote_count=-4",
                       "season:episodes/1/air_date=\"2017-02-30\"", "show:episode_run_time=[-42]"}
        << true
        << QStringList{"Movie|rating == nil AND votes == nil AND released == nil AND length == nil|1"};
    // Counts just the countries that are linked to a title, because the row made by init() exists
    // in any case.
    QTest::newRow("origin country not a code") << episode << QStringList{"show:origin_country=[5,\"U S\"]"}
                                               << true << QStringList{"Country|ANY country_movies != nil|0"};

    // Texts.
    QTest::newRow("control characters in texts")
        << movie
        << QStringList{"details:title=\"Ma\\u0000trix\\u0007 DE\"",
                       "details:overview=\"Line\\u0001 one\\nLine two\""}
        << true << QStringList{"Movie|title == 'Matrix DE' AND overview == 'Line one\nLine two'|1"};
    // The text is kept and cut, not dropped; that it ends up within the bound is checked by
    // verifyCatalogSound().
    QTest::newRow("megabyte overview") << movie << QStringList{"details:overview=\"" + megabyte + "\""}
                                       << true << QStringList{"Movie|overview BEGINSWITH 'aaaa'|1"};
    // An image path has to be one name behind a slash. Both bad ones are refused, and the search
    // hit's paths stay.
    QTest::newRow("image path leaving its folder")
        << movie << QStringList{"details:poster_path=\"/../../x.jpg\"", "details:backdrop_path=\"/a/b.jpg\""}
        << true << QStringList{"Movie|poster == '/p550.jpg' AND backdrop == '/b550.jpg'|1"};
    // The search hit has a good title, yet nothing is stored: bytes that are not UTF-8 make the
    // whole details answer unreadable, not just this field.
    QTest::newRow("broken UTF-8 in a title")
        << movie << QStringList{"details:title=<invalid utf-8>"} << false << noMovie;

    // Whole answers.
    QTest::newRow("search truncated") << movie << QStringList{"search:=<truncated>"} << false << noMovie;
    QTest::newRow("details truncated") << movie << QStringList{"details:=<truncated>"} << false << noMovie;
    QTest::newRow("details error status") << movie << QStringList{"details:=<500>"} << false << noMovie;
    // The season answer is the last of three; when it is cut off, neither the Season nor an
    // episode is made.
    QTest::newRow("season truncated")
        << episode << QStringList{"season:=<truncated>"} << false << QStringList{"Season||0", "Movie||0"};
}

void TestMatch::malformedAnswers()
{
    QFETCH(QString, file);
    QFETCH(QStringList, edits);
    QFETCH(bool, matched);
    QFETCH(QStringList, checks);

    // The routes for both ways, with the good answer for each. The details use a star because one
    // row changes the movie's id.
    const QMap<QString, std::pair<QString, QJsonObject>> answers{
        {"search", {"/3/search/movie", searchAnswer({movieResult(603, "The Matrix")})}},
        {"details", {"/3/movie/*", movieDetails()}},
        {"tvsearch", {"/3/search/tv", searchAnswer({showResult()})}},
        {"show", {"/3/tv/1399", showDetails()}},
        {"season", {"/3/tv/1399/season/1", seasonAnswer()}},
    };
    QList<AnswerEdit> parsedEdits;
    for (const QString &edit : edits) {
        parsedEdits.append(parseEdit(edit));
        // Catches a misspelled answer name in the table; otherwise the edit would change nothing
        // and the row would test a good answer.
        QVERIFY2(answers.contains(parsedEdits.last().answer), qPrintable(edit));
    }
    // Serves all five answers, each with its own edits, so an unedited one works as usual.
    for (auto it = answers.begin(); it != answers.end(); ++it) {
        QList<AnswerEdit> own;
        for (const AnswerEdit &edit : parsedEdits) {
            if (edit.answer == it.key())
                own.append(edit);
        }
        m_server->addRoute("GET", it->first, editedAnswer(it->second, own));
    }

    routeByName(makeOp(), file);

    QCOMPARE(all<File>().first()->file_movie() != nullptr, matched);
    for (const QString &check : checks) {
        const QStringList parts = check.split(u'|');
        QCOMPARE(parts.size(), 3);
        // No row expects -1, so a count that was never taken cannot pass.
        int count = -1;
        m_context->performAndWait([&] {
            store::FetchRequest request(parts[0]);
            if (!parts[1].isEmpty())
                request.predicate = store::Predicate::format(parts[1]);
            count = int(m_context->countForFetchRequest(request));
        });
        QVERIFY2(count == parts[2].toInt(), qPrintable(QStringLiteral("%1: %2 rows").arg(check).arg(count)));
    }
    // On top of the row's own checks, the general rules have to hold for whatever was stored.
    verifyCatalogSound();
    if (!matched)
        QVERIFY2(!takeLog().isEmpty(), "an answer that matches nothing is logged");
    for (const QString &line : takeLog())
        QVERIFY2(!line.contains(kKey), qPrintable(line));
}

// Credits built to cost: texts far over the bound in many entries, jobs that differ only far into
// the text, and more entries than one answer may add. What is stored is bounded.
void TestMatch::hostileCreditsStoreBoundedValues_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("textChars");
    QTest::addColumn<int>("storedEntries");
    // 40 entries with texts of 70 * 1024 characters each: no entry may be lost, but each text has
    // to be cut.
    QTest::newRow("long texts in many entries") << 40 << 70 * 1024 << 40;
    // Seven entries above the limit, with texts of just 8 characters, so the number of entries is
    // what gets bounded here.
    QTest::newRow("more entries than one answer may add")
        << int(tmdb::maxListEntries) + 7 << 8 << int(tmdb::maxListEntries);
}

void TestMatch::hostileCreditsStoreBoundedValues()
{
    QFETCH(int, entries);
    QFETCH(int, textChars);
    QFETCH(int, storedEntries);
    // Each text differs from the others a little before the bound, so only a comparison that
    // reads that far tells two apart.
    const auto text = [textChars](char kind, int i) {
        QString t(textChars, QLatin1Char(kind));
        const QString mark = QStringLiteral("-%1-").arg(i);
        // Puts the mark at the end of a short text and about 100 characters before the bound in a
        // long one. With 8 characters and i = 12, "-12-" goes to index 4 and gives "nnnn-12-".
        // Placed later in a long text, the mark would be cut off and the names would become equal.
        const qsizetype at =
            qMax<qsizetype>(0, qMin<qsizetype>(textChars, tmdb::maxTextBytes - 100) - mark.size());
        t.replace(at, mark.size(), mark);
        return t;
    };
    QJsonArray cast, crew, genres;
    for (int i = 0; i < entries; ++i) {
        // Cast and crew use the same ids and names, so each Person is wanted twice; the count of
        // persons below shows that it is stored once.
        cast.append(QJsonObject{{"id", 100000 + i},
                                {"name", text('n', i)},
                                {"character", text('c', i)},
                                {"order", i},
                                {"credit_id", text('i', i)}});
        crew.append(QJsonObject{
            {"id", 100000 + i}, {"name", text('n', i)}, {"job", text('j', i)}, {"credit_id", text('k', i)}});
        genres.append(QJsonObject{{"id", 1 + i}, {"name", text('g', i)}});
    }
    // The rest of the answer stays as it is, so the match succeeds and the lists are the one
    // unusual thing.
    QJsonObject details = movieDetails();
    details.insert("credits", QJsonObject{{"cast", cast}, {"crew", crew}});
    details.insert("genres", genres);
    m_server->addJson(QStringLiteral("/3/search/movie"), searchAnswer({movieResult(603, "The Matrix")}));
    m_server->addJson(QStringLiteral("/3/movie/603"), details);
    routeByName(makeOp(), QStringLiteral("The.Matrix.1999.mkv"));

    const QList<Movie *> movies = all<Movie>();
    QCOMPARE(movies.size(), 1);
    QCOMPARE(movies.first()->movie_casts().size(), storedEntries);
    QCOMPARE(movies.first()->movie_crews().size(), storedEntries);
    QCOMPARE(movies.first()->movie_genres().size(), storedEntries);
    // As many persons as entries kept in one list, not twice that number.
    QCOMPARE(all<Person>().size(), storedEntries);
    // Every job stays its own row, found again by its whole (bounded) name.
    QCOMPARE(all<Job>().size(), storedEntries);
    // Counts UTF-8 bytes and not characters, because that is the unit of the bound.
    const auto bounded = [](const QString &t) {
        return !t.isEmpty() && t.toUtf8().size() <= tmdb::maxTextBytes;
    };
    for (Job *job : all<Job>())
        QVERIFY(bounded(job->name()));
    for (Person *person : all<Person>())
        QVERIFY(bounded(person->name()));
    for (Cast *c : movies.first()->movie_casts())
        QVERIFY(bounded(c->character()));
    for (Crew *c : movies.first()->movie_crews())
        QVERIFY(bounded(c->credit_id()));
    for (Genre *g : movies.first()->movie_genres())
        QVERIFY(bounded(g->name()));
    verifyCatalogSound();
    const QStringList log = takeLog();
    // When entries are dropped, the log has to say so; in the row that keeps all of its entries
    // there is nothing to report.
    if (storedEntries < entries)
        QVERIFY2(!log.filter(QStringLiteral("entries past the first")).isEmpty(),
                 qPrintable(log.join(u'\n')));
}

// Called by tests that serve damaged or oversized answers. A failed check returns from here and
// marks the test as failed, but the caller goes on.
void TestMatch::verifyCatalogSound()
{
    // For names and titles: something readable must be left after trimming, within the byte bound.
    const auto usable = [](const QString &text) {
        return !text.trimmed().isEmpty() && text.toUtf8().size() <= tmdb::maxTextBytes;
    };
    // For longer texts, which may be empty. Line feed and carriage return are allowed; other
    // characters below 0x20, tab and zero included, are not.
    const auto withinText = [](const QString &text) {
        for (const QChar c : text) {
            if ((c.unicode() < 0x20 && c != u'\n' && c != u'\r') || c.isNull())
                return false;
        }
        return text.toUtf8().size() <= tmdb::maxTextBytes;
    };
    // An invalid date means that none is stored, which is allowed; a stored one has to lie in the
    // accepted years.
    const auto yearOk = [](const QDateTime &d) {
        return !d.isValid() || (d.date().year() >= tmdb::minYear && d.date().year() <= tmdb::maxYear);
    };
    // An empty optional passes, since a refused number is stored as no value. It takes optionals
    // of whole numbers as well as of doubles.
    const auto rangeOk = [](const auto &v, double low, double high) {
        return !v || (*v >= low && *v <= high);
    };
    for (Movie *m : all<Movie>()) {
        QVERIFY2(usable(m->title()), qPrintable(m->title().left(40)));
        // A missing id counts as 0 and fails. This check therefore does not suit a catalog with
        // episodes stored without an id, as episodesAreFoundBySeasonAndNumber() makes them.
        QVERIFY(m->moviedb_id().value_or(0) > 0);
        QVERIFY(rangeOk(m->rating(), 0, 10));
        QVERIFY(rangeOk(m->votes(), 0, tmdb::maxCount));
        QVERIFY(rangeOk(m->length(), 0, tmdb::maxMinutes));
        QVERIFY(rangeOk(m->budget(), 0, double(tmdb::maxMoney)));
        QVERIFY(yearOk(m->released()));
        for (const QString &text : {m->original_title(), m->overview(), m->tagline(), m->homepage()})
            QVERIFY(withinText(text));
    }
    for (Show *s : all<Show>()) {
        QVERIFY(usable(s->title()));
        // The id is text here; toLongLong() gives 0 for text that is no number, so such an id
        // fails too.
        QVERIFY(s->id().toLongLong() > 0);
        QVERIFY(rangeOk(s->rating(), 0, 10));
        QVERIFY(rangeOk(s->votes(), 0, tmdb::maxCount));
        QVERIFY(rangeOk(s->number_of_seasons(), 0, tmdb::maxCount));
        QVERIFY(rangeOk(s->number_of_episodes(), 0, tmdb::maxCount));
        // Starts at 1, unlike the counts above: 0 is a proper count but not a proper id.
        QVERIFY(rangeOk(s->tvdb_id(), 1, double(tmdb::maxId)));
        QVERIFY(yearOk(s->first_air_date()) && yearOk(s->last_air_date()));
    }
    for (Season *s : all<Season>()) {
        QVERIFY(usable(s->title()));
        QVERIFY(s->id().toLongLong() > 0);
    }
    for (Person *p : all<Person>()) {
        QVERIFY(p->id().value_or(0) > 0);
        QVERIFY(usable(p->name()));
    }
    for (Cast *c : all<Cast>()) {
        // A credit without its person would be an entry that shows nobody, so the link is
        // required.
        QVERIFY(c->cast_person());
        // A missing order passes as 0; what must not be stored is a negative one.
        QVERIFY(c->order().value_or(0) >= 0);
    }
    for (Crew *c : all<Crew>())
        QVERIFY(c->crew_person() && c->crew_job() && usable(c->crew_job()->name()));
    for (Genre *g : all<Genre>())
        QVERIFY(g->id().toLongLong() > 0 && usable(g->name()));
    for (Company *c : all<Company>())
        QVERIFY(c->id().toLongLong() > 0 && usable(c->name()));
    for (Language *l : all<Language>())
        QVERIFY(!l->iso_639_1().isEmpty() && usable(l->name()));
}

QTEST_MAIN(TestMatch)
#include "tst_match.moc"
