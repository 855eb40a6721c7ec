/*
 * Drives folder scans from the walk over the disk to the rows in the catalog, against real
 * folders, generated media files and a local fake TMDb server. A typical test adds or refreshes a
 * location, waits until the scan has ended a given number of times, then compares the delegate's
 * events, the log, the server's requests and the stored rows. Other tests call one step alone,
 * such as the walk, a single operation or a clean-up. Every test and data row works on a store of
 * its own, opened in init() and closed in cleanup(), while the home folder, the server and the
 * user defaults are shared, so a test that changes a default or a global hook has to put it back.
 * Failing saves are produced by SQL triggers that a second connection puts into the store file, or
 * by a full file system.
 */
#include "core/Audio.h"
#include "core/Cast.h"
#include "core/CatalogChanges.h"
#include "core/Company.h"
#include "core/Crew.h"
#include "core/File.h"
#include "core/Genre.h"
#include "core/Location.h"
#include "core/Movie.h"
#include "core/Person.h"
#include "core/Season.h"
#include "core/Show.h"
#include "mediaread/MediaRead.h"
#include "platform/Bookmark.h"
#include "platform/NetworkMonitor.h"
#include "platform/NotificationCenter.h"
#include "platform/OperationQueue.h"
#include "platform/UrlSession.h"
#include "platform/UserDefaults.h"
#include "resources/Resources.h"
#include "scanning/FolderWalk.h"
#include "scanning/MediaReader.h"
#include "scanning/QRVCollectAVDataOperation.h"
#include "scanning/QRVCollectDataOperation.h"
#include "scanning/QRVCommonDelete.h"
#include "scanning/QRVGetPathsOperation.h"
#include "scanning/QRVScan.h"
#include "scanning/QRVScanDelegate.h"
#include "scanning/ScanCleanUp.h"
#include "scanning/ScanContext.h"
#include "store/Context.h"
#include "store/Coordinator.h"
#include "store/FetchRequest.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/LogRecorder.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/ScriptedPresenters.h"
#include "tests/support/TempHome.h"
#include "tests/support/catalog/CatalogBuilder.h"
#include "tests/support/scan/CatalogScan.h"

#include <sqlite3.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/mount.h>
#include <thread>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QWidget>

using testsupport::MediaFixtures;

// Lets a fixture kind be a column of the data tables below, which keep their values in a QVariant.
Q_DECLARE_METATYPE(MediaFixtures::Kind)

namespace {

// Reads the way a user's library is read when the AV path is off (every file meets MediaInfoLib),
// or on. The limits are the scan's, by default small enough that a hostile file fails fast.
struct HostileReadSettings {
    // The default switch is named the other way round: throughAV false sets omitAVFoundation to
    // true. The default memory limit is 256 shifted left by 20, which is 268,435,456 bytes. Both
    // settings are global, so they hold for scans started anywhere while the object lives.
    explicit HostileReadSettings(int timeMs, bool throughAV = false, qint64 memoryBytes = qint64(256) << 20)
    {
        UserDefaults::standard()->setBool(QStringLiteral("omitAVFoundation"), !throughAV);
        MediaReader::shared().setLimits(MediaReader::Limits{timeMs, memoryBytes});
    }
    // Undoes both settings when the test's scope ends. That matters because a failed QVERIFY
    // returns from the test at once: a plain line at its end would be skipped, and later tests
    // would read with the small limits. The object therefore has to be a named local, not a
    // temporary.
    ~HostileReadSettings()
    {
        UserDefaults::standard()->setBool(QStringLiteral("omitAVFoundation"), false);
        MediaReader::shared().setLimits(MediaReader::Limits());
    }
};

// The process's peak resident memory in bytes since the last resetPeakMemory().
qint64 peakMemory()
{
    // The file is made by the kernel on reading and has one line for each value. A file that
    // cannot be opened, or one without the wanted line, gives -1, which the caller tells from a
    // real peak by testing for more than 0.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

// Linux sets the peak back to the present resident size when "5" is written to this file. Without
// it the peak would include what earlier tests in the same process used.
bool resetPeakMemory()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// The default body is a single byte, enough for tests that care about names and rows but not about
// technical data. A short write counts as failure, so callers wrap the call in QVERIFY.
bool writeText(const QString &path, const QByteArray &text = "x")
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// A file made by its raw bytes, for names that are not valid UTF-8.
bool writeRawName(const QByteArray &folder, const QByteArray &name)
{
    // The name goes to openat() as bytes, relative to the opened folder. Through a QString the
    // bytes that are not valid UTF-8 would be replaced, and the file on disk would have another
    // name than the test asked for. Both descriptors are closed before the result is returned.
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY);
    if (dir < 0)
        return false;
    const int fd = ::openat(dir, name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::close(dir);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, "x", 1) == 1;
    ::close(fd);
    return ok;
}

// A folder of nested names whose path is 4000 bytes long, a little under the system's limit, so
// that a file name of 100 bytes inside it makes a path over the limit.
QString deepFolder(const QString &root)
{
    // With a root of 100 characters, fifteen names of 250 and their slashes bring the path to
    // 3865; a sixteenth would make 4116. The rest is filled by one slash and 134 letters, which
    // gives exactly 4000. Single names stay within the usual limit of 255 bytes. The sizes are
    // counted in QString units, so they equal bytes just for an ASCII root.
    QString path = root;
    while (path.size() + 251 <= 4000)
        path += QLatin1Char('/') + QString(250, QLatin1Char('d'));
    if (path.size() + 1 < 4000)
        path += QLatin1Char('/') + QString(4000 - path.size() - 1, QLatin1Char('e'));
    // An empty string tells the caller that the folders could not be made. For an existing chain
    // mkpath() succeeds again, so a second call with the same root answers the same path.
    return QDir().mkpath(path) ? path : QString();
}

} // namespace

class TestScan : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void movieFileTest_data();
    void movieFileTest();
    void walkListsSortsAndQueues();
    void walkFeedsTheQueueAsItDrains();
    void cancelledOperationEndsWithoutASave_data();
    void cancelledOperationEndsWithoutASave();
    void cleanUpRunsOffTheGuiThreadAndRemovesTheSameRows();
    void contextLetGoElsewhereReachesTheGuiThreadEmpty_data();
    void contextLetGoElsewhereReachesTheGuiThreadEmpty();
    void audioFixups_data();
    void audioFixups();
    void avHelpers();
    void endToEndScanAndRescan();
    void matchAgainstFakeTmdbThenCleanUp();
    void cancelEndsEveryOperationWithoutHalfRows();
    void backgroundSavesAreMerged();
    void locationActions();
    void vanishedLocationFolderDeletesNothing();
    void bookmarkElsewhereScansNothing();
    void cleanUpLoadsOnlyTheVanishedFiles();
    void orphanCleanUpInOrder();
    void orphanCleanUpTakesPeopleAndCompaniesWithoutTitles_data();
    void orphanCleanUpTakesPeopleAndCompaniesWithoutTitles();
    void deleteFileFromCatalog_data();
    void deleteFileFromCatalog();
    void failedDeleteSaveIsNotSuccess();
    void failedLocationSaveStartsNoScan();
    void avOperationStoresEachCodecsFormat();
    void avOperationNamesCodecsAndLanguages_data();
    void avOperationNamesCodecsAndLanguages();
    void failedCleanUpSaveLeavesNothingPending();
    void firstPanelStartsInAnExistingFolder();
    void hintedMatchKeepsTitleUntilRelinked();
    void lostNetworkCancelsTheScan();
    void hostileFilesCostOnlyThemselves();
    void hostileMp4IsReadOutsideTheProgram();
    void mp4WithoutItsReaderIsCataloguedWithoutData_data();
    void mp4WithoutItsReaderIsCataloguedWithoutData();
    void cancelDuringASlowReadEndsTheScan_data();
    void cancelDuringASlowReadEndsTheScan();
    void failedSaveStopsTheScan_data();
    void failedSaveStopsTheScan();
    void walkLogsWhatItSkips_data();
    void walkLogsWhatItSkips();
    void completionCountsSkippedItems();
    void aNameWithoutASearchIsLoggedOnce();
    void aBrokenHelperIsToldAtEveryScanAndItsFilesCounted();
    void rescanAnsweredFromTheCache_data();
    void rescanAnsweredFromTheCache();

private:
    // An empty predicate fetches every row of the entity. The rows belong to the main context:
    // tests change them through the returned pointers and store the changes with
    // m_context->save().
    template <class T> QList<T *> all(const QString &predicate = QString(), const QVariantList &args = {})
    {
        return m_run.catalog().all<T>(predicate, args);
    }
    // Answers a null pointer when no row has the name, so a test that reads a value checks it
    // first. With several rows of one name it takes the first; tests that expect duplicates count
    // with all() instead.
    File *fileNamed(const QString &name)
    {
        const auto files = all<File>(QStringLiteral("name==%@"), {name});
        return files.isEmpty() ? nullptr : files.first();
    }
    // Runs SQL on the store file from another connection (a trigger that makes a save fail).
    bool execInStore(const char *sql);
    // Copies a fixture into the folder; the copy's URL string as the scan stores it.
    QString place(MediaFixtures::Kind kind, const QString &folder, const QString &name)
    {
        // The URL is percent-encoded in full, since the tests compare it with the text that the
        // reader and the log use. A fixture that cannot be made is warned about and answered with
        // an empty string: the helper returns a value and cannot use QVERIFY itself, so that check
        // is left to the caller.
        const QString copy = MediaFixtures::copy(kind, folder, name);
        if (copy.isEmpty())
            qWarning("fixture failed: %s", qPrintable(MediaFixtures::errorString()));
        return copy.isEmpty() ? QString() : QUrl::fromLocalFile(copy).toString(QUrl::FullyEncoded);
    }

    // Shared by the whole run, unlike the store. Folders made by one test are still there for the
    // next, which is why tests use folder names of their own and several data-driven ones add the
    // row's tag to the name.
    testsupport::TempHome m_home;
    std::unique_ptr<testsupport::FakeHttpServer> m_server;
    testsupport::CatalogScan m_run{50};
    // Not owned. It is valid between init() and cleanup(), and a test that opens another store in
    // the middle has to fetch it again from m_run.
    store::Context *m_context = nullptr; // the catalog's main context
    // Raised before each open, so that the files are scan1.db3, scan2.db3 and so on, and no test
    // meets the rows or triggers of an earlier one.
    int m_storeNumber = 0;
};

// Host and key are set once for the whole run, so the searches of the scans go to the local fake
// server. The server has to be listening before its base URL is written to the defaults.
void TestScan::initTestCase()
{
    QVERIFY(m_home.isValid());
    resources::init();
    m_server = std::make_unique<testsupport::FakeHttpServer>();
    QVERIFY(m_server->isListening());
    UserDefaults::standard()->setObject(QStringLiteral("tmdbApiHost"), m_server->baseUrl().toString());
    UserDefaults::standard()->setObject(QStringLiteral("tmdbApiKey"), QStringLiteral("testkey"));
}

// Runs before each test and data row. The context pointer is taken after the store is open. The
// setting for external subtitle files is written each time because
// avOperationNamesCodecsAndLanguages() turns it off and leaves it so.
void TestScan::init()
{
    QVERIFY2(m_run.open(m_home.filePath(QStringLiteral("scan%1.db3").arg(++m_storeNumber))),
             qPrintable(m_run.error()));
    m_context = m_run.context();
    m_server->reset();
    UserDefaults::standard()->setBool(QStringLiteral("subtitlesScanExternalFiles"), true);
}

// The pointer is cleared before the store goes, so that nothing keeps an address into a closed
// catalog. A guard in failedSaveStopsTheScan() calls this function as well, after which Qt Test
// calls it again: it has to bear a second run on a catalog already closed.
void TestScan::cleanup()
{
    m_context = nullptr;
    m_run.close();
}

void TestScan::movieFileTest_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<bool>("expected");
    QTest::newRow("mkv") << "a.mkv" << false << true;
    QTest::newRow("MKV upper") << "B.MKV" << false << true;
    QTest::newRow("divx") << "c.divx" << false << true;
    QTest::newRow("mp4") << "d.mp4" << false << true;
    QTest::newRow("avi") << "e.avi" << false << true;
    QTest::newRow("ts (also a translation file by name)") << "f.ts" << false << true;
    QTest::newRow("srt") << "g.srt" << false << false;
    QTest::newRow("text") << "h.txt" << false << false;
    QTest::newRow("no extension") << "README" << false << false;
    QTest::newRow("folder with a movie name") << "i.mkv" << true << false;
}

// The files hold one byte, so the name and the kind of entry decide and not the content. The
// folder row shows that a fitting name is not enough, and the last check that a path with a movie
// name but nothing behind it is refused too.
void TestScan::movieFileTest()
{
    QFETCH(QString, name);
    QFETCH(bool, folder);
    QFETCH(bool, expected);
    const QString dir = m_home.filePath(QStringLiteral("movietest"));
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name;
    if (folder)
        QVERIFY(QDir().mkpath(path));
    else
        QVERIFY(writeText(path));
    QCOMPARE(QRVCollectDataOperation::isMovieFile(QUrl::fromLocalFile(path)), expected);
    QVERIFY(!QRVCollectDataOperation::isMovieFile(QUrl::fromLocalFile(dir + QStringLiteral("/missing.mkv"))));
}

// Checks the walk in two steps: first the plain list of URLs, then the operations it puts on a
// queue for that list, with the AV path on and off.
void TestScan::walkListsSortsAndQueues()
{
    const QString root = m_home.filePath(QStringLiteral("walk"));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/sub dir")));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/.hidden")));
    for (const char *name : {"b.mkv", "A.mp4", "c.MOV", "sub dir/z.m4v", ".dot.mkv", ".hidden/x.mkv"})
        QVERIFY(writeText(root + QLatin1Char('/') + QString::fromUtf8(name)));
    // A link back to the root: listed, never entered.
    QVERIFY(QFile::link(root, root + QStringLiteral("/sub dir/loop")));

    const QStringList items = QRVGetPathsOperation::listItems(root);
    const QString base = QUrl::fromLocalFile(root).toString(QUrl::FullyEncoded);
    // The order ignores case: A.mp4, b.mkv, c.MOV, then the folder and what it holds. Folders and
    // links are items of their own, and the blank in the folder's name is encoded as %20. The two
    // hidden names and the file inside the hidden folder are missing.
    QStringList expected = {base + "/A.mp4",     base + "/b.mkv",          base + "/c.MOV",
                            base + "/sub%20dir", base + "/sub%20dir/loop", base + "/sub%20dir/z.m4v"};
    QCOMPARE(items, expected);
    // A location whose folder is a link to a folder is walked through the link.
    const QString linked = m_home.filePath(QStringLiteral("walk link"));
    QVERIFY(QFile::link(root, linked));
    const QString linkedBase = QUrl::fromLocalFile(linked).toString(QUrl::FullyEncoded);
    // The same items are expected under the link's own URL, not under that of its target: the
    // root's part is cut from each expected item and replaced by the link's.
    QStringList throughLink;
    for (const QString &item : expected)
        throughLink << linkedBase + item.mid(base.size());
    QCOMPARE(QRVGetPathsOperation::listItems(linked), throughLink);

    auto *location = m_context->insert<Location>();
    location->setId(QStringLiteral("LOC-WALK"));
    OperationQueue queue(1);
    // A suspended queue keeps what it is given, so the operations can be examined without one of
    // them starting on the dummy files.
    queue.setSuspended(true);
    for (const bool omit : {false, true}) {
        UserDefaults::standard()->setBool(QStringLiteral("omitAVFoundation"), omit);
        QRVGetPathsOperation walk(QUrl::fromLocalFile(root), &queue, m_run.catalog().coordinator(), location);
        QCOMPARE(walk.currentLocationId(), QStringLiteral("LOC-WALK"));
        walk.main();
        // In the order the serial queue runs them: by priority, then as queued.
        auto ops = queue.operations();
        // The sort has to be stable: operations of the same priority keep the order in which they
        // were queued, as the queue itself runs them.
        std::stable_sort(ops.begin(), ops.end(), [](const auto &a, const auto &b) {
            return a->queuePriority() > b->queuePriority();
        });
        QCOMPARE(ops.size(), expected.size());
        // The numbers are positions in expected: 0 is A.mp4, 2 is c.MOV and 5 is z.m4v, the three
        // that take the AV path at normal priority. They come first, then b.mkv, the folder and
        // the link at low priority. With the AV path omitted all six have low priority and stay in
        // list order.
        const QList<int> runOrder = omit ? QList<int>{0, 1, 2, 3, 4, 5} : QList<int>{0, 2, 5, 1, 3, 4};
        for (int k = 0; k < ops.size(); ++k) {
            const int i = runOrder[k];
            auto *collect = dynamic_cast<QRVCollectDataOperation *>(ops[k].get());
            QVERIFY(collect);
            QCOMPARE(collect->loadURL().toString(QUrl::FullyEncoded), expected[i]);
            const bool av = !omit && (i == 0 || i == 2 || i == 5);
            QCOMPARE(dynamic_cast<QRVCollectAVDataOperation *>(collect) != nullptr, av);
            QCOMPARE(collect->queuePriority(), int(av ? Operation::Normal : Operation::Low));
        }
        // Cancelled while still suspended, then released, so that the operations end without
        // reading anything and the queue is empty for the second round. The last line suspends it
        // again for that round.
        queue.cancelAllOperations();
        queue.setSuspended(false);
        queue.waitUntilAllOperationsAreFinished();
        queue.setSuspended(true);
    }
    UserDefaults::standard()->setBool(QStringLiteral("omitAVFoundation"), false);
}

// With 9 MKVs and 3 MP4s there are twelve items. The walk may keep three waiting, so it has to
// hand over further ones while the queue runs, without losing the order that a fully filled queue
// would have had.
void TestScan::walkFeedsTheQueueAsItDrains()
{
    // More files than the walk lets wait on the queue, MP4s among them: the AV operations run first.
    const QString root = m_home.filePath(QStringLiteral("Fed"));
    QVERIFY(QDir().mkpath(root));
    QStringList mkv, mp4;
    for (int i = 0; i < 9; ++i) {
        mkv << QStringLiteral("Film %1.mkv").arg(i);
        QVERIFY(writeText(root + QLatin1Char('/') + mkv.last()));
    }
    for (int i = 0; i < 3; ++i) {
        mp4 << QStringLiteral("Clip %1.mp4").arg(i);
        QVERIFY(writeText(root + QLatin1Char('/') + mp4.last()));
    }
    auto *location = m_context->insert<Location>();
    location->setId(QStringLiteral("LOC-FED"));
    // Saved first, because the operations work in a context of their own on the coordinator and
    // find the location by its id in the store.
    QVERIFY(m_context->save());

    OperationQueue queue(1);
    queue.setSuspended(true);
    auto walk = std::make_shared<QRVGetPathsOperation>(QUrl::fromLocalFile(root), &queue,
                                                       m_run.catalog().coordinator(), location);
    // Has to be set before main(), which fills the queue for the first time.
    walk->setLookAhead(3);
    walk->main();
    // Three made, all twelve counted (the progress shows the whole run from the start).
    QCOMPARE(queue.operations().size(), 3);
    // The two numbers differ on purpose: operations() holds what has been made, while
    // operationCount() also includes what the walk has still to hand over.
    QCOMPARE(queue.operationCount(), 12);

    // Each save of the scan's context happens while its operation runs: what waits beside it stays
    // within the look-ahead.
    std::atomic<int> mostQueued{0};
    // The direct connection makes the lambda run on the thread that saves, while its operation is
    // still on the queue. A queued one would measure later, when the queue has moved on. It
    // captures two locals by reference, so it is disconnected before they go.
    const QMetaObject::Connection watching = QObject::connect(
        walk->managedObjectContext().get(), &store::Context::didSave, this,
        [&queue, &mostQueued](const store::SaveNotification &) {
            // Reading and then storing is no single atomic step, but the queue runs one operation
            // at a time, so two saves do not meet here.
            mostQueued = qMax(mostQueued.load(), int(queue.operations().size()));
        },
        Qt::DirectConnection);
    queue.setSuspended(false);
    QTRY_COMPARE_WITH_TIMEOUT(queue.operationCount(), 0, 60000);
    QObject::disconnect(watching);
    // Four is the running operation and the three that may wait beside it. The next check makes
    // sure that the watcher saw a save at all, since a count left at 0 would also pass this one.
    QVERIFY2(mostQueued.load() <= 4, qPrintable(QString::number(mostQueued.load())));
    QVERIFY(mostQueued.load() > 0);

    // Every file catalogued, in the order the whole queue ran them before.
    QList<File *> files = all<File>();
    // Primary keys grow with each insert, so sorting by them gives the order of cataloguing: Clip
    // 0 to Clip 2 by the AV path, then Film 0 to Film 8.
    std::sort(files.begin(), files.end(),
              [](File *a, File *b) { return a->objectID().primaryKey() < b->objectID().primaryKey(); });
    QStringList order;
    for (File *file : files)
        order << file->name();
    QCOMPARE(order, mp4 + mkv);
}

namespace {

// A scan operation whose saves are counted.
class CountingCollectOperation : public QRVCollectDataOperation {
public:
    using QRVCollectDataOperation::QRVCollectDataOperation;
    // Atomic because the operation counts on the queue's thread and the test reads on its own.
    std::atomic<int> saves{0};

protected:
    // Counts and then calls the base class, so the row is still stored and the test can check the
    // number of saves and the catalog together.
    void saveScanContext() override
    {
        ++saves;
        QRVCollectDataOperation::saveScanContext();
    }
};

} // namespace

// Run normally, one file costs one save of the scan's context; cancelled before it began, none.
void TestScan::cancelledOperationEndsWithoutASave_data()
{
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<int>("saves");
    QTest::newRow("cancelled before it began") << true << 0;
    QTest::newRow("run") << false << 1;
}

// A cancelled operation that never began ends at once, without a save of the scan's context, so a
// stop or a quit with thousands queued ends without working through them.
void TestScan::cancelledOperationEndsWithoutASave()
{
    QFETCH(bool, cancelled);
    QFETCH(int, saves);
    const QString root = m_home.filePath(QStringLiteral("Counted"));
    QVERIFY(QDir().mkpath(root));
    QVERIFY(writeText(root + QStringLiteral("/Counted Film.mkv")));
    auto *location = m_context->insert<Location>();
    location->setId(QStringLiteral("LOC-COUNTED"));
    QVERIFY(m_context->save());

    const auto context = makeSharedPrivateContext(m_run.catalog().coordinator());
    OperationQueue queue(1);
    // Suspended so that the cancel surely comes before the operation begins. Without it the queue
    // could have started the file already, and the row would test something else.
    queue.setSuspended(true);
    auto op = std::make_shared<CountingCollectOperation>(
        QUrl::fromLocalFile(root + QStringLiteral("/Counted Film.mkv")).toString(QUrl::FullyEncoded), context,
        QStringLiteral("LOC-COUNTED"), QStringLiteral("en"), QString());
    queue.addOperation(op);
    if (cancelled)
        queue.cancelAllOperations();
    queue.setSuspended(false);
    QTRY_VERIFY_WITH_TIMEOUT(op->isFinished(), 30000);
    queue.waitUntilAllOperationsAreFinished();
    QCOMPARE(op->saves.load(), saves);
    // Holds in both rows: an operation that was cancelled also reaches its completed state, and a
    // scan that waits for its operations can end.
    QVERIFY(op->isCompleted());
    QCOMPARE(all<File>().size(), cancelled ? 0 : 1);
}

// Each row changes one thing. A profile that names Atmos or starts with X replaces the codec's
// name, while MA / Core leaves DTS-HD alone. An empty first part before a slash is cut, so " /
// 48.0 KHz" becomes "48.0 KHz". For drms, 384 Kbps sets 6 channels and 256 Kbps keeps the 2 it
// had.
void TestScan::audioFixups_data()
{
    QTest::addColumn<QString>("profile");
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QString>("bitRate");
    QTest::addColumn<QString>("sampling");
    QTest::addColumn<QString>("expectedCodec");
    QTest::addColumn<QString>("expectedChannels");
    QTest::addColumn<QString>("expectedSampling");
    QTest::newRow("atmos") << "TrueHD / Atmos"
                           << "TrueHD"
                           << ""
                           << "48.0 kHz"
                           << "Dolby Atmos"
                           << "2 channels"
                           << "48.0 kHz";
    QTest::newRow("dts:x") << "X / MA / Core"
                           << "DTS-HD"
                           << ""
                           << ""
                           << "DTS:X"
                           << "2 channels"
                           << "";
    QTest::newRow("dts-hd stays") << "MA / Core"
                                  << "DTS-HD"
                                  << ""
                                  << ""
                                  << "DTS-HD"
                                  << "2 channels"
                                  << "";
    QTest::newRow("slash cut") << ""
                               << "AAC"
                               << ""
                               << " / 48.0 KHz"
                               << "AAC"
                               << "2 channels"
                               << "48.0 KHz";
    QTest::newRow("drms 384") << ""
                              << "drms"
                              << "384 Kbps"
                              << ""
                              << "drms"
                              << "6 channels"
                              << "";
    QTest::newRow("drms other rate") << ""
                                     << "drms"
                                     << "256 Kbps"
                                     << ""
                                     << "drms"
                                     << "2 channels"
                                     << "";
}

void TestScan::audioFixups()
{
    QFETCH(QString, profile);
    QFETCH(QString, codec);
    QFETCH(QString, bitRate);
    QFETCH(QString, sampling);
    auto *audio = m_context->insert<Audio>();
    audio->setAudioFormat_Profile(profile);
    audio->setAudioCodec(codec);
    audio->setAudioBitRate__String(bitRate);
    audio->setAudioSamplingRate__String(sampling);
    // Channels and bit depth start the same in all rows. The tables can therefore expect "2
    // channels" wherever no rule applies, and the slash cut is checked for the depth each time: "
    // / 24 bits" has to become "24 bits".
    audio->setAudioChannels__String(QStringLiteral("2 channels"));
    audio->setAudioBitDepth__String(QStringLiteral(" / 24 bits"));
    QRVCollectDataOperation::fixAudioValues(audio);
    QTEST(audio->audioCodec(), "expectedCodec");
    QTEST(audio->audioChannels__String(), "expectedChannels");
    QTEST(audio->audioSamplingRate__String(), "expectedSampling");
    QCOMPARE(audio->audioBitDepth__String(), QStringLiteral("24 bits"));
}

void TestScan::avHelpers()
{
    // 1920 / 1080 is 1.78 and 1440 / 1080 is 1.33, which have names of their own. Other shapes are
    // written with two decimals: 1920 / 800 gives 2.40:1. A height of 0 has no ratio and answers
    // an empty text.
    QCOMPARE(QRVCollectAVDataOperation::aspectRatioText(1920, 1080), QStringLiteral("16:9"));
    QCOMPARE(QRVCollectAVDataOperation::aspectRatioText(1440, 1080), QStringLiteral("4:3"));
    QCOMPARE(QRVCollectAVDataOperation::aspectRatioText(1920, 800), QStringLiteral("2.40:1"));
    QCOMPARE(QRVCollectAVDataOperation::aspectRatioText(1000, 1000), QStringLiteral("1.00:1"));
    QCOMPARE(QRVCollectAVDataOperation::aspectRatioText(1920, 0), QString()); // no "inf:1"
    // The search text loses the year in brackets and the accents, so that the words alone are
    // sent.
    QCOMPARE(QRVCollectAVDataOperation::searchText(QStringLiteral("Heat (1995)")), QStringLiteral("Heat"));
    QCOMPARE(QRVCollectAVDataOperation::searchText(QStringLiteral("Amélie")), QStringLiteral("Amelie"));
    QCOMPARE(QRVCollectAVDataOperation::rateText(128000), QStringLiteral("128 Kbps"));
    // 5,000,000,000 is beyond 32 bits, hence the LL: a narrower type on the way would give another
    // number. Divided by 1000 it is written with separators between the thousands.
    QCOMPARE(QRVCollectAVDataOperation::rateText(5000000000LL), QStringLiteral("5,000,000 Kbps"));
    QCOMPARE(QRVScan::cleanedTitle(QStringLiteral("The Good, The Bad")), QStringLiteral("Good, The Bad"));
}

// One long story in two scans. It builds a folder with good, broken, empty, hidden and oddly named
// items, scans it and checks the rows and messages. Then it links titles by hand as a match would,
// changes the disk, scans again and checks what was removed, kept or read anew.
void TestScan::endToEndScanAndRescan()
{
    // The media fixtures are made with ffmpeg, so without it there is nothing to scan and the test
    // is skipped rather than failed.
    if (!MediaFixtures::ffmpegAvailable())
        QSKIP("ffmpeg is not installed");
    const QString root = m_home.filePath(QStringLiteral("Library"));
    const QString shows = root + QStringLiteral("/Shows");
    QVERIFY(QDir().mkpath(shows));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/.git")));
    QVERIFY(
        !MediaFixtures::copy(MediaFixtures::Mkv, root, QStringLiteral("The Matrix (1999).mkv")).isEmpty());
    QVERIFY(writeText(root + QStringLiteral("/The Matrix (1999).de.srt")));
    QVERIFY(writeText(root + QStringLiteral("/The Matrix (1999).en.srt")));
    QVERIFY(
        !MediaFixtures::copy(MediaFixtures::Mkv, shows, QStringLiteral("Show.Name.S01E02.mkv")).isEmpty());
    QVERIFY(!MediaFixtures::copy(MediaFixtures::M4v, shows, QStringLiteral("episode.m4v")).isEmpty());
    QVERIFY(!MediaFixtures::copy(MediaFixtures::Mp4, root, QStringLiteral("Heat.mp4")).isEmpty());
    QVERIFY(
        !MediaFixtures::copy(MediaFixtures::TruncatedMkv, root, QStringLiteral("truncated.mkv")).isEmpty());
    QVERIFY(!MediaFixtures::copy(MediaFixtures::ZeroByte, root, QStringLiteral("empty.mkv")).isEmpty());
    // Quotes, a line break, # and ? in one name: in a URL that is not encoded, # and ? would cut
    // the path short, and the file would not be found again.
    const QString odd = QStringLiteral("Odd \"quoted\" 'name'\nline #1?.mkv");
    QVERIFY(!MediaFixtures::copy(MediaFixtures::Mkv, root, odd).isEmpty());
    const QString amelie = QStringLiteral("Amélie – 日本.mkv");
    QVERIFY(!MediaFixtures::copy(MediaFixtures::Mkv, root, amelie).isEmpty());
    QVERIFY(
        !MediaFixtures::copy(MediaFixtures::Mkv, root + QStringLiteral("/.git"), QStringLiteral("hidden.mkv"))
             .isEmpty());
    QVERIFY(writeText(root + QStringLiteral("/notes.txt")));
    QVERIFY(writeText(root + QStringLiteral("/cover.jpg")));
    QVERIFY(QFile::link(root, shows + QStringLiteral("/loop")));
    // Five nested folders of 200 letters each add 1005 characters with their slashes. Each name is
    // within the limit for one name, while the whole path is far longer than usual.
    QString deep = root;
    for (int i = 0; i < 5; ++i)
        deep += QLatin1Char('/') + QString(200, QChar(u'a' + i));
    QVERIFY(QDir().mkpath(deep));
    QVERIFY(!MediaFixtures::copy(MediaFixtures::Mkv, deep, QStringLiteral("Deep.mkv")).isEmpty());
    {
        // Sparse: sizes beyond 32 bits must not be clamped.
        QFile huge(root + QStringLiteral("/Huge.mkv"));
        QVERIFY(huge.open(QIODevice::WriteOnly));
        QVERIFY(huge.resize(5000000000LL));
    }

    // An empty result for TV searches; movie searches have no route at all. The first scan
    // therefore links no title, and the test can set its own below.
    m_server->addJson(QStringLiteral("/3/search/tv"), QJsonObject{{"page", 1}, {"results", QJsonArray()}});

    m_run.scan()->addLocationWithURL(root);
    QVERIFY(m_run.waitForEnds(1));
    QCOMPARE(m_run.scan()->operationCount(), 0L);

    // Delegate messages in order.
    const QString name = QStringLiteral("Library");
    const QStringList &ev = m_run.delegate().events;
    // Two events open the scan and four close it, so fewer than six could not hold both and the
    // mid() calls below would overlap.
    QVERIFY(ev.size() >= 6);
    QCOMPARE(ev.mid(0, 2),
             (QStringList{QStringLiteral("started"),
                          QStringLiteral("status:Scanning location \u201CLibrary\u201D\u2026")}));
    double maximum = 0;
    // The events between opening and closing: with ten in all these are the four at 2 to 5. The
    // maximum may only rise, as the walk finds more, and a value may not pass the maximum sent
    // before it.
    for (const QString &e : ev.mid(2, ev.size() - 6)) {
        if (e.startsWith(QLatin1String("max:"))) {
            QVERIFY(e.mid(4).toDouble() > maximum);
            maximum = e.mid(4).toDouble();
        } else {
            QVERIFY2(e.startsWith(QLatin1String("value:")), qPrintable(e));
            QVERIFY(e.mid(6).toDouble() <= maximum);
        }
    }
    // The last value equals the last maximum, so the progress stands at its end before the final
    // status. The end itself comes after the clean-up, since views reload on it.
    QCOMPARE(ev.mid(ev.size() - 4),
             (QStringList{QStringLiteral("status:Cleaning up \u201C%1\u201D").arg(name),
                          QStringLiteral("value:%1").arg(maximum),
                          QStringLiteral("status:Completed scanning of location \u201C%1\u201D").arg(name),
                          QStringLiteral("completed")}));
    QCOMPARE(m_run.delegate().ends, QList<QRVScanEnd>{QRVScanEnd::Completed});

    // One File per movie file, nothing for folders, sidecars, junk or hidden files.
    QStringList names;
    for (File *f : all<File>())
        names << f->name();
    names.sort();
    // Ten files: the broken and empty ones have rows as well, because a file without readable data
    // is still part of the library. The folder link, the texts, the picture and the hidden movie
    // have none.
    QStringList expectedNames = {QStringLiteral("Deep.mkv"),
                                 QStringLiteral("Heat.mp4"),
                                 QStringLiteral("Huge.mkv"),
                                 QStringLiteral("Show.Name.S01E02.mkv"),
                                 QStringLiteral("The Matrix (1999).mkv"),
                                 QStringLiteral("empty.mkv"),
                                 QStringLiteral("episode.m4v"),
                                 QStringLiteral("truncated.mkv"),
                                 odd,
                                 amelie};
    expectedNames.sort();
    QCOMPARE(names, expectedNames);

    File *matrix = fileNamed(QStringLiteral("The Matrix (1999).mkv"));
    QVERIFY(matrix);
    QCOMPARE(matrix->generalAudioCount().value_or(0), 2);
    QCOMPARE(matrix->file_audios().size(), 2);
    QCOMPARE(matrix->videoWidth().value_or(0), 320);
    // The part before the bar is the language inside the file, the part after it those of the
    // sidecar files, joined by a slash. The M4V below has no sidecar and ends in a bare bar,
    // "German|". The accented file shows "French|French" once its own sidecar has appeared.
    QCOMPARE(matrix->generalText_Language_List(), QStringLiteral("French|German / English"));
    QVERIFY(matrix->file_location());
    // The path begins with the location's URL in the same encoding, which ties a file to its
    // folder by text alone.
    QVERIFY(matrix->path().startsWith(matrix->file_location()->absolute()));
    QCOMPARE(fileNamed(odd)->generalAudioCount().value_or(0), 2);
    QCOMPARE(fileNamed(amelie)->generalAudioCount().value_or(0), 2);
    QCOMPARE(fileNamed(QStringLiteral("Deep.mkv"))->generalAudioCount().value_or(0), 2);
    QCOMPARE(fileNamed(QStringLiteral("Huge.mkv"))->size().value_or(0), 5000000000LL);
    QCOMPARE(fileNamed(QStringLiteral("empty.mkv"))->generalAudioCount().value_or(0), 0);
    QVERIFY(fileNamed(QStringLiteral("empty.mkv"))->file_audios().isEmpty());

    File *episode = fileNamed(QStringLiteral("episode.m4v"));
    QCOMPARE(episode->generalAudioCount().value_or(0), 1);
    QCOMPARE(episode->generalFormat(), QStringLiteral("H.264"));
    QCOMPARE(episode->videoFormat(), QStringLiteral("AVC"));
    QCOMPARE(episode->videoDisplayAspectRatio__String(), QStringLiteral("16:9"));
    QCOMPARE(episode->generalText_Language_List(), QStringLiteral("German|"));
    QCOMPARE(episode->file_audios().first()->audioLanguage__String(), QStringLiteral("English"));
    File *heat = fileNamed(QStringLiteral("Heat.mp4"));
    QCOMPARE(heat->generalAudioCount().value_or(0), 2);
    QCOMPARE(heat->videoDisplayAspectRatio__String(), QStringLiteral("21:9"));

    // The tags chose the searches: the show of the M4V, the embedded movie title with its year.
    const auto tvSearches = m_server->requests(QStringLiteral("/3/search/tv"));
    QVERIFY(!tvSearches.isEmpty());
    // The file is called episode.m4v, so "My Show" can only come from its tags. In the same way
    // Heat.mp4 has no year in its name, yet 1995 is sent with the search.
    QVERIFY(std::any_of(tvSearches.begin(), tvSearches.end(), [](const auto &r) {
        return r.queryValue(QStringLiteral("query")) == QLatin1String("My Show");
    }));
    const auto movieSearches = m_server->requests(QStringLiteral("/3/search/movie"));
    QVERIFY(std::any_of(movieSearches.begin(), movieSearches.end(), [](const auto &r) {
        return r.queryValue(QStringLiteral("query")) == QLatin1String("Heat") &&
               r.queryValue(QStringLiteral("year")) == "1995";
    }));

    // Titles as a match would have left them.
    Location *location = matrix->file_location();
    auto *matrixMovie = m_context->insert<Movie>();
    matrixMovie->setTitle(QStringLiteral("The Matrix"));
    matrix->setFile_movie(matrixMovie);
    matrixMovie->addMovie_locationsObject(location);
    auto *show = m_context->insert<Show>();
    show->setTitle(QStringLiteral("Show Name"));
    auto *season = m_context->insert<Season>();
    season->setSeason_show(show);
    auto *ep = m_context->insert<Movie>();
    // The episode gets no title; the check after the second scan finds it by this number.
    ep->setEpisode_number(2);
    ep->setMovie_season(season);
    fileNamed(QStringLiteral("Show.Name.S01E02.mkv"))->setFile_movie(ep);
    auto *heatMovie = m_context->insert<Movie>();
    heatMovie->setTitle(QStringLiteral("Heat"));
    heat->setFile_movie(heatMovie);
    // A titled File whose technical data is missing (an earlier read failed): the next scan reads
    // it while the title stays, and the operation ends only once the values are stored.
    File *deepFile = fileNamed(QStringLiteral("Deep.mkv"));
    auto *deepMovie = m_context->insert<Movie>();
    deepMovie->setTitle(QStringLiteral("Deep"));
    deepFile->setFile_movie(deepMovie);
    // Zero audio tracks and zero width make this row look like one that was not read, though the
    // file on disk is good. The second scan has to bring back 2 and 320 without a new search for
    // the title.
    deepFile->setGeneralAudioCount(0);
    deepFile->setVideoWidth(0);
    // Markers that a second reading of the technical data would overwrite.
    heat->setVideoFormat(QStringLiteral("MARKER"));
    fileNamed(amelie)->setVideoFormat(QStringLiteral("MARKER"));
    // Saved before the next scan starts, because its operations read the store from another
    // context and would not see unsaved changes.
    QVERIFY(m_context->save());

    // Between the scans: two files vanish, one is replaced by a folder, one is new, a sidecar appears.
    QVERIFY(QFile::remove(root + QStringLiteral("/The Matrix (1999).mkv")));
    QVERIFY(QFile::remove(shows + QStringLiteral("/Show.Name.S01E02.mkv")));
    QVERIFY(QFile::remove(root + QStringLiteral("/empty.mkv")));
    // Something still exists under this path afterwards, but it is a folder. A clean-up that asked
    // merely whether the path exists would keep the row.
    QVERIFY(QDir().mkpath(root + QStringLiteral("/empty.mkv")));
    QVERIFY(!MediaFixtures::copy(MediaFixtures::Mkv, root, QStringLiteral("New Movie (2020).mkv")).isEmpty());
    QVERIFY(writeText(root + QStringLiteral("/Amélie – 日本.fr.srt")));
    // Forgets the requests of the first scan, so that those read at the end belong to the second
    // one.
    m_server->clear();

    m_run.scan()->refreshLocation(location, nullptr);
    QVERIFY(m_run.waitForEnds(2));

    QVERIFY(!fileNamed(QStringLiteral("The Matrix (1999).mkv")));
    QVERIFY(!fileNamed(QStringLiteral("Show.Name.S01E02.mkv")));
    QVERIFY(!fileNamed(QStringLiteral("empty.mkv")));
    QVERIFY(all<Movie>(QStringLiteral("title==%@"), {QStringLiteral("The Matrix")}).isEmpty());
    QVERIFY(all<Movie>(QStringLiteral("episode_number==2")).isEmpty());
    QVERIFY(all<Season>().isEmpty());
    QVERIFY(all<Show>().isEmpty());
    // Four titles were linked by hand. The Matrix and the episode lost their only files and went;
    // the new file found no match and brought none.
    QCOMPARE(all<Movie>().size(), 2); // Heat and Deep keep their files and titles
    File *newMovie = fileNamed(QStringLiteral("New Movie (2020).mkv"));
    QVERIFY(newMovie);
    QCOMPARE(newMovie->generalAudioCount().value_or(0), 2);
    QCOMPARE(fileNamed(QStringLiteral("Heat.mp4"))->videoFormat(), QStringLiteral("MARKER"));
    QCOMPARE(fileNamed(amelie)->videoFormat(), QStringLiteral("MARKER"));
    QCOMPARE(fileNamed(amelie)->generalText_Language_List(), QStringLiteral("French|French"));
    File *reread = fileNamed(QStringLiteral("Deep.mkv"));
    QCOMPARE(reread->file_movie()->title(), QStringLiteral("Deep"));
    QCOMPARE(reread->generalAudioCount().value_or(0), 2);
    QCOMPARE(reread->videoWidth().value_or(0), 320);
    QCOMPARE(reread->file_audios().size(), 2);
    // A File with a title never searches again.
    const auto again = m_server->requests(QStringLiteral("/3/search/movie"));
    QVERIFY(std::none_of(again.begin(), again.end(), [](const auto &r) {
        const QString query = r.queryValue(QStringLiteral("query"));
        return query == QLatin1String("Heat") || query == QLatin1String("Deep");
    }));
}

// Follows a match through the linked answers: a search gives an id, the id gives the details. The
// movie goes from the search to 603. The episode goes from the search to show 77 and its season 1,
// where number 2 is the one named by S01E02 in the file name.
void TestScan::matchAgainstFakeTmdbThenCleanUp()
{
    if (!MediaFixtures::ffmpegAvailable())
        QSKIP("ffmpeg is not installed");
    const QString root = m_home.filePath(QStringLiteral("Matched"));
    QVERIFY(QDir().mkpath(root));
    QVERIFY(
        !MediaFixtures::copy(MediaFixtures::Mkv, root, QStringLiteral("The Matrix (1999).mkv")).isEmpty());
    QVERIFY(!MediaFixtures::copy(MediaFixtures::Mkv, root, QStringLiteral("Show.Name.S01E02.mkv")).isEmpty());

    // Empty lists, so the match creates no people and the rows to compare are the titles alone.
    const QJsonObject noCredits{{"cast", QJsonArray()}, {"crew", QJsonArray()}};
    m_server->addJson(QStringLiteral("/3/search/movie"),
                      QJsonObject{{"page", 1},
                                  {"results", QJsonArray{QJsonObject{{"id", 603},
                                                                     {"title", "The Matrix"},
                                                                     {"original_title", "The Matrix"},
                                                                     {"release_date", "1999-03-31"}}}}});
    m_server->addJson(QStringLiteral("/3/movie/603"), QJsonObject{{"id", 603},
                                                                  {"title", "The Matrix"},
                                                                  {"release_date", "1999-03-31"},
                                                                  {"genres", QJsonArray()},
                                                                  {"production_companies", QJsonArray()},
                                                                  {"production_countries", QJsonArray()},
                                                                  {"spoken_languages", QJsonArray()},
                                                                  {"credits", noCredits}});
    m_server->addJson(
        QStringLiteral("/3/search/tv"),
        QJsonObject{{"page", 1},
                    {"results", QJsonArray{QJsonObject{
                                    {"id", 77}, {"name", "Show Name"}, {"first_air_date", "2010-01-01"}}}}});
    m_server->addJson(QStringLiteral("/3/tv/77"), QJsonObject{{"id", 77},
                                                              {"name", "Show Name"},
                                                              {"first_air_date", "2010-01-01"},
                                                              {"genres", QJsonArray()},
                                                              {"production_companies", QJsonArray()},
                                                              {"episode_run_time", QJsonArray{42}},
                                                              {"origin_country", QJsonArray()}});
    m_server->addJson(QStringLiteral("/3/tv/77/season/1"),
                      QJsonObject{{"id", 7701},
                                  {"season_number", 1},
                                  {"name", "Season 1"},
                                  {"credits", noCredits},
                                  {"episodes", QJsonArray{QJsonObject{{"id", 770102},
                                                                      {"episode_number", 2},
                                                                      {"season_number", 1},
                                                                      {"name", "Second"},
                                                                      {"air_date", "2010-01-08"},
                                                                      {"guest_stars", QJsonArray()},
                                                                      {"crew", QJsonArray()}}}}});

    m_run.scan()->addLocationWithURL(root);
    QVERIFY(m_run.waitForEnds(1));
    File *movieFile = fileNamed(QStringLiteral("The Matrix (1999).mkv"));
    File *episodeFile = fileNamed(QStringLiteral("Show.Name.S01E02.mkv"));
    QVERIFY(movieFile && episodeFile);
    QVERIFY2(movieFile->file_movie(), "the movie match linked no title");
    QCOMPARE(movieFile->file_movie()->title(), QStringLiteral("The Matrix"));
    QVERIFY(movieFile->file_movie()->movie_locations().contains(movieFile->file_location()));
    QVERIFY2(episodeFile->file_movie(), "the TV match linked no episode");
    QCOMPARE(episodeFile->file_movie()->episode_number().value_or(0), 2);
    QVERIFY(episodeFile->file_movie()->movie_season());
    QVERIFY(episodeFile->file_movie()->movie_season()->season_show());
    QCOMPARE(all<Show>().size(), 1);

    // With both files gone the clean-up has to work upwards: the files, then the movie and the
    // episode, then the season without episodes, then the show without seasons. A single row left
    // at any of these levels fails one of the checks.
    QVERIFY(QFile::remove(root + QStringLiteral("/The Matrix (1999).mkv")));
    QVERIFY(QFile::remove(root + QStringLiteral("/Show.Name.S01E02.mkv")));
    m_run.scan()->refreshLocation(m_run.scan()->currentLocation(), nullptr);
    QVERIFY(m_run.waitForEnds(2));
    QVERIFY(all<File>().isEmpty());
    QVERIFY(all<Movie>().isEmpty());
    QVERIFY(all<Season>().isEmpty());
    QVERIFY(all<Show>().isEmpty());
}

void TestScan::cancelEndsEveryOperationWithoutHalfRows()
{
    if (!MediaFixtures::ffmpegAvailable())
        QSKIP("ffmpeg is not installed");
    const QString root = m_home.filePath(QStringLiteral("Many"));
    QVERIFY(QDir().mkpath(root));
    // Forty files with two-digit numbers: enough that some are still waiting when the cancel
    // comes, even on a fast machine.
    for (int i = 0; i < 40; ++i)
        QVERIFY(!MediaFixtures::copy(MediaFixtures::Mkv, root,
                                     QStringLiteral("Film %1.mkv").arg(i, 2, 10, QLatin1Char('0')))
                     .isEmpty());

    m_run.scan()->addLocationWithURL(root);
    QTRY_VERIFY_WITH_TIMEOUT(m_run.scan()->operationCount() > 10, 20000);
    {
        // No second location action while the queue works.
        ScriptedAlertPresenter alerts;
        ScriptedFileDialogPresenter dialogs;
        alerts.enqueueButton(QStringLiteral("OK"));
        // Refused before the folder panel opens, which the empty list of dialogs shows. The alert
        // names the running operations instead.
        m_run.scan()->addLocation(nullptr);
        QCOMPARE(alerts.shown().size(), 1);
        QVERIFY(alerts.shown().first().alert.messageText.startsWith(
            QLatin1String("A scan operation is still running with ")));
        QCOMPARE(alerts.shown().first().alert.informativeText,
                 QStringLiteral("Concurrent scan operations are currently not supported."));
        QVERIFY(dialogs.openShown().isEmpty());
    }
    m_run.scan()->cancelFileScan();
    QVERIFY(m_run.waitForEnds(1));
    QCOMPARE(m_run.scan()->operationCount(), 0L);
    // The "completed" event marks the end of a cancelled scan too, so listeners stop waiting. The
    // way it ended is told by the status text and by the value in ends.
    QVERIFY(m_run.delegate().events.last() == QLatin1String("completed"));
    // The scan says that it was cancelled, never that it completed.
    const QStringList statuses =
        m_run.delegate().events.filter(QRegularExpression(QStringLiteral("^status:")));
    QVERIFY2(statuses.filter(QStringLiteral("Completed")).isEmpty(), qPrintable(statuses.join(u'|')));
    QCOMPARE(statuses.last(), QStringLiteral("status:Scanning of location \u201CMany\u201D cancelled"));
    QCOMPARE(m_run.delegate().ends, QList<QRVScanEnd>{QRVScanEnd::Cancelled});

    const auto files = all<File>();
    // Fewer than 40 rows prove that the cancel stopped waiting files. Each row that exists has
    // either no audio track or both, and its count agrees with its tracks: a value of 1, or a
    // count without rows, would be a file stored halfway.
    QVERIFY(files.size() < 40);
    for (File *f : files) {
        const qint64 count = f->generalAudioCount().value_or(0);
        QCOMPARE(f->file_audios().size(), int(count));
        QVERIFY(count == 0 || count == 2);
    }
    // A fresh store read agrees with the merged main context.
    store::Context fresh(store::Context::MainQueue, m_run.catalog().coordinator());
    QCOMPARE(fresh.fetch<File>(store::FetchRequest(File::entityName())).size(), files.size());
}

// A row changed in another context has to show up in the main one without a fetch. Two ways are
// checked: a context on the coordinator, whose saves are merged, and a child of the main context,
// whose saves go straight into it.
void TestScan::backgroundSavesAreMerged()
{
    auto *location = m_context->insert<Location>();
    location->setId(QStringLiteral("LOC-MERGE"));
    location->setName(QStringLiteral("Before"));
    QVERIFY(m_context->save());
    // The id is taken before the work moves to the other queue: an object belongs to its context,
    // and the other context looks up its own copy by the id.
    const store::ObjectID id = location->objectID();

    store::Context background(store::Context::PrivateQueue, m_run.catalog().coordinator());
    background.performAndWait([&] {
        auto *row = static_cast<Location *>(background.existingObjectWithID(id));
        QVERIFY(row);
        row->setName(QStringLiteral("After"));
        QVERIFY(background.save());
    });
    // Retried while the event loop turns, because the merge reaches the main context some time
    // after the background save has returned.
    QTRY_COMPARE(location->name(), QStringLiteral("After"));

    // A child of the main context pushes into it by saving; no merge is involved.
    store::Context child(store::Context::PrivateQueue, m_context);
    child.performAndWait([&] {
        static_cast<Location *>(child.existingObjectWithID(id))->setName(QStringLiteral("Child"));
        QVERIFY(child.save());
    });
    QTRY_COMPARE(location->name(), QStringLiteral("Child"));
}

// One catalog goes through the location commands in turn. The counts of alerts and ends are
// running totals: two duplicate questions, the refused restore and the unreadable bookmark make
// four alerts, while the first add, the confirmed duplicate and the accepted restore make three
// ends.
void TestScan::locationActions()
{
    const QString root = m_home.filePath(QStringLiteral("Empty Folder"));
    QVERIFY(QDir().mkpath(root));
    QWidget window;
    ScriptedFileDialogPresenter dialogs;
    ScriptedAlertPresenter alerts;

    // Add: the panel, then a scan of the new location.
    dialogs.enqueueOpenAnswer({root});
    m_run.scan()->addLocation(&window);
    QVERIFY(m_run.waitForEnds(1));
    QCOMPARE(dialogs.openShown().size(), 1);
    QCOMPARE(dialogs.openShown().first().prompt, QStringLiteral("Scan location"));
    QCOMPARE(
        dialogs.openShown().first().message,
        QStringLiteral("Select a directory, drive or network share to scan for movie and tv show files"));
    QVERIFY(!dialogs.openShown().first().canChooseFiles);
    auto locations = all<Location>();
    QCOMPARE(locations.size(), 1);
    Location *location = locations.first();
    QCOMPARE(location->name(), QStringLiteral("Empty Folder"));
    QCOMPARE(location->original_name(), QStringLiteral("Empty Folder"));
    QCOMPARE(location->path(), root);
    // The stored URL ends in a slash, so as a prefix it fits what lies inside the folder and not a
    // neighbour whose name merely begins alike.
    QCOMPARE(location->absolute(), QUrl::fromLocalFile(root + "/").toString(QUrl::FullyEncoded));
    QVERIFY(!location->bookmark().isEmpty());
    QVERIFY(location->created().isValid());

    // The same folder again: the duplicate question; "Cancel" adds nothing, "Proceed anyway" adds.
    dialogs.enqueueOpenAnswer({root});
    alerts.enqueueButton(QStringLiteral("Cancel"));
    m_run.scan()->addLocation(&window);
    QTRY_COMPARE(alerts.shown().size(), 1);
    QCOMPARE(alerts.shown().first().alert.messageText,
             QStringLiteral("The catalog already contains a location \u201CEmpty Folder\u201D that points to "
                            "the same source."));
    // An absence cannot be waited for, so the event loop gets 50 ms in which an unwanted add would
    // show.
    QTest::qWait(50);
    QCOMPARE(all<Location>().size(), 1);
    QVERIFY(dialogs.openShown().last().directory.isEmpty()); // only the first panel gets a start folder
    dialogs.enqueueOpenAnswer({root});
    alerts.enqueueButton(QStringLiteral("Proceed anyway"));
    m_run.scan()->addLocation(&window);
    QVERIFY(m_run.waitForEnds(2));
    QCOMPARE(all<Location>().size(), 2);

    // Restore to another folder is refused; to the same folder it renames and rescans.
    const QString other = m_home.filePath(QStringLiteral("Other"));
    QVERIFY(QDir().mkpath(other));
    dialogs.enqueueOpenAnswer({other});
    alerts.enqueueButton(QStringLiteral("OK"));
    // The changed name makes both outcomes visible: the refused restore has to leave it alone, and
    // the accepted one puts the folder's own name back.
    location->setName(QStringLiteral("Renamed by the user"));
    m_run.scan()->restoreLocation(location, &window);
    QTRY_COMPARE(alerts.shown().size(), 3);
    QCOMPARE(alerts.shown().last().alert.messageText,
             QStringLiteral("You selected a different path then the orignal path. This cannot be restored."));
    QCOMPARE(location->name(), QStringLiteral("Renamed by the user"));
    dialogs.enqueueOpenAnswer({root});
    m_run.scan()->restoreLocation(location, &window);
    QVERIFY(m_run.waitForEnds(3));
    QCOMPARE(location->name(), QStringLiteral("Empty Folder"));

    // A bookmark that cannot be read: the "Cannot open location" sheet, no scan.
    location->setBookmark(QByteArray("garbage"));
    alerts.enqueueButton(QStringLiteral("OK"));
    m_run.scan()->refreshLocation(location, &window);
    QTRY_COMPARE(alerts.shown().size(), 4);
    QCOMPARE(alerts.shown().last().alert.messageText, QStringLiteral("Cannot open location"));
    QCOMPARE(alerts.shown().last().alert.style, Alert::Style::Critical);
    QTest::qWait(50);
    // Still the three ends from before, and no running timer: the unreadable bookmark was turned
    // down before a scan began.
    QCOMPARE(m_run.delegate().completed, 3);
    QVERIFY(!m_run.scan()->progressTimerIsActive());
}

void TestScan::vanishedLocationFolderDeletesNothing()
{
    if (!MediaFixtures::ffmpegAvailable())
        QSKIP("ffmpeg is not installed");
    const QString root = m_home.filePath(QStringLiteral("Removable"));
    QVERIFY(QDir().mkpath(root));
    QVERIFY(!MediaFixtures::copy(MediaFixtures::Mkv, root, QStringLiteral("One.mkv")).isEmpty());
    QVERIFY(!MediaFixtures::copy(MediaFixtures::Mkv, root, QStringLiteral("Two.mkv")).isEmpty());
    m_run.scan()->addLocationWithURL(root);
    QVERIFY(m_run.waitForEnds(1));
    QCOMPARE(all<File>().size(), 2);
    Location *location = m_run.scan()->currentLocation();
    QVERIFY(location);

    // The folder goes away in the middle of the scan: the clean-up must not take it for empty.
    m_run.scan()->setProgressInterval(60000);
    m_run.scan()->refreshLocation(location, nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(m_run.scan()->progressTimerIsActive() && m_run.scan()->operationCount() == 0,
                             20000);
    QVERIFY(QDir(root).removeRecursively());
    m_run.scan()->updateProgressLocationScan();
    QVERIFY(m_run.waitForEnds(2));
    // Both rows stay. A missing folder may be an unplugged drive, and deleting its files would
    // take the titles with them.
    QCOMPARE(all<File>().size(), 2);

    // A refresh of a location whose folder is gone starts nothing and says why.
    ScriptedAlertPresenter alerts;
    alerts.enqueueButton(QStringLiteral("OK"));
    // Counting the events before and after shows that not even the start of a scan was reported.
    const int eventsBefore = m_run.delegate().events.size();
    m_run.scan()->refreshLocation(location, nullptr);
    QTRY_COMPARE(alerts.shown().size(), 1);
    QCOMPARE(alerts.shown().first().alert.messageText, QStringLiteral("Cannot open location"));
    QTest::qWait(100);
    QCOMPARE(m_run.delegate().events.size(), eventsBefore);
    QVERIFY(!m_run.scan()->progressTimerIsActive());
    QCOMPARE(all<File>().size(), 2);
}

// A location whose bookmark points to another folder than its own (a crafted or damaged catalog)
// is not walked: its refresh says so as a folder that cannot be opened does, and scans nothing.
void TestScan::bookmarkElsewhereScansNothing()
{
    const QString root = m_home.filePath(QStringLiteral("Bookmarked library"));
    const QString other = m_home.filePath(QStringLiteral("Where the bookmark points"));
    QVERIFY(QDir().mkpath(root));
    QVERIFY(QDir().mkpath(other));
    QVERIFY(writeText(root + QStringLiteral("/Film.mkv")));
    QVERIFY(writeText(other + QStringLiteral("/Stray.mkv")));
    m_run.scan()->addLocationWithURL(root);
    QVERIFY(m_run.waitForEnds(1));
    QCOMPARE(all<File>().size(), 1);
    Location *location = m_run.scan()->currentLocation();
    QVERIFY(location);
    // The bookmark is well formed and its folder exists, unlike the garbage in locationActions().
    // It is refused because it leads somewhere else than the location's own path.
    location->setBookmark(Bookmark::create(other));
    QVERIFY(m_context->save());

    ScriptedAlertPresenter alerts;
    alerts.enqueueButton(QStringLiteral("OK"));
    const int eventsBefore = m_run.delegate().events.size();
    QWidget window;
    m_run.scan()->refreshLocation(location, &window);
    QTRY_COMPARE(alerts.shown().size(), 1);
    const Alert refusal = alerts.shown().first().alert;
    QCOMPARE(refusal.messageText, QStringLiteral("Cannot open location"));
    QCOMPARE(refusal.style, Alert::Style::Critical);
    QVERIFY2(refusal.informativeText.contains(QStringLiteral("points to \u201C%1\u201D").arg(other)),
             qPrintable(refusal.informativeText));
    QCOMPARE(m_run.scan()->operationCount(), 0);
    QTest::qWait(100);
    QCOMPARE(m_run.delegate().events.size(), eventsBefore);
    QVERIFY(!m_run.scan()->progressTimerIsActive());
    QCOMPARE(all<File>().size(), 1);
    // Stray.mkv is the file a walk through the bookmark would have catalogued.
    QCOMPARE(all<File>(QStringLiteral("name==%@"), {QStringLiteral("Stray.mkv")}).size(), 0);
}

// The end-of-scan clean-up on the main context reads the paths of the location's files: only a
// file that is gone becomes an object there, so a large location costs the window nothing after.
void TestScan::cleanUpLoadsOnlyTheVanishedFiles()
{
    const QString root = m_home.filePath(QStringLiteral("Kept"));
    QVERIFY(QDir().mkpath(root));
    for (int i = 0; i < 6; ++i)
        QVERIFY(writeText(root + QStringLiteral("/Film %1.mkv").arg(i)));
    m_run.scan()->addLocationWithURL(root);
    QVERIFY(m_run.waitForEnds(1));
    // Removed between the scans, so the second clean-up has one file to delete and five to leave
    // alone.
    QVERIFY(QFile::remove(root + QStringLiteral("/Film 3.mkv")));
    m_run.scan()->refreshLocation(m_run.scan()->currentLocation(), nullptr);
    QVERIFY(m_run.waitForEnds(2));
    // This look at the registered objects has to come before all<File>() below, since that fetch
    // would itself load the five remaining files into the main context.
    QStringList loaded;
    for (store::ManagedObject *object : m_context->registeredObjects())
        if (auto *file = dynamic_cast<File *>(object))
            loaded << file->name();
    QVERIFY2(loaded.isEmpty(), qPrintable(loaded.join(u'|')));
    QStringList names;
    for (File *file : all<File>())
        names << file->name();
    names.sort();
    QCOMPARE(names, (QStringList{"Film 0.mkv", "Film 1.mkv", "Film 2.mkv", "Film 4.mkv", "Film 5.mkv"}));
}

// The end-of-scan clean-up runs on the scan queue while the window's thread goes on, says so in the
// status line meanwhile, and removes what it always removed: the Files gone from the folder, then in
// their own saves the titles left without files (with the people and companies left without
// credits or titles, those of before included), the seasons without episodes and the shows
// without seasons.
void TestScan::cleanUpRunsOffTheGuiThreadAndRemovesTheSameRows()
{
    const QString root = m_home.filePath(QStringLiteral("Held"));
    QVERIFY(QDir().mkpath(root));
    // The folder is still empty, so this scan creates the location and nothing else. The rows are
    // then built by hand, which gives a known mix of files that exist and files that do not.
    m_run.scan()->addLocationWithURL(root);
    QVERIFY(m_run.waitForEnds(1));
    Location *library = m_run.scan()->currentLocation();
    QVERIFY(library);

    testsupport::CatalogBuilder b(m_context);
    // Links a file row to a title and a location and writes it to disk or not. The path has the
    // same encoded form as the scan's, so the rescan recognises the row. With onDisk false it
    // stands for a file that has vanished.
    const auto place = [&](const QString &name, Movie *title, Location *location, bool onDisk) {
        const QString path = root + QLatin1Char('/') + name;
        if (onDisk)
            writeText(path);
        File *file = b.file(name, title, location);
        file->setPath(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
        file->setGeneralAudioCount(1); // read before: the rescan does not read it again
        if (title && location)
            title->addMovie_locationsObject(location);
        return file;
    };
    Location *elsewhere = b.location(QStringLiteral("Elsewhere"));
    Movie *kept = b.movie(QStringLiteral("Kept Film"));
    place(QStringLiteral("Kept Film.mkv"), kept, library, true);
    Movie *vanished = b.movie(QStringLiteral("Vanished Film"));
    place(QStringLiteral("Vanished Film.mkv"), vanished, library, false);
    // One of the two files is still there, so the title stays with its location. The title after
    // it loses its file in the scanned folder but has another elsewhere: it stays too, and drops
    // just the scanned location.
    Movie *twoFiles = b.movie(QStringLiteral("Two Files"));
    place(QStringLiteral("Two Files 1.mkv"), twoFiles, library, true);
    place(QStringLiteral("Two Files 2.mkv"), twoFiles, library, false);
    Movie *split = b.movie(QStringLiteral("Split"));
    place(QStringLiteral("Split.mkv"), split, library, false);
    File *away = b.file(QStringLiteral("Split Away.mkv"), split, elsewhere);
    away->setPath(QStringLiteral("file:///elsewhere/Split%20Away.mkv"));
    split->addMovie_locationsObject(elsewhere);

    Show *goneShow = b.show(QStringLiteral("Gone Show"));
    Season *goneSeason = b.season(goneShow, 1);
    Movie *pilot = b.episode(goneSeason, 1, QStringLiteral("Pilot"));
    place(QStringLiteral("Gone.S01E01.mkv"), pilot, library, false);
    Show *keptShow = b.show(QStringLiteral("Kept Show"));
    Season *keptSeason = b.season(keptShow, 1);
    place(QStringLiteral("Kept.S01E01.mkv"), b.episode(keptSeason, 1, QStringLiteral("Opening")), library,
          true);
    b.show(QStringLiteral("Empty Show"));

    // One person for each way to stay or go. Only Vanished, Season Guest and Crew Of Gone Pilot
    // lose their last credit, and Idle Before had none. Shared is held by the crew of the kept
    // film and Regular by the kept season. The studios follow the same pattern.
    b.cast(b.person(1, QStringLiteral("Only Vanished")), vanished);
    Person *shared = b.person(2, QStringLiteral("Shared"));
    b.cast(shared, vanished);
    b.crew(shared, kept, QStringLiteral("Director"));
    b.cast(b.person(3, QStringLiteral("Season Guest")), goneSeason);
    b.crew(b.person(4, QStringLiteral("Crew Of Gone Pilot")), pilot, QStringLiteral("Writer"));
    b.person(5, QStringLiteral("Idle Before"));
    b.cast(b.person(6, QStringLiteral("Regular")), keptSeason);
    b.company(QStringLiteral("c1"), QStringLiteral("Vanished Studio"), {vanished});
    b.company(QStringLiteral("c2"), QStringLiteral("Shared Studio"), {vanished, kept});
    b.company(QStringLiteral("c3"), QStringLiteral("Idle Studio"));
    QVERIFY(m_context->save());

    // The clean-up is held as it begins; the GUI thread's event loop goes on meanwhile.
    QSemaphore entered, proceed;
    std::atomic<bool> offGuiThread{false};
    ScanCleanUp::setBeginHook([&] {
        offGuiThread = QThread::currentThread() != qApp->thread();
        entered.release();
        proceed.tryAcquire(1, 30000);
    });
    // Declared after the semaphores, so it runs before they are destroyed: the hook refers to them
    // and must not outlive them.
    const auto unhook = qScopeGuard([] { ScanCleanUp::setBeginHook({}); });
    QList<CatalogChange> changes;
    // Only changes that delete something are kept, since the operations of the rescan send others.
    // The order of the list is later compared with the steps of the clean-up.
    const QMetaObject::Connection recording =
        QObject::connect(CatalogChanges::of(m_context), &CatalogChanges::changed, m_context,
                         [&changes](const CatalogChange &change) {
                             if (!change.deleted.isEmpty())
                                 changes << change;
                         });
    const auto disconnect = qScopeGuard([recording] { QObject::disconnect(recording); });

    m_run.scan()->refreshLocation(library, nullptr);
    // The count is read without taking it, because a blocking acquire() would stop the event loop
    // this test wants to see turning. The taking follows once the checks are done.
    QTRY_VERIFY_WITH_TIMEOUT(entered.available() == 1, 60000);
    QVERIFY(offGuiThread.load());
    QCOMPARE(m_run.delegate().statuses.last(), QStringLiteral("Cleaning up \u201CHeld\u201D"));
    bool turned = false;
    // A timer of 0 ms fires on the next turn of the event loop. That it fires while the hook still
    // holds the clean-up proves that the window's thread is free.
    QTimer::singleShot(0, m_context, [&turned] { turned = true; });
    QTRY_VERIFY(turned);
    QCOMPARE(m_run.delegate().completed, 1);
    entered.acquire();
    proceed.release();
    QVERIFY(m_run.waitForEnds(2));
    QCOMPARE(m_run.delegate().ends.last(), QRVScanEnd::Completed);
    QCOMPARE(m_run.delegate().statuses.last(),
             QStringLiteral("Completed scanning of location \u201CHeld\u201D"));

    const auto names = [this](const QString &entity, const QString &key) {
        store::FetchRequest request(entity);
        QStringList out;
        for (store::ManagedObject *row : m_context->executeFetchRequest(request))
            out << row->value(key).toString();
        out.sort();
        return out;
    };
    QCOMPARE(names(QStringLiteral("File"), QStringLiteral("name")),
             (QStringList{"Kept Film.mkv", "Kept.S01E01.mkv", "Split Away.mkv", "Two Files 1.mkv"}));
    QCOMPARE(names(QStringLiteral("Movie"), QStringLiteral("title")),
             (QStringList{"Kept Film", "Opening", "Split", "Two Files"}));
    QCOMPARE(names(QStringLiteral("Season"), QStringLiteral("number")), QStringList{"1"});
    QCOMPARE(names(QStringLiteral("Show"), QStringLiteral("title")), QStringList{"Kept Show"});
    QCOMPARE(names(QStringLiteral("Person"), QStringLiteral("name")), (QStringList{"Regular", "Shared"}));
    QCOMPARE(names(QStringLiteral("Company"), QStringLiteral("name")), QStringList{"Shared Studio"});
    QCOMPARE(split->movie_locations(), QList<Location *>{elsewhere});
    QCOMPARE(twoFiles->movie_locations(), QList<Location *>{library});

    // One save a step reached the views: the files, the titles, the seasons, the shows.
    const QStringList steps{QStringLiteral("File"), QStringLiteral("Movie"), QStringLiteral("Season"),
                            QStringLiteral("Show")};
    // Four changes against four entities: change 0 may delete files only, change 1 titles, change
    // 2 seasons, change 3 shows. The test is true on the diagonal and false elsewhere, so both a
    // merged save and a changed order fail.
    QCOMPARE(changes.size(), steps.size());
    for (int i = 0; i < changes.size(); ++i)
        for (int k = 0; k < steps.size(); ++k)
            QVERIFY2(changes[i].deletes(steps[k]) == (i == k), qPrintable(steps[k]));
    // A fresh read of the store agrees.
    store::Context fresh(store::Context::MainQueue, m_run.catalog().coordinator());
    QCOMPARE(fresh.fetch<File>(store::FetchRequest(File::entityName())).size(), 4);
    QCOMPARE(fresh.fetch<Person>(store::FetchRequest(Person::entityName())).size(), 2);
}

void TestScan::contextLetGoElsewhereReachesTheGuiThreadEmpty_data()
{
    QTest::addColumn<bool>("inside");
    QTest::newRow("let go on the context's own thread, inside a block") << true;
    QTest::newRow("let go on another thread") << false;
}

// A shared context let go off the GUI thread (as the clean-up's is, holding every row it deleted)
// reaches that thread only to stop its own: what it held was freed before, on its own thread.
void TestScan::contextLetGoElsewhereReachesTheGuiThreadEmpty()
{
    QFETCH(bool, inside);
    testsupport::CatalogBuilder b(m_context);
    for (int i = 0; i < 20; ++i)
        b.movie(QStringLiteral("Held Film %1").arg(i));
    QVERIFY(m_context->save());
    int deletes = 0;
    qsizetype held = -1;
    // Called on the main thread when a shared context is about to be deleted there. It notes how
    // many objects the context still holds, which has to be 0 by then.
    setMainThreadDeleteHook([&](store::Context &context) {
        ++deletes;
        held = context.registeredObjects().size();
    });
    const auto unhook = qScopeGuard([] { setMainThreadDeleteHook({}); });

    std::shared_ptr<store::Context> context = makeSharedPrivateContext(m_run.catalog().coordinator());
    qsizetype loaded = 0;
    std::thread([&context, &loaded, inside] {
        // The plain pointer is needed because the shared one may be emptied inside the block. The
        // context itself lives on until its deletion has been passed to the main thread.
        store::Context *raw = context.get();
        raw->performAndWait([&] {
            const QList<Movie *> films = raw->fetch<Movie>(store::FetchRequest(Movie::entityName()));
            for (Movie *film : films)
                film->setTagline(QStringLiteral("Held"));
            raw->save();
            // Taken after the save and checked to be 20, which proves that the context really held
            // rows. Without it the 0 seen by the hook would say nothing.
            loaded = raw->registeredObjects().size();
            // In the first row this drops the last reference on the context's own thread, and the
            // second reset() finds it already empty. In the other row the second one does the
            // work, on the plain thread started here.
            if (inside)
                context.reset();
        });
        context.reset();
    }).join();
    QCOMPARE(loaded, 20);
    // Retried, since the deletion is handed to the main thread and needs a turn of its event loop.
    // The join before it makes loaded readable without a lock.
    QTRY_COMPARE(deletes, 1);
    QCOMPARE(held, 0);
}

// The order matters, as each step makes the orphans of the next. The episode without a file goes
// first, which empties its season; the season goes, which empties the show. Called the other way
// round, the show would still have a season and stay. The second show is held by a file at the
// bottom of its chain.
void TestScan::orphanCleanUpInOrder()
{
    auto *show = m_context->insert<Show>();
    auto *emptySeason = m_context->insert<Season>();
    emptySeason->setSeason_show(show);
    auto *episode = m_context->insert<Movie>();
    episode->setEpisode_number(1);
    episode->setMovie_season(emptySeason);
    auto *keptShow = m_context->insert<Show>();
    auto *keptSeason = m_context->insert<Season>();
    keptSeason->setSeason_show(keptShow);
    auto *keptEpisode = m_context->insert<Movie>();
    keptEpisode->setMovie_season(keptSeason);
    auto *file = m_context->insert<File>();
    file->setFile_movie(keptEpisode);
    QVERIFY(m_context->save());

    QVERIFY(QRVCommon::Delete::deleteMoviesWithoutFile(m_context));
    QVERIFY(QRVCommon::Delete::deleteSeasonsWithoutEpisodes(m_context));
    QVERIFY(QRVCommon::Delete::deleteShowsWithoutSeasons(m_context));
    QCOMPARE(all<Movie>().size(), 1);
    QCOMPARE(all<Season>().size(), 1);
    QCOMPARE(all<Show>().size(), 1);
    QCOMPARE(all<Show>().first(), keptShow);
}

void TestScan::orphanCleanUpTakesPeopleAndCompaniesWithoutTitles_data()
{
    QTest::addColumn<bool>("seasons"); // the seasons' clean-up, else the titles'
    QTest::addColumn<bool>("saveFails");
    QTest::addColumn<QStringList>("people");
    QTest::addColumn<QStringList>("companies");
    QTest::addColumn<int>("titles");
    // The title Gone takes Solo, Crew Only and Gone Studio with it, and the forgotten rows go as
    // well. Season Only stays, as its credit is on a season. The two titles left are Kept and the
    // episode.
    QTest::newRow("titles without files") << false << false << QStringList{"Season Only", "Shared", "Regular"}
                                          << QStringList{"Shared Studio"} << 2;
    // Here the empty season goes with Season Only, while the title Gone keeps its people and
    // studio and all three titles remain. The forgotten person and studio go in this step too.
    QTest::newRow("seasons without episodes")
        << true << false << QStringList{"Crew Only", "Shared", "Solo", "Regular"}
        << QStringList{"Gone Studio", "Shared Studio"} << 3;
    QTest::newRow("failed save keeps the titles, people and companies")
        << false << true << QStringList{"Crew Only", "Forgotten", "Season Only", "Shared", "Solo", "Regular"}
        << QStringList{"Forgotten Studio", "Gone Studio", "Shared Studio"} << 3;
}

void TestScan::orphanCleanUpTakesPeopleAndCompaniesWithoutTitles()
{
    QFETCH(bool, seasons);
    QFETCH(bool, saveFails);
    QFETCH(QStringList, people);
    QFETCH(QStringList, companies);
    QFETCH(int, titles);
    // People and companies draw from one counter, so no id is used twice. The companies store it
    // as text.
    qint64 nextId = 1;
    const auto person = [&](const QString &name) {
        auto *p = m_context->insert<Person>();
        p->setId(nextId++);
        p->setName(name);
        return p;
    };
    const auto company = [&](const QString &name) {
        auto *c = m_context->insert<Company>();
        c->setId(QString::number(nextId++));
        c->setName(name);
        return c;
    };
    // A credit hangs on a movie or on a season; the other of the two is passed as null.
    const auto cast = [&](Person *p, Movie *m, Season *s) {
        auto *c = m_context->insert<Cast>();
        c->setCast_person(p);
        c->setCast_movie(m);
        c->setCast_season(s);
    };
    // A title without files, whose people and studio are its own but for one of each.
    auto *gone = m_context->insert<Movie>();
    gone->setTitle(QStringLiteral("Gone"));
    auto *kept = m_context->insert<Movie>();
    kept->setTitle(QStringLiteral("Kept"));
    m_context->insert<File>()->setFile_movie(kept);
    Person *shared = person(QStringLiteral("Shared"));
    cast(person(QStringLiteral("Solo")), gone, nullptr);
    cast(shared, gone, nullptr);
    cast(shared, kept, nullptr);
    auto *crew = m_context->insert<Crew>();
    crew->setCrew_person(person(QStringLiteral("Crew Only")));
    crew->setCrew_movie(gone);
    gone->addMovie_companiesObject(company(QStringLiteral("Gone Studio")));
    Company *sharedStudio = company(QStringLiteral("Shared Studio"));
    gone->addMovie_companiesObject(sharedStudio);
    kept->addMovie_companiesObject(sharedStudio);
    // A season without episodes, and one with an episode that has a file.
    auto *show = m_context->insert<Show>();
    auto *emptySeason = m_context->insert<Season>();
    emptySeason->setSeason_show(show);
    cast(person(QStringLiteral("Season Only")), nullptr, emptySeason);
    auto *season = m_context->insert<Season>();
    season->setSeason_show(show);
    auto *episode = m_context->insert<Movie>();
    episode->setEpisode_number(1);
    episode->setMovie_season(season);
    m_context->insert<File>()->setFile_movie(episode);
    cast(person(QStringLiteral("Regular")), nullptr, season);
    // Left over from before: no credit, no title.
    person(QStringLiteral("Forgotten"));
    company(QStringLiteral("Forgotten Studio"));
    QVERIFY(m_context->save());
    if (saveFails) {
        // The trigger refuses the delete of a person, not of a title. As the row expects
        // everything to be kept, it shows that the titles, people and companies of one clean-up
        // are saved together or not at all.
        QVERIFY(execInStore(
            "CREATE TRIGGER refuse BEFORE DELETE ON \"Person\" BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
        // The warning is part of what is expected: Qt Test hides it, and fails the test if it does
        // not come.
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression(QStringLiteral("^Clean-up of Movie rows could not be saved")));
    }

    const bool done = seasons ? QRVCommon::Delete::deleteSeasonsWithoutEpisodes(m_context)
                              : QRVCommon::Delete::deleteMoviesWithoutFile(m_context);
    QCOMPARE(done, !saveFails);
    // Also after the refused save: the deletes have been taken back and would otherwise be stored
    // by the next save of the main context.
    QVERIFY(!m_context->hasChanges());
    // What the store holds, read afresh.
    store::Context fresh(store::Context::MainQueue, m_run.catalog().coordinator());
    const auto names = [&fresh](const QString &entity) {
        QStringList out;
        for (store::ManagedObject *row : fresh.executeFetchRequest(store::FetchRequest(entity)))
            out << row->value(QStringLiteral("name")).toString();
        out.sort();
        return out;
    };
    // The table lists people in no special order, while the companies are already written
    // alphabetically.
    std::sort(people.begin(), people.end());
    QCOMPARE(names(QStringLiteral("Person")), people);
    QCOMPARE(names(QStringLiteral("Company")), companies);
    QCOMPARE(fresh.countForFetchRequest(store::FetchRequest(QStringLiteral("Movie"))), titles);
    if (saveFails)
        QVERIFY(execInStore("DROP TRIGGER refuse;"));
}

void TestScan::deleteFileFromCatalog_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<bool>("secondFile");
    QTest::newRow("only file of an episode") << true << false;
    QTest::newRow("one of two files") << true << true;
    QTest::newRow("cancelled") << false << false;
}

// Builds a chain from show to season to episode to file and deletes the file through the
// confirmation alert. With a single file the whole chain goes; with a second one the episode still
// has a file and everything above it stays; after Cancel nothing changes.
void TestScan::deleteFileFromCatalog()
{
    QFETCH(bool, confirm);
    QFETCH(bool, secondFile);
    auto *show = m_context->insert<Show>();
    auto *season = m_context->insert<Season>();
    season->setSeason_show(show);
    auto *episode = m_context->insert<Movie>();
    episode->setEpisode_number(3);
    episode->setMovie_season(season);
    auto *file = m_context->insert<File>();
    file->setName(QStringLiteral("ep.mkv"));
    file->setFile_movie(episode);
    if (secondFile)
        m_context->insert<File>()->setFile_movie(episode);
    QVERIFY(m_context->save());

    QSignalSpy deleted(CatalogChanges::of(m_context), &CatalogChanges::titleDeleted);
    int sidebarUpdates = 0;
    // The handler is global and refers to a local counter, so the last line of the test takes it
    // out again.
    QRVCommon::Delete::setUpdateSidebarMainFormHandler([&] { ++sidebarUpdates; });
    ScriptedAlertPresenter alerts;
    alerts.enqueueButton(confirm ? QStringLiteral("Delete") : QStringLiteral("Cancel"));
    std::optional<bool> answer;
    QRVCommon::Delete::deleteFileFromCatalog(file, nullptr, m_context,
                                             [&](bool ok, const QString &) { answer = ok; });
    QTRY_VERIFY(answer.has_value());
    // Lets notices that are still queued arrive, so that the spy and the counter below have their
    // final values.
    QCoreApplication::processEvents();
    QCOMPARE(*answer, confirm);
    const bool gone = confirm && !secondFile;
    QCOMPARE(all<File>().size(), confirm ? (secondFile ? 1 : 0) : 1);
    QCOMPARE(all<Movie>().isEmpty(), gone);
    QCOMPARE(all<Season>().isEmpty(), gone);
    QCOMPARE(all<Show>().isEmpty(), gone);
    QCOMPARE(deleted.size(), gone ? 1 : 0);
    // The sidebar is told after a confirmed delete even when the title remains, since the number
    // of files has changed.
    QCOMPARE(sidebarUpdates, confirm ? 1 : 0);
    QRVCommon::Delete::setUpdateSidebarMainFormHandler({});
}

// Uses a connection of its own, apart from the store's. A trigger belongs to the database file, so
// the store meets it at its next write. The table names in the statements are those of the
// entities. A failed statement is logged with SQLite's own text and answered with false.
bool TestScan::execInStore(const char *sql)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(m_run.catalog().coordinator()->path().toUtf8().constData(), &db) != SQLITE_OK)
        return false;
    char *message = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK)
        qWarning() << "SQL failed:" << message;
    // The message comes from SQLite's allocator and has to go back to it; with no error it is
    // null, which sqlite3_free() accepts.
    sqlite3_free(message);
    sqlite3_close(db);
    return rc == SQLITE_OK;
}

void TestScan::avOperationStoresEachCodecsFormat()
{
    if (!MediaFixtures::ffmpegAvailable())
        QSKIP("ffmpeg is not installed");
    const QString root = m_home.filePath(QStringLiteral("Formats"));
    QVERIFY(QDir().mkpath(root));
    QVERIFY(!MediaFixtures::copy(MediaFixtures::Mov, root, QStringLiteral("Clip.mov")).isEmpty());
    QVERIFY(!MediaFixtures::copy(MediaFixtures::Mp4, root, QStringLiteral("Film.mp4")).isEmpty());
    m_run.scan()->addLocationWithURL(root);
    // The number is relative to the ends so far. That way the line holds wherever in a test it
    // stands.
    QVERIFY(m_run.waitForEnds(m_run.delegate().completed + 1));
    // Both are read by the AV path: each stream's own format, not one format for every codec.
    QCOMPARE(fileNamed(QStringLiteral("Clip.mov"))->videoFormat(), QStringLiteral("MPEG-4 Visual"));
    QCOMPARE(fileNamed(QStringLiteral("Film.mp4"))->videoFormat(), QStringLiteral("AVC"));
}

void TestScan::avOperationNamesCodecsAndLanguages_data()
{
    // The lists are in the order of the audio tracks, one entry each. A track without a language
    // has an empty entry rather than none, so both lists have the same length.
    QTest::addColumn<MediaFixtures::Kind>("fixture");
    QTest::addColumn<QStringList>("codecs");
    QTest::addColumn<QStringList>("languages");
    QTest::addColumn<QString>("subtitles");
    // ffmpeg marks a track without a language "und", as the videos here are.
    QTest::newRow("mp4: AAC and AC-3")
        << MediaFixtures::Mp4 << QStringList{"AAC", "AC3"} << QStringList{"English", "Spanish"} << "";
    QTest::newRow("m4v: AAC, 3GPP text")
        << MediaFixtures::M4v << QStringList{"AAC"} << QStringList{"English"} << "German";
    QTest::newRow("mov: PCM without a language")
        << MediaFixtures::Mov << QStringList{"PCM"} << QStringList{""} << "";
}

void TestScan::avOperationNamesCodecsAndLanguages()
{
    QFETCH(MediaFixtures::Kind, fixture);
    QFETCH(QStringList, codecs);
    QFETCH(QStringList, languages);
    QFETCH(QString, subtitles);
    if (!MediaFixtures::ffmpegAvailable())
        QSKIP("ffmpeg is not installed");
    // Switched off so that the subtitle column holds the embedded languages alone: "German" here,
    // where the same fixture gives "German|" in endToEndScanAndRescan(). The next init() switches
    // it on again.
    UserDefaults::standard()->setBool(QStringLiteral("subtitlesScanExternalFiles"), false);
    const QString root =
        m_home.filePath(QStringLiteral("Tracks-") + QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(root));
    // Takes the part after the last dot of the fixture's name, so that the copy keeps the
    // extension by which the scan chooses the AV path.
    const QString name = QStringLiteral("Clip.") + MediaFixtures::name(fixture).section(QLatin1Char('.'), -1);
    QVERIFY(!MediaFixtures::copy(fixture, root, name).isEmpty());
    m_run.scan()->addLocationWithURL(root);
    QVERIFY(m_run.waitForEnds(m_run.delegate().completed + 1));
    File *file = fileNamed(name);
    QVERIFY(file);
    QList<Audio *> audios = file->file_audios();
    // Sorted by track number, so the comparison does not rest on the order in which the
    // relationship hands out its rows. A track without a number counts as 0.
    std::sort(audios.begin(), audios.end(), [](const Audio *a, const Audio *b) {
        return a->audioID().value_or(0) < b->audioID().value_or(0);
    });
    QStringList storedCodecs, storedLanguages;
    for (const Audio *audio : std::as_const(audios)) {
        storedCodecs << audio->audioCodec();
        storedLanguages << audio->audioLanguage__String();
    }
    QCOMPARE(storedCodecs, codecs);
    QCOMPARE(storedLanguages, languages);
    // An undetermined language is no language, as MediaInfoLib reads the same track.
    QCOMPARE(file->videoLanguage(), QString());
    QCOMPARE(file->generalText_Language_List(), subtitles);
    // The formats of the AV path stay its own.
    QVERIFY2(file->videoFrameRate__String().contains(QLatin1String(".000000")),
             qPrintable(file->videoFrameRate__String()));
    QVERIFY(file->videoBitRate__String().endsWith(QLatin1String(" Kbps")));
}

// The trigger refuses the new row, so the add has to end in an alert that carries the store's
// reason, without a scan. The row must also leave the context.
void TestScan::failedLocationSaveStartsNoScan()
{
    const QString root = m_home.filePath(QStringLiteral("Refused"));
    QVERIFY(QDir().mkpath(root));
    QVERIFY(execInStore(
        "CREATE TRIGGER refuse BEFORE INSERT ON \"Location\" BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    ScriptedAlertPresenter alerts;
    alerts.enqueueButton(QStringLiteral("OK"));
    const int completedBefore = m_run.delegate().completed;
    const int eventsBefore = m_run.delegate().events.size();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Error addLocation")));
    m_run.scan()->addLocationWithURL(root);
    QTRY_COMPARE(alerts.shown().size(), 1);
    QCOMPARE(alerts.shown().first().alert.messageText, QStringLiteral("The location could not be added."));
    QVERIFY(alerts.shown().first().alert.informativeText.contains(QStringLiteral("refused")));
    // Nothing started and nothing is left to be saved by the next unrelated save.
    QTest::qWait(100);
    QCOMPARE(m_run.delegate().events.size(), eventsBefore);
    QCOMPARE(m_run.delegate().completed, completedBefore);
    QVERIFY(!m_run.scan()->progressTimerIsActive());
    QCOMPARE(m_run.scan()->operationCount(), 0);
    QVERIFY(!m_context->hasChanges());
    QVERIFY(execInStore("DROP TRIGGER refuse;"));
    // An unrelated insert and save: if the refused location were still pending, this save would
    // store it now that the trigger is gone, and the count below would be 1.
    m_context->insert<Genre>()->setName(QStringLiteral("Unrelated"));
    QVERIFY(m_context->save());
    QCOMPARE(all<Location>(QStringLiteral("path == %@"), {root}).size(), 0);
}

// Deleting a file takes two saves, first the file and then the title left without one. The trigger
// lets the first pass and refuses the second. The answer is still true, because what the user
// asked for has happened, and the title stays as an orphan for a later clean-up.
void TestScan::failedCleanUpSaveLeavesNothingPending()
{
    auto *movie = m_context->insert<Movie>();
    movie->setTitle(QStringLiteral("Orphan to be"));
    auto *file = m_context->insert<File>();
    file->setName(QStringLiteral("only.mkv"));
    file->setFile_movie(movie);
    QVERIFY(m_context->save());
    // The file goes; the title left without files cannot.
    QVERIFY(execInStore(
        "CREATE TRIGGER refuse BEFORE DELETE ON \"Movie\" BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    ScriptedAlertPresenter alerts;
    alerts.enqueueButton(QStringLiteral("Delete"));
    std::optional<bool> answer;
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^Clean-up of Movie rows could not be saved")));
    QRVCommon::Delete::deleteFileFromCatalog(file, nullptr, m_context,
                                             [&](bool ok, const QString &) { answer = ok; });
    QTRY_VERIFY(answer.has_value());
    QCOMPARE(*answer, true); // the file itself is gone
    QVERIFY(all<File>(QStringLiteral("name == %@"), {QStringLiteral("only.mkv")}).isEmpty());
    QVERIFY(!m_context->hasChanges());
    // The next, unrelated save carries no delete the user never confirmed for it.
    QVERIFY(execInStore("DROP TRIGGER refuse;"));
    // The same probe as for the refused location: a delete left pending would be carried out by
    // this save, and the title would be missing afterwards.
    m_context->insert<Genre>()->setName(QStringLiteral("Unrelated"));
    QVERIFY(m_context->save());
    QCOMPARE(all<Movie>(QStringLiteral("title == %@"), {QStringLiteral("Orphan to be")}).size(), 1);
}

// A new scan object is made in each round, because just the first panel of one gets a start
// folder. The folder for videos is removed first and made in the second round. An empty answer
// closes the panel without a choice, so no scan starts.
void TestScan::firstPanelStartsInAnExistingFolder()
{
    const QString videos = QStandardPaths::standardLocations(QStandardPaths::MoviesLocation).value(0);
    QVERIFY(!videos.isEmpty());
    QDir(videos).removeRecursively();
    QWidget window;
    ScriptedFileDialogPresenter dialogs;
    // Without a videos folder, the home folder; with one, that folder.
    for (const bool exists : {false, true}) {
        if (exists)
            QVERIFY(QDir().mkpath(videos));
        QRVScan scan(m_context);
        dialogs.enqueueOpenAnswer({});
        scan.addLocation(&window);
        QTRY_COMPARE(dialogs.openShown().size(), exists ? 2 : 1);
        QCOMPARE(dialogs.openShown().last().directory, exists ? videos : QDir::homePath());
    }
}

// The counterpart of failedCleanUpSaveLeavesNothingPending(): here the delete of the file itself
// is refused. The answer has to be false, the file keeps its title, no titleDeleted notice goes
// out, and no delete is left waiting in the context.
void TestScan::failedDeleteSaveIsNotSuccess()
{
    auto *movie = m_context->insert<Movie>();
    auto *file = m_context->insert<File>();
    file->setName(QStringLiteral("kept.mkv"));
    file->setFile_movie(movie);
    QVERIFY(m_context->save());

    // The store refuses the delete.
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(m_run.catalog().coordinator()->path().toUtf8().constData(), &db), SQLITE_OK);
    char *message = nullptr;
    const int rc = sqlite3_exec(
        db, "CREATE TRIGGER refuse BEFORE DELETE ON \"File\" BEGIN SELECT RAISE(ABORT, 'refused'); END;",
        nullptr, nullptr, &message);
    sqlite3_free(message);
    sqlite3_close(db);
    QCOMPARE(rc, SQLITE_OK);

    ScriptedAlertPresenter alerts;
    alerts.enqueueButton(QStringLiteral("Delete"));
    QSignalSpy deleted(CatalogChanges::of(m_context), &CatalogChanges::titleDeleted);
    std::optional<bool> answer;
    QRVCommon::Delete::deleteFileFromCatalog(file, nullptr, m_context,
                                             [&](bool ok, const QString &) { answer = ok; });
    QTRY_VERIFY(answer.has_value());
    QCoreApplication::processEvents();
    QCOMPARE(*answer, false);
    QVERIFY(!file->isDeleted());
    QCOMPARE(file->file_movie(), movie);
    QVERIFY(!m_context->hasChanges());
    QCOMPARE(all<Movie>().size(), 1);
    QVERIFY(deleted.isEmpty());
}

void TestScan::hintedMatchKeepsTitleUntilRelinked()
{
    auto *location = m_context->insert<Location>();
    location->setId(QStringLiteral("LOC-HINT"));
    auto *old = m_context->insert<Movie>();
    old->setTitle(QStringLiteral("Old Title"));
    auto *file = m_context->insert<File>();
    file->setId(QStringLiteral("FILE-HINT"));
    file->setName(QStringLiteral("Unmatchable.mkv"));
    file->setFile_location(location);
    file->setFile_movie(old);
    QVERIFY(m_context->save());

    // The search fails (the fake answers 404): the File keeps its title.
    auto op = std::make_shared<QRVCollectDataOperation>(
        QStringLiteral("FILE-HINT"), QStringLiteral("LOC-HINT"), QStringLiteral("Unmatchable"), 0,
        QStringLiteral("en"), QStringLiteral("en"), m_context);
    op->start();
    QTRY_VERIFY_WITH_TIMEOUT(op->isFinished(), 20000);
    QCoreApplication::processEvents();
    // The title may be replaced only once a new one is found. Had the operation cut the link
    // before the search, the failure would have left the file without a title and the old one as
    // an orphan.
    QCOMPARE(file->file_movie(), old);
    QCOMPARE(all<Movie>().size(), 1);
    QVERIFY(!old->isDeleted());
}

void TestScan::lostNetworkCancelsTheScan()
{
    if (!MediaFixtures::ffmpegAvailable())
        QSKIP("ffmpeg is not installed");
    const QString root = m_home.filePath(QStringLiteral("Offline"));
    QVERIFY(QDir().mkpath(root));
    for (int i = 0; i < 40; ++i)
        QVERIFY(!MediaFixtures::copy(MediaFixtures::Mkv, root,
                                     QStringLiteral("Offline %1.mkv").arg(i, 2, 10, QLatin1Char('0')))
                     .isEmpty());
    QWidget window;
    ScriptedAlertPresenter alerts;
    alerts.enqueueAnswer(Alert::FirstButtonReturn);
    m_run.scan()->setParentWindow(&window);
    m_run.scan()->addLocationWithURL(root);
    // Waits until the queue is well filled, so that the network is lost in the middle of the scan
    // and not before or after it.
    QTRY_VERIFY_WITH_TIMEOUT(m_run.scan()->operationCount() > 10, 20000);
    NetworkMonitor::shared()->setForcedReachability(false);
    QVERIFY(m_run.waitForEnds(1));
    // The monitor is shared by the whole process. The forced state is lifted as soon as the scan
    // has ended, before the checks that could leave the test early.
    NetworkMonitor::shared()->clearForcedReachability();
    QCOMPARE(m_run.scan()->operationCount(), 0L);
    QVERIFY(all<File>().size() < 40);
    QVERIFY(!alerts.shown().isEmpty());
    QVERIFY(m_run.delegate().events.contains(
        QStringLiteral("status:Scanning of location \u201COffline\u201D cancelled")));
    QCOMPARE(m_run.delegate().ends, QList<QRVScanEnd>{QRVScanEnd::Cancelled});
}

void TestScan::hostileFilesCostOnlyThemselves()
{
    if (!MediaFixtures::ffmpegAvailable())
        QSKIP("ffmpeg is not installed");
    testsupport::installLogRecorder();
    testsupport::takeLog();
    // Eight seconds for a read and 256 MB: the three hostile files run into one of these limits or
    // are refused, while the good file needs far less.
    const HostileReadSettings settings(8000);
    const QString root = m_home.filePath(QStringLiteral("Hostile"));
    QVERIFY(QDir().mkpath(root));
    const QString good = place(MediaFixtures::Mkv, root, QStringLiteral("Good (2001).mkv"));
    const QStringList hostile = {
        place(MediaFixtures::SlowMp4, root, QStringLiteral("Slow (2001).mp4")),
        place(MediaFixtures::HugeEditListMp4, root, QStringLiteral("Edit List (2001).mp4")),
        place(MediaFixtures::HugeFieldCountAvi, root, QStringLiteral("Fields (2001).avi")),
    };
    // A fixture that could not be made is an empty string in the list, so a single look covers all
    // three.
    QVERIFY(!good.isEmpty() && !hostile.contains(QString()));
    // A recording cut into numbered parts: each part is a file of its own.
    for (int i = 1; i <= 40; ++i)
        QVERIFY(
            !place(MediaFixtures::Ts, root, QStringLiteral("Recording %1.ts").arg(i, 2, 10, QLatin1Char('0')))
                 .isEmpty());

    m_run.scan()->addLocationWithURL(root);
    QVERIFY(m_run.waitForEnds(1));
    QCOMPARE(m_run.scan()->operationCount(), 0L);
    // One good file, three hostile ones and forty parts make 44: a file that cannot be read still
    // gets its row.
    QCOMPARE(all<File>().size(), 44);

    File *goodFile = fileNamed(QStringLiteral("Good (2001).mkv"));
    QVERIFY(goodFile);
    QCOMPARE(goodFile->generalAudioCount().value_or(0), 2);
    QCOMPARE(goodFile->file_audios().size(), 2);
    const QStringList log = testsupport::takeLog();
    // Each hostile file has a row without format, tracks or count, and a log line that names its
    // URL. The line is what tells a user why the data is missing.
    for (const QString &url : hostile) {
        File *file = fileNamed(QUrl(url).fileName());
        QVERIFY2(file, qPrintable(url));
        QCOMPARE(file->generalAudioCount().value_or(0), 0);
        QVERIFY(file->generalFormat().isEmpty());
        QVERIFY(file->file_audios().isEmpty());
        QVERIFY2(testsupport::logHasLine(log, url, QStringLiteral("catalogued without technical data")),
                 qPrintable(url));
    }
    // The same recording read by itself, straight through the reader. Part 5 has to show the same
    // duration and bit rate: had the numbered parts been taken for one long recording, the
    // duration would be that of many.
    const mediareader::Answer alone =
        mediareader::readFile(mediareader::Kind::MediaInfo, MediaFixtures::path(MediaFixtures::Ts));
    QCOMPARE(alone.status, mediareader::Status::Read);
    File *part = fileNamed(QStringLiteral("Recording 05.ts"));
    QVERIFY(part);
    QCOMPARE(part->generalAudioCount().value_or(0), 1);
    QCOMPARE(part->generalOverallBitRate__String(), alone.values.overallBitRate);
    QCOMPARE(part->generalDuration().value_or(0), alone.values.duration);
}

void TestScan::hostileMp4IsReadOutsideTheProgram()
{
    if (!MediaFixtures::ffmpegAvailable())
        QSKIP("ffmpeg is not installed");
    // The helper's own limit stops the gigabyte index; the program's memory never sees it.
    const HostileReadSettings settings(8000, true);
    const QString root = m_home.filePath(QStringLiteral("HostileAV"));
    QVERIFY(QDir().mkpath(root));
    QVERIFY(
        !place(MediaFixtures::HugeSampleTableMp4, root, QStringLiteral("A Huge Table (2001).mp4")).isEmpty());
    QVERIFY(!place(MediaFixtures::Mp4, root, QStringLiteral("B Good (2001).mp4")).isEmpty());
    // Right before the scan, so that the peak read after it covers this scan and little else.
    QVERIFY(resetPeakMemory());
    m_run.scan()->addLocationWithURL(root);
    QVERIFY(m_run.waitForEnds(m_run.delegate().completed + 1));
    const qint64 peak = peakMemory();
#if !defined(__SANITIZE_ADDRESS__)
    // The address sanitizer's own bookkeeping outgrows the bound: it holds for the program as built.
    QVERIFY2(peak > 0 && peak < qint64(300) << 20, qPrintable(QString::number(peak >> 20) + " MB"));
#else
    QVERIFY(peak > 0);
#endif
    QVERIFY(fileNamed(QStringLiteral("A Huge Table (2001).mp4")));
    File *good = fileNamed(QStringLiteral("B Good (2001).mp4"));
    QVERIFY(good);
    QCOMPARE(good->generalAudioCount().value_or(0), 2);
    QCOMPARE(good->file_audios().size(), 2);
    QCOMPARE(good->videoFormat(), QStringLiteral("AVC"));
}

// A helper whose libavformat module is missing or broken still reads with MediaInfoLib; its MP4s
// are catalogued without technical data, each with a log line that says why.
void TestScan::mp4WithoutItsReaderIsCataloguedWithoutData_data()
{
    QTest::addColumn<QByteArray>("module"); // the module file's bytes; empty: no file at all
    QTest::newRow("missing") << QByteArray();
    // The text is split in two because a hexadecimal escape takes every hex digit that follows:
    // written in one piece, the E of ELF would become part of the number. The file begins like a
    // library and ends right after.
    QTest::newRow("not a library") << QByteArray("\x7f"
                                                 "ELF but nothing more");
}

void TestScan::mp4WithoutItsReaderIsCataloguedWithoutData()
{
    QFETCH(QByteArray, module);
    if (!MediaFixtures::ffmpegAvailable())
        QSKIP("ffmpeg is not installed");
    testsupport::installLogRecorder();
    testsupport::takeLog();
    // The path of the working helper, taken before it is replaced. The copy keeps its file name
    // and lies in a folder of its own, where the module is either absent or the bytes of the row.
    const QString built = MediaReader::programPath();
    QVERIFY(!built.isEmpty());
    const QString folder =
        m_home.filePath(QStringLiteral("Helper-") + QLatin1String(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    const QString helper = folder + QLatin1Char('/') + QFileInfo(built).fileName();
    QVERIFY(QFile::copy(built, helper));
    if (!module.isEmpty()) {
        QFile file(folder + QLatin1Char('/') + QLatin1String(mediareader::avModuleName));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(module) == module.size());
    }
    // The new path is set before the limits: changing them ends the running helper, and the next
    // read starts the copy.
    MediaReader::setProgramPath(helper);
    const HostileReadSettings settings(8000, true); // the running helper goes
    const QString root = m_home.filePath(QStringLiteral("NoAV-") + QLatin1String(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(root));
    const QString mp4 = place(MediaFixtures::Mp4, root, QStringLiteral("A Film (2001).mp4"));
    QVERIFY(!mp4.isEmpty());
    QVERIFY(!place(MediaFixtures::Mkv, root, QStringLiteral("B Film (2001).mkv")).isEmpty());
    m_run.scan()->addLocationWithURL(root);
    // The result is kept and the path put back before it is checked, since a failed QVERIFY would
    // return and leave later tests with the crippled helper.
    const bool completed = m_run.waitForEnds(m_run.delegate().completed + 1);
    MediaReader::setProgramPath(QString());
    QVERIFY(completed);

    File *film = fileNamed(QStringLiteral("A Film (2001).mp4"));
    QVERIFY(film);
    // The count is absent, not 0: nothing was read from this file. The MKV in the same folder goes
    // through MediaInfoLib in the same helper and has its two tracks.
    QVERIFY(!film->generalAudioCount());
    QVERIFY(film->file_audios().isEmpty());
    const QStringList log = testsupport::takeLog();
    QVERIFY2(testsupport::logHasLine(log, mp4, QStringLiteral("could not be loaded")) &&
                 testsupport::logHasLine(log, mp4, QStringLiteral("catalogued without technical data")),
             qPrintable(log.join(QLatin1Char('\n'))));
    File *other = fileNamed(QStringLiteral("B Film (2001).mkv"));
    QVERIFY(other);
    QCOMPARE(other->generalAudioCount().value_or(0), 2);
}

void TestScan::cancelDuringASlowReadEndsTheScan_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<MediaFixtures::Kind>("fixture");
    QTest::addColumn<bool>("throughAV");
    // Three ways to end a scan meet the same slow read, and two of them are repeated for the AV
    // path. The reading library differs, so each needs its own file that keeps it busy.
    QTest::newRow("cancel button") << "cancel" << MediaFixtures::SlowMp4 << false;
    QTest::newRow("quit") << "quit" << MediaFixtures::SlowMp4 << false;
    QTest::newRow("catalog replaced") << "replace" << MediaFixtures::SlowMp4 << false;
    // Under the scan's own memory limit the gigabyte index takes seconds to build.
    QTest::newRow("cancel button, libavformat") << "cancel" << MediaFixtures::HugeSampleTableMp4 << true;
    QTest::newRow("quit, libavformat") << "quit" << MediaFixtures::HugeSampleTableMp4 << true;
}

void TestScan::cancelDuringASlowReadEndsTheScan()
{
    QFETCH(QString, how);
    QFETCH(MediaFixtures::Kind, fixture);
    QFETCH(bool, throughAV);
    const bool quitting = how == QLatin1String("quit");
    if (!MediaFixtures::ffmpegAvailable())
        QSKIP("ffmpeg is not installed");
    testsupport::installLogRecorder();
    testsupport::takeLog();
    // Past this limit the read would end by itself, with another log line.
    const HostileReadSettings settings(60000, throughAV,
                                       throughAV ? MediaReader::Limits().memoryBytes : qint64(256) << 20);
    const QString root =
        m_home.filePath(QStringLiteral("Stuck-") + QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(root));
    const QString slow = place(fixture, root, QStringLiteral("A Slow (2001).mp4"));
    QVERIFY(!slow.isEmpty());
    for (int i = 0; i < 3; ++i)
        QVERIFY(!place(MediaFixtures::Mkv, root, QStringLiteral("B Film %1.mkv").arg(i)).isEmpty());

    m_run.scan()->addLocationWithURL(root);
    // The reader names the file it is working on. Waiting for this URL makes sure that the cancel
    // comes in the middle of the read. The letter A in the name brings the slow file to the front,
    // with three others waiting behind it.
    QTRY_COMPARE_WITH_TIMEOUT(MediaReader::shared().fileBeingRead(), slow, 20000);
    // Quitting is the one case that blocks: when the call returns, the queue is empty already,
    // without a turn of the event loop.
    if (quitting) {
        // The end of a quit blocks until the queue is empty: the read must not hold it.
        m_run.scan()->cancelAndWaitUntilFinished();
        QCOMPARE(m_run.scan()->operationCount(), 0L);
        QVERIFY(m_run.waitForEnds(1));
    } else if (how == QLatin1String("replace")) {
        // Before a restore: no wait, and the end is reported once the queue is empty, without the
        // clean-up of the catalog that is about to go.
        bool stopped = false;
        long left = -1;
        m_run.scan()->stopForReplacement([&] {
            stopped = true;
            left = m_run.scan()->operationCount();
        });
        // Not yet called at this point, so the function returned without waiting. The callback
        // refers to locals, which live until the wait below is over.
        QVERIFY(!stopped);
        QTRY_VERIFY_WITH_TIMEOUT(stopped, 20000);
        QCOMPARE(left, 0L);
        QVERIFY(!m_run.scan()->progressTimerIsActive());
        // The delegate is not told of an end, because the catalog it would reload is about to be
        // replaced.
        QCOMPARE(m_run.delegate().completed, 0);
    } else {
        m_run.scan()->cancelFileScan();
        QVERIFY(m_run.waitForEnds(1));
    }
    const QStringList log = testsupport::takeLog();
    // "given up" is the text for a cancelled read and "took longer" the one for the time limit.
    // Looking for both tells the two ends apart.
    QVERIFY2(testsupport::logHasLine(log, slow, QStringLiteral("given up")),
             qPrintable(log.join(QLatin1Char('\n'))));
    QVERIFY(!testsupport::logHasLine(log, slow, QStringLiteral("took longer")));
    File *file = fileNamed(QStringLiteral("A Slow (2001).mp4"));
    QVERIFY(file);
    QCOMPARE(file->generalAudioCount().value_or(0), 0);
}

// A save of the scan that fails stops the scan with an alert saying why; what was saved before is
// kept, the rest of the scan is not stored, and the status line never says the scan completed.
void TestScan::failedSaveStopsTheScan_data()
{
    QTest::addColumn<bool>("fullDisk");
    QTest::addColumn<QString>("reason");
    // In the first row the store works and refuses one row; in the second it cannot write at all.
    // Both have to stop the scan, with different reasons in the alert.
    QTest::newRow("a file row the store refuses")
        << false << QStringLiteral("The catalog could not be written");
    QTest::newRow("a full disk") << true << QStringLiteral("The disk is full");
}

void TestScan::failedSaveStopsTheScan()
{
    QFETCH(bool, fullDisk);
    QFETCH(QString, reason);
    QString disk;
    if (fullDisk) {
        // A small file system of its own for the store, which a filler then fills.
        disk = m_home.filePath(QStringLiteral("SmallDisk"));
        QVERIFY(QDir().mkpath(disk));
        // A file system in memory of 2 MB, small enough to fill quickly. Mounting needs rights
        // that a normal user lacks, so the row is skipped there.
        if (::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=2m") != 0)
            QSKIP("a file system of its own needs mount permission (root)");
        // The pointer is cleared first, since opening another store ends the context that init()
        // set. It is taken again once the new store is open.
        m_context = nullptr;
        QVERIFY2(m_run.open(disk + QStringLiteral("/catalog.db3")), qPrintable(m_run.error()));
        m_context = m_run.context();
    }
    // Runs on every way out, failed checks included, so the small file system does not stay
    // mounted. In the row without one it does nothing. The detach flag lets the mount go even if
    // something still holds a file in it.
    const auto unmount = qScopeGuard([this, disk] {
        if (disk.isEmpty())
            return;
        cleanup(); // the store's connections close before its file system goes
        ::umount2(QFile::encodeName(disk).constData(), MNT_DETACH);
    });

    const QString root = m_home.filePath(QStringLiteral("Saves%1").arg(fullDisk));
    QVERIFY(QDir().mkpath(root));
    for (const char *name : {"A.mkv", "B.mkv"})
        QVERIFY(writeText(root + QLatin1Char('/') + QLatin1String(name)));
    // The first scan still has room and no trigger, so A and B are stored. They are the rows that
    // the failed scan must not touch.
    m_run.scan()->addLocationWithURL(root);
    QVERIFY(m_run.waitForEnds(1));
    QCOMPARE(all<File>().size(), 2);

    for (const char *name : {"C.mkv", "D.mkv", "E.mkv"})
        QVERIFY(writeText(root + QLatin1Char('/') + QLatin1String(name)));
    if (fullDisk) {
        QFile filler(disk + QStringLiteral("/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'f');
        // QFile collects writes in memory, so each block is flushed to learn whether it fits. The
        // loop ends with the first write or flush that fails, and the filler keeps the space
        // taken.
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    } else {
        // The condition lets D and E pass. That they are missing afterwards shows that the scan
        // stopped at C and did not go on with the files the store would have taken.
        QVERIFY(execInStore("CREATE TRIGGER refuse BEFORE INSERT ON \"File\" WHEN NEW.name = 'C.mkv' "
                            "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    }
    ScriptedAlertPresenter alerts;
    alerts.enqueueButton(QStringLiteral("OK"));
    QWidget window;
    // The events are cleared so that the status lines looked at below come from the second scan.
    // The list of ends is not, so it holds the completed first scan and the stopped second one.
    m_run.delegate().events.clear();
    m_run.scan()->refreshLocation(all<Location>().first(), &window);
    QVERIFY(m_run.waitForEnds(2));
    QTRY_COMPARE(alerts.shown().size(), 1);
    QCOMPARE(alerts.shown().first().alert.messageText, reason);
    QCOMPARE(alerts.shown().first().alert.style, Alert::Style::Critical);
    QVERIFY(alerts.shown().first().alert.informativeText.contains(QStringLiteral("stopped")));
    const QStringList statuses =
        m_run.delegate().events.filter(QRegularExpression(QStringLiteral("^status:")));
    QVERIFY2(statuses.filter(QStringLiteral("Completed")).isEmpty(), qPrintable(statuses.join(u'|')));
    QVERIFY2(statuses.last().contains(reason), qPrintable(statuses.join(u'|')));
    QCOMPARE(m_run.delegate().ends, (QList<QRVScanEnd>{QRVScanEnd::Completed, QRVScanEnd::Stopped}));
    QCOMPARE(m_run.scan()->operationCount(), 0);

    // What the first scan stored is still there; nothing of the stopped scan is.
    m_context->reset();
    QStringList names;
    for (File *file : all<File>())
        names << file->name();
    names.sort();
    QCOMPARE(names, (QStringList{QStringLiteral("A.mkv"), QStringLiteral("B.mkv")}));
    QVERIFY(!m_context->hasChanges());
    if (!fullDisk)
        QVERIFY(execInStore("DROP TRIGGER refuse;"));
}

// Whatever the walk cannot list is logged with its reason and counted; the rest is listed.
void TestScan::walkLogsWhatItSkips_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("logged");
    QTest::newRow("a folder that cannot be opened") << "refused folder"
                                                    << "cannot be read: Permission denied";
    // Control characters are escaped: a name can neither split its line nor forge another.
    QTest::newRow("a folder with a newline in its name")
        << "refused folder, newline"
        << "Re\\x0Afused\\x0A[forged] line\\x09 cannot be read";
    QTest::newRow("a name that is not valid UTF-8") << "bad name"
                                                    << "Bad\\xFF\\xFEName.mkv";
    QTest::newRow("a path over the system's limit") << "long path"
                                                    << "is longer than the system allows";
    QTest::newRow("a folder that cannot be entered") << "unenterable folder"
                                                     << "can be listed but not entered";
}

// Each row builds a root with three good items and one that fails, then runs FolderWalk directly.
// The expected list grows with the row: a folder that cannot be read is still listed, only its
// contents are missing.
void TestScan::walkLogsWhatItSkips()
{
    QFETCH(QString, kind);
    QFETCH(QString, logged);
    const QString root = m_home.filePath(QStringLiteral("Skips ") + kind);
    QVERIFY(QDir().mkpath(root + QStringLiteral("/Inside")));
    QVERIFY(writeText(root + QStringLiteral("/Good.mkv")));
    QVERIFY(writeText(root + QStringLiteral("/Inside/Kept.mkv")));
    const QString base = QUrl::fromLocalFile(root).toString(QUrl::FullyEncoded);
    QStringList expected{base + QStringLiteral("/Good.mkv"), base + QStringLiteral("/Inside"),
                         base + QStringLiteral("/Inside/Kept.mkv")};
    // Left empty unless a row sets it, and then the walk opens folders in its own way.
    FolderWalk::Opener opener;
    const QString refusedName = kind.endsWith(QLatin1String("newline"))
                                    ? QStringLiteral("Re\nfused\n[forged] line\t")
                                    : QStringLiteral("Refused");
    const QByteArray refused = QFile::encodeName(root + QLatin1Char('/') + refusedName);
    if (kind.startsWith(QLatin1String("refused folder"))) {
        // As root no permission stops a folder from opening: the walk's opener refuses it instead.
        QVERIFY(QDir().mkpath(root + QLatin1Char('/') + refusedName));
        QVERIFY(writeText(root + QLatin1Char('/') + refusedName + QStringLiteral("/Lost.mkv")));
        expected.append(
            QUrl::fromLocalFile(root + QLatin1Char('/') + refusedName).toString(QUrl::FullyEncoded));
        opener = [refused](const QByteArray &path) {
            // errno is set because the walk takes its reason from it: EACCES becomes the
            // "Permission denied" the log line has to contain. Other folders are really opened.
            if (path == refused) {
                errno = EACCES;
                return -1;
            }
            return ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        };
    } else if (kind == QLatin1String("bad name")) {
        // FF and FE do not occur in UTF-8, so this name cannot be turned into a URL and back. The
        // second name uses C3 A9, a valid é, and has to be listed as %C3%A9: bytes above 7F alone
        // are no reason to skip.
        QVERIFY(writeRawName(QFile::encodeName(root), QByteArray("Bad\xff\xfeName.mkv")));
        QVERIFY(writeRawName(QFile::encodeName(root), QByteArray("Caf\xc3\xa9.mkv"))); // valid: listed
        expected.append(base + QStringLiteral("/Caf%C3%A9.mkv"));
    } else if (kind == QLatin1String("long path")) {
        const QString deep = deepFolder(root + QStringLiteral("/Inside"));
        QVERIFY(!deep.isEmpty());
        // The folder's path has 4000 characters. A slash, 100 letters and the extension bring it
        // to 4105, over the 4096 that Linux allows for a path.
        QVERIFY(writeRawName(QFile::encodeName(deep), QByteArray(100, 'f') + ".mkv"));
        QString folder = root + QStringLiteral("/Inside");
        // The part below Inside is split at its slashes, and every folder on the way down is an
        // expected item. Only the file at the bottom is missing.
        for (const QString &part : deep.mid(folder.size() + 1).split(u'/')) {
            folder += QLatin1Char('/') + part;
            expected.append(QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded));
        }
    } else {
        if (::geteuid() == 0)
            QSKIP("root enters every folder");
        QVERIFY(QDir().mkpath(root + QStringLiteral("/Closed")));
        QVERIFY(writeText(root + QStringLiteral("/Closed/Lost.mkv")));
        // Reading without executing: the owner can list the names in the folder but cannot reach
        // what they stand for. Root is not held back by this, hence the skip above.
        QVERIFY(QFile::setPermissions(root + QStringLiteral("/Closed"), QFile::ReadOwner));
        expected.append(base + QStringLiteral("/Closed"));
    }
    testsupport::installLogRecorder();
    testsupport::takeLog();
    FolderWalk walk(root, {}, opener);
    const QStringList items = walk.items();
    const QStringList log = testsupport::takeLog();
    // Makes the closed folder removable again. In the other rows it does not exist and the call
    // has no effect.
    QFile::setPermissions(root + QStringLiteral("/Closed"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (kind == QLatin1String("long path")) {
        // The path over the limit cannot be removed by its path: by the folder it lies in.
        const QString deep = deepFolder(root + QStringLiteral("/Inside"));
        // Removes the file by its short name relative to the opened folder. Called with the full
        // path, unlink() would fail for the same reason as the walk.
        const int dir = ::open(QFile::encodeName(deep).constData(), O_RDONLY | O_DIRECTORY);
        QVERIFY(dir >= 0);
        ::unlinkat(dir, (QByteArray(100, 'f') + ".mkv").constData(), 0);
        ::close(dir);
    }
    if (kind == QLatin1String("bad name")) {
        const int dir = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY);
        ::unlinkat(dir, "Bad\xff\xfeName.mkv", 0);
        ::close(dir);
    }
    // All tidying is done before the comparisons, as a failed one returns at once and would leave
    // items that the home folder's own removal may stumble over.
    QDir(root).removeRecursively();

    expected.sort();
    QCOMPARE(items, expected);
    // One item is skipped in each row, and the log has exactly one line with its reason. The count
    // is what the scan's completion text reports.
    QCOMPARE(walk.skipped(), 1);
    QVERIFY2(log.filter(logged).size() == 1, qPrintable(log.join(u'\n')));
    for (const QString &line : log)
        QVERIFY2(!line.contains(QLatin1Char('\n')), qPrintable(line));
}

// A file whose name gives no search is logged once as the scan reads and matches it (its search
// is built ahead of the read and again for the match), and nothing is sent for it.
void TestScan::aNameWithoutASearchIsLoggedOnce()
{
    const QString root = m_home.filePath(QStringLiteral("Without titles"));
    QVERIFY(QDir().mkpath(root));
    // Names that leave no words to search for once the episode mark, the group and the extension
    // have been taken away.
    const QStringList names{QStringLiteral("(.S01E01.mkv"), QStringLiteral("mkv]-Group.mkv")};
    for (const QString &name : names)
        QVERIFY(writeText(root + QLatin1Char('/') + name));
    testsupport::installLogRecorder();
    testsupport::takeLog();
    m_run.scan()->addLocationWithURL(root);
    QVERIFY(m_run.waitForEnds(1));
    const QStringList log = testsupport::takeLog();
    for (const QString &name : names)
        QVERIFY2(log.count(QStringLiteral("File %1 could not be processed.").arg(name)) == 1,
                 qPrintable(log.join(u'\n')));
    QVERIFY(m_server->requests().isEmpty());
    // Without a search there is still a row for each file.
    QCOMPARE(all<File>().size(), qsizetype(names.size()));
}

// The scan's completion says how many items could not be catalogued.
void TestScan::completionCountsSkippedItems()
{
    const QString root = m_home.filePath(QStringLiteral("With bad names"));
    QVERIFY(QDir().mkpath(root));
    QVERIFY(writeText(root + QStringLiteral("/Good.mkv")));
    // FF cannot stand in UTF-8 at all. C3 opens a sequence of two bytes, but a dot follows and not
    // a continuation byte. The two names together give the 2 in the completion text.
    for (const QByteArray &name : {QByteArray("One\xff.mkv"), QByteArray("Two\xc3.mkv")})
        QVERIFY(writeRawName(QFile::encodeName(root), name));
    m_run.scan()->addLocationWithURL(root);
    QVERIFY(m_run.waitForEnds(1));
    QVERIFY2(m_run.delegate().events.contains(QStringLiteral(
                 "status:Completed scanning of location \u201CWith bad names\u201D; 2 items could not be "
                 "catalogued (see the log)")),
             qPrintable(m_run.delegate().events.join(u'|')));
    QCOMPARE(all<File>().size(), 1);
    const int dir = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY);
    // The names are removed as bytes, relative to the folder, because a QString could not carry
    // them. Then the folder itself can go.
    for (const char *name : {"One\xff.mkv", "Two\xc3.mkv"})
        ::unlinkat(dir, name, 0);
    ::close(dir);
    QDir(root).removeRecursively();
}

// A helper that does not work is told at every scan that meets it, and the files it could not
// read are counted among what the scan could not catalogue; they are read at the next scan.
void TestScan::aBrokenHelperIsToldAtEveryScanAndItsFilesCounted()
{
    if (!MediaFixtures::ffmpegAvailable())
        QSKIP("ffmpeg is not installed");
    const QString folder = m_home.filePath(QStringLiteral("Broken helper"));
    QVERIFY(QDir().mkpath(folder));
    const QString helper = folder + QStringLiteral("/cinetrove-mediareader");
    // A script that starts and ends at once with 127 stands for a helper that cannot run. It needs
    // the execute permission, or the start would fail in another way.
    QVERIFY(writeText(helper, "#!/bin/sh\nexit 127\n"));
    QVERIFY(QFile::setPermissions(helper, QFile::ReadOwner | QFile::ExeOwner));
    QObject observer;
    // Atomic, as the observer is called on the posting thread, which is the scan's and not the
    // test's.
    std::atomic<int> told{0};
    NotificationCenter::defaultCenter()->addObserver(
        QLatin1String(MediaReader::notWorkingNotification), &observer, [&](const Notification &) { ++told; },
        NotificationCenter::Delivery::PostingThread);
    const QString root = m_home.filePath(QStringLiteral("Unread"));
    QVERIFY(QDir().mkpath(root));
    // Three files: the helper is known broken after three failed starts in a row, whether or not
    // it was also started ahead of the first read.
    for (const QString &name : {QStringLiteral("A Film (2001).mkv"), QStringLiteral("B Film (2002).mkv"),
                                QStringLiteral("C Film (2003).mkv")})
        QVERIFY(!place(MediaFixtures::Mkv, root, name).isEmpty());
    const HostileReadSettings settings(8000); // the running helper goes
    MediaReader::setProgramPath(helper);
    // Declared after the settings, so it runs before their destructor: the path of the working
    // helper is back before the limits are set again.
    auto builtHelper = qScopeGuard([] { MediaReader::setProgramPath(QString()); });
    const QString counted = QStringLiteral("status:Completed scanning of location \u201CUnread\u201D; 3 "
                                           "items could not be catalogued (see the log)");

    m_run.scan()->addLocationWithURL(root);
    QVERIFY(m_run.waitForEnds(1));
    QVERIFY2(m_run.delegate().events.contains(counted), qPrintable(m_run.delegate().events.join(u'|')));
    // One notice for the scan, although three files failed: it is told once each time and not for
    // every file.
    QCOMPARE(told.load(), 1);

    m_run.delegate().events.clear();
    // The rows have no technical data, so the second scan tries all three again. The helper still
    // fails, the count of 3 returns, and a second notice comes. A reader that remembered the
    // failure for good would stay silent here.
    m_run.scan()->refreshLocation(m_run.scan()->currentLocation(), nullptr);
    QVERIFY(m_run.waitForEnds(2));
    QVERIFY2(m_run.delegate().events.contains(counted), qPrintable(m_run.delegate().events.join(u'|')));
    QCOMPARE(told.load(), 2);

    // With the helper mended, the next scan reads them.
    MediaReader::setProgramPath(QString());
    m_run.scan()->refreshLocation(m_run.scan()->currentLocation(), nullptr);
    QVERIFY(m_run.waitForEnds(3));
    QCOMPARE(told.load(), 2);
    const QList<File *> files = all<File>();
    QCOMPARE(files.size(), 3);
    for (File *file : files)
        QCOMPARE(file->generalAudioCount().value_or(0), 2);
}

// The data function and test that follow this line still run: Qt Test takes its list from the
// slots declared in the class, not from where they are defined.
QTEST_MAIN(TestScan)
#include "tst_scan.moc"

void TestScan::rescanAnsweredFromTheCache_data()
{
    // The header goes out with every answer of the row. With an hour of freshness the second scan
    // has to be answered from the cache; with no-store the same scan has to ask again.
    QTest::addColumn<QByteArray>("cacheControl");
    QTest::addColumn<bool>("answeredFromCache");
    QTest::newRow("fresh answers") << QByteArray("public, max-age=3600") << true;
    QTest::newRow("answers not to be kept") << QByteArray("no-store") << false;
}

// The same title scanned again in another folder: TMDb answers still fresh in the internet cache
// send no request.
void TestScan::rescanAnsweredFromTheCache()
{
    QFETCH(QByteArray, cacheControl);
    QFETCH(bool, answeredFromCache);
    if (!MediaFixtures::ffmpegAvailable())
        QSKIP("ffmpeg is not installed");
    // A cache folder for each row, so the answers kept by the first cannot serve the second. The
    // guard below sets the session back to its usual folder on every way out.
    const QString cache = m_home.cacheDir() + QStringLiteral("/fsCachedData-") + QTest::currentDataTag();
    UrlSession::shared()->setCacheDirectory(cache);
    const auto resetCache = qScopeGuard([] { UrlSession::shared()->setCacheDirectory(QString()); });
    const testsupport::HttpHeaders headers{{"X-RateLimit-Remaining", "40"}, {"Cache-Control", cacheControl}};
    m_server->addJson(QStringLiteral("/3/search/movie"),
                      QJsonObject{{"page", 1},
                                  {"results", QJsonArray{QJsonObject{{"id", 603},
                                                                     {"title", "The Matrix"},
                                                                     {"original_title", "The Matrix"},
                                                                     {"release_date", "1999-03-31"}}}}},
                      200, headers);
    m_server->addJson(QStringLiteral("/3/movie/603"),
                      QJsonObject{{"id", 603},
                                  {"title", "The Matrix"},
                                  {"release_date", "1999-03-31"},
                                  {"credits", QJsonObject{{"cast", QJsonArray()}, {"crew", QJsonArray()}}}},
                      200, headers);
    int scans = 0;
    // Scans a new folder that holds the same title, so the file and the location are new while the
    // questions to TMDb are the same. The counter is raised with each call, because waitForEnds()
    // wants the total number of ends and not the next one.
    auto scanFolder = [&](const QString &name) {
        const QString root =
            m_home.filePath(name + QLatin1Char('-') + QLatin1String(QTest::currentDataTag()));
        QDir().mkpath(root);
        MediaFixtures::copy(MediaFixtures::Mkv, root, QStringLiteral("The Matrix (1999).mkv"));
        m_run.scan()->addLocationWithURL(root);
        return m_run.waitForEnds(++scans);
    };
    QVERIFY(scanFolder(QStringLiteral("First")));
    const int first = int(m_server->requests(QStringLiteral("/3/")).size());
    // Without a request in the first scan the comparison would prove nothing: 0 afterwards could
    // also mean that no search was made.
    QVERIFY(first > 0);
    QVERIFY(scanFolder(QStringLiteral("Second")));
    // The server's list covers both scans, so the first number is taken off: with 2 requests after
    // the first and still 2 after the second, the second scan sent 0.
    const int second = int(m_server->requests(QStringLiteral("/3/")).size()) - first;
    if (answeredFromCache)
        QCOMPARE(second, 0);
    else
        QVERIFY2(second > 0, "answers the server said not to keep were kept");
    // Two files in two locations, one title: the second match finds the movie already in the
    // catalog and links to it, whether its answers came from the cache or from the server.
    QCOMPARE(all<Movie>().size(), 1);
}
