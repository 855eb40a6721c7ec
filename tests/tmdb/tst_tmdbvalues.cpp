// The checked readers of TMDb JSON values: ids, numbers, dates and texts, each with the malformed
// forms an answer may carry.

#include "tests/support/LogRecorder.h"
#include "tmdb/TMDbValues.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QTest>

using testsupport::takeLog;

namespace {

// The value of "v" in a JSON text, as TMDb's answer would give it.
QJsonValue parsed(const QByteArray &jsonValue)
{
    // The value is wrapped in an object so that bare values such as 603 or null can be parsed too.
    // A text that does not parse gives an empty object, and the result is then Undefined, not
    // Null; texts() relies on that difference.
    return QJsonDocument::fromJson("{\"v\":" + jsonValue + "}").object().value(QLatin1String("v"));
}

} // namespace

class TestTMDbValues : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void ids_data();
    void ids();
    void numbers_data();
    void numbers();
    void dates_data();
    void dates();
    void texts_data();
    void texts();
    void longTextIsCutAtACharacter();
    void codesAndImagePaths_data();
    void codesAndImagePaths();
};

void TestTMDbValues::initTestCase()
{
    // Qt Test runs this once before the first test, so the recorder is in place before
    // longTextIsCutAtACharacter() counts messages.
    testsupport::installLogRecorder();
}

void TestTMDbValues::ids_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<qint64>("expected"); // 0: refused
    QTest::newRow("integer") << QByteArray("603") << qint64(603);
    // 2^32 + 601: a reader that went through 32 bits would give 601, a different id.
    QTest::newRow("beyond 32 bits") << QByteArray("4294967897") << qint64(4294967897);
    // 2^53 - 1, the last value up to which a double tells each whole number from its neighbours.
    QTest::newRow("largest exact") << QByteArray("9007199254740991") << qint64(9007199254740991);
    // 2^53 + 1 has no double of its own and would round to 9007199254740992, the id of something
    // else, so refusal is expected.
    QTest::newRow("past exact") << QByteArray("9007199254740993") << qint64(0);
    // The value decides, not the spelling: 6.03e2 is 603 without a fraction and counts as an id.
    QTest::newRow("whole in exponent form") << QByteArray("6.03e2") << qint64(603);
    QTest::newRow("fraction") << QByteArray("603.5") << qint64(0);
    QTest::newRow("huge") << QByteArray("1e300") << qint64(0);
    QTest::newRow("zero") << QByteArray("0") << qint64(0);
    QTest::newRow("negative") << QByteArray("-603") << qint64(0);
    QTest::newRow("string") << QByteArray("\"603\"") << qint64(0);
    QTest::newRow("null") << QByteArray("null") << qint64(0);
    QTest::newRow("bool") << QByteArray("true") << qint64(0);
    QTest::newRow("object") << QByteArray("{\"id\":603}") << qint64(0);
}

void TestTMDbValues::ids()
{
    QFETCH(QByteArray, json);
    QFETCH(qint64, expected);
    QCOMPARE(tmdb::readId(parsed(json)).value_or(0), expected);
    // Undefined is what QJsonObject::value() gives for a key that is not there, so an answer
    // without an id is refused like a malformed one.
    QVERIFY(!tmdb::readId(QJsonValue(QJsonValue::Undefined)));
}

void TestTMDbValues::numbers_data()
{
    QTest::addColumn<QByteArray>("json");
    // QVariant columns keep "refused" apart from a real 0, which all three readers accept in the
    // row "zero".
    QTest::addColumn<QVariant>("rating"); // invalid QVariant: refused
    QTest::addColumn<QVariant>("count");
    QTest::addColumn<QVariant>("minutes");
    const QVariant no;
    QTest::newRow("ordinary") << QByteArray("7") << QVariant(7.0) << QVariant(qint64(7))
                              << QVariant(qint64(7));
    QTest::newRow("fraction") << QByteArray("8.25") << QVariant(8.25) << no << no;
    QTest::newRow("zero") << QByteArray("0") << QVariant(0.0) << QVariant(qint64(0)) << QVariant(qint64(0));
    QTest::newRow("negative") << QByteArray("-1") << no << no << no;
    // Too large for a rating; the other two refuse it for its fraction.
    QTest::newRow("above ten") << QByteArray("10.5") << no << no << no;
    // 2^31 - 1 is the largest count accepted, and the next row, one higher, is refused.
    QTest::newRow("large count") << QByteArray("2147483647") << no << QVariant(qint64(2147483647)) << no;
    QTest::newRow("past 32 bits") << QByteArray("2147483648") << no << no << no;
    QTest::newRow("huge") << QByteArray("1e300") << no << no << no;
    // Converted to an integer first, this would become 0 and pass, so the sign has to be tested on
    // the double.
    QTest::newRow("tiny negative") << QByteArray("-1e-300") << no << no << no;
    QTest::newRow("string") << QByteArray("\"7\"") << no << no << no;
    QTest::newRow("null") << QByteArray("null") << no << no << no;
    // A bool must not slip through as the number 0.
    QTest::newRow("bool") << QByteArray("false") << no << no << no;
    QTest::newRow("array") << QByteArray("[7]") << no << no << no;
}

void TestTMDbValues::numbers()
{
    QFETCH(QByteArray, json);
    QFETCH(QVariant, rating);
    QFETCH(QVariant, count);
    QFETCH(QVariant, minutes);
    const QJsonValue v = parsed(json);
    // Turns each reader's optional into the form of the table: an empty one becomes the invalid
    // QVariant that `no` holds.
    const auto asVariant = [](const auto &optional) {
        return optional ? QVariant::fromValue(*optional) : QVariant();
    };
    QCOMPARE(asVariant(tmdb::readRating(v)), rating);
    QCOMPARE(asVariant(tmdb::readCount(v)), count);
    QCOMPARE(asVariant(tmdb::readMinutes(v)), minutes);
    // The checks from here on do not use the row. 100001 is a whole number far below the 32-bit
    // limit, so its refusal shows that minutes have a much lower bound than counts.
    QCOMPARE(tmdb::readMinutes(parsed("100001")).has_value(), false);
    // The fallback -1 is no valid amount, so a refusal cannot pass for a reading.
    QCOMPARE(tmdb::readMoney(parsed("63000000")).value_or(-1), qint64(63000000));
    QCOMPARE(tmdb::readMoney(parsed("-5")).has_value(), false);
    QCOMPARE(tmdb::readBool(parsed("true")).value_or(false), true);
    // The number 1 is not taken for true.
    QCOMPARE(tmdb::readBool(parsed("1")).has_value(), false);
}

void TestTMDbValues::dates_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QDate>("expected"); // null: refused
    QTest::newRow("day") << QByteArray("\"2017-05-03\"") << QDate(2017, 5, 3);
    QTest::newRow("leap day") << QByteArray("\"2016-02-29\"") << QDate(2016, 2, 29);
    // Both ends of the range count: this day and 2100-12-31 are read, the days just outside them
    // are refused.
    QTest::newRow("first year") << QByteArray("\"1870-01-01\"") << QDate(1870, 1, 1);
    QTest::newRow("last year") << QByteArray("\"2100-12-31\"") << QDate(2100, 12, 31);
    QTest::newRow("before 1870") << QByteArray("\"1869-12-31\"") << QDate();
    QTest::newRow("after 2100") << QByteArray("\"2101-01-01\"") << QDate();
    QTest::newRow("five-digit year") << QByteArray("\"99999-01-01\"") << QDate();
    QTest::newRow("short form") << QByteArray("\"2017-5-3\"") << QDate();
    // As long as a right date, so a check of the length alone would let it through.
    QTest::newRow("ten characters, wrong form") << QByteArray("\"2017-5-003\"") << QDate();
    // Also ten characters, and a plain number conversion would read "+017" as 17; each place must
    // hold a digit.
    QTest::newRow("signs") << QByteArray("\"+017-05-03\"") << QDate();
    QTest::newRow("slashes") << QByteArray("\"2017/05/03\"") << QDate();
    QTest::newRow("impossible day") << QByteArray("\"2017-02-30\"") << QDate();
    QTest::newRow("month 13") << QByteArray("\"2017-13-01\"") << QDate();
    QTest::newRow("with time") << QByteArray("\"2017-05-03T10:00:00Z\"") << QDate();
    QTest::newRow("empty") << QByteArray("\"\"") << QDate();
    QTest::newRow("number") << QByteArray("20170503") << QDate();
    QTest::newRow("null") << QByteArray("null") << QDate();
}

void TestTMDbValues::dates()
{
    QFETCH(QByteArray, json);
    QFETCH(QDate, expected);
    // Two null dates compare equal, so a refused value matches the rows that expect QDate().
    QCOMPARE(tmdb::readDate(parsed(json)).value_or(QDate()), expected);
}

void TestTMDbValues::texts_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("text");  // null: refused
    QTest::addColumn<QString>("title"); // null: refused
    QTest::newRow("plain") << QByteArray("\"Heat\"") << "Heat"
                           << "Heat";
    QTest::newRow("line breaks stay") << QByteArray("\"One\\nTwo\\r\\nThree\"") << "One\nTwo\r\nThree"
                                      << "One\nTwo\r\nThree";
    // The tab goes as well, though line breaks stay; DEL (007f) and the C1 control 0085 are
    // dropped like the controls below 0020.
    QTest::newRow("NUL and controls go")
        << QByteArray("\"A\\u0000B\\u0007C\\tD\\u001bE\\u007fF\\u0085G\"") << "ABCDEFG"
        << "ABCDEFG";
    QTest::newRow("unpaired surrogate goes") << QByteArray("\"X\\ud800Y\\udc00Z\"") << "XYZ"
                                             << "XYZ";
    QTest::newRow("pair stays") << QByteArray("\"\\ud83c\\udfac Film\"") << QStringLiteral("\U0001F3AC Film")
                                << QStringLiteral("\U0001F3AC Film");
    // The one row where the columns differ: blanks are a text but not a title.
    QTest::newRow("only blanks") << QByteArray("\"  \\n \"") << "  \n " << QString();
    // Nothing is left after cleaning, and that is refused rather than returned as an empty text.
    QTest::newRow("only controls") << QByteArray("\"\\u0000\\u0001\"") << QString() << QString();
    QTest::newRow("empty") << QByteArray("\"\"") << QString() << QString();
    QTest::newRow("number") << QByteArray("42") << QString() << QString();
    QTest::newRow("null") << QByteArray("null") << QString() << QString();
    QTest::newRow("array") << QByteArray("[\"Heat\"]") << QString() << QString();
}

void TestTMDbValues::texts()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, text);
    QFETCH(QString, title);
    const QJsonValue v = parsed(json);
    // A row with broken JSON would give Undefined, and a row expecting refusal would then pass for
    // the wrong reason.
    QVERIFY2(v.type() != QJsonValue::Undefined, json.constData());
    QCOMPARE(tmdb::readText(v).value_or(QString()), text);
    // QCOMPARE treats a null and an empty QString as equal, so this second check is what tells a
    // refusal from an empty text.
    QCOMPARE(tmdb::readText(v).has_value(), !text.isNull());
    QCOMPARE(tmdb::readTitle(v).value_or(QString()), title);
    QCOMPARE(tmdb::readTitle(v).has_value(), !title.isNull());
}

void TestTMDbValues::longTextIsCutAtACharacter()
{
    // Empties the log of earlier tests, so that the count below covers one call.
    takeLog();
    // 30000 three-byte characters: 90000 bytes, cut to whole characters within 64 KiB.
    const QString euros(30000, QChar(0x20AC));
    const QString cut = tmdb::readText(QJsonValue(euros), u"overview").value_or(QString());
    // 65536 / 3 = 21845 characters, or 65535 bytes; one more character would need 65538.
    QCOMPARE(cut.size(), tmdb::maxTextBytes / 3);
    QVERIFY(cut.toUtf8().size() <= tmdb::maxTextBytes);
    // The name passed to readText() appears in the message, and a cut is reported once.
    QCOMPARE(takeLog().filter(QStringLiteral("overview")).size(), 1);

    // A pair is never split.
    const QString emoji = QStringLiteral("\U0001F3AC").repeated(tmdb::maxTextBytes / 4 + 10);
    const QString cutPairs = tmdb::cleanText(emoji);
    QCOMPARE(cutPairs.size(), (tmdb::maxTextBytes / 4) * 2);
    QVERIFY(!cutPairs.back().isHighSurrogate());

    // 16 MB of ASCII: 64 KiB stay; a text within the bound is not logged.
    QCOMPARE(tmdb::cleanText(QString(16 * 1024 * 1024, u'a')).size(), tmdb::maxTextBytes);
    // Drops what the cuts above logged before the text of exactly 65536 bytes is tried.
    takeLog();
    QCOMPARE(tmdb::cleanText(QString(tmdb::maxTextBytes, u'a')).size(), tmdb::maxTextBytes);
    QVERIFY(takeLog().isEmpty());

    // Characters dropped on the way do not count: the kept text still fills the bound.
    const QString controlsFirst = QString(1000, QChar(0x01)) + QString(tmdb::maxTextBytes + 10, u'b');
    // Were the bound counted on the input, the 1000 controls would use up part of it and 64536
    // letters would remain.
    QCOMPARE(tmdb::cleanText(controlsFirst), QString(tmdb::maxTextBytes, u'b'));
    QCOMPARE(takeLog().size(), 1);
}

void TestTMDbValues::codesAndImagePaths_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("code");
    QTest::addColumn<bool>("imagePath");
    // The columns are independent: a short plain word passes as a code and as a file name.
    QTest::newRow("country") << QByteArray("\"US\"") << true << true;
    QTest::newRow("language with region") << QByteArray("\"pt-BR\"") << true << true;
    QTest::newRow("image path") << QByteArray("\"/abc.jpg\"") << false << true;
    QTest::newRow("image path without slash") << QByteArray("\"abc.jpg\"") << false << true;
    // One leading slash is allowed, a further one is not.
    QTest::newRow("folder in path") << QByteArray("\"/a/b.jpg\"") << false << false;
    QTest::newRow("parent") << QByteArray("\"/../x.jpg\"") << false << false;
    QTest::newRow("blank") << QByteArray("\"U S\"") << false << false;
    // Nine letters are too many for a code but fine for a file name.
    QTest::newRow("too long code") << QByteArray("\"ABCDEFGHI\"") << false << true;
    // Here a control refuses the whole value, while readText() drops the control and keeps the
    // rest.
    QTest::newRow("control") << QByteArray("\"U\\u0000S\"") << false << false;
    QTest::newRow("empty") << QByteArray("\"\"") << false << false;
    QTest::newRow("number") << QByteArray("840") << false << false;
    QTest::newRow("null") << QByteArray("null") << false << false;
}

void TestTMDbValues::codesAndImagePaths()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, code);
    QFETCH(bool, imagePath);
    QCOMPARE(tmdb::readCode(parsed(json)).has_value(), code);
    QCOMPARE(tmdb::readImagePath(parsed(json)).has_value(), imagePath);
}

QTEST_MAIN(TestTMDbValues)
#include "tst_tmdbvalues.moc"
