// Backup archives and restores: a consistent snapshot while a writer commits, replacing an existing
// file, hostile and broken archives that must leave the current catalog exactly as it was, and the
// whole road through the main window: back up, change the catalog, restore, compare the rows.
#include "CatalogFixture.h"
#include "core/CatalogModel.h"
#include "core/QRVCatalogStore.h"
#include "core/QRVCommonFilter.h"
#include "core/QRVCommonState.h"
#include "mainwindow/QRVAppDelegate.h"
#include "mainwindow/QRVBackupArchive.h"
#include "mainwindow/QRVBackupRestore.h"
#include "mainwindow/QRVMainFormController.h"
#include "mainwindow/QRVMainSidebar.h"
#include "mainwindow/QRVMainWindowHooks.h"
#include "mainwindow/QRVPreferences.h"
#include "mainwindow/QRVScanProgress.h"
#include "mainwindow/QRVSidebarHideList.h"
#include "mainwindow/QRVToolbarWindow.h"
#include "mainwindow/QRVTraktCommands.h"
#include "mainwindow/ZipLayout.h"
#include "platform/Bookmark.h"
#include "platform/Dispatch.h"
#include "platform/NetworkMonitor.h"
#include "platform/SingleInstance.h"
#include "platform/UserDefaults.h"
#include "store/Context.h"
#include "store/Coordinator.h"
#include "store/FetchRequest.h"
#include "store/ManagedObject.h"
#include "store/StoreFile.h"
#include "tests/support/ScriptedPresenters.h"
#include "tests/support/TempHome.h"
#include "tests/support/catalog/CatalogBuilder.h"
#include "tests/support/window/MainWindowFakes.h"
#include "tests/support/window/MainWindowFixture.h"

#include <QApplication>
#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QUrl>

#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace {

// Tests backup archives from the bare archive functions up to the running window. The helpers
// build archives with libzip or byte by byte, make small catalogs and take digests of folders. The
// test slots hand these to stageRestore, which unpacks beside a data folder and gives back a root
// that the caller discards, and to swapDataFolder, which puts the staged catalog in place.
// Refusals are checked by a digest taken before and after. The later slots drive the main window
// with scripted answers, queued before the call that asks for them.
const QString Top = QStringLiteral("quillfen.Cinetrove");

// A name that ends in a slash is written as a folder and its data is ignored. With a link's mode,
// the data is the path the link points to.
struct ZipEntry {
    QString name;
    QByteArray data;
    quint32 mode = 0; // Unix mode in the external attributes; 0: libzip's default
};

// Replaces a file already at path. Names go in as given, with ".." parts or a leading slash, which
// is what the refusal tests need. The file itself is written by zip_close, so only its result
// tells whether the archive exists.
bool writeZip(const QString &path, const QList<ZipEntry> &entries)
{
    int err = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za)
        return false;
    for (const ZipEntry &e : entries) {
        zip_int64_t index;
        if (e.name.endsWith(QLatin1Char('/'))) {
            // At least one byte is asked for, because malloc(0) may return null. The last argument
            // of zip_source_buffer hands the copy to libzip, which frees it.
            index = zip_dir_add(za, e.name.toUtf8().constData(), ZIP_FL_ENC_UTF_8);
        } else {
            // libzip copies nothing: the data must live until zip_close.
            auto *copy = static_cast<char *>(malloc(size_t(qMax<qsizetype>(1, e.data.size()))));
            memcpy(copy, e.data.constData(), size_t(e.data.size()));
            zip_source_t *src = zip_source_buffer(za, copy, zip_uint64_t(e.data.size()), 1);
            index = zip_file_add(za, e.name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
        }
        // Discarding drops the archive without writing it, so a failed entry leaves no half-made
        // file to test with.
        if (index < 0) {
            zip_discard(za);
            return false;
        }
        // The upper 16 bits of the attributes hold the Unix mode: a link of mode 0120777, in hex
        // A1FF, becomes A1FF0000. Without the Unix host value a reader would not take those bits
        // for a mode.
        if (e.mode)
            zip_file_set_external_attributes(za, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, e.mode << 16);
    }
    return zip_close(za) == 0;
}

// The CRC-32 of zip entries, computed bit by bit. Overlapping entries need it for data that libzip
// never sees, and a wrong sum would get the archive refused for another reason than the one
// tested.
quint32 crc32Of(const QByteArray &data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : data) {
        crc ^= quint8(c);
        // The subtraction makes a mask of all ones when the lowest bit is set and zero otherwise,
        // so the polynomial is applied without a branch. Empty data ends as 0, the sum of the
        // folder entry.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A zip archive written byte by byte, with stored entries: the folder, the store, then `chained`
// entries whose data overlap. Each one's data runs from its local header to the archive's last
// byte of `payload`, over the local headers of the entries after it. `padding` (bytes no entry
// claims) goes before the central directory; with `zip64`, every size and offset is in the zip64
// extra fields and end record.
QByteArray overlappingZip(const QByteArray &storeBytes, int chained, const QByteArray &payload,
                          const QByteArray &padding = {}, bool zip64 = false)
{
    // Zip fields are little-endian whatever the machine: le16 of 0x0102 appends 02 01. The wider
    // writers are built on this one.
    const auto le16 = [](QByteArray &b, quint32 v) {
        b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
    };
    const auto le32 = [&](QByteArray &b, quint32 v) {
        le16(b, v & 0xFFFF);
        le16(b, v >> 16);
    };
    const auto le64 = [&](QByteArray &b, quint64 v) {
        le32(b, quint32(v & 0xFFFFFFFF));
        le32(b, quint32(v >> 32));
    };
    // What the central directory needs to know of an entry. Records are gathered while the data is
    // written and turned into the directory only afterwards, when the offsets are known.
    struct Record {
        QByteArray name;
        quint32 offset, size, crc, mode;
    };
    QList<Record> records;
    QByteArray out;
    // The fixed part is 30 bytes, followed by the name and, with zip64, a 20-byte extra field. The
    // offsets computed for the chain further down repeat these sums, so both have to change
    // together.
    const auto localHeader = [&](const QByteArray &name, quint32 size, quint32 crc) {
        QByteArray h;
        le32(h, 0x04034b50);
        le16(h, 20);
        le16(h, 0);
        le16(h, 0); // stored
        le16(h, 0);
        // A DOS date with month 1 and day 1 of the first year, 1980: 1 shifted left by 5, plus 1,
        // is 0x21. A zero here would be no valid date.
        le16(h, 0x21);
        le32(h, crc);
        // All ones in the 32-bit field sends the reader to the 64-bit value in the extra field.
        le32(h, zip64 ? 0xFFFFFFFF : size);
        le32(h, zip64 ? 0xFFFFFFFF : size);
        le16(h, quint32(name.size()));
        le16(h, zip64 ? 20 : 0);
        h += name;
        if (zip64) {
            // Extra field 1 with 16 bytes of content, two 64-bit sizes; with its own 4 bytes of
            // header that makes the 20 announced above.
            le16(h, 1);
            le16(h, 16);
            le64(h, size);
            le64(h, size);
        }
        return h;
    };
    const auto add = [&](const QByteArray &name, const QByteArray &data, quint32 mode) {
        // The record has to be taken before the entry is appended, since out.size() is then still
        // the offset of its local header.
        records.append({name, quint32(out.size()), quint32(data.size()), crc32Of(data), mode});
        out += localHeader(name, quint32(data.size()), crc32Of(data)) + data;
    };
    add(Top.toUtf8() + '/', {}, S_IFDIR | 0755);
    add(Top.toUtf8() + "/Cinetrove.db3", storeBytes, S_IFREG | 0644);
    // From the last entry back: each entry's data is the headers after it and the payload.
    QByteArray tail = payload;
    QList<Record> chain;
    // Counting down, each round takes the tail as the data of entry k and then puts that entry's
    // header in front, so the next round's data includes it. With 16 entries and a payload of
    // 1048576 bytes, the last entry has 1048576 bytes and the first, at 59 bytes a header,
    // 1049461.
    for (int k = chained - 1; k >= 0; --k) {
        // Adding 10 keeps the number at two digits for up to 90 entries, so the names and their
        // headers are of one length.
        const QByteArray name = Top.toUtf8() + QByteArray("/part") + QByteArray::number(k + 10) + ".bin";
        // The offset stays 0 for now: it depends on headers that are still to be put in front.
        chain.prepend({name, 0, quint32(tail.size()), crc32Of(tail), S_IFREG | 0644});
        tail.prepend(localHeader(name, quint32(tail.size()), crc32Of(tail)));
    }
    // The headers stand one after the other, so each offset is the one before plus one header. A
    // 29-byte name gives steps of 59 bytes, or 79 with zip64.
    quint32 at = quint32(out.size());
    for (Record &r : chain) {
        r.offset = at;
        at += quint32(30 + r.name.size() + (zip64 ? 20 : 0));
        records.append(r);
    }
    // The padding comes after the payload and before the directory, so it adds to the archive's
    // size while no entry's range covers it.
    out += tail + padding;
    const quint32 directory = quint32(out.size());
    for (const Record &r : std::as_const(records)) {
        le32(out, 0x02014b50);
        // The high byte names Unix as the making system, which gives the mode in the external
        // attributes its meaning; the low byte is the zip version, 2.0.
        le16(out, (3 << 8) | 20);
        le16(out, 20);
        le16(out, 0);
        le16(out, 0);
        le16(out, 0);
        le16(out, 0x21);
        le32(out, r.crc);
        le32(out, zip64 ? 0xFFFFFFFF : r.size);
        le32(out, zip64 ? 0xFFFFFFFF : r.size);
        le16(out, quint32(r.name.size()));
        // Here the extra field also carries the offset: 4 bytes of header and three 64-bit values
        // make 28.
        le16(out, zip64 ? 28 : 0);
        le16(out, 0);
        le16(out, 0);
        le16(out, 0);
        le32(out, r.mode << 16);
        le32(out, zip64 ? 0xFFFFFFFF : r.offset);
        out += r.name;
        if (zip64) {
            le16(out, 1);
            le16(out, 24);
            le64(out, r.size);
            le64(out, r.size);
            le64(out, r.offset);
        }
    }
    const quint32 directorySize = quint32(out.size()) - directory;
    if (zip64) {
        // Offset of the zip64 end record, which the locator after it repeats. It has to be taken
        // before the record is written.
        const quint64 record = quint64(out.size());
        le32(out, 0x06064b50);
        // The size leaves out the signature and this field itself: 56 bytes in all, less 12, is
        // 44.
        le64(out, 44);
        le16(out, (3 << 8) | 45);
        le16(out, 45);
        le32(out, 0);
        le32(out, 0);
        le64(out, quint64(records.size()));
        le64(out, quint64(records.size()));
        le64(out, directorySize);
        le64(out, directory);
        // The locator stands directly before the ordinary end record, where a reader looks back
        // for it.
        le32(out, 0x07064b50);
        le32(out, 0);
        le64(out, record);
        le32(out, 1);
    }
    // The ordinary end record closes the archive in both forms. With zip64 its counts, size and
    // offset are all ones, so a reader has to take them from the records before.
    le32(out, 0x06054b50);
    le32(out, 0);
    le16(out, zip64 ? 0xFFFF : quint32(records.size()));
    le16(out, zip64 ? 0xFFFF : quint32(records.size()));
    le32(out, zip64 ? 0xFFFFFFFF : directorySize);
    le32(out, zip64 ? 0xFFFFFFFF : directory);
    le16(out, 0);
    return out;
}

// Runs the statements on the SQLite file at path; false with SQLite's message on failure.
bool runSql(const QString &path, const QString &sql, QString *message)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK) {
        *message = QString::fromUtf8(sqlite3_errmsg(db));
        // SQLite hands out a connection even when opening fails, and it has to be closed too,
        // after its message has been read.
        sqlite3_close(db);
        return false;
    }
    char *msg = nullptr;
    const bool ok = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &msg) == SQLITE_OK;
    if (!ok)
        *message = QString::fromUtf8(msg);
    // Freeing a null message is allowed, so the good case needs no branch.
    sqlite3_free(msg);
    // Closing the last connection folds a write-ahead log into the main file, so a caller that
    // reads the file's bytes next finds the change in them.
    sqlite3_close(db);
    return ok;
}

// Empty when the file is missing or cannot be read. The test of stores with a log relies on it to
// notice that no log was there.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Folder entries keep their trailing slash. An archive that cannot be opened gives an empty list,
// so a following check for a name fails.
QStringList zipNames(const QString &path)
{
    QStringList names;
    int err = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!za)
        return names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i)
        names << QString::fromUtf8(zip_get_name(za, zip_uint64_t(i), 0));
    // The archive was only read, so it is discarded rather than closed.
    zip_discard(za);
    return names;
}

// Every file below folder, with its bytes, in one digest; also lists the folder's siblings.
QByteArray folderDigest(const QString &folder)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QStringList files;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    // The iterator promises no order; without sorting, the same folder could give two different
    // digests.
    files.sort();
    for (const QString &f : std::as_const(files)) {
        // The path goes in as well as the bytes, so a renamed, added or removed file shows. A
        // folder cannot be opened as a file and counts by its path alone. As the paths are
        // absolute, digests can be compared only for one and the same folder.
        hash.addData(f.toUtf8());
        QFile file(f);
        if (file.open(QIODevice::ReadOnly))
            hash.addData(file.readAll());
    }
    // A staging folder left behind would stand beside the data folder and not in it; the list of
    // siblings makes it change the digest.
    const QStringList siblings = QDir(QFileInfo(folder).absolutePath())
                                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    hash.addData(siblings.join(u'|').toUtf8());
    return hash.result();
}

// A store of the catalog model with `n` locations named "Location <i>".
bool makeCatalog(const QString &dataFolder, int n)
{
    // Makes the folder first: freshDataFolder only clears one and gives its name.
    QDir().mkpath(dataFolder);
    testsupport::TestCatalog catalog;
    if (!catalog.open(dataFolder + QStringLiteral("/Cinetrove.db3")))
        return false;
    for (int i = 0; i < n; ++i)
        catalog.location(QStringLiteral("Location %1").arg(i))->setId(QStringLiteral("loc-%1").arg(i));
    return catalog.save();
}

// Returns -1 when the store cannot be opened, which no comparison with an expected count mistakes
// for an empty catalog.
int locationCount(const QString &storePath)
{
    testsupport::TestCatalog catalog;
    if (!catalog.open(storePath))
        return -1;
    return catalog.context()->countForFetchRequest(store::FetchRequest(QStringLiteral("Location")));
}

// Sorted, so that two catalogs compare equal whatever order their fetches return. Repeated values
// stay in the list, so a lost or doubled row shows as well.
QStringList sortedValues(store::Context *ctx, const QString &entity, const QString &key)
{
    QStringList out;
    for (store::ManagedObject *o : ctx->executeFetchRequest(store::FetchRequest(entity)))
        out << o->value(key).toString();
    out.sort();
    return out;
}

// The main window's fixture with the fake power inhibitor and badge, scripted file dialogs and
// What's New already seen.
struct WindowWorld : testsupport::MainWindowFixture {
    // Members of this struct are destroyed before its base class, so the window has to be closed
    // in the destructor's body, while the presenter still exists.
    ScriptedFileDialogPresenter dialogs;
    WindowWorld()
    {
        fakePowerAndBadge();
        // The version is also the key under which the user defaults keep that What's New was seen;
        // a later test sets that key.
        setVersion(QStringLiteral("1.0.0"));
    }
    ~WindowWorld() { close(); } // before the dialogs go
};

// Lets what waits on the main thread run, with what that queues in turn.
void settle()
{
    // Each block lands behind what is already queued, and waiting for it runs the event loop.
    // Three rounds cover work that queues more work, up to that depth. A failed wait returns from
    // this function only; the calling test goes on, marked as failed.
    for (int round = 0; round < 3; ++round) {
        // Shared, because after a wait that timed out the block may still run, when this round's
        // variable is gone.
        auto reached = std::make_shared<bool>(false);
        dispatchMain([reached] { *reached = true; });
        QTRY_VERIFY(*reached);
    }
}

// The application launched over the fixture's catalog, its window shown; null when that failed.
QRVAppDelegate *launchOver(WindowWorld &world, CatalogFixture &fx)
{
    return world.launch([&fx](store::Context *ctx) {
        fx.build(ctx);
        // Every file in the folder of its location, as a restore requires.
        for (File *f : ctx->fetch<File>(store::FetchRequest(File::entityName())))
            if (Location *l = f->file_location())
                f->setPath(QUrl::fromLocalFile(l->path() + QLatin1Char('/') + f->name()).toString());
        return true;
    });
}

// Looks through the entries of the top-level menus, not their submenus; null when no text matches,
// the ellipsis included.
QAction *menuAction(QRVMainFormController *c, const QString &text)
{
    for (QAction *top : c->window()->menuBar()->actions())
        if (QMenu *menu = top->menu()) {
            // Announces the menu as if it were opened, so that items updated at that moment have
            // their current enabled state when the caller looks at them.
            emit menu->aboutToShow();
            for (QAction *a : menu->actions())
                if (a->text() == text)
                    return a;
        }
    return nullptr;
}

// This test run again as "--stage <archive> <data folder>": a restore that stages the archive
// beside the data folder, says "staged <staging folder>" and then waits, as a restore waits for the
// catalog's writers to stop, until it is killed.
int stageAndWait(const QString &archive, const QString &dataFolder)
{
    QString root, staged, error;
    if (!QRVBackupArchive::stageRestore(archive, dataFolder, &root, &staged, &error)) {
        // The parent process tells the two outcomes apart by the first word of the line, so both
        // forms have to keep it.
        std::printf("failed %s\n", qPrintable(error));
        return 1;
    }
    std::printf("staged %s\n", QFile::encodeName(root).constData());
    // Output to a pipe is buffered, and this process never ends by itself: unflushed, the line
    // would not reach the waiting test.
    std::fflush(stdout);
    // The loop is needed because pause returns after a handled signal.
    for (;;)
        ::pause();
}

} // namespace

// The slots run in the order they are declared, each with its own labels for folders and archives,
// so one leaves nothing that another trips over. They share the temporary home, and with it the
// Trash, and the user defaults.
class TestBackupRestore : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TempHome> m_home;
    // Holds the archives and the data folders. The data functions use it too, which works because
    // initTestCase runs before them.
    std::unique_ptr<QTemporaryDir> m_work;

    // A data folder of its own for each archive case.
    QString freshDataFolder(const QString &label)
    {
        // The label is a folder of its own around the data folder: "swap" gives
        // swap/quillfen.Cinetrove. A digest that includes the siblings therefore sees no other
        // case's folders.
        const QString folder = m_work->filePath(label + QLatin1Char('/') + Top);
        // Removes the data folder but does not make it again; callers create it, or leave it
        // absent where a restore has to work without one.
        QDir(folder).removeRecursively();
        return folder;
    }

private slots:
    void initTestCase()
    {
        // A failed check in this slot stops the whole run, so no test works on the real home
        // folder when the temporary one could not be made.
        m_home = std::make_unique<testsupport::TempHome>();
        QVERIFY(m_home->isValid());
        m_work = std::make_unique<QTemporaryDir>();
        QVERIFY(m_work->isValid());
    }

    void cleanupTestCase()
    {
        m_work.reset();
        m_home.reset();
    }

    void defaultFileName()
    {
        // One-digit values in the month, day, hour, minute and second show that each is padded
        // with a zero: 8:05:09 has to become 080509.
        const QDateTime when(QDate(2025, 2, 1), QTime(8, 5, 9));
        QCOMPARE(QRVBackupArchive::defaultFileName(when),
                 QStringLiteral("Backup_Cinetrove_20250201_080509.ctrv"));
        // The extension is added when it is missing, and an existing one is recognized in capitals
        // and kept as typed.
        QCOMPARE(QRVBackupArchive::withExtension(QStringLiteral("/x/mine")), QStringLiteral("/x/mine.ctrv"));
        QCOMPARE(QRVBackupArchive::withExtension(QStringLiteral("/x/a.CTRV")), QStringLiteral("/x/a.CTRV"));
    }

    // A writer commits all the time; the archived store still opens, passes the integrity check and
    // holds every row committed before the backup began. The WAL is never archived.
    void backupWhileWriting()
    {
        const QString data = freshDataFolder(QStringLiteral("writing"));
        QVERIFY(makeCatalog(data, 1));
        QFile extra(data + QStringLiteral("/notes/readme.txt"));
        // A file in a subfolder shows that the backup takes the whole data folder and not just the
        // store.
        QVERIFY(QDir().mkpath(data + QStringLiteral("/notes")));
        QVERIFY(extra.open(QIODevice::WriteOnly));
        extra.write("kept");
        extra.close();

        store::Coordinator coordinator(catalogModel());
        QVERIFY(coordinator.addStore(data + QStringLiteral("/Cinetrove.db3")));
        // Starts at 1 for the location makeCatalog wrote, so that it compares directly with a
        // count of rows.
        std::atomic<int> committed{1};
        std::atomic<bool> stop{false};
        std::thread writer([&] {
            // The context is made on the writer's thread, with the coordinator shared; the saves
            // inside performAndWait run on the context's own queue.
            store::Context ctx(store::Context::PrivateQueue, &coordinator);
            int next = 1000;
            while (!stop) {
                bool ok = false;
                ctx.performAndWait([&] {
                    for (int i = 0; i < 20; ++i) {
                        store::ManagedObject *l = ctx.insertNewObject(QStringLiteral("Location"));
                        l->setValue(QStringLiteral("id"), QStringLiteral("w-%1").arg(next++));
                        l->setValue(QStringLiteral("name"), QStringLiteral("Written %1").arg(next));
                    }
                    ok = ctx.save();
                });
                // Counted only after the save succeeded, so the number is at no time higher than
                // the rows in the store.
                if (ok)
                    committed += 20;
            }
        });
        // From 1 in steps of 20, the first value above 400 is 401, so 20 saves are done and the
        // writer is in full swing when the backup begins.
        QTRY_VERIFY(committed > 400);
        // Has to be read before the backup starts. The writer goes on meanwhile, so the archive
        // may hold more rows but not fewer, and the check below is "at least".
        const int before = committed;
        const QString target = m_work->filePath(QStringLiteral("writing.ctrv"));
        QString error;
        const bool ok = QRVBackupArchive::writeBackup(data, target, &error);
        // The thread is stopped and joined before the result is checked: a failed check returns at
        // once, and destroying a thread not yet joined would end the program.
        stop = true;
        writer.join();
        QVERIFY2(ok, qPrintable(error));

        const QStringList names = zipNames(target);
        for (const QString &n : names)
            QVERIFY2(n.startsWith(Top + QLatin1Char('/')), qPrintable(n));
        QVERIFY(names.contains(Top + QStringLiteral("/Cinetrove.db3")));
        QVERIFY(names.contains(Top + QStringLiteral("/notes/readme.txt")));
        QVERIFY(!names.contains(Top + QStringLiteral("/Cinetrove.db3-wal")));

        // This data folder does not exist, so staging is also shown to work where there is no
        // current catalog.
        const QString other = freshDataFolder(QStringLiteral("writing-restored"));
        QString root, staged;
        QVERIFY2(QRVBackupArchive::stageRestore(target, other, &root, &staged, &error), qPrintable(error));
        QVERIFY(store::verifyStore(staged + QStringLiteral("/Cinetrove.db3"), catalogModel()));
        QVERIFY(locationCount(staged + QStringLiteral("/Cinetrove.db3")) >= before);
        QFile readme(staged + QStringLiteral("/notes/readme.txt"));
        QVERIFY(readme.open(QIODevice::ReadOnly));
        QCOMPARE(readme.readAll(), QByteArray("kept"));
        // After a good stageRestore the root belongs to the caller, who has to remove it; after a
        // refusal the root is empty and there is nothing to discard.
        QRVBackupArchive::discardStaging(root);
    }

    // An existing file is replaced by a complete archive; a failed backup keeps it.
    void backupReplacesExistingFile()
    {
        const QString data = freshDataFolder(QStringLiteral("replace"));
        QVERIFY(makeCatalog(data, 3));
        const QString target = m_work->filePath(QStringLiteral("replace.ctrv"));
        QFile old(target);
        // The old content is no zip archive, so a backup that tried to add to the file instead of
        // replacing it would fail here.
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an older backup");
        old.close();
        QString error;
        QVERIFY2(QRVBackupArchive::writeBackup(data, target, &error), qPrintable(error));
        QVERIFY(zipNames(target).contains(Top + QStringLiteral("/Cinetrove.db3")));

        // No catalog to back up: the file stays as it is and nothing is left beside it.
        const auto bytes = [&] {
            QFile f(target);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        const QByteArray before = bytes();
        const QString empty = freshDataFolder(QStringLiteral("nocatalog"));
        QVERIFY(QDir().mkpath(empty));
        // Listed after the empty data folder was made; a difference later can only be something
        // the failed backup left.
        const QStringList beside = QDir(m_work->path()).entryList(QDir::AllEntries | QDir::Hidden);
        QVERIFY(!QRVBackupArchive::writeBackup(empty, target, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(bytes(), before);
        QCOMPARE(QDir(m_work->path()).entryList(QDir::AllEntries | QDir::Hidden), beside);
    }

    // The kind selects the branch that builds the archive. An empty expected text matches each
    // message, so those rows check the refusal and the untouched catalog but not the wording.
    void hostileArchives_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected"); // part of the message
        QTest::newRow("dot-dot") << "dotdot"
                                 << "outside the catalog folder";
        QTest::newRow("absolute path") << "absolute"
                                       << "outside the catalog folder";
        QTest::newRow("symbolic link") << "symlink"
                                       << "not a plain file or folder";
        QTest::newRow("second top-level folder") << "second"
                                                 << "beside the catalog folder";
        QTest::newRow("not a zip") << "notzip"
                                   << "not a readable backup archive";
        QTest::newRow("truncated zip") << "truncated"
                                       << "";
        QTest::newRow("store is not SQLite") << "notsqlite"
                                             << "not usable";
        QTest::newRow("SQLite but no catalog") << "foreign"
                                               << "not usable";
        QTest::newRow("store fails the integrity check") << "damaged"
                                                         << "not usable";
        QTest::newRow("unpacks far larger than packed") << "bomb"
                                                        << "far more than its own size";
        // The limit in the message is the one the test sets for this row, not the default.
        QTest::newRow("unpacks larger than the limit") << "toolarge"
                                                       << "would unpack to more than 1 MiB";
        QTest::newRow("no catalog in it") << "nostore"
                                          << "holds no catalog";
        QTest::newRow("empty archive") << "empty"
                                       << "";
        QTest::newRow("entries sharing their data") << "overlap"
                                                    << "its entries share their data";
        // The padding makes the sizes plausible for the length of the archive, so only a
        // comparison of the entries' ranges finds the overlap.
        QTest::newRow("entries sharing their data, padded to the archive's size")
            << "overlap-padded"
            << "its entries share their data";
        QTest::newRow("entries sharing their data, padded, in zip64 records")
            << "overlap-padded-zip64"
            << "its entries share their data";
        QTest::newRow("central directory longer than the archive") << "directory-long"
                                                                   << "";
        QTest::newRow("central directory past the end") << "directory-past"
                                                        << "";
        QTest::newRow("entry's local header past the directory") << "header-past"
                                                                 << "";
    }

    // The layout reader finds every entry of a well-formed archive, of the zip library's and of
    // zip64 records, where the zip library puts it.
    void zipLayoutOfGoodArchives()
    {
        const QString path = m_work->filePath(QStringLiteral("layout-good.zip"));
        QVERIFY(writeZip(path, {{Top + QLatin1Char('/'), {}},
                                {Top + QStringLiteral("/a.bin"), QByteArray(3000, 'a')},
                                {Top + QStringLiteral("/b.bin"), "b"}}));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QList<ZipLayout::Entry> entries;
        QString problem;
        // The second argument is the most entries the reader accepts: 100 is plenty here, and 2
        // below is one fewer than the archive has.
        QVERIFY2(ZipLayout::read(&file, 100, &entries, &problem), qPrintable(problem));
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entries.at(1).name, (Top + QStringLiteral("/a.bin")).toUtf8());
        QVERIFY(ZipLayout::overlap(entries).isEmpty());
        // An entry's range begins at its local header and not at its data: the first one starts
        // the file.
        QCOMPARE(entries.at(0).begin, 0);
        for (qsizetype i = 1; i < entries.size(); ++i)
            QVERIFY(entries.at(i).begin >= entries.at(i - 1).end);
        QVERIFY(!ZipLayout::read(&file, 2, &entries, &problem));
        QCOMPARE(problem, QStringLiteral("it holds more than 2 entries"));

        for (const bool zip64 : {false, true}) {
            // The bytes go in before the buffer is opened, since an open QBuffer does not take new
            // data. A chain of one entry overlaps nothing, which makes the hand-written archive a
            // good one.
            QBuffer buffer;
            buffer.setData(overlappingZip("store", 1, "payload", "pad", zip64));
            QVERIFY(buffer.open(QIODevice::ReadOnly));
            QVERIFY2(ZipLayout::read(&buffer, 100, &entries, &problem), qPrintable(problem));
            QCOMPARE(entries.size(), 3);
            const qint64 local = zip64 ? 50 : 30;
            // The second entry begins after the folder's local header, which has no data: 30 + 18
            // + 1 = 49, or 69 with the zip64 extra field.
            QCOMPARE(entries.at(1).begin, local + Top.size() + 1);
            QCOMPARE(entries.at(2).begin, entries.at(1).end);
            // The last entry's data end where the padding before the directory begins.
            QCOMPARE(entries.at(2).end, buffer.data().indexOf(QByteArray("PK\x01\x02", 4)) - 3);
            QVERIFY(ZipLayout::overlap(entries).isEmpty());
        }
    }

    // Cut short anywhere, or with any byte of its directory and end records changed, an archive
    // is read without reading past its end: refused, or read with every entry inside it.
    void zipLayoutOfDamagedArchives()
    {
        const QString path = m_work->filePath(QStringLiteral("layout-damaged.zip"));
        QVERIFY(writeZip(path, {{Top + QLatin1Char('/'), {}}, {Top + QStringLiteral("/a.bin"), "aaaa"}}));
        const QByteArray good = fileBytes(path);
        // The signature of the first directory record; the bytes from here on describe the layout
        // and are the ones changed below.
        const qsizetype directory = good.indexOf(QByteArray("PK\x01\x02", 4));
        QVERIFY(directory > 0);
        // Reading may succeed or fail, but a failure has to give a reason, and on success each
        // range must be ordered and lie within the bytes. The number of entries is left open,
        // since a changed count can still be readable.
        const auto check = [](const QByteArray &bytes) {
            QBuffer buffer;
            buffer.setData(bytes);
            if (!buffer.open(QIODevice::ReadOnly))
                return false;
            QList<ZipLayout::Entry> entries;
            QString problem;
            if (!ZipLayout::read(&buffer, 100, &entries, &problem))
                return !problem.isEmpty();
            for (const ZipLayout::Entry &e : std::as_const(entries))
                if (e.begin < 0 || e.end < e.begin || e.end > bytes.size())
                    return false;
            return true;
        };
        // Starts with an empty archive and ends one byte short of the whole one, so the end record
        // is incomplete each time.
        for (qsizetype size = 0; size < good.size(); ++size)
            QVERIFY2(check(good.left(size)), qPrintable(QString::number(size)));
        // As the highest byte of a 32-bit field, 0x7F and 0xFF make an offset or size of about 2
        // or 4 GiB, far past the end and, for the second, negative if it were read as signed.
        // Where the byte already had the value, the archive is simply good.
        for (qsizetype at = directory; at < good.size(); ++at)
            for (const char value : {char(0), char(0x7F), char(0xFF)}) {
                QByteArray bytes = good;
                bytes[at] = value;
                QVERIFY2(check(bytes), qPrintable(QStringLiteral("%1 = %2").arg(at).arg(int(quint8(value)))));
            }
    }

    // Every refusal leaves the current catalog byte for byte as it was, and nothing beside it.
    void hostileArchives()
    {
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        // The current catalog has a folder around it that nothing else is written to. The archives
        // go directly into the work folder, so making them does not change the digest.
        const QString current = freshDataFolder(QStringLiteral("current-") + kind);
        QVERIFY(makeCatalog(current, 2));
        // A good backup to take apart.
        const QString good = m_work->filePath(QStringLiteral("good-") + kind + QStringLiteral(".ctrv"));
        QString error;
        QVERIFY(QRVBackupArchive::writeBackup(current, good, &error));
        QFile goodFile(good);
        QVERIFY(goodFile.open(QIODevice::ReadOnly));
        const QByteArray goodBytes = goodFile.readAll();
        goodFile.close();
        const QString goodStoreFolder = freshDataFolder(QStringLiteral("goodstore-") + kind);
        QVERIFY(makeCatalog(goodStoreFolder, 2));
        QFile storeFile(goodStoreFolder + QStringLiteral("/Cinetrove.db3"));
        QVERIFY(storeFile.open(QIODevice::ReadOnly));
        const QByteArray storeBytes = storeFile.readAll();
        storeFile.close();

        const QString archive = m_work->filePath(kind + QStringLiteral(".ctrv"));
        const QString db = Top + QStringLiteral("/Cinetrove.db3");
        // The default is a good archive that most kinds spoil in one place. A kind that writes its
        // file itself clears this list, which keeps writeZip from overwriting the file.
        QList<ZipEntry> entries{{Top + QLatin1Char('/'), {}}, {db, storeBytes}};
        bool written = true;
        if (kind == QLatin1String("dotdot")) {
            // Begins with the right folder name, so a check of the first part alone would let it
            // through; resolved, it lies beside the folder.
            entries << ZipEntry{Top + QStringLiteral("/../evil.txt"), "x"};
        } else if (kind == QLatin1String("absolute")) {
            // An absolute name inside the work folder, so that the check at the end can look for
            // the file there without touching anything outside.
            entries << ZipEntry{m_work->filePath(QStringLiteral("evil.txt")), "x"};
        } else if (kind == QLatin1String("symlink")) {
            entries << ZipEntry{Top + QStringLiteral("/link"), "/etc/passwd", quint32(S_IFLNK | 0777)};
        } else if (kind == QLatin1String("second")) {
            entries << ZipEntry{QStringLiteral("other.app/evil.txt"), "x"};
        } else if (kind == QLatin1String("notzip")) {
            QFile f(archive);
            written = f.open(QIODevice::WriteOnly) && f.write("this is no zip archive at all") > 0;
            entries.clear();
        } else if (kind == QLatin1String("truncated")) {
            QFile f(archive);
            // The directory stands at the end of a zip archive, so half of the file has lost it.
            written = f.open(QIODevice::WriteOnly) && f.write(goodBytes.left(goodBytes.size() / 2)) > 0;
            entries.clear();
        } else if (kind == QLatin1String("notsqlite")) {
            entries[1].data = QByteArray("plain text, not a store ").repeated(20);
        } else if (kind == QLatin1String("foreign")) {
            // A valid SQLite file that this program did not make.
            const QString foreign = m_work->filePath(QStringLiteral("foreign.db"));
            QFile::remove(foreign);
            {
                // The block closes the store before its bytes are read.
                store::Coordinator c(catalogModel());
                QVERIFY(c.addStore(foreign));
            }
            QFile f(foreign);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QByteArray bytes = f.readAll();
            f.close();
            // Renaming the engine's meta table makes it a plain SQLite file of unknown origin.
            const int at = int(bytes.indexOf("_meta"));
            QVERIFY(at > 0);
            // The new name has the same length, so no record in the file moves and SQLite can
            // still find its pages. The search then goes on for the next occurrence, as the first
            // no longer matches.
            bytes.replace(at, 5, "_xeta");
            const int at2 = int(bytes.indexOf("_meta", at));
            if (at2 > 0)
                bytes.replace(at2, 5, "_xeta");
            entries[1].data = bytes;
        } else if (kind == QLatin1String("damaged")) {
            QByteArray bytes = storeBytes;
            // Makes sure that the second page, from byte 4096 to 8191, is there to be spoiled.
            QVERIFY(bytes.size() > 8192);
            // Garbage over the second page: a b-tree page of the schema.
            for (int i = 4096 + 8; i < 4096 + 2048; ++i)
                bytes[i] = char(0xA5 ^ i);
            entries[1].data = bytes;
        } else if (kind == QLatin1String("bomb")) {
            // 70 MiB of zeros deflate about a thousandfold, to well under 1 MiB, which is the
            // disproportion this row is about.
            entries << ZipEntry{Top + QStringLiteral("/zeros.bin"), QByteArray(70 << 20, '\0')};
        } else if (kind == QLatin1String("toolarge")) {
            // 2 MiB that hardly compress: packed and unpacked size are alike, so the limit on the
            // unpacked size refuses this archive and not the ratio.
            QByteArray noise(2 << 20, Qt::Uninitialized);
            for (int i = 0; i < noise.size(); ++i)
                noise[i] = char((i * 2654435761u) >> 13);
            entries << ZipEntry{Top + QStringLiteral("/noise.bin"), noise};
        } else if (kind == QLatin1String("nostore")) {
            // Replaces the default entries, so that the archive has the right folder but no store
            // in it.
            entries = {{Top + QLatin1Char('/'), {}}, {Top + QStringLiteral("/notes.txt"), "x"}};
        } else if (kind == QLatin1String("overlap")) {
            QFile f(archive);
            // The 16 entries claim a little over 16 MiB together, in an archive that holds the 1
            // MiB payload once.
            const QByteArray bytes = overlappingZip(storeBytes, 16, QByteArray(1 << 20, 'x'));
            written = f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
            entries.clear();
        } else if (kind.startsWith(QLatin1String("overlap-padded"))) {
            // Unused bytes as many as the chained entries claim: their sizes add up to no more than
            // the archive holds.
            QFile f(archive);
            // Four entries claim 4 x 65536 bytes and 6 headers of 59 bytes, 262498 in all, while
            // the padding alone is 327680. A check that only adds up sizes would find nothing
            // wrong.
            const QByteArray payload(64 << 10, 'x');
            const QByteArray bytes =
                overlappingZip(storeBytes, 4, payload, QByteArray(5 * payload.size(), '\0'),
                               kind.endsWith(QLatin1String("zip64")));
            written = f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
            entries.clear();
        } else if (kind == QLatin1String("directory-long") || kind == QLatin1String("directory-past") ||
                   kind == QLatin1String("header-past")) {
            QByteArray bytes = goodBytes;
            // Searched from the back, because the same four bytes might also occur in the stored
            // data.
            const qsizetype end = bytes.lastIndexOf(QByteArray("PK\x05\x06", 4));
            QVERIFY(end > 0);
            // Writes the value little-endian over the four bytes in place, so the archive keeps
            // its length.
            const auto put32 = [&bytes](qsizetype at, quint32 v) {
                for (int i = 0; i < 4; ++i)
                    bytes[at + i] = char((v >> (8 * i)) & 0xFF);
            };
            // Offsets 12 and 16 of the end record hold the directory's size and offset; offset 42
            // of a directory record holds that of the entry's local header. The last case points
            // 10 bytes before the end, which is inside the end record and so behind the directory.
            if (kind == QLatin1String("directory-long"))
                put32(end + 12, quint32(bytes.size()));
            else if (kind == QLatin1String("directory-past"))
                put32(end + 16, quint32(bytes.size() + 100));
            else
                put32(bytes.indexOf(QByteArray("PK\x01\x02", 4)) + 42, quint32(bytes.size() - 10));
            QFile f(archive);
            written = f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
            entries.clear();
        } else if (kind == QLatin1String("empty")) {
            QFile f(archive);
            // An end-of-central-directory record and nothing else.
            QByteArray eocd("PK\x05\x06", 4);
            // The signature and 18 zero bytes are the 22 bytes of an end record with no entries
            // and no comment. It is written by hand, as libzip by default writes no file for an
            // archive without entries.
            eocd.append(QByteArray(18, '\0'));
            written = f.open(QIODevice::WriteOnly) && f.write(eocd) == eocd.size();
            entries.clear();
        }
        if (!entries.isEmpty())
            written = writeZip(archive, entries);
        QVERIFY(written);

        // Taken after all the preparation, so that only stageRestore can change it.
        const QByteArray before = folderDigest(current);
        QString root, staged;
        error.clear();
        QRVBackupLimits limits;
        // With the default limits 2 MiB would be acceptable; this row sets the bound to 1 MiB to
        // be able to pass it with a small archive.
        if (kind == QLatin1String("toolarge"))
            limits.maxUnpackedBytes = 1 << 20;
        QVERIFY(!QRVBackupArchive::stageRestore(archive, current, &root, &staged, &error, limits));
        QVERIFY2(error.contains(expected), qPrintable(error));
        // The reason stands in brackets before the final period; this catches a reason that brings
        // a period of its own.
        QVERIFY2(!error.contains(QStringLiteral(".).")), qPrintable(error));
        QVERIFY(root.isEmpty());
        QCOMPARE(folderDigest(current), before);
        // An unpacked file outside the staging folder would be found here for the absolute name;
        // one beside the data folder already shows in the digest.
        QVERIFY(!QFileInfo::exists(m_work->filePath(QStringLiteral("evil.txt"))));
    }

    void hostileStores_data()
    {
        // When true, the archive also gets the -wal file, and the statements are in that file
        // instead of the main one.
        QTest::addColumn<bool>("inLog"); // the statements stay in the store's write-ahead log
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("expected"); // part of the message
        QTest::newRow("trigger on a table")
            << false
            << "CREATE TRIGGER wipe AFTER UPDATE OF hide ON \"Movie\" BEGIN DELETE FROM \"Movie\"; END"
            << "it holds the trigger “wipe”";
        QTest::newRow("trigger on the key counter")
            << false
            << "CREATE TRIGGER churn AFTER UPDATE ON _seq BEGIN UPDATE \"Movie\" SET title = title; END"
            << "it holds the trigger “churn”";
        QTest::newRow("trigger on the meta table")
            << false
            << "CREATE TRIGGER relocate AFTER INSERT ON _meta BEGIN UPDATE \"Location\" SET path = '/'; END"
            << "it holds the trigger “relocate”";
        // A view can answer the same queries as the table it replaces, so the kind of object has
        // to be checked and not only that the name exists.
        QTest::newRow("view in place of a table")
            << false << "DROP TABLE \"Genre\"; CREATE VIEW \"Genre\" AS SELECT * FROM \"Country\""
            << "it holds the view “Genre”";
        QTest::newRow("foreign table") << false << "CREATE TABLE notes (_pk INTEGER PRIMARY KEY, text TEXT)"
                                       << "it holds the table “notes”, which the catalog does not have";
        QTest::newRow("foreign index") << false << "CREATE INDEX by_name ON \"Location\"(\"name\", \"path\")"
                                       << "it holds the index “by_name”, which the catalog does not have";
        // Same name as a real index, so comparing names alone would accept it; its definition has
        // to match too.
        QTest::newRow("index of the catalog's name on other columns")
            << false << "DROP INDEX \"Location_id\"; CREATE INDEX \"Location_id\" ON \"Location\"(\"name\")"
            << "its index “Location_id” differs from the catalog's";
        QTest::newRow("table without the key column")
            << false << "DROP TABLE \"Location\"; CREATE TABLE \"Location\" (\"id\" TEXT, \"name\" TEXT)"
            << "its table “Location” has no key column";
        QTest::newRow("changed column type") << false
                                             << "DROP TABLE \"Location\"; CREATE TABLE \"Location\" (_pk "
                                                "INTEGER PRIMARY KEY, \"name\" INTEGER)"
                                             << "its table “Location” has the column “\"name\" INTEGER”";
        // REPLACE deletes the row already there when a second one has the same id, so such a
        // column would lose rows during ordinary inserts.
        QTest::newRow("column with a constraint")
            << false
            << "DROP TABLE \"Location\"; CREATE TABLE \"Location\" (_pk INTEGER PRIMARY KEY, \"id\" TEXT "
               "UNIQUE ON "
               "CONFLICT REPLACE)"
            << "its table “Location” has the column “\"id\" TEXT UNIQUE ON CONFLICT REPLACE”";
        QTest::newRow("foreign column") << false << "ALTER TABLE \"Location\" ADD COLUMN \"secret\" TEXT"
                                        << "its table “Location” has the column “\"secret\" TEXT”";
        // The message names the log and not the trigger: an archive that contains a log is refused
        // for that alone. The next row shows it with a harmless insert.
        QTest::newRow("trigger in the write-ahead log")
            << true << "CREATE TRIGGER wipe AFTER DELETE ON \"Movie\" BEGIN DELETE FROM \"Location\"; END"
            << "it holds “quillfen.Cinetrove/Cinetrove.db3-wal”";
        QTest::newRow("rows in the write-ahead log")
            << true << "INSERT INTO \"Location\" (_pk, \"id\") VALUES (999, 'late')"
            << "it holds “quillfen.Cinetrove/Cinetrove.db3-wal”";
    }

    // A restored store is data: a catalog whose schema differs from what this program makes, or
    // that carries code, is refused before anything of the current catalog changes.
    void hostileStores()
    {
        QFETCH(bool, inLog);
        QFETCH(QString, sql);
        QFETCH(QString, expected);
        // The row's name becomes part of folder and file names, such as trigger-on-a-table, so
        // names in the data function should hold no slash.
        const QString label = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-');
        const QString current = freshDataFolder(QStringLiteral("store-current-") + label);
        QVERIFY(makeCatalog(current, 2));
        const QString source = freshDataFolder(QStringLiteral("store-source-") + label);
        QVERIFY(makeCatalog(source, 3));
        const QString sourceStore = source + QStringLiteral("/Cinetrove.db3");
        QList<ZipEntry> entries{{Top + QLatin1Char('/'), {}}};
        QString message;
        if (inLog) {
            // The log is copied while its connection holds it open, before a checkpoint folds it in.
            sqlite3 *db = nullptr;
            QCOMPARE(sqlite3_open(QFile::encodeName(sourceStore).constData(), &db), SQLITE_OK);
            // WAL mode puts the changes in the log, and switching automatic checkpoints off keeps
            // them there until the files are read.
            QCOMPARE(sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0", nullptr,
                                  nullptr, nullptr),
                     SQLITE_OK);
            const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
            // Both files are read before sqlite3_close, because closing the last connection moves
            // the log into the store and deletes it.
            entries << ZipEntry{Top + QStringLiteral("/Cinetrove.db3"), fileBytes(sourceStore)}
                    << ZipEntry{Top + QStringLiteral("/Cinetrove.db3-wal"),
                                fileBytes(sourceStore + QStringLiteral("-wal"))};
            sqlite3_close(db);
            // Compared only after the close: a failed comparison returns at once and would leave
            // the connection open.
            QCOMPARE(rc, SQLITE_OK);
            // Guards the test itself. Without a log in the archive, the refusal would have to come
            // from something else.
            QVERIFY(!entries.last().data.isEmpty());
        } else {
            QVERIFY2(runSql(sourceStore, sql, &message), qPrintable(message));
            entries << ZipEntry{Top + QStringLiteral("/Cinetrove.db3"), fileBytes(sourceStore)};
        }
        const QString archive = m_work->filePath(QStringLiteral("store-") + label + QStringLiteral(".ctrv"));
        QVERIFY(writeZip(archive, entries));

        // The source catalog has a folder of its own, so the digest covers just the current
        // catalog and its siblings.
        const QByteArray before = folderDigest(current);
        QString root, staged, error;
        QVERIFY(!QRVBackupArchive::stageRestore(archive, current, &root, &staged, &error));
        QVERIFY2(error.contains(expected), qPrintable(error));
        QVERIFY(root.isEmpty());
        QCOMPARE(folderDigest(current), before);
    }

    void hostileRows_data()
    {
        QTest::addColumn<QString>("sql");      // run on a catalog of one location with one file
        QTest::addColumn<QString>("expected"); // part of the message; empty: the store is restored
        // hex gives two characters for each byte, so 40000 zero bytes make 80000 characters, which
        // substr cuts to the wanted length. That allows texts of exactly 65536 and 65537 bytes,
        // either side of the limit.
        const QString big =
            QStringLiteral("UPDATE \"Movie\" SET \"overview\" = substr(hex(zeroblob(%1)), 1, %2)");
        QTest::newRow("well-formed") << ""
                                     << "";
        QTest::newRow("texts of the largest size") << big.arg(40000).arg(65536) << "";
        // The file is detached from the location as well: with the link in place, its path could
        // not lie within a folder that is not there.
        QTest::newRow("location without a folder")
            << "UPDATE \"Location\" SET \"path\" = NULL; UPDATE \"File\" SET \"file_location\" = NULL"
            << "";
        // The catalog has one location, so no row has key 77.
        QTest::newRow("dangling to-one key") << "UPDATE \"File\" SET \"file_location\" = 77"
                                             << "its table “File” row 1 points to a row of “Location”";
        QTest::newRow("dangling many-to-many key")
            << "INSERT INTO \"_J_Location_location_movies\" VALUES (55, 1)"
            << "points to a row of “Location” that it does not hold";
        // Keys run from 1 to 2^53 - 1. This row and the next two try the value just below the
        // range, a negative one and the largest SQLite can store.
        QTest::newRow("zero key")
            << "INSERT INTO \"Location\" (_pk, \"id\", \"path\") VALUES (0, 'z', '/srv/zero')"
            << "its table “Location” holds the key 0, outside 1 to 9007199254740991";
        QTest::newRow("negative key")
            << "INSERT INTO \"Location\" (_pk, \"id\", \"path\") VALUES (-3, 'n', '/srv/neg')"
            << "its table “Location” holds the key -3";
        QTest::newRow("largest key")
            << "INSERT INTO \"Location\" (_pk, \"id\", \"path\") VALUES (9223372036854775807, 'h', '/srv/h')"
            << "its table “Location” holds the key 9223372036854775807";
        // New keys are taken from this counter, so a counter at the end of the range leaves none
        // to give out, even when the rows themselves are good.
        QTest::newRow("key counter at the end")
            << "INSERT OR REPLACE INTO _seq VALUES ('Location', 9223372036854775807)"
            << "its key counter of “Location” stands at 9223372036854775807";
        QTest::newRow("key counter below one") << "INSERT OR REPLACE INTO _seq VALUES ('Genre', 0)"
                                               << "its key counter of “Genre” stands at 0";
        QTest::newRow("location at the root") << "UPDATE \"Location\" SET \"path\" = '/'"
                                              << "its location “Movies” has the folder “/”";
        QTest::newRow("relative location") << "UPDATE \"Location\" SET \"path\" = 'srv/movies'"
                                           << "has the folder “srv/movies”, which is not";
        // The path is absolute and begins with a plausible folder, but means /srv, so the dot-dot
        // has to be looked for.
        QTest::newRow("location with a dot-dot") << "UPDATE \"Location\" SET \"path\" = '/srv/x/..'"
                                                 << "has the folder “/srv/x/..”";
        QTest::newRow("file outside its location")
            << "UPDATE \"File\" SET \"path\" = 'file:///home/someone/Heat.mp4'"
            << "its file “Heat.mp4” has the path “file:///home/someone/Heat.mp4”, outside the folder "
               "“/srv/movies”";
        QTest::newRow("file out through a dot-dot")
            << "UPDATE \"File\" SET \"path\" = 'file:///srv/movies/../other/Heat.mp4'"
            << "outside the folder";
        // "/srv/movies-old" begins with the text "/srv/movies"; the comparison has to include the
        // slash after the folder's name.
        QTest::newRow("file in a folder that starts alike")
            << "UPDATE \"File\" SET \"path\" = 'file:///srv/movies-old/Heat.mp4'"
            << "outside the folder";
        // The folder itself is not a file inside it: a path equal to the location is refused too.
        QTest::newRow("file as its location's folder")
            << "UPDATE \"File\" SET \"path\" = 'file:///srv/movies'"
            << "outside the folder";
        QTest::newRow("plain relative file path") << "UPDATE \"File\" SET \"path\" = 'Heat.mp4'"
                                                  << "outside the folder";
        // Refresh walks where a location's bookmark points: it must name the location's folder.
        const auto bookmarkSql = [](const QString &path) {
            // The bookmark is written as an SQLite blob literal in hex. If none can be made the
            // statement is empty; a row made of it alone then restores cleanly and fails its test,
            // so the failure does not go unnoticed.
            const QByteArray data = Bookmark::create(path);
            return data.isEmpty() ? QString()
                                  : QStringLiteral("UPDATE \"Location\" SET \"bookmark\" = X'%1'")
                                        .arg(QString::fromLatin1(data.toHex()));
        };
        QTest::newRow("bookmark of the root")
            << bookmarkSql(QStringLiteral("/"))
            << "its location “Movies” has a bookmark that points to “/”, not to its folder “/srv/movies”";
        // The work folder serves as a folder that exists but is not the location's.
        QTest::newRow("bookmark of another folder")
            << bookmarkSql(m_work->path())
            << QStringLiteral("has a bookmark that points to “%1”, not to its folder").arg(m_work->path());
        QTest::newRow("bookmark without a folder")
            << bookmarkSql(QStringLiteral("/")) +
                   "; UPDATE \"Location\" SET \"path\" = NULL; UPDATE \"File\" SET \"file_location\" = NULL"
            << "its location “Movies” has no folder, but a bookmark that points to “/”";
        QTest::newRow("bookmark that cannot be read")
            << "UPDATE \"Location\" SET \"bookmark\" = X'00c0ffee'"
            << "its location “Movies” has a bookmark that cannot be read";
        // Whether the folder is there is the refresh's to find out (a backup moves between computers).
        const QString gone = m_work->filePath(QStringLiteral("gone-movies"));
        // The folder has to exist while its bookmark is made and is removed afterwards, so the row
        // tests a readable bookmark to a missing folder.
        QDir().mkpath(gone);
        const QString goneBookmark = bookmarkSql(gone);
        QDir(gone).removeRecursively();
        // arg puts the path in for each %1 of the text, so the location, the file and the bookmark
        // name the same folder and only its absence is special.
        QTest::newRow("bookmark of its folder, gone")
            << goneBookmark + QStringLiteral("; UPDATE \"Location\" SET \"path\" = '%1'; UPDATE \"File\" SET "
                                             "\"path\" = 'file://%1/Heat.mp4'")
                                  .arg(gone)
            << "";
        QTest::newRow("NUL in a text") << "UPDATE \"Movie\" SET \"title\" = 'He' || char(0) || 'at'"
                                       << "the “title” of its Movie row 1 holds a NUL character";
        // Up to the NUL this is the good path, and code that reads it as a C string would see no
        // more than that; the comparison with the location's folder alone would not be enough.
        QTest::newRow("NUL in a file path")
            << "UPDATE \"File\" SET \"path\" = 'file:///srv/movies/Heat.mp4' || char(0) || '/x'"
            << "the “path” of its File row 1 holds a NUL character";
        QTest::newRow("text one byte too long")
            << big.arg(40000).arg(65537)
            << "the “overview” of its Movie row 1 takes 65537 bytes, more than the 64 KiB a text may hold";
        // 5 MiB of zero bytes give 10 MiB of text, which also shows the larger unit in the
        // message.
        QTest::newRow("10 MiB text")
            << big.arg(5 << 20).arg(10 << 20)
            << "the “overview” of its Movie row 1 takes 10.0 MiB, more than the 64 KiB";
    }

    // A restored catalog of the right schema whose rows point nowhere or anywhere, or hold texts no
    // catalog holds, is refused before anything of the current catalog changes.
    void hostileRows()
    {
        QFETCH(QString, sql);
        QFETCH(QString, expected);
        const QString label = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-');
        const QString current = freshDataFolder(QStringLiteral("rows-current-") + label);
        QVERIFY(makeCatalog(current, 2));
        const QString source = freshDataFolder(QStringLiteral("rows-source-") + label);
        QVERIFY(QDir().mkpath(source));
        const QString sourceStore = source + QStringLiteral("/Cinetrove.db3");
        {
            // The block closes the catalog before the row's statements are run on its file through
            // a separate connection.
            testsupport::TestCatalog catalog;
            QVERIFY(catalog.open(sourceStore));
            // One location, one title in it and one file: the rows of the data function count on
            // this and name them by "row 1", "Movies" and "Heat.mp4". The paths agree with each
            // other, so without statements the store is accepted.
            Location *location = catalog.location(QStringLiteral("Movies"));
            location->setPath(QStringLiteral("/srv/movies"));
            Movie *movie = catalog.movie(QStringLiteral("Heat"));
            movie->addMovie_locationsObject(location);
            File *file = catalog.file(QStringLiteral("Heat.mp4"), movie, location);
            file->setPath(QStringLiteral("file:///srv/movies/Heat.mp4"));
            catalog.genre(QStringLiteral("Drama"));
            QVERIFY(catalog.save());
        }
        QString message;
        if (!sql.isEmpty())
            QVERIFY2(runSql(sourceStore, sql, &message), qPrintable(message));
        const QString archive = m_work->filePath(QStringLiteral("rows-") + label + QStringLiteral(".ctrv"));
        QVERIFY(writeZip(archive, {{Top + QLatin1Char('/'), {}},
                                   {Top + QStringLiteral("/Cinetrove.db3"), fileBytes(sourceStore)}}));

        const QByteArray before = folderDigest(current);
        QString root, staged, error;
        const bool restored = QRVBackupArchive::stageRestore(archive, current, &root, &staged, &error);
        // Rows with no expected text are the counterpart to the refusals: values at the edge of
        // what is allowed have to pass, or the checks would be too strict.
        if (expected.isEmpty()) {
            QVERIFY2(restored, qPrintable(error));
            QRVBackupArchive::discardStaging(root);
            return;
        }
        QVERIFY(!restored);
        QVERIFY2(error.contains(expected), qPrintable(error));
        // The reason is given in brackets, with one period after them.
        QVERIFY2(error.endsWith(QStringLiteral(").")), qPrintable(error));
        QVERIFY(root.isEmpty());
        QCOMPARE(folderDigest(current), before);
    }

    // A store of an older model, without tables, columns and indexes the opener adds, is restored
    // and brought up to date.
    void olderStoreIsRestored()
    {
        const QString current = freshDataFolder(QStringLiteral("older-current"));
        QVERIFY(makeCatalog(current, 2));
        const QString source = freshDataFolder(QStringLiteral("older-source"));
        QVERIFY(makeCatalog(source, 3));
        const QString sourceStore = source + QStringLiteral("/Cinetrove.db3");
        QString message;
        // Leaves out what an older catalog could lack: columns of Location, a whole table and an
        // index. One column is added by ALTER TABLE, which leaves a different text in the schema
        // than CREATE TABLE does. Missing parts are acceptable, while additional ones are refused
        // in hostileStores.
        QVERIFY2(runSql(sourceStore,
                        QStringLiteral("DROP TABLE \"Location\"; "
                                       "CREATE TABLE \"Location\" (_pk INTEGER PRIMARY KEY, \"id\" TEXT); "
                                       "ALTER TABLE \"Location\" ADD COLUMN \"name\" TEXT; "
                                       "INSERT INTO \"Location\" VALUES (1, 'loc-old', 'Old'); "
                                       "DROP TABLE \"Job\"; DROP INDEX \"Movie_imdb_id\""),
                        &message),
                 qPrintable(message));
        const QString archive = m_work->filePath(QStringLiteral("older.ctrv"));
        QVERIFY(writeZip(archive, {{Top + QLatin1Char('/'), {}},
                                   {Top + QStringLiteral("/Cinetrove.db3"), fileBytes(sourceStore)}}));
        QString root, staged, error;
        QVERIFY2(QRVBackupArchive::stageRestore(archive, current, &root, &staged, &error), qPrintable(error));
        // One row, the one inserted above; the three that makeCatalog wrote went with the dropped
        // table.
        QCOMPARE(locationCount(staged + QStringLiteral("/Cinetrove.db3")), 1);
        QVERIFY(store::verifyStore(staged + QStringLiteral("/Cinetrove.db3"), catalogModel()));
        QRVBackupArchive::discardStaging(root);
    }

    // A restore of a good archive beside a catalog puts it in place; the previous one goes to the Trash.
    void swapPutsTheStagedCatalogInPlace()
    {
        const QString current = freshDataFolder(QStringLiteral("swap"));
        // Two locations here and five in the source, so the counts below tell which catalog stands
        // where.
        QVERIFY(makeCatalog(current, 2));
        const QString source = freshDataFolder(QStringLiteral("swap-source"));
        QVERIFY(makeCatalog(source, 5));
        const QString archive = m_work->filePath(QStringLiteral("swap.ctrv"));
        QString error, root, staged, note;
        QVERIFY(QRVBackupArchive::writeBackup(source, archive, &error));
        QVERIFY(QRVBackupArchive::stageRestore(archive, current, &root, &staged, &error));
        QVERIFY2(QRVBackupArchive::swapDataFolder(staged, current, &note, &error), qPrintable(error));
        // The staged catalog has moved out by now; what is left of the staging root still has to
        // be removed by the caller.
        QRVBackupArchive::discardStaging(root);
        QCOMPARE(locationCount(current + QStringLiteral("/Cinetrove.db3")), 5);
        QVERIFY(!QFileInfo::exists(root));
        // The previous catalog is in the Trash, whole, or kept beside with a note.
        const QStringList trashed =
            QDir(m_home->dataDir() + QStringLiteral("/Trash/files")).entryList({Top + QStringLiteral("*")});
        // The exact count holds because no earlier slot swaps a catalog, so this is the first one
        // in the shared Trash. With a note, the old catalog was kept elsewhere and there is
        // nothing to look for here.
        if (note.isEmpty()) {
            QCOMPARE(trashed.size(), 1);
            QCOMPARE(locationCount(m_home->dataDir() + QStringLiteral("/Trash/files/") + trashed.first() +
                                   QStringLiteral("/Cinetrove.db3")),
                     2);
        }
    }

    // The whole road through the window: back up, change the catalog, restore, compare the rows;
    // then a broken archive changes nothing and says why.
    void restoreThroughTheWindow()
    {
        WindowWorld world;
        FakeScan &scan = world.scan;
        ScriptedAlertPresenter &alerts = world.alerts;
        ScriptedFileDialogPresenter &dialogs = world.dialogs;

        CatalogFixture fx;
        auto app = launchOver(world, fx);
        QVERIFY(app);
        store::Context *ctx = app->managedObjectContext();
        QRVMainFormController *first = app->moviesController();
        // The restore replaces the window's controller; a new one may take the old one's address.
        const QPointer<QRVMainFormController> firstAlive(first);
        const QStringList locations = sortedValues(ctx, QStringLiteral("Location"), QStringLiteral("name"));
        const QStringList titles = sortedValues(ctx, QStringLiteral("Movie"), QStringLiteral("title"));

        // No backup while a scan runs: the refusal, and no file dialog.
        first->scanProgress()->locationFileScanStarted();
        alerts.enqueueButton(QStringLiteral("OK"));
        first->backupRestore()->backupDatabase();
        QCOMPARE(alerts.shown().size(), 1);
        QCOMPARE(alerts.shown().last().alert.messageText, QStringLiteral("File scan is busy"));
        QVERIFY(dialogs.saveShown().isEmpty());
        first->scanProgress()->locationFileScanCompleted(QRVScanEnd::Completed);
        // Forgets the refusal, so that the counts of shown alerts further down start from zero.
        alerts.clear();

        // Back up.
        const QString archive = m_work->filePath(QStringLiteral("window"));
        dialogs.enqueueSaveAnswer(archive);
        bool done = false, backedUp = false;
        // Set before the backup starts, as it runs on after the call returns. It captures local
        // variables, so the test has to wait for it before leaving.
        first->backupRestore()->backupDidFinish = [&](bool ok) {
            done = true;
            backedUp = ok;
        };
        first->backupRestore()->backupDatabase();
        QTRY_VERIFY(done);
        QVERIFY(backedUp);
        // "Backup_Cinetrove_" has 17 characters; the date and time after it vary and are left out.
        QCOMPARE(dialogs.saveShown().last().defaultName.left(17), QStringLiteral("Backup_Cinetrove_"));
        QVERIFY(QFileInfo::exists(archive + QStringLiteral(".ctrv")));

        // Change the catalog.
        ctx->deleteObject(fx[QStringLiteral("L1")]);
        store::ManagedObject *l3 = ctx->insertNewObject(QStringLiteral("Location"));
        l3->setValue(QStringLiteral("id"), QStringLiteral("loc-3"));
        l3->setValue(QStringLiteral("name"), QStringLiteral("Gamma"));
        QVERIFY(ctx->save());
        // Makes sure the change is visible; if the lists were equal here, finding them equal after
        // the restore would prove nothing.
        QVERIFY(sortedValues(ctx, QStringLiteral("Location"), QStringLiteral("name")) != locations);

        // A broken archive: refused, the same window and catalog stay.
        const QString broken = m_work->filePath(QStringLiteral("broken.ctrv"));
        QVERIFY(writeZip(broken, {{QStringLiteral("elsewhere/evil.txt"), "x"}}));
        const QByteArray before = folderDigest(QRVCatalogStore::applicationFilesDirectory());
        const QString status = first->statusText();
        // The answers are used in the order asked: the question, the file panel, then the refusal.
        // All are queued first, since the restore asks without returning to this test.
        alerts.enqueueButton(QStringLiteral("Select backup file"));
        dialogs.enqueueOpenAnswer({broken});
        alerts.enqueueAnswer(Alert::FirstButtonReturn);
        first->backupRestore()->restoreDatabase();
        // The question is the first alert and the refusal the second. Waiting for the second is
        // how the test learns that the staging has ended.
        QTRY_COMPARE(alerts.shown().size(), 2);
        QCOMPARE(alerts.shown().at(0).alert.messageText, QStringLiteral("Restoring database from backup"));
        QVERIFY(alerts.shown().at(0).alert.help);
        // The procedure as this program follows it: the old catalog goes to the desktop's Trash,
        // the catalog reopens, the backup may come from another computer.
        const QString procedure = alerts.shown().at(0).alert.informativeText;
        QVERIFY2(procedure.contains(QStringLiteral("2. The current database will be moved to the Trash.")) &&
                     procedure.contains(QStringLiteral("4. The catalog will be reopened.")) &&
                     procedure.contains(QStringLiteral("made on another computer")) &&
                     !procedure.contains(QStringLiteral("Mac")),
                 qPrintable(procedure));
        QCOMPARE(alerts.shown().at(1).alert.messageText, QStringLiteral("The backup could not be restored"));
        QVERIFY(
            alerts.shown().at(1).alert.informativeText.contains(QStringLiteral("beside the catalog folder")));
        QCOMPARE(app->moviesController(), first);
        QVERIFY(!first->backupRestore()->restoreRunning());
        QCOMPARE(first->statusText(), status);
        QCOMPARE(folderDigest(QRVCatalogStore::applicationFilesDirectory()), before);

        // Cancel in the question changes nothing either.
        alerts.enqueueButton(QStringLiteral("Cancel"));
        first->backupRestore()->restoreDatabase();
        // The second question makes three alerts, and the file panel has still been shown once
        // only.
        QTRY_COMPARE(alerts.shown().size(), 3);
        QCOMPARE(dialogs.openShown().size(), 1);

        // The good archive, while a scan runs and the preferences are open: the scan stops, the
        // window and catalog are made anew from the archive, and the preferences list its genres.
        app->openPreferences();
        QVERIFY(app->preferencesController());
        first->scanProgress()->locationFileScanStarted();
        scan.queued = 7;
        alerts.enqueueButton(QStringLiteral("Select backup file"));
        dialogs.enqueueOpenAnswer({archive + QStringLiteral(".ctrv")});
        // The sidebar of this window has shown the change above: its read lands before the count
        // is taken, not during the restore.
        QCoreApplication::processEvents();
        QTRY_VERIFY(!first->sidebar()->isUpdating());
        const qsizetype badgesBefore = world.badge->labels.size(); // one per sidebar rebuild
        first->backupRestore()->restoreDatabase();
        // The new controller is recognized either by the old one being gone or by a different
        // address. While the old one still exists, the address alone is enough, as two live
        // objects cannot share one.
        QTRY_VERIFY(app->moviesController() && (firstAlive.isNull() || app->moviesController() != first));
        QRVMainFormController *second = app->moviesController();
        QVERIFY(QTest::qWaitForWindowExposed(second->window()));
        // The new window built its sidebar once, over the restored catalog, and showing it rebuilds
        // nothing.
        QTRY_VERIFY(!second->sidebar()->isUpdating());
        // Gives a second rebuild time to start, which the waits before would miss if it came late.
        QTest::qWait(100);
        QVERIFY(!second->sidebar()->isUpdating());
        // Each rebuild sets the badge once, so one more label means one rebuild over the whole
        // restore.
        QCOMPARE(world.badge->labels.size() - badgesBefore, 1);
        store::Context *restored = app->managedObjectContext();
        QVERIFY(restored);
        QCOMPARE(sortedValues(restored, QStringLiteral("Location"), QStringLiteral("name")), locations);
        QCOMPARE(sortedValues(restored, QStringLiteral("Movie"), QStringLiteral("title")), titles);
        // Two questions and one refusal from before, and the question of this restore.
        QCOMPARE(alerts.shown().size(), 4); // no message after a good restore
        QVERIFY(scan.stopCalls >= 1);       // the scan queue was stopped first
        QCOMPARE(scan.waitCalls, 0);        // without waiting for it on this thread
        QCOMPARE(QRVCommon::Filter::globalFilter(), 0);
        QVERIFY(!QRVCommon::State::scanningIsBusy());
        // The preferences window stayed open across the restore, so its pane has to have changed
        // to the new context; the old one belongs to the replaced catalog.
        QRVPreferencesViewController *general = app->preferencesController()->generalPane();
        QCOMPARE(general->managedObjectContext(), restored);
        QCOMPARE(general->genresList()->count(), 2);
        QCOMPARE(general->genresList()->item(0)->text(), QStringLiteral("Comedy"));
        // The replaced catalog went to the Trash, with the changes made after the backup.
        const QStringList trashed = QDir(m_home->dataDir() + QStringLiteral("/Trash/files"))
                                        .entryList({Top + QStringLiteral(" (replaced*")});
        QVERIFY(!trashed.isEmpty());

        world.close();
    }

    void restoreOpensNoWhatsNew()
    {
        // The launch opens no What's New (hidden for this build). With it no longer hidden, a
        // restore makes the window anew in the running program: that is no launch, and What's
        // New stays closed.
        WindowWorld world;
        CatalogFixture fx;
        auto app = launchOver(world, fx);
        QVERIFY(app);
        QRVMainFormController *first = app->moviesController();
        const QPointer<QRVMainFormController> firstAlive(first);
        // Waits for the first report of the network, so that it cannot arrive during the restore
        // and be taken for an effect of it.
        QTRY_VERIFY(first->isConnected());

        const QString archive = m_work->filePath(QStringLiteral("news"));
        world.dialogs.enqueueSaveAnswer(archive);
        bool done = false;
        first->backupRestore()->backupDidFinish = [&](bool) { done = true; };
        first->backupRestore()->backupDatabase();
        QTRY_VERIFY(done);

        // Set only after the launch, so that the window of the restore is the first one to find
        // the news unseen.
        UserDefaults::standard()->setBool(QStringLiteral("1.0.0"), false);
        world.alerts.enqueueButton(QStringLiteral("Select backup file"));
        world.dialogs.enqueueOpenAnswer({archive + QStringLiteral(".ctrv")});
        first->backupRestore()->restoreDatabase();
        QTRY_VERIFY(app->moviesController() && (firstAlive.isNull() || app->moviesController() != first));
        QRVMainFormController *second = app->moviesController();
        QVERIFY(QTest::qWaitForWindowExposed(second->window()));
        QTRY_VERIFY(second->isConnected()); // its first reachable report came and went
        // The next check is that something did not happen, so what is still queued has to run
        // first.
        settle();
        QVERIFY(!second->whatsNewController());
        // Later slots share these defaults and launch windows too; they count on the news being
        // seen.
        UserDefaults::standard()->setBool(QStringLiteral("1.0.0"), true);
        world.close();
    }

    // A restore killed while it stages leaves its staging folder beside the data folder; the next
    // launch removes such folders (off the GUI thread), and only those: never one that a running
    // restore uses, nor one whose name holds no process id (nothing shows this program made it),
    // nor anything else beside the data folder, nor what a link of that name points to.
    void killedStagingGoesAtTheNextLaunch()
    {
        const QString data = freshDataFolder(QStringLiteral("killed"));
        QVERIFY(makeCatalog(data, 2));
        const QString archive = m_work->filePath(QStringLiteral("killed.ctrv"));
        QString error;
        QVERIFY2(QRVBackupArchive::writeBackup(data, archive, &error), qPrintable(error));
        const QByteArray catalog = fileBytes(data + QStringLiteral("/Cinetrove.db3"));
        const QDir beside(QFileInfo(data).absolutePath());
        // Writes four bytes and checks the number, so a file that could not be filled counts as a
        // failure.
        const auto makeFile = [&beside](const QString &name) {
            QFile file(beside.filePath(name));
            return file.open(QIODevice::WriteOnly) && file.write("kept") == 4;
        };
        // Gives the folder the same inner shape as a staging folder, a data folder with something
        // in it, so that only the outer name can save it from removal.
        const auto makeFolder = [&](const QString &name) {
            return beside.mkpath(name + QLatin1Char('/') + Top) &&
                   makeFile(name + QLatin1Char('/') + Top + QStringLiteral("/kept"));
        };
        // Not this program's staging folders: names without a process id, other names, a file and a link.
        const QStringList others{QLatin1Char('.') + Top + QStringLiteral("-backup-2024Q1"),
                                 QLatin1Char('.') + Top + QStringLiteral("-restore-Ab12Cd"),
                                 QLatin1Char('.') + Top + QStringLiteral("-restore-0-Ab12Cd"),
                                 QLatin1Char('.') + Top + QStringLiteral("-restore-9999999999-Ab12Cd"),
                                 QLatin1Char('.') + Top + QStringLiteral("-restore-notes"),
                                 QLatin1Char('.') + Top + QStringLiteral("-restore-1-Ab12Cd-old"),
                                 QLatin1Char('.') + Top + QStringLiteral("-cache-1-Ab12Cd"),
                                 QStringLiteral(".other.App-restore-1-Ab12Cd"),
                                 Top + QStringLiteral(" (replaced 2025-01-02 030405)"),
                                 QStringLiteral("linked")};
        // The names miss the pattern by one part each: no process id, 0, a number too large for a
        // process id, a word, a further suffix, another purpose or another program's folder.
        for (const QString &name : others)
            QVERIFY2(makeFolder(name), qPrintable(name));
        const QString plainFile = QLatin1Char('.') + Top + QStringLiteral("-backup-1-Zz99Yy");
        // These two do have a fitting name, but one is a file and the other a link, so the kind
        // has to be looked at as well as the name.
        QVERIFY(makeFile(plainFile));
        const QString link = QLatin1Char('.') + Top + QStringLiteral("-restore-2-Qw12Er");
        QVERIFY(QFile::link(beside.filePath(QStringLiteral("linked")), beside.filePath(link)));
        const QStringList kept = QStringList(others) << plainFile << link << Top;

        QProcess stager;
        // Starts this same program with the three arguments main looks for. A separate process is
        // needed, because the staging folder's owner has to be killed without the test going with
        // it.
        stager.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--stage"), archive, data});
        QVERIFY(stager.waitForReadyRead(60000));
        const QString line = QString::fromLocal8Bit(stager.readLine().trimmed());
        QVERIFY2(line.startsWith(QStringLiteral("staged ")), qPrintable(line));
        // "staged " has 7 characters; the rest of the line is the staging folder's path.
        const QString root = line.mid(7);
        QVERIFY2(QFileInfo(root).isDir() && QFileInfo(root).absolutePath() == beside.absolutePath(),
                 qPrintable(root));
        const auto launch = [&] {
            // Made anew for each call and gone when it returns, so the calls act as two launches
            // one after the other with the same lock file.
            SingleInstance instance(QStringLiteral("com.quillfen.backuprestore"),
                                    data + QStringLiteral("/Cinetrove.lock"));
            return QRVAppDelegate::launchGoesOn(instance);
        };

        // The restore runs: its folder stays, and so does everything else.
        QVERIFY(launch());
        // The clearing runs in the thread pool. Without waiting for it, the folder would still be
        // there simply because nothing had looked at it yet.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(20000));
        QVERIFY(QFileInfo(root + QLatin1Char('/') + Top + QStringLiteral("/Cinetrove.db3")).isFile());
        for (const QString &name : kept)
            QVERIFY2(QFileInfo::exists(beside.filePath(name)), qPrintable(name));

        // Killed: the next launch removes what it staged.
        ::kill(pid_t(stager.processId()), SIGKILL);
        // Also collects the ended process: until then its id would still be taken, and the folder
        // could pass for one in use.
        QVERIFY(stager.waitForFinished(20000));
        QVERIFY(QFileInfo(root).isDir());
        QVERIFY(launch());
        QTRY_VERIFY(!QFileInfo::exists(root));
        QVERIFY(QThreadPool::globalInstance()->waitForDone(20000));
        for (const QString &name : kept)
            QVERIFY2(QFileInfo::exists(beside.filePath(name)), qPrintable(name));
        // Reached through the real folder and not the link, to show that removal did not follow
        // the link into it.
        QVERIFY(
            QFileInfo::exists(beside.filePath(QStringLiteral("linked/") + Top + QStringLiteral("/kept"))));
        QCOMPARE(fileBytes(data + QStringLiteral("/Cinetrove.db3")), catalog);
        // With the loop before, this makes the comparison exact: the names to be kept are all
        // there, and nothing else is.
        for (const QString &name : beside.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            QVERIFY2(kept.contains(name), qPrintable(name));
    }

    void restoreWaitsForTheWritersWithoutBlocking_data()
    {
        QTest::addColumn<bool>("closeWindow");
        QTest::newRow("both end: the catalog is replaced") << false;
        QTest::newRow("window closed meanwhile: the backup is dropped") << true;
    }

    // A restore while a scan and a Trakt sync run: both are asked to stop, the window goes on
    // answering, and the catalog is replaced only once both have ended, also a scan started
    // meanwhile; a second restore or a backup meanwhile is refused.
    void restoreWaitsForTheWritersWithoutBlocking()
    {
        QFETCH(bool, closeWindow);
        WindowWorld world;
        FakeScan &scan = world.scan;
        ScriptedAlertPresenter &alerts = world.alerts;
        ScriptedFileDialogPresenter &dialogs = world.dialogs;
        // The fake scan then does not end when asked to stop but waits for endStop, which gives
        // the test the time in between to look around.
        scan.holdStop = true;
        HeldTrakt *trakt = nullptr;
        auto app = std::make_unique<QRVAppDelegate>();
        app->setScanControlForMainWindow(&scan);
        QRVMainWindowHooks hooks = world.hooks;
        // The window owns the manager; the test keeps a bare pointer to it. A window made by the
        // restore calls this again and the pointer then names the new manager, so it must not be
        // taken for the first one afterwards.
        hooks.makeTraktManager = [&trakt](QRVTraktSyncDelegate *, QWidget *, store::Context *) {
            auto t = std::make_unique<HeldTrakt>();
            trakt = t.get();
            return std::unique_ptr<QRVTraktHook>(std::move(t));
        };
        app->setMainWindowHooks(hooks);
        // Asked for before the window is launched, so that the backup and the further location are
        // in place without a scan or sync running.
        store::Context *ctx = app->managedObjectContext();
        QVERIFY(ctx);
        // The backup, then a location more in the catalog.
        const QString dataFolder = QRVCatalogStore::applicationFilesDirectory();
        const QString archive = m_work->filePath(QStringLiteral("held-%1.ctrv").arg(int(closeWindow)));
        QString error;
        QVERIFY(ctx->save());
        QVERIFY2(QRVBackupArchive::writeBackup(dataFolder, archive, &error), qPrintable(error));
        const QStringList backedUp = sortedValues(ctx, QStringLiteral("Location"), QStringLiteral("name"));
        store::ManagedObject *later = ctx->insertNewObject(QStringLiteral("Location"));
        later->setValue(QStringLiteral("id"), QStringLiteral("loc-later"));
        later->setValue(QStringLiteral("name"), QStringLiteral("Later"));
        QVERIFY(ctx->save());
        // Holds "Later", which the backup does not. Which of the two lists is found at the end
        // tells whether the catalog was replaced.
        const QStringList current = sortedValues(ctx, QStringLiteral("Location"), QStringLiteral("name"));
        const auto siblings = [&dataFolder] {
            return QDir(QFileInfo(dataFolder).absolutePath())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        };
        const QStringList siblingsBefore = siblings();

        app->applicationDidFinishLaunching();
        QRVMainFormController *first = app->moviesController();
        const QPointer<QRVMainFormController> firstAlive(first);
        QVERIFY(QTest::qWaitForWindowExposed(first->window()));
        QTRY_VERIFY(first->isConnected());
        first->trakt()->syncWithTrakt();
        QVERIFY(trakt && trakt->syncing);
        first->scanProgress()->locationFileScanStarted();
        scan.queued = 5;

        alerts.enqueueButton(QStringLiteral("Select backup file"));
        dialogs.enqueueOpenAnswer({archive});
        first->backupRestore()->restoreDatabase();
        // The writers are asked to stop only after the archive has been staged and checked, hence
        // the longer limit.
        QTRY_VERIFY_WITH_TIMEOUT(scan.stopCalls == 1 && trakt->cancelCalls == 1, 30000);
        // A blocking wait here would freeze the window, and the test with it: endStop is called
        // from this same thread.
        QCOMPARE(scan.waitCalls, 0);
        QVERIFY(first->backupRestore()->restoreRunning());
        const QString name = QFileInfo(archive).fileName();
        QCOMPARE(first->statusText(),
                 QStringLiteral("Stopping the scan and the Trakt sync to restore “%1”…").arg(name));

        // Meanwhile: no second restore question, no save panel, both menu items disabled.
        const qsizetype questions = alerts.shown().size();
        // Both calls have to return without asking anything. No answer is queued for them, so the
        // counts of alerts and save panels have to stay as they are.
        first->backupRestore()->restoreDatabase();
        first->backupRestore()->backupDatabase();
        settle();
        QCOMPARE(alerts.shown().size(), questions);
        QVERIFY(dialogs.saveShown().isEmpty());
        for (const QString &item :
             {QStringLiteral("Backup Database…"), QStringLiteral("Restore Database…")}) {
            QAction *action = menuAction(first, item);
            QVERIFY2(action, qPrintable(item));
            QVERIFY2(!action->isEnabled(), qPrintable(item));
        }

        // The scan ends; a new one starts before the sync ends, and is stopped in turn.
        scan.endStop();
        settle();
        QCOMPARE(app->moviesController(), first);
        QCOMPARE(first->statusText(), QStringLiteral("Stopping the Trakt sync to restore “%1”…").arg(name));
        // Set before the sync ends, so that the check made at that moment finds a scan queued
        // again. That leads to the second stop call; a restore that remembered the first scan as
        // finished would replace the catalog under the new one.
        scan.queued = 2;
        trakt->endSync();
        QTRY_COMPARE(scan.stopCalls, 2);
        settle();
        QCOMPARE(first->statusText(), QStringLiteral("Stopping the scan to restore “%1”…").arg(name));
        QCOMPARE(app->moviesController(), first);
        QVERIFY(first->backupRestore()->restoreRunning());
        // The staged backup is ready all this time, but the running catalog is still the old one,
        // and its context still usable.
        QCOMPARE(sortedValues(ctx, QStringLiteral("Location"), QStringLiteral("name")), current);

        // Hidden while the last writer is still held, so the restore learns only at its end that
        // nobody waits for it any more.
        if (closeWindow)
            first->window()->hide();
        scan.endStop();
        if (closeWindow) {
            // Closing the window counts as giving up: the running flag goes off, the window's
            // controller and the catalog stay, and the staging folder is removed.
            QTRY_VERIFY(!first->backupRestore()->restoreRunning());
            settle();
            QCOMPARE(app->moviesController(), first);
            QCOMPARE(sortedValues(ctx, QStringLiteral("Location"), QStringLiteral("name")), current);
            QCOMPARE(siblings(), siblingsBefore); // the staged copy is gone
        } else {
            QTRY_VERIFY(app->moviesController() && (firstAlive.isNull() || app->moviesController() != first));
            QCOMPARE(
                sortedValues(app->managedObjectContext(), QStringLiteral("Location"), QStringLiteral("name")),
                backedUp);
        }
        QVERIFY(!QRVCommon::State::scanningIsBusy());
        QCOMPARE(scan.waitCalls, 0);

        // The application goes first, while the fake scan and the hooks it was given still exist.
        app.reset();
    }
};

int main(int argc, char *argv[])
{
    // Looked at before QTest sees the arguments, as it would refuse the unknown option. This
    // branch shows no window, so the core application is enough.
    if (argc == 4 && qstrcmp(argv[1], "--stage") == 0) {
        QCoreApplication app(argc, argv);
        return stageAndWait(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QApplication app(argc, argv);
    // Fixes the font resolution, so that sizes in the window do not depend on the screen the test
    // runs on.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    // Declared after the application and so destroyed before it.
    TestBackupRestore test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_backuprestore.moc"
