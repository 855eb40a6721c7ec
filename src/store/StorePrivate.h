#pragma once

// Internal to the store engine: object state, entity layout, SQLite connection.

#include "store/Context.h"
#include "store/Coordinator.h"
#include "store/ManagedObject.h"
#include "store/Model.h"

#include <QHash>
#include <QSet>
#include <QThread>
#include <QVariant>

#include <atomic>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace store {

// Column layout of one entity, computed once per coordinator.
struct EntityInfo {
    const EntityDescription *desc = nullptr;
    QString table; // quoted
    QHash<QString, int> attrIndex;
    QHash<QString, int> relIndex;
    QList<int> toOneRels; // indexes into desc->relationships
    QList<int> toManyRels;
    std::vector<int> slot;    // per relationship: its index among the to-one, or the to-many ones
    std::vector<int> m2mSlot; // per relationship: its index among the many-to-many ones, or -1
    int manyToManyCount = 0;
    std::vector<const EntityInfo *> relDest; // per relationship
    std::vector<int> relInverse;             // per relationship, index on the destination
    std::vector<char> relManyToMany;         // per relationship
    std::vector<QString> joinTable;          // per many-to-many relationship (quoted)
    std::vector<char> joinSelfIsA;           // this side is column a of the join table
    QString selectList;                      // _pk, attributes..., to-one columns...
    QString selectListT0;                    // the same, qualified with the alias t0
    QString insertSql;
    int insertRank = 0; // tables a row points to come first, so foreign keys find their rows
    std::vector<QString> joinInsertSql, joinDeleteSql; // per many-to-many relationship on the owning side
};

QString quoteIdent(const QString &name);

// Values as stored: integers/booleans/dates as qint64 (dates in ms since the epoch, UTC),
// decimals as double, strings, data; nil as an invalid QVariant.
QVariant toStorage(const QVariant &v, AttributeType type);
QVariant fromStorage(const QVariant &v, AttributeType type);
// Canonical in-memory form of a value set on an attribute.
QVariant canonical(const QVariant &v, AttributeType type);
bool isNil(const QVariant &v);

// Folding used by [c], [d], [cd] in both back-ends.
enum FoldFlags { FoldCase = 1, FoldDiacritics = 2 };
QString foldString(const QString &s, int flags);
bool likeMatch(const QString &text, const QString &pattern); // * and ?

// One SQLite connection with a statement cache.
class Db {
public:
    ~Db();
    bool open(const QString &path, bool readOnly, QString *error, int *code = nullptr);
    void close();
    sqlite3 *handle() const { return m_db; }
    sqlite3_stmt *prepare(const QString &sql, QString *error); // cached; reset before use
    bool exec(const QString &sql, QString *error = nullptr);
    QString lastError() const;
    int lastCode() const;

private:
    sqlite3 *m_db = nullptr;
    QHash<QString, sqlite3_stmt *> m_cache;
};
void registerFunctions(sqlite3 *db);
bool bindValue(sqlite3_stmt *st, int index, const QVariant &v);
QVariant columnValue(sqlite3_stmt *st, int col);

class CoordinatorPrivate {
public:
    std::shared_ptr<const Model> model;
    QString path;
    QHash<QString, EntityInfo *> infos;
    std::vector<std::unique_ptr<EntityInfo>> owned;
    const EntityInfo *info(const QString &entity) const { return infos.value(entity); }
    void buildInfos();
};

struct ToManyState {
    bool loaded = false;
    QList<ManagedObject *> items;
    QSet<ManagedObject *> set;      // mirrors items once they are many
    QList<ManagedObject *> pendAdd; // one-to-many: children pointed here while not loaded
    static constexpr int kSetFrom = 12;
    bool contains(ManagedObject *o) const
    {
        return items.size() < kSetFrom ? items.contains(o) : set.contains(o);
    }
    bool add(ManagedObject *o)
    {
        if (contains(o))
            return false;
        items.append(o);
        if (items.size() == kSetFrom)
            set = QSet<ManagedObject *>(items.cbegin(), items.cend());
        else if (items.size() > kSetFrom)
            set.insert(o);
        return true;
    }
    bool remove(ManagedObject *o)
    {
        if (!contains(o))
            return false;
        items.removeOne(o);
        set.remove(o);
        if (items.size() < kSetFrom)
            set.clear();
        return true;
    }
    void clear()
    {
        items.clear();
        set.clear();
    }
};

// Memory for object states, given back all at once when the context forgets every object.
class Arena {
public:
    Arena() = default;
    Arena(const Arena &) = delete;
    Arena &operator=(const Arena &) = delete;
    ~Arena() { release(); }
    void *allocate(size_t size)
    {
        size = (size + 15) & ~size_t(15);
        if (m_chunks.empty() || m_used + size > m_chunkSize) {
            const size_t chunk = qMax(m_chunkSize, size);
            m_chunks.push_back(static_cast<char *>(::operator new(chunk)));
            m_used = 0;
        }
        void *p = m_chunks.back() + m_used;
        m_used += size;
        return p;
    }
    void release()
    {
        for (char *c : m_chunks)
            ::operator delete(c);
        m_chunks.clear();
        m_used = 0;
    }

private:
    static constexpr size_t m_chunkSize = 1 << 20;
    std::vector<char *> m_chunks;
    size_t m_used = 0;
};

// A fixed-size array inside the object's single state allocation.
template <class T> struct Span {
    T *p = nullptr;
    size_t n = 0;
    T &operator[](size_t i) { return p[i]; }
    const T &operator[](size_t i) const { return p[i]; }
    size_t size() const { return n; }
    T *begin() { return p; }
    T *end() { return p + n; }
    const T *begin() const { return p; }
    const T *end() const { return p + n; }
};

// All per-object state, made in one allocation (a fetch of thousands of rows makes thousands).
struct ObjectState {
    const EntityInfo *info = nullptr;
    bool loaded = false;
    bool inserted = false;
    bool deleted = false;
    bool invalid = false; // row gone or object forgotten
    bool permanentReserved = false;
    qint64 newPk = 0;            // key given by the save in progress
    Span<QVariant> values;       // per attribute (canonical form)
    Span<char> dirtyAttr;        // per attribute
    Span<qint64> fk;             // per relationship (to-one only), 0 = nil
    Span<ManagedObject *> toOne; // per relationship, resolved
    Span<char> toOneResolved;
    Span<char> dirtyToOne;
    Span<ToManyState> toMany; // per relationship
    Span<char> changedToMany;
    Span<QSet<ManagedObject *>> m2mAdd, m2mRemove; // per relationship
    bool hasChanges() const;

    // Per-relationship access; the arrays hold only the relationships of their kind.
    qint64 &fkAt(int r) { return fk[info->slot[r]]; }
    ManagedObject *&toOneAt(int r) { return toOne[info->slot[r]]; }
    char &toOneResolvedAt(int r) { return toOneResolved[info->slot[r]]; }
    char &dirtyToOneAt(int r) { return flag(dirtyToOne, r, false); }
    ToManyState &toManyAt(int r) { return toMany[info->slot[r]]; }
    char &changedToManyAt(int r) { return flag(changedToMany, r, true); }
    QSet<ManagedObject *> &m2mAddAt(int r) { return m2mAdd[info->m2mSlot[r]]; }
    QSet<ManagedObject *> &m2mRemoveAt(int r) { return m2mRemove[info->m2mSlot[r]]; }
    char &flag(Span<char> &span, int r, bool toManyKind)
    {
        if (info->desc->relationships[r].toMany != toManyKind) {
            static thread_local char none;
            none = 0;
            return none;
        }
        return span[info->slot[r]];
    }
    static ObjectState *of(const ManagedObject *o) { return static_cast<ObjectState *>(o->m_state); }
    static ObjectState *make(const EntityInfo *info, class Arena &arena);
    static void destroy(ObjectState *s); // runs destructors; the arena owns the memory
};

inline ObjectState *stateOf(const ManagedObject *o)
{
    return ObjectState::of(o);
}

class ContextPrivate {
public:
    Context *q = nullptr;
    Context::ConcurrencyType type = Context::MainQueue;
    Coordinator *coordinator = nullptr;
    Context *parent = nullptr;
    QThread *thread = nullptr; // private queue
    QObject *executor = nullptr;
    Db db;
    bool dbOpen = false;
    QHash<ObjectID, ManagedObject *> map;
    QList<ManagedObject *> graveyard; // forgotten objects kept alive until reset
    Arena arena;                      // their states
    QSet<ManagedObject *> inserted, updated, deleted;
    SaveNotification lastNote;

    CoordinatorPrivate *cd() const;
    Db *database(QString *error = nullptr);
    ManagedObject *create(const EntityInfo *info, const ObjectID &id);
    ManagedObject *registered(const ObjectID &id) const { return map.value(id); }
    ManagedObject *objectFor(const EntityInfo *info, qint64 pk);
    void fillFromRow(ManagedObject *o, sqlite3_stmt *st, int firstCol);
    bool fault(ManagedObject *o) const; // loads a fault; false when the row is gone
    bool faultFromParent(ManagedObject *o);
    void ensureLoaded(const ManagedObject *o) const;
    ToManyState &toManyLoaded(const ManagedObject *o, int rel) const;
    ManagedObject *toOneResolved(const ManagedObject *o, int rel) const;

    void markUpdated(ManagedObject *o);
    void setToOneRaw(ManagedObject *o, int rel, ManagedObject *target);
    void addRaw(ManagedObject *o, int rel, ManagedObject *target);
    void removeRaw(ManagedObject *o, int rel, ManagedObject *target);
    void setToOne(ManagedObject *o, int rel, ManagedObject *target);
    void addToMany(ManagedObject *o, int rel, ManagedObject *target);
    void removeToMany(ManagedObject *o, int rel, ManagedObject *target);
    void deleteObject(ManagedObject *o);

    void clearChanges(ManagedObject *o);
    void refault(ManagedObject *o, bool keepChanges);
    void unloadToMany(ManagedObject *o, int rel);
    void forget(ManagedObject *o);

    bool allocatePks(const QHash<const EntityInfo *, int> &counts, QHash<const EntityInfo *, qint64> *first,
                     QString *error);
    bool saveToStore(StoreError *error);
    bool saveToParent(StoreError *error);
    SaveNotification finishSave(const QHash<ManagedObject *, ObjectID> &newIds);

    QList<ManagedObject *> pendingOf(const EntityInfo *info, bool changedOnly) const;
};

struct ContextPrivateAccess {
    static ContextPrivate *of(Context *c) { return c->d.get(); }
};

// Compiles a predicate and sorting into SQL over one entity.
struct SqlQuery {
    QString from;    // FROM ... with joins
    QString where;   // may be empty
    QString orderBy; // may be empty
    QVariantList params;
    QString error;
};
SqlQuery buildQuery(const CoordinatorPrivate *cd, const EntityInfo *info, const Predicate &pred,
                    const QList<SortDescriptor> &sorts, const QString &extraKeyPath = {},
                    QString *extraExpr = nullptr);

// In-memory key path values with the same rules as SQL (storage form).
int compareForSort(const QVariant &a, const QVariant &b);
QVariant sortValue(const ManagedObject *o, const SortDescriptor &s);

StoreError makeError(int code, const QString &description);

} // namespace store
