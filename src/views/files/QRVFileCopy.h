#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>

// Copies one catalogued file into a folder, safely for the target folder: the data goes into a
// hidden temporary file beside the target and is renamed to the file's name only when all of it
// was written, so a failed or cancelled copy (full disk, the folder removed, the file gone) never
// leaves a partial file under the real name. An existing file of that name is never replaced.
// Blocking: run it off the GUI thread. Thread-safe (no shared state).
namespace QRVFileCopy {

struct Result {
    bool ok = false;
    QString message;     // what failed, for an alert's message text (empty when ok)
    QString information; // why it failed, for the alert's informative text
    QString destination; // the target file's path
};

using CancelFlag = std::shared_ptr<std::atomic_bool>;

// The local path of a File.path value (a file URL string; a plain path stays as it is).
QString localPath(const QString &storedPath);

// Copies `source` to `folder`/`name`. `locationBookmark` (may be empty) is the bookmark of the
// file's location, whose access brackets the copy. Stops soon after `cancel` turns true.
Result copyFileToFolder(const QString &source, const QString &folder, const QString &name,
                        const QByteArray &locationBookmark = QByteArray(),
                        const CancelFlag &cancel = nullptr);

} // namespace QRVFileCopy
