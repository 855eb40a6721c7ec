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

class Checkpointer;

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
    bool ownsJoinTable = false; // some many-to-many relationship writes its join rows from this side
    std::vector<const EntityInfo *> relDest; // per relationship
    std::vector<int> relInverse;             // per relationship, index on the destination
    std::vector<char> relManyToMany;         // per relationship
    std::vector<QString> joinTable;          // per many-to-many relationship (quoted)
    std::vector<char> joinSelfIsA;           // this side is column a of the join table
    QString selectList;                      // _pk, attributes..., to-one columns...
    QString selectListT0;                    // the same, qualified with the alias t0
    QString insertSql;
    int insertRank = 0; // tables a row points to come first, so foreign keys find their rows
    int index = 0;      // position in the coordinator's entity list
    int nameOrder = 0;  // position among the entities sorted by name
    std::vector<std::pair<int, QVariant>> defaults;    // attributes with a non-nil default, canonical
    std::vector<QString> joinInsertSql, joinDeleteSql; // per many-to-many relationship on the owning side
    // Where the arrays of an object's state lie after its header (see ObjectState).
    struct StateLayout {
        size_t size = 0;
        quint32 values = 0, fk = 0, toOne = 0, toMany = 0, m2mAdd = 0, m2mRemove = 0;
        quint32 dirtyAttr = 0, toOneResolved = 0, dirtyToOne = 0, changedToMany = 0;
        quint32 na = 0, n1 = 0, nm = 0, nmm = 0;
    } layout;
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
// The lines of a checking pragma (quick_check, integrity_check) other than "ok", with any error.
QStringList checkProblems(Db &db, const QString &pragma);
// A read-only connection to a store in WAL mode makes the log and its index when they are missing,
// and leaves them behind. Made before the connection (so that it goes after the connection has
// closed), this removes what was not there before (a log only while it holds nothing): a store that
// is only looked at is left as it was found. dismiss() keeps them (a writable connection comes next).
class LeaveAsFound {
public:
    explicit LeaveAsFound(const QString &storePath);
    ~LeaveAsFound();
    LeaveAsFound(const LeaveAsFound &) = delete;
    LeaveAsFound &operator=(const LeaveAsFound &) = delete;
    void dismiss() { m_dismissed = true; }

private:
    QString m_log, m_logIndex;
    bool m_hadLog, m_hadLogIndex;
    bool m_dismissed = false;
};
bool bindValue(sqlite3_stmt *st, int index, const QVariant &v);
QVariant columnValue(sqlite3_stmt *st, int col);
// The same as fromStorage(columnValue(st, col), type), without the intermediate value.
QVariant storedColumn(sqlite3_stmt *st, int col, AttributeType type);

class CoordinatorPrivate {
public:
    std::shared_ptr<const Model> model;
    QString path;
    std::shared_ptr<Checkpointer> checkpointer; // set once the store is added
    QHash<QString, EntityInfo *> infos;
    std::vector<std::unique_ptr<EntityInfo>> owned;
    const EntityInfo *info(const QString &entity) const { return infos.value(entity); }
    void buildInfos();
};

// A list that is nearly always empty, held by one pointer so every collection of every object does not
// pay for a whole list.
class RareList {
public:
    void append(ManagedObject *o)
    {
        if (!m_list)
            m_list = std::make_unique<QList<ManagedObject *>>();
        m_list->append(o);
    }
    void removeAll(ManagedObject *o)
    {
        if (m_list)
            m_list->removeAll(o);
    }
    void clear() { m_list.reset(); }
    ManagedObject *const *begin() const { return m_list ? m_list->constData() : nullptr; }
    ManagedObject *const *end() const { return m_list ? m_list->constData() + m_list->size() : nullptr; }

private:
    std::unique_ptr<QList<ManagedObject *>> m_list;
};

struct ToManyState {
    QList<ManagedObject *> items;
    QSet<ManagedObject *> set; // mirrors items once they are many
    RareList pendAdd;          // one-to-many: children pointed here while not loaded
    bool loaded = false;
    static constexpr int kSetFrom = 12;
    bool contains(ManagedObject *o) const
    {
        return items.size() < kSetFrom ? items.contains(o) : set.contains(o);
    }
    bool add(ManagedObject *o)
    {
        if (items.size() >= kSetFrom) { // one hash operation both tests and records
            const qsizetype before = set.size();
            set.insert(o);
            if (set.size() == before)
                return false;
            items.append(o);
            return true;
        }
        if (items.contains(o))
            return false;
        items.append(o);
        if (items.size() == kSetFrom)
            set = QSet<ManagedObject *>(items.cbegin(), items.cend());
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
    ~Arena()
    {
        release();
        for (const Chunk &c : m_spare)
            freeChunk(c.p, c.size);
    }
    void *allocate(size_t size)
    {
        size = (size + 15) & ~size_t(15);
        if (m_chunks.empty() || m_used + size > m_chunks.back().size) {
            const size_t chunk = qMax(m_chunkSize, (size + m_chunkSize - 1) & ~(m_chunkSize - 1));
            if (chunk == m_chunkSize && !m_spare.empty()) {
                m_chunks.push_back(m_spare.back());
                m_spare.pop_back();
            } else {
                m_chunks.push_back({allocateChunk(chunk), chunk});
            }
            m_used = 0;
        }
        void *p = m_chunks.back().p + m_used;
        m_used += size;
        return p;
    }
    // Empties the arena. A few chunks are kept for the objects that come next: a context that is
    // reset and filled again would otherwise have the kernel clear fresh pages for every object.
    void release()
    {
        for (const Chunk &c : m_chunks) {
            if (c.size == m_chunkSize && m_spare.size() < m_keptChunks)
                m_spare.push_back(c);
            else
                freeChunk(c.p, c.size);
        }
        m_chunks.clear();
        m_used = 0;
    }
    // Empties the arena and gives back every chunk, the kept ones too.
    void releaseAll()
    {
        release();
        for (const Chunk &c : m_spare)
            freeChunk(c.p, c.size);
        m_spare.clear();
    }
    // The memory the arena holds, its kept chunks included, in bytes.
    size_t bytes() const
    {
        size_t n = 0;
        for (const Chunk &c : m_chunks)
            n += c.size;
        for (const Chunk &c : m_spare)
            n += c.size;
        return n;
    }

private:
    // Chunks of 2 MB aligned to 2 MB so the kernel may back them with huge pages: tens of thousands
    // of new objects otherwise cost a page fault every 4 KB.
    static constexpr size_t m_chunkSize = size_t(2) << 20;
    static constexpr size_t m_keptChunks = 8;
    struct Chunk {
        char *p;
        size_t size;
    };
    static char *allocateChunk(size_t size);
    static void freeChunk(char *p, size_t size);
    std::vector<Chunk> m_chunks;
    std::vector<Chunk> m_spare; // released chunks kept for reuse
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

// All per-object state, made in one allocation (a fetch of thousands of rows makes thousands, an
// import hundreds of thousands): a small header followed by the arrays, placed as the entity's layout
// says, so the header holds no per-array pointers.
struct ObjectState {
    const EntityInfo *info = nullptr;
    qint64 newPk = 0; // key given by the save in progress
    bool loaded = false;
    bool inserted = false;
    bool deleted = false;
    bool invalid = false; // row gone or object forgotten
    bool permanentReserved = false;
    // Whether a collection not yet made counts as loaded (a new object's collections are complete).
    // Collections are made on first use: most objects touch few of their to-many relationships.
    bool toManyComplete = false;
    int insertedAt = -1; // position in the context's inserted list, when there
    // While not loaded: the attributes a fetch of some properties read (bit i: attribute i), which
    // answer without loading the row. Cleared whenever the object loads or is made a fault again.
    quint64 present = 0;

    Span<QVariant> values() const
    {
        return at<QVariant>(info->layout.values, info->layout.na);
    } // canonical form
    Span<char> dirtyAttr() const { return at<char>(info->layout.dirtyAttr, info->layout.na); }
    Span<qint64> fk() const { return at<qint64>(info->layout.fk, info->layout.n1); } // to-one only, 0 = nil
    Span<ManagedObject *> toOne() const { return at<ManagedObject *>(info->layout.toOne, info->layout.n1); }
    Span<char> toOneResolved() const { return at<char>(info->layout.toOneResolved, info->layout.n1); }
    Span<char> dirtyToOne() const { return at<char>(info->layout.dirtyToOne, info->layout.n1); }
    // The collections made so far; a null entry has not been used.
    Span<ToManyState *> toMany() const { return at<ToManyState *>(info->layout.toMany, info->layout.nm); }
    Span<char> changedToMany() const { return at<char>(info->layout.changedToMany, info->layout.nm); }
    Span<QSet<ManagedObject *>> m2mAdd() const
    {
        return at<QSet<ManagedObject *>>(info->layout.m2mAdd, info->layout.nmm);
    }
    Span<QSet<ManagedObject *>> m2mRemove() const
    {
        return at<QSet<ManagedObject *>>(info->layout.m2mRemove, info->layout.nmm);
    }
    bool hasChanges() const;

    // Per-relationship access; the arrays hold only the relationships of their kind.
    qint64 &fkAt(int r) { return fk()[info->slot[r]]; }
    ManagedObject *&toOneAt(int r) { return toOne()[info->slot[r]]; }
    char &toOneResolvedAt(int r) { return toOneResolved()[info->slot[r]]; }
    char &dirtyToOneAt(int r) { return flag(dirtyToOne(), r, false); }
    ToManyState &toManyAt(int r, class Arena &arena); // made on first use
    // Whether the collection is loaded, without making it.
    bool toManyLoadedAt(int r) const
    {
        const ToManyState *ts = toMany()[info->slot[r]];
        return ts ? ts->loaded : toManyComplete;
    }
    // Every collection counts as loaded (or not) from now on, made or not.
    void setAllToManyLoaded(bool loaded)
    {
        toManyComplete = loaded;
        for (ToManyState *ts : toMany())
            if (ts)
                ts->loaded = loaded;
    }
    char &changedToManyAt(int r) { return flag(changedToMany(), r, true); }
    QSet<ManagedObject *> &m2mAddAt(int r) { return m2mAdd()[info->m2mSlot[r]]; }
    QSet<ManagedObject *> &m2mRemoveAt(int r) { return m2mRemove()[info->m2mSlot[r]]; }
    char &flag(Span<char> span, int r, bool toManyKind)
    {
        if (info->desc->relationships[r].toMany != toManyKind) {
            static thread_local char none;
            none = 0;
            return none;
        }
        return span[info->slot[r]];
    }
    static ObjectState *of(const ManagedObject *o) { return static_cast<ObjectState *>(o->m_state); }
    static void computeLayout(EntityInfo *info);
    static ObjectState *make(const EntityInfo *info, class Arena &arena);
    static void destroy(ObjectState *s); // runs destructors; the arena owns the memory

private:
    template <class T> Span<T> at(quint32 offset, quint32 n) const
    {
        return {reinterpret_cast<T *>(reinterpret_cast<char *>(const_cast<ObjectState *>(this)) + offset), n};
    }
};

inline ObjectState *stateOf(const ManagedObject *o)
{
    return ObjectState::of(o);
}

inline ToManyState &ObjectState::toManyAt(int r, Arena &arena)
{
    ToManyState *&ts = toMany()[info->slot[r]];
    if (!ts) {
        ts = new (arena.allocate(sizeof(ToManyState))) ToManyState;
        ts->loaded = toManyComplete;
    }
    return *ts;
}

// The inserted objects of a context: a list whose positions the objects' states remember, so adding
// and removing one costs no hashing. Order is not kept.
class InsertedSet {
public:
    bool contains(ManagedObject *o) const
    {
        const int at = stateOf(o)->insertedAt;
        return at >= 0 && size_t(at) < m_items.size() && m_items[size_t(at)] == o;
    }
    bool insert(ManagedObject *o)
    {
        if (contains(o))
            return false;
        stateOf(o)->insertedAt = int(m_items.size());
        m_items.push_back(o);
        return true;
    }
    bool remove(ManagedObject *o)
    {
        if (!contains(o))
            return false;
        const auto at = size_t(stateOf(o)->insertedAt);
        if (at + 1 != m_items.size())
            m_inOrder = false;
        ManagedObject *last = m_items.back();
        m_items[at] = last;
        stateOf(last)->insertedAt = int(at);
        m_items.pop_back();
        stateOf(o)->insertedAt = -1;
        return true;
    }
    void clear() // positions left in states are checked against the list
    {
        m_items.clear();
        m_inOrder = true;
    }
    bool inInsertionOrder() const { return m_inOrder; }
    qsizetype size() const { return qsizetype(m_items.size()); }
    bool isEmpty() const { return m_items.empty(); }
    std::vector<ManagedObject *>::const_iterator begin() const { return m_items.begin(); }
    std::vector<ManagedObject *>::const_iterator end() const { return m_items.end(); }
    QList<ManagedObject *> values() const { return QList<ManagedObject *>(m_items.begin(), m_items.end()); }
    QSet<ManagedObject *> toSet() const { return QSet<ManagedObject *>(m_items.begin(), m_items.end()); }

private:
    std::vector<ManagedObject *> m_items;
    bool m_inOrder = true; // no removal has moved an object since the last clear
};

// Objects of one entity and kind of key, by key. Keys are mostly handed out in runs (new objects
// count up, saved rows get consecutive keys), so the table starts as an array from its first key and
// turns into a hash only when the keys come out of order or too far apart.
class KeyTable {
public:
    ManagedObject *value(qint64 key) const
    {
        if (m_hashed)
            return m_hash.value(key, nullptr);
        const quint64 at = quint64(key - m_base);
        return at < m_dense.size() ? m_dense[at] : nullptr;
    }
    void insert(qint64 key, ManagedObject *o)
    {
        if (!m_hashed) {
            if (m_count == 0 && m_dense.empty())
                m_base = key;
            const quint64 at = quint64(key - m_base);
            if (key >= m_base && at < limit()) {
                if (at >= m_dense.size())
                    m_dense.resize(size_t(at) + 1, nullptr);
                ManagedObject *&slot = m_dense[size_t(at)];
                if (!slot)
                    ++m_count;
                slot = o;
                return;
            }
            toHash();
        }
        m_hash.insert(key, o);
    }
    void remove(qint64 key)
    {
        if (m_hashed) {
            m_hash.remove(key);
            return;
        }
        const quint64 at = quint64(key - m_base);
        if (at < m_dense.size() && m_dense[size_t(at)]) {
            m_dense[size_t(at)] = nullptr;
            if (--m_count == 0)
                m_dense.clear(); // the next key starts a new run
        }
    }
    template <class F> void forEach(F f) const
    {
        if (m_hashed) {
            for (auto *o : m_hash)
                f(o);
            return;
        }
        for (auto *o : m_dense)
            if (o)
                f(o);
    }
    template <class P> void eraseIf(P pred)
    {
        if (m_hashed) {
            for (auto it = m_hash.begin(); it != m_hash.end();)
                it = pred(*it) ? m_hash.erase(it) : std::next(it);
            return;
        }
        for (auto &o : m_dense)
            if (o && pred(o)) {
                o = nullptr;
                --m_count;
            }
        if (m_count == 0)
            m_dense.clear();
    }
    qsizetype size() const { return m_hashed ? m_hash.size() : m_count; }
    void clear()
    {
        m_hash.clear();
        m_dense.clear();
        m_count = 0;
        m_hashed = false;
        m_expected = 0;
    }
    void reserve(qsizetype n)
    {
        m_expected = qMax(m_expected, n);
        if (m_hashed)
            m_hash.reserve(n);
    }

private:
    // How far past its first key the array may reach: a few times what it holds or is about to hold.
    quint64 limit() const { return quint64(qMax<qsizetype>(4096, 4 * qMax(m_count, m_expected))); }
    void toHash()
    {
        m_hash.reserve(qMax(m_count, m_expected));
        for (size_t i = 0; i < m_dense.size(); ++i)
            if (m_dense[i])
                m_hash.insert(m_base + qint64(i), m_dense[i]);
        m_dense.clear();
        m_dense.shrink_to_fit();
        m_count = 0;
        m_hashed = true;
    }
    std::vector<ManagedObject *> m_dense; // by key - m_base
    qint64 m_base = 0;
    qsizetype m_count = 0; // filled slots of m_dense
    qsizetype m_expected = 0;
    bool m_hashed = false;
    QHash<qint64, ManagedObject *> m_hash;
};

// Registered objects by id: a table per entity and kind of key, keyed by the number alone, so a look-up
// hashes one integer rather than the entity name.
class IdentityMap {
public:
    ManagedObject *value(const EntityInfo *info, qint64 key, bool temporary) const
    {
        const size_t i = slot(info, temporary);
        return i < m_tables.size() ? m_tables[i].value(key) : nullptr;
    }
    void insert(const EntityInfo *info, qint64 key, bool temporary, ManagedObject *o)
    {
        const size_t i = slot(info, temporary);
        if (i >= m_tables.size())
            m_tables.resize(i + 2);
        m_tables[i].insert(key, o);
    }
    void remove(const EntityInfo *info, qint64 key, bool temporary)
    {
        const size_t i = slot(info, temporary);
        if (i < m_tables.size())
            m_tables[i].remove(key);
    }
    template <class F> void forEach(F f) const
    {
        for (const auto &t : m_tables)
            t.forEach(f);
    }
    template <class P> void eraseIf(P pred)
    {
        for (auto &t : m_tables)
            t.eraseIf(pred);
    }
    void clear() { m_tables.clear(); }
    qsizetype count(const EntityInfo *info, bool temporary) const
    {
        const size_t i = slot(info, temporary);
        return i < m_tables.size() ? m_tables[i].size() : 0;
    }
    void clear(const EntityInfo *info, bool temporary)
    {
        const size_t i = slot(info, temporary);
        if (i < m_tables.size())
            m_tables[i].clear();
    }
    void reserve(const EntityInfo *info, bool temporary, qsizetype n)
    {
        const size_t i = slot(info, temporary);
        if (i >= m_tables.size())
            m_tables.resize(i + 2);
        m_tables[i].reserve(n);
    }

private:
    static size_t slot(const EntityInfo *info, bool temporary) { return size_t(info->index) * 2 + temporary; }
    std::vector<KeyTable> m_tables;
};

class ContextPrivate {
public:
    Context *q = nullptr;
    Context::ConcurrencyType type = Context::MainQueue;
    Coordinator *coordinator = nullptr;
    Context *parent = nullptr;
    QThread *thread = nullptr; // private queue
    QObject *executor = nullptr;
    std::shared_ptr<Checkpointer> checkpointer; // outlives db, whose commits report to it
    Db db;
    bool dbOpen = false;
    IdentityMap map;
    QList<ManagedObject *> graveyard; // forgotten objects kept alive until reset
    mutable Arena arena;              // their states
    InsertedSet inserted;
    QSet<ManagedObject *> updated, deleted;
    int insertedDeleted = 0; // objects inserted and deleted again since the last save
    SaveNotification lastNote;
    QHash<QByteArray, QString> updateSql; // UPDATE text by entity and changed columns
    // Inside saveAfter(): its transaction is open, and what updateValues() wrote in it waits here to
    // be announced with the commit.
    bool inSaveAfter = false;
    SaveNotification directNote;
    // Inside saveAfter(): its test for giving the write up (null: never).
    const std::function<bool()> *abandoned = nullptr;
    bool writeAbandoned() const { return abandoned && (*abandoned)(); }

    CoordinatorPrivate *cd() const;
    Db *database(QString *error = nullptr);
    // The connection for a read. Inside a perform() block of a private context, the block's reads
    // share one read transaction (one snapshot, and no file locking for every fetch); it ends with
    // the block or before a write.
    Db *readDatabase(QString *error = nullptr);
    void endReadTransaction();
    int blockDepth = 0;           // perform() blocks running on this context's thread
    bool readTransaction = false; // a read transaction of the running block is open
    ManagedObject *create(const EntityInfo *info, const ObjectID &id);
    ManagedObject *registered(const ObjectID &id) const;
    void registerObject(ManagedObject *o); // under its current id
    void unregisterObject(ManagedObject *o);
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
    // ordered: the inserted objects in the order they were written, or null to take them as they come
    SaveNotification finishSave(const QList<ManagedObject *> *ordered = nullptr);

    QList<ManagedObject *> pendingOf(const EntityInfo *info, bool changedOnly) const;
};

struct ContextPrivateAccess {
    static ContextPrivate *of(Context *c) { return c->d.get(); }
};

// Compiles a predicate and sorting into SQL over one entity, and each of `extraKeyPaths` (single
// values, or a relationship's `@count`) into an expression over its rows.
struct SqlQuery {
    QString from;    // FROM ... with joins
    QString where;   // may be empty
    QString orderBy; // may be empty
    QVariantList params;
    QString error;
};
SqlQuery buildQuery(const CoordinatorPrivate *cd, const EntityInfo *info, const Predicate &pred,
                    const QList<SortDescriptor> &sorts, const QStringList &extraKeyPaths = {},
                    QStringList *extraExprs = nullptr);

// In-memory key path values with the same rules as SQL (storage form).
int compareForSort(const QVariant &a, const QVariant &b);
QVariant sortValue(const ManagedObject *o, const SortDescriptor &s);

StoreError makeError(int code, const QString &description);

// Why the schema of the store open on `db` is not the model's, nor an older one the opener brings up
// to date, or an empty string: only the tables and indexes the opener writes, no triggers, views or
// other objects.
QString schemaProblem(Db &db, std::shared_ptr<const Model> model);
// False, with the refusal of the store named `fileName`, when its schema is not the model's
// (schemaProblem: code 259), the store is damaged (11) or its schema cannot be read (SQLite's code). Reads
// the schema only, never a row, so nothing the file carries (an index expression, a check, a trigger) runs.
bool checkSchema(Db &db, const QString &fileName, std::shared_ptr<const Model> model, StoreError *error);

} // namespace store
