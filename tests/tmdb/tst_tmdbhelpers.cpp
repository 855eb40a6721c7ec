/*
 * Tests the helpers that turn file names into TMDb searches, judge HTTP answers, mask keys in
 * logged addresses and remember the last answers. Most tests read their cases from a table and
 * compare the address built, the waits asked for or the exact log line. The user defaults are
 * shared by the tests: initTestCase() stores the keys, and init() puts the host and languages
 * back. A log line is announced with QTest::ignoreMessage() before the call that writes it, and
 * the test fails if it does not come.
 */
#include "tmdb/QRVCommonTMDb.h"

#include "platform/UrlResponse.h"
#include "platform/UrlSession.h"
#include "platform/UserDefaults.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/RecordingSleeper.h"
#include "tests/support/TempHome.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QThread>
#include <QUrlQuery>

using testsupport::FakeHttpServer;
using testsupport::HttpAnswer;

namespace {

// Two different values, so that a test can tell which key was put into an address and that either
// one is masked. initTestCase() stores both.
const QString kKey = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kFanartKey = QStringLiteral("fedcba9876543210fedcba9876543210");
const QString kHost = QStringLiteral("http://127.0.0.1:9");

// Splits the query while it is still encoded and decodes each value afterwards, so an escaped & or
// = stays inside its value: "query=a%26b&year=1999" gives query "a&b" and year "1999". A repeated
// key keeps its last value only, so repeats have to be looked for with queryKeys().
QMap<QString, QString> queryOf(const QString &url)
{
    QMap<QString, QString> out;
    const QUrlQuery q(QUrl(url).query(QUrl::FullyEncoded));
    for (const auto &[k, v] : q.queryItems(QUrl::FullyDecoded))
        out.insert(k, v);
    return out;
}

// Keeps the order and the repeats that the map of queryOf() loses, which is what shows a second
// api_key.
QStringList queryKeys(const QString &url)
{
    QStringList keys;
    for (const auto &[k, v] : QUrlQuery(QUrl(url).query(QUrl::FullyEncoded)).queryItems())
        keys << k;
    return keys;
}

// Makes an answer without any network. The error text is left unset, for the caller to fill in
// where a case needs it.
UrlResponse response(int status, const QList<QPair<QByteArray, QByteArray>> &headers, const QUrl &url = {})
{
    UrlResponse r;
    r.status = status;
    r.headers = headers;
    r.url = url;
    return r;
}

} // namespace

// Qt Test runs the private slots as tests; a slot ending in _data fills the table for the slot of
// the same name, and init() runs again before each row.
class TestTmdbHelpers : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void languages_data();
    void languages();

    void movieRequest_data();
    void movieRequest();
    void movieRequestOnConfiguredHost();

    void showMatches_data();
    void showMatches();
    void showRequest_data();
    void showRequest();
    void showRequestAtStartOfName();
    void namesToSearches_data();
    void namesWithoutASearchAreLoggedEscaped_data();
    void namesWithoutASearchAreLoggedEscaped();
    void namesToSearches();

    void queryValuesStayData_data();
    void queryValuesStayData();
    void queryValuesReachServerIntact();

    void responseIsOK_data();
    void responseIsOK();
    void responseIsOKAgainstServer();
    void problemLogShowsTheAddressAsItIs();
    void problemLogEscapesTheHeaders_data();
    void problemLogEscapesTheHeaders();

    void redactedUrl_data();
    void redactedUrl();
    void logHttpError_data();
    void logHttpError();

    void caches();
    void cachesNeverTear();

private:
    testsupport::TempHome m_home; // before the first use of the user defaults
};

void TestTmdbHelpers::initTestCase()
{
    // Checked before the first write, so that no default is stored when the temporary home could
    // not be made.
    QVERIFY(m_home.isValid());
    auto *defaults = UserDefaults::standard();
    defaults->setString("tmdbApiKey", kKey);
    defaults->setString("fanartApiKey", kFanartKey);
    defaults->setString("tmdbApiHost", kHost + "/");
}

void TestTmdbHelpers::init()
{
    auto *defaults = UserDefaults::standard();
    // Stored with a closing slash, while the expected addresses have a single one before "3": the
    // helpers must not double it. Setting it here also undoes the hosts that
    // movieRequestOnConfiguredHost() and queryValuesReachServerIntact() store.
    defaults->setString("tmdbApiHost", kHost + "/");
    for (const char *key :
         {"metadataPrimaryLanguage", "metadataSecondaryLanguage", "metadataUseSecondaryLanguage"})
        defaults->removeObject(key);
}

// The first three columns are QVariant rather than text or bool, so that a row can also pass an
// invalid value for a setting that has none.
void TestTmdbHelpers::languages_data()
{
    QTest::addColumn<QVariant>("primary");
    QTest::addColumn<QVariant>("secondary");
    QTest::addColumn<QVariant>("useSecondary");
    QTest::addColumn<QString>("expectedPrimary");
    QTest::addColumn<QString>("expectedSecondary");

    QTest::newRow("nothing stored") << QVariant() << QVariant() << QVariant() << "en"
                                    << "en";
    // The codes pb, zt and zh are turned into a language with a region; the row with de and fr
    // shows that other codes pass through as they are.
    QTest::newRow("pb") << QVariant("pb") << QVariant("pb") << QVariant(true) << "pt-BR"
                        << "pt-BR";
    QTest::newRow("zt") << QVariant("zt") << QVariant("zt") << QVariant(true) << "zh-TW"
                        << "zh-TW";
    QTest::newRow("zh") << QVariant("zh") << QVariant("zh") << QVariant(true) << "zh-CN"
                        << "zh-CN";
    QTest::newRow("other unchanged") << QVariant("de") << QVariant("fr") << QVariant(true) << "de"
                                     << "fr";
    // A secondary language counts only while its flag is true. With fr stored, a flag that is
    // false and one that is not set both give en.
    QTest::newRow("secondary off means en") << QVariant("de") << QVariant("fr") << QVariant(false) << "de"
                                            << "en";
    QTest::newRow("secondary flag unset means en") << QVariant("de") << QVariant("fr") << QVariant() << "de"
                                                   << "en";
    QTest::newRow("secondary on, nothing stored") << QVariant("de") << QVariant() << QVariant(true) << "de"
                                                  << "en";
}

void TestTmdbHelpers::languages()
{
    QFETCH(QVariant, primary);
    QFETCH(QVariant, secondary);
    QFETCH(QVariant, useSecondary);
    QFETCH(QString, expectedPrimary);
    QFETCH(QString, expectedSecondary);
    auto *defaults = UserDefaults::standard();
    defaults->setObject("metadataPrimaryLanguage", primary);
    defaults->setObject("metadataSecondaryLanguage", secondary);
    defaults->setObject("metadataUseSecondaryLanguage", useSecondary);
    QCOMPARE(QRVCommon::TMDb::getPrimaryLanguage(), expectedPrimary);
    QCOMPARE(QRVCommon::TMDb::getSecondaryLanguage(), expectedSecondary);
    // The general lookup, given the primary setting's key, has to apply the same mapping as
    // getPrimaryLanguage().
    QCOMPARE(QRVCommon::TMDb::getLanguage("metadataPrimaryLanguage"), expectedPrimary);
}

// The increased column asks for the same search with the year raised by one. Where the name has no
// year to raise, the expected result is a null string, marked by isNull.
void TestTmdbHelpers::movieRequest_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("increased");
    QTest::addColumn<bool>("isNull");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("year"); // empty: no year item

    // The year ends the title, so 1080p, BluRay and the rest do not reach the query. The row after
    // it raises 1999 to 2000 and keeps the title.
    QTest::newRow("matrix") << "The.Matrix.1999.1080p.BluRay.x264.mkv" << false << false << "the matrix"
                            << "1999";
    QTest::newRow("matrix increased")
        << "The.Matrix.1999.1080p.BluRay.x264.mkv" << true << false << "the matrix"
        << "2000";
    // Of two years the last one is taken and the earlier stays in the title: 2017 becomes the year
    // item and 2049 a word of the query.
    QTest::newRow("two years") << "Blade.Runner.2049.2017.mkv" << false << false << "blade runner 2049"
                               << "2017";
    QTest::newRow("two years increased")
        << "Blade.Runner.2049.2017.mkv" << true << false << "blade runner 2049"
        << "2018";
    // A first word that looks like a year is the title. So the plain search has no year item, and
    // the increased one has nothing to raise and is null.
    QTest::newRow("first word never a year") << "2012.mkv" << false << false << "2012"
                                             << "";
    QTest::newRow("first word never a year, increased") << "2012.mkv" << true << true << ""
                                                        << "";
    // Movie queries are in lower case and without accents; showRequest_data() has TV queries that
    // keep their case.
    QTest::newRow("diacritics") << "Amélie.2001.720p.mkv" << false << false << "amelie"
                                << "2001";
    // This ending does not stop the title as mkv does, so it stays in the query as a word.
    QTest::newRow("no year, no stop word") << "Movie.Name.mpg" << false << false << "movie name mpg"
                                           << "";
    QTest::newRow("no year, increased") << "Movie.Name.mpg" << true << true << ""
                                        << "";
    // A tag is found inside a word too: "Unlimited" is cut where "limited" begins, and "un" is
    // left. The year after it is still read.
    QTest::newRow("tag inside a word") << "Unlimited.2010.mkv" << false << false << "un"
                                       << "2010";
    QTest::newRow("x264 stop") << "Movie.2010.x264.mkv" << false << false << "movie"
                               << "2010";
    QTest::newRow("brackets") << "[Group].Movie.(2015).mkv" << false << false << "group movie"
                              << "2015";
    // The two spaces in the expected query are meant; runs of separators are not squeezed into
    // one.
    QTest::newRow("three dots keep an empty word") << "Movie...Name.mkv" << false << false << "movie  name"
                                                   << "";
    QTest::newRow("spaces, underscores, dashes")
        << "The_Big-Lebowski 1998.avi" << false << false << "the big lebowski"
        << "1998";
    // These tags drop out without ending the title, so the year behind them is still found.
    // Compare the row "720 stops", where reading ends before the year.
    QTest::newRow("release tags removed") << "Heat.WEB-DL.Blu-ray.CD1.1995.mkv" << false << false << "heat"
                                          << "1995";
    QTest::newRow("(hd) removed") << "Heat (HD) 1995.mkv" << false << false << "heat"
                                  << "1995";
    QTest::newRow("edition words removed")
        << "Alien.Theatrical.Remastered.1979.mkv" << false << false << "alien"
        << "1979";
    QTest::newRow("3d removed") << "Avatar.3D.2009.mkv" << false << false << "avatar"
                                << "2009";
    QTest::newRow("word after year ends") << "Heat.1995.Directors.Cut.mkv" << false << false << "heat"
                                          << "1995";
    // 1827 is outside 19xx and 20xx, so it stays in the query as a plain word and no year item is
    // sent.
    QTest::newRow("year must be 19xx or 20xx") << "Metropolis.1827.mkv" << false << false << "metropolis 1827"
                                               << "";
    // Two-letter words such as these can belong to a title, so they must not end it; only mkv is
    // dropped here.
    QTest::newRow("short words do not stop") << "Ts.Mp.Story.mkv" << false << false << "ts mp story"
                                             << "";
    // 720 ends the reading, so the 1995 behind it is not seen and the search goes out without a
    // year.
    QTest::newRow("720 stops") << "Heat.720.1995.mkv" << false << false << "heat"
                               << "";
}

void TestTmdbHelpers::movieRequest()
{
    QFETCH(QString, name);
    QFETCH(bool, increased);
    QFETCH(bool, isNull);
    QFETCH(QString, query);
    QFETCH(QString, year);

    const QString url = QRVCommon::TMDb::getMovieRequestString(name, increased, "de");
    // Null is compared by itself, since an empty but non-null string would be a different answer.
    // The rows that expect null have no address to take apart.
    QCOMPARE(url.isNull(), isNull);
    if (isNull)
        return;
    const auto items = queryOf(url);
    QCOMPARE(items.value("query"), query);
    // Presence and value are checked separately: value() gives an empty text both for a missing
    // item and for one sent empty, and only the first is right.
    QCOMPARE(items.contains("year"), !year.isEmpty());
    QCOMPARE(items.value("year"), year);
    QCOMPARE(items.value("language"), QStringLiteral("de"));
    QCOMPARE(items.value("api_key"), kKey);
    QVERIFY2(!url.contains(u' '), qPrintable(url)); // spaces travel as %20
}

void TestTmdbHelpers::movieRequestOnConfiguredHost()
{
    const QString url = QRVCommon::TMDb::getMovieRequestString("Heat.1995.mkv", false, "en");
    // Compares the whole address and so fixes the order of the items as well: query, language,
    // year, api_key.
    QCOMPARE(url, kHost + "/3/search/movie?query=heat&language=en&year=1995&api_key=" + kKey);

    // This host has no closing slash, unlike the one init() stores, and has to give the same
    // single slash. The name has no year, so the year item is missing altogether.
    UserDefaults::standard()->setString("tmdbApiHost", "https://tmdb.example.org");
    QCOMPARE(QRVCommon::TMDb::getMovieRequestString("Heat.mkv", false, "en"),
             "https://tmdb.example.org/3/search/movie?query=heat&language=en&api_key=" + kKey);
}

// A match carries two things: a range that points into the name as given, and the text the pattern
// worked on, in upper case and without x264. The last two columns check them apart.
void TestTmdbHelpers::showMatches_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("original"); // the first match's range in the name
    QTest::addColumn<QString>("text");     // the first match as the pattern saw it

    QTest::newRow("s01e02 with x264") << "show.s01e02.x264.mkv" << 1 << "s01e02"
                                      << "S01E02";
    // The x of a codec tag between digits must not be taken for the x of a season and episode
    // pair, so these two movies give no match.
    QTest::newRow("x265 movie") << "Movie.1080p.x265.mkv" << 0 << ""
                                << "";
    QTest::newRow("x264 movie") << "Movie.2010.x264.mkv" << 0 << ""
                                << "";
    QTest::newRow("S02E03") << "Show.S02E03" << 1 << "S02E03"
                            << "S02E03";
    // The space before the pair belongs to the match, in the range as well as in the text.
    // getShowRequestString() must therefore not cut one more character off the title.
    QTest::newRow("2x03") << "Show 2x03" << 1 << " 2x03"
                          << " 2X03";
    QTest::newRow("Season Ep.") << "Show.Season 1 Ep.02" << 1 << "Season 1 Ep.02"
                                << "SEASON 1 EP.02";
    QTest::newRow("dash 1x12") << "Show - 1x12" << 1 << " 1x12"
                               << " 1X12";
    QTest::newRow("x264 before the match") << "Show.x264.S01E02.mkv" << 1 << "S01E02"
                                           << "S01E02";
    // The tag is gone from the text, which reads S01E02, yet the range still covers the ten
    // characters S01x264E02 of the name.
    QTest::newRow("x264 inside the match") << "Show.S01x264E02.mkv" << 1 << "S01x264E02"
                                           << "S01E02";
    // In upper case ß becomes SS, which makes the name one character longer. The range must still
    // count in the original, where the match starts at 7 and not at 8.
    QTest::newRow("sharp s widens upper case") << "Straße.S01E02.mkv" << 1 << "S01E02"
                                               << "S01E02";
    // Both pairs are reported, in the order of the name; the tests build their request from the
    // first.
    QTest::newRow("two matches") << "Show.S01E02.S01E03.mkv" << 2 << "S01E02"
                                 << "S01E02";
    QTest::newRow("plain movie") << "The.Matrix.1999.mkv" << 0 << ""
                                 << "";
}

void TestTmdbHelpers::showMatches()
{
    QFETCH(QString, name);
    QFETCH(int, count);
    QFETCH(QString, original);
    QFETCH(QString, text);

    const auto matches = QRVCommon::TMDb::getShowMatches(name);
    QCOMPARE(matches.size(), count);
    // Without a match first() must not be called, so the rows that expect none end here.
    if (!count)
        return;
    // Cutting the range out of the untouched name shows that start and length count its characters
    // and not those of the changed copy.
    QCOMPARE(name.mid(matches.first().start, matches.first().length), original);
    QCOMPARE(matches.first().text, text);
}

// Each name here has at least one match, which showRequest() checks; isNil marks those that still
// give no request.
void TestTmdbHelpers::showRequest_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("isNil");
    QTest::addColumn<int>("season");
    QTest::addColumn<int>("episode");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("year"); // empty: no first_air_date_year item

    QTest::newRow("office") << "The.Office.S02E03.720p.mkv" << false << 2 << 3 << "The Office"
                            << "";
    // A year between the title and the pair leaves the title and is sent as first_air_date_year;
    // in brackets, as in the next row, it is treated the same.
    QTest::newRow("year before match") << "Doctor.Who.2005.S01E01.mkv" << false << 1 << 1 << "Doctor Who"
                                       << "2005";
    QTest::newRow("19xx year") << "Dallas (1978) S03E07.mkv" << false << 3 << 7 << "Dallas"
                               << "1978";
    // The match starts at the space, so the title is all that stands before it: "Show" with its
    // last letter.
    QTest::newRow("space marker keeps last letter") << "Show 2x03" << false << 2 << 3 << "Show"
                                                    << "";
    QTest::newRow("dot before match") << "Show.Name.1x02.mkv" << false << 1 << 2 << "Show Name"
                                      << "";
    // What stands before the match is "Show -"; the dash and the space around it are trimmed away.
    QTest::newRow("dash separator dropped") << "Show - 1x12" << false << 1 << 12 << "Show"
                                            << "";
    QTest::newRow("Season Ep.") << "Show.Season 1 Ep.02" << false << 1 << 2 << "Show"
                                << "";
    QTest::newRow("three-digit episode") << "Show.S1E123.mkv" << false << 1 << 123 << "Show"
                                         << "";
    QTest::newRow("dash between numbers") << "Show.S01-E02.mkv" << false << 1 << 2 << "Show"
                                          << "";
    // Before the pair x264 is kept as part of the title, while inside the pair, two rows on, it is
    // skipped and season 1, episode 2 are read across it.
    QTest::newRow("x264 before the match") << "Show.x264.S01E02.mkv" << false << 1 << 2 << "Show x264"
                                           << "";
    QTest::newRow("x264 inside the match") << "Show.S01x264E02.mkv" << false << 1 << 2 << "Show"
                                           << "";
    // The ß stays in the query although matching works in upper case, so the title is taken from
    // the original name. Accents are folded, as the next row shows.
    QTest::newRow("sharp s") << "Straße.S01E02.mkv" << false << 1 << 2 << "Straße"
                             << "";
    // The underscore and the opening bracket each turn into a space, which gives the two spaces in
    // the middle; the closing bracket and the dot at the end are trimmed.
    QTest::newRow("diacritics folded") << "Amélie_(Série).S01E01.mkv" << false << 1 << 1 << "Amelie  Serie"
                                       << "";
    QTest::newRow("20 inside the title is no year")
        << "Show 20 Questions S01E01" << false << 1 << 1 << "Show 20 Questions"
        << "";
    // With nothing else before the pair, the year is used as the title and no year item is sent,
    // as for the movie "2012.mkv".
    QTest::newRow("year alone is the title") << "2005.S01E01.mkv" << false << 1 << 1 << "2005"
                                             << "";
    // A bracket, dash or underscore before a number is no part of it.
    QTest::newRow("bracketed, dash before")
        << "The Sopranos - [05x07].mkv" << false << 5 << 7 << "The Sopranos"
        << "";
    QTest::newRow("dash glued to the season") << "Mad.M-5x9.avi" << false << 5 << 9 << "Mad M"
                                              << "";
    QTest::newRow("in parentheses") << "Show (2x03).mkv" << false << 2 << 3 << "Show"
                                    << "";
    QTest::newRow("underscore before") << "Show_01x02.mkv" << false << 1 << 2 << "Show"
                                       << "";
    QTest::newRow("bracketed S and E") << "Show.[S03E04].mkv" << false << 3 << 4 << "Show"
                                       << "";
    // A match alone is not enough: getShowMatches() finds something in this name, but the request
    // made from it is empty.
    QTest::newRow("three parts") << "ShowE01E02" << true << 0 << 0 << ""
                                 << "";
    // Once the dot is trimmed there is no title left to search for, so the request is empty.
    QTest::newRow("only separators before") << ".S01E02.mkv" << true << 0 << 0 << ""
                                            << "";
}

void TestTmdbHelpers::showRequest()
{
    QFETCH(QString, name);
    QFETCH(bool, isNil);
    QFETCH(int, season);
    QFETCH(int, episode);
    QFETCH(QString, query);
    QFETCH(QString, year);

    const auto matches = QRVCommon::TMDb::getShowMatches(name);
    QVERIFY(!matches.isEmpty());
    const QVariantMap request = QRVCommon::TMDb::getShowRequestString(name, matches.first(), "fr");
    // An empty map is how the helper says that there is no search; the caller must check it before
    // reading season, episode or url.
    QCOMPARE(request.isEmpty(), isNil);
    if (isNil)
        return;
    QCOMPARE(request.value("season").toInt(), season);
    QCOMPARE(request.value("episode").toInt(), episode);
    const QString url = request.value("url").toString();
    QVERIFY2(url.startsWith(kHost + "/3/search/tv?query="), qPrintable(url));
    const auto items = queryOf(url);
    QCOMPARE(items.value("query"), query);
    QCOMPARE(items.value("api_key"), kKey);
    QCOMPARE(items.value("language"), QStringLiteral("fr"));
    // As in movieRequest(), a year item that is missing and one that is empty must be told apart.
    QCOMPARE(items.contains("first_air_date_year"), !year.isEmpty());
    QCOMPARE(items.value("first_air_date_year"), year);
}

void TestTmdbHelpers::showRequestAtStartOfName()
{
    const QString name = QStringLiteral("S01E02.mkv");
    const auto matches = QRVCommon::TMDb::getShowMatches(name);
    QCOMPARE(matches.size(), 1);
    // A pair at the very start leaves no title. The name is still a match, so the refusal comes
    // from getShowRequestString(), which also writes this warning.
    QTest::ignoreMessage(QtWarningMsg, "File S01E02.mkv could not be processed.");
    QVERIFY(QRVCommon::TMDb::getShowRequestString(name, matches.first(), "en").isEmpty());
}

// Runs names through both helpers as one decision, so a row also says which kind of search a name
// must give. The three lambdas below fill the columns that a kind does not use with neutral
// values.
void TestTmdbHelpers::namesToSearches_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("search"); // "movie", "tv" or "none"
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("year"); // the year item of either search; empty: none
    QTest::addColumn<int>("season");   // TV only
    QTest::addColumn<int>("episode");  // TV only

    // The two zeros fill the season and episode columns, which the test reads for TV rows only.
    // The texts go through fromUtf8() because some names hold accented letters.
    const auto movie = [](const char *tag, const char *name, const char *query, const char *year = "") {
        QTest::newRow(tag) << QString::fromUtf8(name) << "movie" << QString::fromUtf8(query)
                           << QString::fromLatin1(year) << 0 << 0;
    };
    const auto tv = [](const char *tag, const char *name, const char *query, int season, int episode,
                       const char *year = "") {
        QTest::newRow(tag) << QString::fromUtf8(name) << "tv" << QString::fromUtf8(query)
                           << QString::fromLatin1(year) << season << episode;
    };
    // Such a row has no query to compare; it expects an empty address and the warning that names
    // the file.
    const auto none = [](const char *tag, const char *name) {
        QTest::newRow(tag) << QString::fromUtf8(name) << "none" << QString() << QString() << 0 << 0;
    };

    // Names that have always been read right.
    movie("matrix", "The.Matrix.1999.1080p.BluRay.x264.mkv", "the matrix", "1999");
    movie("two years", "Blade.Runner.2049.2017.mkv", "blade runner 2049", "2017");
    movie("first word is no year", "2012.mkv", "2012");
    movie("diacritics", "Amélie.2001.720p.mkv", "amelie", "2001");
    movie("x264 after the year", "Movie.2010.x264.mkv", "movie", "2010");
    movie("x265 after 1080p", "Movie.1080p.x265.mkv", "movie");
    movie("brackets", "[Group].Movie.(2015).mkv", "group movie", "2015");
    movie("separators", "The_Big-Lebowski 1998.avi", "the big lebowski", "1998");
    movie("(hd)", "Heat (HD) 1995.mkv", "heat", "1995");
    movie("release tags", "Heat.WEB-DL.Blu-ray.CD1.1995.mkv", "heat", "1995");
    movie("no 18xx year", "Metropolis.1827.mkv", "metropolis 1827");
    // The year comes before the picture size, so both the title and the year are complete when
    // reading stops.
    movie("1080p and a year", "Dune.Part.Two.2024.1080p.WEB-DL.mkv", "dune part two", "2024");
    movie("number in the title", "Ocean's 11 (2001).mkv", "ocean's 11", "2001");
    // Neither the 7 inside the title nor 1995 beside 720p may be read as a season and episode.
    movie("digits before a picture size", "Se7en 1995 720p.mkv", "se7en", "1995");
    tv("office", "The.Office.S02E03.720p.mkv", "The Office", 2, 3);
    tv("year before the match", "Doctor.Who.2005.S01E01.mkv", "Doctor Who", 1, 1, "2005");
    tv("year in parentheses", "Dallas (1978) S03E07.mkv", "Dallas", 3, 7, "1978");
    tv("lower case", "show.s01e02.x264.mkv", "show", 1, 2);
    tv("2x03", "Show 2x03", "Show", 2, 3);
    tv("dash 1x12", "Show - 1x12", "Show", 1, 12);
    tv("dot 1x02", "Show.Name.1x02.mkv", "Show Name", 1, 2);
    tv("Season Ep.", "Show.Season 1 Ep.02", "Show", 1, 2);
    tv("three-digit episode", "Show.S1E123.mkv", "Show", 1, 123);
    tv("dash between numbers", "Show.S01-E02.mkv", "Show", 1, 2);
    tv("x264 before the match", "Show.x264.S01E02.mkv", "Show x264", 1, 2);
    tv("x264 inside the match", "Show.S01x264E02.mkv", "Show", 1, 2);
    tv("sharp s", "Straße.S01E02.mkv", "Straße", 1, 2);
    tv("bracketed", "The Sopranos - [05x07].mkv", "The Sopranos", 5, 7);
    tv("dash glued to the season", "Mad.M-5x9.avi", "Mad M", 5, 9);
    tv("in parentheses", "Show (2x03).mkv", "Show", 2, 3);
    tv("underscore", "Show_01x02.mkv", "Show", 1, 2);
    tv("bracketed S and E", "Show.[S03E04].mkv", "Show", 3, 4);
    tv("number as the title", "24.S01E01.mkv", "24", 1, 1);
    // A two-digit number before x is the season and is taken out of the title, while in the row
    // above 24 stands alone before S01E01 and is the title.
    tv("two-digit season with x", "Show 24x01.mkv", "Show", 24, 1);
    // The picture size behind the pair must not give or disturb a match; season 1 and episode 2
    // come from S01E02.
    tv("picture size after the episode", "Show.S01E02.1920x1080.mkv", "Show", 1, 2);
    tv("2x03 before a picture size", "Show.2x03.720x576.avi", "Show", 2, 3);
    // Leading zeros belong to the season, an episode after "E" may have four digits, and a season
    // after "S" may be a year.
    tv("zero-padded season", "CSI.S013E18.720p.mkv", "CSI", 13, 18);
    // Read as numbers, S092 is 92 and E001 is 1. Three digits pass here because of the leading
    // zero; S123E01, further down, is no pair.
    tv("zero-padded season and episode", "Series S092E001.mkv", "Series", 92, 1);
    tv("zero-padded season with x", "Show 007x02.mkv", "Show", 7, 2);
    // Four digits are the most an episode may have after E: 3533 is read, while 12345 in a later
    // row makes the whole name a movie.
    tv("four-digit episode", "One Piece - S14E3533.mkv", "One Piece", 14, 3533);
    tv("four-digit episode after Ep.", "Show.Season 2 Ep.1001", "Show", 2, 1001);
    // Four digits after S are taken when they form a year. Without the S, as in "Show.2014E18.mkv"
    // below, the name is searched as a movie.
    tv("year as season", "Pawn.Stars.S2014E18.mkv", "Pawn Stars", 2014, 18);
    tv("year as season, lower case", "pawn stars s2014e18.mkv", "pawn stars", 2014, 18);

    // A pair is never cut out of a longer run of digits; a picture size is no episode.
    movie("picture size", "Apotheosis_1920x1080.mp4", "apotheosis 1920x1080");
    // The year ends the title, so FRENCH and the picture size do not reach the query; the capital
    // X must not turn the size into a pair either.
    movie("picture size, upper X", "Pirates de langkasuka.2008.FRENCH.1920X1080.x264.mkv",
          "pirates de langkasuka", "2008");
    // Cutting digits out of the middle, such as 00x10, would make an episode of this size. The run
    // has to be taken whole or not at all.
    movie("square picture size", "RES 1000x1000.mkv", "res 1000x1000");
    movie("large picture size", "RES 10000x10000.mkv", "res 10000x10000");
    movie("small picture size", "Clip 720x576.avi", "clip 720x576");
    // The pair is refused as a whole rather than shortened to episode 1234, and the text stays in
    // the movie query in lower case.
    movie("episode run too long", "Show.S01E12345.mkv", "show s01e12345");
    // After x the limit is stricter than after E: four digits are too many, so 10x1080 is not
    // season 10.
    movie("four digits after x", "Show.10x1080.mkv", "show 10x1080");
    movie("year-like picture size", "Clip.2014x1080.mkv", "clip 2014x1080");
    movie("year as season without S", "Show.2014E18.mkv", "show 2014e18");
    // Three digits without a leading zero are no season, and the name must not fall back to 23 or
    // 3.
    movie("season run too long", "Show.S123E01.mkv", "show s123e01");

    // Nothing but punctuation before the match, or as the title: no search at all.
    none("bracket before the match", "(.S01E01.mkv");
    // This name matches as an episode but has no title, so the TV helper refuses it; names such as
    // "...mkv" have no match and are refused by the movie helper.
    none("separators before the match", ".S01E02.mkv");
    none("brackets only before the match", "[].S01E01.mkv");
    none("year only", " 2014)");
    none("stop word only", "MKV]");
    // The first word already ends the title, so nothing is left, although the name goes on with
    // other words.
    none("stop word first", "mkv]-Group.mkv");
    none("dots only", "...mkv");
    // A name that begins with its season and episode has no title before them.
    none("the pair first", "01x04 - Halloween, Part 1.mkv");
    none("the S and E pair first", "S01E04 - Halloween.mkv");
    // The warning expected for an empty name is "File  could not be processed.", with two spaces
    // where the name would stand.
    none("empty", "");
}

// How a file name becomes a search, as the scan routes it: a season/episode match sends a TV
// search, anything else a movie search; a name with nothing to search for sends none, is logged
// and stays unmatched.
void TestTmdbHelpers::namesToSearches()
{
    QFETCH(QString, name);
    QFETCH(QString, search);
    QFETCH(QString, query);
    QFETCH(QString, year);
    QFETCH(int, season);
    QFETCH(int, episode);

    // Announced before either helper runs, since the warning is written while the request is being
    // made.
    if (search == QLatin1String("none"))
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("File %1 could not be processed.").arg(name)));
    const auto matches = QRVCommon::TMDb::getShowMatches(name);
    QString url;
    QVariantMap tvRequest;
    // Any match sends the name to the TV helper, and there is no second try as a movie when that
    // helper refuses it.
    if (!matches.isEmpty()) {
        tvRequest = QRVCommon::TMDb::getShowRequestString(name, matches.first(), "en");
        url = tvRequest.value("url").toString();
    } else {
        url = QRVCommon::TMDb::getMovieRequestString(name, false, "en");
    }
    if (search == QLatin1String("none")) {
        // Either helper may have been asked: the TV one gives an empty map, whose url reads as
        // empty text, and the movie one an empty string.
        QVERIFY2(url.isEmpty(), qPrintable(url));
        return;
    }
    QVERIFY2(!url.isEmpty(), qPrintable(name));
    const auto items = queryOf(url);
    if (search == QLatin1String("tv")) {
        QVERIFY2(url.startsWith(kHost + "/3/search/tv?"), qPrintable(url));
        QCOMPARE(tvRequest.value("season").toInt(), season);
        QCOMPARE(tvRequest.value("episode").toInt(), episode);
        // The same column is compared with a different item for each kind of search:
        // first_air_date_year for TV, year for a movie. An empty column stands for an item that is
        // not sent.
        QCOMPARE(items.value("first_air_date_year"), year);
    } else {
        QVERIFY2(url.startsWith(kHost + "/3/search/movie?"), qPrintable(url));
        QCOMPARE(items.value("year"), year);
    }
    QCOMPARE(items.value("query"), query);
}

// The names are chosen to give no search, by a pair at the start or by having no title, because
// only then is the name logged. The tag of each row says which helper refuses it.
void TestTmdbHelpers::namesWithoutASearchAreLoggedEscaped_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("logged"); // the name as the log line shows it
    // The line feed must show as the four characters \x0A. Written raw, the rest of this name
    // would read as a warning of its own about another file.
    QTest::newRow("line feed, TV") << QStringLiteral("S01E02\nFile real.mkv could not be processed.mkv")
                                   << "S01E02\\x0AFile real.mkv could not be processed.mkv";
    QTest::newRow("carriage return, TV") << QStringLiteral("S01E02\rOver.mkv") << "S01E02\\x0DOver.mkv";
    QTest::newRow("line feed, movie") << QStringLiteral("\n.mkv") << "\\x0A.mkv";
    QTest::newRow("escape and tab, movie") << QStringLiteral("\x1B\t.mkv") << "\\x1B\\x09.mkv";
    QTest::newRow("DEL, TV") << QStringLiteral("1x02\x7F.mkv") << "1x02\\x7F.mkv";
    // U+0085 is a control character above ASCII and is logged as the two bytes of its UTF-8 form,
    // C2 and 85.
    QTest::newRow("next line (C1), TV")
        << QStringLiteral("1x02\u0085Forged.mkv") << "1x02\\xC2\\x85Forged.mkv";
    QTest::newRow("control sequence (C1), movie") << QStringLiteral("\u009B.mkv") << "\\xC2\\x9B.mkv";
    // Only control characters are escaped: accented letters, Japanese and the no-break space
    // U+00A0 come out as they are.
    QTest::newRow("printable stays, TV")
        << QStringLiteral("S01E02 Café\u00A0日本.mkv") << "S01E02 Café\u00A0日本.mkv";
}

// A name that gives no search is logged with its control characters escaped: it can neither split
// the line nor forge another.
void TestTmdbHelpers::namesWithoutASearchAreLoggedEscaped()
{
    QFETCH(QString, name);
    QFETCH(QString, logged);
    // The whole line is compared, so a raw control character left in the name would make the
    // expected message fail to appear.
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable(QStringLiteral("File %1 could not be processed.").arg(logged)));
    const auto matches = QRVCommon::TMDb::getShowMatches(name);
    if (!matches.isEmpty())
        QVERIFY(QRVCommon::TMDb::getShowRequestString(name, matches.first(), "en").isEmpty());
    else
        QVERIFY(QRVCommon::TMDb::getMovieRequestString(name, false, "en").isEmpty());
}

// File names that hold the characters with a meaning in a query: &, =, +, # and %. They must
// arrive as part of the title and not change the address around them.
void TestTmdbHelpers::queryValuesStayData_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("tv");
    QTest::addColumn<QString>("query");

    QTest::newRow("movie") << "Tom & Jerry=Fun+Games #1 2010.mkv" << false << "tom & jerry=fun+games #1";
    // The & and = of the name stay in the title, so no second key or year item arises. The
    // underscore becomes a space as in any name, hence "api key".
    QTest::newRow("movie key injection")
        << "x&api_key=stolen&year=1900.mkv" << false << "x&api key=stolen&year=1900";
    QTest::newRow("tv") << "Tom & Jerry=Fun+Games #1.S01E02.mkv" << true << "Tom & Jerry=Fun+Games #1";
    // A bare percent sign has to be escaped itself, or it would be read as the start of an escape
    // when the address is decoded.
    QTest::newRow("tv percent") << "100% Hotter.S01E02.mkv" << true << "100% Hotter";
}

void TestTmdbHelpers::queryValuesStayData()
{
    QFETCH(QString, name);
    QFETCH(bool, tv);
    QFETCH(QString, query);

    QString url;
    if (tv) {
        const auto matches = QRVCommon::TMDb::getShowMatches(name);
        QVERIFY(!matches.isEmpty());
        url = QRVCommon::TMDb::getShowRequestString(name, matches.first(), "en").value("url").toString();
        // The full list can be compared because these names have no year; an item slipped in by
        // the name would make it longer.
        QCOMPARE(queryKeys(url), QStringList({"query", "api_key", "language"}));
    } else {
        url = QRVCommon::TMDb::getMovieRequestString(name, false, "en");
        // The order differs from the TV search and a year may be present, so only the first key
        // and the single api_key are checked.
        QCOMPARE(queryKeys(url).first(), QStringLiteral("query"));
        QCOMPARE(queryKeys(url).count("api_key"), 1);
    }
    QCOMPARE(queryOf(url).value("query"), query);
    QCOMPARE(queryOf(url).value("api_key"), kKey);
    const QString raw = QUrl(url).query(QUrl::FullyEncoded);
    // Looks at the query before decoding. Many servers read a raw + as a space, and a raw # would
    // end the query and start the fragment, so both have to be escaped.
    QVERIFY2(!raw.contains(u'+') && !raw.contains(u'#'), qPrintable(raw));
}

// Sends both searches through the real session to a local server, so the escaping is judged by
// what arrives and not by how the address looks.
void TestTmdbHelpers::queryValuesReachServerIntact()
{
    FakeHttpServer server;
    QVERIFY(server.isListening());
    server.addJson("/3/search/*", QJsonObject{{"results", QJsonArray{}}});
    // The helpers read the host from the defaults when they build an address, so this has to come
    // before the requests are made. init() puts the usual host back.
    UserDefaults::standard()->setString("tmdbApiHost", server.baseUrl().toString());

    const QString name = QStringLiteral("Fast+Furious & Co=1 #2.S01E02.mkv");
    const auto request =
        QRVCommon::TMDb::getShowRequestString(name, QRVCommon::TMDb::getShowMatches(name).first(), "en");
    UrlRequest tv;
    tv.url = QUrl(request.value("url").toString());
    QCOMPARE(UrlSession::shared()->sendAndWait(tv).status, 200);

    UrlRequest movie;
    movie.url = QUrl(QRVCommon::TMDb::getMovieRequestString("Fast+Furious & Co=1 #2 2009.mkv", false, "en"));
    QCOMPARE(UrlSession::shared()->sendAndWait(movie).status, 200);

    const auto requests = server.requests();
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests.at(0).path, QStringLiteral("/3/search/tv"));
    QCOMPARE(requests.at(0).query.value("query"), QStringLiteral("Fast+Furious & Co=1 #2"));
    // Three items: query, api_key and language. The & and = in the name have not made a fourth.
    QCOMPARE(requests.at(0).queryItems.size(), 3);
    QCOMPARE(requests.at(1).path, QStringLiteral("/3/search/movie"));
    QCOMPARE(requests.at(1).query.value("query"), QStringLiteral("fast+furious & co=1 #2"));
    QCOMPARE(requests.at(1).query.value("year"), QStringLiteral("2009"));
    // One more than for TV, since this name also carries the year 2009.
    QCOMPARE(requests.at(1).queryItems.size(), 4);
}

// Fixes both results of judging an answer: whether it is usable, and how long to wait before the
// next request, in milliseconds. The logs column marks the answers that are also written to the
// log.
void TestTmdbHelpers::responseIsOK_data()
{
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    QTest::addColumn<int>("status");
    QTest::addColumn<Headers>("headers");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QList<int>>("waits");
    QTest::addColumn<bool>("logs");

    QTest::newRow("200 plenty left") << 200 << Headers{{"X-RateLimit-Remaining", "40"}} << true
                                     << QList<int>{} << false;
    // Nine requests left is the lowest number without a wait. Eight starts the short wait of 500,
    // which lasts down to four; three gives 1000.
    QTest::newRow("200 nine left") << 200 << Headers{{"X-RateLimit-Remaining", "9"}} << true << QList<int>{}
                                   << false;
    QTest::newRow("200 eight left") << 200 << Headers{{"X-RateLimit-Remaining", "8"}} << true
                                    << QList<int>{500} << false;
    // The header is written in lower case here and must still be found.
    QTest::newRow("200 five left") << 200 << Headers{{"x-ratelimit-remaining", "5"}} << true
                                   << QList<int>{500} << false;
    QTest::newRow("200 four left") << 200 << Headers{{"X-RateLimit-Remaining", "4"}} << true
                                   << QList<int>{500} << false;
    QTest::newRow("200 three left") << 200 << Headers{{"X-RateLimit-Remaining", "3"}} << true
                                    << QList<int>{1000} << false;
    // A missing header counts as no requests left and gives the long wait of 1000; a value that is
    // not a number, in the next row, does the same.
    QTest::newRow("200 missing header") << 200 << Headers{} << true << QList<int>{1000} << false;
    QTest::newRow("200 unreadable header")
        << 200 << Headers{{"X-RateLimit-Remaining", "many"}} << true << QList<int>{1000} << false;
    // Retry-After is in seconds: 10 becomes a wait of 10000. Missing, zero and negative values
    // give 1000 instead, so a refused request is always followed by a pause.
    QTest::newRow("429 retry after 10")
        << 429 << Headers{{"Retry-After", "10"}} << false << QList<int>{10000} << false;
    QTest::newRow("429 without retry after") << 429 << Headers{} << false << QList<int>{1000} << false;
    QTest::newRow("429 retry after 0")
        << 429 << Headers{{"Retry-After", "0"}} << false << QList<int>{1000} << false;
    QTest::newRow("429 retry after negative")
        << 429 << Headers{{"Retry-After", "-4"}} << false << QList<int>{1000} << false;
    // Other failures are logged and not waited for, as waiting is kept for the rate limit.
    QTest::newRow("404") << 404 << Headers{{"Content-Type", "application/json"}} << false << QList<int>{}
                         << true;
    QTest::newRow("502") << 502 << Headers{{"Content-Type", "text/html"}} << false << QList<int>{} << true;
    // Status 0 stands for no answer at all: not usable, and neither a wait nor a log line here.
    QTest::newRow("no answer") << 0 << Headers{} << false << QList<int>{} << false;
}

void TestTmdbHelpers::responseIsOK()
{
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    QFETCH(int, status);
    QFETCH(Headers, headers);
    QFETCH(bool, ok);
    QFETCH(QList<int>, waits);
    QFETCH(bool, logs);

    // Made before the call it observes; waits() then lists the pauses that were asked for.
    RecordingSleeper sleeper;
    // The real key is in the address, so the log line expected below also shows that it is
    // replaced by "internal".
    UrlResponse r = response(status, headers, QUrl(kHost + "/3/movie/550?api_key=" + kKey + "&language=en"));
    if (!status)
        r.error = QStringLiteral("Connection refused");
    if (logs) {
        // The two header texts go in through one arg() call, which fills both slots together, so a
        // percent sign in the first cannot catch the second. The rows that log have exactly one
        // header, the one read here.
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("Problem occurred during processing URL\n%1/3/movie/"
                                                       "550?api_key=internal&language=en\nResponse code: %2\n"
                                                       "Headers:\n%3: %4")
                                            .arg(kHost)
                                            .arg(status)
                                            .arg(QString::fromLatin1(headers.first().first),
                                                 QString::fromLatin1(headers.first().second))));
    }
    QCOMPARE(QRVCommon::TMDb::responseIsOK(r), ok);
    // Compares the whole list, so an extra wait fails as well as a wrong length.
    QCOMPARE(sleeper.waits(), waits);
}

// Repeats three cases with answers that come over HTTP, to cover the headers as the session
// delivers them and not as a test writes them.
void TestTmdbHelpers::responseIsOKAgainstServer()
{
    FakeHttpServer server;
    QVERIFY(server.isListening());
    server.addRoute("GET", "/3/movie/1", HttpAnswer::plain(429, {}, {{"Retry-After", "3"}}));
    server.addRoute("GET", "/3/movie/2", HttpAnswer::bytes("<html>Bad Gateway</html>", "text/html", 502));
    server.addJson("/3/movie/3", QJsonObject{{"id", 3}}, 200, {});
    RecordingSleeper sleeper;

    auto fetch = [&](const QString &path) {
        UrlRequest request;
        request.url = server.url(path + "?api_key=" + kKey);
        return UrlSession::shared()->sendAndWait(request);
    };
    QVERIFY(!QRVCommon::TMDb::responseIsOK(fetch("/3/movie/1")));
    // Retry-After was 3, so a single wait of 3000 is expected.
    QCOMPARE(sleeper.waits(), QList<int>{3000});

    // Forgets the first wait; otherwise the check that the 502 causes none would fail.
    sleeper.clear();
    // A pattern open at its end, because the headers that follow depend on the server and are not
    // fixed by this test. It still requires the masked key.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^Problem occurred during processing URL\n.*/3/movie/2"
                                            "\\?api_key=internal\nResponse code: 502\n"));
    QVERIFY(!QRVCommon::TMDb::responseIsOK(fetch("/3/movie/2")));
    QVERIFY(sleeper.waits().isEmpty());

    QVERIFY(QRVCommon::TMDb::responseIsOK(fetch("/3/movie/3"))); // no X-RateLimit-Remaining: counts as 0
    QCOMPARE(sleeper.waits(), QList<int>{1000});
}

// An address whose escapes look like slots of the line (a name's "%0A", "%1B", "%3C" and a "%" of
// its own) is logged as it is, and the status and headers after it.
void TestTmdbHelpers::problemLogShowsTheAddressAsItIs()
{
    // In QString::arg() a percent sign followed by a digit is a slot, so an address filled in
    // before the status would offer %1 of "%1B" as the next place. The log must not be built in a
    // way that mixes the two.
    const QString query = QStringLiteral("query=Stall%0ALine%20%3Cx%3E%1B%252%20(2001)");
    RecordingSleeper sleeper;
    const UrlResponse r = response(502, {{"Content-Type", "text/html"}},
                                   QUrl(kHost + "/3/search/movie?" + query + "&api_key=" + kKey));
    // Joined with + and not with arg(), so that the expected line cannot suffer from the same
    // mix-up.
    QTest::ignoreMessage(QtWarningMsg, qPrintable("Problem occurred during processing URL\n" + kHost +
                                                  "/3/search/movie?" + query +
                                                  "&api_key=internal\nResponse code: 502\n"
                                                  "Headers:\nContent-Type: text/html"));
    QVERIFY(!QRVCommon::TMDb::responseIsOK(r));
    QVERIFY(sleeper.waits().isEmpty());
}

// The values are raw bytes, because a header need not be valid text. The logged column holds the
// whole line, name included.
void TestTmdbHelpers::problemLogEscapesTheHeaders_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("logged"); // the header's line as the log shows it
    QTest::newRow("escape sequences")
        << QByteArray("text/html\x1B[2J\x1B]0;title\x07") << "X-Note: text/html\\x1B[2J\\x1B]0;title\\x07";
    // The carriage return and line feed become \x0D\x0A, so the made-up "Response code: 200" stays
    // on the header's own line.
    QTest::newRow("forged line") << QByteArray("a\r\nResponse code: 200")
                                 << "X-Note: a\\x0D\\x0AResponse code: 200";
    // The literal is split because the e of "exe" is a hex digit and would be read as part of the
    // \xAE escape. The three bytes are U+202E, which reverses the order in which following text is
    // shown.
    QTest::newRow("right-to-left override") << QByteArray("gpj.\xE2\x80\xAE"
                                                          "exe")
                                            << "X-Note: gpj.\\xE2\\x80\\xAEexe";
    // A single E9 is not valid UTF-8, so it is logged as its byte instead of being replaced or
    // dropped.
    QTest::newRow("not UTF-8") << QByteArray("caf\xE9") << "X-Note: caf\\xE9";
    QTest::newRow("printable stays") << QByteArray("Caf\xC3\xA9 \xE6\x97\xA5")
                                     << QStringLiteral("X-Note: Café 日");
}

// A header of an answer that went wrong is logged with its control characters escaped: it can
// neither split the line, forge another, drive the terminal nor reorder what follows.
void TestTmdbHelpers::problemLogEscapesTheHeaders()
{
    QFETCH(QByteArray, value);
    QFETCH(QString, logged);
    RecordingSleeper sleeper;
    // Status 502 is used because it is logged without a wait, so the header is all that varies
    // between the rows.
    const UrlResponse r = response(502, {{"X-Note", value}}, QUrl(kHost + "/3/movie/1?api_key=" + kKey));
    QTest::ignoreMessage(QtWarningMsg, qPrintable("Problem occurred during processing URL\n" + kHost +
                                                  "/3/movie/1?api_key=internal\nResponse code: 502\n"
                                                  "Headers:\n" +
                                                  logged));
    QVERIFY(!QRVCommon::TMDb::responseIsOK(r));
}

// Two rules show in these rows: the value of api_key is masked whatever it is, and the program's
// own key is masked wherever it stands in the address.
void TestTmdbHelpers::redactedUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expected");

    QTest::newRow("key last") << "https://h/3/movie/1?language=en&api_key=" + kKey
                              << "https://h/3/movie/1?language=en&api_key=internal";
    QTest::newRow("key first") << "https://h/3/movie/1?api_key=" + kKey + "&language=en"
                               << "https://h/3/movie/1?api_key=internal&language=en";
    QTest::newRow("fan-art key") << "https://f/v3/tv/5?api_key=" + kFanartKey
                                 << "https://f/v3/tv/5?api_key=internal";
    // This value is neither of the stored keys; it is masked because of the name of its item, and
    // the item after it is kept.
    QTest::newRow("foreign key value") << "https://h/3/x?api_key=abc&b=1"
                                       << "https://h/3/x?api_key=internal&b=1";
    // Here no item name gives the key away: it stands in the path and is found by its value.
    QTest::newRow("key elsewhere") << "https://h/3/" + kKey + "/x"
                                   << "https://h/3/internal/x";
    // An address without a key must come back unchanged.
    QTest::newRow("short banner address kept whole") << "https://assets.example/tv/1/a.jpg"
                                                     << "https://assets.example/tv/1/a.jpg";
}

void TestTmdbHelpers::redactedUrl()
{
    QFETCH(QString, url);
    QFETCH(QString, expected);
    QCOMPARE(QRVCommon::TMDb::redactedUrlString(QUrl(url)), expected);
}

// An error text and an answer may each be present or missing, which makes four cases. The address
// is shown only when there is an answer to take it from.
void TestTmdbHelpers::logHttpError_data()
{
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("status"); // -1: no response
    QTest::addColumn<QString>("expected");

    // The key is masked wherever it stands; the rest of the address is kept whole.
    const QString shown = QStringLiteral("https://h/3/movie/1/images?api_key=internal&language=en");
    QTest::newRow("error and response")
        << "Host not found" << 404 << "Error downloading data\nHost not found\nResponse code 404\n" + shown;
    // An empty error text still takes up its line, so the message keeps its shape and has a blank
    // line in the middle.
    QTest::newRow("response only") << "" << 503 << "Error downloading data\n\nResponse code 503\n" + shown;
    QTest::newRow("no response") << "Connection refused" << -1
                                 << "Error downloading data\nConnection refused\nNo response code received";
    QTest::newRow("nothing at all") << "" << -1 << "Error downloading data\n\nNo response code received";
}

void TestTmdbHelpers::logHttpError()
{
    QFETCH(QString, error);
    QFETCH(int, status);
    QFETCH(QString, expected);
    // Built for each row, also for -1, but then not used: the call below passes a null pointer to
    // say that no answer came.
    const UrlResponse r =
        response(status, {}, QUrl("https://h/3/movie/1/images?api_key=" + kKey + "&language=en"));
    QTest::ignoreMessage(QtWarningMsg, qPrintable(expected));
    QRVCommon::TMDb::logHttpError(error, status < 0 ? nullptr : &r);
}

void TestTmdbHelpers::caches()
{
    using Setter = void (*)(const QJsonObject &, const QString &);
    using Getter = std::optional<QJsonObject> (*)(const QString &);
    // Three pairs of functions with the same signature, so one loop can put each cache through the
    // same steps.
    const QList<std::pair<Setter, Getter>> caches{
        {QRVCommon::TMDb::setLastTVShowSearchResult, QRVCommon::TMDb::getLastTVShowSearchResult},
        {QRVCommon::TMDb::setLastTVShowData, QRVCommon::TMDb::getLastTVShowData},
        {QRVCommon::TMDb::setLastSeasonData, QRVCommon::TMDb::getLastSeasonData}};
    int n = 0;
    for (const auto &[set, get] : caches) {
        const QString tag = QString::number(++n);
        // Relies on no earlier test having filled the caches, which live as long as the program.
        QVERIFY(!get("u" + tag).has_value()); // empty at start
        // A null address finds nothing, before anything is stored and, below, after it.
        QVERIFY(!get(QString()).has_value());
        set(QJsonObject{{"id", n}}, "u" + tag);
        QCOMPARE(get("u" + tag).value().value("id").toInt(), n);
        QVERIFY(!get("u" + tag + "x").has_value());
        QVERIFY(!get(QString()).has_value());
        set(QJsonObject{{"id", 100 + n}}, "v" + tag);
        // Each cache holds one answer: storing v1 drops u1.
        QVERIFY(!get("u" + tag).has_value()); // replaced, not added
        QCOMPARE(get("v" + tag).value().value("id").toInt(), 100 + n);
    }
    // The three caches are separate.
    QVERIFY(!QRVCommon::TMDb::getLastTVShowData("v1").has_value());
    // After the loop v1 is stored in the first cache, v2 in the second and v3 in the third;
    // looking for one in its neighbour must find nothing.
    QVERIFY(!QRVCommon::TMDb::getLastSeasonData("v2").has_value());
}

void TestTmdbHelpers::cachesNeverTear()
{
    // Writers store pairs whose answer names its URL; a reader must never see an answer of another URL.
    std::atomic<bool> torn{false};
    QList<QThread *> threads;
    // Four threads of 3000 rounds share one cache. With i % 7 each thread goes round seven
    // addresses, 28 in all; thread 2 in round 9 uses "2-2".
    for (int t = 0; t < 4; ++t) {
        threads << QThread::create([t, &torn] {
            for (int i = 0; i < 3000; ++i) {
                const QString url = QStringLiteral("https://h/3/search/tv?query=%1-%2").arg(t).arg(i % 7);
                QRVCommon::TMDb::setLastTVShowSearchResult(QJsonObject{{"url", url}}, url);
                // Finding nothing is fine, as another thread may have stored its own pair in
                // between. Only an answer that names a different address counts as torn.
                const auto got = QRVCommon::TMDb::getLastTVShowSearchResult(url);
                if (got && got->value("url").toString() != url)
                    torn = true;
            }
        });
        threads.last()->start();
    }
    for (QThread *thread : threads) {
        // A thread object must not be deleted while its thread runs, so each is waited for first.
        // The limit of 60 seconds turns a deadlock into a failure.
        QVERIFY(thread->wait(60000));
        delete thread;
    }
    // Read after the threads have ended, so no late write can be missed.
    QVERIFY(!torn);
}

// Gives the program a QCoreApplication without a GUI. The moc file is included after it because
// the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestTmdbHelpers)
#include "tst_tmdbhelpers.moc"
