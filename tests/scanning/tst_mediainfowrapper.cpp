/*
 * Runs the MediaInfo wrapper against generated media files and against bare strings, and compares
 * its answers with fixed values. Most tests are pairs: a slot ending in _data fills a table, and
 * QtTest runs the slot of the same name without the suffix once per row. Tests that read a file
 * mostly go through a QRVMediaInfoSession, which opens a path or file URL, reports 1 or 0 and
 * hands out the wrapper to question. The codec, number and date conversions are static and are
 * tested without an open file. The expected values describe the fixtures, so a change to a fixture
 * has to be carried into the tables here.
 */
#include "mediaread/QRVMediaInfoWrapper.h"
#include "tests/support/MediaFixtures.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QUrl>

#include <clocale>
#include <sys/stat.h>
#include <thread>

using testsupport::MediaFixtures;

// QtTest stores table cells by their meta type, so the two enums used as columns are declared to
// the meta-type system.
Q_DECLARE_METATYPE(MediaFixtures::Kind)
Q_DECLARE_METATYPE(QRVMediaInfoWrapper::StreamKind)

class TstMediaInfoWrapper : public QObject {
    Q_OBJECT

private:
    // Gives the path of a fixture file. Tests that open it check for an empty path first, so that
    // a fixture that could not be made is not mistaken for a wrapper fault.
    QString fixture(MediaFixtures::Kind kind) { return MediaFixtures::checkedPath(kind); }

private slots:
    void initTestCase()
    {
        // A skip inside initTestCase skips the whole class, including the tests that only convert
        // strings.
        if (!MediaFixtures::ffmpegAvailable())
            QSKIP("ffmpeg is needed to make the media fixtures");
        // Start from the "C" character set a process without LANG has: the wrapper must make
        // LC_CTYPE UTF-8 itself, or the non-ASCII names below do not open.
        std::setlocale(LC_CTYPE, "C");
    }

    // Each row names a fixture, a stream kind, a zero-based stream number within that kind, a
    // MediaInfo parameter and the text it must give.
    void values_data()
    {
        using K = QRVMediaInfoWrapper::StreamKind;
        // QFETCH finds a column by its name and type, so both must stay the same as in values().
        QTest::addColumn<MediaFixtures::Kind>("fixture");
        QTest::addColumn<K>("kind");
        QTest::addColumn<int>("stream");
        QTest::addColumn<QString>("parameter");
        QTest::addColumn<QString>("expected");

        const auto mkv = MediaFixtures::Mkv, m4v = MediaFixtures::M4v, mp4 = MediaFixtures::Mp4,
                   mov = MediaFixtures::Mov;
        QTest::newRow("mkv format") << mkv << K::General << 0 << "Format"
                                    << "Matroska";
        QTest::newRow("mkv audio count") << mkv << K::General << 0 << "AudioCount"
                                         << "2";
        // Asked of the general stream, this gives the languages of the file's subtitle streams
        // without opening them one by one.
        QTest::newRow("mkv subtitle languages") << mkv << K::General << 0 << "Text_Language_List"
                                                << "French";
        QTest::newRow("mkv video format") << mkv << K::Video << 0 << "Format"
                                          << "AVC";
        QTest::newRow("mkv width") << mkv << K::Video << 0 << "Width"
                                   << "320";
        // The picture is 320 by 240, which reduces to 4:3.
        QTest::newRow("mkv aspect") << mkv << K::Video << 0 << "DisplayAspectRatio/String"
                                    << "4:3";
        QTest::newRow("mkv audio 0 format") << mkv << K::Audio << 0 << "Format"
                                            << "AAC";
        QTest::newRow("mkv audio 1 format") << mkv << K::Audio << 1 << "Format"
                                            << "AC-3";
        // The file has two audio streams, numbered 0 and 1. Asking for number 2 gives empty text,
        // not an error and not the last stream's value.
        QTest::newRow("mkv audio 2 absent") << mkv << K::Audio << 2 << "Format"
                                            << "";
        QTest::newRow("mkv audio 0 channels") << mkv << K::Audio << 0 << "Channel(s)/String"
                                              << "2 channels";
        QTest::newRow("mkv audio 1 channels") << mkv << K::Audio << 1 << "Channel(s)/String"
                                              << "6 channels";
        QTest::newRow("mkv audio 0 language") << mkv << K::Audio << 0 << "Language/String"
                                              << "English";
        QTest::newRow("mkv audio 1 language") << mkv << K::Audio << 1 << "Language/String"
                                              << "German";
        QTest::newRow("mkv audio 1 rate") << mkv << K::Audio << 1 << "SamplingRate/String"
                                          << "48.0 kHz";
        QTest::newRow("mkv subtitle") << mkv << K::Text << 0 << "Language/String"
                                      << "French";
        // An unknown parameter name also gives empty text, so a caller cannot tell a misspelt name
        // from a value the file lacks.
        QTest::newRow("mkv unknown parameter") << mkv << K::General << 0 << "NoSuchParameter"
                                               << "";
        QTest::newRow("m4v format") << m4v << K::General << 0 << "Format"
                                    << "MPEG-4";
        QTest::newRow("m4v audio count") << m4v << K::General << 0 << "AudioCount"
                                         << "1";
        QTest::newRow("m4v subtitle languages") << m4v << K::General << 0 << "Text_Language_List"
                                                << "German";
        QTest::newRow("m4v aspect") << m4v << K::Video << 0 << "DisplayAspectRatio/String"
                                    << "16:9";
        QTest::newRow("m4v audio rate") << m4v << K::Audio << 0 << "SamplingRate/String"
                                        << "44.1 kHz";
        QTest::newRow("mp4 audio count") << mp4 << K::General << 0 << "AudioCount"
                                         << "2";
        QTest::newRow("mp4 audio 1 language") << mp4 << K::Audio << 1 << "Language/String"
                                              << "Spanish";
        QTest::newRow("mp4 frame rate") << mp4 << K::Video << 0 << "FrameRate/String"
                                        << "24.000 FPS";
        QTest::newRow("mov video format") << mov << K::Video << 0 << "Format"
                                          << "MPEG-4 Visual";
        QTest::newRow("mov audio format") << mov << K::Audio << 0 << "Format"
                                          << "PCM";
        // The text for a single channel is singular, unlike the "2 channels" of the first mkv
        // audio stream.
        QTest::newRow("mov audio channels") << mov << K::Audio << 0 << "Channel(s)/String"
                                            << "1 channel";
        QTest::newRow("mov audio depth") << mov << K::Audio << 0 << "BitDepth/String"
                                         << "16 bits";
    }

    void values()
    {
        QFETCH(MediaFixtures::Kind, fixture);
        QFETCH(QRVMediaInfoWrapper::StreamKind, kind);
        QFETCH(int, stream);
        QFETCH(QString, parameter);
        QFETCH(QString, expected);
        // The fetched column is a local variable named fixture, which hides the method. Only
        // this-> reaches the method here.
        const QString path = this->fixture(fixture);
        QVERIFY(!path.isEmpty());
        // Opens by URL text, while namedGetters() passes a plain path, so both forms of argument
        // are covered.
        QRVMediaInfoSession session(QUrl::fromLocalFile(path).toString());
        // 1 means the file was opened. Checking it first keeps a failed open from passing the rows
        // that expect empty text.
        QCOMPARE(session.result(), 1);
        QCOMPARE(session.wrapper().get(kind, stream, parameter), expected);
    }

    // Checks the getters that have a parameter built in against the same mkv file the table uses,
    // including numbers and stream numbers out of range.
    void namedGetters()
    {
        const QString path = fixture(MediaFixtures::Mkv);
        QVERIFY(!path.isEmpty());
        QRVMediaInfoSession session(path);
        QVERIFY(session.isOpen());
        QRVMediaInfoWrapper &w = session.wrapper();
        QCOMPARE(w.generalAudioCount(), 2);
        // The duration is in milliseconds, so the range stands for a file of about one second. The
        // getter's value is printed on failure, since QVERIFY2 would not show it by itself.
        QVERIFY2(w.generalDuration() >= 900 && w.generalDuration() <= 1200,
                 qPrintable(QString::number(w.generalDuration())));
        // The size is given as text by MediaInfo and converted to a number, which must equal the
        // size the file system reports.
        QCOMPARE(w.getGeneralNumberValue(QStringLiteral("FileSize")), QFileInfo(path).size());
        QCOMPARE(w.videoWidth(), 320);
        QCOMPARE(w.videoHeight(), 240);
        QCOMPARE(w.videoFormat(), QStringLiteral("AVC"));
        QCOMPARE(w.generalText_Language_List(), QStringLiteral("French"));
        QCOMPARE(w.audioFormat(0), QStringLiteral("AAC"));
        QCOMPARE(w.audioFormat(1), QStringLiteral("AC-3"));
        QCOMPARE(w.audioFormat(2), QString());
        // audioCodec() gives a short display name where audioFormat() gives MediaInfo's own: "AAC"
        // becomes "AAC LC", and "AC-3" becomes "AC3".
        QCOMPARE(w.audioCodec(0), QStringLiteral("AAC LC"));
        QCOMPARE(w.audioCodec(1), QStringLiteral("AC3"));
        QCOMPARE(w.audioCodec(2), QString());
        QCOMPARE(w.audioChannels__String(1), QStringLiteral("6 channels"));
        QCOMPARE(w.audioLanguage__String(0), QStringLiteral("English"));
        QCOMPARE(w.audioLanguage__String(1), QStringLiteral("German"));
        // The ID is not the stream number: audio streams 0 and 1 carry the IDs 2 and 3.
        QCOMPARE(w.audioID(0), 2);
        QCOMPARE(w.audioID(1), 3);
        // A negative stream number answers 0, as for a missing value.
        QCOMPARE(w.audioID(-1), 0);
        QVERIFY(!w.generalEncoded_Date().isValid()); // ffmpeg writes no date
    }

    // The first five columns stand in the order of audioCodecName()'s arguments. They are all
    // strings, so a swapped pair would compile and only show as a wrong name.
    void audioCodecName_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("commercial");
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("features");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ac3") << "AC-3"
                             << "Dolby Digital"
                             << ""
                             << ""
                             << ""
                             << "AC3";
        QTest::newRow("eac3") << "E-AC-3"
                              << "Dolby Digital Plus"
                              << ""
                              << ""
                              << ""
                              << "AC3+";
        QTest::newRow("truehd") << "MLP FBA"
                                << "Dolby TrueHD"
                                << ""
                                << ""
                                << ""
                                << "TrueHD";
        // Same format as the row above. The commercial name and the features mark the Atmos track,
        // and that name replaces "TrueHD" instead of being added to it.
        QTest::newRow("truehd atmos") << "MLP FBA"
                                      << "Dolby TrueHD with Dolby Atmos"
                                      << ""
                                      << "16-ch"
                                      << ""
                                      << "Dolby Atmos";
        QTest::newRow("eac3 atmos") << "E-AC-3"
                                    << "Dolby Digital Plus with Dolby Atmos"
                                    << ""
                                    << "JOC"
                                    << ""
                                    << "Dolby Atmos";
        QTest::newRow("dts") << "DTS"
                             << ""
                             << ""
                             << ""
                             << ""
                             << "DTS";
        QTest::newRow("dts-hd ma") << "DTS"
                                   << "DTS-HD Master Audio"
                                   << ""
                                   << "XLL"
                                   << ""
                                   << "DTS-HD";
        // Format and commercial name equal those of the DTS-HD row. Only the extra "X" in the
        // features tells the two apart, so the features must be looked at before settling on
        // DTS-HD.
        QTest::newRow("dts:x") << "DTS"
                               << "DTS-HD Master Audio"
                               << ""
                               << "XLL X"
                               << ""
                               << "DTS:X";
        QTest::newRow("aac lc") << "AAC"
                                << ""
                                << ""
                                << "LC"
                                << ""
                                << "AAC LC";
        // The name is built from the format and the features, with the space between features
        // turned into a hyphen: "LC SBR" gives "AAC LC-SBR". The commercial name "HE-AAC" does not
        // appear in it.
        QTest::newRow("he-aac") << "AAC"
                                << "HE-AAC"
                                << ""
                                << "LC SBR"
                                << ""
                                << "AAC LC-SBR";
        // Built from the digits of version and layer: "Version 1" and "Layer 3" give MPA, 1, L, 3.
        // The next row gives MPA2L2 in the same way.
        QTest::newRow("mp3") << "MPEG Audio"
                             << ""
                             << "Layer 3"
                             << ""
                             << "Version 1"
                             << "MPA1L3";
        QTest::newRow("mp2 v2") << "MPEG Audio"
                                << ""
                                << "Layer 2"
                                << ""
                                << "Version 2"
                                << "MPA2L2";
        QTest::newRow("flac") << "FLAC"
                              << ""
                              << ""
                              << ""
                              << ""
                              << "FLAC";
        QTest::newRow("pcm") << "PCM"
                             << ""
                             << ""
                             << ""
                             << ""
                             << "PCM";
    }

    void audioCodecName()
    {
        QFETCH(QString, format);
        QFETCH(QString, commercial);
        QFETCH(QString, profile);
        QFETCH(QString, features);
        QFETCH(QString, version);
        QFETCH(QString, expected);
        QCOMPARE(QRVMediaInfoWrapper::audioCodecName(format, commercial, profile, features, version),
                 expected);
    }

    // The conversion takes an optional minus sign and the digits that follow, and stops at the
    // first other character. Text without leading digits gives 0.
    void numberFromText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("expected");
        // The cast is needed because a cell must have exactly the type of its column; a plain 0
        // would be an int.
        QTest::newRow("empty") << "" << qint64(0);
        QTest::newRow("no digits") << "abc" << qint64(0);
        QTest::newRow("plain") << "1040" << qint64(1040);
        QTest::newRow("leading digits") << "01-" << qint64(1);
        // The fraction is cut off at the point.
        QTest::newRow("decimal") << "1040.000" << qint64(1040);
        // Five thousand million does not fit 32 bits, so a conversion through int would fail this
        // row.
        QTest::newRow("over 32 bits") << "5000000000" << qint64(5000000000LL);
        QTest::newRow("negative") << "-12x" << qint64(-12);
        // A number too large for 64 bits is held at the largest value, and in the next row at the
        // smallest, instead of wrapping round or becoming 0.
        QTest::newRow("beyond 64 bits") << "99999999999999999999" << std::numeric_limits<qint64>::max();
        QTest::newRow("beyond 64 bits negative")
            << "-99999999999999999999" << std::numeric_limits<qint64>::min();
        QTest::newRow("64-bit max") << "9223372036854775807" << std::numeric_limits<qint64>::max();
        // The space ends the number, so text with grouped thousands gives 1 and not 1169.
        // Formatted values are therefore no source for this conversion.
        QTest::newRow("spaces in number") << "1 169 kb/s" << qint64(1);
    }

    void numberFromText()
    {
        QFETCH(QString, text);
        QFETCH(qint64, expected);
        QCOMPARE(QRVMediaInfoWrapper::numberFromText(text), expected);
    }

    void encodedDate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");
        // The time is built in UTC, so the rows do not depend on the time zone of the machine.
        const QDateTime when(QDate(2017, 5, 3), QTime(10, 20, 30), QTimeZone::utc());
        QTest::newRow("trailing UTC") << "2017-05-03 10:20:30 UTC" << when;
        QTest::newRow("leading UTC") << "UTC 2017-05-03 10:20:30" << when;
        // A date without a zone counts as UTC. Read as local time, it would differ from the
        // expected value wherever local time is not UTC.
        QTest::newRow("no zone") << "2017-05-03 10:20:30" << when;
        QTest::newRow("empty") << "" << QDateTime();
        // A date without a time is refused rather than completed with midnight.
        QTest::newRow("date only") << "2017-05-03" << QDateTime();
        QTest::newRow("bad month") << "2017-13-03 10:20:30 UTC" << QDateTime();
        QTest::newRow("garbage") << "yesterday" << QDateTime();
    }

    void encodedDate()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        const QDateTime actual = QRVMediaInfoWrapper::dateFromEncodedDate(text);
        // Validity is compared first. For the rows that expect no date, it is the whole check.
        QCOMPARE(actual.isValid(), expected.isValid());
        if (expected.isValid())
            QCOMPARE(actual.toUTC(), expected);
    }

    // The rows hold only a keyword, because the paths lie in a temporary folder that badInput()
    // makes anew for each row.
    void badInput_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("empty string") << "empty";
        QTest::newRow("zero-byte file") << "zero";
        QTest::newRow("missing file") << "missing";
        QTest::newRow("folder") << "folder";
        QTest::newRow("fifo") << "fifo";
        QTest::newRow("text file") << "text";
        QTest::newRow("not a file url") << "http";
    }

    void badInput()
    {
        QFETCH(QString, what);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The "empty" row matches no branch below, so the argument stays an empty string.
        QString arg;
        if (what == "zero") {
            arg = fixture(MediaFixtures::ZeroByte);
        } else if (what == "missing") {
            arg = dir.filePath("missing.mkv");
        } else if (what == "folder") {
            // The folder carries a movie's suffix, so the name alone gives no ground for refusing
            // it.
            QVERIFY(QDir(dir.path()).mkdir("folder.mkv"));
            arg = QUrl::fromLocalFile(dir.filePath("folder.mkv")).toString();
        } else if (what == "fifo") {
            // A pipe would block a parser forever; it must be refused, not read.
            arg = dir.filePath("pipe.mkv");
            // mkfifo returns 0 on success. The name is converted to the bytes the file system
            // uses, as the call takes no QString.
            QCOMPARE(::mkfifo(QFile::encodeName(arg).constData(), 0600), 0);
        } else if (what == "text") {
            arg = dir.filePath("notes.mkv");
            // The file object closes at the end of this block, so the words are written out before
            // the wrapper opens the path.
            QFile f(arg);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("just some words, not a movie\n");
        } else if (what == "http") {
            arg = QStringLiteral("http://example.invalid/movie.mkv");
        }
        QRVMediaInfoWrapper &w = QRVMediaInfoWrapper::shared();
        // 0 means refused. The getters must then answer 0 and empty text, with nothing left from a
        // file an earlier test had open.
        QCOMPARE(w.open(arg), 0);
        QCOMPARE(w.generalAudioCount(), 0);
        QCOMPARE(w.generalFormat(), QString());
        w.close();
    }

    // Two outcomes are allowed, opened or not recognised, and each must be consistent in itself.
    void truncatedFileDoesNotCrash()
    {
        QRVMediaInfoSession session(fixture(MediaFixtures::TruncatedMkv));
        const QRVMediaInfoWrapper &w = session.wrapper();
        // A cut file is read as far as it goes: nothing is thrown.
        QCOMPARE(w.lastError(), QString());
        if (session.isOpen()) {
            // The header survives the cut: the file is what it says, with no more than the whole
            // file holds, and its size is the cut one.
            QCOMPARE(w.generalFormat(), QStringLiteral("Matroska"));
            // The whole file has two audio streams, so the cut one may show none, one or both, but
            // not more.
            QVERIFY2(w.generalAudioCount() >= 0 && w.generalAudioCount() <= 2,
                     qPrintable(QString::number(w.generalAudioCount())));
            QCOMPARE(w.getGeneralNumberValue(QStringLiteral("FileSize")), qint64(4000));
        } else {
            // Not recognised: nothing is answered.
            QCOMPARE(session.result(), 0);
            QCOMPARE(w.generalFormat(), QString());
            QCOMPARE(w.generalAudioCount(), qint64(0));
        }
    }

    void fileUrlsAndAwkwardNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("asUrl");
        QTest::newRow("space as url") << "My Movie.mkv" << true;
        // In the URL the percent sign becomes %25 and the space %20. Decoding twice, or not at
        // all, would give a name that does not exist.
        QTest::newRow("percent sign") << "100% Movie.mkv" << true;
        QTest::newRow("non-ascii") << "Amélie – Ünïcode 日本.mkv" << true;
        // The same name as above, passed as a plain path, so no URL decoding takes part.
        QTest::newRow("non-ascii path") << "Amélie – Ünïcode 日本.mkv" << false;
        QTest::newRow("quotes") << "The \"Quoted\" 'One'.mkv" << true;
        QTest::newRow("newline") << "Line\nBreak.mkv" << true;
        // Unescaped, the question mark would start a query and the hash a fragment, and the path
        // would end at "What".
        QTest::newRow("hash and question") << "What? #1.mkv" << true;
    }

    void fileUrlsAndAwkwardNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, asUrl);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString copy = MediaFixtures::copy(MediaFixtures::Mkv, dir.path(), name);
        // An empty path means the copy failed. The message gives the reason, which sets a file
        // system that refuses the name apart from a wrapper fault.
        QVERIFY2(!copy.isEmpty(), qPrintable(MediaFixtures::errorString()));
        const QString arg = asUrl ? QUrl::fromLocalFile(copy).toString(QUrl::FullyEncoded) : copy;
        QRVMediaInfoSession session(arg);
        QCOMPARE(session.result(), 1);
        // The count shows that the content was read, not just that the name was accepted.
        QCOMPARE(session.wrapper().generalAudioCount(), 2);
    }

    void gettersAnswerNothingWhenClosed()
    {
        QRVMediaInfoWrapper &w = QRVMediaInfoWrapper::shared();
        {
            // The session lives in an inner block so that it ends before the checks below. The
            // open is verified first, or the empty answers would prove nothing.
            QRVMediaInfoSession session(fixture(MediaFixtures::Mkv));
            QVERIFY(session.isOpen());
        }
        QCOMPARE(w.generalAudioCount(), 0);
        QCOMPARE(w.generalFormat(), QString());
        QCOMPARE(w.audioFormat(0), QString());
    }

    void twoThreadsNeverShareAFile()
    {
        // Each thread opens its own file; values read between open and close must be that file's.
        const QString mkv = fixture(MediaFixtures::Mkv), mov = fixture(MediaFixtures::Mov);
        QVERIFY(!mkv.isEmpty() && !mov.isEmpty());
        // Both threads add to this counter, so it is atomic.
        std::atomic<int> wrong{0};
        // Mismatches are counted instead of checked with QCOMPARE, which would only return from
        // the lambda and not from the test.
        auto worker = [&wrong](const QString &path, qint64 audioCount, const QString &format) {
            for (int i = 0; i < 15; ++i) {
                // The session lives for one round of the loop, so the two threads keep opening and
                // closing against each other.
                QRVMediaInfoSession session(path);
                if (!session.isOpen() || session.wrapper().generalAudioCount() != audioCount ||
                    session.wrapper().videoFormat() != format)
                    ++wrong;
            }
        };
        // The two files differ in both values read, 2 and AVC against 1 and MPEG-4 Visual, so an
        // answer taken from the other thread's file is noticed.
        std::thread a(worker, mkv, 2, QStringLiteral("AVC"));
        std::thread b(worker, mov, 1, QStringLiteral("MPEG-4 Visual"));
        // Both threads must have ended before the count is read and before the counter they refer
        // to goes out of scope.
        a.join();
        b.join();
        QCOMPARE(wrong.load(), 0);
    }
};

// This main makes a QCoreApplication, so the tests need no display. The moc file is included below
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TstMediaInfoWrapper)
#include "tst_mediainfowrapper.moc"
