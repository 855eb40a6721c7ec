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

#include <future>

using testsupport::MediaFixtures;

Q_DECLARE_METATYPE(MediaFixtures::Kind)

namespace {

// Limits small enough that a hostile file fails fast, far above what a sound fixture needs.
const MediaReader::Limits testLimits{8000, qint64(256) << 20};

QString urlOf(const QString &path)
{
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

// Reads through the shared reader and waits for the completion (at most two minutes).
std::optional<MediaReader::Result> readAndWait(const QString &url)
{
    auto promise = std::make_shared<std::promise<MediaReader::Result>>();
    std::future<MediaReader::Result> future = promise->get_future();
    MediaReader::shared().read(url, [promise](const MediaReader::Result &r) { promise->set_value(r); });
    if (future.wait_for(std::chrono::minutes(2)) != std::future_status::ready)
        return std::nullopt;
    return future.get();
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
        QTest::addColumn<qint64>("audioCount");
        QTest::newRow("mkv") << MediaFixtures::Mkv << qint64(2);
        QTest::newRow("m4v") << MediaFixtures::M4v << qint64(1);
        QTest::newRow("mp4") << MediaFixtures::Mp4 << qint64(2);
        QTest::newRow("mov") << MediaFixtures::Mov << qint64(1);
        QTest::newRow("ts") << MediaFixtures::Ts << qint64(1);
    }

    void sameValuesAsInProcess()
    {
        QFETCH(MediaFixtures::Kind, kind);
        QFETCH(qint64, audioCount);
        const QString url = urlOf(MediaFixtures::checkedPath(kind));
        const mediareader::Answer local = mediareader::readFile(url);
        QCOMPARE(local.status, mediareader::Status::Read);
        const std::optional<MediaReader::Result> remote = readAndWait(url);
        QVERIFY(remote);
        QCOMPARE(remote->status, MediaReader::Status::Read);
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
        QVERIFY(mediareader::decodeAnswer(mediareader::encodeAnswer(answer), &decoded));
        QCOMPARE(decoded.status, answer.status);
        QVERIFY(decoded.values == v);

        QByteArray cut = mediareader::encodeAnswer(answer);
        cut.chop(3);
        QVERIFY(!mediareader::decodeAnswer(cut, &decoded));
        QVERIFY(!mediareader::decodeAnswer(QByteArray("\x07", 1), &decoded));
        QVERIFY(!mediareader::decodeAnswer(QByteArray(), &decoded));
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

    void withoutTheHelperFilesAreReadInProcess()
    {
        MediaReader &reader = MediaReader::shared();
        MediaReader::setProgramPath(QStringLiteral("/nonexistent/cinetrove-mediareader"));
        reader.setLimits(testLimits); // the running helper goes; the next one cannot start
        const std::optional<MediaReader::Result> result =
            readAndWait(urlOf(MediaFixtures::checkedPath(MediaFixtures::Mkv)));
        MediaReader::setProgramPath(QString());
        QVERIFY(result);
        QCOMPARE(result->status, MediaReader::Status::Read);
        QCOMPARE(result->values.audioCount, 2);
        const QStringList log = testsupport::takeLog();
        QVERIFY2(log.filter(QStringLiteral("read in this process")).size() == 1, qPrintable(log.join('\n')));
    }
};

QTEST_GUILESS_MAIN(TstMediaReader)
#include "tst_mediareader.moc"
