#pragma once

#include <QString>

namespace testsupport {

// Adds a rule to the store file that refuses to delete rows of one table, so a save that deletes
// such a row fails. Answers whether the rule was added.
bool refuseDeletes(const QString &storePath, const char *table);

} // namespace testsupport
