/*
 * Packs the catalog's data folder into a zip archive and brings such an archive back in two steps.
 * A backup archives a consistent snapshot of the store with the folder's other files and renames
 * the finished archive onto its target. A restore first unpacks and verifies the archive in a
 * staging folder beside the data folder, leaving the current catalog alone; swapDataFolder() then
 * exchanges the two by renames. The process id in a staging folder's name lets staleStaging() find
 * what ended processes left, for removeStaging() to delete. Failures come back as false with a
 * message, which fail() also logs.
 */
#include "mainwindow/QRVBackupArchive.h"
#include "mainwindow/QRVMainWindowLog.h"
#include "mainwindow/ZipLayout.h"

#include "core/CatalogModel.h"
#include "core/FilePlaces.h"
#include "core/QRVCatalogStore.h"
#include "platform/SingleInstance.h"
#include "platform/Trash.h"
#include "store/Context.h"
#include "store/Coordinator.h"
#include "store/StoreFile.h"
#include "tmdb/TMDbValues.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSet>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <sys/stat.h>
#include <sys/types.h>
#include <zip.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

namespace {

const QLatin1String Extension(".ctrv");

// Only the last part of the store's path is used, so the live store, the snapshot and the unpacked
// store bear the same name in their different folders.
QString storeFileName()
{
    return QFileInfo(QRVCatalogStore::storePath()).fileName();
}

// The text belongs to the open archive, so it is copied here, while `za` is still valid. It also
// serves after a failed zip_close(), which leaves the archive open.
QString zipMessage(zip_t *za)
{
    return QString::fromUtf8(zip_strerror(za));
}

// For zip_open(), which leaves only a number when it fails: there is no archive to ask for a
// message. The text may belong to `ze`, so it is copied before zip_error_fini() frees it.
QString zipErrorText(int code)
{
    zip_error_t ze;
    zip_error_init_with_code(&ze, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&ze));
    zip_error_fini(&ze);
    return text;
}

// A message that ends a sentence of ours, without its own full stop.
QString clause(QString message)
{
    // A loop, because a message may end in several full stops: “Not readable...” becomes “Not
    // readable”. The callers put the result in parentheses or before a full stop of their own.
    while (message.endsWith(QLatin1Char('.')))
        message.chop(1);
    return message;
}

// Returns false in every case, so that a caller can log, report and leave with one `return
// fail(...)`. `error` may be null; the message is then only logged.
bool fail(QString *error, const QString &message)
{
    qCWarning(lcMainWindow).noquote() << "Error" << message;
    if (error)
        *error = message;
    return false;
}

// A temporary folder beside `folder`, on the same file system, so that renames out of it are atomic:
// ".<folder's name>-<purpose>-<process id>-XXXXXX". The process id tells a later launch whether the
// process that made it still runs.
std::unique_ptr<QTemporaryDir> tempDirBeside(const QString &folder, const QString &purpose)
{
    const QFileInfo info(folder);
    QDir().mkpath(info.absolutePath());
    auto dir = std::make_unique<QTemporaryDir>(
        info.absolutePath() + QLatin1String("/.") + info.fileName() + QLatin1Char('-') + purpose +
        QLatin1Char('-') + QString::number(QCoreApplication::applicationPid()) + QLatin1String("-XXXXXX"));
    // The QTemporaryDir removes its folder when it is destroyed, so the caller must keep the
    // pointer as long as it needs the files. Null means that no folder could be made.
    return dir->isValid() ? std::move(dir) : nullptr;
}

// The name of a folder tempDirBeside makes beside a folder named `name`; the process id is
// captured. A name without a process id is no proof that this program made the folder: such a
// folder is the user's.
QRegularExpression stagingName(const QString &name)
{
    // For a folder named “Data”, “.Data-restore-4711-aB3xYz” matches and captures 4711, while
    // “.Data-restore-aB3xYz” does not match. The name is escaped because a folder name may hold
    // characters with a meaning in a pattern, such as a full stop. This must stay in step with the
    // template in tempDirBeside(), or left folders are no longer found.
    return QRegularExpression(QLatin1String("^\\.") + QRegularExpression::escape(name) +
                              QLatin1String("-(?:backup|restore)-([1-9][0-9]{0,9})-[A-Za-z0-9]{6}$"));
}

// The names SQLite gives the files it keeps beside a database. `name` is relative to the data
// folder, so a file of the same name in a subfolder does not count.
bool isStoreCompanion(const QString &name)
{
    const QString store = storeFileName();
    return name == store + QLatin1String("-wal") || name == store + QLatin1String("-shm") ||
           name == store + QLatin1String("-journal");
}

// Adds a folder (its `name` ends in a slash and `sourcePath` is unused) or a file. libzip reads
// the file's contents only in zip_close(), so the source must stay in place until then; for the
// store that means the folder of the snapshot.
bool addEntry(zip_t *za, const QString &name, const QString &sourcePath, bool isDir, QString *error)
{
    const QByteArray entry = name.toUtf8();
    zip_int64_t index;
    if (isDir) {
        index = zip_dir_add(za, entry.constData(), ZIP_FL_ENC_UTF_8);
    } else {
        zip_source_t *src = zip_source_file(za, QFile::encodeName(sourcePath).constData(), 0, -1);
        if (!src)
            return fail(error, QStringLiteral("“%1” could not be read: %2").arg(sourcePath, zipMessage(za)));
        index = zip_file_add(za, entry.constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        // zip_file_add() takes the source over only when it succeeds; after a failure it is still
        // ours to free.
        if (index < 0)
            zip_source_free(src);
    }
    if (index < 0)
        return fail(error, QStringLiteral("“%1” could not be archived: %2").arg(name, zipMessage(za)));
    // The Unix mode goes in the upper 16 bits of the attributes: a file's 0100644 is 0x81A4 and is
    // stored as 0x81A40000. stageRestore() shifts it back down to tell plain files and folders
    // from links and devices.
    const zip_uint32_t mode = isDir ? (S_IFDIR | 0755) : (S_IFREG | 0644);
    zip_file_set_external_attributes(za, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, mode << 16);
    return true;
}

// Why an entry name cannot be unpacked under `top`, or an empty string when it can.
QString refusalOf(const QString &name, const QString &top)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QChar(0)))
        return QStringLiteral("it holds the entry “%1”, which names a place outside the catalog folder")
            .arg(name);
    // One closing slash marks a folder and is taken off, or split() would give an empty last part.
    // With the top folder “Data”, “Data/Posters/” passes, while “Data//a”, “Data/../a” and
    // “Other/a” are refused.
    QString path = name;
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const QStringList parts = path.split(QLatin1Char('/'));
    for (const QString &p : parts)
        if (p.isEmpty() || p == QLatin1String(".") || p == QLatin1String(".."))
            return QStringLiteral("it holds the entry “%1”, which names a place outside the catalog folder")
                .arg(name);
    if (parts.first() != top)
        return QStringLiteral("it holds “%1” beside the catalog folder “%2”").arg(parts.first(), top);
    return QString();
}

// Why the rows of the staged store (one verifyStore passed, open on `coordinator`, which brought it
// up to date) are not the catalog's to restore, or an empty string: keys, relationships and texts
// as the store engine checks them, then the catalog's rule that every file lies in the folder of
// its location.
QString stagedRowsProblem(const QString &stagedStore, store::Coordinator *coordinator)
{
    // The engine's checks come first, so the catalog's own rule is only tried on rows that passed
    // them.
    store::StoreError storeError;
    store::RowLimits limits;
    limits.maxTextBytes = tmdb::maxTextBytes; // no text of the catalog comes longer
    if (!store::verifyStoreRows(stagedStore, catalogModel(), limits, &storeError))
        return clause(storeError.description);
    store::Context context(store::Context::PrivateQueue, coordinator);
    QString problem;
    // The context works on its own queue. The call waits for the block to end, which is why
    // `problem` can be captured by reference and read right after it.
    context.performAndWait([&] { problem = FilePlaces::catalogProblem(&context); });
    if (!problem.isEmpty())
        return QStringLiteral("The catalog “%1” holds rows this program does not make: %2")
            .arg(QFileInfo(stagedStore).fileName(), problem);
    return QString();
}

// Why the entries of the archive, as its central directory places them, are not the ones the zip
// library lists, or share bytes; empty when each lies apart.
QString layoutProblem(const QString &archive, zip_t *za, qint64 count, qint64 maxEntries)
{
    // The directory is read a second time, apart from the zip library, and both readings must
    // agree in count, order and names. Otherwise the overlap check would speak of other entries
    // than the ones that get unpacked.
    QFile file(archive);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("it could not be read (%1)").arg(file.errorString());
    QList<ZipLayout::Entry> entries;
    QString problem;
    if (!ZipLayout::read(&file, maxEntries, &entries, &problem))
        return problem;
    if (entries.size() != count)
        return QStringLiteral("its directory is damaged (it lists %1 entries, not %2)")
            .arg(entries.size())
            .arg(count);
    for (qint64 i = 0; i < count; ++i) {
        // The raw bytes of the name are compared, without any conversion of the encoding that
        // could make two different names look equal or the same name look different.
        const char *name = zip_get_name(za, zip_uint64_t(i), ZIP_FL_ENC_RAW);
        if (!name || entries.at(i).name != QByteArray(name))
            return QStringLiteral("its directory is damaged (its entry %1 is not where it is listed)")
                .arg(i + 1);
    }
    return ZipLayout::overlap(entries);
}

// Drops an archive without writing it, which is what every early return needs. After a successful
// zip_close() the pointer must be released first, since the archive is already freed.
struct ZipCloser {
    void operator()(zip_t *za) const
    {
        if (za)
            zip_discard(za);
    }
};

} // namespace

QString QRVBackupArchive::defaultFileName(const QDateTime &now)
{
    // QDateTime::toString gives ASCII digits whatever the locale.
    return QStringLiteral("Backup_Cinetrove_%1.ctrv").arg(now.toString(QStringLiteral("yyyyMMdd_HHmmss")));
}

// An empty path stays empty instead of becoming a bare “.ctrv”. “films.CTRV” is kept as it is, and
// “films.zip” becomes “films.zip.ctrv”.
QString QRVBackupArchive::withExtension(const QString &path)
{
    if (path.isEmpty() || path.endsWith(Extension, Qt::CaseInsensitive))
        return path;
    return path + Extension;
}

// Everything in the archive lies under one top folder named like the data folder, and
// stageRestore() refuses an archive whose top folder has another name. An existing target stays
// untouched until the last rename, so a failed backup does not cost the user an earlier one.
bool QRVBackupArchive::writeBackup(const QString &dataFolder, const QString &target, QString *error)
{
    const QDir data(dataFolder);
    const QString top = QFileInfo(dataFolder).fileName();
    const QString storePath = data.filePath(storeFileName());
    if (!QFileInfo(storePath).isFile())
        return fail(error, QStringLiteral("There is no catalog in “%1” to back up.").arg(dataFolder));

    // The store as one consistent file, whatever is being written meanwhile.
    auto work = tempDirBeside(dataFolder, QStringLiteral("backup"));
    if (!work)
        return fail(error, QStringLiteral("No temporary folder could be made beside “%1”.").arg(dataFolder));
    const QString snapshot = work->filePath(storeFileName());
    store::StoreError storeError;
    if (!store::snapshotStore(storePath, snapshot, &storeError))
        return fail(error, storeError.description);

    // The archive is written under a temporary name beside the target.
    const QFileInfo targetInfo(target);
    // It lies in the target's own folder so that the last rename stays on one file system. Until
    // that rename, each early return destroys `partial`, which deletes the unfinished file.
    QTemporaryFile partial(targetInfo.absolutePath() + QLatin1String("/.") + targetInfo.fileName() +
                           QLatin1String("-XXXXXX"));
    if (!partial.open())
        return fail(error,
                    QStringLiteral("“%1” could not be written: %2").arg(target, partial.errorString()));
    // Only the name is needed from here on: libzip opens the path itself. ZIP_TRUNCATE makes it
    // start afresh instead of trying to read the empty file as an archive.
    partial.close();
    const QString partialPath = partial.fileName();

    int zerr = 0;
    std::unique_ptr<zip_t, ZipCloser> za(
        zip_open(QFile::encodeName(partialPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &zerr));
    if (!za)
        return fail(error, QStringLiteral("“%1” could not be written: %2").arg(target, zipErrorText(zerr)));
    if (!addEntry(za.get(), top + QLatin1Char('/'), QString(), true, error))
        return false;
    // The snapshot goes in under the store's usual name. The loop below therefore skips the live
    // store and its companion files, whose contents the snapshot stands for.
    if (!addEntry(za.get(), top + QLatin1Char('/') + storeFileName(), snapshot, false, error))
        return false;
    // Hidden and system entries are asked for explicitly, as they would otherwise be left out of
    // the backup. Links to folders are not followed, and the loop skips links themselves, so
    // nothing from outside the data folder is drawn in; stageRestore() would refuse an entry
    // marked as a link.
    QDirIterator it(dataFolder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo fi = it.fileInfo();
        const QString rel = data.relativeFilePath(fi.absoluteFilePath());
        // The running process's lock belongs to this folder only while it runs.
        if (rel == storeFileName() || isStoreCompanion(rel) ||
            rel == QFileInfo(QRVCatalogStore::lockFilePath()).fileName() || fi.isSymLink())
            continue;
        if (fi.isDir()) {
            if (!addEntry(za.get(), top + QLatin1Char('/') + rel + QLatin1Char('/'), QString(), true, error))
                return false;
        } else if (fi.isFile()) {
            if (!addEntry(za.get(), top + QLatin1Char('/') + rel, fi.absoluteFilePath(), false, error))
                return false;
        }
    }
    // This is where the files are read, compressed and written, so a full disk or an unreadable
    // file shows up here rather than in addEntry().
    if (zip_close(za.get()) != 0)
        return fail(error, QStringLiteral("“%1” could not be written: %2").arg(target, zipMessage(za.get())));
    // zip_close() has freed the archive; without the release ZipCloser would discard it a second
    // time.
    za.release();

    // Complete: it takes the target's place in one step.
    if (std::rename(QFile::encodeName(partialPath).constData(), QFile::encodeName(target).constData()) != 0) {
        // The text is taken before the file is removed, because that call may change errno.
        const QString msg = QString::fromLocal8Bit(strerror(errno));
        QFile::remove(partialPath);
        return fail(error, QStringLiteral("“%1” could not be written: %2").arg(target, msg));
    }
    qCInfo(lcMainWindow).noquote() << "Backup written to" << target;
    return true;
}

// Works in three stages: check every entry as listed, unpack into a new folder, then verify the
// unpacked store. `stagingRoot` and `staged` are set only on success, and both must be non-null.
// On any failure the temporary folder goes away with `root`, and neither the current data folder
// nor the archive has been changed.
bool QRVBackupArchive::stageRestore(const QString &archive, const QString &dataFolder, QString *stagingRoot,
                                    QString *staged, QString *error, const QRVBackupLimits &limits)
{
    const QString top = QFileInfo(dataFolder).fileName();
    const QString name = QFileInfo(archive).fileName();
    // `why` is set in the middle of a sentence that ends with a full stop, so it starts in lower
    // case and has none of its own.
    const auto refuse = [&](const QString &why) {
        return fail(error, QStringLiteral("“%1” cannot be restored: %2.").arg(name, why));
    };

    int zerr = 0;
    std::unique_ptr<zip_t, ZipCloser> za(
        zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &zerr));
    if (!za)
        return refuse(QStringLiteral("it is not a readable backup archive (%1)").arg(zipErrorText(zerr)));

    // Every entry is checked before anything is written.
    const zip_int64_t count = zip_get_num_entries(za.get(), 0);
    if (count <= 0)
        return refuse(QStringLiteral("it is empty"));
    if (count > limits.maxEntries)
        return refuse(QStringLiteral("it holds more than %1 entries").arg(limits.maxEntries));
    // `size` is the unpacked size the archive claims. The limits are applied to it before
    // unpacking, and the copy loop then holds each entry to it.
    struct Entry {
        zip_uint64_t index;
        QString name;
        bool isDir;
        qint64 size;
    };
    // Entries that share their bytes would unpack the same data many times over.
    const QString layout = layoutProblem(archive, za.get(), count, limits.maxEntries);
    if (!layout.isEmpty())
        return refuse(layout);
    QList<Entry> entries;
    QSet<QString> names;
    qint64 unpacked = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za.get(), zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            return refuse(QStringLiteral("it is damaged (%1)").arg(zipMessage(za.get())));
        const QString entryName = QString::fromUtf8(st.name);
        const QString why = refusalOf(entryName, top);
        if (!why.isEmpty())
            return refuse(why);
        // A log beside the store would be folded into it unchecked.
        if (isStoreCompanion(entryName.mid(top.size() + 1)))
            return refuse(
                QStringLiteral("it holds “%1”, a log of the catalog that no backup holds").arg(entryName));
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
            return refuse(QStringLiteral("the entry “%1” is encrypted").arg(entryName));
        const bool isDir = entryName.endsWith(QLatin1Char('/'));
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        // Only entries marked as made on Unix carry a mode to judge. A type of 0 means that none
        // was recorded and passes; a link (0xA000 after the shift and mask) is refused, as is a
        // folder's type on a name without a closing slash.
        if (zip_file_get_external_attributes(za.get(), zip_uint64_t(i), 0, &opsys, &attributes) == 0 &&
            opsys == ZIP_OPSYS_UNIX) {
            const zip_uint32_t type = (attributes >> 16) & S_IFMT;
            const bool plain = type == 0 || (type == S_IFDIR && isDir) || (type == S_IFREG && !isDir);
            if (!plain)
                return refuse(QStringLiteral("the entry “%1” is not a plain file or folder").arg(entryName));
        }
        // The key leaves out the closing slash, so a file “Data/a” and a folder “Data/a/” count as
        // the same name; they could not both be unpacked.
        QString key = entryName;
        if (isDir)
            key.chop(1);
        if (names.contains(key))
            return refuse(QStringLiteral("it holds “%1” twice").arg(key));
        names.insert(key);
        // An entry without a recorded size counts as 0. If it does hold data, the copy loop
        // refuses it at the first bytes.
        const qint64 size = (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : 0;
        if (isDir && size != 0)
            return refuse(QStringLiteral("the folder entry “%1” holds data").arg(entryName));
        unpacked += size;
        if (unpacked > limits.maxUnpackedBytes)
            return refuse(QStringLiteral("it would unpack to more than %1")
                              .arg(QLocale::c().formattedDataSize(limits.maxUnpackedBytes, 0)));
        entries.append({zip_uint64_t(i), entryName, isDir, size});
    }
    const qint64 archiveSize = QFileInfo(archive).size();
    // Small totals are exempt, since a few very repetitive files can compress strongly. With a
    // floor of 1000 bytes and a ratio of 10, say, a 50-byte archive may unpack to 900 bytes, but
    // 1200 is refused because it exceeds both 1000 and 500.
    if (unpacked > limits.ratioFloor && unpacked > archiveSize * limits.maxRatio)
        return refuse(QStringLiteral("it would unpack to far more than its own size"));
    const QString storeEntry = top + QLatin1Char('/') + storeFileName();
    if (!names.contains(storeEntry))
        return refuse(QStringLiteral("it holds no catalog “%1”").arg(storeEntry));

    auto root = tempDirBeside(dataFolder, QStringLiteral("restore"));
    if (!root)
        return fail(error, QStringLiteral("No temporary folder could be made beside “%1”.").arg(dataFolder));
    // The space is asked for at the staging folder, where the files will be written. A negative
    // answer means the free space is unknown; the check is then skipped and a full disk shows as a
    // write error.
    const QStorageInfo storage(root->path());
    if (storage.isValid() && storage.bytesAvailable() >= 0 && storage.bytesAvailable() < unpacked)
        return refuse(QStringLiteral("there is not enough free space to unpack it"));

    const QDir rootDir(root->path());
    // One block of 65536 bytes serves all entries, so memory use does not grow with the size of a
    // file.
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (const Entry &e : std::as_const(entries)) {
        const QString path = rootDir.filePath(e.isDir ? e.name.chopped(1) : e.name);
        if (e.isDir) {
            if (!QDir().mkpath(path))
                return refuse(QStringLiteral("the folder “%1” could not be made").arg(e.name));
            continue;
        }
        // An archive need not list a folder before the files in it, or at all, so the parents are
        // made here.
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            return refuse(QStringLiteral("the folder of “%1” could not be made").arg(e.name));
        QFile out(path);
        // NewOnly refuses a file that already exists. Two names that the duplicate check holds
        // apart can still meet on a file system that ignores case, and the second must not
        // overwrite the first.
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return refuse(QStringLiteral("“%1” could not be written: %2").arg(e.name, out.errorString()));
        zip_file_t *zf = zip_fopen_index(za.get(), e.index, 0);
        if (!zf)
            return refuse(QStringLiteral("it is damaged (%1)").arg(zipMessage(za.get())));
        qint64 written = 0;
        QString problem;
        for (;;) {
            const zip_int64_t n = zip_fread(zf, buffer.data(), zip_uint64_t(buffer.size()));
            if (n < 0) {
                problem = QStringLiteral("it is damaged (%1)").arg(QString::fromUtf8(zip_file_strerror(zf)));
                break;
            }
            if (n == 0)
                break;
            written += n;
            // Checked before the block is written, so no more than the claimed size reaches the
            // disk. For an entry claiming 100 bytes, a first block of 101 ends the copy with
            // nothing written.
            if (written > e.size) {
                problem = QStringLiteral("the entry “%1” is larger than it claims").arg(e.name);
                break;
            }
            if (out.write(buffer.constData(), n) != n) {
                problem = QStringLiteral("“%1” could not be written: %2").arg(e.name, out.errorString());
                break;
            }
        }
        zip_fclose(zf);
        // An entry that ends early is refused as well: together with the check in the loop, only
        // exactly the claimed number of bytes is accepted.
        if (problem.isEmpty() && written != e.size)
            problem = QStringLiteral("it is damaged (the entry “%1” is incomplete)").arg(e.name);
        // write() may only have filled QFile's buffer, so a full disk can first show here. The
        // flush comes before close() so that the failure still ends up in `problem`.
        if (problem.isEmpty() && !out.flush())
            problem = QStringLiteral("“%1” could not be written: %2").arg(e.name, out.errorString());
        out.close();
        if (!problem.isEmpty())
            return refuse(problem);
    }

    // The staged store must be one this program can open, and undamaged.
    const QString stagedFolder = rootDir.filePath(top);
    const QString stagedStore = QDir(stagedFolder).filePath(storeFileName());
    store::StoreError storeError;
    if (!store::verifyStore(stagedStore, catalogModel(), &storeError))
        return refuse(QStringLiteral("its catalog is not usable (%1)").arg(clause(storeError.description)));
    {
        // The block ends the coordinator's life before the staged folder is handed over, since the
        // caller goes on to move that folder.
        store::Coordinator coordinator(catalogModel());
        if (!coordinator.addStore(stagedStore, &storeError))
            return refuse(
                QStringLiteral("its catalog is not usable (%1)").arg(clause(storeError.description)));
        const QString rowsProblem = stagedRowsProblem(stagedStore, &coordinator);
        if (!rowsProblem.isEmpty())
            return refuse(QStringLiteral("its catalog is not usable (%1)").arg(rowsProblem));
    }

    // From here the staging folder belongs to the caller. It outlives this function and stays on
    // disk until discardStaging() removes it, or a later launch finds it through staleStaging().
    root->setAutoRemove(false);
    *stagingRoot = root->path();
    *staged = stagedFolder;
    qCInfo(lcMainWindow).noquote() << "Backup" << archive << "staged in" << stagedFolder;
    return true;
}

// The catalog must be closed before this is called, as its folder changes places. `staged` has to
// lie on the same file system as `dataFolder`, because rename() does not work across two;
// stageRestore() sees to that. The emptied staging root is left behind for discardStaging().
bool QRVBackupArchive::swapDataFolder(const QString &staged, const QString &dataFolder, QString *note,
                                      QString *error)
{
    const QFileInfo info(dataFolder);
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    // The current folder steps aside under a name of its own, so it can come back on any failure.
    QString aside;
    // Without a current folder `aside` stays empty, and the later steps that put it back or move
    // it to the Trash are skipped.
    if (info.exists()) {
        const QString base = info.absolutePath() + QLatin1Char('/') + info.fileName() +
                             QLatin1String(" (replaced ") +
                             QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HHmmss"));
        aside = base + QLatin1Char(')');
        // Two swaps within the same second would want the same name. The first gets “Data
        // (replaced <time>)” and the next “Data (replaced <time> 2)”.
        for (int n = 2; QFileInfo::exists(aside); ++n)
            aside = base + QStringLiteral(" %1)").arg(n);
        if (std::rename(target.constData(), QFile::encodeName(aside).constData()) != 0)
            return fail(error, QStringLiteral("The catalog folder “%1” could not be moved: %2")
                                   .arg(dataFolder, QString::fromLocal8Bit(strerror(errno))));
    }
    if (std::rename(QFile::encodeName(staged).constData(), target.constData()) != 0) {
        // Kept before the attempt to move the old folder back, which may overwrite errno; the user
        // should read why the restored catalog could not be placed.
        const QString msg = QString::fromLocal8Bit(strerror(errno));
        if (!aside.isEmpty() && std::rename(QFile::encodeName(aside).constData(), target.constData()) != 0)
            qCCritical(lcMainWindow).noquote() << "Error the catalog folder stays at" << aside;
        return fail(error, QStringLiteral("The restored catalog could not be put in place: %1").arg(msg));
    }
    if (note)
        note->clear();
    // The swap is already done at this point, so trouble with the Trash is no failure: the
    // function still returns true, and `note` tells where the previous catalog was kept.
    if (!aside.isEmpty()) {
        QString trashError;
        if (!Trash::moveToTrash(aside, &trashError) && note)
            *note = QStringLiteral(
                        "The previous catalog could not be moved to the Trash (%1); it was kept in “%2”.")
                        .arg(trashError, aside);
    }
    return true;
}

void QRVBackupArchive::discardStaging(const QString &stagingRoot)
{
    // The test matters: a QDir made from an empty string stands for the current directory, and
    // that would be removed with all it holds.
    if (!stagingRoot.isEmpty())
        QDir(stagingRoot).removeRecursively();
}

// Only lists the folders and deletes nothing. It must run before this process stages a backup or
// restore of its own, because folders with its own process id are taken for old ones.
QStringList QRVBackupArchive::staleStaging(const QString &dataFolder)
{
    const QFileInfo info(dataFolder);
    const QRegularExpression pattern = stagingName(info.fileName());
    const qint64 self = QCoreApplication::applicationPid();
    QStringList stale;
    // Folders only: a link of that name is not followed, and whatever else bears it is not ours.
    const QFileInfoList entries =
        QDir(info.absolutePath())
            .entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        const QRegularExpressionMatch match = pattern.match(entry.fileName());
        if (!match.hasMatch())
            continue;
        // This process has made none yet; one with its id was made by an earlier process that had it.
        // A number no process can have was not written by one.
        const qint64 pid = match.captured(1).toLongLong();
        // The pattern allows ten digits, so 9999999999 matches, but it is above 2147483647, the
        // largest 32-bit pid_t. Cutting it down to a pid_t would ask about some other process.
        if (pid > std::numeric_limits<pid_t>::max())
            continue;
        // A folder whose process still runs may be in use for a backup or restore and is left
        // alone. Should an unrelated process have taken over the number, the folder merely stays
        // until a later launch.
        if (pid == self || !SingleInstance::processRuns(pid))
            stale.append(entry.absoluteFilePath());
    }
    return stale;
}

// A folder that cannot be removed is logged and the rest are still tried, so leftovers do not stop
// a launch.
void QRVBackupArchive::removeStaging(const QStringList &stagingRoots)
{
    for (const QString &root : stagingRoots) {
        // Never through a link put in its place meanwhile.
        if (QFileInfo(root).isSymLink())
            continue;
        if (QDir(root).removeRecursively())
            qCInfo(lcMainWindow).noquote()
                << "Removed the staging folder" << root << "that an ended process left";
        else
            qCWarning(lcMainWindow).noquote()
                << "Error the staging folder" << root << "that an ended process left could not be removed";
    }
}
