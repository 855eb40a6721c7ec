/*
 * Checks what a bookmark resolves to after the file system beneath it has changed. The main test
 * creates a real folder or file in a temporary directory, bookmarks it, applies the change its
 * data row names and compares the result's flags with the row. A second table hands damaged bytes
 * to the resolver. Two short tests cover a path that does not exist, for creation and for the
 * access calls.
 */
#include "platform/Bookmark.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestBookmark : public QObject {
    Q_OBJECT
private slots:
    void resolveAfterChange_data();
    void resolveAfterChange();
    void corruptData_data();
    void corruptData();
    void missingPathCannotBeBookmarked();
    void accessAlwaysSucceeds();
};

void TestBookmark::resolveAfterChange_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("change"); // none, rename, remove, replace, file, device
    QTest::addColumn<bool>("resolves");
    QTest::addColumn<bool>("stale");
    QTest::newRow("unchanged folder") << "Movies"
                                      << "none" << true << false;
    QTest::newRow("non-ASCII name") << "Filme Ü 日本"
                                    << "none" << true << false;
    QTest::newRow("folder renamed") << "Movies"
                                    << "rename" << false << false;
    QTest::newRow("folder removed") << "Movies"
                                    << "remove" << false << false;
    // The new folder has another inode but sits at the same path, so it resolves, and the stale
    // flag alone tells it from the original.
    QTest::newRow("folder replaced by another") << "Movies"
                                                << "replace" << true << true;
    QTest::newRow("another file system at the path") << "Movies"
                                                     << "device" << false << false;
    QTest::newRow("unchanged file") << "movie.mkv"
                                    << "file" << true << false;
}

void TestBookmark::resolveAfterChange()
{
    QFETCH(QString, name);
    QFETCH(QString, change);
    QFETCH(bool, resolves);
    QFETCH(bool, stale);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(name);
    if (change == "file") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else {
        QVERIFY(QDir().mkpath(path));
    }
    QString error;
    QByteArray data = Bookmark::create(path, &error);
    QVERIFY2(!data.isEmpty(), qPrintable(error));

    if (change == "rename") {
        QVERIFY(QDir().rename(path, dir.filePath("Renamed")));
    } else if (change == "remove") {
        QVERIFY(QDir(path).removeRecursively());
    } else if (change == "replace") {
        // Both exist at once, so the new folder cannot reuse the old inode.
        QVERIFY(QDir().rename(path, dir.filePath("Old")));
        QVERIFY(QDir().mkpath(path));
    } else if (change == "device") {
        // The data as a bookmark made while another file system (an unmounted drive) sat at the path.
        QDataStream in(data);
        // The fields below are read in the order the bookmark stores them, so a change of its
        // layout has to be repeated here.
        in.setVersion(QDataStream::Qt_6_0);
        quint32 magic = 0;
        quint16 version = 0;
        QString recorded;
        quint64 dev = 0, ino = 0;
        in >> magic >> version >> recorded >> dev >> ino;
        QCOMPARE(in.status(), QDataStream::Ok);
        data.clear();
        QDataStream out(&data, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        // The device number alone moves, by one; path and inode still match, so the device decides
        // the outcome.
        out << magic << version << recorded << dev + 1 << ino;
    }

    const Bookmark::Resolution r = Bookmark::resolve(data);
    QCOMPARE(r.ok, resolves);
    // The path is reported even when resolving fails. After a rename it is the old path, not the
    // new one.
    QCOMPARE(r.path, QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (!resolves) {
        QVERIFY(r.missing);
        QVERIFY(!r.error.isEmpty());
        return;
    }
    QVERIFY(!r.missing);
    QVERIFY(r.error.isEmpty());
    QCOMPARE(r.path, QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    QCOMPARE(r.stale, stale);
}

void TestBookmark::corruptData_data()
{
    QTest::addColumn<QByteArray>("data");
    QTemporaryDir dir;
    const QByteArray valid = Bookmark::create(dir.path());
    QTest::newRow("empty") << QByteArray();
    // The explicit length of 10 keeps the zero byte and what follows it; without it the array
    // would end after "book".
    QTest::newRow("garbage") << QByteArray("book\x00\x01mark", 10);
    QTest::newRow("truncated") << valid.left(valid.size() / 2);
    QByteArray wrongVersion = valid;
    // The stream is big-endian, with four bytes of magic and then two of version, so index 5 is
    // the low byte of the version.
    wrongVersion[5] = char(99);
    QTest::newRow("unknown version") << wrongVersion;
}

void TestBookmark::corruptData()
{
    QFETCH(QByteArray, data);
    const Bookmark::Resolution r = Bookmark::resolve(data);
    QVERIFY(!r.ok);
    QVERIFY(!r.error.isEmpty());
    // Bytes that cannot be read yield no path, unlike an intact bookmark whose folder is gone.
    QVERIFY(r.path.isEmpty());
}

void TestBookmark::missingPathCannotBeBookmarked()
{
    QString error;
    QVERIFY(Bookmark::create("/nonexistent/cinetrove/folder", &error).isEmpty());
    QVERIFY(!error.isEmpty());
}

void TestBookmark::accessAlwaysSucceeds()
{
    // Access is granted even for a path that does not exist, so success says nothing about
    // existence.
    QVERIFY(Bookmark::startAccessing("/nonexistent"));
    Bookmark::stopAccessing("/nonexistent");
}

QTEST_GUILESS_MAIN(TestBookmark)
#include "tst_bookmark.moc"
