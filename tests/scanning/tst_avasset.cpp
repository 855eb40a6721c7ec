/*
 * Loads media files into a QRVAVAsset and checks the tracks, metadata and error text that come
 * out. The fixtures are made by ffmpeg, so without it the whole class is skipped. Tests of good
 * files go through the private helper load(), which prints why a fixture or a load failed; tests
 * of bad files call QRVAVAssetReader::load directly, because there the failure is the expected
 * result. Functions ending in _data fill the rows for the function of the same name, and a row's
 * columns must match the QFETCH lines there in name and type. The last tests follow crafted file
 * names through the escaping and into the readers' error texts.
 */
#include "mediadata/LoggedName.h"
#include "mediaread/Mp4TagReader.h"
#include "mediaread/QRVAVAssetReader.h"
#include "tests/support/MediaFixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <algorithm>

#include <sys/stat.h>

using testsupport::MediaFixtures;
using Type = QRVAVTrack::Type;

// QTest columns need a type known to the meta-type system; without this the fixture kind could not
// be a column or be read back with QFETCH.
Q_DECLARE_METATYPE(MediaFixtures::Kind)

class TstAVAsset : public QObject {
    Q_OBJECT

private:
    // Returns false when either the fixture could not be made or the reader refused it. The reason
    // goes out as a warning, since the QVERIFY around the call shows just the expression that
    // failed.
    bool load(QRVAVAsset &asset, MediaFixtures::Kind kind)
    {
        const QString path = MediaFixtures::path(kind);
        // An empty path is how the fixture maker reports failure; its reason is in errorString().
        if (path.isEmpty()) {
            qWarning("fixture failed: %s", qPrintable(MediaFixtures::errorString()));
            return false;
        }
        if (!QRVAVAssetReader::load(path, &asset)) {
            qWarning("load failed: %s", qPrintable(asset.errorString()));
            return false;
        }
        return true;
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase() skips the test functions of the class too, so no test needs its
        // own check for ffmpeg.
        if (!MediaFixtures::ffmpegAvailable())
            QSKIP("ffmpeg is needed to make the media fixtures");
    }

    void tracks_data()
    {
        QTest::addColumn<MediaFixtures::Kind>("fixture");
        QTest::addColumn<int>("videos");
        QTest::addColumn<int>("audios");
        QTest::addColumn<int>("subtitles");
        QTest::addColumn<QString>("videoCodec");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<double>("frameRate");
        QTest::addColumn<QStringList>("audioCodecs");
        QTest::addColumn<QList<int>>("channels");
        QTest::addColumn<QStringList>("layouts");
        QTest::addColumn<QStringList>("audioLanguages");
        QTest::addColumn<QStringList>("subtitleLanguages");
        // The expected count of one video track is the proof for the cover art: a picture taken
        // for a track would make it two.
        QTest::newRow("m4v, cover art skipped")
            << MediaFixtures::M4v << 1 << 1 << 1 << "H.264" << 320 << 180 << 25.0 << QStringList{"AAC"}
            << QList<int>{2} << QStringList{"Stereo"} << QStringList{"eng"} << QStringList{"ger"};
        // The lists run in track order and belong together by index: track 0 is AAC with 2
        // channels in English, track 1 is AC3 with 6 channels, shown as "5.1", in Spanish.
        QTest::newRow("mp4") << MediaFixtures::Mp4 << 1 << 2 << 0 << "H.264" << 320 << 136 << 24.0
                             << QStringList{"AAC", "AC3"} << QList<int>{2, 6} << QStringList{"Stereo", "5.1"}
                             << QStringList{"eng", "spa"} << QStringList{};
        // A track without a language is expected as one empty string, not as an empty list,
        // because tracks() reads one language entry for each audio track.
        QTest::newRow("mov") << MediaFixtures::Mov << 1 << 1 << 0 << "MPEG-4 Visual" << 320 << 240 << 25.0
                             << QStringList{"PCM"} << QList<int>{1} << QStringList{"Mono"} << QStringList{""}
                             << QStringList{};
        // The codec names have to come out the same as for MP4 although this container stores no
        // four-character codes.
        QTest::newRow("mkv, no fourcc in the container")
            << MediaFixtures::Mkv << 1 << 2 << 1 << "H.264" << 320 << 240 << 25.0 << QStringList{"AAC", "AC3"}
            << QList<int>{2, 6} << QStringList{"Stereo", "5.1"} << QStringList{"eng", "ger"}
            << QStringList{"fre"};
    }

    void tracks()
    {
        QFETCH(MediaFixtures::Kind, fixture);
        QFETCH(int, videos);
        QFETCH(int, audios);
        QFETCH(int, subtitles);
        QFETCH(QString, videoCodec);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(double, frameRate);
        QFETCH(QStringList, audioCodecs);
        QFETCH(QList<int>, channels);
        QFETCH(QStringList, layouts);
        QFETCH(QStringList, audioLanguages);
        QFETCH(QStringList, subtitleLanguages);

        QRVAVAsset asset;
        QVERIFY(load(asset, fixture));
        // The length is given a margin, because containers round it to whole frames or packets:
        // 1.04 seconds passes, 1.2 does not.
        QVERIFY2(asset.durationSeconds() > 0.9 && asset.durationSeconds() < 1.2,
                 qPrintable(QString::number(asset.durationSeconds())));
        const QList<QRVAVTrack> v = asset.tracksOfType(Type::Video);
        // A failed QCOMPARE leaves the function, so this count also guards v[0] below. A row with
        // no video track would need a check of its own.
        QCOMPARE(v.size(), videos);
        QCOMPARE(QRVAVAsset::nameForFourCC(v[0].mediaSubType), videoCodec);
        QCOMPARE(v[0].width, width);
        QCOMPARE(v[0].height, height);
        // QCOMPARE compares doubles with a small relative tolerance, so a rate computed from a
        // fraction may differ from 25.0 in the last digits.
        QCOMPARE(v[0].nominalFrameRate, frameRate);
        QCOMPARE(v[0].bitsPerComponent, 8);
        const QList<QRVAVTrack> a = asset.tracksOfType(Type::Audio);
        // Guards the indexing in the loop: once the sizes agree, a[i] exists for each i, provided
        // the row lists as many codecs, channels, layouts and languages.
        QCOMPARE(a.size(), audios);
        for (int i = 0; i < audios; ++i) {
            QCOMPARE(QRVAVAsset::nameForFourCC(a[i].mediaSubType), audioCodecs[i]);
            QCOMPARE(a[i].channels, channels[i]);
            QCOMPARE(a[i].channelLayoutName, layouts[i]);
            QCOMPARE(a[i].languageCode, audioLanguages[i]);
            QVERIFY(a[i].sampleRate == 48000 || a[i].sampleRate == 44100);
        }
        const QList<QRVAVTrack> s = asset.tracksOfType(Type::Subtitle);
        QCOMPARE(s.size(), subtitles);
        for (int i = 0; i < subtitles; ++i)
            QCOMPARE(s[i].languageCode, subtitleLanguages[i]);
        QVERIFY(asset.tracksOfType(Type::ClosedCaption).isEmpty());
    }

    void mp4TrackDetails()
    {
        QRVAVAsset asset;
        QVERIFY(load(asset, MediaFixtures::Mp4));
        const QRVAVTrack video = asset.tracksOfType(Type::Video).first();
        // The raw code is compared here, while tracks() compares the name made from it; "hvc1" and
        // "hev1" show that two codes can share one name.
        QCOMPARE(video.mediaSubType, QRVAVAsset::fourCC("avc1"));
        QCOMPARE(video.trackID, 1);
        QVERIFY(video.estimatedDataRate > 0);
        QCOMPARE(video.depth, 24); // the sample description's depth field, as the container states it
        // The second audio track is the AC3 one, in the order given by the mp4 row of
        // tracks_data().
        const QRVAVTrack ac3 = asset.tracksOfType(Type::Audio).at(1);
        QCOMPARE(ac3.mediaSubType, QRVAVAsset::fourCC("ac-3"));
        // 448 kbit/s in bits per second, compared exactly, while the video rate above is just
        // required to be known.
        QCOMPARE(ac3.estimatedDataRate, 448000);
        // Compressed audio has no fixed sample size and reports 0; the PCM track below reports its
        // 16 bits.
        QCOMPARE(ac3.bitsPerChannel, 0);
        // The lambda returns a default track when the load fails, so first() is not called on an
        // empty list. QVERIFY cannot be used inside it, as that macro returns without a value.
        const QRVAVTrack pcm = [this] {
            QRVAVAsset mov;
            return load(mov, MediaFixtures::Mov) ? mov.tracksOfType(Type::Audio).first() : QRVAVTrack();
        }();
        QCOMPARE(pcm.bitsPerChannel, 16);
    }

    void m4vMetadata()
    {
        QRVAVAsset asset;
        QVERIFY(load(asset, MediaFixtures::M4v));
        // Guards the dereference in the next line: a missing item gives a test failure instead of
        // a crash.
        QVERIFY(asset.commonItem("title"));
        QCOMPARE(asset.commonItem("title")->stringValue, QStringLiteral("Pilot – Ünïcode"));
        QCOMPARE(asset.commonItem("albumName")->stringValue, QStringLiteral("Album Name"));
        // Just the fixed start is compared; what follows it is the number of the installed
        // libavformat and changes with it.
        QCOMPARE(asset.commonItem("software")->stringValue.left(4), QStringLiteral("Lavf"));
        QCOMPARE(asset.iTunesItem("itsk/tvsh")->stringValue, QStringLiteral("My Show"));
        // Comparing with an optional tells a missing number from a number: an empty value fails
        // here and is not taken for 0.
        QCOMPARE(asset.iTunesItem("itsk/tvsn")->numberValue, std::optional<qint64>(2));
        QCOMPARE(asset.iTunesItem("itsk/tves")->numberValue, std::optional<qint64>(5));
        // A tag that holds a date alone becomes midnight UTC. QDateTime equality compares moments,
        // so midnight in local time would match only where the offset is zero.
        QCOMPARE(asset.iTunesItem(QStringLiteral("itsk/©day"))->dateValue,
                 QDateTime(QDate(2019, 5, 3), QTime(0, 0), QTimeZone::utc()));
        // The fixture has cover art, yet the picture is not listed among the iTunes items.
        QVERIFY(!asset.iTunesItem("itsk/covr"));
        QVERIFY(!asset.iTunesItem("itsk/purd"));
    }

    void otherMetadata_data()
    {
        QTest::addColumn<MediaFixtures::Kind>("fixture");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("hasITunes");
        QTest::newRow("mp4") << MediaFixtures::Mp4 << "Heat (1995)" << true;
        QTest::newRow("mov user data") << MediaFixtures::Mov << "QuickTime Title" << false;
        QTest::newRow("mkv") << MediaFixtures::Mkv << "Matroska Title" << false;
    }

    void otherMetadata()
    {
        QFETCH(MediaFixtures::Kind, fixture);
        QFETCH(QString, title);
        QFETCH(bool, hasITunes);
        QRVAVAsset asset;
        QVERIFY(load(asset, fixture));
        QCOMPARE(asset.commonItem("title")->stringValue, title);
        QCOMPARE(!asset.iTunesMetadata().isEmpty(), hasITunes);
        // None of these fixtures is a TV episode, so even the MP4 with its iTunes items must not
        // report a show name.
        QVERIFY(!asset.iTunesItem("itsk/tvsh"));
    }

    void fourCCNames_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("videoFormat");
        QTest::newRow("avc1") << "avc1"
                              << "H.264"
                              << "AVC";
        QTest::newRow("hvc1") << "hvc1"
                              << "H.265/HEVC"
                              << "HEVC";
        QTest::newRow("hev1") << "hev1"
                              << "H.265/HEVC"
                              << "HEVC";
        QTest::newRow("mp4v") << "mp4v"
                              << "MPEG-4 Visual"
                              << "MPEG-4 Visual";
        QTest::newRow("apcn") << "apcn"
                              << "Apple ProRes"
                              << "ProRes";
        // The trailing blank is part of the code: a four-character code has four bytes, and "aac"
        // without it would pack to another number.
        QTest::newRow("aac") << "aac "
                             << "AAC"
                             << "";
        QTest::newRow("aach") << "aach"
                              << "HE-AAC"
                              << "";
        QTest::newRow("ac-3") << "ac-3"
                              << "AC3"
                              << "";
        QTest::newRow(".mp3") << ".mp3"
                              << "MP3"
                              << "";
        QTest::newRow("tx3g") << "tx3g"
                              << "3GPP Text"
                              << "";
        QTest::newRow("c608") << "c608"
                              << "CEA-608"
                              << "";
        QTest::newRow("tmcd") << "tmcd"
                              << "Timecode"
                              << "";
        // The container's own code has no name here, yet tracks() expects "AAC" for an MP4 track.
        // The reader therefore has to store a code other than "mp4a" for such a track.
        QTest::newRow("mp4a is no core media code") << "mp4a"
                                                    << "Unknown"
                                                    << "";
        QTest::newRow("zero") << QString() << "Unknown"
                              << "";
    }

    void fourCCNames()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(QString, videoFormat);
        quint32 value = 0;
        // Packs the characters with the first one in the highest byte: "avc1" becomes 0x61766331.
        // The empty code of the last row leaves the value at 0.
        for (QChar c : code)
            value = (value << 8) | c.unicode();
        QCOMPARE(QRVAVAsset::nameForFourCC(value), name);
        QCOMPARE(QRVAVAsset::videoFormatForFourCC(value), videoFormat);
        // The value 0 has no text to turn back into, so the round trip is checked for real codes
        // alone.
        if (!code.isEmpty())
            QCOMPARE(QRVAVAsset::fourCCText(value), code);
    }

    // The upper half is the letters "ms" (0x6D, 0x73), the lower half the number 0x2000. The last
    // byte is zero, so the value is written as a number and not as a text row of
    // fourCCNames_data().
    void msWaveTagIsAC3() { QCOMPARE(QRVAVAsset::nameForFourCC(0x6D732000), QStringLiteral("AC3")); }

    void badInput_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("zero-byte") << "zero";
        QTest::newRow("missing") << "missing";
        QTest::newRow("folder") << "folder";
        QTest::newRow("fifo") << "fifo";
        QTest::newRow("text") << "text";
        QTest::newRow("m4v cut before its movie box") << "cutm4v";
    }

    void badInput()
    {
        QFETCH(QString, what);
        QTemporaryDir dir;
        // The row "missing" has no branch below: the path simply stays at a file that was never
        // made.
        QString path = dir.filePath("bad.mp4");
        if (what == "zero")
            path = MediaFixtures::path(MediaFixtures::ZeroByte);
        else if (what == "folder")
            QVERIFY(QDir(dir.path()).mkdir("bad.mp4"));
        else if (what == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (what == "text") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not a movie at all");
        } else if (what == "cutm4v") {
            // ffmpeg writes the movie box last: the first half holds only media data.
            QFile whole(MediaFixtures::path(MediaFixtures::M4v));
            QVERIFY(whole.open(QIODevice::ReadOnly));
            // Both files close at the end of this block, so the written half is complete on disk
            // before the reader opens it.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(whole.read(whole.size() / 2));
        }
        QRVAVAsset asset;
        // For the fifo this also shows that the call returns at all: a plain open for reading
        // would wait for a writer that never comes.
        QVERIFY(!QRVAVAssetReader::load(path, &asset));
        QVERIFY(!asset.errorString().isEmpty());
        // A refused file must leave no half-read result behind, neither tracks nor metadata.
        QVERIFY(asset.tracks().isEmpty());
        QVERIFY(asset.iTunesMetadata().isEmpty());
    }

    void truncatedMatroskaDoesNotCrash()
    {
        QRVAVAsset asset;
        const bool ok = QRVAVAssetReader::load(MediaFixtures::path(MediaFixtures::TruncatedMkv), &asset);
        // Either outcome is accepted, as a cut Matroska file may still hold readable tracks; but a
        // refusal has to come with a text.
        QVERIFY(ok || !asset.errorString().isEmpty());
    }

    void awkwardNames_data()
    {
        QTest::addColumn<QString>("name");
        // Each name holds characters with a meaning elsewhere: quotes in a shell, a line break in
        // a log, a colon and a percent sign in a URL.
        QTest::newRow("non-ascii") << "Amélie – 日本.m4v";
        QTest::newRow("quotes") << "The \"Quoted\" 'One'.m4v";
        QTest::newRow("newline") << "Line\nBreak.m4v";
        QTest::newRow("colon and percent") << "a:b 100%.m4v";
    }

    void awkwardNames()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        const QString copy = MediaFixtures::copy(MediaFixtures::M4v, dir.path(), name);
        QVERIFY2(!copy.isEmpty(), qPrintable(MediaFixtures::errorString()));
        QRVAVAsset asset;
        QVERIFY2(QRVAVAssetReader::load(copy, &asset), qPrintable(asset.errorString()));
        // Reading a tag asks for more than a successful load: the metadata, too, has to be found
        // under the awkward name.
        QCOMPARE(asset.iTunesItem("itsk/tvsh")->stringValue, QStringLiteral("My Show"));
    }

    // A crafted name reaches the readers' error texts, and so the log, with its control characters
    // escaped: it can neither split a line nor forge one.
    void errorTextsEscapeTheName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown"); // the name as the error text shows it
        QTest::newRow("line feed") << QStringLiteral("Bad\n[forged] line.mp4") << "Bad\\x0A[forged] line.mp4";
        QTest::newRow("carriage return") << QStringLiteral("Bad\rOver.mp4") << "Bad\\x0DOver.mp4";
        QTest::newRow("tab and escape") << QStringLiteral("Bad\t\x1B[2K.mp4") << "Bad\\x09\\x1B[2K.mp4";
        QTest::newRow("DEL") << QStringLiteral("Bad\x7F.mp4") << "Bad\\x7F.mp4";
        // Escaping works on UTF-8 bytes, not on code points: U+0085 is stored as C2 85 and so
        // shows as two escapes.
        QTest::newRow("next line (C1)") << QStringLiteral("Bad\u0085Line.mp4") << "Bad\\xC2\\x85Line.mp4";
        QTest::newRow("control sequence (C1)") << QStringLiteral("Bad\u009B2K.mp4") << "Bad\\xC2\\x9B2K.mp4";
        // This character is no control code, but it reverses the display of what follows, so a
        // name could look like another one.
        QTest::newRow("right-to-left override")
            << QStringLiteral("Bad\u202Eevil.mp4") << "Bad\\xE2\\x80\\xAEevil.mp4";
        QTest::newRow("bidi embeddings, isolates and marks")
            << QStringLiteral("\u202A\u202B\u202C\u202D\u2066\u2067\u2068\u2069\u200E\u200F\u061C.mp4")
            << "\\xE2\\x80\\xAA\\xE2\\x80\\xAB\\xE2\\x80\\xAC\\xE2\\x80\\xAD"
               "\\xE2\\x81\\xA6\\xE2\\x81\\xA7\\xE2\\x81\\xA8\\xE2\\x81\\xA9"
               "\\xE2\\x80\\x8E\\xE2\\x80\\x8F\\xD8\\x9C.mp4";
        // Characters outside ASCII stay readable, the no-break space U+00A0 included, although it
        // lies directly after the escaped C1 range.
        QTest::newRow("printable stays") << QStringLiteral("Café\u00A0– 日本.mp4") << "Café\u00A0– 日本.mp4";
    }

    void errorTextsEscapeTheName()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QCOMPARE(loggedname::escaped(name), shown);
        // A backslash is itself left alone, which makes a second pass harmless: the text \x0A in
        // an escaped name stays as it is.
        QCOMPARE(loggedname::escaped(shown), shown); // escaped once only

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString garbage = dir.filePath(name);
        QFile file(garbage);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("not a movie at all") > 0);
        file.close();
        // Reuses the crafted name for a file that does not exist, so that the "cannot open" texts
        // are checked as well as the "cannot read" ones.
        const QString missing = dir.filePath(QStringLiteral("gone ") + name);
        // Covers the C0 range, DEL and the C1 range. The direction marks are not in it; for them
        // the test relies on finding the escaped path in the text.
        const auto control = [](QChar c) {
            return c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F);
        };
        // A failing QVERIFY2 returns from this lambda alone: the test is marked as failed, but the
        // lines after the call still run.
        const auto check = [&](const QString &error, const QString &path) {
            QVERIFY2(error.contains(loggedname::escaped(path)), qPrintable(error));
            QVERIFY2(std::none_of(error.cbegin(), error.cend(), control), qPrintable(error));
        };
        QRVAVAsset asset;
        QVERIFY(!QRVAVAssetReader::load(garbage, &asset));
        check(asset.errorString(), garbage);
        // The same asset is loaded again on purpose: its error text must now name the second file
        // and not keep the first one's.
        QVERIFY(!QRVAVAssetReader::load(missing, &asset));
        check(asset.errorString(), missing);
        // The tag reader keeps an error text of its own, so it is checked apart from the asset's.
        Mp4TagReader tags;
        QVERIFY(!tags.read(missing));
        check(tags.errorString(), missing);
    }
};

// Runs with a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TstAVAsset)
#include "tst_avasset.moc"
