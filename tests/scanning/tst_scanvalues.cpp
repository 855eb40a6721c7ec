/*
 * Feeds JSON values to the setters that copy TMDb data onto stored objects and checks what the
 * attribute holds afterwards, then fetches an episode's IMDb id from a local HTTP server. Before
 * each test, init() inserts a row with known old values. The _data functions pair an input with
 * the expected result, and an input that must be ignored expects the old value. The model,
 * coordinator and context built in initTestCase() are shared by all tests, so it has to succeed
 * first, while cleanup() rolls back whatever a test left unsaved.
 */
#include "scanning/QRVScanValues.h"
#include "tmdb/QRVCommonTMDb.h"

#include "store/Context.h"
#include "store/Coordinator.h"
#include "store/ManagedObject.h"
#include "store/Model.h"

#include "platform/UserDefaults.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/TempHome.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QTest>

using store::AttributeType;

// Lets an HttpAnswer be a test data column, which is carried in a QVariant. The macro has to stand
// outside any namespace and before the first addColumn with this type.
Q_DECLARE_METATYPE(testsupport::HttpAnswer)

// The four value setters on one row of a small model: what is stored, and what must never overwrite
// a stored value.
class TestScanValues : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void stringValue_data();
    void stringValue();
    void numberValue_data();
    void numberValue();
    void decimalValue_data();
    void decimalValue();
    void dateValue_data();
    void dateValue();

    void episodeImdbId_data();
    void episodeImdbId();
    void episodeImdbIdWithoutEpisode();

private:
    // Members are destroyed in reverse order, so the context goes before the coordinator it points
    // to, and both go before the folder that holds the store file.
    testsupport::TempHome m_home;
    testsupport::FakeHttpServer m_server;
    std::unique_ptr<store::Coordinator> m_coordinator;
    std::unique_ptr<store::Context> m_context;
    // Not owned here: the context made it, and it is used only between init() and cleanup().
    store::ManagedObject *m_row = nullptr;
};

void TestScanValues::initTestCase()
{
    QVERIFY(m_home.isValid());
    QVERIFY(m_server.isListening());
    UserDefaults::standard()->setString("tmdbApiHost", m_server.baseUrl().toString());
    UserDefaults::standard()->setString("tmdbApiKey", "0123456789abcdef0123456789abcdef");

    // Thing has one attribute for each setter under test. Show, Season and Movie form the chain
    // from which an episode's request path is built. Each relationship names its inverse, so
    // show_seasons and season_show must be changed together.
    auto model = std::make_shared<store::Model>();
    model->addEntity("Thing")
        .attribute("title", AttributeType::String)
        .attribute("number", AttributeType::Integer32)
        .attribute("vote", AttributeType::Decimal)
        .attribute("air_date", AttributeType::Date);
    model->addEntity("Show")
        .attribute("id", AttributeType::String)
        .toMany("show_seasons", "Season", "season_show");
    model->addEntity("Season")
        .attribute("number", AttributeType::Integer32)
        .toOne("season_show", "Show", "show_seasons")
        .toMany("season_movies", "Movie", "movie_season");
    model->addEntity("Movie")
        .attribute("episode_number", AttributeType::Integer32)
        .attribute("imdb_id", AttributeType::String)
        .toOne("movie_season", "Season", "season_movies");
    // The model is complete before the coordinator receives it, and the store is added before a
    // context works on it. The context gets a plain pointer, so the coordinator has to outlive it.
    m_coordinator = std::make_unique<store::Coordinator>(model);
    store::StoreError error;
    QVERIFY2(m_coordinator->addStore(m_home.filePath("values.db3"), &error), qPrintable(error.description));
    m_context = std::make_unique<store::Context>(store::Context::MainQueue, m_coordinator.get());
}

// The old values are neither empty nor zero, so a kept value can be told apart from one
// overwritten with a default, such as 7 from 0 for an absent number.
void TestScanValues::init()
{
    m_row = m_context->insertNewObject("Thing");
    QVERIFY(m_row);
    m_row->setValue("title", QStringLiteral("old"));
    m_row->setValue("number", 7);
    m_row->setValue("vote", 6.5);
    m_row->setValue("air_date", QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
}

// Removes the row if it is still unsaved. episodeImdbId() saves the context and with it this row,
// but the next test works on the new row from its own init().
void TestScanValues::cleanup()
{
    m_context->rollback();
    m_row = nullptr;
}

// Only a non-empty JSON string replaces the title. A number is not converted to text, and a single
// space counts as content because nothing is trimmed.
void TestScanValues::stringValue_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("string") << QJsonValue("New Title") << QVariant("New Title");
    QTest::newRow("json null keeps") << QJsonValue(QJsonValue::Null) << QVariant("old");
    QTest::newRow("absent keeps") << QJsonValue(QJsonValue::Undefined) << QVariant("old");
    QTest::newRow("empty keeps") << QJsonValue("") << QVariant("old");
    QTest::newRow("number keeps") << QJsonValue(12) << QVariant("old");
    QTest::newRow("blank is text") << QJsonValue(" ") << QVariant(" ");
}

void TestScanValues::stringValue()
{
    QFETCH(QJsonValue, value);
    QFETCH(QVariant, expected);
    QRVScanValues::setStringValue(value, "title", m_row);
    QCOMPARE(m_row->value("title").toString(), expected.toString());
}

// Absent and null differ here: an absent key writes 0, while an explicit null leaves the stored 7.
// Strings are read up to the first character that cannot belong to the number, so "01-" gives 1
// and "abc" gives 0.
void TestScanValues::numberValue_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<int>("expected");

    QTest::newRow("number") << QJsonValue(2017) << 2017;
    QTest::newRow("string") << QJsonValue("2017") << 2017;
    QTest::newRow("string with leading digits") << QJsonValue("01-") << 1;
    QTest::newRow("string without digits") << QJsonValue("abc") << 0;
    QTest::newRow("negative string") << QJsonValue(" -12") << -12;
    QTest::newRow("fraction truncated") << QJsonValue(7.9) << 7;
    QTest::newRow("absent gives 0") << QJsonValue(QJsonValue::Undefined) << 0;
    QTest::newRow("json null keeps") << QJsonValue(QJsonValue::Null) << 7;
    // 2 to the power of 40 is 1099511627776, beyond the 32-bit maximum of 2147483647. Cutting it
    // to its low 32 bits would give 0, so this row tells clamping from wrapping.
    QTest::newRow("32-bit clamp high") << QJsonValue(double(1LL << 40)) << INT_MAX;
    QTest::newRow("32-bit clamp low string") << QJsonValue("-99999999999") << INT_MIN;
    QTest::newRow("bool") << QJsonValue(true) << 1;
}

void TestScanValues::numberValue()
{
    QFETCH(QJsonValue, value);
    QFETCH(int, expected);
    QRVScanValues::setNumberValue(value, "number", m_row);
    // Compared as 64-bit values, so a stored number outside the 32-bit range would fail here and
    // not be narrowed by the comparison itself.
    QCOMPARE(m_row->value("number").toLongLong(), qint64(expected));
}

// Follows the number rules without truncation: "6.75 stars" gives 6.75, text without a number and
// an absent key give 0, and null keeps 6.5.
void TestScanValues::decimalValue_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<double>("expected");

    QTest::newRow("number") << QJsonValue(7.25) << 7.25;
    QTest::newRow("integer") << QJsonValue(8) << 8.0;
    QTest::newRow("string") << QJsonValue("6.75 stars") << 6.75;
    QTest::newRow("string without number") << QJsonValue("n/a") << 0.0;
    QTest::newRow("absent gives 0") << QJsonValue(QJsonValue::Undefined) << 0.0;
    QTest::newRow("json null keeps") << QJsonValue(QJsonValue::Null) << 6.5;
}

void TestScanValues::decimalValue()
{
    QFETCH(QJsonValue, value);
    QFETCH(double, expected);
    QRVScanValues::setDecimalValue(value, "vote", m_row);
    QCOMPARE(m_row->value("vote").toDouble(), expected);
}

// Only a real calendar date written as yyyy-MM-dd is stored, at midnight. 2016-02-29 passes
// because 2016 is a leap year, while 2017-02-30 is refused and not rolled over into March. Unlike
// the number setters, an absent key keeps the old value.
void TestScanValues::dateValue_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QDateTime>("expected");

    // Has to equal the air_date set in init(), as the "keeps" rows compare against it.
    const QDateTime old(QDate(2000, 1, 1), QTime(0, 0));
    QTest::newRow("date") << QJsonValue("2017-05-03") << QDateTime(QDate(2017, 5, 3), QTime(0, 0));
    QTest::newRow("leap day") << QJsonValue("2016-02-29") << QDateTime(QDate(2016, 2, 29), QTime(0, 0));
    QTest::newRow("short form keeps") << QJsonValue("2017-5-3") << old;
    QTest::newRow("empty keeps") << QJsonValue("") << old;
    QTest::newRow("json null keeps") << QJsonValue(QJsonValue::Null) << old;
    QTest::newRow("absent keeps") << QJsonValue(QJsonValue::Undefined) << old;
    QTest::newRow("number keeps") << QJsonValue(20170503) << old;
    QTest::newRow("no hyphens keeps") << QJsonValue("2017/05/03") << old;
    QTest::newRow("impossible date keeps") << QJsonValue("2017-02-30") << old;
    QTest::newRow("month 13 keeps") << QJsonValue("2017-13-01") << old;
}

void TestScanValues::dateValue()
{
    QFETCH(QJsonValue, value);
    QFETCH(QDateTime, expected);
    QRVScanValues::setDateValue(value, "air_date", m_row);
    QCOMPARE(m_row->value("air_date").toDateTime(), expected);
    // The same rule is reachable directly.
    m_row->setValue("air_date", QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
    // The old date was put back first. Otherwise the result of the first setter would still be
    // there, and this call could do nothing and pass.
    QRVCommon::TMDb::setDateValue(m_row, "air_date", value);
    QCOMPARE(m_row->value("air_date").toDateTime(), expected);
}

// Only a non-empty id is stored and reported through the callback. In the other rows the callback
// must stay silent, whether the answer is valid JSON without a usable id or no JSON at all.
void TestScanValues::episodeImdbId_data()
{
    using testsupport::HttpAnswer;
    QTest::addColumn<HttpAnswer>("answer");
    QTest::addColumn<QString>("expected"); // the stored id; "tt0" (the old one) when nothing changes
    QTest::addColumn<bool>("completes");

    QTest::newRow("id") << HttpAnswer::json(QJsonObject{{"id", 63056}, {"imdb_id", "tt1480055"}})
                        << "tt1480055" << true;
    QTest::newRow("null id") << HttpAnswer::json(QJsonObject{{"imdb_id", QJsonValue::Null}}) << "tt0"
                             << false;
    QTest::newRow("empty id") << HttpAnswer::json(QJsonObject{{"imdb_id", ""}}) << "tt0" << false;
    QTest::newRow("error object") << HttpAnswer::json(
                                         QJsonObject{{"status_code", 34}, {"status_message", "Not found."}},
                                         404)
                                  << "tt0" << false;
    QTest::newRow("not JSON") << HttpAnswer::bytes("<html>Bad Gateway</html>", "text/html", 502) << "tt0"
                              << false;
}

void TestScanValues::episodeImdbId()
{
    QFETCH(testsupport::HttpAnswer, answer);
    QFETCH(QString, expected);
    QFETCH(bool, completes);

    m_server.reset();
    // The path repeats the values set below: show id 1399, season number 2 and episode number 3.
    // They are reached from the episode through movie_season and season_show, so a change on one
    // side needs the same change on the other.
    m_server.addRoute("GET", "/3/tv/1399/season/2/episode/3/external_ids", answer);
    auto *show = m_context->insertNewObject("Show");
    show->setValue("id", QStringLiteral("1399"));
    auto *season = m_context->insertNewObject("Season");
    season->setValue("number", 2);
    season->setToOne("season_show", show);
    auto *episode = m_context->insertNewObject("Movie");
    episode->setValue("episode_number", 3);
    episode->setValue("imdb_id", QStringLiteral("tt0"));
    episode->setToOne("movie_season", season);
    // Saved before the call, so that hasChanges() further down can only report changes made by the
    // update.
    QVERIFY(m_context->save());

    int calls = 0;
    QRVCommon::TMDb::updateEpisodeWithImdbData(episode, m_context.get(), [&calls] { ++calls; });
    // lastRequest() is read next, so the request must have arrived by then.
    QVERIFY(m_server.waitForRequests(1));
    QCOMPARE(m_server.lastRequest().query.value("api_key"),
             QStringLiteral("0123456789abcdef0123456789abcdef"));
    if (completes) {
        QTRY_COMPARE(calls, 1);
        QVERIFY(!m_context->hasChanges()); // saved
    } else {
        // A refused answer gives no signal to wait for, so a fixed pause has to stand in for one.
        QTest::qWait(200); // let the answer arrive; nothing may change
        QCOMPARE(calls, 0);
    }
    QCOMPARE(episode->value("imdb_id").toString(), expected);
}

// Without an episode there is no path to request, so the call must return without contacting the
// server or running the callback. The short wait gives a request started through the event loop
// time to show up in the count. QFAIL returns only from the lambda, but it still marks the test as
// failed.
void TestScanValues::episodeImdbIdWithoutEpisode()
{
    m_server.reset();
    QRVCommon::TMDb::updateEpisodeWithImdbData(nullptr, m_context.get(), [] { QFAIL("called"); });
    QTest::qWait(50);
    QCOMPARE(m_server.requestCount(), 0);
}

// Provides a core application without a GUI, whose event loop drives the network replies and the
// timed waits.
QTEST_GUILESS_MAIN(TestScanValues)
#include "tst_scanvalues.moc"
