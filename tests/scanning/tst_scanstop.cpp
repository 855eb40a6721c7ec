// A stop of a location scan or a catalog refresh while TMDb does not answer: the request in flight
// is aborted, the status line says at once that the stop was taken, and the run ends without
// waiting for the transfer timeout.

#include "core/File.h"
#include "core/Movie.h"
#include "platform/UserDefaults.h"
#include "resources/Resources.h"
#include "scanning/QRVScan.h"
#include "scanning/QRVScanDelegate.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/TempHome.h"
#include "tests/support/catalog/CatalogBuilder.h"
#include "tests/support/scan/CatalogScan.h"
#include "tmdb/QRVCommonTMDb.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using testsupport::HttpAnswer;

namespace {

// Longer than any test: the request only ends when the client gives it up.
constexpr int NeverMs = 600000;

// Wraps a single hit in the paged shape of a search reply, so a scan finds one candidate and goes
// on to request the details for its id.
QJsonObject searchAnswer(const QJsonObject &result)
{
    return QJsonObject{{"page", 1}, {"results", QJsonArray{result}}};
}

// Succeeds only if the file opens and its one byte is accepted. The destructor of f closes the
// file, so it is complete on return.
bool writeText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
}

} // namespace

// Runs one test over several data rows. The home folder and the server live for the whole run,
// while the catalog is opened and closed around each row.
class TestScanStop : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void stopAbortsTheRequestInFlight_data();
    void stopAbortsTheRequestInFlight();

private:
    testsupport::TempHome m_home;
    // Created once and only reset between rows, so the address stored in the defaults in
    // initTestCase() keeps pointing at it.
    std::unique_ptr<testsupport::FakeHttpServer> m_server;
    testsupport::CatalogScan m_run{20};
    // Raised before use, so the first row gets stop1.db3 and the folder "Stalled 1". Each row thus
    // starts with its own store and folder inside the shared home.
    int m_storeNumber = 0;
};

void TestScanStop::initTestCase()
{
    QVERIFY(m_home.isValid());
    resources::init();
    m_server = std::make_unique<testsupport::FakeHttpServer>();
    QVERIFY(m_server->isListening());
    UserDefaults::standard()->setObject(QStringLiteral("tmdbApiHost"), m_server->baseUrl().toString());
    UserDefaults::standard()->setObject(QStringLiteral("tmdbApiKey"), QStringLiteral("testkey"));
}

// Runs before each data row and sets up quick answers for a complete film scan and a complete show
// scan. The test then stalls one of these paths.
void TestScanStop::init()
{
    QVERIFY2(m_run.open(m_home.filePath(QStringLiteral("stop%1.db3").arg(++m_storeNumber))),
             qPrintable(m_run.error()));
    m_server->reset();
    // These setters are static, so their values outlive a row. The show rows all ask for the same
    // show, and a remembered result could spare the very request a later row waits for.
    QRVCommon::TMDb::setLastTVShowSearchResult({}, QString());
    QRVCommon::TMDb::setLastTVShowData({}, QString());
    QRVCommon::TMDb::setLastSeasonData({}, QString());
    m_server->addJson(
        QStringLiteral("/3/search/movie"),
        searchAnswer(QJsonObject{{"id", 949}, {"title", "Heat"}, {"release_date", "1995-12-15"}}));
    m_server->addJson(QStringLiteral("/3/movie/949"),
                      QJsonObject{{"id", 949}, {"title", "Heat"}, {"budget", 60000000}});
    m_server->addJson(
        QStringLiteral("/3/search/tv"),
        searchAnswer(QJsonObject{{"id", 4607}, {"name", "Lost"}, {"first_air_date", "2004-09-22"}}));
    m_server->addJson(QStringLiteral("/3/tv/4607"),
                      QJsonObject{{"id", 4607}, {"name", "Lost"}, {"episode_run_time", QJsonArray{42}}});
    // Season 1 with episode 2 matches the S01E02 in the file name, and 4607 is the id given by the
    // search answer.
    m_server->addJson(
        QStringLiteral("/3/tv/4607/season/1"),
        QJsonObject{{"id", 14041},
                    {"episodes", QJsonArray{QJsonObject{{"id", 1002}, {"episode_number", 2}}}}});
}

void TestScanStop::cleanup()
{
    m_run.close();
}

// Each row stalls one step of the request chain. The steps before it get their quick answers, so
// "season" stalls only after the search and the show details have succeeded.
void TestScanStop::stopAbortsTheRequestInFlight_data()
{
    QTest::addColumn<QString>("fileName"); // empty: a catalog refresh of a stored movie
    QTest::addColumn<QString>("stalledPath");
    QTest::newRow("movie search") << "Heat (1995).mkv"
                                  << "/3/search/movie";
    QTest::newRow("movie details") << "Heat (1995).mkv"
                                   << "/3/movie/949";
    QTest::newRow("show search") << "Lost S01E02.mkv"
                                 << "/3/search/tv";
    QTest::newRow("show details") << "Lost S01E02.mkv"
                                  << "/3/tv/4607";
    QTest::newRow("season") << "Lost S01E02.mkv"
                            << "/3/tv/4607/season/1";
    QTest::newRow("catalog refresh") << ""
                                     << "/3/movie/949";
}

void TestScanStop::stopAbortsTheRequestInFlight()
{
    QFETCH(QString, fileName);
    QFETCH(QString, stalledPath);
    // Registered after the quick answer from init() for the same path, so the test relies on the
    // later route winning.
    m_server->addRoute("GET", stalledPath, HttpAnswer::plain(200).withDelay(NeverMs));
    const bool refresh = fileName.isEmpty();
    if (refresh) {
        Movie *movie = m_run.catalog().movie(QStringLiteral("Heat"));
        movie->setMoviedb_id(949);
        // The refresh requests /3/movie/949 from the stored id, without a search, so the id has to
        // be saved before the refresh starts.
        QVERIFY(m_run.context()->save());
        m_run.scan()->startRefresh(true, false, false, true, QStringLiteral("en"));
    } else {
        const QString root = m_home.filePath(QStringLiteral("Stalled %1").arg(m_storeNumber));
        QVERIFY(QDir().mkpath(root));
        QVERIFY(writeText(root + QLatin1Char('/') + fileName));
        // Files queued behind the stalled one (the walk sorts by name) end at once too.
        for (int i = 0; i < 3; ++i)
            QVERIFY(writeText(root + QStringLiteral("/Zulu %1.mkv").arg(i)));
        m_run.scan()->addLocationWithURL(root);
    }
    // Cancelling before the request has reached the server would test a stop between requests, not
    // the abort of one in flight.
    QVERIFY(m_server->waitForRequests(stalledPath, 1, 20000));
    testsupport::ScanRecorder &recorder = m_run.delegate();
    QTRY_VERIFY(!recorder.statuses.isEmpty());
    // Index of the first message after the stop: with three messages so far, before is 3 and at(3)
    // is the next one.
    const qsizetype before = recorder.statuses.size();

    QElapsedTimer elapsed;
    elapsed.start();
    m_run.scan()->cancelFileScan();
    QVERIFY(elapsed.elapsed() < 100); // the stop returns at once

    // The status line shows the stop within a second, then the run's end.
    QTRY_VERIFY_WITH_TIMEOUT(recorder.statuses.size() > before, 1000);
    const QString location = QStringLiteral("Stalled %1").arg(m_storeNumber);
    // Read by index because the run may already have added its closing message, which last() would
    // return.
    QCOMPARE(recorder.statuses.at(before),
             refresh ? QStringLiteral("Cancelling the update\u2026")
                     : QStringLiteral("Cancelling the scan of location \u201C%1\u201D\u2026").arg(location));
    // The stalled answer takes ten minutes, so ending within a second shows that the request was
    // given up.
    QTRY_COMPARE_WITH_TIMEOUT(recorder.completed, 1, 1000);
    QCOMPARE(recorder.ends, QList<QRVScanEnd>{QRVScanEnd::Cancelled});
    QCOMPARE(recorder.statuses.last(),
             refresh ? QStringLiteral("Update cancelled")
                     : QStringLiteral("Scanning of location \u201C%1\u201D cancelled").arg(location));
    // Zero also covers the queued Zulu files, which must not stay behind as pending work.
    QCOMPARE(m_run.scan()->operationCount(), 0L);

    // Nothing half-stored: no title without its details.
    const QList<Movie *> movies = m_run.catalog().all<Movie>();
    // A scan stores no film even when the search had already supplied a title. A refresh keeps its
    // one film, so first() below has an element to return.
    QCOMPARE(movies.size(), refresh ? 1 : 0);
    if (refresh)
        QVERIFY(movies.first()->title() == QLatin1String("Heat"));
}

QTEST_MAIN(TestScanStop)
#include "tst_scanstop.moc"
