/*
 * Turns a model of entities into the tables, SQL texts and orderings of a SQLite store, and brings
 * the file at a path into line with that model. The constructor derives one EntityInfo per entity,
 * and those infos then drive the schema work. addStore() first checks an existing file, read-only
 * where that is possible, then opens it for writing and lets createSchema() add what is missing
 * within one transaction. The path and the checkpointer are set only once that transaction has
 * committed. schemaProblem() runs the same createSchema() on an in-memory database to learn what a
 * store of the model should hold.
 */
#include "store/Coordinator.h"

#include "store/Checkpointer.h"
#include "store/StoreLog.h"
#include "store/StorePrivate.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>

namespace store {

// The result becomes part of the column definitions that schemaProblem() compares as text. Mapping
// a type to another name here makes it report the columns of existing stores as unknown to the
// catalog.
static QString columnType(AttributeType t)
{
    switch (t) {
    case AttributeType::String:
        return QStringLiteral("TEXT");
    case AttributeType::Decimal:
    case AttributeType::Double:
        return QStringLiteral("REAL");
    case AttributeType::Binary:
        return QStringLiteral("BLOB");
    default:
        return QStringLiteral("INTEGER");
    }
}

// Works in two passes because relationships can point at any entity, including later ones: the
// first pass creates every info, the second resolves destinations and builds the SQL texts.
void CoordinatorPrivate::buildInfos()
{
    for (const QString &name : model->entityNames()) {
        auto info = std::make_unique<EntityInfo>();
        info->desc = model->entity(name);
        info->table = quoteIdent(name);
        // The index is the info's position in `owned`, so it is read before the push. The infos
        // are held by pointer, which keeps the addresses in `infos` and `relDest` valid while the
        // vector grows.
        info->index = int(owned.size());
        infos.insert(name, info.get());
        owned.push_back(std::move(info));
    }
    for (auto &up : owned) {
        EntityInfo *info = up.get();
        const auto *d = info->desc;
        // The column order fixed here is shared by the select lists and the insert statement: the
        // key at 0, attribute i at 1 + i, then the to-one relationships. With three attributes,
        // the second to-one column is at 1 + 3 + 1 = 5.
        QStringList cols{QStringLiteral("_pk")};
        for (int i = 0; i < d->attributes.size(); ++i) {
            info->attrIndex.insert(d->attributes[i].name, i);
            cols << quoteIdent(d->attributes[i].name);
        }
        const int n = int(d->relationships.size());
        info->relDest.assign(n, nullptr);
        // -1 stays where the destination is not in the model or has no relationship of the
        // inverse's name.
        info->relInverse.assign(n, -1);
        info->relManyToMany.assign(n, 0);
        info->joinTable.assign(n, QString());
        info->joinSelfIsA.assign(n, 0);
        for (int i = 0; i < n; ++i) {
            const auto &r = d->relationships[i];
            info->relIndex.insert(r.name, i);
            const EntityInfo *dest = infos.value(r.destination);
            info->relDest[i] = dest;
            const auto *inv = dest ? dest->desc->relationshipNamed(r.inverse) : nullptr;
            if (dest && inv) {
                for (int k = 0; k < dest->desc->relationships.size(); ++k)
                    if (dest->desc->relationships[k].name == r.inverse)
                        info->relInverse[i] = k;
            }
            if (r.toMany) {
                info->toManyRels << i;
                // A to-many whose inverse is to-one needs no table of its own, since the foreign
                // key column on the other side already holds the link. Only when both sides are
                // to-many is a join table used.
                if (inv && inv->toMany) {
                    info->relManyToMany[i] = 1;
                    const QString mine = d->name + QLatin1Char('.') + r.name;
                    const QString theirs = dest->desc->name + QLatin1Char('.') + inv->name;
                    // Both sides must agree on one table and on who fills column a, so the smaller
                    // "Entity.relationship" name decides. For Movie.genres and Genre.movies,
                    // "Genre.movies" sorts first: Genre is side A and both sides name the table
                    // _J_Genre_movies. The <= lets a relationship that is its own inverse be side
                    // A.
                    const bool selfIsA = mine <= theirs;
                    info->joinSelfIsA[i] = selfIsA;
                    info->ownsJoinTable |= selfIsA;
                    info->joinTable[i] =
                        selfIsA ? quoteIdent(QStringLiteral("_J_%1_%2").arg(d->name, r.name))
                                : quoteIdent(QStringLiteral("_J_%1_%2").arg(dest->desc->name, inv->name));
                }
            } else {
                info->toOneRels << i;
            }
        }
        // A slot is a relationship's position among those of its own kind, so to-one and to-many
        // slots both count from 0 and mean something only together with the kind. m2mSlot numbers
        // just the many-to-many ones and stays -1 for the others.
        info->slot.assign(n, -1);
        info->m2mSlot.assign(n, -1);
        for (int k = 0; k < info->toOneRels.size(); ++k)
            info->slot[info->toOneRels[k]] = k;
        for (int k = 0; k < info->toManyRels.size(); ++k) {
            info->slot[info->toManyRels[k]] = k;
            if (info->relManyToMany[info->toManyRels[k]])
                info->m2mSlot[info->toManyRels[k]] = info->manyToManyCount++;
        }
        for (int i : std::as_const(info->toOneRels))
            cols << quoteIdent(d->relationships[i].name);
        info->selectList = cols.join(QLatin1String(", "));
        QStringList marks;
        for (int i = 0; i < cols.size(); ++i)
            marks << QStringLiteral("?");
        // There is one placeholder per column, the key included, so values are bound in the order
        // of selectList and the caller supplies the key.
        info->insertSql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                              .arg(info->table, info->selectList, marks.join(QLatin1Char(',')));
        info->joinInsertSql.assign(n, QString());
        info->joinDeleteSql.assign(n, QString());
        for (int i = 0; i < n; ++i)
            if (info->relManyToMany[i] && info->joinSelfIsA[i]) {
                // Only side A gets the join statements, so a link edited from side B has to go
                // through the inverse with the two keys swapped. OR IGNORE makes inserting a pair
                // that is already there a no-op instead of a primary key conflict.
                info->joinInsertSql[i] =
                    QStringLiteral("INSERT OR IGNORE INTO %1 (a, b) VALUES (?, ?)").arg(info->joinTable[i]);
                info->joinDeleteSql[i] =
                    QStringLiteral("DELETE FROM %1 WHERE a = ? AND b = ?").arg(info->joinTable[i]);
            }
        // Done after selectList and insertSql are built, because it changes the names in place.
        // The t0 list keeps the same order, so a column has the same position in either list.
        for (auto &c : cols)
            c.prepend(QLatin1String("t0."));
        info->selectListT0 = cols.join(QLatin1String(", "));
        ObjectState::computeLayout(info);
        for (int i = 0; i < d->attributes.size(); ++i) {
            QVariant v = canonical(d->attributes[i].defaultValue, d->attributes[i].type);
            // Attributes without a default get no entry, so `defaults` lists just the values that
            // have to be filled in.
            if (v.isValid())
                info->defaults.emplace_back(i, std::move(v));
        }
    }
}

// Ranks an entity one above the highest rank among its to-one destinations, so that rows referred
// to can go in before the rows referring to them. If File points to Movie and Movie to Season,
// Season gets 1, Movie 2 and File 3. `visiting` holds the entities on the current recursion path.
static int rankOf(EntityInfo *info, QSet<EntityInfo *> &visiting)
{
    // Ranks start at 1, so a value above 0 marks an entity that is already done, and each is
    // worked out once.
    if (info->insertRank > 0)
        return info->insertRank;
    if (visiting.contains(info))
        return 1; // a cycle: any order works, the keys are checked at commit
    visiting.insert(info);
    int rank = 1;
    for (int r : std::as_const(info->toOneRels)) {
        auto *dest = const_cast<EntityInfo *>(info->relDest[r]);
        // A reference to the entity itself is left out, as it says nothing about the order between
        // entities.
        if (dest && dest != info)
            rank = qMax(rank, rankOf(dest, visiting) + 1);
    }
    visiting.remove(info);
    info->insertRank = rank;
    return rank;
}

Coordinator::Coordinator(std::shared_ptr<const Model> model) : d(new CoordinatorPrivate)
{
    d->model = std::move(model);
    const QString problems = d->model->validate();
    // Problems are logged and construction goes on; they do not keep the coordinator from being
    // built.
    if (!problems.isEmpty())
        qCWarning(lcStore, "store: model problems: %s", qPrintable(problems));
    d->buildInfos();
    {
        std::vector<EntityInfo *> byName;
        for (auto &info : d->owned)
            byName.push_back(info.get());
        // Sorting by name gives an order that does not depend on the sequence in which the model
        // lists its entities, unlike `index`.
        std::sort(byName.begin(), byName.end(),
                  [](const EntityInfo *a, const EntityInfo *b) { return a->desc->name < b->desc->name; });
        for (size_t i = 0; i < byName.size(); ++i)
            byName[i]->nameOrder = int(i);
    }
    for (auto &info : d->owned) {
        QSet<EntityInfo *> visiting;
        rankOf(info.get(), visiting);
    }
    // Queued signal delivery between threads needs these types known to Qt's meta-type system.
    qRegisterMetaType<store::SaveNotification>();
    qRegisterMetaType<store::ObjectID>();
}

Coordinator::~Coordinator() = default;

const Model &Coordinator::model() const
{
    return *d->model;
}

QString Coordinator::path() const
{
    return d->path;
}

// Why a store could not be read or written, from SQLite's result code and the file system: what
// the user can mend (a read-only folder or disk, a full disk) before damage.
static StoreError accessError(const QString &path, int code, const QString &message)
{
    const QFileInfo fi(path);
    const QByteArray folder = QFile::encodeName(fi.absolutePath());
    struct statvfs fs;
    // Without measurements, for instance when the folder does not exist, both disk checks are
    // skipped and the permission checks still run.
    const bool measured = statvfs(folder.constData(), &fs) == 0;
    const bool ioFailure = code == SQLITE_IOERR || code == SQLITE_CANTOPEN || code == SQLITE_FULL ||
                           code == SQLITE_READONLY || code == SQLITE_PERM;
    // SQLite names a log it could not make an I/O error: a disk with next to nothing free is full.
    if (code == SQLITE_FULL ||
        (ioFailure && measured && qint64(fs.f_bavail) * qint64(fs.f_frsize) < (64 << 10)))
        return makeError(
            640, QStringLiteral("The store “%1” cannot be written: there is no space left on its disk.")
                     .arg(fi.fileName()));
    if (measured && (fs.f_flag & ST_RDONLY))
        return makeError(
            642,
            QStringLiteral("The store “%1” cannot be written: its disk is read-only.").arg(fi.fileName()));
    // The folder matters as well as the file, because SQLite creates its log and index files
    // beside the store.
    if (ioFailure && access(folder.constData(), W_OK) != 0)
        return makeError(513,
                         QStringLiteral("The store “%1” cannot be written: its folder “%2” is read-only.")
                             .arg(fi.fileName(), fi.absolutePath()));
    if (ioFailure && fi.exists() && access(QFile::encodeName(path).constData(), W_OK) != 0)
        return makeError(
            513,
            QStringLiteral("The store “%1” cannot be written: the file is read-only.").arg(fi.fileName()));
    if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB)
        return makeError(11, QStringLiteral("The store “%1” is damaged: %2").arg(fi.fileName(), message));
    // A code of 0 is replaced by 1, so that the error does not carry the number that stands for no
    // error.
    return makeError(code ? code : 1,
                     QStringLiteral("The store “%1” could not be opened: %2").arg(path, message));
}

// checkSchema, with a schema that could not be read reported for its cause, which is no damage.
static bool schemaAccepted(Db &db, const QString &path, const std::shared_ptr<const Model> &model,
                           StoreError *error)
{
    if (checkSchema(db, QFileInfo(path).fileName(), model, error))
        return true;
    // Codes 11 (damaged) and 259 (wrong format) are final verdicts and keep their message. Other
    // codes are taken as SQLite result codes and reworded by accessError(). `error` is
    // dereferenced here, so callers must pass a real one.
    if (error->code != 11 && error->code != 259)
        *error = accessError(path, error->code, db.lastError());
    return false;
}

// Refuses (addStore leaves it as it was found) a file that is no store, a damaged one, and one whose schema
// is not the model's (a trigger, a view, a foreign table or index would run or be kept behind the catalog's
// back). `schemaChecked` tells whether the schema was checked here (a read-only open may be refused).
static bool checkExisting(const QString &path, const std::shared_ptr<const Model> &model, StoreError *error,
                          bool *schemaChecked)
{
    const QFileInfo fi(path);
    if (fi.isDir()) {
        *error = makeError(256, QStringLiteral("The store “%1” is a folder.").arg(path));
        return false;
    }
    // `schemaChecked` stays false on this path, so addStore() checks the schema on its writable
    // connection instead.
    if (fi.size() == 0)
        return true; // an empty file is an empty database
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error =
            makeError(257, QStringLiteral("The store “%1” could not be read: %2").arg(path, f.errorString()));
        return false;
    }
    const QByteArray head = f.read(100);
    f.close();
    // SQLite's header is 100 bytes long and opens with a 16-byte mark that includes the closing
    // zero byte. A file of 1 to 99 bytes is therefore refused as well, before SQLite opens it.
    if (head.size() < 100 || !head.startsWith(QByteArrayLiteral("SQLite format 3\0"))) {
        *error = makeError(
            259, QStringLiteral("The file “%1” couldn’t be opened because it isn’t in the correct format.")
                     .arg(fi.fileName()));
        return false;
    }
    Db db;
    QString msg;
    int code = 0;
    if (!db.open(path, true, &msg, &code))
        return true; // read-only open refused (e.g. a WAL without its index): the writable open decides
    if (!schemaAccepted(db, path, model, error))
        return false;
    *schemaChecked = true;
    // The schema is checked first, since it is the cheap test; quick_check has to go through the
    // pages of the whole file.
    const QStringList problems = checkProblems(db, QStringLiteral("PRAGMA quick_check"));
    if (problems.isEmpty())
        return true;
    // The check itself failed: it could not read, which is no damage of the store.
    const int rc = db.lastCode();
    // Read before anything else uses the connection. OK, CORRUPT and NOTADB mean the check reached
    // a finding about the content; another code means it was stopped, for example by an I/O error.
    if (rc != SQLITE_OK && rc != SQLITE_CORRUPT && rc != SQLITE_NOTADB) {
        *error = accessError(path, rc, problems.last());
        return false;
    }
    *error =
        makeError(11, QStringLiteral("The store “%1” is damaged: %2").arg(fi.fileName(), problems.first()));
    return false;
}

static QStringList tableColumns(Db &db, const QString &table)
{
    QStringList cols;
    auto *st = db.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdent(table)), nullptr);
    while (st && sqlite3_step(st) == SQLITE_ROW)
        cols << columnValue(st, 1).toString();
    // The reset ends the read, so the statement does not stay active while the schema changes that
    // follow are run.
    if (st)
        sqlite3_reset(st);
    return cols;
}

// Collects all statements first and runs them afterwards, stopping at the first failure. It starts
// no transaction itself: addStore() wraps it in one so that a failure halfway leaves nothing
// behind. `err` must not be null.
static bool createSchema(Db &db, const CoordinatorPrivate &cd, QString *err)
{
    QStringList sql{
        QStringLiteral("CREATE TABLE IF NOT EXISTS _meta (key TEXT PRIMARY KEY, value)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS _seq (entity TEXT PRIMARY KEY, next INTEGER)")};
    QString signature;
    for (const auto &up : cd.owned) {
        const EntityInfo *info = up.get();
        const auto *d = info->desc;
        const QStringList existing = tableColumns(db, d->name);
        // The reference is checked at commit, not per statement, which allows rows that refer to
        // each other to be inserted in either order. The destination must be an entity of the
        // model, since its table name is read here.
        auto fkDef = [&](int r) {
            return QStringLiteral("%1 INTEGER REFERENCES %2(_pk) DEFERRABLE INITIALLY DEFERRED")
                .arg(quoteIdent(d->relationships[r].name), info->relDest[r]->table);
        };
        if (existing.isEmpty()) {
            QStringList cols{QStringLiteral("_pk INTEGER PRIMARY KEY")};
            for (const auto &a : d->attributes)
                cols << quoteIdent(a.name) + QLatin1Char(' ') + columnType(a.type);
            // These follow the attributes, matching the column order of buildInfos(). In an older
            // store, added columns land at the end instead, so rows must be read and written by
            // column name, as the built SQL does.
            for (int r : info->toOneRels)
                cols << fkDef(r);
            sql << QStringLiteral("CREATE TABLE %1 (%2)").arg(info->table, cols.join(QLatin1String(", ")));
        } else {
            // An older store: add what is missing, never drop or rebuild.
            for (const auto &a : d->attributes)
                if (!existing.contains(a.name))
                    sql << QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                               .arg(info->table, quoteIdent(a.name), columnType(a.type));
            for (int r : info->toOneRels)
                if (!existing.contains(d->relationships[r].name))
                    sql << QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(info->table, fkDef(r));
        }
        // The signature records entity, attribute and relationship names, attribute types and
        // destinations. Indexes and inverses are not in it, so changing only those leaves the
        // stored hash as it was.
        signature += d->name + QLatin1Char('(');
        for (const auto &a : d->attributes) {
            signature += a.name + QLatin1Char(':') + QString::number(int(a.type)) + QLatin1Char(',');
            // Index names are built from the entity and column names, and schemaProblem() matches
            // by name. An index that the model no longer asks for, or that is named differently,
            // is reported there as one the catalog does not have.
            if (a.indexed)
                sql << QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2(%3)")
                           .arg(quoteIdent(d->name + QLatin1Char('_') + a.name), info->table,
                                quoteIdent(a.name));
        }
        for (const auto &idx : d->indexes) {
            QStringList cols;
            for (const auto &c : idx)
                cols << quoteIdent(c);
            sql << QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2(%3)")
                       .arg(quoteIdent(d->name + QLatin1Char('_') + idx.join(QLatin1Char('_'))), info->table,
                            cols.join(QLatin1String(", ")));
        }
        for (int r = 0; r < d->relationships.size(); ++r) {
            const auto &rel = d->relationships[r];
            signature += rel.name + QLatin1Char('>') + rel.destination + QLatin1Char(',');
            // To-one columns are indexed so that the rows pointing at a given key, which is what
            // the inverse side asks for, are found without a table scan.
            if (!rel.toMany) {
                sql << QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2(%3)")
                           .arg(quoteIdent(d->name + QLatin1Char('_') + rel.name), info->table,
                                quoteIdent(rel.name));
            } else if (info->relManyToMany[r] && info->joinSelfIsA[r]) {
                const QString jt = info->joinTable[r];
                // The primary key on (a, b) serves lookups from side A and keeps a pair unique.
                // Side B is served by the reversed index created next.
                sql << QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (a INTEGER NOT NULL REFERENCES %2(_pk) "
                                      "DEFERRABLE INITIALLY DEFERRED, b INTEGER NOT NULL REFERENCES %3(_pk) "
                                      "DEFERRABLE INITIALLY DEFERRED, PRIMARY KEY (a, b)) WITHOUT ROWID")
                           .arg(jt, info->table, info->relDest[r]->table);
                // The join table name is already quoted, so the quote at each end is taken off
                // before the suffix is added and the whole is quoted again.
                QString bare = jt.mid(1, jt.size() - 2);
                sql << QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2(b, a)")
                           .arg(quoteIdent(bare + QLatin1String("_b")), jt);
            }
        }
        signature += QLatin1Char(')');
    }
    for (const auto &s : std::as_const(sql))
        if (!db.exec(s, err))
            return false;
    // Stored under the key 'model' and replaced on each successful run, so it describes the model
    // the store was last opened with.
    const QString hash =
        QString::fromLatin1(QCryptographicHash::hash(signature.toUtf8(), QCryptographicHash::Sha1).toHex());
    auto *st =
        db.prepare(QStringLiteral("INSERT OR REPLACE INTO _meta (key, value) VALUES ('model', ?)"), err);
    if (!st)
        return false;
    bindValue(st, 1, hash);
    if (sqlite3_step(st) != SQLITE_DONE) {
        *err = db.lastError();
        return false;
    }
    return true;
}

namespace {

// One row of sqlite_master; `table` is the table an index or trigger belongs to, and a table's own
// name for a table.
struct SchemaEntry {
    QString type, name, table, sql;
};

// Automatic indexes, such as the one behind _meta's text key, are listed too, although they have
// no SQL text. They appear in the new store and the checked one alike, so they match.
bool readSchema(Db &db, QList<SchemaEntry> *out, QString *err)
{
    sqlite3_stmt *st = db.prepare(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master"), err);
    if (!st)
        return false;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        out->append({columnValue(st, 0).toString(), columnValue(st, 1).toString(),
                     columnValue(st, 2).toString(), columnValue(st, 3).toString()});
    // A loop that ends with anything but DONE was cut short, and a partial list would make a store
    // look simpler than it is.
    if (rc != SQLITE_DONE) {
        *err = db.lastError();
        return false;
    }
    return true;
}

// The column definitions of an entity table's CREATE TABLE text as this engine writes it (an added
// column is appended as ", <definition>"), or none when the text has another form.
QStringList columnDefinitions(const QString &sql, const QString &table)
{
    const QString head = QStringLiteral("CREATE TABLE %1 (").arg(quoteIdent(table));
    if (!sql.startsWith(head) || !sql.endsWith(QLatin1Char(')')))
        return {};
    // Takes the text between the opening and the closing bracket. The split relies on ", "
    // occurring only between definitions, so columnType() and the foreign key text must not
    // contain it.
    return sql.mid(head.size(), sql.size() - head.size() - 1).split(QStringLiteral(", "));
}

} // namespace

// Says in words what in the store departs from the model, or answers an empty string when nothing
// does. Only objects found in the store are looked at, so missing tables, columns and indexes
// pass, and an empty database passes too: createSchema() adds those later.
QString schemaProblem(Db &db, std::shared_ptr<const Model> model)
{
    CoordinatorPrivate cd;
    cd.model = std::move(model);
    cd.buildInfos();
    // What a new store of the model holds, made the way the opener makes it.
    Db fresh;
    QString err;
    QList<SchemaEntry> wanted, found;
    if (!fresh.open(QStringLiteral(":memory:"), false, &err) || !createSchema(fresh, cd, &err) ||
        !readSchema(fresh, &wanted, &err))
        return QStringLiteral("its tables could not be compared with the catalog's (%1)").arg(err);
    if (!readSchema(db, &found, &err))
        return QStringLiteral("its tables could not be read (%1)").arg(err);
    QHash<QString, SchemaEntry> byName;
    // Tables and indexes share one namespace in SQLite, so the name alone is enough as the key.
    for (const SchemaEntry &w : std::as_const(wanted))
        byName.insert(w.name, w);

    // Every object is one the opener makes, or would add to an older store: tables (an entity table
    // may lack columns added later), indexes, and nothing else.
    for (const SchemaEntry &f : std::as_const(found)) {
        if (f.type == QLatin1String("trigger") || f.type == QLatin1String("view"))
            return QStringLiteral("it holds the %1 “%2”").arg(f.type, f.name);
        const auto want = byName.constFind(f.name);
        if (want == byName.constEnd() || want->type != f.type)
            return QStringLiteral("it holds the %1 “%2”, which the catalog does not have")
                .arg(f.type, f.name);
        if (f.type == QLatin1String("table") && cd.infos.contains(f.name)) {
            const QStringList have = columnDefinitions(f.sql, f.name);
            const QStringList model = columnDefinitions(want->sql, f.name);
            // The key definition must come first and match exactly. This also catches a CREATE
            // TABLE text of another form, for which the list is empty.
            if (have.isEmpty() || have.first() != model.first())
                return QStringLiteral("its table “%1” has no key column").arg(f.name);
            // Order is not compared, because added columns stand at the end. The indexOf() test
            // catches a definition that occurs twice: its second occurrence finds the first one's
            // position.
            for (qsizetype i = 1; i < have.size(); ++i)
                if (!model.contains(have[i]) || have.indexOf(have[i]) != i)
                    return QStringLiteral(
                               "its table “%1” has the column “%2”, which the catalog does not have")
                        .arg(f.name, have[i]);
        } else if (f.table != want->table || f.sql != want->sql) {
            return QStringLiteral("its %1 “%2” differs from the catalog's").arg(f.type, f.name);
        }
    }
    return QString();
}

bool Coordinator::addStore(const QString &path, StoreError *error)
{
    StoreError local;
    StoreError *e = error ? error : &local;
    // Asked before any open, because the writable open creates a missing file.
    const bool existed = QFileInfo::exists(path);
    // A refused store is left as it was found, whichever open refused it: a log and its index that
    // SQLite made beside a file it could only read would keep a later writable open read-only.
    LeaveAsFound leaveAsFound(path);
    bool schemaChecked = false;
    if (existed && !checkExisting(path, d->model, e, &schemaChecked))
        return false;
    Db db;
    QString msg;
    int code = 0;
    if (!db.open(path, false, &msg, &code)) {
        *e = accessError(path, code, msg);
        return false;
    }
    if (existed && !schemaChecked && !schemaAccepted(db, path, d->model, e))
        return false;
    // The order matters: SQLite cannot switch to WAL inside a transaction and ignores the
    // foreign_keys setting there. BEGIN IMMEDIATE takes the write lock at once, so two openers
    // cannot both find a column missing and both add it.
    if (!db.exec(QStringLiteral("PRAGMA journal_mode=WAL"), &msg) ||
        !db.exec(QStringLiteral("PRAGMA foreign_keys=ON"), &msg) ||
        !db.exec(QStringLiteral("BEGIN IMMEDIATE"), &msg)) {
        *e = accessError(path, db.lastCode(), msg);
        return false;
    }
    if (!createSchema(db, *d, &msg) || !db.exec(QStringLiteral("COMMIT"), &msg)) {
        // Saved before the rollback, which would replace the connection's last result code.
        const int rc = db.lastCode();
        db.exec(QStringLiteral("ROLLBACK"));
        *e = rc == SQLITE_FULL || rc == SQLITE_READONLY
                 ? accessError(path, rc, msg)
                 : makeError(
                       134100,
                       QStringLiteral("The store “%1” could not be brought up to date: %2").arg(path, msg));
        return false;
    }
    // From here on the store is accepted, and the files SQLite made beside it may stay.
    leaveAsFound.dismiss();
    d->path = path;
    d->checkpointer = std::make_shared<Checkpointer>(path);
    return true;
}

} // namespace store
