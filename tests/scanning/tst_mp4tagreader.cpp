/*
 * Checks the MP4 tag reader against real media files and against MP4 bytes assembled in memory.
 * Small builders nest length-prefixed boxes from the inside out, so a test can produce a valid
 * file or put a false size at one chosen level. Tests pass such bytes to readData or a path to
 * read, then look tags up by key or check that a failure leaves an error text. Table-driven tests
 * take their rows from the slot of the same name ending in _data, which Qt Test runs first. Nearly
 * every case builds its own reader, so no result depends on an earlier parse.
 */
#include "mediaread/Mp4TagReader.h"
#include "tests/support/MediaFixtures.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <sys/stat.h>

using testsupport::MediaFixtures;

namespace {

// MP4 sizes and type codes are big-endian, so the top byte goes first whatever the host order.
// Each cast keeps the low eight bits: 0x00000108 becomes 00 00 01 08.
QByteArray be32(quint32 v)
{
    QByteArray b(4, 0);
    b[0] = char(v >> 24);
    b[1] = char(v >> 16);
    b[2] = char(v >> 8);
    b[3] = char(v);
    return b;
}

// The size field counts its own four bytes and the four type bytes as well as the payload, so a
// 4-byte payload gives a size of 12. The type must be exactly four bytes, or every later offset
// shifts.
QByteArray box(const QByteArray &type, const QByteArray &payload)
{
    return be32(quint32(8 + payload.size())) + type + payload;
}

// The value follows eight bytes, the type code and a zero word, so a one-byte value makes a
// 17-byte atom: 8 of box header, 8 of prefix, 1 of value.
QByteArray dataAtom(quint32 type, const QByteArray &value)
{
    return box("data", be32(type) + be32(0) + value);
}

// Type 1 marks the value as UTF-8.
QByteArray textItem(const QByteArray &key, const QByteArray &utf8)
{
    return box(key, dataAtom(1, utf8));
}

// Type 21 marks a signed big-endian integer. The value is always written four bytes wide here;
// other widths are covered by the valueTypes rows.
QByteArray intItem(const QByteArray &key, quint32 value)
{
    return box(key, dataAtom(21, be32(value)));
}

// ftyp + moov/udta/meta(full box, hdlr)/ilst with the given items + a small mdat.
QByteArray mp4WithItems(const QByteArray &items, bool quickTimeMeta = false)
{
    // The handler box comes first inside meta, before ilst, in both layouts.
    const QByteArray hdlr = box("hdlr", QByteArray(8, 0) + "mdirappl" + QByteArray(9, 0));
    // The ISO form of meta starts with four version and flag bytes, while the QuickTime form
    // starts directly with its first child box. A reader that assumed one form would misread the
    // child sizes of the other by four bytes.
    const QByteArray meta =
        box("meta", (quickTimeMeta ? QByteArray() : QByteArray(4, 0)) + hdlr + box("ilst", items));
    return box("ftyp", "M4V " + be32(0) + "isom") + box("moov", box("udta", meta)) +
           box("mdat", QByteArray(16, 'x'));
}

// Ten items, of which the cover art is expected to be skipped, so tests that read this set count
// nine. The key "\xA9" "enc" is split because a hex escape takes every hex digit after it and
// would swallow the e; t and p are not hex digits, so the other keys need no split. The last item
// has no plain key: its name is built from the mean and name boxes, each of which has four bytes
// before its text.
QByteArray sampleItems()
{
    return textItem("\xA9too", "Encoder Tool 1.0") +
           textItem("\xA9"
                    "enc",
                    "Someone Encoding") +
           textItem("\xA9pub", "Publisher Co.") + textItem("purd", "2011-02-03 04:05:06") +
           textItem("tvsh", "Show Name") + intItem("tvsn", 3) + intItem("tves", 12) +
           box("covr", dataAtom(14, QByteArray(40, '\x89'))) + textItem("apID", "someone@example.org") +
           box("----", box("mean", QByteArray(4, 0) + "com.apple.iTunes") +
                           box("name", QByteArray(4, 0) + "iTunNORM") + dataAtom(1, "norm"));
}

} // namespace

class TstMp4TagReader : public QObject {
    Q_OBJECT

private slots:
    // Runs the reader on a file made by ffmpeg rather than by the builders above, so both cannot
    // share one mistaken idea of the format.
    void readsFixtureTags()
    {
        if (!MediaFixtures::ffmpegAvailable())
            QSKIP("ffmpeg is needed to make the media fixtures");
        const QString path = MediaFixtures::path(MediaFixtures::M4v);
        QVERIFY2(!path.isEmpty(), qPrintable(MediaFixtures::errorString()));
        Mp4TagReader reader;
        QVERIFY2(reader.read(path), qPrintable(reader.errorString()));
        // The lookup result is dereferenced on the next line, so a missing tag has to stop the
        // test here.
        QVERIFY(reader.item("tvsh"));
        QCOMPARE(reader.item("tvsh")->stringValue(), QStringLiteral("My Show"));
        QCOMPARE(reader.item("tvsn")->numberValue(), std::optional<qint64>(2));
        QCOMPARE(reader.item("tves")->numberValue(), std::optional<qint64>(5));
        QCOMPARE(reader.item(QStringLiteral("©nam"))->stringValue(), QStringLiteral("Pilot – Ünïcode"));
        // The expected value for a day without a time is midnight UTC, not local time, which keeps
        // the result the same in every time zone.
        QCOMPARE(reader.item(QStringLiteral("©day"))->dateValue(),
                 QDateTime(QDate(2019, 5, 3), QTime(0, 0), QTimeZone::utc()));
        QVERIFY(!reader.item("covr")); // cover art is not read
        QCOMPARE(reader.item("tvsh")->identifier(), QStringLiteral("itsk/tvsh"));
    }

    void readsTagsLibavformatMergesOrDrops_data()
    {
        QTest::addColumn<bool>("quickTimeMeta");
        QTest::newRow("iso meta") << false;
        QTest::newRow("quicktime meta") << true;
    }

    // Both meta layouts must give identical results. Keys are stored with the single byte A9 but
    // looked up as the Unicode character ©, so this also covers the key conversion.
    void readsTagsLibavformatMergesOrDrops()
    {
        QFETCH(bool, quickTimeMeta);
        Mp4TagReader reader;
        QVERIFY2(reader.readData(mp4WithItems(sampleItems(), quickTimeMeta)),
                 qPrintable(reader.errorString()));
        QCOMPARE(reader.item(QStringLiteral("©too"))->stringValue(), QStringLiteral("Encoder Tool 1.0"));
        QCOMPARE(reader.item(QStringLiteral("©enc"))->stringValue(), QStringLiteral("Someone Encoding"));
        QCOMPARE(reader.item(QStringLiteral("©pub"))->stringValue(), QStringLiteral("Publisher Co."));
        QCOMPARE(reader.item("purd")->stringValue(), QStringLiteral("2011-02-03 04:05:06"));
        QCOMPARE(reader.item("purd")->dateValue(),
                 QDateTime(QDate(2011, 2, 3), QTime(4, 5, 6), QTimeZone::utc()));
        QCOMPARE(reader.item("tvsn")->numberValue(), std::optional<qint64>(3));
        // An integer item also yields text: the four bytes 00 00 00 0C read as "12".
        QCOMPARE(reader.item("tves")->stringValue(), QStringLiteral("12"));
        QCOMPARE(reader.item("apID")->stringValue(), QStringLiteral("someone@example.org"));
        QVERIFY(reader.item("----:com.apple.iTunes:iTunNORM"));
        QVERIFY(!reader.item("covr"));
        QCOMPARE(reader.items().size(), 9);
    }

    void valueTypes_data()
    {
        QTest::addColumn<quint32>("type");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        // The marker -999 stands for an empty optional, so no row can expect a real value of -999.
        QTest::addColumn<qint64>("number"); // -999 for none
        QTest::newRow("utf-8") << 1u << QByteArray("Caf\xC3\xA9") << QStringLiteral("Café") << qint64(-999);
        // The literal is cut after each \x00 because C, a and f are hex digits and would join the
        // escape. The explicit length of 8 is needed since the zero bytes would otherwise end the
        // array early.
        QTest::newRow("utf-16") << 2u
                                << QByteArray("\x00"
                                              "C\x00"
                                              "a\x00"
                                              "f\x00\xE9",
                                              8)
                                << QStringLiteral("Café") << qint64(-999);
        QTest::newRow("int8") << 21u << QByteArray("\x07") << QStringLiteral("7") << qint64(7);
        // Signedness comes from the type code: FF under type 21 is -1, while FF FF under type 22
        // is 65535.
        QTest::newRow("int8 negative") << 21u << QByteArray("\xFF") << QStringLiteral("-1") << qint64(-1);
        QTest::newRow("uint16") << 22u << QByteArray("\xFF\xFF") << QStringLiteral("65535") << qint64(65535);
        // The upper word is 1 and the lower is 0, giving 2 to the power 32, which would be lost in
        // 32-bit arithmetic.
        QTest::newRow("int64") << 21u << QByteArray("\x00\x00\x00\x01\x00\x00\x00\x00", 8)
                               << QStringLiteral("4294967296") << qint64(4294967296LL);
        // Nine bytes exceed a 64-bit integer, so neither text nor a number is expected instead of
        // a truncated value.
        QTest::newRow("int too long") << 21u << QByteArray(9, '\x01') << QString() << qint64(-999);
        QTest::newRow("numeric text") << 1u << QByteArray("42") << QStringLiteral("42") << qint64(42);
        QTest::newRow("jpeg") << 13u << QByteArray("\xFF\xD8") << QString() << qint64(-999);
        QTest::newRow("empty text") << 1u << QByteArray() << QString() << qint64(-999);
    }

    void valueTypes()
    {
        QFETCH(quint32, type);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QFETCH(qint64, number);
        Mp4TagItem item;
        item.dataType = type;
        item.data = bytes;
        QCOMPARE(item.stringValue(), text);
        // Maps the marker back to an empty optional, so a missing number is told apart from zero.
        QCOMPARE(item.numberValue(), number == -999 ? std::nullopt : std::optional<qint64>(number));
    }

    // A false size that affects the path to the tags makes the whole read fail, while an odd but
    // well-bounded item is merely ignored and the file stays readable.
    void hostileInput_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("readable");
        const QByteArray ftyp = box("ftyp", "isom" + be32(0));
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("four bytes") << QByteArray("\x00\x00\x00\x08", 4) << false;
        QTest::newRow("matroska") << QByteArray("\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01", 9) << false;
        QTest::newRow("text") << QByteArray("hello world, this is not a movie") << false;
        QTest::newRow("no moov") << ftyp + box("mdat", "xxxx") << false;
        QTest::newRow("box size below header") << ftyp + be32(4) + "moov" << false;
        QTest::newRow("moov beyond file") << ftyp + be32(0xFFFFFFF0u) + "moov" + QByteArray(32, 0) << false;
        // A size of 1 means that a 64-bit size follows the type. This one is the largest signed
        // 64-bit value, so adding any offset to it before the bounds check would overflow.
        QTest::newRow("huge large size")
            << ftyp + be32(1) + "moov" + be32(0x7FFFFFFF) + be32(0xFFFFFFFF) << false;
        // With the 64-bit size the header is 16 bytes long, so a total of 8 cannot even cover it.
        QTest::newRow("large size below header") << ftyp + be32(1) + "moov" + be32(0) + be32(8) << false;
        QTest::newRow("item beyond ilst")
            << mp4WithItems(be32(0xFFFFFFFFu) + "tvsh" + dataAtom(1, "x")) << false;
        QTest::newRow("data beyond item")
            << mp4WithItems(box("tvsh", be32(0x7FFFFFFFu) + "data" + QByteArray(8, 0))) << false;
        // A size of zero means the box runs to the end, which here has to be the end of the
        // enclosing item and not of the file.
        QTest::newRow("zero-size data stays inside")
            << mp4WithItems(box("tvsh", be32(0) + "data" + QByteArray(8, 0) + "abc")) << true;
        QTest::newRow("short data atom ignored") << mp4WithItems(box("tvsh", box("data", "ab"))) << true;
        QTest::newRow("item with index key ignored") << mp4WithItems(box(be32(1), dataAtom(1, "x"))) << true;
        // The last box claims 100000 bytes but only 11 are present. The moov before it is
        // complete, so the tags still count as readable.
        QTest::newRow("mdat cut after moov")
            << mp4WithItems(textItem("tvsh", "ok")) + be32(100000) + "mdat" + "abc" << true;
    }

    void hostileInput()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, readable);
        Mp4TagReader reader;
        const bool ok = reader.readData(bytes);
        QCOMPARE(ok, readable);
        // A failed read must leave no partial items behind, so callers never see half a tag list.
        if (!ok) {
            QVERIFY(!reader.errorString().isEmpty());
            QVERIFY(reader.items().isEmpty());
        }
    }

    // One byte over the limit drops just that item; the one after it must still be found, so the
    // reader has to step over the value by its declared size.
    void oversizedValueIsSkipped()
    {
        const QByteArray big(Mp4TagReader::maxValueSize + 1, 'a');
        Mp4TagReader reader;
        QVERIFY(reader.readData(mp4WithItems(textItem("desc", big) + textItem("tvsh", "kept"))));
        QVERIFY(!reader.item("desc"));
        QCOMPARE(reader.item("tvsh")->stringValue(), QStringLiteral("kept"));
    }

    void tooManyItemsFailCleanly()
    {
        QByteArray items;
        // The inclusive bound adds maxItems + 1 items. They all share one key, so repeats count
        // towards the limit, and passing it fails the read instead of keeping the first ones.
        for (int i = 0; i <= Mp4TagReader::maxItems; ++i)
            items += textItem("desc", "x");
        Mp4TagReader reader;
        QVERIFY(!reader.readData(mp4WithItems(items)));
        QVERIFY(reader.items().isEmpty());
    }

    void everyPrefixAndCorruptionIsSafe()
    {
        // Cut the file at every length and flip bytes at random: reading must always end cleanly.
        const QByteArray whole = mp4WithItems(sampleItems());
        // The bound is inclusive so that the uncut file is tried too. Either outcome is accepted,
        // since a cut inside the trailing mdat can still leave readable tags.
        for (int n = 0; n <= whole.size(); ++n) {
            Mp4TagReader reader;
            const bool ok = reader.readData(whole.left(n));
            QVERIFY(ok || !reader.errorString().isEmpty());
        }
        // The fixed seed makes each run try the same damage, so a failing round can be repeated.
        QRandomGenerator random(20261212);
        for (int round = 0; round < 2000; ++round) {
            // Writing to the copy detaches it from the shared buffer, so each round starts from
            // the intact file. Up to three bytes change, as positions may repeat or receive their
            // old value.
            QByteArray copy = whole;
            for (int flips = 0; flips < 3; ++flips)
                copy[random.bounded(int(copy.size()))] = char(random.bounded(256));
            Mp4TagReader reader;
            const bool ok = reader.readData(copy);
            QVERIFY(ok || !reader.errorString().isEmpty());
            QVERIFY(reader.items().size() <= Mp4TagReader::maxItems);
        }
    }

    void badFiles_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("missing") << "missing";
        QTest::newRow("folder") << "folder";
        QTest::newRow("fifo") << "fifo";
        QTest::newRow("zero-byte") << "zero";
        QTest::newRow("matroska") << "mkv";
    }

    void badFiles()
    {
        QFETCH(QString, what);
        QTemporaryDir dir;
        // Nothing exists at this path yet, so the "missing" row needs no branch below.
        QString path = dir.filePath("x.m4v");
        if (what == "folder")
            QVERIFY(QDir(dir.path()).mkdir("x.m4v"));
        else if (what == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (what == "zero")
            QVERIFY(QFile(path).open(QIODevice::WriteOnly));
        else if (what == "mkv") {
            if (!MediaFixtures::ffmpegAvailable())
                QSKIP("ffmpeg is needed to make the media fixtures");
            path = MediaFixtures::path(MediaFixtures::Mkv);
        }
        Mp4TagReader reader;
        QVERIFY(!reader.read(path));
        QVERIFY(!reader.errorString().isEmpty());
    }
};

// Runs the slots under a core application, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TstMp4TagReader)
#include "tst_mp4tagreader.moc"
