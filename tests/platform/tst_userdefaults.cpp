/*
 * Checks how settings are registered, stored, read back and rejected, using real ini files in a
 * temporary folder. Most tests build their own UserDefaults on a file of their own, so nothing
 * stored in one shows up in another. The service address test works on the process-wide instance
 * instead and has to remove what it stores. For its sake main() moves the home folder before
 * anything else runs. The table of unusable values is built from the bundled defaults, so a newly
 * declared key is tested without a new row.
 */
#include "platform/ServiceConfig.h"
#include "platform/UserDefaults.h"
#include "tests/support/ServiceHosts.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

class TestUserDefaults : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before every test function and every data row; a failed check in it skips
    // that function.
    void init();
    void registerFromFile_data();
    void registerFromFile();
    void bundledResourceRegisters();
    void storedValueOverridesDefault();
    void typesSurviveReload();
    void unusableStoredValues_data();
    void unusableStoredValues();
    void undeclaredNumbersOutOfIntRange();
    void changedSignal();
    void serviceConfigOverrides_data();
    void serviceConfigOverrides();

private:
    QString writeFile(const QByteArray &content);
    // Lives as long as the test object, so files stay from one test to the next and each test
    // needs file names of its own.
    QTemporaryDir m_dir;
    // Numbers the files of writeFile() and of unusableStoredValues(), so no row reads what an
    // earlier one left.
    int m_files = 0;
};

void TestUserDefaults::init()
{
    QVERIFY(m_dir.isValid());
}

QString TestUserDefaults::writeFile(const QByteArray &content)
{
    const QString path = m_dir.filePath(QStringLiteral("file%1").arg(++m_files));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    f.write(content);
    // The QFile is closed as it goes out of scope, so the content is on disk before the caller
    // opens the path.
    return path;
}

void TestUserDefaults::registerFromFile_data()
{
    QTest::addColumn<QByteArray>("content"); // "<missing>" = no file
    QTest::addColumn<bool>("readable");
    QTest::addColumn<int>("registered");
    // Counts top-level keys of any type; the array is one value.
    QTest::newRow("valid") << QByteArray(R"({"a": true, "b": 3, "c": "x", "d": [1, 2]})") << true << 4;
    QTest::newRow("missing") << QByteArray("<missing>") << false << 0;
    // The text breaks off after a valid pair, yet nothing may be registered: a file is taken whole
    // or not at all.
    QTest::newRow("malformed") << QByteArray(R"({"a": true,)") << false << 0;
    QTest::newRow("array at top") << QByteArray("[1, 2]") << false << 0;
    // No content is an error, while the empty object in the next row is a valid file that declares
    // nothing.
    QTest::newRow("empty file") << QByteArray() << false << 0;
    QTest::newRow("empty object") << QByteArray("{}") << true << 0;
}

void TestUserDefaults::registerFromFile()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, readable);
    QFETCH(int, registered);
    const QString path = content == "<missing>" ? m_dir.filePath("nothing-here.json") : writeFile(content);
    // The rows share this file, which works because the test stores nothing in it.
    UserDefaults defaults(m_dir.filePath("settings.ini"));
    // Has to be announced before the call. It also makes the test fail if the warning does not
    // come, so it checks the logging too.
    if (!readable)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Error registerDefaults"));
    QCOMPARE(defaults.registerDefaults(path), readable);
    QCOMPARE(defaults.registeredDefaults().size(), registered);
    // The program keeps going: unset keys answer the neutral values.
    QCOMPARE(defaults.boolForKey("unknown"), false);
    QCOMPARE(defaults.integerForKey("unknown"), 0);
    // Null, not merely empty, so a caller can tell an unset key from a stored empty text.
    QVERIFY(defaults.stringForKey("unknown").isNull());
}

void TestUserDefaults::bundledResourceRegisters()
{
    UserDefaults defaults(m_dir.filePath("bundled.ini"));
    // Without a path the defaults come from the resource built into the program.
    QVERIFY(defaults.registerDefaults());
    QVERIFY(!defaults.registeredDefaults().isEmpty());
    // The browsers mark unwatched and listed titles unless the user turns the mark off.
    QCOMPARE(defaults.registeredDefaults().value(QStringLiteral("showUnwatchedMark")), QVariant(true));
    QVERIFY(defaults.boolForKey(QStringLiteral("showUnwatchedMark")));
}

void TestUserDefaults::storedValueOverridesDefault()
{
    UserDefaults defaults(m_dir.filePath("override.ini"));
    defaults.registerDefaults(QVariantMap{{"showsThumbnailSize", 150}, {"flag", true}});
    QCOMPARE(defaults.integerForKey("showsThumbnailSize"), 150);
    // A registered default does not count as stored.
    QVERIFY(!defaults.hasStoredValue("showsThumbnailSize"));
    defaults.setInteger("showsThumbnailSize", 90);
    QCOMPARE(defaults.integerForKey("showsThumbnailSize"), 90);
    // A stored false must win over a default of true, so false may not be treated as "not set".
    defaults.setBool("flag", false);
    QCOMPARE(defaults.boolForKey("flag"), false);
    // Removing the stored 90 uncovers the default of 150 again.
    defaults.removeObject("showsThumbnailSize");
    QCOMPARE(defaults.integerForKey("showsThumbnailSize"), 150);
    defaults.setObject("flag", QVariant()); // an invalid value removes
    QCOMPARE(defaults.boolForKey("flag"), true);
}

void TestUserDefaults::typesSurviveReload()
{
    const QString ini = m_dir.filePath("reload.ini");
    // "list" and "blob" are left out on purpose of this map, so they are read back without a
    // default to guide their type.
    const QVariantMap registered{{"b", false}, {"i", 1}, {"d", 0.5}, {"s", "x"}};
    {
        // The block ends this object's life before the second one opens the same file, so the
        // values below can only come from disk.
        UserDefaults defaults(ini);
        defaults.registerDefaults(registered);
        defaults.setBool("b", true);
        defaults.setInteger("i", 42);
        defaults.setDouble("d", 2.25);
        defaults.setString("s", "Ünïcode");
        defaults.setObject("list", QStringList{"eng", "ger"});
        // The length is given because the data begins with a zero byte, where a plain C string
        // would end.
        defaults.setObject("blob", QByteArray("\x00\x01\xff", 3));
        defaults.synchronize();
    }
    UserDefaults reloaded(ini);
    reloaded.registerDefaults(registered);
    // An ini file holds text, so the stored value must be turned back into the type of its default
    // instead of coming out as a string.
    QCOMPARE(reloaded.objectForKey("b").metaType(), QMetaType::fromType<bool>());
    QCOMPARE(reloaded.boolForKey("b"), true);
    QCOMPARE(reloaded.integerForKey("i"), 42);
    QCOMPARE(reloaded.doubleForKey("d"), 2.25);
    QCOMPARE(reloaded.stringForKey("s"), QString("Ünïcode"));
    QCOMPARE(reloaded.stringListForKey("list"), (QStringList{"eng", "ger"}));
    QCOMPARE(reloaded.dataForKey("blob"), QByteArray("\x00\x01\xff", 3));
}

void TestUserDefaults::unusableStoredValues_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored"); // as the settings file holds it
    QTest::addColumn<bool>("usable");
    // Reads the same resource that registerDefaults() uses, so the rows follow the declared keys.
    QFile file(QString::fromLatin1(UserDefaults::DefaultResourcePath));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject declared = QJsonDocument::fromJson(file.readAll()).object();
    int numeric = 0;
    for (auto it = declared.constBegin(); it != declared.constEnd(); ++it) {
        const QByteArray key = it.key().toUtf8();
        // Puts the key into the row's name, so a failure tells which setting it concerns.
        const auto row = [&](const char *what, const QString &stored, bool usable) {
            QTest::addRow("%s %s", key.constData(), what) << it.key() << stored << usable;
        };
        if (it.value().isBool()) {
            row("word", QStringLiteral("banana"), false);
            // A switch accepts no number other than a plain truth value; 2 must not pass as true.
            row("number", QStringLiteral("2"), false);
            row("false", QStringLiteral("false"), true);
            continue;
        }
        // Every number is declared with its range.
        QVERIFY2(!it.value().isDouble(), key.constData());
        // Texts and lists have no range, so they get no rows.
        if (!it.value().isObject())
            continue;
        ++numeric;
        const QJsonObject range = it.value().toObject();
        QVERIFY2(range.contains(QStringLiteral("min")) && range.contains(QStringLiteral("max")),
                 key.constData());
        const double min = range.value(QStringLiteral("min")).toDouble();
        const double max = range.value(QStringLiteral("max")).toDouble();
        // A range of 1 to 10 gives 1 and 10 as usable and 0 and 11 as not: both ends belong to the
        // range.
        row("lowest", QString::number(min), true);
        row("highest", QString::number(max), true);
        row("below", QString::number(min - 1), false);
        row("above", QString::number(max + 1), false);
        row("negative", QStringLiteral("-1e9"), false);
        row("huge", QStringLiteral("1e300"), false);
        row("beyond double", QStringLiteral("1e999"), false);
        // NaN compares false with both bounds, so a check for "below min or above max" alone would
        // let it through.
        row("NaN", QStringLiteral("nan"), false);
        row("infinite", QStringLiteral("inf"), false);
        row("text", QStringLiteral("banana"), false);
        // The key stands in the file with nothing after the equals sign, which still counts as
        // stored.
        row("empty", QString(), false);
    }
    // Keeps the test from passing on a nearly empty table should the declarations change their
    // form.
    QVERIFY(numeric >= 20);
}

// A value in the settings file that is not one of its key's type, or lies outside the key's
// declared range, reads as the key's default, with one log line; a usable one reads as itself.
void TestUserDefaults::unusableStoredValues()
{
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(bool, usable);
    const QString ini = m_dir.filePath(QStringLiteral("unusable-%1.ini").arg(++m_files));
    {
        // Written by hand rather than through a setter, so the text reaches the reader just as a
        // user might have typed it. QSettings keeps keys without a group under [General].
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("[General]\n%1=%2\n").arg(key, stored).toUtf8());
    }
    UserDefaults defaults(ini);
    QVERIFY(defaults.registerDefaults());
    const QVariant def = defaults.registeredDefaults().value(key);
    QVERIFY(def.isValid());
    // Makes sure the key was found in the file; otherwise the default would come back simply
    // because nothing was stored.
    QVERIFY(defaults.hasStoredValue(key));
    if (!usable)
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression(QStringLiteral("Error the setting %1 holds the unusable").arg(key)));
    // Any further warning fails the test. As the key is read twice and only one message is
    // expected above, this proves that an unusable value is logged once, and a usable one not at
    // all.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    for (int read = 0; read < 2; ++read) {
        const QVariant v = defaults.objectForKey(key);
        // Holds for both outcomes: callers get the default's type whatever the file contains.
        QCOMPARE(v.metaType(), def.metaType());
        if (usable) {
            // Works for switches too: the text "false" is no number and gives 0, as does a bool of
            // false.
            QCOMPARE(v.toDouble(), stored.toDouble());
        } else {
            QCOMPARE(v, def);
            QCOMPARE(defaults.integerForKey(key), def.toInt());
        }
    }
}

// A key without a registered default gives 0 for a number an int cannot hold.
void TestUserDefaults::undeclaredNumbersOutOfIntRange()
{
    UserDefaults defaults(m_dir.filePath("undeclared.ini"));
    // The last one is an ordinary number, but 3000000000 lies above the int limit of 2147483647.
    // It must give 0, not a wrapped or clamped value.
    for (const char *stored : {"nan", "inf", "-inf", "1e300", "-1e300", "3e9"}) {
        defaults.setString("free", QString::fromLatin1(stored));
        QCOMPARE(defaults.integerForKey("free"), 0);
    }
    // The lowest int is still in range, so the limit itself must not be rejected.
    defaults.setString("free", "-2147483648");
    QCOMPARE(defaults.integerForKey("free"), std::numeric_limits<int>::min());
    // The fraction is cut off; rounding would give 13.
    defaults.setString("free", "12.75");
    QCOMPARE(defaults.integerForKey("free"), 12);
}

void TestUserDefaults::changedSignal()
{
    UserDefaults defaults(m_dir.filePath("signal.ini"));
    QSignalSpy spy(&defaults, &UserDefaults::changed);
    defaults.setInteger("k", 1);
    defaults.setInteger("k", 1); // same value: no change
    defaults.setInteger("k", 2);
    defaults.removeObject("k");
    defaults.removeObject("k"); // nothing stored: no change
    // Three of the five calls change something: storing 1, storing 2 and the first removal.
    QCOMPARE(spy.size(), 3);
    QCOMPARE(spy.at(0).at(0).toString(), QString("k"));
}

void TestUserDefaults::serviceConfigOverrides_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected");
    // The slash is dropped so that a path beginning with one can be appended without doubling it.
    QTest::newRow("host override, slash trimmed") << "tmdbApiHost"
                                                  << "http://127.0.0.1:8080/"
                                                  << "http://127.0.0.1:8080";
    QTest::newRow("image host") << "tmdbImageHost"
                                << "http://127.0.0.1:1"
                                << "http://127.0.0.1:1";
    QTest::newRow("trakt sign-in") << "traktSignInHost"
                                   << "http://127.0.0.1:2"
                                   << "http://127.0.0.1:2";
    QTest::newRow("api key") << "tmdbApiKey"
                             << "k123"
                             << "k123";
    // Two spaces count as no override at all.
    QTest::newRow("blank falls back") << "fanartApiHost"
                                      << "  " << ServiceConfig::builtIn("fanartApiHost");
}

void TestUserDefaults::serviceConfigOverrides()
{
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    UserDefaults *standard = UserDefaults::standard();
    const QString builtIn = ServiceConfig::builtIn(key);
    // Checked before the override and again after its removal, so the row proves that it starts
    // from the built-in value and leaves nothing behind for the next one. A trailing slash is cut
    // from the built-in value just as from a stored one.
    QCOMPARE(testsupport::serviceValue(key), builtIn.endsWith('/') ? builtIn.chopped(1) : builtIn);
    standard->setString(key, stored);
    QCOMPARE(testsupport::serviceValue(key), expected);
    standard->removeObject(key);
    QCOMPARE(testsupport::serviceValue(key), builtIn.endsWith('/') ? builtIn.chopped(1) : builtIn);
}

int main(int argc, char **argv)
{
    // The standard defaults must never touch the real user's settings.
    QTemporaryDir home;
    // Has to happen before the application object and the first use of the standard defaults, as
    // the settings path is derived from these variables. Both are set because XDG_CONFIG_HOME,
    // where present, takes precedence over the folder under HOME.
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    QCoreApplication app(argc, argv);
    TestUserDefaults test;
    // Returns the number of failed tests, so the process ends with 0 only when all pass.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_userdefaults.moc"
