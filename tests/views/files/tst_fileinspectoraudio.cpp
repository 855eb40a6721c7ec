#include "core/Audio.h"
#include "core/File.h"
#include "platform/UserDefaults.h"
#include "resources/Resources.h"
#include "scanning/QRVScan.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/FakeTmdb.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/TempHome.h"
#include "tests/support/scan/CatalogScan.h"
#include "views/files/QRVFileInspector.h"

#include <QDir>
#include <QTest>

using testsupport::MediaFixtures;

Q_DECLARE_METATYPE(MediaFixtures::Kind)

// The Files inspector's audio line tells the codec the catalog keeps for a track, whichever
// reader read the file: the same ffmpeg-made AAC track in an MP4 or M4V (libavformat) and in a
// Matroska file (MediaInfoLib) reads as its AAC codec, its one channel in the singular, and its
// undetermined language as none.
class TestFileInspectorAudio : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!MediaFixtures::ffmpegAvailable())
            QSKIP("ffmpeg is needed to make the media fixtures");
        QVERIFY(m_home.isValid());
        resources::init();
        QVERIFY(m_server.isListening());
        testsupport::serveTmdbFrom(m_server, QStringLiteral("testkey"));
        UserDefaults::standard()->setBool(QStringLiteral("subtitlesScanExternalFiles"), false);
    }

    void sameTrackReadsTheSameThroughEitherReader_data()
    {
        QTest::addColumn<MediaFixtures::Kind>("fixture");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("codec"); // as each reader names it
        QTest::newRow("mp4, libavformat") << MediaFixtures::AacMp4 << "Tone.mp4"
                                          << "AAC";
        QTest::newRow("m4v, libavformat") << MediaFixtures::AacM4v << "Tone.m4v"
                                          << "AAC";
        QTest::newRow("mkv, MediaInfoLib") << MediaFixtures::AacMkv << "Tone.mkv"
                                           << "AAC LC";
    }

    void sameTrackReadsTheSameThroughEitherReader()
    {
        QFETCH(MediaFixtures::Kind, fixture);
        QFETCH(QString, name);
        QFETCH(QString, codec);
        const QString root =
            m_home.filePath(QStringLiteral("Tones-") + QLatin1String(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(root));
        QVERIFY2(!MediaFixtures::copy(fixture, root, name).isEmpty(),
                 qPrintable(MediaFixtures::errorString()));
        testsupport::CatalogScan run;
        QVERIFY2(run.open(m_home.filePath(name + QStringLiteral(".db3"))), qPrintable(run.error()));
        run.scan()->addLocationWithURL(root);
        QVERIFY(run.waitForEnds(1));
        const QList<File *> files = run.catalog().all<File>(QStringLiteral("name==%@"), {name});
        QCOMPARE(files.size(), 1);
        File *file = files.first();
        QCOMPARE(file->file_audios().size(), 1);
        const Audio *audio = file->file_audios().first();
        QCOMPARE(audio->audioCodec(), codec);
        QCOMPARE(audio->audioLanguage__String(), QString());
        QCOMPARE(file->mainAudioFormat(), codec);

        QRVFileInspector inspector;
        inspector.setFile(file, QRVSubtitleSettings());
        const QString line = inspector.valueText(QStringLiteral("Audio/Tracks"));
        QVERIFY2(line.startsWith(codec + QStringLiteral(" \u00B7 1 channel")), qPrintable(line));
        // One channel reads in the singular, whichever reader read it.
        QCOMPARE(audio->audioChannels__String(), QStringLiteral("1 channel"));
        QVERIFY2(!line.contains(QStringLiteral("1 channels")), qPrintable(line));
        run.close();
    }

private:
    testsupport::TempHome m_home;
    testsupport::FakeHttpServer m_server;
};

QTEST_MAIN(TestFileInspectorAudio)
#include "tst_fileinspectoraudio.moc"
