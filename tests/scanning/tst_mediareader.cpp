#include "platform/NotificationCenter.h"
#include "scanning/MediaReader.h"
#include "scanning/MediaReaderProtocol.h"
#include "scanning/QRVMediaInfoWrapper.h"
#include "tests/support/LogRecorder.h"
#include "tests/support/MediaFixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QUrl>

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
        // MediaInfoLib threw instead of dying.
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
            QFile file(helper);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(script) == script.size());
            file.close();
            QVERIFY(file.setPermissions(executable ? QFile::ReadOwner | QFile::ExeOwner : QFile::ReadOwner));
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

QTEST_GUILESS_MAIN(TstMediaReader)
#include "tst_mediareader.moc"
