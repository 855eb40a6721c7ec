// The poster section and the shared section image download, against a fake TMDb image server.

#include "core/QRVCommonImages.h"
#include "core/QRVCommonState.h"
#include "platform/UserDefaults.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/LogRecorder.h"
#include "tests/support/RecordingSleeper.h"
#include "tests/support/TempHome.h"
#include "views/controls/QRVImageView.h"
#include "views/controls/QRVMovieInfoPoster.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QSignalSpy>
#include <QtTest>

using testsupport::FakeHttpServer;
using testsupport::HttpAnswer;

// Lets the table of bad answers carry an HttpAnswer column, since addColumn and QFETCH pass values
// through Qt's meta-type system.
Q_DECLARE_METATYPE(testsupport::HttpAnswer)

namespace {

const QString kKey = QStringLiteral("0123456789abcdef0123456789abcdef");

// One flat colour, saved losslessly, so a single sampled pixel tells which file or answer an image
// came from.
QByteArray png(const QColor &colour)
{
    QImage image(20, 30, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    // The file closes and flushes when this helper returns, so a section created afterwards reads
    // the whole image.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// An empty view gives an invalid colour, which equals none of the expected ones, so QTRY_COMPARE
// can keep polling until an image appears. Pixel (5, 5) lies inside the 20 by 30 images that png()
// makes.
QColor shown(const QRVMovieInfoPoster &section)
{
    const QImage image = section.imageView()->image();
    return image.isNull() ? QColor() : image.pixelColor(5, 5);
}

// Takes the name without the slash a poster path starts with: "/big.png" is cached as "big.png".
QString bigFile(const QString &name)
{
    return QDir(QRVCommon::Images::getCacheDirectoryBigImages()).filePath(name);
}

QString smallFile(const QString &name)
{
    return QDir(QRVCommon::Images::getCacheDirectorySmallMovieImages()).filePath(name);
}

} // namespace

// Each test puts files in the cache folders or routes on the fake server, gives a section a path,
// and then checks the colour shown, the files stored and the requests counted. Blue stands for a
// cached full-size image, green for a thumbnail and red for a download. The server and the
// temporary home last for the whole run, while init() clears the routes, cache, log and connection
// state that one test could pass on to the next.
class TestPosterSection : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void cachedPosterNeedsNoNetwork_data();
    void cachedPosterNeedsNoNetwork();
    void thumbnailWhileTheFullSizeDownloads();
    void offlineShowsTheThumbnailOrNothing();
    void samePathTwiceDoesNothing();
    void nullClearsAtOnce();
    void lateDownloadForAnotherTitleIsStoredNotShown();
    void badAnswersStoreAndShowNothing_data();
    void badAnswersStoreAndShowNothing();
    void unsafePathsAreNeverRequested_data();
    void unsafePathsAreNeverRequested();
    void retriesCountOverTheSectionsLife();
    void sectionGoneBeforeTheAnswer();
    void callerReusingItsStringKeepsThePoster();

private:
    // Declared first and so destroyed last, after the server and the sleeper.
    testsupport::TempHome m_home;
    std::unique_ptr<FakeHttpServer> m_server;
    std::unique_ptr<RecordingSleeper> m_sleeper;
};

void TestPosterSection::initTestCase()
{
    QVERIFY(m_home.isValid());
    testsupport::installLogRecorder();
    m_server = std::make_unique<FakeHttpServer>();
    // The server has to exist by now, because its base URL becomes the image host that the
    // sections' downloads go to.
    UserDefaults::standard()->setObject(QStringLiteral("tmdbImageHost"), m_server->baseUrl().toString());
    UserDefaults::standard()->setObject(QStringLiteral("tmdbApiKey"), kKey);
    UserDefaults::standard()->setInteger(QStringLiteral("moviesThumbnailQuality"), 1);
    QRVCommon::Images::setQualitySmallMovieImages();
}

void TestPosterSection::init()
{
    // The tests compare request counts with absolute numbers, so counting has to start afresh for
    // each.
    m_server->reset();
    m_sleeper = std::make_unique<RecordingSleeper>();
    // Some tests go offline and do not switch back.
    QRVCommon::State::setConnected(true);
    // Several tests reuse a name such as "big.png". A full-size file left by an earlier test would
    // be shown from the cache and hide a missing download.
    for (const QString &folder : {QRVCommon::Images::getCacheDirectoryBigImages(),
                                  QRVCommon::Images::getCacheDirectorySmallMovieImages()}) {
        QDir dir(folder);
        // entryList returns a finished list, so removing files inside the loop does not disturb
        // it.
        for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden))
            dir.remove(name);
    }
    testsupport::takeLog();
}

void TestPosterSection::cleanup()
{
    // Without this, the assignment in init() would build the next sleeper before destroying this
    // one, and two would exist at once.
    m_sleeper.reset();
}

void TestPosterSection::cachedPosterNeedsNoNetwork_data()
{
    QTest::addColumn<bool>("connected");
    QTest::newRow("online") << true;
    QTest::newRow("offline") << false;
}

void TestPosterSection::cachedPosterNeedsNoNetwork()
{
    QFETCH(bool, connected);
    QRVCommon::State::setConnected(connected);
    // Both sizes are cached in different colours, so blue proves that the full-size file is
    // preferred to the thumbnail.
    writeFile(bigFile(QStringLiteral("big.png")), png(Qt::blue));
    writeFile(smallFile(QStringLiteral("big.png")), png(Qt::green));
    QRVMovieInfoPoster section;
    section.setPosterFileName(QStringLiteral("/big.png"));
    QCOMPARE(section.posterFileName(), QStringLiteral("/big.png"));
    QTRY_COMPARE(shown(section), QColor(Qt::blue));
    QTest::qWait(50); // a stray request would arrive meanwhile
    QCOMPARE(m_server->requestCount(), 0);
}

void TestPosterSection::thumbnailWhileTheFullSizeDownloads()
{
    writeFile(smallFile(QStringLiteral("poster.png")), png(Qt::green));
    // The delay leaves time to see the green thumbnail before the red image replaces it.
    m_server->addRoute("GET", QStringLiteral("/t/p/original/poster.png"),
                       HttpAnswer::bytes(png(Qt::red), "image/png").withDelay(300));
    QRVMovieInfoPoster section;
    QSignalSpy finished(&section, &QRVImageSection::downloadFinished);
    section.setPosterFileName(QStringLiteral("/poster.png"));
    QTRY_COMPARE(shown(section), QColor(Qt::green));
    QVERIFY(finished.wait(5000));
    QCOMPARE(finished.first().at(1).toBool(), true);
    // A plain compare, without polling: the full-size image must already be on view when
    // downloadFinished has been delivered.
    QCOMPARE(shown(section), QColor(Qt::red));
    QVERIFY(QFile::exists(bigFile(QStringLiteral("poster.png"))));
    const auto request = m_server->lastRequest();
    QCOMPARE(request.queryValue(QStringLiteral("api_key")), kKey);
    QCOMPARE(m_server->requestCount(), 1);
}

void TestPosterSection::offlineShowsTheThumbnailOrNothing()
{
    QRVCommon::State::setConnected(false);
    writeFile(smallFile(QStringLiteral("thumb.png")), png(Qt::green));
    QRVMovieInfoPoster section;
    section.setPosterFileName(QStringLiteral("/thumb.png"));
    QTRY_COMPARE(shown(section), QColor(Qt::green));
    // Neither size of this poster is cached, so the view must become empty and not keep the green
    // thumbnail of the poster before it.
    section.setPosterFileName(QStringLiteral("/none.png"));
    QTRY_VERIFY(section.imageView()->image().isNull());
    QTest::qWait(50);
    QCOMPARE(m_server->requestCount(), 0);
}

void TestPosterSection::samePathTwiceDoesNothing()
{
    m_server->addRoute("GET", QStringLiteral("/t/p/original/twice.png"),
                       HttpAnswer::bytes(png(Qt::red), "image/png"));
    QRVMovieInfoPoster section;
    QSignalSpy finished(&section, &QRVImageSection::downloadFinished);
    section.setPosterFileName(QStringLiteral("/twice.png"));
    // The second call comes before the event loop has run again, so the first download is still
    // unfinished and there is no cached file that could explain a single request.
    section.setPosterFileName(QStringLiteral("/twice.png"));
    QVERIFY(finished.wait(5000));
    // Leaves time for a second request or signal, which would raise the counts checked below.
    QTest::qWait(50);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(m_server->requestCount(), 1);
}

void TestPosterSection::nullClearsAtOnce()
{
    writeFile(bigFile(QStringLiteral("big.png")), png(Qt::blue));
    QRVMovieInfoPoster section;
    section.setPosterFileName(QStringLiteral("/big.png"));
    QTRY_COMPARE(shown(section), QColor(Qt::blue));
    section.setPosterFileName(QString());
    // Checked without polling, because a null path must clear the view within the call itself.
    QVERIFY(section.imageView()->image().isNull());
    QVERIFY(section.posterFileName().isNull());

    // An image view of the owner's takes the section's place and shows the next poster.
    QPointer<QRVImageView> own(section.imageView());
    auto *view = new QRVImageView;
    section.setImageView(view);
    // The replaced view must be deleted by the time setImageView returns, since the QPointer is
    // checked with no event loop in between.
    QVERIFY(!own);
    QCOMPARE(section.disclosedView(), view);
    // The same path as before loads again here, because the null path in between made the section
    // forget it.
    section.setPosterFileName(QStringLiteral("/big.png"));
    QTRY_COMPARE(shown(section), QColor(Qt::blue));
}

void TestPosterSection::lateDownloadForAnotherTitleIsStoredNotShown()
{
    m_server->addRoute("GET", QStringLiteral("/t/p/original/first.png"),
                       HttpAnswer::bytes(png(Qt::red), "image/png").withDelay(300));
    writeFile(bigFile(QStringLiteral("second.png")), png(Qt::blue));
    QRVMovieInfoPoster section;
    QSignalSpy finished(&section, &QRVImageSection::downloadFinished);
    section.setPosterFileName(QStringLiteral("/first.png"));
    // The first request must have reached the server before the path changes, or the test would
    // not cover an answer that comes late.
    QVERIFY(m_server->waitForRequests(1));
    section.setPosterFileName(QStringLiteral("/second.png"));
    QTRY_COMPARE(shown(section), QColor(Qt::blue));
    QVERIFY(finished.wait(5000));
    // The signal names the path that was downloaded, not the one the section has now.
    QCOMPARE(finished.first().at(0).toString(), QStringLiteral("/first.png"));
    QCOMPARE(shown(section), QColor(Qt::blue));
    QVERIFY(QFile::exists(bigFile(QStringLiteral("first.png"))));
}

// The "requests" column counts the first try and the retries together. Only the 503 row is
// retried: 11 requests are 1 try and 10 retries, while a 404 or an answer that is no image ends
// after 1.
void TestPosterSection::badAnswersStoreAndShowNothing_data()
{
    QTest::addColumn<HttpAnswer>("answer");
    QTest::addColumn<int>("requests");
    QTest::addColumn<QString>("logged");
    QTest::newRow("404") << HttpAnswer::plain(404, "{\"status_code\":34}") << 1 << "Response code 404";
    QTest::newRow("HTML page as body")
        << HttpAnswer::bytes("<html><body>Sign in</body></html>", "text/html") << 1 << "is not an image";
    // The answer's type is logged with its control characters escaped.
    QTest::newRow("page whose type drives the terminal")
        << HttpAnswer::bytes("<html></html>", "text/html\x1B[2J\xE2\x80\xAE") << 1
        << "is not an image ( text/html\\x1B[2J\\xE2\\x80\\xAE )";
    QTest::newRow("server errors until the retries are used up")
        << HttpAnswer::plain(503) << 11 << "Response code 503";
}

void TestPosterSection::badAnswersStoreAndShowNothing()
{
    QFETCH(HttpAnswer, answer);
    QFETCH(int, requests);
    QFETCH(QString, logged);
    writeFile(smallFile(QStringLiteral("bad.png")), png(Qt::green));
    m_server->addRoute("GET", QStringLiteral("/t/p/original/bad.png"), answer);
    QRVMovieInfoPoster section;
    QSignalSpy finished(&section, &QRVImageSection::downloadFinished);
    section.setPosterFileName(QStringLiteral("/bad.png"));
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.first().at(1).toBool(), false);
    QCOMPARE(m_server->requestCount(), requests);
    QCOMPARE(shown(section), QColor(Qt::green)); // the thumbnail stays
    // Hidden files are listed too, so a partial or temporary file left in the folder would also
    // fail the test.
    QCOMPARE(QDir(QRVCommon::Images::getCacheDirectoryBigImages()).entryList(QDir::Files | QDir::Hidden),
             QStringList());
    const QStringList log = testsupport::takeLog();
    QVERIFY2(log.join(QLatin1Char('\n')).contains(logged), qPrintable(log.join(QLatin1Char('\n'))));
    // One wait comes before each retry: 11 requests give ten waits of retryDelayMs, and 1 request
    // gives an empty list.
    QCOMPARE(m_sleeper->waits(), QList<int>(requests - 1, QRVImageSection::retryDelayMs));
}

void TestPosterSection::unsafePathsAreNeverRequested_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("parent folder") << "/../evil.png";
    QTest::newRow("two components") << "/a/b.png";
    QTest::newRow("hidden name") << "/.hidden.png";
    // "%2F" is an encoded slash, so once decoded this path would equal the "parent folder" row.
    QTest::newRow("escaped slash") << "/..%2Fevil.png";
}

void TestPosterSection::unsafePathsAreNeverRequested()
{
    QFETCH(QString, path);
    // A poster is put on view first, because the check for an empty view would pass trivially on a
    // section that had shown nothing.
    writeFile(bigFile(QStringLiteral("big.png")), png(Qt::blue));
    QRVMovieInfoPoster section;
    section.setPosterFileName(QStringLiteral("/big.png"));
    QTRY_COMPARE(shown(section), QColor(Qt::blue));
    // Drops what was logged so far, so the message looked for at the end comes from the refused
    // path.
    testsupport::takeLog();
    section.setPosterFileName(path);
    QVERIFY(section.imageView()->image().isNull()); // nothing of the previous title stays
    QTest::qWait(50);
    QCOMPARE(m_server->requestCount(), 0);
    QCOMPARE(QDir(QRVCommon::Images::getCacheDirectoryBigImages()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("big.png")});
    QVERIFY(
        testsupport::takeLog().join(QLatin1Char('\n')).contains(QStringLiteral("not a plain image name")));
}

// The retry count belongs to the section and does not start again with a new path. With 10
// retries, "/one.png" takes 11 requests and uses them all up, so "/two.png" gets a single request.
void TestPosterSection::retriesCountOverTheSectionsLife()
{
    // The wildcard gives both posters the same server error.
    m_server->addRoute("GET", QStringLiteral("/t/p/original/*"), HttpAnswer::plain(503));
    QRVMovieInfoPoster section;
    QSignalSpy finished(&section, &QRVImageSection::downloadFinished);
    section.setPosterFileName(QStringLiteral("/one.png"));
    QVERIFY(finished.wait(10000));
    QCOMPARE(section.retries(), QRVImageSection::maxRetries);
    QCOMPARE(m_server->requestCount(), 1 + QRVImageSection::maxRetries);
    // Used up: a different poster's server error is logged at once.
    m_server->clear();
    section.setPosterFileName(QStringLiteral("/two.png"));
    QVERIFY(finished.wait(5000));
    // Counted from the clear() above. A count kept per poster would give 11 here.
    QCOMPARE(m_server->requestCount(), 1);
    QCOMPARE(section.retries(), QRVImageSection::maxRetries);
}

void TestPosterSection::sectionGoneBeforeTheAnswer()
{
    m_server->addRoute("GET", QStringLiteral("/t/p/original/gone.png"),
                       HttpAnswer::bytes(png(Qt::red), "image/png").withDelay(200));
    // On the heap, so that it can be destroyed while its download is under way.
    auto *section = new QRVMovieInfoPoster;
    section->setPosterFileName(QStringLiteral("/gone.png"));
    QVERIFY(m_server->waitForRequests(1));
    delete section;
    // The download must outlive the section and still store its file. With the section gone there
    // is no signal to wait for, so the file itself is polled.
    QTRY_VERIFY(QFile::exists(bigFile(QStringLiteral("gone.png"))));
}

// The section holds its own copy of the path: the caller may write something else into its string
// afterwards, and the section still knows the poster it shows, so the same path again does nothing.
void TestPosterSection::callerReusingItsStringKeepsThePoster()
{
    // Offline, the section stays at the thumbnail and sends no request, so the count is still zero
    // when the path is set again.
    QRVCommon::State::setConnected(false);
    writeFile(smallFile(QStringLiteral("kept.png")), png(Qt::green));
    m_server->addRoute("GET", QStringLiteral("/t/p/original/kept.png"),
                       HttpAnswer::bytes(png(Qt::red), "image/png"));
    QRVMovieInfoPoster section;
    // Built at run time so that the characters are in memory the string can write to, unlike the
    // constant data of a QStringLiteral.
    QString callers = QString::fromLatin1("/kept.png");
    section.setPosterFileName(callers);
    QTRY_COMPARE(shown(section), QColor(Qt::green));
    QTest::qWait(50); // the display step has let go of what it held
    // Overwrites the characters in place if no other QString shares them. If the section holds a
    // sharing copy, this string detaches first and the section's text stays as it was.
    callers.fill(QLatin1Char('x'));
    QCOMPARE(section.posterFileName(), QStringLiteral("/kept.png"));
    // Back online with a route ready, a section that failed to recognise its path would fetch the
    // red image.
    QRVCommon::State::setConnected(true);
    section.setPosterFileName(QStringLiteral("/kept.png"));
    QTest::qWait(100); // a reload would show the thumbnail again and fetch the full size
    QCOMPARE(m_server->requestCount(), 0);
    QCOMPARE(shown(section), QColor(Qt::green));
}

// Creates the application object before any test runs; the signals, timed waits and polling above
// depend on its event handling.
QTEST_MAIN(TestPosterSection)
#include "tst_postersection.moc"
