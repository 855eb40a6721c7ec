// Poster downloads into the thumbnail caches against a fake TMDb image server.

#include "core/QRVCommonImages.h"
#include "platform/OperationQueue.h"
#include "platform/UserDefaults.h"
#include "scanning/PosterDownloads.h"
#include "scanning/QRVMoviePosterOperation.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/LogRecorder.h"
#include "tests/support/RecordingSleeper.h"
#include "tests/support/TempHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

using testsupport::FakeHttpServer;
using testsupport::HttpAnswer;
using testsupport::takeLog;

// Qt Test keeps column values in a QVariant, so the answer type must be known to the meta-type
// system before addColumn() and QFETCH can carry it, alone or in a QList. The macro specialises a
// Qt template and has to stand outside the namespaces.
Q_DECLARE_METATYPE(testsupport::HttpAnswer)

namespace {

const QString kKey = QStringLiteral("0123456789abcdef0123456789abcdef");

} // namespace

class TestPosterOperation : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void downloads_data();
    void downloads();
    void existingFileStays();
    void unsafePathIsNeverRequested_data();
    void unsafePathIsNeverRequested();
    void cancelledOperationSendsNothing();
    void badBodyIsNotStored_data();
    void badBodyIsNotStored();
    void badPosterIsReplacedByGoodOneNextTime_data();
    void badPosterIsReplacedByGoodOneNextTime();
    void pathWithoutLeadingSlash();
    void cancelEndsRetryWait_data();
    void cancelEndsRetryWait();

private:
    // Runs one operation on a queue and waits for it; answers the notices seen.
    int runOperation(const std::shared_ptr<QRVMoviePosterOperation> &op);

    testsupport::TempHome m_home;
    std::unique_ptr<FakeHttpServer> m_server;
    // Lives from init() to cleanup(): while it exists the retry waits are noted instead of slept.
    // Ten retries of 3000 ms would take 30 s, more than the 20 s runOperation() allows, so the row
    // with eleven errors depends on it.
    std::unique_ptr<RecordingSleeper> m_sleeper;
    QObject m_observer;
    // Atomic because the slot runs on the thread that emits posterStored, while the tests read the
    // count on their own thread.
    std::atomic<int> m_notices{0};
    QByteArray kJpeg; // an image body (PNG bytes; the server names it by the path)
};

// Runs once before the data functions, so kJpeg is filled when they copy it into their rows. The
// defaults are written before the two quality calls, which take no argument. Quality 1 for movies
// and 0 for shows go with the sizes w154 and w92 that downloads() expects in the URLs.
void TestPosterOperation::initTestCase()
{
    QVERIFY(m_home.isValid());
    testsupport::installLogRecorder();
    kJpeg = testsupport::encodedImage(Qt::darkRed);
    m_server = std::make_unique<FakeHttpServer>();
    UserDefaults::standard()->setObject(QStringLiteral("tmdbImageHost"), m_server->baseUrl().toString());
    UserDefaults::standard()->setObject(QStringLiteral("tmdbApiKey"), kKey);
    UserDefaults::standard()->setInteger(QStringLiteral("moviesThumbnailQuality"), 1);
    UserDefaults::standard()->setInteger(QStringLiteral("showsThumbnailQuality"), 0);
    QRVCommon::Images::setQualitySmallMovieImages();
    QRVCommon::Images::setQualitySmallShowImages();
    // A direct connection counts before the emit returns, with no turn of the event loop needed; a
    // queued one could still be on its way when a test reads the count.
    connect(
        PosterDownloads::shared(), &PosterDownloads::posterStored, &m_observer, [this] { ++m_notices; },
        Qt::DirectConnection);
}

// Runs before each data row. Hidden files are removed too, since the tests count them when they
// look for leftovers. The log is emptied last, so what a row finds there comes from its own
// download.
void TestPosterOperation::init()
{
    m_server->reset();
    m_sleeper = std::make_unique<RecordingSleeper>();
    m_notices = 0;
    for (const QString &folder : {QRVCommon::Images::getCacheDirectorySmallMovieImages(),
                                  QRVCommon::Images::getCacheDirectorySmallShowImages()}) {
        QDir dir(folder);
        for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden))
            dir.remove(name);
    }
    takeLog();
}

void TestPosterOperation::cleanup()
{
    m_sleeper.reset();
}

// Turns the event loop while the operation runs on the queue. After 20 s it warns and goes on, so
// the caller's checks have to catch the failure. The further 20 ms let a late notice arrive. The
// result is the count since m_notices was last set to 0, not since this call.
int TestPosterOperation::runOperation(const std::shared_ptr<QRVMoviePosterOperation> &op)
{
    OperationQueue queue;
    queue.addOperation(op);
    const bool done = QTest::qWaitFor([&] { return op->isFinished(); }, 20000);
    if (!done)
        qWarning("operation did not finish");
    QTest::qWait(20);
    return m_notices.load();
}

// An image stands behind the answers that should end a download: if the 404 were retried, the
// image after it would be stored and the row would fail. A dropped connection is asked for a
// second time without counting as a retry, hence 0 retries but 2 requests.
void TestPosterOperation::downloads_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QList<HttpAnswer>>("answers");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<int>("retries");
    QTest::addColumn<int>("requests");
    const HttpAnswer image = HttpAnswer::bytes(kJpeg, "image/jpeg");
    QTest::newRow("movie 200") << 0 << QList<HttpAnswer>{image} << true << 0 << 1;
    QTest::newRow("show 200") << 1 << QList<HttpAnswer>{image} << true << 0 << 1;
    QTest::newRow("503 then 200") << 0 << QList<HttpAnswer>{HttpAnswer::plain(503), image} << true << 1 << 2;
    QList<HttpAnswer> errors;
    // One first try and ten retries make the 11 requests; the 3000 ms pause lies between them, so
    // ten waits are expected.
    for (int i = 0; i < 11; ++i)
        errors << HttpAnswer::plain(500, "error");
    errors << image; // never reached
    QTest::newRow("eleven 500") << 0 << errors << false << 10 << 11;
    QTest::newRow("404") << 0 << QList<HttpAnswer>{HttpAnswer::plain(404), image} << false << 0 << 1;
    QTest::newRow("dropped") << 0 << QList<HttpAnswer>{HttpAnswer::dropped(), HttpAnswer::dropped(), image}
                             << false << 0 << 2;
}

void TestPosterOperation::downloads()
{
    QFETCH(int, type);
    QFETCH(QList<HttpAnswer>, answers);
    QFETCH(bool, stored);
    QFETCH(int, retries);
    QFETCH(int, requests);
    const QString size = type == 0 ? QStringLiteral("w154") : QStringLiteral("w92");
    m_server->addSequence("GET", QStringLiteral("/t/p/") + size + QStringLiteral("/abc.jpg"), answers);

    auto op = std::make_shared<QRVMoviePosterOperation>(QStringLiteral("/abc.jpg"), type);
    QCOMPARE(op->image(), QStringLiteral("/abc.jpg"));
    const int notices = runOperation(op);

    QCOMPARE(m_server->requestCount(), requests);
    QCOMPARE(m_server->lastRequest().queryValue("api_key"), kKey);
    QCOMPARE(op->retries(), retries);
    QCOMPARE(m_sleeper->waits(), QList<int>(retries, 3000));
    const QString folder = type == 0 ? QRVCommon::Images::getCacheDirectorySmallMovieImages()
                                     : QRVCommon::Images::getCacheDirectorySmallShowImages();
    QFile file(folder + QStringLiteral("/abc.jpg"));
    QCOMPARE(file.exists(), stored);
    if (stored) {
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), kJpeg);
    }
    QCOMPARE(notices, stored ? 1 : 0);
    // Hidden entries count as well: a partial or temporary file left in the cache folder would
    // raise the number even when the poster itself is right.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), stored ? 1 : 0);

    const QStringList log = takeLog();
    QCOMPARE(log.filter(QStringLiteral("Retrying to download /abc.jpg")).size(), retries);
    QCOMPARE(log.filter(QStringLiteral("Error downloading data")).size(), stored ? 0 : 1);
    for (const QString &line : log)
        QVERIFY2(!line.contains(kKey), qPrintable(line));
}

// A usable poster in the cache wins over a downloaded one: the body arrives, its move to the
// target fails and is logged, and no notice goes out. The two images differ in colour, so the
// bytes read back tell which one stayed.
void TestPosterOperation::existingFileStays()
{
    const QString target =
        QRVCommon::Images::getCacheDirectorySmallMovieImages() + QStringLiteral("/abc.jpg");
    const QByteArray old = testsupport::encodedImage(Qt::darkGreen);
    {
        // The block ends before the download starts, so the file is closed and its bytes are
        // written when the operation meets the target.
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    m_server->addBytes(QStringLiteral("/t/p/w154/abc.jpg"), kJpeg, "image/jpeg");
    const int notices =
        runOperation(std::make_shared<QRVMoviePosterOperation>(QStringLiteral("/abc.jpg"), 0));
    QCOMPARE(notices, 0);
    QFile f(target);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), old);
    QCOMPARE(takeLog().filter(QStringLiteral("Move of downloaded image ended with error")).size(), 1);
    QCOMPARE(QDir(QRVCommon::Images::getCacheDirectorySmallMovieImages())
                 .entryList(QDir::Files | QDir::Hidden)
                 .size(),
             1);
}

void TestPosterOperation::unsafePathIsNeverRequested_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("parent") << "/../evil.jpg";
    QTest::newRow("nested") << "/a/b.jpg";
    QTest::newRow("query") << "/x.jpg?api_key=1";
    QTest::newRow("empty") << "";
}

// The wildcard route would answer whatever is asked for below /t/p/, so a path let through would
// show as a request and a stored file. The last check looks beside the cache folder, where
// /../evil.jpg would land.
void TestPosterOperation::unsafePathIsNeverRequested()
{
    QFETCH(QString, path);
    m_server->addBytes(QStringLiteral("/t/p/*"), kJpeg, "image/jpeg");
    QCOMPARE(runOperation(std::make_shared<QRVMoviePosterOperation>(path, 0)), 0);
    QCOMPARE(m_server->requestCount(), 0);
    QVERIFY(!QFile::exists(QRVCommon::Images::getCacheDirectorySmallMovieImages() +
                           QStringLiteral("/../evil.jpg")));
}

// Cancelled before it is queued, the operation still has to reach the finished state, or
// runOperation() would wait its full 20 s.
void TestPosterOperation::cancelledOperationSendsNothing()
{
    m_server->addBytes(QStringLiteral("/t/p/w154/abc.jpg"), kJpeg, "image/jpeg");
    auto op = std::make_shared<QRVMoviePosterOperation>(QStringLiteral("/abc.jpg"), 0);
    op->cancel();
    QCOMPARE(runOperation(op), 0);
    QVERIFY(op->isFinished());
    QCOMPARE(m_server->requestCount(), 0);
}

// An answer 200 whose body is no image (an error page, nothing, a cut-off file) stores nothing.
void TestPosterOperation::badBodyIsNotStored_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("html") << QByteArray("<html><body>Service Unavailable</body></html>");
    // The first 16 bytes of a PNG hold the signature and the start of the header chunk: enough to
    // recognise the format, not enough to decode a picture.
    QTest::newRow("image header only") << kJpeg.left(16);
}

// The status and the content type claim a JPEG, so the refusal can come from the body alone.
void TestPosterOperation::badBodyIsNotStored()
{
    QFETCH(QByteArray, body);
    m_server->addBytes(QStringLiteral("/t/p/w154/abc.jpg"), body, "image/jpeg");
    QCOMPARE(runOperation(std::make_shared<QRVMoviePosterOperation>(QStringLiteral("/abc.jpg"), 0)), 0);
    const QString folder = QRVCommon::Images::getCacheDirectorySmallMovieImages();
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
    QVERIFY(!QRVMoviePosterOperation::isUsableCacheFile(folder + QStringLiteral("/abc.jpg")));
    QCOMPARE(takeLog().filter(QStringLiteral("is not an image")).size(), 1);
}

// A bad answer, or a cache file left empty or broken, never blocks the poster for good: the next
// download that brings an image puts it in place.
void TestPosterOperation::badPosterIsReplacedByGoodOneNextTime_data()
{
    QTest::addColumn<QByteArray>("cacheFile"); // what lies in the cache first; null: nothing
    QTest::addColumn<QByteArray>("firstBody");
    // Null and empty differ in this table: QByteArray("") is empty but not null, so its row writes
    // a cache file of 0 bytes, while QByteArray() skips the step.
    QTest::newRow("html answer") << QByteArray() << QByteArray("<html>oops</html>");
    QTest::newRow("empty cache file") << QByteArray("") << QByteArray();
    QTest::newRow("html cache file") << QByteArray("<html>oops</html>") << QByteArray();
}

void TestPosterOperation::badPosterIsReplacedByGoodOneNextTime()
{
    QFETCH(QByteArray, cacheFile);
    QFETCH(QByteArray, firstBody);
    const QString target =
        QRVCommon::Images::getCacheDirectorySmallMovieImages() + QStringLiteral("/abc.jpg");
    if (!cacheFile.isNull()) {
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(cacheFile);
    }
    // In the row with the html answer this download stores nothing; in the other two rows it is
    // skipped, as the broken file already lies in the cache. Either way the target is unusable
    // before the good answer is set.
    if (!firstBody.isNull()) {
        m_server->addBytes(QStringLiteral("/t/p/w154/abc.jpg"), firstBody, "image/jpeg");
        QCOMPARE(runOperation(std::make_shared<QRVMoviePosterOperation>(QStringLiteral("/abc.jpg"), 0)), 0);
    }
    QVERIFY(!QRVMoviePosterOperation::isUsableCacheFile(target));

    m_server->addBytes(QStringLiteral("/t/p/w154/abc.jpg"), kJpeg, "image/jpeg");
    // Set back so that the 1 expected below belongs to this second download alone.
    m_notices = 0;
    QCOMPARE(runOperation(std::make_shared<QRVMoviePosterOperation>(QStringLiteral("/abc.jpg"), 0)), 1);
    QVERIFY(QRVMoviePosterOperation::isUsableCacheFile(target));
    QFile f(target);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), kJpeg);
    QCOMPARE(QDir(QRVCommon::Images::getCacheDirectorySmallMovieImages())
                 .entryList(QDir::Files | QDir::Hidden)
                 .size(),
             1);
}

void TestPosterOperation::pathWithoutLeadingSlash()
{
    m_server->addBytes(QStringLiteral("/t/p/w154/abc.jpg"), kJpeg, "image/jpeg");
    QCOMPARE(runOperation(std::make_shared<QRVMoviePosterOperation>(QStringLiteral("abc.jpg"), 0)), 1);
    QCOMPARE(m_server->lastRequest().path, QStringLiteral("/t/p/w154/abc.jpg"));
    QVERIFY(QRVMoviePosterOperation::isUsableCacheFile(
        QRVCommon::Images::getCacheDirectorySmallMovieImages() + QStringLiteral("/abc.jpg")));
}

// The 3 s waits between retries and a download that hangs end when the operation is cancelled (a
// view closes, the program quits).
void TestPosterOperation::cancelEndsRetryWait_data()
{
    QTest::addColumn<HttpAnswer>("answer");
    QTest::addColumn<int>("withinMs");
    QTest::newRow("retry wait") << HttpAnswer::plain(503) << QRVMoviePosterOperation::retryDelayMs * 2;
    // A server that never answers: the transfer timeout is a minute away.
    QTest::newRow("download in flight") << HttpAnswer::bytes(kJpeg, "image/jpeg").withDelay(600000) << 1000;
}

// The test waits until the request has reached the server, so the cancel meets a running
// operation. The clock starts just before it. The 10 s limit is wider than withinMs, so an end
// that comes late fails on the measured time, which is printed.
void TestPosterOperation::cancelEndsRetryWait()
{
    QFETCH(HttpAnswer, answer);
    QFETCH(int, withinMs);
    m_sleeper.reset(); // wait for real
    m_server->addRoute("GET", QStringLiteral("/t/p/w154/abc.jpg"), answer);
    auto op = std::make_shared<QRVMoviePosterOperation>(QStringLiteral("/abc.jpg"), 0);
    OperationQueue queue;
    queue.addOperation(op);
    QVERIFY(m_server->waitForRequests(1));
    QElapsedTimer elapsed;
    elapsed.start();
    queue.cancelAllOperations();
    QTRY_VERIFY_WITH_TIMEOUT(op->isFinished(), 10000);
    QVERIFY2(elapsed.elapsed() < withinMs, qPrintable(QString::number(elapsed.elapsed())));
    QCOMPARE(m_server->requestCount(), 1);
    QCOMPARE(m_notices.load(), 0);
}

QTEST_MAIN(TestPosterOperation)
#include "tst_posteroperation.moc"
