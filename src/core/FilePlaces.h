#pragma once

// Where a catalogued file lies on the disk as far as the catalog may say: inside the folder of its
// location. Every file action that changes the disk takes its path from diskPath(), so a catalog
// whose rows point elsewhere (a damaged one, or one restored from a crafted backup) can never make
// the program act outside the library; a scan walks only a location whose bookmark names its
// folder; a restore refuses a catalog that breaks either rule.

#include <QByteArray>
#include <QString>

class File;

namespace store {
class Context;
} // namespace store

namespace FilePlaces {

// A location folder as the catalog keeps it: an absolute path in its clean form (no "." or ".."
// parts, no doubled or trailing "/"), other than "/", without NUL characters.
bool isLocationFolder(const QString &path);

// The local path of a stored File.path value (a file URL string, or a plain path) when it lies
// inside `folder` (a location folder) in its clean form; empty otherwise.
QString pathInside(const QString &storedPath, const QString &folder);

// Why the bookmark data of the location `name` does not name its folder `folder` (the bookmark
// records another path, or cannot be read), as a clause ("its location … has a bookmark …"); empty
// when it names it, and for a location without bookmark data (which names no place to scan).
// Reads the data only: whether the folder is there is not asked.
QString bookmarkProblem(const QString &name, const QByteArray &bookmark, const QString &folder);

// The path on the disk that a file action may change for `file`: inside its location's folder, and
// still inside it once the links among the folders that exist are followed. Empty otherwise, with
// *problem set to a sentence that says why.
QString diskPath(const File *file, QString *problem);

// The first location whose folder is recorded but not a location folder, or whose bookmark does not
// name its folder (bookmarkProblem()), or file of a location
// whose path does not lie inside the folder of that location, as a clause ("its file … has the
// path …"); empty when every row keeps the rule. Call on the context's thread.
QString catalogProblem(store::Context *context);

} // namespace FilePlaces
