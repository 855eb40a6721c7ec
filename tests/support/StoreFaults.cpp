#include "tests/support/StoreFaults.h"

#include <sqlite3.h>

namespace testsupport {

bool refuseDeletes(const QString &storePath, const char *table)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(storePath.toUtf8().constData(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    const QByteArray sql = QByteArray("CREATE TRIGGER refuse BEFORE DELETE ON \"") + table +
                           "\" BEGIN SELECT RAISE(ABORT, 'refused'); END;";
    const int rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc == SQLITE_OK;
}

} // namespace testsupport
