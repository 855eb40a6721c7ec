// The parts of a path read from its text: as QFileInfo reads an ordinary path, and right for one
// of any length a catalog may store.
#include "core/PathParts.h"

#include <QFileInfo>
#include <QTest>

// Compares PathParts with QFileInfo on ordinary paths, and with written-out results on paths of
// tens of thousands of characters. A second pair of functions checks which suffixes could belong
// to a real file name.
class TestPathParts : public QObject {
    Q_OBJECT

private slots:
    void parts_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("suffix"); // null where the name has no "."
        QTest::addColumn<QString>("folder");
        // Ordinary paths: the parts QFileInfo gives.
        for (const char *path : {"/media/Films/Heat.mkv",
                                 "/media/Films/Heat",
                                 "/media/Films/a.tar.gz",
                                 "/media/Films/.hidden",
                                 "/media/Films/.hidden.mkv",
                                 "/media/Films.old/Heat",
                                 "/media/Films/",
                                 "/media/Films.old/",
                                 "Heat.mkv",
                                 "Heat",
                                 "/",
                                 "",
                                 "/Heat.mkv",
                                 "//Heat",
                                 "/media//Heat.mkv",
                                 "Films/",
                                 "Heat.",
                                 "/media/Films/..",
                                 "./Heat.mkv",
                                 "/media/Fílms/Amélie.MP4"}) {
            // QFileInfo works out the expected parts from the text, so these files need not exist.
            const QFileInfo info(QString::fromUtf8(path));
            // The empty path gets a readable tag, as its own text would leave the row unnamed.
            QTest::newRow(path[0] ? path : "empty")
                << QString::fromUtf8(path) << info.fileName() << info.suffix() << info.path();
        }
        // Longer than QFileInfo reads right.
        const QString folder = QLatin1Char('/') + QString(64999, u'f');
        // The folder is a slash and 64,999 letters, so the separator before the name sits at index
        // 65,000, beyond the 32,767 that a signed 16-bit position can hold. The expected parts are
        // therefore written out by hand.
        QTest::newRow("long folder") << folder + QStringLiteral("/File 0.mkv") << QStringLiteral("File 0.mkv")
                                     << QStringLiteral("mkv") << folder;
        QTest::newRow("long folder, name without dot")
            << folder + QStringLiteral("/File 0") << QStringLiteral("File 0") << QString() << folder;
        // The only dot belongs to the folder, so the suffix must be null, as for
        // "/media/Films.old/Heat" above.
        QTest::newRow("long folder with a dot")
            << folder + QStringLiteral(".d/File 0") << QStringLiteral("File 0") << QString()
            << folder + QStringLiteral(".d");
        const QString name(40000, u'n');
        // A name without any slash has the folder ".", whatever its length.
        QTest::newRow("long name without dot") << name << name << QString() << QStringLiteral(".");
        QTest::newRow("long name in a folder")
            << QStringLiteral("/media/") + name << name << QString() << QStringLiteral("/media");
        const QString type(40000, u't');
        // Here the long part follows the dot: the name has 40,002 characters and the suffix 40,000
        // of them.
        QTest::newRow("long suffix") << QStringLiteral("/media/a.") + type << QStringLiteral("a.") + type
                                     << type << QStringLiteral("/media");
        QTest::newRow("long folder, long suffix")
            << folder + QStringLiteral("/a.") + type << QStringLiteral("a.") + type << type << folder;
    }

    void parts()
    {
        QFETCH(QString, path);
        QFETCH(QString, fileName);
        QFETCH(QString, suffix);
        QFETCH(QString, folder);
        QCOMPARE(PathParts::fileName(path).toString(), fileName);
        QCOMPARE(PathParts::suffix(path).toString(), suffix);
        // Null and empty strings compare as equal, so this line is what tells a name without a dot
        // from one with an empty suffix.
        QCOMPARE(PathParts::suffix(path).isNull(), suffix.isNull());
        QCOMPARE(PathParts::folder(path).toString(), folder);
    }

    void fileSuffixes_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<bool>("possible");
        QTest::newRow("mkv") << QStringLiteral("mkv") << true;
        // A file without a suffix is an ordinary file, so null is accepted.
        QTest::newRow("none") << QString() << true;
        // The limit is a file name of 255 bytes, and the dot takes one of them, which leaves 254
        // for the suffix.
        QTest::newRow("254 bytes") << QString(254, u'x') << true;
        QTest::newRow("255 bytes: no room for the dot") << QString(255, u'x') << false;
        QTest::newRow("300 characters") << QString(300, u'x') << false;
        QTest::newRow("65,000 characters") << QString(65000, u'x') << false;
        // The count is in UTF-8 bytes, not characters: 127 times 2 is 254 and fits, 128 times 2 is
        // 256 and does not, and 100 times 3 is 300.
        QTest::newRow("127 two-byte characters") << QString(127, u'é') << true;
        QTest::newRow("128 two-byte characters") << QString(128, u'é') << false;
        QTest::newRow("100 three-byte characters") << QString(100, u'ア') << false;
    }

    // A suffix a file name on the disk cannot hold is no file's type.
    void fileSuffixes()
    {
        QFETCH(QString, suffix);
        QFETCH(bool, possible);
        QCOMPARE(PathParts::canBeFileSuffix(suffix), possible);
    }
};

// These tests work on text alone, so no GUI application object is needed.
QTEST_GUILESS_MAIN(TestPathParts)
#include "tst_pathparts.moc"
