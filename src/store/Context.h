#pragma once

#include "store/FetchRequest.h"
#include "store/ManagedObject.h"
#include "store/ObjectID.h"

#include <QObject>
#include <QSet>

#include <functional>
#include <memory>

namespace store {

class Coordinator;
class ContextPrivate;

// What a save changed; travels (queued) to other threads, so it holds only ids.
struct SaveNotification {
    QList<ObjectID> inserted;
    QList<ObjectID> updated;
    QList<ObjectID> deleted;
    // Names of the attributes each updated object had changed.
    QHash<ObjectID, QStringList> updatedKeys;
    bool isEmpty() const { return inserted.isEmpty() && updated.isEmpty() && deleted.isEmpty(); }
};

struct StoreError {
    // What a failed write ran into, as far as SQLite tells.
    enum class Cause { Other, DiskFull, ReadOnly, Damaged };
    QString domain;
    int code = 0;
    QString description;
    Cause cause = Cause::Other;
    bool isNull() const { return code == 0 && description.isEmpty(); }
};

// A scratch pad of managed objects over the store, bound to one thread:
// MainQueue: the GUI thread; PrivateQueue: its own executor thread (use perform/performAndWait);
// a context with a parent saves into the parent instead of the store.
class Context : public QObject {
    Q_OBJECT
public:
    enum ConcurrencyType { MainQueue, PrivateQueue };

    Context(ConcurrencyType type, Coordinator *coordinator);
    Context(ConcurrencyType type, Context *parent); // child context
    ~Context() override;

    ConcurrencyType concurrencyType() const;
    Coordinator *coordinator() const;
    Context *parentContext() const;

    // Runs fn on the context's thread: asynchronously, or waiting (re-entrant on that thread).
    void perform(std::function<void()> fn);
    // An object living on the context's thread, for calls queued to that thread.
    QObject *threadObject() const;
    void performAndWait(const std::function<void()> &fn);

    ManagedObject *insertNewObject(const QString &entityName);
    template <class T> T *insert() { return static_cast<T *>(insertNewObject(T::entityName())); }
    void deleteObject(ManagedObject *object); // applies the delete rules at save (and now, in memory)

    // A fault for the id, registered in this context (never null for a valid id of this store).
    ManagedObject *objectWithID(const ObjectID &id);
    // The object, loaded; nullptr (and an error) when the row no longer exists.
    ManagedObject *existingObjectWithID(const ObjectID &id, StoreError *error = nullptr);
    // Makes temporary ids permanent without saving (so ids can cross threads first).
    bool obtainPermanentIDsForObjects(const QList<ManagedObject *> &objects, StoreError *error = nullptr);

    QList<ManagedObject *> executeFetchRequest(const FetchRequest &request, StoreError *error = nullptr);
    template <class T> QList<T *> fetch(const FetchRequest &request, StoreError *error = nullptr)
    {
        QList<T *> out;
        const auto rows = executeFetchRequest(request, error);
        out.reserve(rows.size());
        for (auto *o : rows)
            out.append(static_cast<T *>(o));
        return out;
    }
    QList<ObjectID> fetchObjectIDs(const FetchRequest &request, StoreError *error = nullptr);
    int countForFetchRequest(const FetchRequest &request, StoreError *error = nullptr); // -1 on error
    // Whether the store can answer the request as its schema stands now: its statement is made
    // and started without reading a row, so it costs the same for any number of rows. False (and
    // the error) when it cannot, e.g. for a column the store lacks.
    bool canRead(const FetchRequest &request, StoreError *error = nullptr);
    QVariantList fetchDistinctValues(const FetchRequest &request, const QString &keyPath,
                                     StoreError *error = nullptr);

    // The values of the rows a request selects, read without making objects, for reads of many rows
    // that need a few of their columns: per row, its primary key, then the value of each of `keys`,
    // an attribute, a to-one relationship (the related row's primary key, or nil), an attribute of the
    // row a path of to-one relationships leads to ("file_movie.movie_season.number", nil where a step
    // has no row) or a relationship's count ("genre_movies.@count", counted in the store). Unsaved
    // changes of this context take no part. Empty (and the error) when the read failed.
    QList<QVariantList> fetchValues(const FetchRequest &request, const QStringList &keys,
                                    StoreError *error = nullptr);
    // The head of a stored text: the text, or its first characters when it goes on (`cut`); nil
    // where the value is nil.
    struct TextHead {
        QVariant text;
        bool cut = false;
    };
    // The heads of texts of the row `id`, read without reading the whole of a longer text: per key
    // (a text attribute, or one along to-one relationships as fetchValues() reads it, nil where a step
    // has no row), the text whole when it is short, else its first characters, at least
    // `characters` + 1 UTF-16 units and never a character cut short. Unsaved changes of this context
    // take no part. Empty when the row is gone; empty and the error when the read failed.
    QList<TextHead> fetchTextHeads(const ObjectID &id, const QStringList &keys, qsizetype characters,
                                   StoreError *error = nullptr);
    // One row's new values for updateValues(): its primary key and a value for each key.
    struct RowValues {
        qint64 primaryKey = 0;
        QVariantList values;
    };
    // Writes new values of the attributes `keys` straight into rows of one entity, without making
    // objects, for changes to many rows. Inside saveAfter()'s `update` the writes join its
    // transaction; otherwise they make one of their own. Loaded objects of this context take the
    // values (an unsaved change of theirs is kept), and the other contexts learn of the change as of
    // a save, once it is committed. False (and the error) when a write failed: nothing is written.
    bool updateValues(const QString &entityName, const QStringList &keys, const QList<RowValues> &rows,
                      StoreError *error = nullptr);

    bool hasChanges() const;
    QSet<ManagedObject *> insertedObjects() const;
    QSet<ManagedObject *> updatedObjects() const;
    QSet<ManagedObject *> deletedObjects() const;
    QSet<ManagedObject *> registeredObjects() const;

    // One transaction writing only the changed columns; false (and the error) when it failed,
    // leaving the context's changes in place.
    bool save(StoreError *error = nullptr);
    // An atomic read-modify-write: takes the store's write lock, runs `update` (whose fetches and
    // loads see the latest committed rows, and no other context can commit meanwhile), then saves
    // this context's changes in the same transaction. Objects loaded before must be refreshed (or
    // the context reset) inside `update` to see the latest values. When `update` answers false,
    // or the lock or the write fails, nothing is written and the changes stay in the context.
    // Not for child contexts (they have no transaction of their own: update then save).
    bool saveAfter(const std::function<bool()> &update, StoreError *error = nullptr);
    // saveAfter() that gives the write up once `abandoned` answers true (e.g. a flag another thread
    // sets): it is asked before `update` runs, before each fetch inside `update` (which then answers
    // nothing and the error), before each row that updateValues() inside `update` and the save
    // write, and just before the commit. A write given up commits nothing, as when `update` answers
    // false, and its error says it was abandoned. An empty `abandoned` never does.
    bool saveAfter(const std::function<bool()> &update, const std::function<bool()> &abandoned,
                   StoreError *error = nullptr);
    void rollback();                                              // drops unsaved changes
    void refreshObject(ManagedObject *object, bool mergeChanges); // reload from the store
    void reset();                                                 // forgets every object
    // Forgets every object, as reset() does, and gives back what the context keeps for the next ones:
    // the memory of its objects' states and its connection's page cache. For a context that reads
    // now and then and holds nothing between its reads.
    void releaseMemory();
    // The memory the context holds for its objects' states and its connection's page cache, in
    // bytes (what releaseMemory() gives back, as far as it can).
    qint64 heldMemory() const;

    // Brings in another context's save: changed objects are refreshed (unsaved changes of this
    // context kept), deleted ones dropped. Call on this context's thread.
    void mergeChangesFromContextDidSave(const SaveNotification &note);

signals:
    // Emitted on the context's thread after a successful save.
    void didSave(const store::SaveNotification &note);
    // Emitted after merged or refreshed objects changed, so the UI can redraw.
    void objectsDidChange();
    // Emitted on the context's thread when a save to the store failed (nothing of it was written).
    void saveFailed(const store::StoreError &error);

private:
    friend class ManagedObject;
    friend class Coordinator;
    friend struct ContextPrivateAccess;
    std::unique_ptr<ContextPrivate> d;
};

} // namespace store

Q_DECLARE_METATYPE(store::SaveNotification)
