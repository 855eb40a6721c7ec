#include "mediaread/MediaRead.h"
#include "mediaread/QRVMediaInfoWrapper.h"
#include "platform/NotificationCenter.h"
#include "scanning/MediaReader.h"
#include "scanning/QRVCollectDataOperation.h"
#include "tests/support/LogRecorder.h"
#include "tests/support/MediaFixtures.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimeZone>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <future>
#include <unistd.h>

using testsupport::MediaFixtures;

Q_DECLARE_METATYPE(MediaFixtures::Kind)
Q_DECLARE_METATYPE(mediareader::Kind)

namespace {

// Limits small enough that a hostile file fails fast, far above what a sound fixture needs.
const MediaReader::Limits testLimits{8000, qint64(256) << 20};

QString urlOf(const QString &path)
{
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

// Reads through the shared reader and waits for the completion (at most two minutes).
std::optional<MediaReader::Result> readAndWait(const QString &url,
                                               mediareader::Kind kind = mediareader::Kind::MediaInfo)
{
    auto promise = std::make_shared<std::promise<MediaReader::Result>>();
    std::future<MediaReader::Result> future = promise->get_future();
    auto completion = [promise](const MediaReader::Result &r) { promise->set_value(r); };
    if (kind == mediareader::Kind::AV)
        MediaReader::shared().readAsset(url, completion);
    else
        MediaReader::shared().read(url, completion);
    if (future.wait_for(std::chrono::minutes(2)) != std::future_status::ready)
        return std::nullopt;
    return future.get();
}

// This process's children that are media reader helpers (running or zombie).
QList<pid_t> helperProcesses()
{
    QList<pid_t> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!number || !stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid ...": the name is cut to 15 characters.
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        if (line.contains("(cinetrove-media") && rest.size() > 1 && rest[1].toInt() == ::getpid())
            found << pid;
    }
    return found;
}

// Writes a file named as the helper into folder, executable or not; its path, empty on failure.
QString writeHelperFile(const QString &folder, const QByteArray &bytes, bool executable = true)
{
    const QString path = folder + QLatin1String("/cinetrove-mediareader");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    file.close();
    return file.setPermissions(executable ? QFile::ReadOwner | QFile::ExeOwner : QFile::ReadOwner)
               ? path
               : QString();
}

// Records the reader's notices (on the posting thread) while it lives.
struct NoticeRecorder {
    NoticeRecorder()
    {
        NotificationCenter::defaultCenter()->addObserver(
            QLatin1String(MediaReader::notWorkingNotification), &observer,
            [this](const Notification &n) {
                QMutexLocker lock(&mutex);
                notices << n.userInfo;
            },
            NotificationCenter::Delivery::PostingThread);
    }
    QList<QVariantMap> taken()
    {
        QMutexLocker lock(&mutex);
        return std::exchange(notices, {});
    }
    QObject observer;
    QMutex mutex;
    QList<QVariantMap> notices;
};

// Copies the built helper, without its libavformat reader, into folder, and has the reader start
// that copy from the next read on.
bool switchToACopyOfTheBuiltHelper(const QString &folder)
{
    const QString built = MediaReader::programPath();
    const QString helper = QDir(folder).filePath(QFileInfo(built).fileName());
    if (!QFile::copy(built, helper))
        return false;
    MediaReader::setProgramPath(helper);
    MediaReader::shared().setLimits(testLimits); // the running helper goes
    MediaReader::shared().forgetFailures();
    return true;
}

// The process ids a helper script wrote to its file, one a line.
QList<pid_t> pidsIn(const QString &path)
{
    QList<pid_t> pids;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        for (const QByteArray &line : file.readAll().split('\n'))
            if (line.toInt() > 0)
                pids << pid_t(line.toInt());
    return pids;
}

// Whether the process runs: it is there and has not ended (a zombie has).
bool runs(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && line.size() > close + 2 && line.at(close + 2) != 'Z';
}

bool noneRuns(const QList<pid_t> &pids)
{
    return std::none_of(pids.cbegin(), pids.cend(), runs);
}

// Ends what a test's helper script left running, should the test fail.
struct ScriptProcesses {
    QString pidsFile;
    ~ScriptProcesses()
    {
        for (const pid_t pid : pidsIn(pidsFile))
            if (runs(pid))
                ::kill(pid, SIGKILL);
    }
};

// A helper script in folder: it writes its process id to "pids", runs first, writes "started" to
// "starts" and runs last (a helper that never gets ready, or a wrapper that runs the real helper
// later). Its children write their process ids to "pids" too.
QString writeScriptHelper(const QString &folder, const QByteArray &first, const QByteArray &last)
{
    const QByteArray pids = "'" + QFile::encodeName(folder) + "/pids'";
    const QByteArray starts = "'" + QFile::encodeName(folder) + "/starts'";
    QByteArray script =
        "#!/bin/sh\necho $$ >> " + pids + "\n" + first + "\necho started >> " + starts + "\n" + last + "\n";
    return writeHelperFile(folder, script.replace("PIDS", pids));
}

// Set in the environment of this test run again as a program that starts the helper this names
// ahead of its reads, waits until the helper's script has said "started" and ends.
constexpr char endingProgramHelper[] = "CINETROVE_TEST_ENDING_PROGRAM_HELPER";

int startAHelperAndEnd(const QString &helper)
{
    MediaReader::setProgramPath(helper);
    MediaReader::shared().setLimits(MediaReader::Limits{600000, testLimits.memoryBytes, 600000});
    MediaReader::shared().prepare();
    const QString starts = QFileInfo(helper).dir().filePath(QStringLiteral("starts"));
    QDeadlineTimer deadline(10000);
    while (!QFileInfo::exists(starts) && !deadline.hasExpired())
        QThread::msleep(10);
    return QFileInfo::exists(starts) ? 0 : 2;
}

// Puts the helper that was built back, forgets what a broken one left behind and reads a file, so
// that the next test starts with a helper that works.
bool restoreTheBuiltHelper()
{
    MediaReader::setProgramPath(QString());
    MediaReader::shared().setLimits(testLimits);
    MediaReader::shared().forgetFailures();
    const std::optional<MediaReader::Result> read =
        readAndWait(urlOf(MediaFixtures::checkedPath(MediaFixtures::Mkv)));
    return read && read->status == MediaReader::Status::Read;
}

} // namespace

class TstMediaReader : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!MediaFixtures::ffmpegAvailable())
            QSKIP("ffmpeg is needed to make the media fixtures");
        QVERIFY2(!MediaReader::programPath().isEmpty(), "the cinetrove-mediareader helper was not built");
        testsupport::installLogRecorder();
        MediaReader::shared().setLimits(testLimits);
    }

    void init() { testsupport::takeLog(); }

    void sameValuesAsInProcess_data()
    {
        QTest::addColumn<MediaFixtures::Kind>("kind");
        QTest::addColumn<mediareader::Kind>("reader");
        QTest::addColumn<qint64>("audioCount");
        QTest::addColumn<int>("iTunesItems");
        const auto mediaInfo = mediareader::Kind::MediaInfo;
        const auto av = mediareader::Kind::AV;
        QTest::newRow("mkv") << MediaFixtures::Mkv << mediaInfo << qint64(2) << 0;
        QTest::newRow("m4v") << MediaFixtures::M4v << mediaInfo << qint64(1) << 0;
        QTest::newRow("mp4") << MediaFixtures::Mp4 << mediaInfo << qint64(2) << 0;
        QTest::newRow("mov") << MediaFixtures::Mov << mediaInfo << qint64(1) << 0;
        QTest::newRow("ts") << MediaFixtures::Ts << mediaInfo << qint64(1) << 0;
        QTest::newRow("m4v, libavformat") << MediaFixtures::M4v << av << qint64(1) << 7;
        QTest::newRow("mp4, libavformat") << MediaFixtures::Mp4 << av << qint64(2) << 3;
        QTest::newRow("mov, libavformat") << MediaFixtures::Mov << av << qint64(1) << 0;
    }

    void sameValuesAsInProcess()
    {
        QFETCH(MediaFixtures::Kind, kind);
        QFETCH(mediareader::Kind, reader);
        QFETCH(qint64, audioCount);
        QFETCH(int, iTunesItems);
        const QString url = urlOf(MediaFixtures::checkedPath(kind));
        const mediareader::Answer local = mediareader::readFile(reader, url);
        QCOMPARE(local.status, mediareader::Status::Read);
        const std::optional<MediaReader::Result> remote = readAndWait(url, reader);
        QVERIFY(remote);
        QCOMPARE(remote->status, MediaReader::Status::Read);
        if (reader == mediareader::Kind::AV) {
            // Streams, common items and iTunes items cross unchanged.
            QCOMPARE(remote->asset.tracksOfType(QRVAVTrack::Type::Audio).size(), audioCount);
            QCOMPARE(remote->asset.iTunesMetadata().size(), iTunesItems);
            QVERIFY(!remote->asset.commonMetadata().isEmpty());
            QVERIFY(remote->asset == local.asset);
            return;
        }
        QCOMPARE(remote->values.audioCount, audioCount);
        QCOMPARE(remote->values.audios.size(), audioCount);
        QVERIFY(!remote->values.format.isEmpty());
        QVERIFY(remote->values == local.values);
    }

    void answersSurviveTheWire()
    {
        // Every field crosses the process boundary unchanged, the date and awkward text included.
        mediareader::Answer answer;
        answer.status = mediareader::Status::Read;
        MediaTechnicalValues &v = answer.values;
        v.audioCount = 2;
        v.streamSize = 5000000000LL;
        v.encodedDate = QDateTime(QDate(2017, 5, 3), QTime(10, 20, 30), QTimeZone::utc());
        v.encodedBy = QStringLiteral("Ünïcode – 日本");
        v.videoMultiViewCount = -2;
        MediaAudioValues first, second;
        first.codec = QStringLiteral("AC3");
        first.id = 3;
        second.language = QStringLiteral("German");
        v.audios = {first, second};
        mediareader::Answer decoded;
        const auto kind = mediareader::Kind::MediaInfo;
        QVERIFY(mediareader::decodeAnswer(kind, mediareader::encodeAnswer(kind, answer), &decoded));
        QCOMPARE(decoded.status, answer.status);
        QVERIFY(decoded.values == v);

        QByteArray cut = mediareader::encodeAnswer(kind, answer);
        cut.chop(3);
        QVERIFY(!mediareader::decodeAnswer(kind, cut, &decoded));
        QVERIFY(!mediareader::decodeAnswer(kind, QByteArray("\x07", 1), &decoded));
        QVERIFY(!mediareader::decodeAnswer(kind, QByteArray(), &decoded));
    }

    void hostileFileCostsOnlyItsRead_data()
    {
        QTest::addColumn<MediaFixtures::Kind>("kind");
        QTest::newRow("stts entry count") << MediaFixtures::SlowMp4;
        QTest::newRow("elst entry count") << MediaFixtures::HugeEditListMp4;
        QTest::newRow("vprp field count") << MediaFixtures::HugeFieldCountAvi;
    }

    void hostileFileCostsOnlyItsRead()
    {
        QFETCH(MediaFixtures::Kind, kind);
        const QString url = urlOf(MediaFixtures::checkedPath(kind));
        const std::optional<MediaReader::Result> hostile = readAndWait(url);
        QVERIFY(hostile);
        QCOMPARE(hostile->status, MediaReader::Status::Failed);
        QVERIFY(hostile->values == MediaTechnicalValues());
        const QStringList log = testsupport::takeLog();
        QVERIFY2(testsupport::logHasLine(log, url, QStringLiteral("catalogued without technical data")),
                 qPrintable(log.join('\n')));
        // The next file is read as usual, by a new helper where the old one had to go.
        const std::optional<MediaReader::Result> next =
            readAndWait(urlOf(MediaFixtures::checkedPath(MediaFixtures::Mkv)));
        QVERIFY(next);
        QCOMPARE(next->status, MediaReader::Status::Read);
        QCOMPARE(next->values.audioCount, 2);
    }

    void exhaustedMemoryIsCaughtInTheHelper()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("under the address sanitizer the helper has no address-space limit");
#endif
        // The allocation fails under the address-space limit, and the helper answers with what
        // MediaInfoLib threw instead of dying. The memory runs out after as many allocations as the
        // limit allows, however slowly a loaded machine makes them: no time limit ends the read first.
        MediaReader &reader = MediaReader::shared();
        reader.setLimits(MediaReader::Limits{600000, testLimits.memoryBytes, 600000});
        auto restore = qScopeGuard([&reader] { reader.setLimits(testLimits); });
        const QString url = urlOf(MediaFixtures::checkedPath(MediaFixtures::HugeEditListMp4));
        const std::optional<MediaReader::Result> result = readAndWait(url);
        QVERIFY(result);
        QCOMPARE(result->status, MediaReader::Status::Failed);
        const QStringList log = testsupport::takeLog();
        QVERIFY2(testsupport::logHasLine(log, url, QStringLiteral("bad_alloc")), qPrintable(log.join('\n')));
    }

    void abandonStopsAReadAtOnce()
    {
        // A limit far beyond the slow read: only the abandon can end it early.
        MediaReader &reader = MediaReader::shared();
        reader.setLimits(MediaReader::Limits{600000, testLimits.memoryBytes});
        const QString slow = urlOf(MediaFixtures::checkedPath(MediaFixtures::SlowMp4));
        const QString good = urlOf(MediaFixtures::checkedPath(MediaFixtures::Mkv));
        QList<std::shared_ptr<std::promise<MediaReader::Result>>> promises;
        QList<quint64> tickets;
        for (const QString &url : {slow, good, good}) {
            auto promise = std::make_shared<std::promise<MediaReader::Result>>();
            promises << promise;
            tickets << reader.read(url, [promise](const MediaReader::Result &r) { promise->set_value(r); });
        }
        QTRY_COMPARE_WITH_TIMEOUT(reader.fileBeingRead(), slow, 20000);
        reader.abandon(tickets[1]); // still queued: dropped unread
        reader.abandon(tickets[0]); // under way: its helper is killed
        auto outcome = [&](int i) {
            std::future<MediaReader::Result> f = promises[i]->get_future();
            return f.wait_for(std::chrono::seconds(60)) == std::future_status::ready
                       ? std::optional<MediaReader::Result>(f.get())
                       : std::nullopt;
        };
        const auto first = outcome(0), second = outcome(1), third = outcome(2);
        reader.setLimits(testLimits);
        QVERIFY(first && second && third);
        QCOMPARE(first->status, MediaReader::Status::Failed);
        QCOMPARE(second->status, MediaReader::Status::Failed);
        QCOMPARE(third->status, MediaReader::Status::Read);
        const QStringList log = testsupport::takeLog();
        QVERIFY2(testsupport::logHasLine(log, slow, QStringLiteral("given up")), qPrintable(log.join('\n')));
        QVERIFY(!testsupport::logHasLine(log, slow, QStringLiteral("took longer")));
    }

    // A read past its limit is logged with the file's address as it is, escapes and all, and with
    // the limit: nothing of the address is taken for a slot of the line.
    void aSlowReadIsLoggedWithItsWholeAddress()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = MediaFixtures::copy(MediaFixtures::SlowMp4, dir.path(),
                                                 QStringLiteral("Stall\nLine %1 (2001) <x>?.mp4"));
        QVERIFY(!path.isEmpty());
        const QString url = urlOf(path);
        QVERIFY2(url.contains(QStringLiteral("%0A")) && url.contains(QStringLiteral("%3C")), qPrintable(url));
        MediaReader &reader = MediaReader::shared();
        reader.setLimits(MediaReader::Limits{1500, testLimits.memoryBytes});
        auto restore = qScopeGuard([&reader] { reader.setLimits(testLimits); });
        const std::optional<MediaReader::Result> read = readAndWait(url);
        QVERIFY(read);
        QCOMPARE(read->status, MediaReader::Status::Failed);
        const QStringList log = testsupport::takeLog();
        QVERIFY2(log.contains(QStringLiteral("Reading ") + url +
                              QStringLiteral(" took longer than 1.5 s - catalogued without technical data")),
                 qPrintable(log.join(u'\n')));
    }

    void numberedSiblingsAreReadAlone()
    {
        // show05.ts among show01.ts to show40.ts answers what the same file gives on its own.
        QTemporaryDir alone, together;
        QVERIFY(alone.isValid() && together.isValid());
        const QString single =
            MediaFixtures::copy(MediaFixtures::Ts, alone.path(), QStringLiteral("show05.ts"));
        QVERIFY(!single.isEmpty());
        for (int i = 1; i <= 40; ++i)
            QVERIFY(!MediaFixtures::copy(MediaFixtures::Ts, together.path(),
                                         QStringLiteral("show%1.ts").arg(i, 2, 10, QLatin1Char('0')))
                         .isEmpty());
        const QString sibling = QDir(together.path()).filePath(QStringLiteral("show05.ts"));

        const std::optional<MediaReader::Result> expected = readAndWait(urlOf(single));
        const std::optional<MediaReader::Result> actual = readAndWait(urlOf(sibling));
        QVERIFY(expected && actual);
        QCOMPARE(actual->status, MediaReader::Status::Read);
        QCOMPARE(actual->values.duration, expected->values.duration);
        QVERIFY(actual->values == expected->values);

        QRVMediaInfoSession session(sibling);
        QVERIFY(session.isOpen());
        QCOMPARE(session.wrapper().getGeneralNumberValue(QStringLiteral("FileSize")),
                 QFileInfo(sibling).size());
    }

    // Starting a helper costs what it loads: libavformat's libraries wait for the first AV read.
    void aHelperLoadsLibavformatForItsFirstAVRead()
    {
        MediaReader::shared().setLimits(testLimits); // a fresh helper for the next read
        QVERIFY(readAndWait(urlOf(MediaFixtures::checkedPath(MediaFixtures::Mkv))));
        const QList<pid_t> helpers = helperProcesses();
        QCOMPARE(helpers.size(), 1);
        const auto mapsLibavformat = [pid = helpers.first()] {
            QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
            return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libavformat");
        };
        QVERIFY(!mapsLibavformat());
        const std::optional<MediaReader::Result> asset =
            readAndWait(urlOf(MediaFixtures::checkedPath(MediaFixtures::Mp4)), mediareader::Kind::AV);
        QVERIFY(asset);
        QCOMPARE(asset->status, MediaReader::Status::Read);
        QCOMPARE(helperProcesses(), helpers);
        QVERIFY(mapsLibavformat());
    }

    void anUnusableHelperFailsEveryReadAndSaysSoOnce_data()
    {
        QTest::addColumn<QByteArray>("script"); // the helper's text; empty: no file at all
        QTest::addColumn<bool>("executable");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << QByteArray() << true << "could not be started"
                                 << "No such file or directory";
        QTest::newRow("not executable") << QByteArray("#!/bin/sh\n") << false << "could not be started"
                                        << "Permission denied";
        QTest::newRow("exits at once") << QByteArray("#!/bin/sh\nexit 127\n") << true << "is not working"
                                       << "exit code 127";
    }

    void anUnusableHelperFailsEveryReadAndSaysSoOnce()
    {
        QFETCH(QByteArray, script);
        QFETCH(bool, executable);
        QFETCH(QString, message);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString helper = dir.filePath(QStringLiteral("cinetrove-mediareader"));
        if (!script.isEmpty()) {
            QCOMPARE(writeHelperFile(dir.path(), script, executable), helper);
        }
        QObject observer;
        std::atomic<int> told{0};
        QVariantMap notice;
        NotificationCenter::defaultCenter()->addObserver(
            QLatin1String(MediaReader::notWorkingNotification), &observer,
            [&](const Notification &n) {
                if (told++ == 0)
                    notice = n.userInfo;
            },
            NotificationCenter::Delivery::PostingThread);

        MediaReader &reader = MediaReader::shared();
        MediaReader::setProgramPath(helper);
        reader.setLimits(testLimits); // the running helper goes; the next one cannot work
        // Never read in this process: every file fails, whichever reader it asks for.
        const QString mkv = urlOf(MediaFixtures::checkedPath(MediaFixtures::Mkv));
        const QString mp4 = urlOf(MediaFixtures::checkedPath(MediaFixtures::Mp4));
        QList<MediaReader::Status> statuses;
        for (int i = 0; i < MediaReader::startFailuresToTell + 2; ++i) {
            const std::optional<MediaReader::Result> result =
                i % 2 ? readAndWait(mp4, mediareader::Kind::AV) : readAndWait(mkv);
            statuses << (result ? result->status : MediaReader::Status::Read);
        }
        MediaReader::setProgramPath(QString());
        reader.forgetFailures(); // as a new scan does
        const std::optional<MediaReader::Result> afterwards = readAndWait(mkv);

        QCOMPARE(statuses, QList<MediaReader::Status>(MediaReader::startFailuresToTell + 2,
                                                      MediaReader::Status::Failed));
        QCOMPARE(told.load(), 1);
        QVERIFY2(notice.value(QStringLiteral("message")).toString().contains(message),
                 qPrintable(notice.value("message").toString()));
        QVERIFY2(notice.value(QStringLiteral("reason")).toString().contains(reason),
                 qPrintable(notice.value("reason").toString()));
        const QStringList log = testsupport::takeLog();
        QVERIFY2(testsupport::logHasLine(log, mkv, reason), qPrintable(log.join('\n')));
        QVERIFY(afterwards);
        QCOMPARE(afterwards->status, MediaReader::Status::Read);
    }

    // A helper that does not get ready, or ends as it starts, holds neither a give-up nor a scan:
    // an abandon during its start returns at once, and once it is known not to work the remaining
    // files fail at once, without a helper, until a new scan tries again.
    void aBrokenHelperHoldsNothingUp_data()
    {
        QTest::addColumn<QByteArray>("behaviour"); // the script's last line
        QTest::addColumn<QString>("reason");
        QTest::newRow("never ready") << QByteArray("exec sleep 60") << "did not get ready";
        QTest::newRow("exits 127") << QByteArray("exit 127") << "exit code 127";
        QTest::newRow("crashes") << QByteArray("kill -SEGV $$") << "killed by signal 11";
    }

    void aBrokenHelperHoldsNothingUp()
    {
        QFETCH(QByteArray, behaviour);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString starts = dir.filePath(QStringLiteral("starts"));
        const QString helper =
            writeHelperFile(dir.path(), "#!/bin/sh\necho started >> '" + QFile::encodeName(starts) + "'\n" +
                                            behaviour + "\n");
        QVERIFY(!helper.isEmpty());
        const auto startCount = [starts] {
            QFile file(starts);
            return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : 0;
        };
        NoticeRecorder notices;
        MediaReader &reader = MediaReader::shared();
        auto restore = qScopeGuard([] { QVERIFY(restoreTheBuiltHelper()); });
        MediaReader::setProgramPath(helper);
        const QString mkv = urlOf(MediaFixtures::checkedPath(MediaFixtures::Mkv));

        // A scan of a few files: each start waits the ready limit at most, and once the helper is
        // known not to work no other starts.
        reader.setLimits(MediaReader::Limits{600000, testLimits.memoryBytes, 1000});
        reader.forgetFailures();
        std::vector<std::future<MediaReader::Result>> reads;
        for (int i = 0; i < MediaReader::startFailuresToTell + 3; ++i) {
            auto each = std::make_shared<std::promise<MediaReader::Result>>();
            reads.push_back(each->get_future());
            reader.read(mkv, [each](const MediaReader::Result &r) { each->set_value(r); });
        }
        for (std::future<MediaReader::Result> &read : reads) {
            QVERIFY(read.wait_for(std::chrono::seconds(5)) == std::future_status::ready);
            QCOMPARE(read.get().status, MediaReader::Status::Failed);
        }
        QCOMPARE(startCount(), MediaReader::startFailuresToTell);
        const QList<QVariantMap> told = notices.taken();
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().value(QStringLiteral("reason")).toString().contains(reason),
                 qPrintable(told.first().value(QStringLiteral("reason")).toString()));
        const QStringList log = testsupport::takeLog();
        QCOMPARE(log.filter(QStringLiteral("catalogued without technical data")).size(),
                 qsizetype(reads.size()));

        // The next scan tries the helper again, and tells again that it does not work.
        reader.forgetFailures();
        QVERIFY(readAndWait(mkv));
        QCOMPARE(startCount(), MediaReader::startFailuresToTell + 1);
        QCOMPARE(notices.taken().size(), 1);

        // Given up while a helper starts: limits far beyond what the test waits, so only the
        // abandon can end the read in time.
        QVERIFY(restoreTheBuiltHelper());
        MediaReader::setProgramPath(helper);
        reader.setLimits(MediaReader::Limits{600000, testLimits.memoryBytes, 600000});
        QFile::remove(starts);
        // ... ahead of the reads,
        reader.prepare();
        QTRY_VERIFY_WITH_TIMEOUT(startCount() == 1, 5000);
        auto promise = std::make_shared<std::promise<MediaReader::Result>>();
        std::future<MediaReader::Result> given = promise->get_future();
        const quint64 ticket =
            reader.read(mkv, [promise](const MediaReader::Result &r) { promise->set_value(r); });
        reader.abandon(ticket);
        QVERIFY(given.wait_for(std::chrono::seconds(1)) == std::future_status::ready);
        QCOMPARE(given.get().status, MediaReader::Status::Failed);

        // ... and for the read itself.
        promise = std::make_shared<std::promise<MediaReader::Result>>();
        given = promise->get_future();
        const int before = startCount();
        const quint64 own =
            reader.read(mkv, [promise](const MediaReader::Result &r) { promise->set_value(r); });
        QTRY_VERIFY_WITH_TIMEOUT(startCount() > before ||
                                     given.wait_for(std::chrono::seconds(0)) == std::future_status::ready,
                                 5000);
        reader.abandon(own);
        QVERIFY(given.wait_for(std::chrono::seconds(1)) == std::future_status::ready);
        QCOMPARE(given.get().status, MediaReader::Status::Failed);
    }

    // A helper whose libavformat reader cannot be loaded says so once and goes on reading the
    // other formats, without a new helper for every MP4.
    void aHelperWithoutItsAVReaderSaysSoOnceAndGoesOn_data()
    {
        QTest::addColumn<QByteArray>("module"); // the module file's bytes; empty: no file at all
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("not a library") << QByteArray("\x7f"
                                                     "ELF but nothing more");
    }

    void aHelperWithoutItsAVReaderSaysSoOnceAndGoesOn()
    {
        QFETCH(QByteArray, module);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        if (!module.isEmpty()) {
            QFile file(dir.filePath(QLatin1String(mediareader::avModuleName)));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(module) == module.size());
        }
        NoticeRecorder notices;
        auto restore = qScopeGuard([] { QVERIFY(restoreTheBuiltHelper()); });
        QVERIFY(switchToACopyOfTheBuiltHelper(dir.path()));
        const QString mkv = urlOf(MediaFixtures::checkedPath(MediaFixtures::Mkv));
        const QString mp4 = urlOf(MediaFixtures::checkedPath(MediaFixtures::Mp4));
        QVERIFY(readAndWait(mkv));
        const QList<pid_t> helpers = helperProcesses();
        QCOMPARE(helpers.size(), 1);
        for (const QString &url : {mp4, mkv, mp4}) {
            const bool av = url == mp4;
            const std::optional<MediaReader::Result> result =
                readAndWait(url, av ? mediareader::Kind::AV : mediareader::Kind::MediaInfo);
            QVERIFY(result);
            QCOMPARE(result->status, av ? MediaReader::Status::Failed : MediaReader::Status::Read);
        }
        QCOMPARE(helperProcesses(), helpers);
        const QList<QVariantMap> told = notices.taken();
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().value(QStringLiteral("message")).toString().contains(QStringLiteral("MP4")),
                 qPrintable(told.first().value(QStringLiteral("message")).toString()));
        QVERIFY2(told.first()
                     .value(QStringLiteral("reason"))
                     .toString()
                     .contains(QLatin1String(mediareader::avModuleName)),
                 qPrintable(told.first().value(QStringLiteral("reason")).toString()));
        const QStringList log = testsupport::takeLog();
        QCOMPARE(log.filter(QStringLiteral("could not be loaded")).size(), 2);
    }

    // What the helper says of a file it does not recognise names the file with its control
    // characters escaped, as every log line does.
    void aFileNotRecognisedIsNamedEscaped()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("Bad\n[forged] line\x7F\u0085.mp4"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("not a movie at all") > 0);
        file.close();
        const std::optional<MediaReader::Result> result = readAndWait(urlOf(path), mediareader::Kind::AV);
        QVERIFY(result);
        QCOMPARE(result->status, MediaReader::Status::NotRecognised);
        QVERIFY2(result->error.contains(QStringLiteral("Bad\\x0A[forged] line\\x7F\\xC2\\x85.mp4")),
                 qPrintable(result->error));
        QVERIFY2(!result->error.contains(QLatin1Char('\n')), qPrintable(result->error));
    }

    // A libavformat reader put back is used at the next scan, by the helper that could not load it.
    void aReaderModulePutBackIsUsedAtTheNextScan()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString module =
            QFileInfo(MediaReader::programPath()).dir().filePath(QLatin1String(mediareader::avModuleName));
        NoticeRecorder notices;
        auto restore = qScopeGuard([] { QVERIFY(restoreTheBuiltHelper()); });
        QVERIFY(switchToACopyOfTheBuiltHelper(dir.path()));
        const QString mp4 = urlOf(MediaFixtures::checkedPath(MediaFixtures::Mp4));
        std::optional<MediaReader::Result> result = readAndWait(mp4, mediareader::Kind::AV);
        QVERIFY(result);
        QCOMPARE(result->status, MediaReader::Status::Failed);
        QCOMPARE(notices.taken().size(), 1);

        QVERIFY(QFile::copy(module, dir.filePath(QLatin1String(mediareader::avModuleName))));
        MediaReader::shared().forgetFailures(); // as the next scan does
        result = readAndWait(mp4, mediareader::Kind::AV);
        QVERIFY(result);
        QCOMPARE(result->status, MediaReader::Status::Read);
        QVERIFY(notices.taken().isEmpty());
    }

    // A helper started through a wrapper that does not exec it at once: it reads as the helper
    // itself does, and a give-up during its start returns at once (well inside the ready limit)
    // and leaves nothing of it running.
    void aWrappedHelperHoldsNoGiveUp_data()
    {
        QTest::addColumn<QByteArray>("run"); // how the wrapper runs the helper after its sleep
        QTest::newRow("execs it") << QByteArray("exec");
        QTest::newRow("runs it as its child") << QByteArray();
    }

    void aWrappedHelperHoldsNoGiveUp()
    {
        QFETCH(QByteArray, run);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const ScriptProcesses left{dir.filePath(QStringLiteral("pids"))};
        const auto wrapper = [&](const char *seconds) {
            return writeScriptHelper(dir.path(), QByteArray("sleep ") + seconds + " &\necho $! >> PIDS",
                                     "wait $!\n" + run + " '" +
                                         QFile::encodeName(MediaReader::programPath()) + "' \"$@\"");
        };
        auto restore = qScopeGuard([] { QVERIFY(restoreTheBuiltHelper()); });
        const QString mkv = urlOf(MediaFixtures::checkedPath(MediaFixtures::Mkv));

        MediaReader &reader = MediaReader::shared();
        MediaReader::setProgramPath(wrapper("0.2"));
        reader.setLimits(testLimits);
        reader.forgetFailures();
        const std::optional<MediaReader::Result> read = readAndWait(mkv);
        QVERIFY(read);
        QCOMPARE(read->status, MediaReader::Status::Read);

        QFile::remove(left.pidsFile);
        QVERIFY(!wrapper("60").isEmpty());
        reader.setLimits(MediaReader::Limits{600000, testLimits.memoryBytes, 5000});
        auto promise = std::make_shared<std::promise<MediaReader::Result>>();
        std::future<MediaReader::Result> given = promise->get_future();
        const quint64 ticket =
            reader.read(mkv, [promise](const MediaReader::Result &r) { promise->set_value(r); });
        QTRY_COMPARE_WITH_TIMEOUT(pidsIn(left.pidsFile).size(), 2, 5000); // the wrapper and its sleep
        reader.abandon(ticket);
        QVERIFY(given.wait_for(std::chrono::seconds(1)) == std::future_status::ready);
        QCOMPARE(given.get().status, MediaReader::Status::Failed);
        QTRY_VERIFY_WITH_TIMEOUT(noneRuns(pidsIn(left.pidsFile)), 1000);
    }

    // A stop drops the helper asked for ahead of the reads: one still starting goes, and no
    // other is started for the collect operations made before the stop.
    void aStopStartsNoHelper()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const ScriptProcesses left{dir.filePath(QStringLiteral("pids"))};
        const QString helper = writeScriptHelper(dir.path(), QByteArray(), "exec sleep 60");
        QVERIFY(!helper.isEmpty());
        auto restore = qScopeGuard([] { QVERIFY(restoreTheBuiltHelper()); });
        MediaReader::setProgramPath(helper);
        MediaReader::shared().setLimits(MediaReader::Limits{600000, testLimits.memoryBytes, 600000});
        MediaReader::shared().forgetFailures();

        // Each collect operation asks for a helper as it is made, while the walk goes on.
        const QString mkv = urlOf(MediaFixtures::checkedPath(MediaFixtures::Mkv));
        auto first = std::make_shared<QRVCollectDataOperation>(mkv, nullptr, QString(), "en", "en");
        QTRY_COMPARE_WITH_TIMEOUT(pidsIn(left.pidsFile).size(), 1, 5000);
        auto second = std::make_shared<QRVCollectDataOperation>(mkv, nullptr, QString(), "en", "en");
        first->cancel();
        second->cancel();
        QTRY_VERIFY_WITH_TIMEOUT(noneRuns(pidsIn(left.pidsFile)), 1000);
        QTest::qWait(300);
        QCOMPARE(pidsIn(left.pidsFile).size(), 1);
    }

    // No helper outlives the program: a program that ends while its helper starts leaves
    // nothing of it running, whether the helper was its own script or a wrapper's child.
    void noHelperOutlivesTheProgram_data()
    {
        QTest::addColumn<QByteArray>("first"); // before the script says it has started
        QTest::addColumn<QByteArray>("last");
        QTest::addColumn<int>("processes");
        QTest::newRow("never ready") << QByteArray() << QByteArray("exec sleep 60") << 1;
        QTest::newRow("a wrapper's child never ready")
            << QByteArray("sleep 60 &\necho $! >> PIDS") << QByteArray("wait") << 2;
    }

    void noHelperOutlivesTheProgram()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, last);
        QFETCH(int, processes);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const ScriptProcesses left{dir.filePath(QStringLiteral("pids"))};
        const QString helper = writeScriptHelper(dir.path(), first, last);
        QVERIFY(!helper.isEmpty());
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QLatin1String(endingProgramHelper), helper);
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(pidsIn(left.pidsFile).size(), processes);
        QTRY_VERIFY_WITH_TIMEOUT(noneRuns(pidsIn(left.pidsFile)), 1000);
    }

    // A helper beside the program that cannot run is named, with what is wrong with it.
    void anInstalledHelperThatCannotRunIsNamed_data()
    {
        QTest::addColumn<QString>("place"); // where the file lies, from the program's folder
        QTest::addColumn<bool>("executable");
        QTest::addColumn<QString>("reason");
        QTest::newRow("none") << QString() << false
                              << "cinetrove-mediareader was not found beside the program";
        QTest::newRow("beside, not executable")
            << "bin" << false << "/bin/cinetrove-mediareader is not executable";
        QTest::newRow("in libexec, not executable")
            << "libexec" << false << "/libexec/cinetrove-mediareader is not executable";
        QTest::newRow("beside, executable") << "bin" << true << QString();
    }

    void anInstalledHelperThatCannotRunIsNamed()
    {
        QFETCH(QString, place);
        QFETCH(bool, executable);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString bin = dir.filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(bin) && QDir().mkpath(dir.filePath(QStringLiteral("libexec"))));
        const QString helper = dir.filePath(place + QStringLiteral("/cinetrove-mediareader"));
        if (!place.isEmpty()) {
            QCOMPARE(writeHelperFile(dir.filePath(place), QByteArray(), executable), helper);
        }
        QString whyNot;
        const QString found = MediaReader::installedProgram(bin, &whyNot);
        QCOMPARE(found, executable ? helper : QString());
        if (!executable)
            QCOMPARE(whyNot, (place.isEmpty() ? QString() : dir.path()) + reason);
    }

    void helperIsFoundOnlyWhereItIsNamedOrInstalled_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<bool>("found");
        QTest::newRow("nothing named: not in the build tree") << QString() << false;
        QTest::newRow("named") << QString::fromLocal8Bit(qgetenv(MediaReader::programVariable)) << true;
        QTest::newRow("named, not there") << QStringLiteral("/nonexistent/cinetrove-mediareader") << false;
    }

    void helperIsFoundOnlyWhereItIsNamedOrInstalled()
    {
        QFETCH(QString, variable);
        QFETCH(bool, found);
        const QByteArray saved = qgetenv(MediaReader::programVariable);
        QVERIFY(!saved.isEmpty());
        if (variable.isEmpty())
            qunsetenv(MediaReader::programVariable);
        else
            qputenv(MediaReader::programVariable, variable.toLocal8Bit());
        const QString path = MediaReader::programPath();
        qputenv(MediaReader::programVariable, saved);
        QCOMPARE(path, found ? variable : QString());
    }

    void aHelperThatEndsWhileIdleIsReaped()
    {
        QVERIFY(readAndWait(urlOf(MediaFixtures::checkedPath(MediaFixtures::Mkv))));
        const QList<pid_t> helpers = helperProcesses();
        QCOMPARE(helpers.size(), 1);
        QCOMPARE(::kill(helpers.first(), SIGKILL), 0);
        // Reaped: its process entry goes (a zombie keeps it, in state Z).
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(helpers.first())), 10000);
        const std::optional<MediaReader::Result> next =
            readAndWait(urlOf(MediaFixtures::checkedPath(MediaFixtures::Mkv)));
        QVERIFY(next);
        QCOMPARE(next->status, MediaReader::Status::Read);
    }
};

int main(int argc, char **argv)
{
    const QString endingHelper = qEnvironmentVariable(endingProgramHelper);
    if (!endingHelper.isEmpty())
        return startAHelperAndEnd(endingHelper);
    QCoreApplication app(argc, argv);
    TstMediaReader test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_mediareader.moc"
