/*
 * Runs the show banner widget against a local HTTP server, a cache directory on disk and a small
 * catalog of two shows. A typical test sets the server's answers, may store a banner URL on a show
 * or season, calls updateBanner() and polls until the download or the fanart answer has landed. It
 * then compares what the widget shows with the request counts, the cached files and the URLs
 * stored in the catalog. Defaults, server, cache and catalog are shared by the tests, so init()
 * resets them and makes a new widget each time.
 */
#include "core/QRVCommonImages.h"
#include "platform/UserDefaults.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/LogRecorder.h"
#include "tests/views/tvshows/ShowCatalog.h"
#include "views/tvshows/QRVShowBanner.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include <tuple>

using testsupport::FakeHttpServer;
using testsupport::HttpAnswer;

// Lets an HttpAnswer travel in a QVariant, as a column of test data does. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(testsupport::HttpAnswer)

// The banner above the episode browser: which banner, the cache, the height and grey-scale.
class TestShowBanner : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void heightFollowsWidthAndSize_data();
    void heightFollowsWidthAndSize();
    void storedBannerNeedsNoRequest();
    void fanartPick_data();
    void fanartPick();
    void seasonsOfOneShowAskOnce();
    void bannersOffClosesTheBanner();
    void onlyAnImageAnswerIsCached_data();
    void onlyAnImageAnswerIsCached();
    void lateDownloadIsCachedButNotShown();
    void lateFanartAnswerNeverShowsOnAnotherShow();
    void lateFanartFailureLeavesTheCurrentBanner();
    void grayscaleFollowsTheDefault();

private:
    // Every banner address points at the local server. The last part of the path is also the name
    // that currentBanner() reports and that the cached file bears, so tests can pass one short
    // name around.
    QString bannerUrl(const QString &name) const
    {
        return m_server->url(QStringLiteral("/b/") + name).toString();
    }
    QString cacheFile(const QString &name) const { return QDir(m_cache).filePath(name); }
    QJsonObject answer(const QList<QPair<QString, QString>> &show,
                       const QList<std::tuple<QString, QString, QString>> &seasons) const;
    // Waits until the banner shows `name` (open, with its image).
    bool waitForBanner(QRVShowBanner &banner, const QString &name);

    // Declared before the catalog and so destroyed after it: the store file's directory outlives
    // the open store.
    testsupport::TempHome m_home;
    std::unique_ptr<FakeHttpServer> m_server;
    ShowCatalog m_catalog;
    QString m_cache;
    std::unique_ptr<QWidget> m_window;
    // Owned by m_window, its parent widget.
    QRVShowBanner *m_banner = nullptr;
};

void TestShowBanner::initTestCase()
{
    QVERIFY(m_home.isValid());
    testsupport::installLogRecorder();
    m_server = std::make_unique<FakeHttpServer>();
    // Sends the fanart requests to the local server, where they can be answered and counted.
    UserDefaults::standard()->setObject(QStringLiteral("fanartApiHost"), m_server->baseUrl().toString());
    // fanartPick() checks that this key arrives as the api_key of the request.
    UserDefaults::standard()->setObject(QStringLiteral("fanartApiKey"),
                                        QStringLiteral("0123456789abcdef0123456789abcdef"));
    m_cache = QRVCommon::Images::getCacheDirectoryBanners();
    QVERIFY(!m_cache.isEmpty());
}

void TestShowBanner::init()
{
    // Some tests change these defaults, and bannersOffClosesTheBanner() leaves banners switched
    // off, so each test starts by setting them again. Removing a key lets its built-in default
    // apply.
    auto *d = UserDefaults::standard();
    d->setBool(QStringLiteral("showBanner"), true);
    d->removeObject(QStringLiteral("showBannerInGrayscale"));
    d->removeObject(QStringLiteral("bannerSize"));
    // The tests compare exact request counts, so they need a server that has forgotten the routes
    // and requests of the test before.
    m_server->reset();
    // Names such as show.png come up in several tests. A file left over would be shown from the
    // cache, and the request the test waits for would never be made.
    QDir(m_cache).removeRecursively();
    QDir().mkpath(m_cache);
    QVERIFY(m_catalog.open(m_home));
    m_window = std::make_unique<QWidget>();
    m_window->resize(800, 400);
    // Each row of fanartPick() expects one request for the same show, so no fanart answer may
    // carry over from the row before. A new widget and a new catalog start without one.
    m_banner = new QRVShowBanner(m_catalog.context(), m_window.get());
    // Starts closed, at height 0, and 800 wide, the width from which the expected height of 148
    // follows.
    m_banner->setGeometry(0, 0, 800, 0);
    m_window->show();
    // Throws away what has been logged so far, so a test that waits for a message can't match an
    // older one.
    testsupport::takeLog();
}

void TestShowBanner::cleanup()
{
    // Deletes the banner with its window, which is why the pointer below is only cleared. The
    // catalog stays open until the next init() replaces it, and by then no widget uses its
    // context.
    m_window.reset();
    m_banner = nullptr;
}

// Builds the body of a fanart answer from short names, turned into full URLs. An empty list leaves
// its key out altogether instead of sending an empty array. All show banners get the same number
// of likes, so only language and order can tell them apart.
QJsonObject TestShowBanner::answer(const QList<QPair<QString, QString>> &show,
                                   const QList<std::tuple<QString, QString, QString>> &seasons) const
{
    QJsonArray tv, season;
    for (const auto &[name, lang] : show)
        tv.append(QJsonObject{{"id", "1"}, {"url", bannerUrl(name)}, {"lang", lang}, {"likes", "0"}});
    for (const auto &[name, lang, number] : seasons)
        season.append(QJsonObject{{"id", "2"}, {"url", bannerUrl(name)}, {"lang", lang}, {"season", number}});
    QJsonObject o{{"name", "Harbour Lights"}, {"thetvdb_id", "81001"}};
    if (!show.isEmpty())
        o.insert("tvbanner", tv);
    if (!seasons.isEmpty())
        o.insert("seasonbanner", season);
    return o;
}

bool TestShowBanner::waitForBanner(QRVShowBanner &banner, const QString &name)
{
    // qWaitFor runs the event loop, so downloads and the opening go on while it polls. All three
    // conditions must hold at once; after five seconds it gives false.
    return QTest::qWaitFor(
        [&] {
            return banner.bannerImageVisible() && banner.currentBanner() == name && !banner.image().isNull();
        },
        5000);
}

// The full banner is 1000 by 185, so the height is 0.185 of the width, with the width capped at
// 1000. For 800 that gives 148, and half of it at 50 %.
void TestShowBanner::heightFollowsWidthAndSize_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("height");
    QTest::newRow("800 wide") << 800 << 0 << 148;
    QTest::newRow("800 wide at 50 %") << 800 << 50 << 74;
    QTest::newRow("800 wide at 100 %") << 800 << 100 << 148;
    // Sizes outside the percentage range, like 0, count as full size: 140 and -5 both give 148.
    QTest::newRow("800 wide, size out of range") << 800 << 140 << 148;
    QTest::newRow("800 wide, negative size") << 800 << -5 << 148;
    QTest::newRow("wider than the banner") << 1400 << 0 << 185;
    // The cap comes first, then the percentage: 1400 becomes 1000, the height 185, and a quarter
    // of that is 46.25, expected as 46.
    QTest::newRow("wider, at 25 %") << 1400 << 25 << 46;
    QTest::newRow("no width") << 0 << 0 << 0;
}

void TestShowBanner::heightFollowsWidthAndSize()
{
    QFETCH(int, width);
    QFETCH(int, size);
    QFETCH(int, height);
    QCOMPARE(QRVShowBanner::bannerHeight(width, size), height);
}

void TestShowBanner::storedBannerNeedsNoRequest()
{
    // The wildcard answers for any banner name, so a wrong pick would still download and is caught
    // by its name, not by a missing route.
    m_server->addBytes(QStringLiteral("/b/*"), testsupport::encodedImage(Qt::darkGreen, QSize(758, 140)),
                       "image/png");
    m_catalog.harbour1->setBanner(bannerUrl(QStringLiteral("own-season.png")));
    // The spy has to be in place before updateBanner(), or an opening signalled at once would be
    // missed.
    QSignalSpy opened(m_banner, &QRVShowBanner::visibilityChanged);
    m_banner->updateBanner(m_catalog.harbour1);
    QVERIFY(waitForBanner(*m_banner, QStringLiteral("own-season.png")));
    // A URL stored on the season is enough by itself. Both the widget's own count and the server's
    // must show that fanart wasn't asked.
    QCOMPARE(m_banner->fanartRequestCount(), 0);
    QCOMPARE(m_server->requestCount(QStringLiteral("/v3/tv/81001")), 0);
    QVERIFY(QFile::exists(cacheFile(QStringLiteral("own-season.png"))));
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.first().first().toBool(), true);
    // 800 wide: 148 high.
    QTRY_COMPARE(m_banner->height(), 148);
    // A 758 × 140 banner is drawn as 1000 × 185; the space beside it takes its edge colour.
    QCOMPARE(m_banner->backgroundColour(), QColor(Qt::darkGreen));

    // The second time it comes from the cache.
    m_banner->updateBanner(nullptr);
    // The banner has to be fully closed before the same season is chosen again; otherwise the wait
    // below could succeed on the banner still showing from the first time.
    QTRY_VERIFY(!m_banner->bannerImageVisible() && m_banner->height() == 0);
    m_banner->updateBanner(m_catalog.harbour1);
    QVERIFY(waitForBanner(*m_banner, QStringLiteral("own-season.png")));
    // Still one request after two showings, so the second image came from the file.
    QCOMPARE(m_server->requestCount(QStringLiteral("/b/own-season.png")), 1);
}

// The rows walk down the order of preference: the season's banner in the language, here "en", then
// the season's in another language, then the show's in the language, then the show's first. The
// last column tells whether the season or the show gets the URL.
void TestShowBanner::fanartPick_data()
{
    using Show = QList<QPair<QString, QString>>;
    using Seasons = QList<std::tuple<QString, QString, QString>>;
    QTest::addColumn<Show>("showBanners");
    QTest::addColumn<Seasons>("seasonBanners");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("storedOnSeason");
    // German comes first, so taking the first entry would give show-de.png where show-en.png is
    // expected.
    const Show show{{"show-de.png", "de"}, {"show-en.png", "en"}};
    // An English banner for season 2 and a German one for season 1 come before the right entry, so
    // neither language nor season number alone finds it.
    QTest::newRow("season banner in the language")
        << show << Seasons{{"s2-en.png", "en", "2"}, {"s1-de.png", "de", "1"}, {"s1-en.png", "en", "1"}}
        << "s1-en.png" << true;
    QTest::newRow("season banner in another language")
        << show << Seasons{{"s2-en.png", "en", "2"}, {"s1-de.png", "de", "1"}} << "s1-de.png" << true;
    QTest::newRow("show banner in the language")
        << show << Seasons{{"s2-en.png", "en", "2"}} << "show-en.png" << false;
    QTest::newRow("first show banner")
        << Show{{"show-de.png", "de"}, {"show-fr.png", "fr"}} << Seasons{} << "show-de.png" << false;
    // A banner of season 2 is no substitute for season 1: nothing is shown and nothing is stored.
    QTest::newRow("no banner") << Show{} << Seasons{{"s2-en.png", "en", "2"}} << QString() << false;
}

void TestShowBanner::fanartPick()
{
    using Show = QList<QPair<QString, QString>>;
    using Seasons = QList<std::tuple<QString, QString, QString>>;
    QFETCH(Show, showBanners);
    QFETCH(Seasons, seasonBanners);
    QFETCH(QString, shown);
    QFETCH(bool, storedOnSeason);
    m_server->addBytes(QStringLiteral("/b/*"), testsupport::encodedImage(Qt::blue, QSize(200, 37)),
                       "image/png");
    m_server->addJson(QStringLiteral("/v3/tv/81001"), answer(showBanners, seasonBanners));
    m_banner->updateBanner(m_catalog.harbour1);
    QTRY_COMPARE(m_server->requestCount(QStringLiteral("/v3/tv/81001")), 1);
    QCOMPARE(m_server->requests(QStringLiteral("/v3/tv/81001")).first().queryValue("api_key"),
             QStringLiteral("0123456789abcdef0123456789abcdef"));
    if (shown.isEmpty()) {
        // An answer without a usable banner changes nothing that could be polled, so the test
        // waits a fixed time before it checks that all is still empty.
        QTest::qWait(300); // the answer is read
        QVERIFY(m_catalog.harbour->banner().isEmpty());
        QVERIFY(m_catalog.harbour1->banner().isEmpty());
        QVERIFY(!m_banner->bannerImageVisible());
        return;
    }
    QVERIFY(waitForBanner(*m_banner, shown));
    // Stored (and saved) where it belongs: the season's own, or the show's.
    QCOMPARE(m_catalog.harbour1->banner(), storedOnSeason ? bannerUrl(shown) : QString());
    QCOMPARE(m_catalog.harbour->banner(), storedOnSeason ? QString() : bannerUrl(shown));
    // A URL that was set but not saved would leave the context with changes.
    QVERIFY(!m_catalog.context()->hasChanges());
}

void TestShowBanner::seasonsOfOneShowAskOnce()
{
    m_server->addBytes(QStringLiteral("/b/*"), testsupport::encodedImage(Qt::blue, QSize(200, 37)),
                       "image/png");
    m_server->addJson(QStringLiteral("/v3/tv/81001"),
                      answer({{"show-en.png", "en"}}, {{"s1-en.png", "en", "1"}, {"s2-en.png", "en", "2"}}));
    m_banner->updateBanner(m_catalog.harbour1);
    QVERIFY(waitForBanner(*m_banner, QStringLiteral("s1-en.png")));
    m_banner->updateBanner(m_catalog.harbour2);
    QVERIFY(waitForBanner(*m_banner, QStringLiteral("s2-en.png")));
    // The specials are season 0, for which the answer has no banner, so the show's own is used.
    // The same single answer has now served three seasons.
    m_banner->updateBanner(m_catalog.specials);
    QVERIFY(waitForBanner(*m_banner, QStringLiteral("show-en.png")));
    QCOMPARE(m_server->requestCount(QStringLiteral("/v3/tv/81001")), 1);
    QCOMPARE(m_banner->fanartRequestCount(), 1);
}

void TestShowBanner::bannersOffClosesTheBanner()
{
    m_server->addBytes(QStringLiteral("/b/*"), testsupport::encodedImage(Qt::blue, QSize(200, 37)),
                       "image/png");
    m_catalog.harbour->setBanner(bannerUrl(QStringLiteral("show.png")));
    m_banner->updateBanner(m_catalog.harbour);
    QVERIFY(waitForBanner(*m_banner, QStringLiteral("show.png")));
    // The test changes the default and then passes the same show again, so the banner closes
    // because of the setting and not because the selection changed. Its name must be gone at once,
    // while the closing itself is polled.
    UserDefaults::standard()->setBool(QStringLiteral("showBanner"), false);
    m_banner->updateBanner(m_catalog.harbour);
    QVERIFY(m_banner->currentBanner().isEmpty());
    QTRY_VERIFY(!m_banner->bannerImageVisible() && m_banner->height() == 0);
}

void TestShowBanner::onlyAnImageAnswerIsCached_data()
{
    QTest::addColumn<HttpAnswer>("firstAnswer");
    QTest::newRow("404 page") << HttpAnswer::plain(404, "<html>Not found</html>");
    QTest::newRow("500 page") << HttpAnswer::plain(500, "<html>Oops</html>");
    // The status is good here, so a check of the status alone would let the page into the cache.
    QTest::newRow("200 with a page, not an image") << HttpAnswer::bytes("<html>Login</html>", "text/html");
    // Status and type are both right and the data begins like an image, but 20 bytes are too few
    // to decode.
    QTest::newRow("200 with a cut image")
        << HttpAnswer::bytes(testsupport::encodedImage(Qt::red, QSize(200, 37)).left(20), "image/png");
}

void TestShowBanner::onlyAnImageAnswerIsCached()
{
    QFETCH(HttpAnswer, firstAnswer);
    // The first request gets the bad answer and the second a whole image, so one test covers both
    // the refusal and the retry.
    m_server->addSequence(
        "GET", QStringLiteral("/b/show.png"),
        {firstAnswer, HttpAnswer::bytes(testsupport::encodedImage(Qt::red, QSize(200, 37)), "image/png")});
    m_catalog.harbour->setBanner(bannerUrl(QStringLiteral("show.png")));
    m_banner->updateBanner(m_catalog.harbour);
    QTRY_COMPARE(m_server->requestCount(QStringLiteral("/b/show.png")), 1);
    // The server counts a request before the widget has handled its answer, so this state has to
    // be polled.
    QTRY_VERIFY(m_banner->currentBanner().isEmpty());
    QVERIFY(!m_banner->bannerImageVisible());
    QVERIFY(!QFile::exists(cacheFile(QStringLiteral("show.png"))));
    // Lists hidden files too, so a partial or temporary file left behind would also fail the test.
    QVERIFY(QDir(m_cache).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // Not stuck: the next selection downloads it again and shows it.
    m_banner->updateBanner(m_catalog.harbour);
    QVERIFY(waitForBanner(*m_banner, QStringLiteral("show.png")));
    QVERIFY(QFile::exists(cacheFile(QStringLiteral("show.png"))));
}

void TestShowBanner::lateDownloadIsCachedButNotShown()
{
    // The delay of 600 ms leaves time for the other show's banner to be up before this one
    // arrives.
    m_server->addRoute(
        "GET", QStringLiteral("/b/slow.png"),
        HttpAnswer::bytes(testsupport::encodedImage(Qt::red, QSize(200, 37)), "image/png").withDelay(600));
    m_server->addBytes(QStringLiteral("/b/fast.png"), testsupport::encodedImage(Qt::green, QSize(200, 37)),
                       "image/png");
    m_catalog.harbour->setBanner(bannerUrl(QStringLiteral("slow.png")));
    m_catalog.night->setBanner(bannerUrl(QStringLiteral("fast.png")));
    m_banner->updateBanner(m_catalog.harbour);
    // Waits until the server has the request, so the download is truly under way when the
    // selection moves on.
    QTRY_COMPARE(m_server->requestCount(QStringLiteral("/b/slow.png")), 1);
    m_banner->updateBanner(m_catalog.night);
    QVERIFY(waitForBanner(*m_banner, QStringLiteral("fast.png")));
    // The cached file is the sign that the late download has landed. The short wait after it gives
    // a wrong swap time to appear.
    QTRY_VERIFY(QFile::exists(cacheFile(QStringLiteral("slow.png"))));
    QTest::qWait(100);
    QCOMPARE(m_banner->currentBanner(), QStringLiteral("fast.png"));
    // The two images differ in colour, so this tells which one is drawn even if the name were
    // right.
    QCOMPARE(m_banner->backgroundColour(), QColor(Qt::green));
}

void TestShowBanner::lateFanartAnswerNeverShowsOnAnotherShow()
{
    m_server->addBytes(QStringLiteral("/b/*"), testsupport::encodedImage(Qt::blue, QSize(200, 37)),
                       "image/png");
    m_server->addRoute("GET", QStringLiteral("/v3/tv/81001"),
                       HttpAnswer::json(answer({{"harbour.png", "en"}}, {})).withDelay(500));
    // The second show has no TVDB id in the catalog, but a stored URL is enough to show its banner
    // without a fanart answer.
    m_catalog.night->setBanner(bannerUrl(QStringLiteral("night.png")));
    m_banner->updateBanner(m_catalog.harbour);
    QTRY_COMPARE(m_server->requestCount(QStringLiteral("/v3/tv/81001")), 1);
    m_banner->updateBanner(m_catalog.night);
    QVERIFY(waitForBanner(*m_banner, QStringLiteral("night.png")));
    // The late answer still stores its pick on its own show, and shows nothing.
    QTRY_COMPARE(m_catalog.harbour->banner(), bannerUrl(QStringLiteral("harbour.png")));
    QTest::qWait(100);
    QCOMPARE(m_banner->currentBanner(), QStringLiteral("night.png"));
    // The wildcard route would have served this image, so a count of 0 means that it was never
    // asked for.
    QCOMPARE(m_server->requestCount(QStringLiteral("/b/harbour.png")), 0);

    // Nor does it reopen a banner closed meanwhile.
    m_catalog.harbour->setBanner(QString());
    // With the stored URL cleared, the show needs its fanart answer again. No events run between
    // this call and the next, so whatever is queued here arrives after the banner was closed.
    m_banner->updateBanner(m_catalog.harbour);
    m_banner->updateBanner(nullptr);
    QTRY_COMPARE(m_server->requestCount(QStringLiteral("/v3/tv/81001")), 1); // answered from the cache
    QTest::qWait(200);
    QVERIFY(m_banner->currentBanner().isEmpty());
}

void TestShowBanner::lateFanartFailureLeavesTheCurrentBanner()
{
    m_server->addBytes(QStringLiteral("/b/*"), testsupport::encodedImage(Qt::blue, QSize(200, 37)),
                       "image/png");
    // The failure comes 400 ms late, when the other show has already been chosen.
    m_server->addRoute("GET", QStringLiteral("/v3/tv/81001"), HttpAnswer::plain(500).withDelay(400));
    m_catalog.night->setBanner(bannerUrl(QStringLiteral("night.png")));
    m_banner->updateBanner(m_catalog.harbour);
    QTRY_COMPARE(m_server->requestCount(QStringLiteral("/v3/tv/81001")), 1);
    m_banner->updateBanner(m_catalog.night);
    QVERIFY(waitForBanner(*m_banner, QStringLiteral("night.png")));
    QStringList log;
    // The log line is the sign that the failure has been handled. takeLog() empties the record and
    // QTRY_VERIFY evaluates its condition again after it first holds, so the lines are gathered in
    // a list; a plain call would lose the message between the two.
    QTRY_VERIFY(
        (log += testsupport::takeLog()).join('\n').contains(QStringLiteral("Error downloading data")));
    QCOMPARE(m_banner->currentBanner(), QStringLiteral("night.png"));
    QVERIFY(m_banner->bannerImageVisible());
}

void TestShowBanner::grayscaleFollowsTheDefault()
{
    m_server->addBytes(QStringLiteral("/b/*"), testsupport::encodedImage(Qt::red, QSize(200, 37)),
                       "image/png");
    m_catalog.harbour->setBanner(bannerUrl(QStringLiteral("red.png")));
    m_banner->updateBanner(m_catalog.harbour);
    QVERIFY(waitForBanner(*m_banner, QStringLiteral("red.png")));
    // A colour is grey when its three channels are equal; pure red, at 255, 0, 0, is not.
    const auto isGrey = [](const QColor &c) { return c.red() == c.green() && c.green() == c.blue(); };
    QVERIFY(!isGrey(m_banner->image().pixelColor(10, 10)));
    UserDefaults::standard()->setBool(QStringLiteral("showBannerInGrayscale"), true);
    // Changing the default is followed by this call alone, without updateBanner(), so the filter
    // has to work on the banner already shown.
    m_banner->updateBannerFilters();
    QTRY_VERIFY(m_banner->isGrayscale());
    QVERIFY(isGrey(m_banner->image().pixelColor(10, 10)));
    // The space beside the image takes its colour from the image's edge, so it has to turn grey
    // along with it.
    QVERIFY(isGrey(m_banner->backgroundColour()));
    UserDefaults::standard()->setBool(QStringLiteral("showBannerInGrayscale"), false);
    m_banner->updateBannerFilters();
    QTRY_VERIFY(!m_banner->isGrayscale());
    // The red must come back, which a grey copy alone couldn't give.
    QVERIFY(!isGrey(m_banner->image().pixelColor(10, 10)));
}

QTEST_MAIN(TestShowBanner)
#include "tst_showbanner.moc"
