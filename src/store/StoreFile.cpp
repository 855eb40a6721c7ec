/*
 * Copies a store file and judges whether one can be accepted, working over short-lived SQLite
 * connections. Checking has two stages: verifyStore looks at the file header, the schema, the
 * recorded model and the integrity check, in that order, and verifyStoreRows then examines
 * counters, keys, relationships and values. The helpers of the second stage return an empty string
 * when they find no problem, or else a phrase that completes the caller's error message, and the
 * first phrase ends the search. Statements belong to the connection's cache, so they are reset
 * after use, not finalized.
 */
#include "store/StoreFile.h"

#include "store/StorePrivate.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <sqlite3.h>

namespace store {

QStringList checkProblems(Db &db, const QString &pragma)
{
    QStringList problems;
    QString msg;
    sqlite3_stmt *st = db.prepare(pragma, &msg);
    if (!st)
        return {db.lastError()}; // without the statement: the problem is the file's
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const QString line = columnValue(st, 0).toString();
        if (line != QLatin1String("ok"))
            problems << line;
    }
    // A run that breaks off adds its error after the lines already found, so an incomplete check
    // does not pass as a clean result.
    if (rc != SQLITE_DONE)
        problems << db.lastError();
    sqlite3_reset(st);
    return problems;
}

// The two exists() tests use the paths initialised just before them, so the members must stay
// declared in this order: paths first, flags second.
LeaveAsFound::LeaveAsFound(const QString &storePath)
    : m_log(storePath + QStringLiteral("-wal")), m_logIndex(storePath + QStringLiteral("-shm")),
      m_hadLog(QFileInfo::exists(m_log)), m_hadLogIndex(QFileInfo::exists(m_logIndex))
{
}

LeaveAsFound::~LeaveAsFound()
{
    if (m_dismissed)
        return;
    // A log with content may hold committed transactions that are not yet in the main file, so it
    // stays. size() is also 0 for a missing file, in which case the removal does nothing.
    if (!m_hadLog && QFileInfo(m_log).size() == 0)
        QFile::remove(m_log);
    // The index can go even when the log stays, because SQLite rebuilds it from the log.
    if (!m_hadLogIndex)
        QFile::remove(m_logIndex);
}

namespace {

// A size in a message: bytes up to a mebibyte, so that a value just over a bound shows by how much.
QString dataSize(qint64 bytes)
{
    // With a bound of 65536, the bound itself reads "64 KiB" while a value of 65537 reads "65537
    // bytes"; rounding would show both as the same size.
    if (bytes < (qint64(1) << 20))
        return bytes % 1024 ? QStringLiteral("%1 bytes").arg(bytes)
                            : QStringLiteral("%1 KiB").arg(bytes / 1024);
    return QLocale::c().formattedDataSize(bytes, 1);
}

// Why a key of an entity table lies outside 1 to maxKey, or an empty string.
QString keyProblem(Db &db, const EntityInfo &info, const RowLimits &limits)
{
    QString msg;
    // The smallest and largest key are enough to judge the whole table. An aggregate returns one
    // row even for an empty table, with NULL in both columns, and that counts as no problem below.
    sqlite3_stmt *st = db.prepare(QStringLiteral("SELECT min(_pk), max(_pk) FROM %1").arg(info.table), &msg);
    if (!st)
        return QStringLiteral("its table “%1” could not be read (%2)").arg(info.desc->name, msg);
    QString problem;
    if (sqlite3_step(st) != SQLITE_ROW) {
        problem =
            QStringLiteral("its table “%1” could not be read (%2)").arg(info.desc->name, db.lastError());
    } else if (sqlite3_column_type(st, 0) != SQLITE_NULL) {
        const qint64 low = sqlite3_column_int64(st, 0), high = sqlite3_column_int64(st, 1);
        // When both ends are out of range, the low key is the one reported.
        if (low < 1 || high > limits.maxKey)
            problem = QStringLiteral("its table “%1” holds the key %2, outside 1 to %3")
                          .arg(info.desc->name, QString::number(low < 1 ? low : high),
                               QString::number(limits.maxKey));
    }
    sqlite3_reset(st);
    return problem;
}

QString counterProblem(Db &db, const RowLimits &limits)
{
    QString msg;
    // The typeof test comes first because SQLite may store text, a real or NULL in a column
    // whatever its declared type, and a NULL would slip through both comparisons.
    sqlite3_stmt *st = db.prepare(QStringLiteral("SELECT entity, next FROM _seq WHERE typeof(next) != "
                                                 "'integer' OR next < 1 OR next > ? LIMIT 1"),
                                  &msg);
    if (!st)
        return QStringLiteral("its key counters could not be read (%1)").arg(msg);
    // A counter holds the next key to give out, so it may stand one past the last valid key once
    // that key is used. With maxKey 100, a counter of 101 passes and 102 is refused.
    sqlite3_bind_int64(st, 1, limits.maxKey + 1);
    QString problem;
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW)
        problem = QStringLiteral("its key counter of “%1” stands at %2, outside 1 to %3")
                      .arg(columnValue(st, 0).toString(), columnValue(st, 1).toString(),
                           QString::number(limits.maxKey + 1));
    else if (rc != SQLITE_DONE)
        problem = QStringLiteral("its key counters could not be read (%1)").arg(db.lastError());
    sqlite3_reset(st);
    return problem;
}

// The first row that points to a row the store does not hold, as SQLite's foreign key check finds it.
QString danglingProblem(Db &db)
{
    QString msg;
    sqlite3_stmt *st = db.prepare(QStringLiteral("PRAGMA foreign_key_check"), &msg);
    if (!st)
        return QStringLiteral("its relationships could not be checked (%1)").arg(msg);
    QString problem;
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
        const QString table = columnValue(st, 0).toString(), parent = columnValue(st, 2).toString();
        // The rowid is NULL for a table made WITHOUT ROWID, so that message can name only the
        // table.
        problem = sqlite3_column_type(st, 1) == SQLITE_NULL
                      ? QStringLiteral("its table “%1” points to a row of “%2” that it does not hold")
                            .arg(table, parent)
                      : QStringLiteral("its table “%1” row %2 points to a row of “%3” that it does not hold")
                            .arg(table, QString::number(sqlite3_column_int64(st, 1)), parent);
    } else if (rc != SQLITE_DONE) {
        problem = QStringLiteral("its relationships could not be checked (%1)").arg(db.lastError());
    }
    sqlite3_reset(st);
    return problem;
}

// The first attribute value of an entity table longer than maxTextBytes or holding a NUL character.
QString valueProblem(Db &db, const EntityInfo &info, const RowLimits &limits)
{
    // Both lists grow together: the number a CASE branch yields is an index into columns, not into
    // the entity's attributes. With attributes text, binary, text, the binary one is skipped and
    // the last text gets number 1.
    QStringList columns, cases;
    for (const AttributeDescription &a : info.desc->attributes) {
        if (a.type == AttributeType::Binary)
            continue;
        // As a blob, a value is measured in bytes and searched past any NUL; length() of a text
        // counts characters and stops at the first NUL.
        const QString bytes = QStringLiteral("CAST(%1 AS BLOB)").arg(quoteIdent(a.name));
        cases << QStringLiteral("WHEN length(%1) > ?1 OR instr(%1, x'00') > 0 THEN %2")
                     .arg(bytes, QString::number(columns.size()));
        columns << a.name;
    }
    // A CASE without branches would not be valid SQL, so an entity with only binary attributes, or
    // none, ends here.
    if (columns.isEmpty())
        return QString();
    const auto unreadable = [&](const QString &why) {
        return QStringLiteral("its table “%1” could not be read (%2)").arg(info.desc->name, why);
    };
    QString msg;
    // One scan tests all columns. A row without a fault matches no branch and gives NULL, which
    // the outer WHERE drops; a nil attribute makes its conditions NULL and so passes too. The
    // numbered parameter ?1 lets a single binding serve every branch.
    sqlite3_stmt *st =
        db.prepare(QStringLiteral("SELECT _pk, w FROM (SELECT _pk, CASE %1 END AS w FROM %2) WHERE w IS "
                                  "NOT NULL LIMIT 1")
                       .arg(cases.join(QLatin1Char(' ')), info.table),
                   &msg);
    if (!st)
        return unreadable(msg);
    sqlite3_bind_int64(st, 1, limits.maxTextBytes);
    const int rc = sqlite3_step(st);
    // Key and column are copied before the reset, after which the row can no longer be read.
    const qint64 pk = rc == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
    const QString column = rc == SQLITE_ROW ? columns.value(sqlite3_column_int(st, 1)) : QString();
    sqlite3_reset(st);
    if (rc == SQLITE_DONE)
        return QString();
    if (rc != SQLITE_ROW)
        return unreadable(db.lastError());
    // The scan tells which value failed but not by which condition, so its length is fetched to
    // choose the message. A text of 70000 bytes against a bound of 65536 is reported as too long,
    // even if it also holds a NUL.
    st = db.prepare(QStringLiteral("SELECT length(CAST(%1 AS BLOB)) FROM %2 WHERE _pk = ?")
                        .arg(quoteIdent(column), info.table),
                    &msg);
    if (!st)
        return unreadable(msg);
    sqlite3_bind_int64(st, 1, pk);
    const qint64 size = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
    sqlite3_reset(st);
    if (size > limits.maxTextBytes)
        return QStringLiteral("the “%1” of its %2 row %3 takes %4, more than the %5 a text may hold")
            .arg(column, info.desc->name, QString::number(pk), dataSize(size), dataSize(limits.maxTextBytes));
    return QStringLiteral("the “%1” of its %2 row %3 holds a NUL character")
        .arg(column, info.desc->name, QString::number(pk));
}

} // namespace

bool snapshotStore(const QString &source, const QString &destination, StoreError *error)
{
    StoreError local;
    // Callers may pass no error; the local one then takes the message, so the code below can write
    // through e without testing it.
    StoreError *e = error ? error : &local;
    if (!QFileInfo(source).isFile()) {
        *e = makeError(260, QStringLiteral("The store “%1” does not exist.").arg(source));
        return false;
    }
    // The cleanup after a failed copy deletes destination, so a file already there has to be
    // turned away before the copy starts.
    if (QFileInfo::exists(destination)) {
        *e = makeError(516, QStringLiteral("The file “%1” already exists.").arg(destination));
        return false;
    }
    Db db;
    QString msg;
    int code = 0;
    // A connection of its own: the copy is one read transaction, so writers go on meanwhile.
    if (!db.open(source, false, &msg, &code)) {
        *e = makeError(code ? code : 1,
                       QStringLiteral("The store “%1” could not be opened: %2").arg(source, msg));
        return false;
    }
    // The target of VACUUM INTO is an SQL expression, so the path can be bound and needs no
    // quoting.
    sqlite3_stmt *st = db.prepare(QStringLiteral("VACUUM INTO ?"), &msg);
    if (!st || !bindValue(st, 1, destination) || sqlite3_step(st) != SQLITE_DONE) {
        // If preparing failed, msg already holds the reason; a failed bind or step leaves it with
        // the connection.
        if (st)
            msg = db.lastError();
        // Read before close(), since the code belongs to the connection.
        const int rc = db.lastCode();
        db.close();
        // A failed copy may leave a partial file, which would also block the next attempt at the
        // same destination.
        QFile::remove(destination);
        *e =
            makeError(rc ? rc : 1, QStringLiteral("The store “%1” could not be copied: %2").arg(source, msg));
        return false;
    }
    return true;
}

bool verifyStore(const QString &path, std::shared_ptr<const Model> model, StoreError *error)
{
    StoreError local;
    StoreError *e = error ? error : &local;
    const QFileInfo fi(path);
    const auto notAStore = [&] {
        *e = makeError(259, QStringLiteral("The file “%1” is not a catalog.").arg(fi.fileName()));
        return false;
    };
    if (!fi.isFile())
        return notAStore();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return notAStore();
    const QByteArray head = f.read(100);
    // Closed before SQLite opens the file: on POSIX systems, closing any descriptor of a file
    // drops the locks the process holds on it, SQLite's included.
    f.close();
    // An SQLite header takes 100 bytes and starts with these 16, the final NUL among them. SQLite
    // would open an empty file as an empty database, so the test is made here.
    if (head.size() < 100 || !head.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return notAStore();

    // Only read: a read-only connection also reads a write-ahead log beside it, and makes its index
    // where it is missing. Nothing of the file is written, and nothing is left beside it.
    LeaveAsFound leaveAsFound(path);
    Db db;
    QString msg;
    int code = 0;
    if (!db.open(path, true, &msg, &code)) {
        *e = makeError(code ? code : 1,
                       QStringLiteral("The catalog “%1” could not be opened: %2").arg(fi.fileName(), msg));
        return false;
    }
    // The schema first: the integrity check evaluates every index expression of every row.
    if (!checkSchema(db, fi.fileName(), std::move(model), e))
        return false;
    // Every store this engine made records its model.
    sqlite3_stmt *st = db.prepare(QStringLiteral("SELECT value FROM _meta WHERE key = 'model'"), &msg);
    if (!st || sqlite3_step(st) != SQLITE_ROW)
        return notAStore();
    sqlite3_reset(st);
    const QStringList problems = checkProblems(db, QStringLiteral("PRAGMA integrity_check"));
    if (!problems.isEmpty()) {
        *e = makeError(
            11, QStringLiteral("The catalog “%1” is damaged: %2").arg(fi.fileName(), problems.first()));
        return false;
    }
    return true;
}

bool checkSchema(Db &db, const QString &fileName, std::shared_ptr<const Model> model, StoreError *error)
{
    const QString problem = schemaProblem(db, std::move(model));
    if (problem.isEmpty())
        return true;
    // schemaProblem returns a text both for a foreign schema and for a failed read; the
    // connection's last code tells them apart. SQLITE_ROW and SQLITE_DONE are ordinary results of
    // a step, so they count as a schema that was read but does not match.
    const int rc = db.lastCode();
    if (rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB)
        *error =
            makeError(11, QStringLiteral("The catalog “%1” is damaged: %2").arg(fileName, db.lastError()));
    else if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE)
        *error = makeError(
            rc, QStringLiteral("The catalog “%1” could not be read: %2").arg(fileName, db.lastError()));
    else
        *error = makeError(
            259,
            QStringLiteral("The catalog “%1” is not one this program makes: %2.").arg(fileName, problem));
    return false;
}

bool verifyStoreRows(const QString &path, std::shared_ptr<const Model> model, const RowLimits &limits,
                     StoreError *error)
{
    StoreError local;
    StoreError *e = error ? error : &local;
    const QString name = QFileInfo(path).fileName();
    Db db;
    QString msg;
    int code = 0;
    // A path that is no file is never opened: code stays 0 and the error gets code 1. The writable
    // open is tried only when the read-only one fails.
    if (!QFileInfo(path).isFile() ||
        (!db.open(path, true, &msg, &code) && !db.open(path, false, &msg, &code))) {
        *e = makeError(code ? code : 1,
                       QStringLiteral("The catalog “%1” could not be opened: %2").arg(name, msg));
        return false;
    }
    // Serves only to compute the table names and attribute layout from the model, which must be
    // set before buildInfos(); no coordinator is involved.
    CoordinatorPrivate cd;
    cd.model = std::move(model);
    cd.buildInfos();
    // From here on a check runs only while problem is empty, so the message names the first
    // failure and later checks are skipped.
    QString problem = counterProblem(db, limits);
    for (const auto &info : cd.owned)
        if (problem.isEmpty())
            problem = keyProblem(db, *info, limits);
    if (problem.isEmpty())
        problem = danglingProblem(db);
    for (const auto &info : cd.owned)
        if (problem.isEmpty())
            problem = valueProblem(db, *info, limits);
    if (problem.isEmpty())
        return true;
    *e = makeError(
        259,
        QStringLiteral("The catalog “%1” holds rows this program does not make: %2.").arg(name, problem));
    return false;
}

} // namespace store
