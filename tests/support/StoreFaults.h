#pragma once

#include <QString>

namespace testsupport {

// Adds a rule to the store file that refuses to delete rows of one table, so a save that deletes
// such a row fails. Answers whether the rule was added.
bool refuseDeletes(const QString &storePath, const char *table);

// Renames a column of one table in the store file, so that every fetch that reads it fails until it
// is renamed back. Answers whether it was renamed.
bool renameColumn(const QString &storePath, const char *table, const char *from, const char *to);

} // namespace testsupport
