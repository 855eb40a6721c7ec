/*
 * Takes out of the catalog what a location scan left without a file on disk. main() copies the
 * hooks, enters the context's queue and runs its steps from the files upwards, since each deletion
 * can leave the next level empty. The file step first collects the keys of vanished files, then
 * deletes them by key in batches, because no object outlives the memory release between batches.
 * Cancellation is polled between steps and batches. A failed save ends the file step, but the
 * later steps still run.
 */
#include "scanning/ScanCleanUp.h"

#include "core/File.h"
#include "core/Location.h"
#include "core/Movie.h"
#include "scanning/QRVCommonDelete.h"
#include "scanning/ScanContext.h"
#include "scanning/ScanningLog.h"
#include "store/Context.h"
#include "store/FetchRequest.h"

#include <QDebug>
#include <QFileInfo>
#include <QMutex>
#include <QUrl>

namespace {

// Guards both hooks, which may be set on one thread while a clean-up begins on another.
QMutex s_hookMutex;
std::function<void()> s_beginHook;
std::function<void(const store::Context &)> s_saveHook;

} // namespace

// The context is made here and held until the operation is destroyed, so a clean-up that is still
// queued already counts among those releaseSharedPrivateContexts() waits for.
ScanCleanUp::ScanCleanUp(store::Coordinator *coordinator, const store::ObjectID &location,
                         const QString &folder)
    : m_context(makeSharedPrivateContext(coordinator)), m_location(location), m_folder(folder)
{
    setName(QStringLiteral("clean-up ") + folder);
}

ScanCleanUp::~ScanCleanUp() = default;

void ScanCleanUp::setBeginHook(std::function<void()> hook)
{
    QMutexLocker lock(&s_hookMutex);
    s_beginHook = std::move(hook);
}

void ScanCleanUp::setSaveHook(std::function<void(const store::Context &)> hook)
{
    QMutexLocker lock(&s_hookMutex);
    s_saveHook = std::move(hook);
}

void ScanCleanUp::main()
{
    std::function<void()> hook;
    std::function<void(const store::Context &)> saveHook;
    {
        // The hooks are copied under the lock and called without it, so a hook that blocks does
        // not hold up the setters.
        QMutexLocker lock(&s_hookMutex);
        hook = s_beginHook;
        saveHook = s_saveHook;
    }
    if (hook)
        hook();
    store::Context *context = m_context.get();
    context->performAndWait([this, context, saveHook] {
        if (isCancelled())
            return;
        // Without a location (it is gone) only the orphans are looked for.
        if (!m_location.isNull()) {
            // With an unreachable folder, such as an unmounted drive, every file would look
            // vanished and the location would lose all its entries.
            if (!m_folder.isEmpty() && QFileInfo::exists(m_folder))
                removeVanishedFiles(context, saveHook);
            else
                qCWarning(lcScanning).noquote()
                    << "Location folder" << m_folder << "is not reachable: no file is removed";
        }
        // The three steps below share the batch size, the save hook and the cancel test.
        const QRVCommon::Delete::Batches batches{batchRows, saveHook, [this] { return isCancelled(); }};
        if (isCancelled())
            return;
        // Titles go first: a deleted episode can empty its season, and a deleted season its show.
        QRVCommon::Delete::deleteMoviesWithoutFile(context, batches);
        if (isCancelled())
            return;
        QRVCommon::Delete::deleteSeasonsWithoutEpisodes(context, batches);
        if (isCancelled())
            return;
        QRVCommon::Delete::deleteShowsWithoutSeasons(context, batches);
    });
}

void ScanCleanUp::removeVanishedFiles(store::Context *context,
                                      const std::function<void(const store::Context &)> &hook)
{
    // The paths alone are read: only the Files that are gone become objects, a batch at a time,
    // which would otherwise be one for every file of the location.
    QList<qint64> gone;
    // Kept outside the block because the save warning further down still needs it once the
    // location object has been let go.
    QString name;
    {
        auto *location = static_cast<Location *>(context->existingObjectWithID(m_location));
        if (!location || location->isDeleted())
            return;
        name = location->name();
        store::FetchRequest request(File::entityName());
        request.predicate = store::Predicate::format(QStringLiteral("file_location=%@"),
                                                     {QVariant::fromValue<store::ManagedObject *>(location)});
        store::StoreError error;
        // Each row carries the object's key at index 0, ahead of the requested path at index 1.
        const QList<QVariantList> rows = context->fetchValues(request, {QStringLiteral("path")}, &error);
        if (!error.isNull()) {
            qCWarning(lcScanning).noquote() << "Clean-up of" << name << "failed:" << error.description;
            return;
        }
        for (const QVariantList &row : rows) {
            const QString stored = row.at(1).toString();
            const QUrl url(stored);
            const QString path =
                url.isLocalFile()
                    ? url.toLocalFile()
                    : QUrl::fromPercentEncoding(stored.toUtf8()).remove(QLatin1String("file://"));
            // A folder that took the file's name does not keep the file in the catalog.
            if (!QFileInfo(path).isFile())
                gone << row.at(0).toLongLong();
        }
    }
    context->releaseMemory();
    // With 1200 vanished files the batches start at 0, 500 and 1000, and mid() cuts the last one
    // to 200.
    for (qsizetype from = 0; from < gone.size(); from += batchRows) {
        if (from > 0 && isCancelled())
            return;
        // Fetched anew for each batch, as releaseMemory() let go of the previous object. The
        // location may also have been deleted in the meantime.
        auto *location = static_cast<Location *>(context->existingObjectWithID(m_location));
        if (!location || location->isDeleted())
            return;
        for (const qint64 key : gone.mid(from, batchRows)) {
            auto *file = static_cast<File *>(
                context->existingObjectWithID(store::ObjectID(File::entityName(), key, false)));
            if (!file || file->isDeleted())
                continue;
            // The count runs before the delete and so includes the file itself: 1 means it is the
            // title's last file in this location, and the link between the two goes as well. If
            // two files of a title vanish together, the first sees 2 and is deleted, then the
            // second sees 1 and removes the link.
            if (Movie *title = file->file_movie()) {
                int here = 0;
                for (File *sibling : title->movie_files()) {
                    if (!sibling->isDeleted() && sibling->file_location() == location)
                        ++here;
                }
                if (here == 1)
                    title->removeMovie_locationsObject(location);
            }
            context->deleteObject(file);
        }
        if (hook)
            hook(*context);
        store::StoreError error;
        const bool saved = context->save(&error);
        if (!saved) {
            qCWarning(lcScanning).noquote()
                << "Clean-up of" << name << "could not be saved:" << error.description;
            // Without the rollback the failed deletes would stay pending and go into the next
            // step's save on the same context.
            context->rollback();
        }
        context->releaseMemory();
        if (!saved)
            return;
    }
}
