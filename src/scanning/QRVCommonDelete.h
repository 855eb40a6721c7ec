#pragma once

// Removing catalog files (from the catalog only, or through the Trash) and the orphan clean-up
// that the file deletions, the end-of-scan clean-up and the location delete share.

#include "platform/Alert.h"

#include <QString>

#include <functional>

class File;
class QWidget;

namespace store {
class Context;
class ManagedObject;
} // namespace store

namespace QRVCommon::Delete {

// How a clean-up saves. By default every row goes in one save and the context keeps its objects.
// In batches (for a private context that holds nothing else, as the scan's clean-up), at most `rows`
// rows go in each save, each batch whole in itself, and after each save the context forgets its
// objects and gives back their memory (store::Context::releaseMemory), so that the clean-up holds
// one batch at a time however many rows it deletes; a failed save rolls its batch back.
struct Batches {
    int rows = 0; // 0: one save
    // Runs just before each save, with the context (null: nothing).
    std::function<void(const store::Context &)> beforeSave;
    // Asked before each batch but the first: true skips the rest (null: never).
    std::function<bool()> cancelled;
};

// Orphan clean-up, always in this order: titles and episodes without files, seasons without
// episodes, shows without seasons. Each deletes, then saves the context; false (and a log line)
// when the fetch or the save failed. Call on the context's own thread. The titles' and the
// seasons' clean-ups take the people and companies they leave without any credit or title in the
// same save (a failed save keeps them all).
bool deleteMoviesWithoutFile(store::Context *context, const Batches &batches = {});
bool deleteSeasonsWithoutEpisodes(store::Context *context, const Batches &batches = {});
bool deleteShowsWithoutSeasons(store::Context *context, const Batches &batches = {});
// Deletes in the context, without saving, the people without any cast or crew credit and the
// companies without any title, judged with the context's unsaved changes (so a title deleted but
// not saved yet no longer counts); the caller's save carries them with its own deletes. False
// (and a log line) when a fetch failed. Call on the context's own thread.
bool deletePeopleAndCompaniesWithoutTitles(store::Context *context);

// success: the File row is gone from the catalog. error: set only when the move to the Trash failed
// and the user was shown why.
using DeleteCompletion = std::function<void(bool success, const QString &error)>;

// Main thread, main context. Refuses while a scan runs; asks; deletes the File row and cleans up.
// A failed save answers NO and rolls the context back.
void deleteFileFromCatalog(File *file, QWidget *parentWindow, store::Context *context,
                           DeleteCompletion completion = {});
// As above, moving the file to the Trash first (asks unless SuppressTrashConfirmation).
void deleteFileFromDisk(File *file, QWidget *parentWindow, store::Context *context,
                        DeleteCompletion completion = {});
// Moves the file to the Trash without asking, then deletes its File row and cleans up.
void moveFileToTrash(File *file, QWidget *parentWindow, store::Context *context,
                     DeleteCompletion completion = {});

// The refusal shown while a scan runs: `message` and "Wait for the current scan operation to
// complete and then try again.", one "OK" button.
Alert scanRunningAlert(const QString &message);

// The sidebar rebuild the deletions ask for; the application delegate registers it at launch.
void setUpdateSidebarMainFormHandler(std::function<void()> handler);

} // namespace QRVCommon::Delete
