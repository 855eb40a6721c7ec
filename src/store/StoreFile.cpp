#include "store/StoreFile.h"

#include "store/StorePrivate.h"

#include <QFile>
#include <QFileInfo>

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
    if (rc != SQLITE_DONE)
        problems << db.lastError();
    sqlite3_reset(st);
    return problems;
}

bool snapshotStore(const QString &source, const QString &destination, StoreError *error)
{
    StoreError local;
    StoreError *e = error ? error : &local;
    if (!QFileInfo(source).isFile()) {
        *e = makeError(260, QStringLiteral("The store “%1” does not exist.").arg(source));
        return false;
    }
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
    sqlite3_stmt *st = db.prepare(QStringLiteral("VACUUM INTO ?"), &msg);
    if (!st || !bindValue(st, 1, destination) || sqlite3_step(st) != SQLITE_DONE) {
        if (st)
            msg = db.lastError();
        const int rc = db.lastCode();
        db.close();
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
    f.close();
    if (head.size() < 100 || !head.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return notAStore();

    Db db;
    QString msg;
    int code = 0;
    // A write-ahead log without its index cannot be read by a read-only connection.
    if (!db.open(path, true, &msg, &code) && !db.open(path, false, &msg, &code)) {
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

} // namespace store
