#include "scanning/QRVCommonDelete.h"

#include "core/CatalogChanges.h"
#include "core/File.h"
#include "core/FilePlaces.h"
#include "core/Location.h"
#include "core/Movie.h"
#include "core/QRVCommonAlerts.h"
#include "core/QRVCommonState.h"
#include "core/Season.h"
#include "core/Show.h"
#include "platform/AlertPresenter.h"
#include "platform/Bookmark.h"
#include "platform/Trash.h"
#include "platform/UserDefaults.h"
#include "platform/WindowPointer.h"
#include "scanning/ScanningLog.h"
#include "store/Context.h"
#include "store/FetchRequest.h"

#include <QDebug>
#include <QFileInfo>
#include <QMutex>
#include <QPointer>

namespace {

QMutex s_handlerMutex;
std::function<void()> s_updateSidebar;

void updateSidebarMainForm()
{
    std::function<void()> handler;
    {
        QMutexLocker lock(&s_handlerMutex);
        handler = s_updateSidebar;
    }
    if (handler)
        handler();
}

// Deletes the rows of `entity` matching `predicate` in the context, without saving; false (and a
// log line) when the fetch failed.
bool markMatching(store::Context *context, const QString &entity, const QString &predicate,
                  const std::function<void(store::ManagedObject *)> &before = {})
{
    store::FetchRequest request(entity);
    request.predicate = store::Predicate::format(predicate);
    store::StoreError error;
    const QList<store::ManagedObject *> rows = context->executeFetchRequest(request, &error);
    if (!error.isNull()) {
        qCWarning(lcScanning).noquote() << "Clean-up of" << entity << "rows failed:" << error.description;
        return false;
    }
    for (store::ManagedObject *row : rows) {
        if (before)
            before(row);
        context->deleteObject(row);
    }
    return true;
}

enum class Unlinked { Keep, Delete };

// Saves what a clean-up step deleted; false (and a log line) when the save failed, the context then
// rolled back.
bool saveStep(store::Context *context, const QString &entity, const QRVCommon::Delete::Batches &batches)
{
    if (batches.beforeSave)
        batches.beforeSave(*context);
    store::StoreError error;
    if (!context->save(&error)) {
        // Left pending, the deletes would go out with the next save of whatever else.
        qCWarning(lcScanning).noquote()
            << "Clean-up of" << entity << "rows could not be saved:" << error.description;
        context->rollback();
        return false;
    }
    return true;
}

// The rows of `entity` matching `predicate` deleted in batches, each with the people and companies
// it leaves without titles when asked, each in one save after which the context lets go of every
// object. The rows are found first by their ids; each is judged again as it is deleted.
bool deleteInBatches(store::Context *context, const QString &entity, const QString &predicate,
                     const std::function<void(store::ManagedObject *)> &before, Unlinked unlinked,
                     const QRVCommon::Delete::Batches &batches)
{
    store::FetchRequest request(entity);
    request.predicate = store::Predicate::format(predicate);
    store::StoreError error;
    const QList<store::ObjectID> ids = context->fetchObjectIDs(request, &error);
    if (!error.isNull()) {
        qCWarning(lcScanning).noquote() << "Clean-up of" << entity << "rows failed:" << error.description;
        return false;
    }
    // Without a row to delete, one batch still takes the people and companies without titles.
    for (qsizetype from = 0; from == 0 || from < ids.size(); from += batches.rows) {
        if (from > 0 && batches.cancelled && batches.cancelled())
            return true;
        for (const store::ObjectID &id : ids.mid(from, batches.rows)) {
            store::ManagedObject *row = context->existingObjectWithID(id);
            if (!row || row->isDeleted() || !request.predicate.evaluate(row))
                continue; // gone, or no longer an orphan
            if (before)
                before(row);
            context->deleteObject(row);
        }
        if (unlinked == Unlinked::Delete)
            QRVCommon::Delete::deletePeopleAndCompaniesWithoutTitles(context);
        const bool saved = saveStep(context, entity, batches);
        context->releaseMemory();
        if (!saved)
            return false;
    }
    return true;
}

bool deleteMatching(store::Context *context, const QString &entity, const QString &predicate,
                    const std::function<void(store::ManagedObject *)> &before = {},
                    Unlinked unlinked = Unlinked::Keep, const QRVCommon::Delete::Batches &batches = {})
{
    if (batches.rows > 0)
        return deleteInBatches(context, entity, predicate, before, unlinked, batches);
    if (!markMatching(context, entity, predicate, before))
        return false;
    // A failed look-up of the people and companies keeps them for the next clean-up; the rows
    // above still go.
    if (unlinked == Unlinked::Delete)
        QRVCommon::Delete::deletePeopleAndCompaniesWithoutTitles(context);
    return saveStep(context, entity, batches);
}

void showSheet(const Alert &alert, QWidget *parentWindow, std::function<void(int)> completion = {})
{
    AlertPresenter::current()->runSheet(alert, parentWindow, std::move(completion));
}

// Deletes the File row, then what it leaves without files. False when the delete could not be saved:
// the context is rolled back, so the File is still there.
bool removeFile(File *file, store::Context *context)
{
    Movie *title = file->file_movie();
    const bool isEpisode = title && title->episode_number().has_value();
    const store::ObjectID titleId = title ? title->objectID() : store::ObjectID();
    const QString name = file->name();

    context->deleteObject(file);
    store::StoreError error;
    if (!context->save(&error)) {
        qCWarning(lcScanning).noquote()
            << "File" << name << "could not be removed from the catalog:" << error.description;
        context->rollback();
        return false;
    }
    if (!title || title->movie_files().isEmpty())
        CatalogChanges::titleDeletedLater(context, titleId);
    QRVCommon::Delete::deleteMoviesWithoutFile(context);
    if (isEpisode) {
        QRVCommon::Delete::deleteSeasonsWithoutEpisodes(context);
        QRVCommon::Delete::deleteShowsWithoutSeasons(context);
    }
    updateSidebarMainForm();
    return true;
}

void call(const QRVCommon::Delete::DeleteCompletion &completion, bool success,
          const QString &error = QString())
{
    if (completion)
        completion(success, error);
}

// The path a move to the Trash may take for the file; empty after a sheet saying why not (and the
// completion's answer).
QString trashablePath(File *file, QWidget *parentWindow,
                      const QRVCommon::Delete::DeleteCompletion &completion)
{
    QString problem;
    QString path = FilePlaces::diskPath(file, &problem);
    // Only a file goes to the Trash: a row whose path is a folder (or a device, a pipe) never takes
    // the folder and all in it. A path that is gone is left to the move, which says so.
    const QFileInfo info(path);
    if (!path.isEmpty() && info.exists() && !info.isFile()) {
        problem = (info.isDir() ? QStringLiteral("\u201C%1\u201D is a folder, not a file.")
                                : QStringLiteral("\u201C%1\u201D is not a regular file.")) +
                  QStringLiteral(" Only a file is moved to the Trash.");
        problem = problem.arg(path);
        path.clear();
    }
    if (!path.isEmpty())
        return path;
    qCWarning(lcScanning).noquote() << "Not moving" << file->path() << "to the trash:" << problem;
    const QString message =
        QStringLiteral("The file \u201C%1\u201D was not moved to the Trash.").arg(file->name());
    Alert alert =
        QRVCommon::Alerts::alertWithMessageText(message, QStringLiteral("OK"), QString(), QString(), problem);
    alert.style = Alert::Style::Critical;
    showSheet(alert, parentWindow);
    call(completion, false, message);
    return QString();
}

} // namespace

namespace QRVCommon::Delete {

Alert scanRunningAlert(const QString &message)
{
    Alert alert = QRVCommon::Alerts::alertWithMessageText(
        message, QStringLiteral("OK"), QString(), QString(),
        QStringLiteral("Wait for the current scan operation to complete and then try again."));
    alert.style = Alert::Style::Critical;
    return alert;
}

void setUpdateSidebarMainFormHandler(std::function<void()> handler)
{
    QMutexLocker lock(&s_handlerMutex);
    s_updateSidebar = std::move(handler);
}

bool deleteMoviesWithoutFile(store::Context *context, const Batches &batches)
{
    return deleteMatching(context, QStringLiteral("Movie"), QStringLiteral("ANY movie_files == nil"), {},
                          Unlinked::Delete, batches);
}

bool deleteSeasonsWithoutEpisodes(store::Context *context, const Batches &batches)
{
    return deleteMatching(
        context, QStringLiteral("Season"), QStringLiteral("ANY season_movies == nil"),
        [](store::ManagedObject *row) { static_cast<Season *>(row)->setSeason_show(nullptr); },
        Unlinked::Delete, batches);
}

bool deletePeopleAndCompaniesWithoutTitles(store::Context *context)
{
    // Credits go with their title or season (and a person's images with the person), so a person
    // without credits and a company without titles belong to nothing the catalog shows.
    const bool people = markMatching(context, QStringLiteral("Person"),
                                     QStringLiteral("person_casts.@count == 0 AND person_crews.@count == 0"));
    const bool companies =
        markMatching(context, QStringLiteral("Company"), QStringLiteral("company_movies.@count == 0"));
    return people && companies;
}

bool deleteShowsWithoutSeasons(store::Context *context, const Batches &batches)
{
    return deleteMatching(context, QStringLiteral("Show"), QStringLiteral("ANY show_seasons == nil"), {},
                          Unlinked::Keep, batches);
}

void deleteFileFromCatalog(File *file, QWidget *parentWindow, store::Context *context,
                           DeleteCompletion completion)
{
    if (QRVCommon::State::scanningIsBusy()) {
        showSheet(
            scanRunningAlert(QStringLiteral("Deleting files from the catalog is currently not possible")),
            parentWindow);
        call(completion, false);
        return;
    }
    const Alert alert = QRVCommon::Alerts::alertWithMessageText(
        QStringLiteral(
            "Are you sure you want to delete file \u201C%1\u201D and the related title from the catalog?")
            .arg(file->name()),
        QStringLiteral("Delete"), QStringLiteral("Cancel"), QString(),
        QStringLiteral(
            "You can't undo this action. However, if you perform a rescan of the source location the "
            "file might be added again to the catalog if the file still exists."));
    const store::ObjectID fileId = file->objectID();
    QPointer<store::Context> ctx(context);
    showSheet(alert, parentWindow, [fileId, ctx, completion](int answer) {
        if (answer != Alert::FirstButtonReturn || !ctx) {
            call(completion, false);
            return;
        }
        auto *file = static_cast<File *>(ctx->existingObjectWithID(fileId));
        call(completion, file && removeFile(file, ctx));
    });
}

void deleteFileFromDisk(File *file, QWidget *parentWindow, store::Context *context,
                        DeleteCompletion completion)
{
    if (QRVCommon::State::scanningIsBusy()) {
        showSheet(scanRunningAlert(QStringLiteral("Deleting files from disk is currently not possible")),
                  parentWindow);
        call(completion, false);
        return;
    }
    if (UserDefaults::standard()->boolForKey(QStringLiteral("SuppressTrashConfirmation"))) {
        moveFileToTrash(file, parentWindow, context, std::move(completion));
        return;
    }
    const QString path = trashablePath(file, parentWindow, completion);
    if (path.isEmpty())
        return;
    Alert alert = QRVCommon::Alerts::alertWithMessageText(
        QStringLiteral(
            "Are you sure you want to move file \u201C%1\u201D to the trash and delete the related movie "
            "from the catalog?")
            .arg(path),
        QStringLiteral("Delete"), QStringLiteral("Cancel"), QString(),
        QStringLiteral("You can't undo this action."));
    alert.suppressionButtonTitle = QStringLiteral("Skip this confirmation dialog next time");
    alert.iconName = QStringLiteral("user-trash");
    const store::ObjectID fileId = file->objectID();
    QPointer<store::Context> ctx(context);
    WindowPointer window(parentWindow);
    AlertPresenter::current()->runSuppressibleSheet(
        alert, parentWindow, [fileId, ctx, window, completion](int answer, bool suppressed) {
            if (answer != Alert::FirstButtonReturn || !ctx) {
                call(completion, false);
                return;
            }
            auto *file = static_cast<File *>(ctx->existingObjectWithID(fileId));
            if (!file) {
                call(completion, false);
                return;
            }
            moveFileToTrash(file, window, ctx, completion);
            if (suppressed)
                UserDefaults::standard()->setBool(QStringLiteral("SuppressTrashConfirmation"), true);
        });
}

void moveFileToTrash(File *file, QWidget *parentWindow, store::Context *context, DeleteCompletion completion)
{
    const QString path = trashablePath(file, parentWindow, completion);
    if (path.isEmpty())
        return;
    QString folder;
    if (Location *location = file->file_location()) {
        const Bookmark::Resolution resolved = Bookmark::resolve(location->bookmark());
        if (resolved.ok) {
            folder = resolved.path;
            Bookmark::startAccessing(folder);
        }
    }
    QString error;
    const bool moved = Trash::moveToTrash(path, &error);
    if (!folder.isEmpty())
        Bookmark::stopAccessing(folder);
    if (!moved) {
        qCWarning(lcScanning).noquote() << "Could not move" << path << "to the trash:" << error;
        const Alert alert = QRVCommon::Alerts::alertWithMessageText(
            error, QStringLiteral("OK"), QString(), QString(),
            QFileInfo(QFileInfo(path).absolutePath()).isWritable() || !QFileInfo::exists(path)
                ? QString()
                : QStringLiteral("A file permissions error has occurred. You must rescan the "
                                 "original location to set the correct permissions.\n\n"
                                 "Perform the following steps:\n\n- Select the original "
                                 "location in the sidebar\n- Right click while pressing the "
                                 "ALT key\n- Select 'Restore…'\n- Follow the instructions"));
        showSheet(alert, parentWindow);
        call(completion, false, error);
        return;
    }
    call(completion, removeFile(file, context));
}

} // namespace QRVCommon::Delete
