// The catalog refresh against a fake TMDb: the refresh sheet, the manager and the movie, show,
// season and genre operations on the scan queue, their write rules, bad answers and cancelling.

#include "core/File.h"
#include "core/Genre.h"
#include "core/Location.h"
#include "core/Movie.h"
#include "core/QRVCommonState.h"
#include "core/Season.h"
#include "core/Show.h"
#include "platform/OperationQueue.h"
#include "platform/UserDefaults.h"
#include "resources/Resources.h"
#include "scanning/QRVRefreshDataManagerOperation.h"
#include "scanning/QRVRefreshOperations.h"
#include "scanning/QRVScan.h"
#include "scanning/QRVScanDelegate.h"
#include "store/Context.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/LogRecorder.h"
#include "tests/support/RecordingSleeper.h"
#include "tests/support/ScriptedPresenters.h"
#include "tests/support/TempHome.h"
#include "tests/support/catalog/CatalogBuilder.h"
#include "tests/support/scan/CatalogScan.h"
#include "views/sheets/CatalogRefreshOpener.h"
#include "views/sheets/QRVRefreshDataViewController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using testsupport::FakeHttpServer;
using testsupport::HttpAnswer;

namespace {

// Runs catalog refreshes end to end against a local fake HTTP server and checks what was asked
// for, what was stored and what the scan delegate was told. A typical test inserts rows through
// the helpers, saves the main context, registers answers and starts a run through the scan or the
// sheet. It then reads the results from the same context after the merge, or through a second
// context on the same store. The server and the user defaults are shared by the whole class, while
// init opens a new store, sleeper and sheet opener for each test. A run has to be over before
// cleanup closes the store under it.
QDateTime day(int y, int m, int d)
{
    // The two-argument constructor means local time, so the expected air date is local midnight of
    // that day and not UTC midnight.
    return QDateTime(QDate(y, m, d), QTime(0, 0));
}

// What TMDb answers for a movie in a language ("en" or "de").
QJsonObject movieAnswer(int id, const QString &language)
{
    // Anything other than "de" is answered in English, so a request with a wrong language shows up
    // as an "EN" text in the stored row.
    const QString tag = language == QLatin1String("de") ? QStringLiteral("DE") : QStringLiteral("EN");
    // Id and language are worked into the texts so that a stored value tells which answer it came
    // from: 949 in "de" gives "Title 949 DE" and "/p949DE.jpg". Budget 1000 and rating 7.5 differ
    // from the 5 and 1.0 that insertMovie stores, so a write can be told from a kept value.
    return QJsonObject{{"id", id},
                       {"title", QStringLiteral("Title %1 %2").arg(id).arg(tag)},
                       {"original_title", QStringLiteral("Original %1").arg(id)},
                       {"overview", QStringLiteral("Overview %1 %2").arg(id).arg(tag)},
                       {"tagline", QStringLiteral("Tagline %1").arg(tag)},
                       {"adult", false},
                       {"runtime", 120},
                       {"budget", 1000},
                       {"homepage", "https://example.org"},
                       {"imdb_id", QStringLiteral("tt%1").arg(id)},
                       {"backdrop_path", "/b.jpg"},
                       {"poster_path", QStringLiteral("/p%1%2.jpg").arg(id).arg(tag)},
                       {"vote_average", 7.5}};
}

} // namespace

// Qt Test runs the private slots in the order they are declared. init and cleanup surround each
// test function and, where a _data slot exists, each of its rows, so rows share no catalog.
class TestRefresh : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void refreshInASecondLanguageChangesTextsAndNoFile();
    void movieWriteRules_data();
    void movieWriteRules();
    void showAndSeasonWriteRules();
    void updateMissingWritesOnlyEmptyAttributes();
    void updateMissingForShowsAndSeasons();
    void badAnswersKeepTheRowAndTheRunGoesOn_data();
    void badAnswersKeepTheRowAndTheRunGoesOn();
    void cancelledRunLeavesEveryRowOldOrNew();
    void largeRunFeedsTheQueueAsItDrains_data();
    void largeRunFeedsTheQueueAsItDrains();
    void nothingToRefreshShowsNothing();
    void sheetOffersTheActionsAndEstimates();
    void sheetStartQueuesTheRun();
    void durationText_data();
    void durationText();

private:
    Movie *insertMovie(int tmdbId, const QString &title, const QString &overview);
    void insertShow();
    void runRefresh(bool movies, bool shows, bool genres, bool overwrite, const QString &language);
    void serveMovies(const QString &language);
    QMap<QString, QVariant> fileSnapshot();

    testsupport::TempHome m_home;
    // Created once in initTestCase and kept for the whole class, because the defaults hold its
    // base URL.
    std::unique_ptr<FakeHttpServer> m_server;
    testsupport::CatalogScan m_run;
    store::Context *m_context = nullptr; // the catalog's main context
    // Built on the scan owned by m_run, so it has to go before m_run is closed.
    std::unique_ptr<CatalogRefreshOpener> m_refresh;
    // Records the pauses the operations ask for. Tests read them through waits(), in milliseconds,
    // instead of measuring time.
    std::unique_ptr<RecordingSleeper> m_sleeper;
    Location *m_location = nullptr;
    // Counts up so that each init opens a file name of its own in the shared home: refresh1.db3,
    // refresh2.db3 and so on.
    int m_storeNumber = 0;
};

void TestRefresh::initTestCase()
{
    QVERIFY(m_home.isValid());
    resources::init();
    testsupport::installLogRecorder();
    m_server = std::make_unique<FakeHttpServer>();
    // The server has to exist by now, since its base URL is what sends the refresh to it.
    UserDefaults::standard()->setObject(QStringLiteral("tmdbApiHost"), m_server->baseUrl().toString());
    // The bad-answer test searches the log for this same text, so both places have to change
    // together.
    UserDefaults::standard()->setObject(QStringLiteral("tmdbApiKey"),
                                        QStringLiteral("0123456789abcdef0123456789abcdef"));
}

void TestRefresh::init()
{
    // The server outlives the single test. Tests compare total request counts, such as 6 or 2000,
    // which hold only if requests and handlers of the previous test are gone.
    m_server->reset();
    m_sleeper = std::make_unique<RecordingSleeper>();
    QVERIFY2(m_run.open(m_home.filePath(QStringLiteral("refresh%1.db3").arg(++m_storeNumber))),
             qPrintable(m_run.error()));
    m_context = m_run.context();
    m_refresh = std::make_unique<CatalogRefreshOpener>(m_run.scan());
    m_location = m_run.catalog().location(QStringLiteral("Library"));
    // A fixed id in place of a generated one, saved with the location before a test adds files
    // that refer to it.
    m_location->setId(QStringLiteral("LOC-1"));
    QVERIFY(m_context->save());
    // Drops what opening the store has logged, so a later takeLog returns lines of the test
    // itself.
    testsupport::takeLog();
}

void TestRefresh::cleanup()
{
    // Teardown runs against the order of init: the opener uses the scan, and m_context belongs to
    // m_run, so both are let go before the store closes.
    m_refresh.reset();
    m_context = nullptr;
    m_run.close();
    m_sleeper.reset();
    // The timeout is static and the "timeout" row lowers it to 300 ms. Setting it back here, not
    // in the test, also covers a test that ended early on a failed check.
    QRVRefreshOperation::setRequestTimeoutMs(30000);
}

Movie *TestRefresh::insertMovie(int tmdbId, const QString &title, const QString &overview)
{
    Movie *movie = m_run.catalog().movie(title);
    movie->setId(QStringLiteral("M-%1").arg(tmdbId));
    movie->setMoviedb_id(tmdbId);
    // A null string leaves the attribute unset, which is how tests make a movie that "update
    // missing" picks up. An empty but non-null string would be stored.
    if (!overview.isNull())
        movie->setOverview(overview);
    movie->setTagline(QStringLiteral("old tagline"));
    movie->setBudget(5);
    movie->setRating(1.0);
    // The file is there to show that a refresh leaves file rows alone; fileSnapshot reads it
    // before and after the run.
    File *file = m_run.catalog().file(QStringLiteral("%1.mkv").arg(title), movie, m_location);
    file->setId(QStringLiteral("F-%1").arg(tmdbId));
    file->setPath(QStringLiteral("file:///media/%1.mkv").arg(tmdbId));
    file->setSize(1234);
    return movie;
}

// Adds one show with one season and two episodes, and leaves saving to the caller. The season and
// its episodes get no overview, so they count as incomplete for "update missing" even while the
// show has one.
void TestRefresh::insertShow()
{
    Show *show = m_run.catalog().show(QStringLiteral("Lost"));
    // The show's row id is also its TMDb id, as the request path /3/tv/4607 shows. Movies and
    // episodes keep theirs in moviedb_id instead.
    show->setId(QStringLiteral("4607"));
    show->setOverview(QStringLiteral("Survivors."));
    show->setTvdb_id(73739);
    show->setVotes(10);
    Season *season = m_run.catalog().season(show, 1, QStringLiteral("14041"));
    season->setTitle(QStringLiteral("Season 1"));
    for (int e = 1; e <= 2; ++e) {
        Movie *episode = m_run.catalog().episode(season, e, QStringLiteral("Episode %1").arg(e));
        episode->setId(QStringLiteral("E-%1").arg(e));
        // Episodes 1 and 2 get 1001 and 1002. The season answers use these ids to say which
        // episode a name belongs to.
        episode->setMoviedb_id(1000 + e);
        File *file = m_run.catalog().file(QStringLiteral("Lost.S01E0%1.mkv").arg(e), episode, m_location);
        file->setId(QStringLiteral("F-E%1").arg(e));
        file->setPath(QStringLiteral("file:///media/Lost.S01E0%1.mkv").arg(e));
    }
    // A genre the user has hidden. Its id 18 appears in both genre lists of the language test,
    // which checks that renaming keeps the flag.
    m_run.catalog().genre(QStringLiteral("Drama"), QStringLiteral("18"))->setHide(true);
}

// Answers any movie id with one wildcard handler. A test that needs another answer for one movie
// adds a route for its exact path as well.
void TestRefresh::serveMovies(const QString &language)
{
    m_server->addHandler(
        "GET", QStringLiteral("/3/movie/*"), [language](const testsupport::RecordedRequest &r) {
            // The leading slash makes section 0 empty, so "/3/movie/949" splits into "", "3",
            // "movie" and "949", and the id is section 3.
            const int id = r.path.section(u'/', 3, 3).toInt();
            // The requested language is compared, not assumed. A request without it, or with a
            // different one, gets English texts and fails the test that expects "DE".
            return HttpAnswer::json(movieAnswer(id, r.queryValue("language") == language ? language : "en"));
        });
}

// Starts a run directly on the scan and returns when it has ended and its changes have reached the
// main context. Callers can then read the Movie and Show objects they already hold.
void TestRefresh::runRefresh(bool movies, bool shows, bool genres, bool overwrite, const QString &language)
{
    // The delegate adds up completed runs, so the wait is for one more than before and not for a
    // fixed number.
    const int before = m_run.delegate().completed;
    m_run.scan()->startRefresh(movies, shows, genres, overwrite, language);
    QTRY_COMPARE_WITH_TIMEOUT(m_run.delegate().completed, before + 1, 30000);
    QCOMPARE(m_run.scan()->operationCount(), 0);
    // The last save's merge reaches the main context on the next turn.
    QTRY_VERIFY(!m_run.scan()->progressTimerIsActive());
    // Lets the queued merge be delivered. Without this turn of the event loop the checks could
    // still see the old values in m_context.
    QCoreApplication::processEvents();
}

// Flattens the file rows into a map that two calls can compare as a whole. For one movie the keys
// are "F-949.name", "F-949.path" and so on, plus "F-949.title" with the id of the linked movie.
QMap<QString, QVariant> TestRefresh::fileSnapshot()
{
    QMap<QString, QVariant> snapshot;
    // A new context on the same coordinator holds none of the objects m_context has already
    // loaded, so the snapshot does not depend on their state.
    store::Context fresh(store::Context::MainQueue, m_run.catalog().coordinator());
    for (File *file : fresh.fetch<File>(store::FetchRequest(File::entityName()))) {
        for (const char *key : {"name", "path", "size", "created"})
            snapshot.insert(file->id() + QLatin1Char('.') + QLatin1String(key),
                            file->value(QLatin1String(key)));
        // Stores the link as an id, with an empty string for no movie, so a file moved to another
        // movie or cut loose changes the snapshot.
        snapshot.insert(file->id() + QStringLiteral(".title"),
                        file->file_movie() ? file->file_movie()->id() : QString());
    }
    return snapshot;
}

// The broadest test: movies, a show, a season, episodes and genres in one overwriting run in
// German, with the file rows compared before and after.
void TestRefresh::refreshInASecondLanguageChangesTextsAndNoFile()
{
    insertMovie(949, QStringLiteral("Heat"), QStringLiteral("Old overview"));
    insertMovie(348, QStringLiteral("Alien"), QStringLiteral("Old overview"));
    insertShow();
    QVERIFY(m_context->save());
    // Taken after the save, because the snapshot reads through another context.
    const QMap<QString, QVariant> filesBefore = fileSnapshot();

    serveMovies(QStringLiteral("de"));
    // Carries a tvdb_id of 0 on purpose, to be checked against the stored 73739.
    m_server->addJson(QStringLiteral("/3/tv/4607"),
                      QJsonObject{{"id", 4607},
                                  {"name", "Verschollen"},
                                  {"overview", "Überlebende."},
                                  {"vote_count", 99},
                                  {"external_ids", QJsonObject{{"imdb_id", "tt0411008"}, {"tvdb_id", 0}}}});
    m_server->addJson(
        QStringLiteral("/3/tv/4607/season/1"),
        QJsonObject{{"id", 14041},
                    {"season_number", 1},
                    {"name", "Staffel 1"},
                    {"overview", "Die erste Staffel."},
                    {"episodes", QJsonArray{QJsonObject{{"id", 1001}, {"name", "Pilot, Teil 1"}},
                                            QJsonObject{{"id", 1002}, {"name", "Pilot, Teil 2"}}}}});
    // Id 18 has one name here and another in the tv list, so the stored name tells which list was
    // applied last. Id 80 is new to the catalog and gets inserted; 81 has an empty name and does
    // not.
    m_server->addJson(QStringLiteral("/3/genre/movie/list"),
                      QJsonObject{{"genres", QJsonArray{QJsonObject{{"id", 18}, {"name", "Drama (Film)"}},
                                                        QJsonObject{{"id", 80}, {"name", "Krimi"}},
                                                        QJsonObject{{"id", 81}, {"name", ""}}}}});
    m_server->addJson(QStringLiteral("/3/genre/tv/list"),
                      QJsonObject{{"genres", QJsonArray{QJsonObject{{"id", 18}, {"name", "Drama"}}}}});

    runRefresh(true, true, true, true, QStringLiteral("de"));

    // Four kinds of data are refreshed, yet the delegate hears of one run with one start and one
    // end.
    QCOMPARE(m_run.delegate().started, 1);
    QCOMPARE(m_run.delegate().statuses.first(), QStringLiteral("Updating localized data\u2026"));
    QCOMPARE(m_run.delegate().statuses.last(), QStringLiteral("Update completed"));
    QCOMPARE(m_run.delegate().ends, QList<QRVScanEnd>{QRVScanEnd::Completed});
    // The progress has to arrive exactly at its maximum, so steps announced and steps done must
    // agree.
    QCOMPARE(m_run.delegate().value, m_run.delegate().maximum);
    // Genres first, then movies, show, season; every request in the run's language, 0.5 s apart.
    const QList<testsupport::RecordedRequest> requests = m_server->requests();
    // Two genre lists, two movies, one show and one season. The episodes need no request, as their
    // texts come inside the season answer.
    QCOMPARE(requests.size(), 6);
    QCOMPARE(requests.first().path, QStringLiteral("/3/genre/movie/list"));
    QCOMPARE(requests.at(1).path, QStringLiteral("/3/genre/tv/list"));
    for (const auto &request : requests)
        QCOMPARE(request.queryValue("language"), QStringLiteral("de"));
    // Four pauses for six requests, so the number of pauses is not simply the number of requests.
    QCOMPARE(m_sleeper->waits().count(QRVRefreshOperation::RequestPauseMs), 4);

    for (Movie *movie : m_context->fetch<Movie>(store::FetchRequest(Movie::entityName()))) {
        // Episodes are Movie rows too, told apart by their episode number. Their titles come from
        // the season answer and are checked further down.
        if (movie->episode_number())
            continue;
        QCOMPARE(movie->title(), QStringLiteral("Title %1 DE").arg(*movie->moviedb_id()));
        QCOMPARE(movie->overview(), QStringLiteral("Overview %1 DE").arg(*movie->moviedb_id()));
        QCOMPARE(movie->budget(), std::optional<qint64>(1000));
    }
    const Show *show = m_context->fetch<Show>(store::FetchRequest(Show::entityName())).first();
    QCOMPARE(show->title(), QStringLiteral("Verschollen"));
    // The clean title is renewed together with the title; a stale one would still read "Lost".
    QCOMPARE(show->clean_title(), QStringLiteral("Verschollen"));
    QCOMPARE(show->overview(), QStringLiteral("Überlebende."));
    QCOMPARE(show->votes(), std::optional<qint64>(99));
    QCOMPARE(show->tvdb_id(), std::optional<qint64>(73739)); // 0 is no id
    const Season *season = m_context->fetch<Season>(store::FetchRequest(Season::entityName())).first();
    QCOMPARE(season->title(), QStringLiteral("Staffel 1"));
    QCOMPARE(season->overview(), QStringLiteral("Die erste Staffel."));
    QStringList episodes;
    for (Movie *episode : season->season_movies())
        episodes << episode->title();
    // Sorted so that the check does not depend on the order in which the season returns its
    // episodes.
    episodes.sort();
    QCOMPARE(episodes, (QStringList{"Pilot, Teil 1", "Pilot, Teil 2"}));
    // The tv list comes last; an empty name renames nothing and inserts nothing; the hide flag stays.
    QStringList genres;
    // Builds one text per genre, such as "18=Drama/hidden", so that id, name and flag are checked
    // together. An unset flag counts as visible.
    for (Genre *genre : m_context->fetch<Genre>(store::FetchRequest(Genre::entityName())))
        genres << genre->id() + u'=' + genre->name() + (genre->hide().value_or(false) ? "/hidden" : "");
    genres.sort();
    QCOMPARE(genres, (QStringList{"18=Drama/hidden", "80=Krimi"}));

    QCOMPARE(fileSnapshot(), filesBefore);
}

// Each row changes one key of an otherwise good answer and names the field and value expected
// afterwards. Null, a wrong type or a number out of range keeps the old value, while a key that is
// left out clears the field or sets it to 0.
void TestRefresh::movieWriteRules_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value"); // undefined: the key is left out
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("tagline null keeps")
        << "tagline" << QJsonValue(QJsonValue::Null) << "tagline" << QVariant(QStringLiteral("old tagline"));
    // An invalid QVariant as the expected value means that the field must be empty afterwards.
    QTest::newRow("tagline absent clears")
        << "tagline" << QJsonValue(QJsonValue::Undefined) << "tagline" << QVariant();
    // For a movie an empty overview replaces the old one. Shows differ: showAndSeasonWriteRules
    // expects the old text to stay.
    QTest::newRow("overview empty is stored")
        << "overview" << QJsonValue(QString("")) << "overview" << QVariant(QString(""));
    QTest::newRow("budget null keeps")
        << "budget" << QJsonValue(QJsonValue::Null) << "budget" << QVariant(qint64(5));
    QTest::newRow("rating null keeps")
        << "vote_average" << QJsonValue(QJsonValue::Null) << "rating" << QVariant(1.0);
    // Absent and null are different cases: left out, the budget goes from 5 to 0; sent as null, it
    // stays 5.
    QTest::newRow("budget absent is 0")
        << "budget" << QJsonValue(QJsonValue::Undefined) << "budget" << QVariant(qint64(0));
    QTest::newRow("budget as text keeps")
        << "budget" << QJsonValue(QString("lots")) << "budget" << QVariant(qint64(5));
    QTest::newRow("budget negative keeps") << "budget" << QJsonValue(-5) << "budget" << QVariant(qint64(5));
    // A valid JSON number can still be unusable as a rating; the stored 1.0 has to survive it.
    QTest::newRow("rating huge keeps") << "vote_average" << QJsonValue(1e300) << "rating" << QVariant(1.0);
    QTest::newRow("rating negative keeps") << "vote_average" << QJsonValue(-1) << "rating" << QVariant(1.0);
}

// Runs one row of the table: insert the movie, change one key of the answer, refresh with
// overwrite and compare one field.
void TestRefresh::movieWriteRules()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);
    Movie *movie = insertMovie(949, QStringLiteral("Heat"), QStringLiteral("Old"));
    QVERIFY(m_context->save());
    QJsonObject answer = movieAnswer(949, QStringLiteral("en"));
    // Undefined cannot stand in a JSON answer, so this case is made by removing the key.
    if (value.isUndefined())
        answer.remove(key);
    else
        answer.insert(key, value);
    m_server->addJson(QStringLiteral("/3/movie/949"), answer);
    runRefresh(true, false, false, true, QStringLiteral("en"));
    // Shows that the answer was accepted. Without this check a "keeps" row would also pass if the
    // whole answer had been skipped.
    QCOMPARE(movie->title(), QStringLiteral("Title 949 EN"));
    const QVariant stored = movie->value(field);
    // "Empty" may come back as an invalid or as a null QVariant, and both are accepted. Other
    // values are compared in the type the row expects, so a number is not compared as text.
    if (!expected.isValid())
        QVERIFY2(!stored.isValid() || stored.isNull(), qPrintable(stored.toString()));
    else if (expected.typeId() == QMetaType::Double)
        QCOMPARE(stored.toDouble(), expected.toDouble());
    else if (expected.typeId() == QMetaType::LongLong)
        QCOMPARE(stored.toLongLong(), expected.toLongLong());
    else
        QCOMPARE(stored.toString(), expected.toString());
}

// Checks the rules for shows and seasons, which differ from those for movies: an empty overview
// keeps the old text, and episodes are matched by their TMDb id only where that id is unique.
void TestRefresh::showAndSeasonWriteRules()
{
    insertShow();
    // An episode of another show with the same TMDb id as episode 1: that id is ambiguous.
    auto *twin = m_context->insert<Movie>();
    twin->setId(QStringLiteral("TWIN"));
    twin->setMoviedb_id(1001);
    twin->setEpisode_number(9);
    twin->setTitle(QStringLiteral("Twin"));
    QVERIFY(m_context->save());
    // Leaves out vote_count and external_ids, and gives one date that is only a year, to cover
    // absent and malformed values in one answer.
    m_server->addJson(QStringLiteral("/3/tv/4607"), QJsonObject{{"id", 4607},
                                                                {"name", "The Lost"},
                                                                {"overview", ""},
                                                                {"last_air_date", "2019"},
                                                                {"first_air_date", "2004-09-22"}});
    m_server->addJson(QStringLiteral("/3/tv/4607/season/1"),
                      QJsonObject{{"id", 14041},
                                  {"name", QJsonValue::Null},
                                  {"episodes", QJsonArray{QJsonObject{{"id", 1001}, {"name", "New 1"}},
                                                          QJsonObject{{"id", 1002}, {"name", "New 2"}}}}});
    runRefresh(false, true, false, true, QStringLiteral("en"));
    const Show *show = m_context->fetch<Show>(store::FetchRequest(Show::entityName())).first();
    QCOMPARE(show->title(), QStringLiteral("The Lost"));
    // The leading article is dropped for the clean title: "The Lost" becomes "Lost".
    QCOMPARE(show->clean_title(), QStringLiteral("Lost"));
    QCOMPARE(show->overview(), QStringLiteral("Survivors.")); // an empty string keeps it
    QCOMPARE(show->votes(), std::optional<qint64>(0));        // an absent number is 0
    QVERIFY(!show->last_air_date().isValid());                // "2019" is no date
    QCOMPARE(show->first_air_date(), day(2004, 9, 22));
    // With no external_ids in the answer the stored id stays, unlike the absent vote count, which
    // becomes 0.
    QCOMPARE(show->tvdb_id(), std::optional<qint64>(73739));
    // Looks the episode up by row id, because its TMDb id now also matches the twin.
    const QList<Movie *> first = m_context->fetch<Movie>([] {
        store::FetchRequest r(Movie::entityName());
        r.predicate = store::Predicate::format(QStringLiteral("id == 'E-1'"));
        return r;
    }());
    QCOMPARE(first.first()->title(), QStringLiteral("Episode 1")); // ambiguous id: skipped
    const QList<Movie *> second = m_context->fetch<Movie>([] {
        store::FetchRequest r(Movie::entityName());
        r.predicate = store::Predicate::format(QStringLiteral("id == 'E-2'"));
        return r;
    }());
    // Its sibling was skipped, yet this episode is renamed: an ambiguous id affects the one entry
    // and not the rest of the season.
    QCOMPARE(second.first()->title(), QStringLiteral("New 2"));
    QCOMPARE(second.first()->movie_season()->title(), QStringLiteral("Season 1")); // null name keeps
}

// Without overwrite, a missing overview decides which movies are asked for, and within such a
// movie the attributes that already have a value are left as they are.
void TestRefresh::updateMissingWritesOnlyEmptyAttributes()
{
    Movie *missing = insertMovie(949, QStringLiteral("Heat (my title)"), QString());
    // Empties the tagline that insertMovie has set, so that a second empty attribute is there to
    // be filled.
    missing->setTagline(QString());
    // This movie has no length either, but its overview is present, so it is not asked for.
    Movie *complete = insertMovie(348, QStringLiteral("Alien"), QStringLiteral("Has one"));
    QVERIFY(m_context->save());
    serveMovies(QStringLiteral("de"));
    runRefresh(true, false, false, false, QStringLiteral("de"));
    // Only the movie without an overview is asked for.
    QCOMPARE(m_server->requestCount(QStringLiteral("/3/movie/949")), 1);
    QCOMPARE(m_server->requestCount(QStringLiteral("/3/movie/348")), 0);
    QCOMPARE(missing->title(), QStringLiteral("Heat (my title)"));
    QCOMPARE(missing->overview(), QStringLiteral("Overview 949 DE"));
    QCOMPARE(missing->tagline(), QStringLiteral("Tagline DE"));
    // The answer says 1000, but 5 is a value and stays. The length was unset and is filled from
    // the answer's runtime of 120.
    QCOMPARE(missing->budget(), std::optional<qint64>(5));
    QCOMPARE(missing->length(), std::optional<qint64>(120));
    QCOMPARE(complete->title(), QStringLiteral("Alien"));
}

// "Update missing" writes only the empty attributes of shows, seasons and episodes too.
void TestRefresh::updateMissingForShowsAndSeasons()
{
    insertShow();
    QVERIFY(m_context->save());
    Show *show = m_context->fetch<Show>(store::FetchRequest(Show::entityName())).first();
    // insertShow gives the show an overview. Emptying it leaves the show incomplete, with title,
    // votes and tvdb_id still set to prove that they are kept.
    show->setOverview(QString());
    QVERIFY(m_context->save());
    // Offers a different value for each attribute that is already set, so a wrong overwrite would
    // show: 99 votes against 10, and tvdb_id 5 against 73739.
    m_server->addJson(QStringLiteral("/3/tv/4607"),
                      QJsonObject{{"id", 4607},
                                  {"name", "Verschollen"},
                                  {"overview", "Überlebende."},
                                  {"vote_count", 99},
                                  {"external_ids", QJsonObject{{"tvdb_id", 5}}}});
    m_server->addJson(
        QStringLiteral("/3/tv/4607/season/1"),
        QJsonObject{{"id", 14041},
                    {"season_number", 1},
                    {"name", "Staffel 1"},
                    {"overview", "Das erste Jahr."},
                    {"episodes",
                     QJsonArray{QJsonObject{{"id", 1001}, {"name", "Neu 1"}, {"overview", "Folge eins."}}}}});
    runRefresh(false, true, false, false, QStringLiteral("de"));
    QCOMPARE(m_server->requestCount(QStringLiteral("/3/tv/4607")), 1);
    QCOMPARE(m_server->requestCount(QStringLiteral("/3/tv/4607/season/1")), 1);
    QCOMPARE(show->title(), QStringLiteral("Lost"));
    QCOMPARE(show->overview(), QStringLiteral("Überlebende."));
    QCOMPARE(show->votes(), std::optional<qint64>(10));
    QCOMPARE(show->tvdb_id(), std::optional<qint64>(73739));
    const Season *season = show->show_seasons().first();
    // The season had a title but no overview, so the same answer leaves the one and fills the
    // other. The episode below follows the same rule.
    QCOMPARE(season->title(), QStringLiteral("Season 1"));
    QCOMPARE(season->overview(), QStringLiteral("Das erste Jahr."));
    const QList<Movie *> episodes = m_context->fetch<Movie>([] {
        store::FetchRequest r(Movie::entityName());
        r.predicate = store::Predicate::format(QStringLiteral("id == 'E-1'"));
        return r;
    }());
    QCOMPARE(episodes.first()->title(), QStringLiteral("Episode 1"));
    QCOMPARE(episodes.first()->overview(), QStringLiteral("Folge eins."));
}

// The number selects the answer in the switch of the test, and the text is the reason that must
// appear in the log.
void TestRefresh::badAnswersKeepTheRowAndTheRunGoesOn_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("logged");
    QTest::newRow("not JSON") << 0 << "the answer is not a JSON object";
    QTest::newRow("401 bad key") << 1 << "HTTP status 401";
    QTest::newRow("404 removed title") << 2 << "HTTP status 404";
    QTest::newRow("429 with Retry-After") << 3 << "HTTP 429";
    QTest::newRow("timeout") << 4 << "no answer";
    QTest::newRow("answer without a title") << 5 << "does not describe it";
}

// One movie gets a bad answer and the other a good one in the same run. The bad one must keep its
// old texts and be logged, and the good one must still be refreshed.
void TestRefresh::badAnswersKeepTheRowAndTheRunGoesOn()
{
    QFETCH(int, kind);
    QFETCH(QString, logged);
    Movie *bad = insertMovie(949, QStringLiteral("Heat"), QStringLiteral("Old"));
    Movie *good = insertMovie(348, QStringLiteral("Alien"), QStringLiteral("Old"));
    QVERIFY(m_context->save());
    // Serves both movies; the exact route added in the switch then has to take the place of this
    // one for 949.
    serveMovies(QStringLiteral("en"));
    const QString path = QStringLiteral("/3/movie/949");
    switch (kind) {
    case 0:
        m_server->addRoute("GET", path, HttpAnswer::bytes("<html>busy</html>", "text/html"));
        break;
    case 1:
        m_server->addRoute("GET", path, HttpAnswer::json(QByteArray(R"({"status_code":7})"), 401));
        break;
    case 2:
        m_server->addRoute("GET", path, HttpAnswer::json(QByteArray(R"({"status_code":34})"), 404));
        break;
    case 3:
        // The header asks for 3 seconds, which the end of the test looks for as a recorded wait of
        // 3000 ms.
        m_server->addRoute("GET", path, HttpAnswer::plain(429, {}, {{"Retry-After", "3"}}));
        break;
    case 4:
        // The answer comes after 1500 ms, well past this limit of 300 ms, so the request runs into
        // the timeout. cleanup restores the usual limit.
        QRVRefreshOperation::setRequestTimeoutMs(300);
        m_server->addRoute("GET", path, HttpAnswer::json(movieAnswer(949, "en")).withDelay(1500));
        break;
    case 5: {
        // Valid JSON with the right id, but no title: an answer of this kind is refused as a
        // whole, so the overview and tagline it does contain must not be written.
        QJsonObject answer = movieAnswer(949, "en");
        answer.remove("title");
        m_server->addRoute("GET", path, HttpAnswer::json(answer));
        break;
    }
    }
    // Clears the log so that the search below sees lines from this run and none from the setup.
    testsupport::takeLog();
    runRefresh(true, false, false, true, QStringLiteral("en"));
    QCOMPARE(bad->title(), QStringLiteral("Heat"));
    QCOMPARE(bad->overview(), QStringLiteral("Old"));
    QCOMPARE(bad->tagline(), QStringLiteral("old tagline"));
    QCOMPARE(good->title(), QStringLiteral("Title 348 EN"));
    const QString log = testsupport::takeLog().join(u'\n');
    QVERIFY2(log.contains(QStringLiteral("Refresh of movie \u201CHeat\u201D (TMDb id 949) skipped")),
             qPrintable(log));
    QVERIFY2(log.contains(logged), qPrintable(log));
    // The key is part of the requests, and no log line about a failed one may repeat it.
    QVERIFY(!log.contains(QStringLiteral("0123456789abcdef0123456789abcdef")));
    if (kind == 3)
        QVERIFY(m_sleeper->waits().contains(3000));
}

// Cancels a run midway and checks each row in the store: its texts are either completely new or
// completely old, never a mix.
void TestRefresh::cancelledRunLeavesEveryRowOldOrNew()
{
    QList<Movie *> movies;
    for (int i = 0; i < 8; ++i)
        movies << insertMovie(100 + i, QStringLiteral("Old %1").arg(i), QStringLiteral("Old overview"));
    QVERIFY(m_context->save());
    // The delay of 150 ms per answer keeps the run going long enough to be cancelled; eight movies
    // need at least 1.2 seconds if asked one after another.
    m_server->addHandler("GET", QStringLiteral("/3/movie/*"), [](const testsupport::RecordedRequest &r) {
        return HttpAnswer::json(movieAnswer(r.path.section(u'/', 3, 3).toInt(), "en")).withDelay(150);
    });
    const int before = m_run.delegate().completed;
    m_run.scan()->startRefresh(true, false, false, true, QStringLiteral("en"));
    // By the third request earlier movies have had their answers, so at least one new row can be
    // expected, while most of the eight are still to come.
    QVERIFY(m_server->waitForRequests(QStringLiteral("/3/movie/"), 3, 10000));
    m_run.scan()->cancelFileScan();
    QTRY_COMPARE_WITH_TIMEOUT(m_run.delegate().completed, before + 1, 20000);
    // The run says that it was cancelled, never that it completed.
    QCOMPARE(m_run.delegate().statuses.last(), QStringLiteral("Update cancelled"));
    QCOMPARE(m_run.delegate().ends.last(), QRVScanEnd::Cancelled);
    QCoreApplication::processEvents();

    // Reads through a new context, so the rows are judged by what was saved and not by objects the
    // test already holds.
    store::Context fresh(store::Context::MainQueue, m_run.catalog().coordinator());
    int refreshed = 0;
    for (Movie *movie : fresh.fetch<Movie>(store::FetchRequest(Movie::entityName()))) {
        const QString id = QString::number(*movie->moviedb_id());
        // The title decides which state the row claims to be in; overview and tagline then have to
        // agree with it.
        const bool isNew = movie->title() == QStringLiteral("Title %1 EN").arg(id);
        if (isNew) {
            ++refreshed;
            QCOMPARE(movie->overview(), QStringLiteral("Overview %1 EN").arg(id));
            QCOMPARE(movie->tagline(), QStringLiteral("Tagline EN"));
        } else {
            QVERIFY(movie->title().startsWith(QLatin1String("Old ")));
            QCOMPARE(movie->overview(), QStringLiteral("Old overview"));
            QCOMPARE(movie->tagline(), QStringLiteral("old tagline"));
        }
    }
    // The bounds prove that the cancel fell inside the run: something was written, something was
    // not, and some movies were not even asked for.
    QVERIFY(refreshed >= 1);
    QVERIFY(refreshed < movies.size());
    QVERIFY(m_server->requestCount() < movies.size());
}

void TestRefresh::largeRunFeedsTheQueueAsItDrains_data()
{
    QTest::addColumn<int>("stopAt"); // the request during which the run is stopped; 0: none
    QTest::newRow("whole run") << 0;
    // Well inside the 2000 titles, so there are operations both behind and ahead of the stop.
    QTest::newRow("stopped midway") << 700;
}

// A run over a few thousand titles hands the queue its operations as it drains, in their order,
// never more waiting than the manager's look-ahead; a stop ends it at once, and the titles not
// yet asked for are never asked for.
void TestRefresh::largeRunFeedsTheQueueAsItDrains()
{
    QFETCH(int, stopAt);
    constexpr int titles = 2000;
    for (int i = 0; i < titles; ++i)
        insertMovie(10000 + i, QStringLiteral("Old %1").arg(i), QStringLiteral("Old overview"));
    QVERIFY(m_context->save());
    OperationQueue *queue = m_run.scan()->queue();
    QRVScan *scan = m_run.scan();
    // Atomic because the handler that writes them need not run on the thread that reads them. The
    // handler holds references to these locals, so no request may reach it after the test returns.
    std::atomic<int> mostQueued{0}, asked{0};
    std::atomic<bool> inOrder{true};
    m_server->addHandler("GET", QStringLiteral("/3/movie/*"),
                         [&, stopAt](const testsupport::RecordedRequest &r) {
                             const int id = r.path.section(u'/', 3, 3).toInt();
                             const int n = ++asked;
                             // Movie ids were given out in insertion order from 10000, so request
                             // n must ask for 10000 + n - 1: the first for 10000, the 700th for
                             // 10699.
                             if (id != 10000 + n - 1)
                                 inOrder = false;
                             // Sampled at each request, while the operation that sent it is still
                             // in the queue. The highest sample is compared with the look-ahead
                             // below.
                             const int queued = int(queue->operations().size());
                             if (queued > mostQueued)
                                 mostQueued = queued;
                             const HttpAnswer answer = HttpAnswer::json(movieAnswer(id, "en"));
                             if (n != stopAt)
                                 return answer;
                             // The stop aborts this request: its answer would come too late.
                             scan->cancelFileScan();
                             // The delay of 20 seconds makes sure that the answer cannot win
                             // against the cancel, so title 700 stays old.
                             return answer.withDelay(20000);
                         });
    const int before = m_run.delegate().completed;
    scan->startRefresh(true, false, false, true, QStringLiteral("en"));
    QTRY_COMPARE_WITH_TIMEOUT(m_run.delegate().completed, before + 1, 60000);
    QCOMPARE(scan->operationCount(), 0);
    QTRY_VERIFY(!scan->progressTimerIsActive());
    QCoreApplication::processEvents();

    // The one running and those waiting.
    QVERIFY2(mostQueued <= QRVRefreshDataManagerOperation::LookAhead + 1,
             qPrintable(QString::number(mostQueued)));
    QVERIFY(inOrder);
    QCOMPARE(m_run.delegate().statuses.first(), QStringLiteral("Updating localized data\u2026"));
    QCOMPARE(m_run.delegate().statuses.last(),
             stopAt ? QStringLiteral("Update cancelled") : QStringLiteral("Update completed"));
    // After a stop at 700 the count is exactly 700: the request that was aborted is included and
    // none follows it.
    QCOMPARE(m_server->requestCount(), stopAt ? stopAt : titles);
    store::Context fresh(store::Context::MainQueue, m_run.catalog().coordinator());
    int refreshed = 0;
    for (Movie *movie : fresh.fetch<Movie>(store::FetchRequest(Movie::entityName())))
        if (movie->title() == QStringLiteral("Title %1 EN").arg(*movie->moviedb_id()))
            ++refreshed;
    // Every title asked for before the stop was written.
    QCOMPARE(refreshed, stopAt ? stopAt - 1 : titles);
}

// With an empty store and no genres requested there is no work. The run must then end without a
// start, a status text or a progress timer, and must not leave the busy flag set.
void TestRefresh::nothingToRefreshShowsNothing()
{
    // The flag is shared by the whole process. Earlier tests may have left it set, since no main
    // window runs here.
    QRVCommon::State::setScanningIsBusy(false); // the main window clears it at the end of a run
    m_run.scan()->startRefresh(true, true, false, false, QStringLiteral("en"));
    QTRY_COMPARE(m_run.scan()->operationCount(), 0);
    // Nothing is expected to happen, so there is no signal to wait for. The short wait gives a
    // late status or start the chance to show itself.
    QTest::qWait(100);
    QCOMPARE(m_run.delegate().started, 0);
    QVERIFY(m_run.delegate().statuses.isEmpty());
    QVERIFY(!m_run.scan()->progressTimerIsActive());
    QVERIFY(!QRVCommon::State::scanningIsBusy());
}

// Opens the sheet without starting a run and checks its action list, its time estimates, which
// controls are enabled and what it keeps when opened again.
void TestRefresh::sheetOffersTheActionsAndEstimates()
{
    // Nine movies, the first three without an overview: the estimates below are for 9 when
    // overwriting and for 3 when filling gaps.
    for (int i = 0; i < 9; ++i)
        insertMovie(200 + i, QStringLiteral("M%1").arg(i), i < 3 ? QString() : QStringLiteral("x"));
    QVERIFY(m_context->save());
    QWidget window;
    window.show();
    UserDefaults::standard()->setBool(QStringLiteral("metadataUseSecondaryLanguage"), true);
    UserDefaults::standard()->setString(QStringLiteral("metadataSecondaryLanguage"), QStringLiteral("pb"));
    // "xx" has no language name to show, so the item repeats the code itself, while "pb" is shown
    // as a form of Portuguese.
    UserDefaults::standard()->setString(QStringLiteral("metadataPrimaryLanguage"), QStringLiteral("xx"));
    m_refresh->refreshCatalog(&window);
    QRVRefreshDataViewController *sheet = m_refresh->refreshWindowsController();
    QVERIFY(sheet && sheet->isVisible());
    QComboBox *actions = sheet->actionType();
    QCOMPARE(actions->count(), 3);
    QCOMPARE(actions->itemText(0), QStringLiteral("Overwrite all localized data in xx"));
    QCOMPARE(actions->itemText(1), QStringLiteral("Update missing localized data in xx"));
    QVERIFY(actions->itemText(2).startsWith(QLatin1String("Update missing localized data in Portuguese")));

    sheet->updateShows()->setChecked(false);
    sheet->updateGenres()->setChecked(false);
    // The estimate arrives through a signal, so the test waits for that before it reads the text.
    QSignalSpy estimated(sheet, &QRVRefreshDataViewController::estimateUpdated);
    sheet->updateControls();
    QTRY_VERIFY(estimated.count() >= 1);
    // Nine requests at half a second each make 4.5 seconds, shown as 4.
    QCOMPARE(sheet->estimationField()->text(), QStringLiteral("Estimated update time: 4 seconds"));

    // Missing only: 3 movies; the genre box is off and disabled but still counts its 4 requests.
    sheet->updateGenres()->setChecked(true);
    actions->setCurrentIndex(1);
    QVERIFY(!sheet->updateGenres()->isEnabled());
    // Forgets the earlier signals, so that the wait below ends on a new estimate and not on one
    // already counted.
    estimated.clear();
    QTRY_VERIFY(estimated.count() >= 1);
    // Three movies and four genre requests make 7, and 7 times half a second is 3.5, shown as 3.
    QCOMPARE(sheet->estimationField()->text(), QStringLiteral("Estimated update time: 3 seconds"));
    sheet->updateMovies()->setChecked(false);
    // Movies and shows are off, and the genre box, though still checked, is disabled for this
    // action, so there is nothing to start.
    QVERIFY(!sheet->startButton()->isEnabled());
    actions->setCurrentIndex(0);
    QVERIFY(sheet->startButton()->isEnabled()); // genres alone, with action 0
    sheet->cancel();
    QVERIFY(!sheet->isVisible());
    QCOMPARE(m_run.scan()->operationCount(), 0);

    // Without the secondary language: two items, and the boxes keep their states.
    UserDefaults::standard()->setBool(QStringLiteral("metadataUseSecondaryLanguage"), false);
    UserDefaults::standard()->setString(QStringLiteral("metadataPrimaryLanguage"), QStringLiteral("en"));
    m_refresh->refreshCatalog(&window);
    // The same sheet object is filled again on reopening: the pointer from the first opening is
    // still used, and the movie box is still off from above.
    QCOMPARE(sheet->actionType()->count(), 2);
    QCOMPARE(sheet->actionType()->itemText(0), QStringLiteral("Overwrite all localized data in English"));
    QVERIFY(!sheet->updateMovies()->isChecked());
    sheet->cancel();
    // Defaults outlive the test, so the language codes are removed again; the switch for the
    // second language is already off.
    UserDefaults::standard()->removeObject(QStringLiteral("metadataSecondaryLanguage"));
    UserDefaults::standard()->removeObject(QStringLiteral("metadataPrimaryLanguage"));
}

// Covers the way from the Start button to the stored row, then tries to open the sheet while
// another run is working.
void TestRefresh::sheetStartQueuesTheRun()
{
    // The null overview matters: with "update missing" a complete movie would not be asked for and
    // no run would be seen.
    insertMovie(949, QStringLiteral("Heat"), QString());
    QVERIFY(m_context->save());
    serveMovies(QStringLiteral("en"));
    QWidget window;
    window.show();
    m_refresh->refreshCatalog(&window);
    QRVRefreshDataViewController *sheet = m_refresh->refreshWindowsController();
    sheet->updateMovies()->setChecked(true);
    sheet->updateShows()->setChecked(false);
    sheet->actionType()->setCurrentIndex(QRVRefreshActionUpdateMissing);
    QTest::mouseClick(sheet->startButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_run.delegate().completed, 1, 20000);
    QCOMPARE(m_server->requestCount(QStringLiteral("/3/movie/949")), 1);
    // No genre list is fetched for this action, whatever the state of the genre box, which the
    // test does not set.
    QCOMPARE(m_server->requestCount(QStringLiteral("/3/genre/movie/list")), 0);
    // This run was not started through runRefresh, so the test has to wait for the merge itself by
    // fetching until the new text appears.
    QTRY_COMPARE(m_context->fetch<Movie>(store::FetchRequest(Movie::entityName())).first()->overview(),
                 QStringLiteral("Overview 949 EN"));

    // While the queue works the sheet is refused with the still-running alert.
    m_server->addRoute("GET", QStringLiteral("/3/movie/949"),
                       HttpAnswer::json(movieAnswer(949, "en")).withDelay(800));
    // Overwrites, because the movie is complete by now. The delay of 800 ms keeps the queue
    // occupied while the sheet is asked for.
    m_run.scan()->startRefresh(true, false, false, true, QStringLiteral("en"));
    QTRY_VERIFY(m_run.scan()->operationCount() > 0);
    ScriptedAlertPresenter alerts;
    // Queued before the call, since refreshCatalog shows the alert and needs its answer before it
    // returns.
    alerts.enqueueAnswer(1000);
    m_refresh->refreshCatalog(&window);
    QCOMPARE(alerts.shown().size(), 1);
    QVERIFY(alerts.shown().first().alert.messageText.startsWith(
        QLatin1String("A scan operation is still running")));
    QVERIFY(!sheet->isVisible());
    // Lets the second run finish, so that cleanup does not close the store while it is still
    // working.
    QTRY_COMPARE_WITH_TIMEOUT(m_run.delegate().completed, 2, 20000);
}

// Parts that are zero are left out, except that zero seconds as a whole is still written. One
// takes the singular: 3600 gives "1 hour" and 65 gives "1 minute, 5 seconds".
void TestRefresh::durationText_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "0 seconds";
    QTest::newRow("one") << qint64(1) << "1 second";
    QTest::newRow("minute and seconds") << qint64(65) << "1 minute, 5 seconds";
    // 7322 is 2 × 3600 + 2 × 60 + 2, so all three parts appear.
    QTest::newRow("hours") << qint64(7322) << "2 hours, 2 minutes, 2 seconds";
    QTest::newRow("whole hour") << qint64(3600) << "1 hour";
}

void TestRefresh::durationText()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(QRVRefreshDataViewController::durationText(seconds), text);
}

// Creates the application object that the widgets in the sheet tests need. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestRefresh)
#include "tst_refresh.moc"
