// The manual match sheet against a fake TMDb: the result list while a phrase is typed, and a match
// by hand of a wrongly matched movie and of an unmatched episode file, which must leave the catalog
// as a fresh scan of that file would.

#include "core/Cast.h"
#include "core/File.h"
#include "core/Genre.h"
#include "core/Location.h"
#include "core/Movie.h"
#include "core/QRVCommonState.h"
#include "core/Season.h"
#include "core/Show.h"
#include "mediaread/QRVAVAssetReader.h"
#include "platform/Bookmark.h"
#include "platform/UserDefaults.h"
#include "scanning/MediaReader.h"
#include "scanning/QRVFileMatch.h"
#include "store/Context.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/LogRecorder.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/RecordingSleeper.h"
#include "tests/support/ScriptedPresenters.h"
#include "tests/support/TempHome.h"
#include "tests/support/catalog/CatalogBuilder.h"
#include "tmdb/QRVCommonTMDb.h"
#include "views/sheets/QRVFileMatchViewController.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <memory>

using testsupport::FakeHttpServer;
using testsupport::HttpAnswer;
using testsupport::MediaFixtures;

// Runs the manual match sheet on a temporary catalog against a local server that plays TMDb.
// Before a test, init() clears the kept TMDb results, opens a new store and registers searches and
// details for one movie and one show; a test may then replace a route to make it slow or failing.
// Most tests insert and save a file, open the sheet, wait for matchListUpdated, select a row and
// call performMatch(). The outcome is read from the finished code or the alert, from the main
// context and, where it matters, from a second context on the same store.
Q_DECLARE_METATYPE(testsupport::HttpAnswer)

namespace {

// Wraps results as a search answer of a single page.
QJsonObject searchAnswer(const QJsonArray &results)
{
    return QJsonObject{{"page", 1}, {"results", results}};
}

// Builds one entry of a credits list. The caller names the field that tells the part played: with
// the key "character" and the value "Hanna" the entry gets "character": "Hanna", as cast entries
// need.
QJsonObject credit(int id, const QString &name, const QString &key, const QString &value)
{
    return QJsonObject{{"id", id}, {"name", name}, {key, value}, {"order", 0}, {"credit_id", "c"}};
}

} // namespace

class TestMatchSheet : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void rowsFromAnswers_data();
    void rowsFromAnswers();
    void typingFastKeepsTheListOfTheLastPhrase();
    void movieMatchActsOnTheChosenRow_data();
    void movieMatchActsOnTheChosenRow();
    void episodeMatchOfAnUnmatchedFile();
    void failedMatchKeepsTheOldTitleAndSaysWhy_data();
    void failedMatchKeepsTheOldTitleAndSaysWhy();
    void returnWithSeveralRowsSelectedDoesNothing();
    void cancelEndsWithZeroAndChangesNothing();
    void cancelDuringAMatchStopsIt();
    void loadingShowsWhileTheDetailsLoad();
    void phraseFromMetadata_data();
    void phraseFromMetadata();
    void sheetReadsTheTagsThroughTheMediaReader_data();
    void sheetReadsTheTagsThroughTheMediaReader();

private:
    File *insertFile(const QString &name);
    Movie *insertMovie(qint64 tmdbId, const QString &title);
    void openSheet(File *file);
    // Fetches from the main context of the current store. Without a predicate it gives every
    // object of the type, which the tests use to show that nothing was added.
    template <class T> QList<T *> all(const QString &predicate = QString(), const QVariantList &args = {})
    {
        return m_catalog.all<T>(predicate, args);
    }

    testsupport::TempHome m_home;
    std::unique_ptr<FakeHttpServer> m_server;
    testsupport::TestCatalog m_catalog;
    store::Context *m_context = nullptr; // the catalog's main context
    std::unique_ptr<QRVFileMatchViewController> m_sheet;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    // Made before the sheet and dropped after it, so it is in place for the sheet's whole life.
    std::unique_ptr<RecordingSleeper> m_sleeper;
    QWidget *m_window = nullptr;
    Location *m_location = nullptr;
    int m_storeNumber = 0;
};

// Sets what holds for the whole run: the server, the defaults that send TMDb requests to it, and
// the connected state. The server outlives the single tests, so the host default stays valid.
void TestMatchSheet::initTestCase()
{
    QVERIFY(m_home.isValid());
    testsupport::installLogRecorder();
    m_server = std::make_unique<FakeHttpServer>();
    UserDefaults::standard()->setObject(QStringLiteral("tmdbApiHost"), m_server->baseUrl().toString());
    UserDefaults::standard()->setObject(QStringLiteral("tmdbApiKey"),
                                        QStringLiteral("0123456789abcdef0123456789abcdef"));
    QRVCommon::State::setConnected(true);
}

void TestMatchSheet::init()
{
    m_server->reset();
    m_sleeper = std::make_unique<RecordingSleeper>();
    // The last TMDb results are kept outside the sheet and the store, so they would survive into
    // the next test. A show kept from a successful match could then hide the 404 that a later test
    // sets up for the same show.
    QRVCommon::TMDb::setLastTVShowSearchResult({}, QString());
    QRVCommon::TMDb::setLastTVShowData({}, QString());
    QRVCommon::TMDb::setLastSeasonData({}, QString());
    QVERIFY2(m_catalog.open(m_home.filePath(QStringLiteral("sheet%1.db3").arg(++m_storeNumber))),
             qPrintable(m_catalog.error()));
    m_context = m_catalog.context();
    // Files and movies are linked to this location, and its id is handed to the sheet together
    // with the file's.
    m_location = m_catalog.location(QStringLiteral("Library"));
    m_location->setId(QStringLiteral("LOC-1"));
    QVERIFY(m_context->save());

    m_window = new QWidget;
    m_window->resize(800, 600);
    m_window->show();
    m_sheet = std::make_unique<QRVFileMatchViewController>(m_context);
    m_tester = std::make_unique<QAbstractItemModelTester>(m_sheet->matchResultController());

    // Movie searches: the result order differs by language, as TMDb's may.
    m_server->addHandler("GET", QStringLiteral("/3/search/movie"), [](const testsupport::RecordedRequest &r) {
        const QJsonObject wave{{"id", 111}, {"title", "Heat Wave"}, {"release_date", "2010-01-01"}};
        const QJsonObject heat{{"id", 949},
                               {"title", "Heat"},
                               {"release_date", "1995-12-15"},
                               {"vote_average", 7.9},
                               {"vote_count", 100}};
        // The order decides what a row number means: with "de" row 1 is Heat (949), in any other
        // language row 1 is Heat Wave (111). A match that searched again and reused the row would
        // pick the wrong movie.
        const bool german = r.queryValue("language") == QLatin1String("de");
        return HttpAnswer::json(searchAnswer(german ? QJsonArray{wave, heat} : QJsonArray{heat, wave}));
    });
    // Details are served for 949 only. The budget, runtime, genre and cast here are what a
    // successful match has to store.
    m_server->addJson(
        QStringLiteral("/3/movie/949"),
        QJsonObject{
            {"id", 949},
            {"title", "Heat"},
            {"overview", "A crew of thieves."},
            {"runtime", 170},
            {"budget", 60000000},
            {"genres", QJsonArray{QJsonObject{{"id", 80}, {"name", "Crime"}}}},
            {"credits", QJsonObject{{"cast", QJsonArray{credit(1158, "Al Pacino", "character", "Hanna")}},
                                    {"crew", QJsonArray{}}}}});
    // Two shows fit the phrase, but only 4607 has a route for season 1, episode 2. Show 999
    // therefore gives no episode and no row.
    m_server->addJson(
        QStringLiteral("/3/search/tv"),
        searchAnswer({QJsonObject{{"id", 4607}, {"name", "Lost"}, {"first_air_date", "2004-09-22"}},
                      QJsonObject{{"id", 999}, {"name", "Lost Kids"}}}));
    // This answer names episode 1002 "Pilot (2)", while the season answer below names it "E2". The
    // differing titles tell which of the two a row or a stored episode came from.
    m_server->addJson(QStringLiteral("/3/tv/4607/season/1/episode/2"),
                      QJsonObject{{"id", 1002}, {"name", "Pilot (2)"}, {"episode_number", 2}});
    // Supplies what an episode takes from its show: the genre and the running time of 42 minutes,
    // next to the TVDB id stored with the show.
    m_server->addJson(QStringLiteral("/3/tv/4607"),
                      QJsonObject{{"id", 4607},
                                  {"name", "Lost"},
                                  {"overview", "Survivors."},
                                  {"external_ids", QJsonObject{{"imdb_id", "tt0411008"}, {"tvdb_id", 73739}}},
                                  {"genres", QJsonArray{QJsonObject{{"id", 18}, {"name", "Drama"}}}},
                                  {"episode_run_time", QJsonArray{42}}});
    // Gives episodes 1 to 3 the ids 1001 to 1003 and the names E1 to E3.
    QJsonArray episodes;
    for (int e = 1; e <= 3; ++e)
        episodes.append(
            QJsonObject{{"id", 1000 + e}, {"episode_number", e}, {"name", QStringLiteral("E%1").arg(e)}});
    m_server->addJson(QStringLiteral("/3/tv/4607/season/1"),
                      QJsonObject{{"id", 14041}, {"name", "Season 1"}, {"episodes", episodes}});
    testsupport::takeLog();
}

// Tester, sheet and window go first, since they use the context. Pending events run while the
// store is still open, and only then is the catalog closed.
void TestMatchSheet::cleanup()
{
    m_tester.reset();
    m_sheet.reset();
    delete m_window;
    m_window = nullptr;
    QCoreApplication::processEvents();
    m_context = nullptr;
    m_catalog.close();
    m_sleeper.reset();
    // Put back here and not in the test that sets "de", because cleanup() also runs after a failed
    // check. A language left behind would turn the order of the movie rows for later tests.
    UserDefaults::standard()->setString(QStringLiteral("metadataPrimaryLanguage"), QString());
}

// Adds a file without a title in the test's location. The id comes from the name, so names must
// differ within a test. Nothing is saved: the caller saves once its links are set.
File *TestMatchSheet::insertFile(const QString &name)
{
    File *file = m_catalog.file(name, nullptr, m_location);
    file->setId(QStringLiteral("F-") + name);
    file->setPath(QStringLiteral("file:///media/") + name);
    return file;
}

// Adds a movie of the test's location; the caller saves. The budget of 1 is far from the 60000000
// in the served details, so the two cannot be mistaken for each other.
Movie *TestMatchSheet::insertMovie(qint64 tmdbId, const QString &title)
{
    Movie *movie = m_catalog.movie(title);
    movie->setId(QStringLiteral("M-%1").arg(tmdbId));
    movie->setMoviedb_id(tmdbId);
    movie->setBudget(1);
    movie->addMovie_locationsObject(m_location);
    return movie;
}

// Opens the sheet on a saved file and waits for the first result list, which comes from the phrase
// the sheet makes itself. More than one update is accepted. A test that then types a phrase needs
// a spy of its own.
void TestMatchSheet::openSheet(File *file)
{
    QSignalSpy updated(m_sheet.get(), &QRVFileMatchViewController::matchListUpdated);
    m_sheet->setFile(file->name(), file->id(), m_location->id());
    m_sheet->setParentWindow(m_window);
    m_sheet->beginSheet();
    QVERIFY(m_sheet->isVisible());
    QCOMPARE(m_sheet->fileNameField()->text(),
             QStringLiteral("Match \u201C%1\u201D with a title").arg(file->name()));
    QTRY_VERIFY(updated.count() >= 1);
}

void TestMatchSheet::rowsFromAnswers_data()
{
    QTest::addColumn<QString>("phrase");
    QTest::addColumn<QStringList>("rows"); // title|year|show|episode

    // A movie leaves the show and episode cells empty, hence the two bars at the end.
    QTest::newRow("movie search") << "Heat 1995" << QStringList{"Heat|1995||", "Heat Wave|2010||"};
    // The year 2004 can only come from the show's first air date, as the episode answer carries no
    // date.
    QTest::newRow("tv search, one episode per show that has it")
        << "Lost S01E02" << QStringList{"Pilot (2)|2004|Lost|S01E02"};
}

// The movie search is replaced by four results, of which two must become rows: the one without an
// id and the one with an empty title are left out. The table is compared as text, one string per
// row with its cells joined by bars.
void TestMatchSheet::rowsFromAnswers()
{
    QFETCH(QString, phrase);
    QFETCH(QStringList, rows);
    // A row without an id and rows with odd dates are handled as well.
    m_server->addRoute("GET", QStringLiteral("/3/search/movie"),
                       HttpAnswer::json(searchAnswer(
                           {QJsonObject{{"id", 949}, {"title", "Heat"}, {"release_date", "1995-12-15"}},
                            QJsonObject{{"title", "No id"}},
                            QJsonObject{{"id", 111}, {"title", "Heat Wave"}, {"release_date", "2010-01-01"}},
                            QJsonObject{{"id", 5}, {"title", ""}}})));
    File *file = insertFile(QStringLiteral("x.mkv"));
    QVERIFY(m_context->save());
    openSheet(file);
    // A new spy, because the update of the opening search has been counted already and must not
    // pass for the one of the typed phrase.
    QSignalSpy updated(m_sheet.get(), &QRVFileMatchViewController::matchListUpdated);
    m_sheet->searchPhraseField()->setText(phrase);
    m_sheet->updateMatchList();
    QTRY_VERIFY(updated.count() >= 1);
    QRVFileMatchModel *model = m_sheet->matchResultController();
    QStringList shown;
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model->columnCount(); ++c)
            cells << model->index(r, c).data().toString();
        shown << cells.join(u'|');
    }
    QCOMPARE(shown, rows);
    if (phrase.contains(QLatin1String("S01E02"))) {
        // The show without that episode (404) was asked too, and gives no row.
        QCOMPARE(m_server->requestCount(QStringLiteral("/3/tv/999/season/1/episode/2")), 1);
    }
}

void TestMatchSheet::typingFastKeepsTheListOfTheLastPhrase()
{
    // The first phrase's answer comes late; it must not replace the list of the last phrase.
    m_server->addHandler("GET", QStringLiteral("/3/search/movie"), [](const testsupport::RecordedRequest &r) {
        // The title repeats the phrase, so a row shows which search it came from: "alien" gives id
        // 15 and "aliens" id 16.
        const QString q = r.queryValue("query");
        const QJsonArray results{QJsonObject{{"id", q.size() + 10}, {"title", q}}};
        HttpAnswer answer = HttpAnswer::json(searchAnswer(results));
        return q == QLatin1String("alien") ? answer.withDelay(600) : answer;
    });
    File *file = insertFile(QStringLiteral("x.mkv"));
    QVERIFY(m_context->save());
    openSheet(file);
    QLineEdit *field = m_sheet->searchPhraseField();
    field->clear();
    QTest::keyClicks(field, QStringLiteral("alien"));
    // The search made on opening is the first request, so the second proves that the typed phrase
    // is on its way before the next key is pressed.
    QVERIFY(m_server->waitForRequests(QStringLiteral("/3/search/movie"), 2));
    QTest::keyClicks(field, QStringLiteral("s"));
    QTRY_COMPARE(m_sheet->matchResultController()->rowCount(), 1);
    // The row count alone proves little, since the opening search also gives one row. The title
    // shows that the list now belongs to the last phrase.
    QTRY_COMPARE(m_sheet->matchResultController()->at(0).movieName, QStringLiteral("aliens"));
    // The answer for "alien" is held back 600 ms, so it has arrived by the end of this wait and
    // must have left the list alone.
    QTest::qWait(900); // past the late answer
    QCOMPARE(m_sheet->matchResultController()->rowCount(), 1);
    QCOMPARE(m_sheet->matchResultController()->at(0).movieName, QStringLiteral("aliens"));
}

void TestMatchSheet::movieMatchActsOnTheChosenRow_data()
{
    QTest::addColumn<bool>("oldTitleHasOtherFile");
    QTest::newRow("old title held by this file only") << false;
    QTest::newRow("old title held by another file too") << true;
}

// Matches a file that hangs on the wrong movie and compares the catalog with what a scan would
// store. The two data rows differ in whether the wrong movie still has a file afterwards.
void TestMatchSheet::movieMatchActsOnTheChosenRow()
{
    QFETCH(bool, oldTitleHasOtherFile);
    // The list is searched in German, the operation searches in English: another order.
    UserDefaults::standard()->setString(QStringLiteral("metadataPrimaryLanguage"), QStringLiteral("de"));
    File *file = insertFile(QStringLiteral("Heat.1995.mkv"));
    Movie *wrong = insertMovie(111, QStringLiteral("Heat Wave"));
    // A Trakt listing date must not keep the old title in the catalog once its last file has moved
    // away.
    wrong->setTrakt_listed_at(QDateTime::currentDateTime());
    file->setFile_movie(wrong);
    if (oldTitleHasOtherFile)
        insertFile(QStringLiteral("Heat.Wave.mkv"))->setFile_movie(wrong);
    QVERIFY(m_context->save());
    // The match may delete the old movie, so its id is kept and the object itself is not touched
    // afterwards.
    const store::ObjectID wrongId = wrong->objectID();

    openSheet(file);
    QRVFileMatchModel *model = m_sheet->matchResultController();
    QCOMPARE(model->rowCount(), 2);
    // In the German order Heat is the second row. Were the operation to go by position in an
    // English search, it would end at Heat Wave.
    QCOMPARE(model->at(1).movieId, QStringLiteral("949"));
    m_sheet->searchResultTableView()->selectRow(1);
    // Forgets the requests recorded so far but keeps the routes. The zero count of movie searches
    // below therefore speaks of the match alone: it works from the chosen id.
    m_server->clear();
    QSignalSpy finished(m_sheet.get(), &QDialog::finished);
    m_sheet->performMatch();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    QCOMPARE(finished.first().first().toInt(), 1);
    QCOMPARE(m_server->requestCount(QStringLiteral("/3/search/movie")), 0);

    // What a fresh scan of Heat.1995.mkv would have stored.
    QVERIFY(!m_context->hasChanges());
    const QList<Movie *> heat = all<Movie>(QStringLiteral("moviedb_id == 949"));
    QCOMPARE(heat.size(), 1);
    QCOMPARE(file->file_movie(), heat.first());
    QCOMPARE(heat.first()->title(), QStringLiteral("Heat"));
    // Budget, length, genre and cast are not part of the search result, so they prove that the
    // details were loaded and stored.
    QCOMPARE(heat.first()->budget(), std::optional<qint64>(60000000));
    QCOMPARE(heat.first()->length(), std::optional<qint64>(170));
    QCOMPARE(heat.first()->movie_genres().size(), 1);
    QCOMPARE(heat.first()->movie_casts().size(), 1);
    QVERIFY(heat.first()->movie_locations().contains(m_location));
    // The old title goes only when no file holds it any more.
    QCOMPARE(m_context->existingObjectWithID(wrongId) != nullptr, oldTitleHasOtherFile);

    // The store has it, not only the main context.
    store::Context fresh(store::Context::MainQueue, m_catalog.coordinator());
    store::FetchRequest request(File::entityName());
    request.predicate = store::Predicate::format(QStringLiteral("id == %@"), {file->id()});
    const QList<File *> stored = fresh.fetch<File>(request);
    QCOMPARE(stored.size(), 1);
    QVERIFY(stored.first()->file_movie());
    QCOMPARE(stored.first()->file_movie()->moviedb_id(), std::optional<qint64>(949));
}

// The file name says nothing of a season or an episode, so the phrase is typed by hand. The match
// must then create the whole chain of episode, season and show, and link the file to the episode.
void TestMatchSheet::episodeMatchOfAnUnmatchedFile()
{
    File *file = insertFile(QStringLiteral("lost-pilot-part-two.mkv"));
    QVERIFY(m_context->save());
    openSheet(file);
    QSignalSpy updated(m_sheet.get(), &QRVFileMatchViewController::matchListUpdated);
    m_sheet->searchPhraseField()->setText(QStringLiteral("Lost S01E02"));
    m_sheet->updateMatchList();
    QTRY_VERIFY(updated.count() >= 1);
    QCOMPARE(m_sheet->matchResultController()->rowCount(), 1);
    m_sheet->searchResultTableView()->selectRow(0);
    QSignalSpy finished(m_sheet.get(), &QDialog::finished);
    m_sheet->performMatch();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    QCOMPARE(finished.first().first().toInt(), 1);

    Movie *episode = file->file_movie();
    QVERIFY(episode);
    QCOMPARE(episode->moviedb_id(), std::optional<qint64>(1002));
    QCOMPARE(episode->episode_number(), std::optional<qint64>(2));
    // The stored title is the one of the season answer, not the "Pilot (2)" seen in the result
    // row.
    QCOMPARE(episode->title(), QStringLiteral("E2"));
    // The episode answers carry no running time; the 42 minutes come from the show.
    QCOMPARE(episode->length(), std::optional<qint64>(42));
    QVERIFY(episode->movie_season());
    QCOMPARE(episode->movie_season()->number(), std::optional<qint64>(1));
    Show *show = episode->movie_season()->season_show();
    QVERIFY(show);
    QCOMPARE(show->id(), QStringLiteral("4607"));
    QCOMPARE(show->tvdb_id(), std::optional<qint64>(73739));
    QCOMPARE(episode->movie_genres().size(), 1);
    QVERIFY(!m_context->hasChanges());
}

// Each row breaks one request of the match and names the reason the alert must give. The movie
// rows fail at the movie's details, the others at the show or, after the show has been loaded, at
// its season.
void TestMatchSheet::failedMatchKeepsTheOldTitleAndSaysWhy_data()
{
    QTest::addColumn<bool>("episode");
    QTest::addColumn<QString>("failingPath");
    QTest::addColumn<HttpAnswer>("answer");
    QTest::addColumn<QString>("reason");
    const QByteArray error = R"({"status_code":34,"status_message":"Not found","success":false})";
    QTest::newRow("movie details 404")
        << false << "/3/movie/949" << HttpAnswer::json(error, 404) << "TMDb has no such entry (HTTP 404).";
    QTest::newRow("movie details 401")
        << false << "/3/movie/949" << HttpAnswer::json(error, 401)
        << "TMDb refused the request: the API key was not accepted (HTTP 401).";
    // The reason ends at the bracket because the rest depends on the network error; the test looks
    // for it anywhere in the text.
    QTest::newRow("movie details, no answer")
        << false << "/3/movie/949" << HttpAnswer::dropped() << "TMDb could not be reached (";
    QTest::newRow("show details 404")
        << true << "/3/tv/4607" << HttpAnswer::json(error, 404) << "TMDb has no such entry (HTTP 404).";
    QTest::newRow("season, no answer")
        << true << "/3/tv/4607/season/1" << HttpAnswer::dropped() << "TMDb could not be reached (";
}

void TestMatchSheet::failedMatchKeepsTheOldTitleAndSaysWhy()
{
    QFETCH(bool, episode);
    QFETCH(QString, failingPath);
    QFETCH(HttpAnswer, answer);
    QFETCH(QString, reason);
    File *file = insertFile(QStringLiteral("Heat.1995.mkv"));
    Movie *old = insertMovie(111, QStringLiteral("Heat Wave"));
    file->setFile_movie(old);
    QVERIFY(m_context->save());
    // Replaces the good answer from init() for the one path that has to fail. The searches use
    // other paths, so the result list still fills.
    m_server->addRoute("GET", failingPath, answer);

    openSheet(file);
    // The list made from the file name holds movies, so the episode rows need a typed phrase
    // first.
    if (episode) {
        QSignalSpy updated(m_sheet.get(), &QRVFileMatchViewController::matchListUpdated);
        m_sheet->searchPhraseField()->setText(QStringLiteral("Lost S01E02"));
        m_sheet->updateMatchList();
        QTRY_VERIFY(updated.count() >= 1);
    }
    QRVFileMatchModel *model = m_sheet->matchResultController();
    // The row is looked up by id, so the test does not depend on the order of the results. For an
    // episode row movieId holds the id of the show, which is why 4607 is sought here and not 1002.
    int row = -1;
    for (int r = 0; r < model->rowCount(); ++r) {
        if (model->at(r).movieId == QLatin1String(episode ? "4607" : "949"))
            row = r;
    }
    QVERIFY(row >= 0);
    m_sheet->searchResultTableView()->selectRow(row);
    ScriptedAlertPresenter alerts;
    alerts.enqueueButton(QStringLiteral("OK"));
    QSignalSpy finished(m_sheet.get(), &QDialog::finished);
    m_sheet->performMatch();
    // A failed match does not end the sheet, so the test waits for the alert instead of the
    // finished signal.
    QTRY_COMPARE_WITH_TIMEOUT(alerts.shown().size(), 1, 20000);
    const Alert shown = alerts.shown().first().alert;
    QCOMPARE(shown.messageText, QStringLiteral("The new match could not be made"));
    QVERIFY2(shown.informativeText.contains(reason), qPrintable(shown.informativeText));
    QVERIFY2(
        shown.informativeText.endsWith(QStringLiteral("\u201CHeat.1995.mkv\u201D keeps its current title.")),
        qPrintable(shown.informativeText));

    // The sheet stays for another try; nothing of the failed match reached the catalog.
    QVERIFY(m_sheet->isVisible());
    QVERIFY(!m_sheet->isMatching());
    QCOMPARE(finished.count(), 0);
    QVERIFY(!m_context->hasChanges());
    // The file keeps its old movie, which is still the only one. There must be no show or season
    // either, even where the show's details had loaded before the season failed.
    QCOMPARE(file->file_movie(), old);
    QCOMPARE(all<Movie>().size(), 1);
    QVERIFY(all<Show>().isEmpty());
    QVERIFY(all<Season>().isEmpty());
}

// Return starts a match only when one row is chosen. With both rows selected, the key must do
// nothing in the table and in the phrase field alike.
void TestMatchSheet::returnWithSeveralRowsSelectedDoesNothing()
{
    File *file = insertFile(QStringLiteral("Heat.1995.mkv"));
    QVERIFY(m_context->save());
    openSheet(file);
    QCOMPARE(m_sheet->matchResultController()->rowCount(), 2);
    m_sheet->searchResultTableView()->selectAll();
    // Clears the record of the opening search, so the count of 0 below covers just the two key
    // presses.
    m_server->clear();
    QTest::keyClick(m_sheet->searchResultTableView(), Qt::Key_Return);
    QTest::keyClick(m_sheet->searchPhraseField(), Qt::Key_Return);
    QTest::qWait(100);
    QVERIFY(!m_sheet->isMatching());
    QVERIFY(m_sheet->isVisible());
    QCOMPARE(m_server->requestCount(), 0);

    // One row: Return in the table matches it.
    const int heatRow = m_sheet->matchResultController()->at(0).movieId == QLatin1String("949") ? 0 : 1;
    m_sheet->searchResultTableView()->selectRow(heatRow);
    QSignalSpy finished(m_sheet.get(), &QDialog::finished);
    QTest::keyClick(m_sheet->searchResultTableView(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    QCOMPARE(file->file_movie()->moviedb_id(), std::optional<qint64>(949));
}

// Opened by hand to pass a callback for the code. Cancel follows at once, without waiting for a
// result list, and the code must have been delivered by the time cancelMatch() returns.
void TestMatchSheet::cancelEndsWithZeroAndChangesNothing()
{
    File *file = insertFile(QStringLiteral("Heat.1995.mkv"));
    QVERIFY(m_context->save());
    int code = -1;
    m_sheet->setFile(file->name(), file->id(), m_location->id());
    m_sheet->setParentWindow(m_window);
    m_sheet->beginSheet([&code](int c) { code = c; });
    m_sheet->cancelMatch();
    QCOMPARE(code, 0);
    QVERIFY(!m_sheet->isVisible());
    QVERIFY(!file->file_movie());
    QVERIFY(all<Movie>().isEmpty());
}

// Cancel while the match waits for TMDb: the request is given up, and an answer that would have
// come later links nothing.
void TestMatchSheet::cancelDuringAMatchStopsIt()
{
    File *file = insertFile(QStringLiteral("Heat.1995.mkv"));
    Movie *old = insertMovie(111, QStringLiteral("Heat Wave"));
    file->setFile_movie(old);
    QVERIFY(m_context->save());
    openSheet(file);
    QRVFileMatchModel *model = m_sheet->matchResultController();
    const int row = model->at(0).movieId == QLatin1String("949") ? 0 : 1;
    // Makes sure that the row picked above really is Heat, since its else branch takes row 1
    // without looking.
    QCOMPARE(model->at(row).movieId, QStringLiteral("949"));
    m_sheet->searchResultTableView()->selectRow(row);
    const QJsonObject details{{"id", 949}, {"title", "Heat"}, {"budget", 60000000}};
    m_server->addRoute("GET", QStringLiteral("/3/movie/949"), HttpAnswer::json(details).withDelay(300));
    m_server->clear();
    m_sheet->performMatch();
    // Cancel may come only when the request has reached the server, otherwise no match would be
    // waiting for an answer. The 300 ms delay leaves the time for it.
    QVERIFY(m_server->waitForRequests(QStringLiteral("/3/movie/949"), 1));
    m_sheet->cancelMatch();
    QVERIFY(!m_sheet->isVisible());
    QTest::qWait(800); // past the answer's time
    QVERIFY(!m_context->hasChanges());
    QCOMPARE(file->file_movie(), old);
    QVERIFY(all<Movie>(QStringLiteral("moviedb_id == 949")).isEmpty());
    // Asks the store itself as well, in case the match wrote the movie without the main context
    // knowing of it.
    store::Context fresh(store::Context::MainQueue, m_catalog.coordinator());
    store::FetchRequest request(Movie::entityName());
    request.predicate = store::Predicate::format(QStringLiteral("moviedb_id == 949"));
    QVERIFY(fresh.fetch<Movie>(request).isEmpty());
}

// While Match waits for the chosen title's details, the sheet says that it loads; the sign goes
// when they land.
void TestMatchSheet::loadingShowsWhileTheDetailsLoad()
{
    File *file = insertFile(QStringLiteral("Heat.1995.mkv"));
    QVERIFY(m_context->save());
    openSheet(file);
    QWidget *loading = m_sheet->loadingIndicator();
    QVERIFY(!loading->isVisible());
    // No language is set here, so the first row is Heat, the movie whose details are delayed
    // below.
    m_sheet->searchResultTableView()->selectRow(0);
    m_server->removeRoute("GET", QStringLiteral("/3/movie/949"));
    m_server->addRoute("GET", QStringLiteral("/3/movie/949"),
                       HttpAnswer::json(QJsonObject{{"id", 949}, {"title", "Heat"}}).withDelay(800));
    QSignalSpy finished(m_sheet.get(), &QDialog::finished);
    m_sheet->performMatch();
    // These checks run before control returns to the event loop, so performMatch() itself must
    // switch to the loading state. The table is disabled with it, which keeps the chosen row from
    // changing during the match.
    QVERIFY(m_sheet->isMatching());
    QVERIFY(loading->isVisible());
    QVERIFY(!m_sheet->searchResultTableView()->isEnabled());
    QVERIFY(m_server->waitForRequests(QStringLiteral("/3/movie/949"), 1));
    QVERIFY(loading->isVisible()); // still waiting for the answer
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    QCOMPARE(finished.first().first().toInt(), 1);
    QVERIFY(!loading->isVisible());
    QVERIFY(!m_sheet->isMatching());
    QCOMPARE(all<Movie>(QStringLiteral("moviedb_id == 949")).size(), 1);
}

// The fixture kind travels as an int, which QtTest can store without a metatype, and is cast back
// in the test. An empty defaultKey means that no default is switched on.
void TestMatchSheet::phraseFromMetadata_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("defaultKey");
    QTest::addColumn<QString>("phrase");
    QTest::newRow("episode tags") << int(MediaFixtures::M4v) << QString() << "My Show S02E05";
    QTest::newRow("episode tags with the show year")
        << int(MediaFixtures::M4v) << "useAVFoundationShowReleaseDate"
        << "My Show 2019 S02E05";
    QTest::newRow("movie title cut before the bracket, with its year")
        << int(MediaFixtures::Mp4) << QString() << "Heat 1995";
    QTest::newRow("movie without its year") << int(MediaFixtures::Mp4) << "omitAVFoundationMovieReleaseDate"
                                            << "Heat";
}

// Loads a tagged file directly and builds the phrase from its metadata, without a sheet or a
// request.
void TestMatchSheet::phraseFromMetadata()
{
    QFETCH(int, kind);
    QFETCH(QString, defaultKey);
    QFETCH(QString, phrase);
    if (!MediaFixtures::ffmpegAvailable())
        QSKIP("ffmpeg is not installed");
    const QString path = MediaFixtures::path(MediaFixtures::Kind(kind));
    QVERIFY(!path.isEmpty());
    if (!defaultKey.isEmpty())
        UserDefaults::standard()->setBool(defaultKey, true);
    QRVAVAsset asset;
    QVERIFY(QRVAVAssetReader::load(path, &asset));
    const QString built = QRVFileMatchViewController::phraseFromMetadata(asset);
    // Taken back before the comparison, because a failed QCOMPARE leaves the function at once and
    // would carry the default into the next data row.
    if (!defaultKey.isEmpty())
        UserDefaults::standard()->removeObject(defaultKey);
    QCOMPARE(built, phrase);
}

void TestMatchSheet::sheetReadsTheTagsThroughTheMediaReader_data()
{
    QTest::addColumn<QString>("helper");
    QTest::addColumn<QString>("phrase");
    // An empty path stands for the usual helper program; the test also uses it to restore the
    // setting.
    QTest::newRow("helper") << QString() << "My Show S02E05";
    // Never read in this process: without its helper the sheet keeps the file name.
    QTest::newRow("no helper") << "/nonexistent/cinetrove-mediareader"
                               << "Episode.m4v";
}

// Needs a real file, unlike most tests here, because the helper opens it. The copy lies in a
// folder of the temporary home, and the location gets a bookmark to that folder.
void TestMatchSheet::sheetReadsTheTagsThroughTheMediaReader()
{
    QFETCH(QString, helper);
    QFETCH(QString, phrase);
    if (!MediaFixtures::ffmpegAvailable())
        QSKIP("ffmpeg is not installed");
    const QString folder = m_home.filePath(QStringLiteral("Tagged"));
    QVERIFY(QDir().mkpath(folder));
    const QString copy = MediaFixtures::copy(MediaFixtures::M4v, folder, QStringLiteral("Episode.m4v"));
    QVERIFY(!copy.isEmpty());
    m_location->setBookmark(Bookmark::create(folder));
    File *file = insertFile(QStringLiteral("Episode.m4v"));
    // Stored as an encoded file URL, the same form that insertFile() gives its paths.
    file->setPath(QUrl::fromLocalFile(copy).toString(QUrl::FullyEncoded));
    QVERIFY(m_context->save());
    // Has to be set before the sheet opens, since opening is what makes the sheet ask for the
    // tags.
    MediaReader::setProgramPath(helper);
    MediaReader::shared().setLimits(MediaReader::shared().limits()); // the running helper goes
    openSheet(file);
    // The helper's answer (or failure) comes back, then the field holds what it made of it.
    auto read = std::make_shared<std::atomic<bool>>(false);
    // The flag is shared with the callback, so it stays valid even if the wait below gives up and
    // the test returns first. It is atomic so that it may be set from another thread.
    MediaReader::shared().read(copy, [read](const MediaReader::Result &) { *read = true; });
    QTRY_VERIFY(read->load());
    // Restored before the last check, so a failure there does not leave the wrong helper to later
    // tests.
    MediaReader::setProgramPath(QString());
    // In the row without a helper, the expected text is the file name, which would also match
    // before any read had ended. The wait for the reader above is what gives this check its
    // meaning.
    QTRY_COMPARE(m_sheet->searchPhraseField()->text(), phrase);
}

QTEST_MAIN(TestMatchSheet)
#include "tst_matchsheet.moc"
