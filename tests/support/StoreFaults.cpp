/*
 * Makes a SQLite store fail on demand by changing its schema through a short-lived second
 * connection.
 */
#include "tests/support/StoreFaults.h"

#include <sqlite3.h>

namespace testsupport {

namespace {

// Runs SQL on the store file from a connection of its own.
bool execInStore(const QString &storePath, const QByteArray &sql)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(storePath.toUtf8().constData(), &db) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, and it must still be closed;
        // closing null does nothing.
        sqlite3_close(db);
        return false;
    }
    const int rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc == SQLITE_OK;
}

} // namespace

bool refuseDeletes(const QString &storePath, const char *table)
{
    // The trigger name is fixed, so a second call on the same store fails.
    return execInStore(storePath, QByteArray("CREATE TRIGGER refuse BEFORE DELETE ON \"") + table +
                                      "\" BEGIN SELECT RAISE(ABORT, 'refused'); END;");
}

bool renameColumn(const QString &storePath, const char *table, const char *from, const char *to)
{
    return execInStore(storePath, QByteArray("ALTER TABLE \"") + table + "\" RENAME COLUMN \"" + from +
                                      "\" TO \"" + to + "\";");
}

} // namespace testsupport
