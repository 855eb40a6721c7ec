/*
 * Keeps a graph of objects over the rows of an SQLite store. Each context maps an entity, a key
 * and its temporary flag to one object, fills it lazily from its row and tracks what was changed.
 * Relationship edits go through raw setters that each change one end, called in pairs so that both
 * ends agree. save() hands the change sets to saveToStore(), which writes them in one transaction,
 * or to saveToParent(); finishSave() then clears them. Reads in a perform() block share one read
 * transaction, which has to end before a write begins. A context's objects belong to its
 * executor's thread.
 */
#include "store/Context.h"

#include "store/Checkpointer.h"
#include "store/Coordinator.h"
#include "store/StoreLog.h"
#include "store/StorePrivate.h"

#include <QDateTime>
#include <QMutex>
#include <QScopeGuard>
#include <QWaitCondition>

#include <deque>

#include <sqlite3.h>

#include <algorithm>

namespace store {

// Shared by the contexts of the process, so two of them do not give out the same temporary number.
// saveToParent() relies on this when it registers a child's new object in the parent under the id
// it already has.
static std::atomic<qint64> s_tempCounter{0};

static const char *kNoStore = "The context has no store";

CoordinatorPrivate *ContextPrivate::cd() const
{
    return coordinator->d.get();
}

// Opens the connection at the first call and keeps it. When the store has no path or cannot be
// opened, dbOpen stays false, so the next call tries again. `error` may be null.
Db *ContextPrivate::database(QString *error)
{
    if (!dbOpen) {
        const QString path = coordinator->path();
        if (path.isEmpty()) {
            if (error)
                *error = QLatin1String(kNoStore);
            return nullptr;
        }
        QString msg;
        if (!db.open(path, false, &msg)) {
            if (error)
                *error = msg;
            return nullptr;
        }
        // SQLite keeps this setting per connection and ignores a change to it inside a
        // transaction, so it is set here, before the first one begins.
        db.exec(QStringLiteral("PRAGMA foreign_keys=ON"));
        // With a write-ahead log this spares a disk sync at each commit. A power failure may then
        // lose the latest commits but does not damage the store.
        db.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
        // From here on the checkpointer is called after each commit of this connection. When there
        // is none, SQLite's own automatic checkpoint stays on.
        checkpointer = cd()->checkpointer;
        if (checkpointer)
            checkpointer->attach(db.handle());
        db.exec(QStringLiteral("PRAGMA cache_size=-32000")); // 32 MB: large saves stay in memory
        dbOpen = true;
    }
    return &db;
}

// The first read inside a perform() block opens a transaction, so later reads of the block see the
// store as it was then, whatever others commit meanwhile. Outside such a block there is nobody to
// end it, so none is opened. With a write transaction open, as in saveAfter(), a second BEGIN
// would fail, hence the autocommit test. If BEGIN fails, the read goes on without a shared view.
Db *ContextPrivate::readDatabase(QString *error)
{
    Db *opened = database(error);
    if (opened && blockDepth > 0 && !readTransaction && sqlite3_get_autocommit(opened->handle()))
        readTransaction = opened->exec(QStringLiteral("BEGIN"));
    return opened;
}

// Runs at the end of the outermost perform() block and before each write, because BEGIN IMMEDIATE
// fails inside an open transaction. With no read transaction open it does nothing.
void ContextPrivate::endReadTransaction()
{
    if (!readTransaction)
        return;
    // Cleared before the COMMIT, so that a failure here is not tried again at the next call.
    readTransaction = false;
    QString err;
    if (!db.exec(QStringLiteral("COMMIT"), &err)) {
        qCWarning(lcStore, "store: a read transaction did not end: %s", qPrintable(err));
        db.exec(QStringLiteral("ROLLBACK"));
    }
}

// Makes an object with no values yet and registers it; its row is read at first use. The callers
// first make sure that the id is not registered, which keeps one object per id. The object comes
// from the heap or the entity's factory, its state from the arena, so the two are freed in
// separate steps.
ManagedObject *ContextPrivate::create(const EntityInfo *info, const ObjectID &id)
{
    ManagedObject *o = info->desc->factory ? info->desc->factory() : new ManagedObject;
    auto *s = ObjectState::make(info, arena);
    o->m_state = s;
    o->m_context = q;
    o->m_entity = info->desc;
    o->m_id = id;
    map.insert(info, id.primaryKey(), id.isTemporaryID(), o);
    return o;
}

// Looks an object up without making one. A null id or an unknown entity gives null, as does an id
// this context has not met yet.
ManagedObject *ContextPrivate::registered(const ObjectID &id) const
{
    const EntityInfo *info = id.isNull() ? nullptr : cd()->info(id.entityName());
    return info ? map.value(info, id.primaryKey(), id.isTemporaryID()) : nullptr;
}

void ContextPrivate::registerObject(ManagedObject *o)
{
    map.insert(stateOf(o)->info, o->m_id.primaryKey(), o->m_id.isTemporaryID(), o);
}

// Finds the entry by the object's present id. When an id changes, the order is therefore
// unregisterObject(), assign m_id, registerObject(); otherwise the old entry would stay behind.
void ContextPrivate::unregisterObject(ManagedObject *o)
{
    map.remove(stateOf(o)->info, o->m_id.primaryKey(), o->m_id.isTemporaryID());
}

// Gives the object for a stored key without a query: the registered one, or a new unloaded one.
ManagedObject *ContextPrivate::objectFor(const EntityInfo *info, qint64 pk)
{
    if (auto *o = map.value(info, pk, false))
        return o;
    return create(info, ObjectID(info->desc->name, pk, false));
}

// Reads a row laid out as the key, the attributes in the order of the description, then the
// foreign keys in the order of toOneRels; `col` is the place of the key. With col 0, two
// attributes and one to-one relationship, the attributes come from columns 1 and 2 and the foreign
// key from 3. What was changed in this context is passed over, so loading does not undo unsaved
// edits.
void ContextPrivate::fillFromRow(ManagedObject *o, sqlite3_stmt *st, int col)
{
    auto *s = stateOf(o);
    const auto *d = s->info->desc;
    ++col; // _pk
    Span<QVariant> values = s->values();
    Span<char> dirty = s->dirtyAttr();
    for (int i = 0; i < int(d->attributes.size()); ++i, ++col)
        if (!dirty[i])
            values[i] = storedColumn(st, col, d->attributes[i].type);
    for (int r : s->info->toOneRels) {
        if (!s->dirtyToOneAt(r)) {
            // 0 stands for no target, which works because allocatePks() starts at 1. Clearing the
            // resolved mark makes toOneResolved() turn the key into an object when somebody asks.
            s->fkAt(r) = sqlite3_column_type(st, col) == SQLITE_NULL ? 0 : sqlite3_column_int64(st, col);
            s->toOneResolvedAt(r) = 0;
        }
        ++col;
    }
    s->loaded = true;
    // The mask of single attributes from a partial fetch has no more use once the whole row is in.
    s->present = 0;
}

// Fills an object from the parent context if that has unsaved state for it, otherwise from its
// row. Returns false when there is no such row or it cannot be read, and for a temporary id the
// parent does not answer for, since that has no row.
bool ContextPrivate::fault(ManagedObject *o) const
{
    auto *self = const_cast<ContextPrivate *>(this);
    auto *s = stateOf(o);
    s->loaded = true; // even when the row is gone, do not query again and again
    s->present = 0;
    if (parent && self->faultFromParent(o))
        return true;
    QString err;
    Db *db = self->readDatabase(&err);
    if (!db || o->objectID().isTemporaryID())
        return false;
    auto *st = db->prepare(
        QStringLiteral("SELECT %1 FROM %2 WHERE _pk = ?").arg(s->info->selectList, s->info->table), &err);
    if (!st)
        return false;
    sqlite3_bind_int64(st, 1, o->objectID().primaryKey());
    const bool found = sqlite3_step(st) == SQLITE_ROW;
    if (found)
        self->fillFromRow(o, st, 0);
    else
        qCWarning(lcStore, "store: %s no longer exists", qPrintable(o->objectID().toString()));
    sqlite3_reset(st);
    return found;
}

// A child sees its parent's unsaved state: objects the parent inserted or changed are copied from
// the parent rather than read from the store.
bool ContextPrivate::faultFromParent(ManagedObject *o)
{
    // Everything is carried over as values and ids, because the parent's objects belong to the
    // parent's thread. This context then finds or makes its own objects for those ids.
    auto *s = stateOf(o);
    const ObjectID id = o->objectID();
    bool found = false;
    std::vector<QVariant> values;
    QHash<int, ObjectID> toOnes;
    QHash<int, QList<ObjectID>> collections;
    const EntityInfo *info = s->info;
    // Runs on the parent's thread while this one waits, so the local variables can be captured by
    // reference.
    parent->performAndWait([&] {
        ContextPrivate *pd = ContextPrivateAccess::of(parent);
        ManagedObject *po = pd->registered(id);
        if (!po)
            return;
        auto *ps = stateOf(po);
        // A stored object without changes in the parent is left to the caller to read from the
        // store. A temporary id has no row, so the parent is then the one place to ask.
        if (!ps->inserted && !ps->hasChanges() && !id.isTemporaryID())
            return; // the store has the same
        pd->ensureLoaded(po);
        if (ps->invalid || ps->deleted)
            return;
        found = true;
        values.assign(ps->values().begin(), ps->values().end());
        for (int r : info->toOneRels) {
            ManagedObject *t = pd->toOneResolved(po, r);
            toOnes.insert(r, t ? t->objectID() : ObjectID());
        }
        // An object without a row needs its collections copied as well. Those of a stored object
        // are read by toManyLoaded().
        if (ps->inserted || id.isTemporaryID())
            for (int r : info->toManyRels) {
                QList<ObjectID> ids;
                for (auto *t : pd->toManyLoaded(po, r).items)
                    ids << t->objectID();
                collections.insert(r, ids);
            }
    });
    if (!found)
        return false;
    // This and the two loops below pass over what this context changed or loaded itself, so its
    // own edits win over the parent's.
    for (size_t i = 0; i < values.size(); ++i)
        if (!s->dirtyAttr()[i])
            s->values()[i] = values[i];
    for (auto it = toOnes.constBegin(); it != toOnes.constEnd(); ++it) {
        if (s->dirtyToOneAt(it.key()))
            continue;
        s->toOneAt(it.key()) = it.value().isNull() ? nullptr : q->objectWithID(it.value());
        s->toOneResolvedAt(it.key()) = 1;
    }
    for (auto it = collections.constBegin(); it != collections.constEnd(); ++it) {
        ToManyState &ts = s->toManyAt(it.key(), arena);
        if (ts.loaded)
            continue;
        for (const auto &tid : it.value())
            if (auto *t = q->objectWithID(tid))
                ts.add(t);
        ts.loaded = true;
    }
    return true;
}

// The guard to call before reading an object's state. New objects have no row to read, and
// forgotten ones must not be looked up again, so both are left as they are.
void ContextPrivate::ensureLoaded(const ManagedObject *o) const
{
    auto *s = stateOf(o);
    if (!s->loaded && !s->inserted && !s->invalid)
        fault(const_cast<ManagedObject *>(o));
}

// Turns the foreign key into an object at first use, without a query: the target may itself be
// unloaded. From then on toOneAt() counts and the key is not looked at until the row is read
// again.
ManagedObject *ContextPrivate::toOneResolved(const ManagedObject *o, int rel) const
{
    auto *s = stateOf(o);
    ensureLoaded(o);
    if (!s->toOneResolvedAt(rel)) {
        auto *self = const_cast<ContextPrivate *>(this);
        s->toOneAt(rel) = s->fkAt(rel) ? self->objectFor(s->info->relDest[rel], s->fkAt(rel)) : nullptr;
        s->toOneResolvedAt(rel) = 1;
    }
    return s->toOneAt(rel);
}

// Builds a collection from the stored rows and then lays this context's unsaved edits over it. A
// one-to-many relationship is found through the foreign key in the target's table, a many-to-many
// one through the join table. Once loaded, the collection is kept up to date by addRaw() and
// removeRaw().
ToManyState &ContextPrivate::toManyLoaded(const ManagedObject *o, int rel) const
{
    auto *s = stateOf(o);
    ToManyState &ts = s->toManyAt(rel, arena);
    if (ts.loaded)
        return ts;
    auto *self = const_cast<ContextPrivate *>(this);
    const EntityInfo *info = s->info;
    const EntityInfo *dest = info->relDest[rel];
    const int inv = info->relInverse[rel];
    ts.loaded = true;
    // Deleted and forgotten objects stay out, wherever they were found.
    auto add = [&](ManagedObject *t) {
        if (!t || stateOf(t)->deleted || stateOf(t)->invalid)
            return;
        ts.add(t);
    };
    // A temporary id that was not inserted here belongs to an object of the parent, which has no
    // row to query.
    if (!s->inserted && o->objectID().isTemporaryID() && parent) {
        // faultFromParent() skips collections marked as loaded, so the mark is lifted while it
        // fills this one.
        ts.loaded = false;
        const_cast<ContextPrivate *>(this)->faultFromParent(const_cast<ManagedObject *>(o));
        ts.loaded = true;
    }
    if (!s->inserted && !o->objectID().isTemporaryID()) {
        QString err;
        Db *db = self->readDatabase(&err);
        sqlite3_stmt *st = nullptr;
        if (db) {
            if (info->relManyToMany[rel]) {
                // One column of the join table holds this object's key and the other the target's:
                // if this side is `a`, the query selects `b` where `a` matches, and the other way
                // round.
                const bool a = info->joinSelfIsA[rel];
                st = db->prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                                     .arg(a ? QLatin1String("b") : QLatin1String("a"), info->joinTable[rel],
                                          a ? QLatin1String("a") : QLatin1String("b")),
                                 &err);
            } else {
                st = db->prepare(QStringLiteral("SELECT _pk FROM %1 WHERE %2 = ?")
                                     .arg(dest->table, quoteIdent(dest->desc->relationships[inv].name)),
                                 &err);
            }
        }
        if (st) {
            sqlite3_bind_int64(st, 1, o->objectID().primaryKey());
            while (sqlite3_step(st) == SQLITE_ROW) {
                ManagedObject *t = self->objectFor(dest, sqlite3_column_int64(st, 0));
                if (info->relManyToMany[rel]) {
                    // The join row is still stored, but this context has removed the link and not
                    // saved yet.
                    if (s->m2mRemoveAt(rel).contains(t))
                        continue;
                } else {
                    auto *ts2 = stateOf(t);
                    if (ts2->dirtyToOneAt(inv) && ts2->toOneAt(inv) != o)
                        continue; // moved elsewhere in this context
                }
                add(t);
            }
            sqlite3_reset(st);
        } else {
            qCWarning(lcStore, "store: cannot load %s: %s", qPrintable(info->desc->relationships[rel].name),
                      qPrintable(err));
        }
    }
    if (info->relManyToMany[rel]) {
        for (auto *t : std::as_const(s->m2mAddAt(rel)))
            add(t);
    } else {
        // The entries of pendAdd are candidates. One of them may have moved to another owner
        // since, so each is checked against its own to-one end before it is taken in.
        for (auto *t : std::as_const(ts.pendAdd))
            if (stateOf(t)->toOneAt(inv) == o && stateOf(t)->toOneResolvedAt(inv))
                add(t);
    }
    ts.pendAdd.clear();
    return ts;
}

// A new object is written whole and a deleted one goes away, so neither needs an update. Together
// with deleteObject() this keeps an object in at most one of the three change sets.
void ContextPrivate::markUpdated(ManagedObject *o)
{
    auto *s = stateOf(o);
    if (!s->inserted && !s->deleted && !s->invalid)
        updated.insert(o);
}

// Changes this end alone and marks it for the save. The caller has to set the other end, as
// setToOne() does.
void ContextPrivate::setToOneRaw(ManagedObject *o, int rel, ManagedObject *target)
{
    auto *s = stateOf(o);
    ensureLoaded(o);
    s->toOneAt(rel) = target;
    s->toOneResolvedAt(rel) = 1;
    s->dirtyToOneAt(rel) = 1;
    markUpdated(o);
}

// Adds at this end alone. A loaded collection takes the target at once; an unloaded one-to-many
// collection notes it in pendAdd, and an unloaded many-to-many one in its add set, until
// toManyLoaded() merges them in.
void ContextPrivate::addRaw(ManagedObject *o, int rel, ManagedObject *target)
{
    auto *s = stateOf(o);
    ToManyState &ts = s->toManyAt(rel, arena);
    // The owning side records join rows for the save; the other side only while its collection is
    // not loaded, for the overlay when it loads.
    if (s->info->relManyToMany[rel] && (s->info->joinSelfIsA[rel] || !ts.loaded)) {
        // Adding withdraws an earlier removal, so a target is in one of the two sets at most. The
        // save writes the additions before the removals, and a target in both would end up
        // unlinked.
        s->m2mRemoveAt(rel).remove(target);
        s->m2mAddAt(rel).insert(target);
    }
    if (ts.loaded) {
        ts.add(target);
    } else if (!s->info->relManyToMany[rel]) {
        ts.pendAdd.append(target);
    }
    s->changedToManyAt(rel) = 1;
    markUpdated(o);
}

// The counterpart of addRaw(). For an unloaded one-to-many collection it is enough to drop the
// candidate: a stored row that still names this object is passed over on loading, because the
// target's changed to-one end points elsewhere.
void ContextPrivate::removeRaw(ManagedObject *o, int rel, ManagedObject *target)
{
    auto *s = stateOf(o);
    ToManyState &ts = s->toManyAt(rel, arena);
    if (s->info->relManyToMany[rel] && (s->info->joinSelfIsA[rel] || !ts.loaded)) {
        s->m2mAddAt(rel).remove(target);
        s->m2mRemoveAt(rel).insert(target);
    }
    if (ts.loaded) {
        ts.remove(target);
    } else {
        ts.pendAdd.removeAll(target);
    }
    s->changedToManyAt(rel) = 1;
    markUpdated(o);
}

// Sets a to-one relationship and keeps the other end in step. If the inverse is a collection,
// moving o from A to B takes o out of A's collection and puts it into B's. If it is a to-one, the
// old target is cleared, and an object that held the new target before loses it. A null target
// just unlinks.
void ContextPrivate::setToOne(ManagedObject *o, int rel, ManagedObject *target)
{
    if (target && target->managedObjectContext() != q) {
        qCWarning(lcStore, "store: relationship to an object of another context ignored");
        return;
    }
    ManagedObject *old = toOneResolved(o, rel);
    // Setting the same target again leaves the object clean, so it is not written by the next
    // save.
    if (old == target)
        return;
    const EntityInfo *info = stateOf(o)->info;
    const int inv = info->relInverse[rel];
    setToOneRaw(o, rel, target);
    // Without an inverse there is no other end to update.
    if (inv < 0)
        return;
    if (info->relDest[rel]->desc->relationships[inv].toMany) {
        if (old)
            removeRaw(old, inv, o);
        if (target)
            addRaw(target, inv, o);
    } else {
        if (old)
            setToOneRaw(old, inv, nullptr);
        if (target) {
            // The former holder is read before the target's own end is overwritten below;
            // afterwards it could no longer be found.
            ManagedObject *prev = toOneResolved(target, inv);
            if (prev && prev != o)
                setToOneRaw(prev, rel, nullptr);
            setToOneRaw(target, inv, o);
        }
    }
}

// A one-to-many addition is carried out from the to-one end, so a previous owner loses the target
// as part of the same step. `target` must not be null.
void ContextPrivate::addToMany(ManagedObject *o, int rel, ManagedObject *target)
{
    if (target->managedObjectContext() != q) {
        qCWarning(lcStore, "store: relationship to an object of another context ignored");
        return;
    }
    const EntityInfo *info = stateOf(o)->info;
    const int inv = info->relInverse[rel];
    if (info->relManyToMany[rel]) {
        addRaw(o, rel, target);
        addRaw(target, inv, o);
    } else {
        setToOne(target, inv, o);
    }
}

void ContextPrivate::removeToMany(ManagedObject *o, int rel, ManagedObject *target)
{
    const EntityInfo *info = stateOf(o)->info;
    const int inv = info->relInverse[rel];
    if (info->relManyToMany[rel]) {
        removeRaw(o, rel, target);
        removeRaw(target, inv, o);
    } else if (toOneResolved(target, inv) == o) {
        setToOne(target, inv, nullptr);
    }
}

// Marks the object as deleted and applies the delete rules: Cascade deletes the related objects
// too, Deny is left for the save, and otherwise the other end is unlinked. The rows go at the next
// save, and rollback() can still bring a stored object back. A second call for the same object
// returns at once.
void ContextPrivate::deleteObject(ManagedObject *o)
{
    auto *s = stateOf(o);
    if (s->deleted || s->invalid)
        return;
    ensureLoaded(o);
    const EntityInfo *info = s->info;
    const auto &rels = info->desc->relationships;
    // Load what the rules need before marking, so loads still see the object.
    for (int r = 0; r < int(rels.size()); ++r) {
        if (rels[r].toMany) {
            if (rels[r].deleteRule != DeleteRule::NoAction)
                toManyLoaded(o, r);
        } else {
            toOneResolved(o, r);
        }
    }
    // Set before the rules run, so that a cascade which comes round to this object again ends at
    // the test at the top.
    s->deleted = true;
    updated.remove(o);
    // An object that was inserted and not yet saved has no row, so it does not join `deleted`. It
    // stays registered until finishSave() or rollback() clears it away; the counter tells
    // finishSave() whether that needs a walk over the map.
    if (s->inserted) {
        inserted.remove(o);
        ++insertedDeleted;
    } else
        deleted.insert(o);
    for (int r = 0; r < int(rels.size()); ++r) {
        const int inv = info->relInverse[r];
        if (inv < 0)
            continue;
        const bool invToMany = info->relDest[r]->desc->relationships[inv].toMany;
        if (!rels[r].toMany) {
            ManagedObject *t = s->toOneAt(r);
            if (!t)
                continue;
            if (rels[r].deleteRule == DeleteRule::Cascade) {
                // The cascade goes through the same method, so the target's own rules apply in
                // turn.
                deleteObject(t);
            } else if (!stateOf(t)->deleted) {
                if (invToMany)
                    removeRaw(t, inv, o);
                else
                    setToOneRaw(t, inv, nullptr);
            }
            continue;
        }
        // Deny is judged in saveToStore() and not here, because the objects that stand in the way
        // may themselves be deleted before the save.
        if (rels[r].deleteRule == DeleteRule::Deny || rels[r].deleteRule == DeleteRule::NoAction)
            continue;
        // A copy is walked, so the loop does not depend on what nested deletes do to the
        // collections.
        const QList<ManagedObject *> items = s->toManyAt(r, arena).items;
        for (auto *t : items) {
            if (stateOf(t)->deleted)
                continue;
            if (rels[r].deleteRule == DeleteRule::Cascade)
                deleteObject(t);
            else if (info->relManyToMany[r])
                removeRaw(t, inv, o);
            else if (toOneResolved(t, inv) == o)
                setToOneRaw(t, inv, nullptr);
        }
    }
}

// Drops the marks and the recorded join changes but leaves the values. After a save those values
// are what the store holds; in the other cases the caller also marks the object as not loaded.
void ContextPrivate::clearChanges(ManagedObject *o)
{
    auto *s = stateOf(o);
    std::fill(s->dirtyAttr().begin(), s->dirtyAttr().end(), 0);
    std::fill(s->dirtyToOne().begin(), s->dirtyToOne().end(), 0);
    std::fill(s->changedToMany().begin(), s->changedToMany().end(), 0);
    for (auto &x : s->m2mAdd())
        x.clear();
    for (auto &x : s->m2mRemove())
        x.clear();
    updated.remove(o);
}

// Puts a loaded collection back into the state before loading. Members that point here through an
// unsaved change are kept in pendAdd, since the query in toManyLoaded() would not find them; those
// with a stored row come back by the query.
void ContextPrivate::unloadToMany(ManagedObject *o, int rel)
{
    auto *s = stateOf(o);
    if (!s->toManyLoadedAt(rel))
        return;
    ToManyState &ts = s->toManyAt(rel, arena);
    if (!s->info->relManyToMany[rel]) {
        const int inv = s->info->relInverse[rel];
        for (auto *t : std::as_const(ts.items))
            if (inv >= 0 && stateOf(t)->dirtyToOneAt(inv) && stateOf(t)->toOneAt(inv) == o)
                ts.pendAdd.append(t);
    }
    ts.clear();
    ts.loaded = false;
}

// Makes the next use read the row again. With keepChanges the dirty marks stay, and fillFromRow()
// then leaves those values alone. New and forgotten objects are passed over because there is no
// row to go back to.
void ContextPrivate::refault(ManagedObject *o, bool keepChanges)
{
    auto *s = stateOf(o);
    if (s->inserted || s->invalid)
        return;
    if (!keepChanges)
        clearChanges(o);
    s->loaded = false;
    s->present = 0;
    // When changes are kept, an edited many-to-many collection stays loaded. The side that does
    // not own the join rows records an edit only while its collection is unloaded, so unloading it
    // here could lose one.
    for (int r : s->info->toManyRels)
        if (!keepChanges || !s->changedToManyAt(r) || !s->info->relManyToMany[r])
            unloadToMany(o, r);
}

// Takes an object out of the context without freeing it, since callers may still hold the pointer.
// It waits in the graveyard until reset() or the destructor, and `invalid` keeps it from being
// loaded again.
void ContextPrivate::forget(ManagedObject *o)
{
    auto *s = stateOf(o);
    // The entry goes only if it is this object's own; another object may be registered under the
    // same id.
    if (registered(o->objectID()) == o)
        unregisterObject(o);
    s->invalid = true;
    inserted.remove(o);
    updated.remove(o);
    deleted.remove(o);
    graveyard.append(o);
}

// Reserves a run of keys per entity and returns the first of each. The start is the larger of the
// counter in _seq and the highest stored key plus one: with a counter of 10, a highest key of 14
// and three objects, the keys are 15, 16 and 17 and the counter becomes 18. An empty table without
// a counter starts at 1. The caller must have a write transaction open, so that no other
// connection takes the same run; a rollback gives the run back.
bool ContextPrivate::allocatePks(const QHash<const EntityInfo *, int> &counts,
                                 QHash<const EntityInfo *, qint64> *first, QString *error)
{
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it) {
        const EntityInfo *info = it.key();
        auto *st =
            db.prepare(QStringLiteral("SELECT max(IFNULL((SELECT next FROM _seq WHERE entity = ?), 1), "
                                      "IFNULL((SELECT max(_pk) FROM %1), 0) + 1)")
                           .arg(info->table),
                       error);
        if (!st)
            return false;
        bindValue(st, 1, info->desc->name);
        if (sqlite3_step(st) != SQLITE_ROW) {
            *error = db.lastError();
            return false;
        }
        const qint64 start = sqlite3_column_int64(st, 0);
        sqlite3_reset(st);
        st = db.prepare(QStringLiteral("INSERT OR REPLACE INTO _seq (entity, next) VALUES (?, ?)"), error);
        if (!st)
            return false;
        bindValue(st, 1, info->desc->name);
        sqlite3_bind_int64(st, 2, start + it.value());
        if (sqlite3_step(st) != SQLITE_DONE) {
            *error = db.lastError();
            return false;
        }
        first->insert(info, start);
    }
    return true;
}

// The key to write for a relationship's target, or 0 for NULL. A key given out by the save under
// way comes first, since the target's id is still the temporary one until the commit. A deleted
// target and one that has no key yet give 0.
static qint64 pkFor(const ManagedObject *t, const QHash<ManagedObject *, ObjectID> &)
{
    if (!t)
        return 0;
    const auto *s = stateOf(t);
    if (s->deleted || s->invalid)
        return 0;
    if (s->newPk)
        return s->newPk;
    return t->objectID().isTemporaryID() ? 0 : t->objectID().primaryKey();
}

static StoreError::Cause causeOf(int sqliteCode)
{
    // The low byte of an extended result code is the primary code: 267, a special case of
    // SQLITE_CORRUPT, gives 11, which is SQLITE_CORRUPT itself.
    switch (sqliteCode & 0xff) {
    case SQLITE_FULL:
        return StoreError::Cause::DiskFull;
    case SQLITE_READONLY:
        return StoreError::Cause::ReadOnly;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return StoreError::Cause::Damaged;
    default:
        return StoreError::Cause::Other;
    }
}

// Why a write given up by saveAfter()'s `abandoned` wrote nothing.
static QString abandonedWrite()
{
    return QStringLiteral("the write was abandoned");
}

static StoreError abandonedError()
{
    return makeError(134030, QStringLiteral("The changes could not be saved: %1").arg(abandonedWrite()));
}

// For statements run for their effect, so a row counts as success as well. The reset comes before
// the result is judged, which leaves the statement ready to be bound again either way.
static bool step(Db &db, sqlite3_stmt *st, QString *err)
{
    const int rc = sqlite3_step(st);
    sqlite3_reset(st);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
        *err = db.lastError();
        return false;
    }
    return true;
}

// Writes the change sets in one transaction: keys, inserts, updates, join rows, deletes. Until the
// COMMIT the objects keep their ids and dirty marks, and the new keys wait in newPk, so after a
// failure the same changes can be saved again. `error` must not be null.
bool ContextPrivate::saveToStore(StoreError *error)
{
    QString err;
    if (!database(&err)) {
        *error = makeError(1, err);
        return false;
    }
    // Deny rules first: nothing is written when one forbids the delete.
    for (auto *o : std::as_const(deleted)) {
        const auto &rels = stateOf(o)->info->desc->relationships;
        for (int r = 0; r < int(rels.size()); ++r) {
            if (rels[r].deleteRule != DeleteRule::Deny)
                continue;
            bool blocked = false;
            if (rels[r].toMany) {
                // Loading here can open a read transaction, which is why that is ended after these
                // checks and not before them.
                for (auto *t : toManyLoaded(o, r).items)
                    blocked |= !stateOf(t)->deleted;
            } else if (auto *t = toOneResolved(o, r)) {
                blocked = !stateOf(t)->deleted;
            }
            if (blocked) {
                *error = makeError(1550, QStringLiteral("%1 cannot be deleted while its %2 is not empty.")
                                             .arg(o->entityName(), rels[r].name));
                return false;
            }
        }
    }
    // BEGIN IMMEDIATE takes the write lock at once, so a busy store shows here and not halfway
    // through the writes.
    endReadTransaction();
    // Inside saveAfter() the write transaction is already open.
    if (sqlite3_get_autocommit(db.handle()) && !db.exec(QStringLiteral("BEGIN IMMEDIATE"), &err)) {
        *error = makeError(db.lastCode(), QStringLiteral("The store is busy: %1").arg(err));
        error->cause = causeOf(db.lastCode());
        return false;
    }
    // Empty until keys are handed out, as a failure before that has nothing to undo.
    std::function<void()> undoKeys = [] {};
    auto fail = [&](const QString &what) {
        // Read first, because the ROLLBACK below would replace the code of the statement that
        // failed.
        const int code = db.lastCode();
        undoKeys();
        // This also ends a transaction opened by saveAfter(), which tests for that before it rolls
        // back itself.
        db.exec(QStringLiteral("ROLLBACK"));
        *error = makeError(134030, QStringLiteral("The changes could not be saved: %1").arg(what));
        error->cause = causeOf(code);
        return false;
    };

    QHash<const EntityInfo *, int> counts;
    // Grouped by table (pointed-to tables first), in insertion order within a table. The keys are
    // gathered first so the sort does not chase every object's state.
    QList<ManagedObject *> ins;
    if (inserted.inInsertionOrder()) {
        // Already in insertion order: only the tables need grouping, which a counting pass does.
        std::vector<const EntityInfo *> tables;
        for (const auto &up : cd()->owned)
            tables.push_back(up.get());
        std::sort(tables.begin(), tables.end(), [](const EntityInfo *a, const EntityInfo *b) {
            return a->insertRank != b->insertRank ? a->insertRank < b->insertRank
                                                  : a->nameOrder < b->nameOrder;
        });
        // A counting sort: the counts are gathered one place to the right and summed, so start[k]
        // is where table k begins. For b1, a1, b2, a2 with table a first, the sums are 0, 2, 4,
        // and the objects land as a1, a2, b1, b2. The order within a table is kept.
        std::vector<qsizetype> start(tables.size() + 1, 0);
        std::vector<int> position(tables.size(), 0); // entity index -> place in tables
        for (size_t k = 0; k < tables.size(); ++k)
            position[size_t(tables[k]->index)] = int(k);
        std::vector<int> tableOf;
        tableOf.reserve(size_t(inserted.size()));
        for (auto *o : inserted) {
            const int k = position[size_t(stateOf(o)->info->index)];
            tableOf.push_back(k);
            ++start[size_t(k) + 1];
        }
        for (size_t k = 0; k < tables.size(); ++k)
            start[k + 1] += start[k];
        ins.resize(inserted.size());
        size_t i = 0;
        for (auto *o : inserted)
            ins[start[size_t(tableOf[i++])]++] = o;
    } else {
        // Without the insertion order at hand, the number in the id replaces it: temporary numbers
        // rise with each insertion.
        struct Keyed {
            int rank, name;
            qint64 pk;
            ManagedObject *o;
        };
        std::vector<Keyed> keyed;
        keyed.reserve(inserted.size());
        for (auto *o : std::as_const(inserted)) {
            const EntityInfo *info = stateOf(o)->info;
            keyed.push_back({info->insertRank, info->nameOrder, o->objectID().primaryKey(), o});
        }
        std::sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
            if (a.rank != b.rank)
                return a.rank < b.rank;
            if (a.name != b.name)
                return a.name < b.name;
            return a.pk < b.pk;
        });
        ins.reserve(qsizetype(keyed.size()));
        for (const Keyed &k : keyed)
            ins.append(k.o);
    }
    // Objects whose ids were made permanent by obtainPermanentIDsForObjects() already have their
    // keys and are not counted.
    for (auto *o : std::as_const(ins))
        if (o->objectID().isTemporaryID())
            counts[stateOf(o)->info]++;
    QHash<const EntityInfo *, qint64> next;
    if (!allocatePks(counts, &next, &err))
        return fail(err);
    QHash<ManagedObject *, ObjectID> newIds; // stays empty: the keys live in ObjectState::newPk
    // From here on a failure has to take the new keys back; otherwise pkFor() would later give out
    // a key that was not stored.
    undoKeys = [&] {
        for (auto *o : std::as_const(ins))
            stateOf(o)->newPk = 0;
    };
    // Every key is assigned before the first row is written, so new objects can refer to one
    // another whichever is inserted first.
    for (auto *o : std::as_const(ins)) {
        if (!o->objectID().isTemporaryID())
            continue;
        const EntityInfo *info = stateOf(o)->info;
        stateOf(o)->newPk = next[info]++;
    }

    // Inserts: every column, one cached statement per entity.
    const EntityInfo *lastInfo = nullptr;
    sqlite3_stmt *insertSt = nullptr;
    for (auto *o : std::as_const(ins)) {
        if (writeAbandoned())
            return fail(abandonedWrite());
        auto *s = stateOf(o);
        const EntityInfo *info = s->info;
        if (info != lastInfo) {
            insertSt = db.prepare(info->insertSql, &err);
            if (!insertSt)
                return fail(err);
            lastInfo = info;
        }
        auto *st = insertSt;
        const int na = int(s->values().size());
        int col = 1;
        // The order of binding is that of the row: key, attributes, foreign keys. It has to agree
        // with insertSql and with what fillFromRow() reads.
        sqlite3_bind_int64(st, col++, pkFor(o, newIds));
        for (int i = 0; i < na; ++i)
            bindValue(st, col++, s->values()[i]);
        for (int r : info->toOneRels) {
            // On a new object an unresolved to-one relationship has not been set, so it is written
            // as NULL.
            const qint64 pk = pkFor(s->toOneResolvedAt(r) ? s->toOneAt(r) : nullptr, newIds);
            if (pk)
                sqlite3_bind_int64(st, col, pk);
            else
                sqlite3_bind_null(st, col);
            ++col;
        }
        if (!step(db, st, &err))
            return fail(err);
    }
    // Updates: only the changed columns. Rows changed in the same columns share one statement,
    // whose text is made once per set of columns.
    QByteArray changedColumns;
    for (auto *o : std::as_const(updated)) {
        if (writeAbandoned())
            return fail(abandonedWrite());
        auto *s = stateOf(o);
        const EntityInfo *info = s->info;
        // The text names the entity and has one digit per column. For the entity with index 3, two
        // attributes of which the second is changed and one unchanged to-one relationship, it is
        // "3:010". It serves as the key under which the SQL text is kept in updateSql.
        changedColumns.setNum(info->index);
        changedColumns += ':';
        bool any = false;
        for (const char dirty : s->dirtyAttr()) {
            changedColumns += dirty ? '1' : '0';
            any |= bool(dirty);
        }
        for (int r : info->toOneRels) {
            changedColumns += s->dirtyToOneAt(r) ? '1' : '0';
            any |= bool(s->dirtyToOneAt(r));
        }
        // The object is here for a changed collection alone, which has no column in its own row.
        // Join rows are written further down, and a one-to-many change is a column of the target.
        if (!any)
            continue;
        auto sql = updateSql.find(changedColumns);
        if (sql == updateSql.end()) {
            QStringList sets;
            for (int i = 0; i < int(s->dirtyAttr().size()); ++i)
                if (s->dirtyAttr()[i])
                    sets << quoteIdent(info->desc->attributes[i].name) + QLatin1String(" = ?");
            for (int r : info->toOneRels)
                if (s->dirtyToOneAt(r))
                    sets << quoteIdent(info->desc->relationships[r].name) + QLatin1String(" = ?");
            sql = updateSql.insert(changedColumns, QStringLiteral("UPDATE %1 SET %2 WHERE _pk = ?")
                                                       .arg(info->table, sets.join(QLatin1String(", "))));
        }
        auto *st = db.prepare(*sql, &err);
        if (!st)
            return fail(err);
        // The values are bound in the order in which the SET list was built: attributes, then
        // foreign keys, then the row's own key.
        int col = 1;
        for (int i = 0; i < int(s->dirtyAttr().size()); ++i)
            if (s->dirtyAttr()[i])
                bindValue(st, col++, s->values()[i]);
        for (int r : info->toOneRels)
            if (s->dirtyToOneAt(r)) {
                // The target may be new in this same save. Its row is there by now because the
                // inserts ran first, and pkFor() knows its new key.
                if (const qint64 pk = pkFor(s->toOneAt(r), newIds))
                    sqlite3_bind_int64(st, col, pk);
                else
                    sqlite3_bind_null(st, col);
                ++col;
            }
        sqlite3_bind_int64(st, col, o->objectID().primaryKey());
        if (!step(db, st, &err))
            return fail(err);
    }
    // Many-to-many rows, written from the side that owns the join table.
    std::vector<qint64> others;
    // Writes the join rows recorded on one object. It runs after the inserts, so both ends of a
    // new link have rows.
    auto writeJoins = [&](ManagedObject *o) {
        auto *s = stateOf(o);
        const EntityInfo *info = s->info;
        if (!info->ownsJoinTable)
            return true;
        for (int r : info->toManyRels) {
            // Of the two ends of a link, only the one in column `a` writes it, so a row is not
            // written twice when both objects were changed.
            if (!info->relManyToMany[r] || !info->joinSelfIsA[r])
                continue;
            const qint64 me = pkFor(o, newIds);
            // In key order, so the join table's index grows at its end rather than at random places.
            auto write = [&](const QSet<ManagedObject *> &targets, const QString &sql) {
                if (targets.isEmpty())
                    return true;
                others.clear();
                // A target without a key, such as one deleted since it was linked, is left out.
                for (auto *t : targets)
                    if (const qint64 other = pkFor(t, newIds))
                        others.push_back(other);
                std::sort(others.begin(), others.end());
                auto *st = db.prepare(sql, &err);
                if (!st)
                    return false;
                for (const qint64 other : others) {
                    sqlite3_bind_int64(st, 1, me);
                    sqlite3_bind_int64(st, 2, other);
                    if (!step(db, st, &err))
                        return false;
                }
                return true;
            };
            // Additions go before removals; addRaw() and removeRaw() see to it that a target is
            // not in both sets.
            if (!write(s->m2mAddAt(r), info->joinInsertSql[r]) ||
                !write(s->m2mRemoveAt(r), info->joinDeleteSql[r]))
                return false;
        }
        return true;
    };
    for (auto *o : std::as_const(ins))
        if (!writeJoins(o))
            return fail(err);
    for (auto *o : std::as_const(updated))
        if (!writeJoins(o))
            return fail(err);
    // Deletes, with their join rows.
    for (auto *o : std::as_const(deleted)) {
        if (writeAbandoned())
            return fail(abandonedWrite());
        // The join rows go whichever side of the relationship this object is on. The deletes come
        // last, when the updates above have already cleared the references that other changed
        // objects held to these rows.
        const EntityInfo *info = stateOf(o)->info;
        for (int r : info->toManyRels) {
            if (!info->relManyToMany[r])
                continue;
            auto *st = db.prepare(
                QStringLiteral("DELETE FROM %1 WHERE %2 = ?")
                    .arg(info->joinTable[r], info->joinSelfIsA[r] ? QLatin1String("a") : QLatin1String("b")),
                &err);
            if (!st)
                return fail(err);
            sqlite3_bind_int64(st, 1, o->objectID().primaryKey());
            if (!step(db, st, &err))
                return fail(err);
        }
        auto *st = db.prepare(QStringLiteral("DELETE FROM %1 WHERE _pk = ?").arg(info->table), &err);
        if (!st)
            return fail(err);
        sqlite3_bind_int64(st, 1, o->objectID().primaryKey());
        if (!step(db, st, &err))
            return fail(err);
    }
    // The last point at which the write can be given up; after the COMMIT it stands.
    if (writeAbandoned())
        return fail(abandonedWrite());
    if (!db.exec(QStringLiteral("COMMIT"), &err))
        return fail(err);
    // The objects take on their saved state only now, because nothing after this can fail and need
    // it undone.
    lastNote = finishSave(&ins);
    return true;
}

// Turns the changed objects into saved ones and describes the changes for listeners. After a save
// to the store the new objects take their permanent ids here. After a save to the parent newPk is
// 0, so they keep the ids they had. `ordered` is the list already sorted by saveToStore(); without
// it the inserted set is read.
SaveNotification ContextPrivate::finishSave(const QList<ManagedObject *> *ordered)
{
    SaveNotification note;
    note.inserted.reserve(inserted.size());
    const QList<ManagedObject *> insertedNow = ordered ? QList<ManagedObject *>() : inserted.values();
    const QList<ManagedObject *> &list = ordered ? *ordered : insertedNow;
    // Usually every temporary id of an entity becomes permanent: empty its table at once and make room
    // in the permanent one, rather than moving the objects one hash operation at a time.
    const size_t entities = cd()->owned.size();
    std::vector<qsizetype> turning(entities, 0);
    std::vector<char> emptied(entities, 0);
    for (auto *o : list)
        if (stateOf(o)->newPk)
            ++turning[size_t(stateOf(o)->info->index)];
    for (const auto &up : cd()->owned) {
        const EntityInfo *info = up.get();
        const qsizetype n = turning[size_t(info->index)];
        if (n == 0)
            continue;
        // If five temporary ids are registered and five objects get keys, the whole table is
        // emptied in one go. If seven are registered, say because two were deleted again unsaved,
        // the five are taken out one by one below.
        if (map.count(info, true) == n) {
            map.clear(info, true);
            emptied[size_t(info->index)] = 1;
        }
        map.reserve(info, false, map.count(info, false) + n);
    }
    for (auto *o : list) {
        auto *s = stateOf(o);
        if (s->newPk) {
            // The old entry has to go while m_id is still the temporary id, since that is how it
            // is found.
            if (!emptied[size_t(s->info->index)])
                unregisterObject(o);
            o->m_id = ObjectID(s->info->desc->name, s->newPk, false);
            s->newPk = 0;
            registerObject(o);
        }
        note.inserted << o->m_id;
        s->inserted = false;
        s->loaded = true;
        s->permanentReserved = false;
        clearChanges(o);
        for (ToManyState *ts : s->toMany())
            if (ts)
                ts->pendAdd.clear();
        s->setAllToManyLoaded(true); // a new object's collections are complete in memory
    }
    for (auto *o : std::as_const(updated)) {
        auto *s = stateOf(o);
        // The names of the changed properties are gathered while the marks are still set;
        // clearChanges() wipes them below.
        QStringList keys;
        const auto *d = s->info->desc;
        for (int i = 0; i < int(s->dirtyAttr().size()); ++i)
            if (s->dirtyAttr()[i])
                keys << d->attributes[i].name;
        for (int r = 0; r < int(d->relationships.size()); ++r)
            if (s->dirtyToOneAt(r) || s->changedToManyAt(r))
                keys << d->relationships[r].name;
        note.updated << o->m_id;
        note.updatedKeys.insert(o->m_id, keys);
        for (ToManyState *ts : s->toMany())
            if (ts)
                ts->pendAdd.clear();
    }
    // Copies of the sets are walked here and for the deletes, because clearChanges() and forget()
    // remove objects from the sets themselves.
    const QList<ManagedObject *> upd = updated.values();
    for (auto *o : upd)
        clearChanges(o);
    const QList<ManagedObject *> del = deleted.values();
    for (auto *o : del) {
        note.deleted << o->m_id;
        forget(o);
    }
    // Objects that were inserted and deleted again before the save.
    if (insertedDeleted > 0)
        map.eraseIf([this](ManagedObject *o) {
            auto *s = stateOf(o);
            if (!(s->deleted && s->inserted))
                return false;
            s->invalid = true;
            graveyard.append(o);
            return true;
        });
    insertedDeleted = 0;
    inserted.clear();
    updated.clear();
    deleted.clear();
    return note;
}

// Hands the changes to the parent context, where they become unsaved changes of the parent;
// nothing reaches the store until that one saves. The changes are first collected as values and
// ids on this thread and then applied on the parent's.
bool ContextPrivate::saveToParent(StoreError *error)
{
    Q_UNUSED(error);
    // One object's changes, free of pointers to objects so that they can cross to the parent's
    // thread. The hashes are keyed by the index of the attribute or relationship in the entity.
    struct Change {
        ObjectID id;
        const EntityInfo *info = nullptr;
        bool inserted = false;
        QHash<int, QVariant> attrs;
        QHash<int, ObjectID> toOnes;
        QHash<int, QList<ObjectID>> adds, removes;
    };
    QList<Change> changes;
    QList<ObjectID> dels;
    auto collect = [&](ManagedObject *o, bool ins) {
        auto *s = stateOf(o);
        Change c;
        c.id = o->objectID();
        c.info = s->info;
        c.inserted = ins;
        // A new object hands over all its attributes, a changed one those with a dirty mark.
        for (int i = 0; i < int(s->values().size()); ++i)
            if (ins || s->dirtyAttr()[i])
                c.attrs.insert(i, s->values()[i]);
        for (int r : s->info->toOneRels)
            if (s->dirtyToOneAt(r) || (ins && s->toOneAt(r)))
                c.toOnes.insert(r, s->toOneAt(r) ? s->toOneAt(r)->objectID() : ObjectID());
        for (int r : s->info->toManyRels) {
            // A one-to-many change needs no entry here: it travels as the to-one end of the
            // target.
            if (!s->info->relManyToMany[r])
                continue;
            for (auto *t : std::as_const(s->m2mAddAt(r)))
                c.adds[r] << t->objectID();
            for (auto *t : std::as_const(s->m2mRemoveAt(r)))
                c.removes[r] << t->objectID();
        }
        changes << c;
    };
    for (auto *o : std::as_const(inserted))
        collect(o, true);
    for (auto *o : std::as_const(updated))
        collect(o, false);
    for (auto *o : std::as_const(deleted))
        dels << o->objectID();
    Context *p = parent;
    p->performAndWait([&] {
        ContextPrivate *pd = ContextPrivateAccess::of(p);
        // New objects are made first, all of them, under the ids they have in the child. The
        // relationships set in the next loop can then refer to any of them.
        for (const auto &c : std::as_const(changes))
            if (c.inserted && !pd->registered(c.id)) {
                auto *o = pd->create(c.info, c.id);
                stateOf(o)->inserted = true;
                stateOf(o)->loaded = true;
                stateOf(o)->setAllToManyLoaded(true);
                pd->inserted.insert(o);
            }
        auto objectFor = [&](const ObjectID &id) -> ManagedObject * {
            return id.isNull() ? nullptr : p->objectWithID(id);
        };
        for (const auto &c : std::as_const(changes)) {
            ManagedObject *o = objectFor(c.id);
            if (!o)
                continue;
            // The changes go through the ordinary setters, so the parent records them as its own
            // and keeps its inverse relationships in step.
            for (auto it = c.attrs.constBegin(); it != c.attrs.constEnd(); ++it)
                o->setValue(c.info->desc->attributes[it.key()].name, it.value());
            for (auto it = c.toOnes.constBegin(); it != c.toOnes.constEnd(); ++it)
                pd->setToOne(o, it.key(), objectFor(it.value()));
            for (auto it = c.adds.constBegin(); it != c.adds.constEnd(); ++it)
                for (const auto &t : it.value())
                    if (auto *to = objectFor(t))
                        pd->addToMany(o, it.key(), to);
            for (auto it = c.removes.constBegin(); it != c.removes.constEnd(); ++it)
                for (const auto &t : it.value())
                    if (auto *to = objectFor(t))
                        pd->removeToMany(o, it.key(), to);
        }
        // Deletes come last and run the parent's delete rules, which may reach objects the child
        // had not loaded.
        for (const auto &id : std::as_const(dels))
            if (auto *o = objectFor(id))
                pd->deleteObject(o);
    });
    finishSave();
    return true;
}

// The unsaved objects of one entity. Fetches ask with changedOnly false, so deleted objects count
// too: an empty answer means that SQL alone gives the right result.
QList<ManagedObject *> ContextPrivate::pendingOf(const EntityInfo *info, bool changedOnly) const
{
    QList<ManagedObject *> out;
    for (auto *o : inserted)
        if (stateOf(o)->info == info)
            out << o;
    for (auto *o : updated)
        if (stateOf(o)->info == info)
            out << o;
    if (!changedOnly)
        for (auto *o : deleted)
            if (stateOf(o)->info == info)
                out << o;
    return out;
}

// ---- sorting in memory, with the rules of the SQL ORDER BY

static QVariant storageOf(const QVariant &v)
{
    if (isNil(v))
        return {};
    // Brings a value to a form that can be compared as a number: dates as milliseconds, truth
    // values as 0 or 1, an object as its key. Text and other types stay as they are.
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        return QVariant::fromValue<qlonglong>(v.toDateTime().toMSecsSinceEpoch());
    case QMetaType::Bool:
        return QVariant::fromValue<qlonglong>(v.toBool());
    default:
        if (v.metaType() == QMetaType::fromType<ManagedObject *>()) {
            auto *o = v.value<ManagedObject *>();
            return o ? QVariant::fromValue<qlonglong>(o->objectID().primaryKey()) : QVariant();
        }
        return v;
    }
}

// The value to sort by, with case folded for text if the descriptor asks for it. Computed once per
// object before sorting, so that the comparison does not walk key paths.
QVariant sortValue(const ManagedObject *o, const SortDescriptor &s)
{
    QVariant v = storageOf(o->valueForKeyPath(s.keyPath));
    if (s.caseInsensitive && v.typeId() == QMetaType::QString)
        v = foldString(v.toString(), FoldCase);
    return v;
}

// Orders nil before numbers and numbers before text and bytes, as SQLite does: nil, 3, "a".
// Returns a negative, zero or positive result; the direction of the sort is applied by the caller.
int compareForSort(const QVariant &a, const QVariant &b)
{
    if (!a.isValid() || !b.isValid())
        return a.isValid() ? 1 : (b.isValid() ? -1 : 0);
    const bool na = a.typeId() != QMetaType::QString && a.typeId() != QMetaType::QByteArray;
    const bool nb = b.typeId() != QMetaType::QString && b.typeId() != QMetaType::QByteArray;
    if (na != nb)
        return na ? -1 : 1;
    if (na) {
        const double x = a.toDouble(), y = b.toDouble();
        // Two 64-bit integers are compared exactly. As doubles, 9007199254740992 and
        // 9007199254740993 would be equal.
        if (a.typeId() == QMetaType::LongLong && b.typeId() == QMetaType::LongLong)
            return a.toLongLong() < b.toLongLong() ? -1 : (a.toLongLong() > b.toLongLong() ? 1 : 0);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (a.typeId() == QMetaType::QString)
        return a.toString().compare(b.toString());
    return a.toByteArray() < b.toByteArray() ? -1 : (a.toByteArray() > b.toByteArray() ? 1 : 0);
}

// ---- Context

class Executor : public QObject {};

// A private-queue context gets a thread and an executor object that lives on it, so a call queued
// to the executor runs there. Any other context is its own executor and runs its blocks on the
// thread the context belongs to.
Context::Context(ConcurrencyType type, Coordinator *coordinator) : d(new ContextPrivate)
{
    d->q = this;
    d->type = type;
    d->coordinator = coordinator;
    if (type == PrivateQueue) {
        d->thread = new QThread;
        d->thread->setObjectName(QStringLiteral("store context"));
        d->executor = new Executor;
        d->executor->moveToThread(d->thread);
        d->thread->start();
    } else {
        d->executor = this;
    }
}

// A child shares the parent's coordinator, and with d->parent set its saves go to the parent and
// its loads ask there first. The parent has to outlive it.
Context::Context(ConcurrencyType type, Context *parent) : Context(type, parent->coordinator())
{
    d->parent = parent;
}

// The cleanup runs on the context's own thread, where its objects and its connection are used. It
// is queued behind the blocks already waiting there, so those run before it. The executor is
// deleted once the thread has ended, when no call can be running on it.
Context::~Context()
{
    auto cleanup = [this] {
        // The objects go before the arena, which holds their states.
        d->map.forEach([](ManagedObject *o) { delete o; });
        for (auto *o : std::as_const(d->graveyard))
            delete o;
        d->map.clear();
        d->graveyard.clear();
        d->arena.release();
        d->db.close();
    };
    if (d->thread) {
        performAndWait(cleanup);
        d->thread->quit();
        d->thread->wait();
        delete d->executor;
        delete d->thread;
    } else {
        cleanup();
    }
}

Context::ConcurrencyType Context::concurrencyType() const
{
    return d->type;
}

Coordinator *Context::coordinator() const
{
    return d->coordinator;
}

Context *Context::parentContext() const
{
    return d->parent;
}

QObject *Context::threadObject() const
{
    return d->executor;
}

// Queues the block and returns at once. On a private queue its reads share one read transaction;
// on other contexts each statement reads the store as it is at that moment.
void Context::perform(std::function<void()> fn)
{
    if (d->type != PrivateQueue) {
        QMetaObject::invokeMethod(d->executor, std::move(fn), Qt::QueuedConnection);
        return;
    }
    // The executor dies with d, and a queued call dies with its executor.
    ContextPrivate *p = d.get();
    QMetaObject::invokeMethod(
        d->executor,
        [p, fn = std::move(fn)] {
            // A count rather than a flag: if one block comes to run inside another, the shared
            // read transaction lasts until the outer one ends.
            ++p->blockDepth;
            fn();
            if (--p->blockDepth == 0)
                p->endReadTransaction();
        },
        Qt::QueuedConnection);
}

// Waiting for another context's thread must not stop this thread from serving that context in
// turn (a child saving into the parent that waits for it): each waiting thread keeps serving the
// tasks addressed to it while it waits.
namespace {
struct ThreadTasks;
// A call handed to another thread. `waiter` is the list of the thread that waits for it, and the
// mutex of that list guards `done`.
struct Task {
    std::function<void()> fn;
    std::shared_ptr<ThreadTasks> waiter;
    bool done = false;
};
// One thread's inbox. The condition wakes its thread for two reasons: a new task has come in, or a
// task it waits for is done.
struct ThreadTasks {
    QMutex mutex;
    QWaitCondition cv;
    std::deque<std::shared_ptr<Task>> queue;
};

// The task list of every thread that waits or is waited for, dropped when its QThread object goes
// (at the end of an adopted thread, or when a context deletes its own). Never destroyed itself: a
// thread may end during the program's exit.
struct ThreadTasksRegistry {
    QMutex mutex;
    QHash<QThread *, std::shared_ptr<ThreadTasks>> tasks;
};

ThreadTasksRegistry &threadTasks()
{
    static auto *registry = new ThreadTasksRegistry;
    return *registry;
}

// Finds or makes the list of a thread. The caller shares ownership, so the list stays valid even
// if the registry drops it meanwhile.
std::shared_ptr<ThreadTasks> tasksOf(QThread *t)
{
    ThreadTasksRegistry &registry = threadTasks();
    QMutexLocker lock(&registry.mutex);
    std::shared_ptr<ThreadTasks> &tt = registry.tasks[t];
    if (!tt) {
        tt = std::make_shared<ThreadTasks>();
        // A later QThread may be placed at the same address, so the entry must not outlive the
        // thread object it was made for.
        QObject::connect(t, &QObject::destroyed, [t] {
            ThreadTasksRegistry &registry = threadTasks();
            QMutexLocker lock(&registry.mutex);
            registry.tasks.remove(t);
        });
    }
    return tt;
}

void runTask(const std::shared_ptr<Task> &task)
{
    task->fn();
    // `done` is set under the waiter's mutex. Otherwise the wake-up could fall between the
    // waiter's test and its wait and be missed, and the waiter would sleep on.
    QMutexLocker lock(&task->waiter->mutex);
    task->done = true;
    task->waiter->cv.wakeAll();
}

// Runs what is in the inbox until it is empty. It may find nothing, if the thread already served
// the tasks while it was itself waiting.
void drain(ThreadTasks *tt)
{
    for (;;) {
        std::shared_ptr<Task> task;
        {
            // The lock ends with this scope, before the task runs: a task may take long, or queue
            // further tasks to this very thread.
            QMutexLocker lock(&tt->mutex);
            if (tt->queue.empty())
                return;
            task = tt->queue.front();
            tt->queue.pop_front();
        }
        runTask(task);
    }
}
} // namespace

// Runs fn on the context's thread and returns when it is done; on that thread already, it simply
// calls fn. Suppose the GUI thread waits for a child context whose save calls this on a GUI-thread
// parent: the save's task lands in the inbox of the waiting GUI thread, which runs it in the loop
// below, and neither side is stuck. No read transaction is shared across fn, unlike in perform().
void Context::performAndWait(const std::function<void()> &fn)
{
    QThread *target = d->executor->thread();
    if (QThread::currentThread() == target) {
        fn();
        return;
    }
    const std::shared_ptr<ThreadTasks> theirs = tasksOf(target);
    const std::shared_ptr<ThreadTasks> mine = tasksOf(QThread::currentThread());
    auto task = std::make_shared<Task>();
    task->fn = fn;
    task->waiter = mine;
    {
        QMutexLocker lock(&theirs->mutex);
        theirs->queue.push_back(task);
        theirs->cv.wakeAll(); // in case that thread is itself waiting
    }
    // Reaches a thread that is in its event loop, while the wake-up above reaches one that waits
    // here. Whichever comes first takes the task, and the other finds the inbox empty.
    QMetaObject::invokeMethod(
        d->executor, [theirs] { drain(theirs.get()); }, Qt::QueuedConnection);
    for (;;) {
        std::shared_ptr<Task> incoming;
        {
            QMutexLocker lock(&mine->mutex);
            while (!task->done && mine->queue.empty())
                mine->cv.wait(&mine->mutex);
            // Once the awaited task is done this returns, even with tasks left in the inbox. Each
            // of those also has a drain() call queued for this thread.
            if (task->done)
                return;
            incoming = mine->queue.front();
            mine->queue.pop_front();
        }
        runTask(incoming);
    }
}

// Makes an object with a temporary id, with no access to the store. Its row and its key come with
// the save, or the key earlier through obtainPermanentIDsForObjects(). An unknown entity gives
// null.
ManagedObject *Context::insertNewObject(const QString &entityName)
{
    const EntityInfo *info = d->cd()->info(entityName);
    if (!info) {
        qCWarning(lcStore, "store: no entity %s", qPrintable(entityName));
        return nullptr;
    }
    auto *o = d->create(info, ObjectID(entityName, ++s_tempCounter, true));
    auto *s = stateOf(o);
    s->inserted = true;
    // There is nothing stored to read, so the values and the collections count as complete from
    // the start.
    s->loaded = true;
    s->setAllToManyLoaded(true);
    // The defaults get no dirty marks and need none, since an insert writes every column.
    for (const auto &[i, v] : info->defaults)
        s->values()[i] = v;
    d->inserted.insert(o);
    return o;
}

// Null and objects of another context are ignored.
void Context::deleteObject(ManagedObject *object)
{
    if (object && object->managedObjectContext() == this)
        d->deleteObject(object);
}

// Gives the one object this context has for the id, making an unloaded one if needed. It does not
// ask whether the row exists; existingObjectWithID() does that for an object not loaded yet.
ManagedObject *Context::objectWithID(const ObjectID &id)
{
    if (id.isNull())
        return nullptr;
    const EntityInfo *info = d->cd()->info(id.entityName());
    if (!info)
        return nullptr;
    if (auto *o = d->map.value(info, id.primaryKey(), id.isTemporaryID()))
        return o;
    return d->create(info, id);
}

ManagedObject *Context::existingObjectWithID(const ObjectID &id, StoreError *error)
{
    ManagedObject *o = objectWithID(id);
    if (!o) {
        if (error)
            *error = makeError(133000, QStringLiteral("No object for %1").arg(id.toString()));
        return nullptr;
    }
    auto *s = stateOf(o);
    // A new object exists by being here, though the store has no row for it.
    if (s->inserted)
        return o;
    // If there is no row, the object just made or found is forgotten, so no empty shell stays
    // registered under the id.
    if (!s->loaded && !d->fault(o)) {
        d->forget(o);
        if (error)
            *error = makeError(133000, QStringLiteral("The object %1 no longer exists").arg(id.toString()));
        return nullptr;
    }
    if (s->invalid) {
        if (error)
            *error = makeError(133000, QStringLiteral("The object %1 no longer exists").arg(id.toString()));
        return nullptr;
    }
    return o;
}

// Gives new objects their final ids before they are saved, in a short write transaction of its
// own. The objects remain unsaved inserts. Objects that are null, already permanent or not
// inserted here are passed over, and if none is left the call succeeds without touching the store.
bool Context::obtainPermanentIDsForObjects(const QList<ManagedObject *> &objects, StoreError *error)
{
    StoreError local;
    StoreError *e = error ? error : &local;
    QHash<const EntityInfo *, int> counts;
    QList<ManagedObject *> todo;
    for (auto *o : objects)
        if (o && o->objectID().isTemporaryID() && stateOf(o)->inserted) {
            counts[stateOf(o)->info]++;
            todo << o;
        }
    if (todo.isEmpty())
        return true;
    // The keys come from the store, and a child context writes to its parent instead.
    if (d->parent) {
        *e = makeError(134060, QStringLiteral("A child context cannot reserve ids"));
        return false;
    }
    QString err;
    d->endReadTransaction();
    if (!d->database(&err) || !d->db.exec(QStringLiteral("BEGIN IMMEDIATE"), &err)) {
        *e = makeError(1, err);
        return false;
    }
    QHash<const EntityInfo *, qint64> next;
    if (!d->allocatePks(counts, &next, &err) || !d->db.exec(QStringLiteral("COMMIT"), &err)) {
        d->db.exec(QStringLiteral("ROLLBACK"));
        *e = makeError(1, err);
        return false;
    }
    for (auto *o : std::as_const(todo)) {
        const EntityInfo *info = stateOf(o)->info;
        // Unregister, change the id, register again: the map finds an object by its id.
        d->unregisterObject(o);
        o->m_id = ObjectID(info->desc->name, next[info]++, false);
        d->registerObject(o);
        // The counter in the store has moved on, so if the object is dropped before a save, its
        // key is simply left unused.
        stateOf(o)->permanentReserved = true;
    }
    return true;
}

// Rows of a fetch; pending changes of this context take part when asked.
static bool runFetch(ContextPrivate *d, const FetchRequest &req, QList<ManagedObject *> *out,
                     StoreError *error)
{
    const EntityInfo *info = d->cd()->info(req.entityName);
    if (!info) {
        *error = makeError(134020, QStringLiteral("No entity %1").arg(req.entityName));
        return false;
    }
    // Deleted objects are asked for too: their rows are still stored, so the result of the SQL has
    // to be corrected for them.
    const QList<ManagedObject *> pending =
        req.includesPendingChanges ? d->pendingOf(info, false) : QList<ManagedObject *>();
    const SqlQuery q = buildQuery(d->cd(), info, req.predicate, req.sortDescriptors);
    if (!q.error.isEmpty()) {
        *error = makeError(134020, q.error);
        return false;
    }
    QString err;
    Db *db = d->readDatabase(&err);
    if (!db) {
        *error = makeError(1, err);
        return false;
    }
    // Some properties only: the key and those columns; objects not loaded yet hold just these.
    QList<int> partial;
    quint64 partialMask = 0;
    QString selectList = info->selectListT0;
    const auto &attributes = info->desc->attributes;
    // The mask has one bit per attribute, so entities with more than 64 are read as whole rows.
    if (!req.propertiesToFetch.isEmpty() && attributes.size() <= 64) {
        QStringList columns{QStringLiteral("t0._pk")};
        for (const QString &name : req.propertiesToFetch) {
            const int ai = info->attrIndex.value(name, -1);
            if (ai < 0) { // not an attribute: the whole rows
                partial.clear();
                break;
            }
            partial << ai;
            // Attributes 0 and 3 give the mask 9, which is 1 + 8.
            partialMask |= quint64(1) << ai;
            columns << QLatin1String("t0.") + quoteIdent(name);
        }
        if (!partial.isEmpty())
            selectList = columns.join(QLatin1String(", "));
    }
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(selectList, q.from);
    if (!q.where.isEmpty())
        sql += QLatin1String(" WHERE ") + q.where;
    sql += QLatin1String(" ORDER BY ") + q.orderBy;
    // With pending changes a limit in SQL would count rows that those changes take out or move.
    // Offset and limit are then applied at the very end, in memory.
    const bool limitInSql = pending.isEmpty();
    // SQLite allows an OFFSET only after a LIMIT, and a limit of -1 means none.
    if (limitInSql && (req.fetchLimit > 0 || req.fetchOffset > 0))
        sql += QStringLiteral(" LIMIT %1 OFFSET %2")
                   .arg(req.fetchLimit > 0 ? req.fetchLimit : -1)
                   .arg(req.fetchOffset);
    auto *st = db->prepare(sql, &err);
    if (!st) {
        *error = makeError(134020, err);
        return false;
    }
    for (int i = 0; i < q.params.size(); ++i)
        bindValue(st, i + 1, q.params[i]);
    const QString entity = info->desc->name;
    int rc;
    const auto fill = [&](ManagedObject *o) {
        if (partial.isEmpty()) {
            d->fillFromRow(o, st, 0);
            return;
        }
        auto *s = stateOf(o);
        // After a partial fill `loaded` stays false, and `present` tells which attributes hold a
        // value. Column 0 is the key, so the attributes start at 1.
        for (int c = 0; c < partial.size(); ++c)
            if (!s->dirtyAttr()[partial[c]])
                s->values()[partial[c]] = storedColumn(st, c + 1, attributes[partial[c]].type);
        s->present |= partialMask;
    };
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const qint64 pk = sqlite3_column_int64(st, 0);
        ManagedObject *o = d->map.value(info, pk, false);
        if (!o) {
            o = d->create(info, ObjectID(entity, pk, false));
            fill(o);
        } else {
            auto *s = stateOf(o);
            if (s->deleted || (!pending.isEmpty() && s->hasChanges()))
                continue; // judged in memory below
            // An object that is already loaded keeps its values, even if the row has changed
            // since; a merge or a refresh makes it read again.
            if (!s->loaded)
                fill(o);
        }
        out->append(o);
    }
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) {
        *error = makeError(db->lastCode(), db->lastError());
        return false;
    }
    if (pending.isEmpty())
        return true;
    // New and changed objects are judged by the predicate on their current values. A changed
    // object whose row matched was passed over above, so it is not added twice.
    for (auto *o : pending) {
        auto *s = stateOf(o);
        if (s->deleted || s->invalid)
            continue;
        if (req.predicate.evaluate(o))
            out->append(o);
    }
    QList<QPair<QVariantList, ManagedObject *>> keyed;
    keyed.reserve(out->size());
    for (auto *o : std::as_const(*out)) {
        QVariantList k;
        for (const auto &s : req.sortDescriptors)
            k << sortValue(o, s);
        keyed.append({k, o});
    }
    // Equal sort values are settled by the id, stored objects before new ones and then by key, so
    // the order does not depend on how the objects were gathered.
    std::stable_sort(keyed.begin(), keyed.end(), [&](const auto &a, const auto &b) {
        for (int i = 0; i < req.sortDescriptors.size(); ++i) {
            const int c = compareForSort(a.first[i], b.first[i]);
            if (c != 0)
                return req.sortDescriptors[i].ascending ? c < 0 : c > 0;
        }
        const ObjectID &x = a.second->objectID(), &y = b.second->objectID();
        if (x.isTemporaryID() != y.isTemporaryID())
            return !x.isTemporaryID();
        return x.primaryKey() < y.primaryKey();
    });
    out->clear();
    // A negative offset counts as 0. With offset 1 and limit 2, five sorted objects give those at
    // 1 and 2.
    const int from = qMax(0, req.fetchOffset);
    for (int i = from; i < keyed.size(); ++i) {
        if (req.fetchLimit > 0 && out->size() >= req.fetchLimit)
            break;
        out->append(keyed[i].second);
    }
    return true;
}

QList<ManagedObject *> Context::executeFetchRequest(const FetchRequest &request, StoreError *error)
{
    StoreError local;
    QList<ManagedObject *> out;
    // Inside a saveAfter() that has been given up, fetching fails as well, so an update that reads
    // much can end early.
    if (d->writeAbandoned()) {
        *(error ? error : &local) = abandonedError();
        return {};
    }
    if (!runFetch(d.get(), request, &out, error ? error : &local))
        return {};
    return out;
}

// The statement of a request's rows in the store (its predicate, order and range), selecting
// `columns`, then the value of each of `extraKeyPaths`, with its values bound; nullptr (and the
// error) when it cannot be made.
static sqlite3_stmt *selectFromStore(ContextPrivate *d, const EntityInfo *info, const FetchRequest &request,
                                     QStringList columns, QString *err, const QStringList &extraKeyPaths = {})
{
    QStringList extra;
    const SqlQuery q =
        buildQuery(d->cd(), info, request.predicate, request.sortDescriptors, extraKeyPaths, &extra);
    *err = q.error;
    // The extra expressions follow the caller's columns; fetchValues() works out its column places
    // from that.
    columns << extra;
    Db *db = err->isEmpty() ? d->readDatabase(err) : nullptr;
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(columns.join(QLatin1String(", ")), q.from);
    if (!q.where.isEmpty())
        sql += QLatin1String(" WHERE ") + q.where;
    sql += QLatin1String(" ORDER BY ") + q.orderBy;
    if (request.fetchLimit > 0 || request.fetchOffset > 0)
        sql += QStringLiteral(" LIMIT %1 OFFSET %2")
                   .arg(request.fetchLimit > 0 ? request.fetchLimit : -1)
                   .arg(request.fetchOffset);
    auto *st = db ? db->prepare(sql, err) : nullptr;
    if (!st)
        return nullptr;
    for (int i = 0; i < q.params.size(); ++i)
        bindValue(st, i + 1, q.params[i]);
    return st;
}

// Without pending changes the ids are read directly and no objects are made. Otherwise, and for an
// unknown entity, the full fetch does the work and reports the error.
QList<ObjectID> Context::fetchObjectIDs(const FetchRequest &request, StoreError *error)
{
    QList<ObjectID> ids;
    const EntityInfo *info = d->cd()->info(request.entityName);
    if (info && (!request.includesPendingChanges || d->pendingOf(info, false).isEmpty())) {
        QString err;
        auto *st = selectFromStore(d.get(), info, request, {QStringLiteral("t0._pk")}, &err);
        if (!st) {
            if (error)
                *error = makeError(134020, err);
            return {};
        }
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            ids << ObjectID(request.entityName, sqlite3_column_int64(st, 0), false);
        // A step can fail where the prepare did not (the schema changed under a kept statement).
        const int code = sqlite3_extended_errcode(sqlite3_db_handle(st));
        const QString message = QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(st)));
        sqlite3_reset(st);
        if (rc != SQLITE_DONE) {
            if (error)
                *error = makeError(code, message);
            return {};
        }
        return ids;
    }
    for (auto *o : executeFetchRequest(request, error))
        ids << o->objectID();
    return ids;
}

// The attribute a path of to-one relationships ends in ("file_movie.title", or an attribute of
// `info` itself), and in *at the entity that has it; nullptr when the path leads to none.
static const AttributeDescription *attributeAtPath(const EntityInfo *info, const QStringList &steps,
                                                   const EntityInfo **at)
{
    // Follows each step but the last, which must be to-one; a to-many or unknown step makes `info`
    // null and ends the walk. A path of one step skips the loop.
    for (int i = 0; info && i + 1 < steps.size(); ++i) {
        const int ri = info->relIndex.value(steps.at(i), -1);
        info = ri >= 0 && !info->desc->relationships[ri].toMany ? info->relDest[ri] : nullptr;
    }
    const int ai = info ? info->attrIndex.value(steps.last(), -1) : -1;
    *at = info;
    return ai >= 0 ? &info->desc->attributes[ai] : nullptr;
}

// Reads plain values without making objects: each row holds the key and then one value per entry
// of `keys`. It looks at the store alone, so unsaved changes of this context do not show, whatever
// the request says about them.
QList<QVariantList> Context::fetchValues(const FetchRequest &request, const QStringList &keys,
                                         StoreError *error)
{
    StoreError local;
    StoreError *e = error ? error : &local;
    if (d->writeAbandoned()) {
        *e = abandonedError();
        return {};
    }
    const EntityInfo *info = d->cd()->info(request.entityName);
    if (!info) {
        *e = makeError(134020, QStringLiteral("No entity %1").arg(request.entityName));
        return {};
    }
    static const QLatin1String countSuffix(".@count");
    QStringList columns{QStringLiteral("t0._pk")};
    QStringList extras; // the counts and the key paths through to-one relationships, read after the columns
    // Per key: the attribute whose value it reads (null for a related row's key or a count), and its column.
    std::vector<const AttributeDescription *> attrs;
    std::vector<int> places;
    for (const QString &key : keys) {
        if (key.endsWith(countSuffix)) {
            const QString relationship = key.chopped(countSuffix.size());
            if (info->relIndex.value(relationship, -1) < 0) {
                *e = makeError(
                    134020,
                    QStringLiteral("%1 has no relationship %2").arg(request.entityName, relationship));
                return {};
            }
            attrs.push_back(nullptr);
            // The extras come after all the plain columns, whose number is not known yet. Until
            // then the n-th extra, from 0, is noted as -1 - n, which cannot be mistaken for a real
            // column.
            places.push_back(-1 - int(extras.size()));
            extras << key;
            continue;
        }
        if (key.contains(
                QLatin1Char('.'))) { // an attribute of a row a to-one path leads to (nil without one)
            const EntityInfo *at = nullptr;
            const AttributeDescription *attr = attributeAtPath(info, key.split(QLatin1Char('.')), &at);
            if (!attr) {
                *e = makeError(134020, QStringLiteral("%1 has no to-one key path %2 to an attribute")
                                           .arg(request.entityName, key));
                return {};
            }
            attrs.push_back(attr);
            places.push_back(-1 - int(extras.size()));
            extras << key;
            continue;
        }
        const int ai = info->attrIndex.value(key, -1);
        const int ri = info->relIndex.value(key, -1);
        // A plain key has to be a column of the row, so a to-many relationship is refused here;
        // its count can be asked for with ".@count".
        if (ai < 0 && (ri < 0 || info->desc->relationships[ri].toMany)) {
            *e = makeError(
                134020,
                QStringLiteral("%1 has no attribute or to-one relationship %2").arg(request.entityName, key));
            return {};
        }
        attrs.push_back(ai >= 0 ? &info->desc->attributes[ai] : nullptr);
        places.push_back(int(columns.size()));
        columns << QLatin1String("t0.") + quoteIdent(key);
    }
    // For the keys title, tags.@count and year there are three plain columns with the key. The
    // count was noted as -1 and becomes 3 - 1 + 1 = 3, the first column after them.
    for (int &place : places)
        if (place < 0)
            place = int(columns.size()) - 1 - place;
    QString err;
    auto *st = selectFromStore(d.get(), info, request, columns, &err, extras);
    if (!st) {
        *e = makeError(134020, err);
        return {};
    }
    QList<QVariantList> rows;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        QVariantList row;
        row.reserve(qsizetype(attrs.size()) + 1);
        row << QVariant::fromValue<qint64>(sqlite3_column_int64(st, 0));
        for (size_t i = 0; i < attrs.size(); ++i) {
            const int col = places[i];
            // An entry without an attribute is a foreign key or a count, read as an integer; NULL
            // gives an invalid value.
            if (attrs[i])
                row << storedColumn(st, col, attrs[i]->type);
            else if (sqlite3_column_type(st, col) == SQLITE_NULL)
                row << QVariant();
            else
                row << QVariant::fromValue<qint64>(sqlite3_column_int64(st, col));
        }
        rows << row;
    }
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) {
        *e = makeError(d->db.lastCode(), d->db.lastError());
        return {};
    }
    return rows;
}

// Where `bytes`, a head of a longer UTF-8 text, ends on a whole character: an incomplete sequence
// at its end is left out.
static qsizetype wholeCharactersEnd(const QByteArray &bytes)
{
    // Steps back over at most three continuation bytes to the lead byte, which tells how long the
    // sequence should be. For 61 C3 the lead C3 asks for two bytes and one is there, so the end is
    // 1; for 61 C3 A9 the sequence is complete and the end is 3.
    qsizetype start = bytes.size();
    while (start > 0 && bytes.size() - start < 3 && (uchar(bytes.at(start - 1)) & 0xC0) == 0x80)
        --start;
    if (start == 0)
        return bytes.size();
    const uchar lead = uchar(bytes.at(start - 1));
    const qsizetype length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 4;
    return start - 1 + length > bytes.size() ? start - 1 : bytes.size();
}

// The first `maxBytes` bytes (or all) of the text in `column` of the row `rowid` of `table`, read
// through a blob handle, which reads only the pages those bytes lie on. False (and the error) when
// it could not be read.
static bool readTextHead(sqlite3 *db, const QString &table, const QString &column, qint64 rowid,
                         qsizetype maxBytes, Context::TextHead *head, QString *err)
{
    sqlite3_blob *blob = nullptr;
    // Closes the handle on every way out. Closing a null handle does nothing, so a failed open is
    // covered.
    const auto close = qScopeGuard([&blob] { sqlite3_blob_close(blob); });
    // A blob handle addresses its row by rowid, so the key passed in has to be the table's rowid.
    if (sqlite3_blob_open(db, "main", table.toUtf8().constData(), column.toUtf8().constData(), rowid, 0,
                          &blob) != SQLITE_OK) {
        *err = QString::fromUtf8(sqlite3_errmsg(db));
        return false;
    }
    const int size = sqlite3_blob_bytes(blob);
    const int read = int(std::min<qsizetype>(size, maxBytes));
    QByteArray bytes(read, Qt::Uninitialized);
    if (read > 0 && sqlite3_blob_read(blob, bytes.data(), read, 0) != SQLITE_OK) {
        *err = QString::fromUtf8(sqlite3_errmsg(db));
        return false;
    }
    // Judged by the bytes, before the trimming below makes the text shorter still.
    head->cut = read < size;
    if (head->cut)
        bytes.truncate(wholeCharactersEnd(bytes));
    head->text = QString::fromUtf8(bytes);
    return true;
}

// Reads the beginnings of long texts without loading them whole. One query finds, for each key,
// the row that holds the text and the type of the value; readTextHead() then reads the first bytes
// from that row. A temporary id and a row that no longer exists give an empty list without an
// error, otherwise there is one head per key.
QList<Context::TextHead> Context::fetchTextHeads(const ObjectID &id, const QStringList &keys,
                                                 qsizetype characters, StoreError *error)
{
    StoreError local;
    StoreError *e = error ? error : &local;
    if (d->writeAbandoned()) {
        *e = abandonedError();
        return {};
    }
    const EntityInfo *info = id.isNull() ? nullptr : d->cd()->info(id.entityName());
    if (!info) {
        *e = makeError(134020, QStringLiteral("No entity %1").arg(id.entityName()));
        return {};
    }
    if (id.isTemporaryID())
        return {};
    // Per key: the table and column holding its text; the query reads, per key, the key of the row
    // holding it and its type, which SQLite answers without reading the value.
    std::vector<std::pair<QString, QString>> held;
    QStringList paths;
    for (const QString &key : keys) {
        const QStringList steps = key.split(QLatin1Char('.'));
        const EntityInfo *at = nullptr;
        const AttributeDescription *attr = attributeAtPath(info, steps, &at);
        if (!attr || attr->type != AttributeType::String) {
            *e = makeError(
                134020,
                QStringLiteral("%1 has no to-one key path %2 to a text attribute").arg(id.entityName(), key));
            return {};
        }
        // Each key adds two paths, one to the row and one to the value: "file_movie.title" gives
        // "file_movie" and "file_movie.title", and a plain "title" gives "self" and "title".
        held.emplace_back(at->desc->name, attr->name);
        paths << (steps.size() > 1 ? QStringList(steps.mid(0, steps.size() - 1)).join(QLatin1Char('.'))
                                   : QStringLiteral("self"))
              << key;
    }
    QStringList exprs;
    const SqlQuery q =
        buildQuery(d->cd(), info, Predicate::format(QStringLiteral("self == %@"), {QVariant::fromValue(id)}),
                   {}, paths, &exprs);
    QString err = q.error;
    QStringList columns{QStringLiteral("t0._pk")};
    // After the object's own key come two columns per entry: for entry i the row's key is column 1
    // + 2i and the type is 2 + 2i.
    for (qsizetype i = 0; i + 1 < exprs.size(); i += 2)
        columns << exprs.at(i) << QStringLiteral("typeof(%1)").arg(exprs.at(i + 1));
    Db *db = err.isEmpty() ? d->readDatabase(&err) : nullptr;
    sqlite3_stmt *st = db ? db->prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                                            .arg(columns.join(QLatin1String(", ")), q.from, q.where),
                                        &err)
                          : nullptr;
    if (!st) {
        *e = makeError(134020, err);
        return {};
    }
    // The key and the texts are read in one read transaction, so that no save comes between.
    const bool ownTransaction =
        sqlite3_get_autocommit(db->handle()) && db->exec(QStringLiteral("BEGIN"), &err);
    // Ends only a transaction begun here. One opened by readDatabase() or saveAfter() is left to
    // its own end.
    const auto end = qScopeGuard([db, ownTransaction] {
        if (ownTransaction)
            db->exec(QStringLiteral("COMMIT"));
    });
    for (int i = 0; i < q.params.size(); ++i)
        bindValue(st, i + 1, q.params[i]);
    const int rc = sqlite3_step(st);
    // The type is copied into a QByteArray, because the text SQLite returns is no longer valid
    // after the reset.
    std::vector<std::pair<qint64, QByteArray>> rows; // per key: the row holding it, and its type
    if (rc == SQLITE_ROW)
        for (int i = 0; i < int(held.size()); ++i)
            rows.emplace_back(sqlite3_column_int64(st, 1 + 2 * i),
                              reinterpret_cast<const char *>(sqlite3_column_text(st, 2 + 2 * i)));
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        err = db->lastError();
    sqlite3_reset(st);
    if (!err.isEmpty()) {
        *e = makeError(db->lastCode(), err);
        return {};
    }
    QList<TextHead> heads;
    // Each UTF-16 unit takes at most 3 bytes, and a last character cut short (at most 3 bytes) is
    // left out: so many bytes hold at least `characters` + 1 units.
    const qsizetype maxBytes = (std::max<qsizetype>(characters, 0) + 2) * 3;
    // For 10 characters maxBytes is 36. Leaving out a cut character of up to 3 bytes still leaves
    // 33, enough for 11 units. A null value, including that of a missing related row, gives an
    // empty head, which keeps the heads in step with `keys`.
    for (size_t i = 0; i < rows.size(); ++i) {
        TextHead head;
        const QByteArray &type = rows[i].second;
        if (type == "text" || type == "blob") {
            if (!readTextHead(db->handle(), held[i].first, held[i].second, rows[i].first, maxBytes, &head,
                              &err)) {
                *e = makeError(134020, QStringLiteral("The text %1 of %2 could not be read: %3")
                                           .arg(keys.at(qsizetype(i)), id.entityName(), err));
                qCWarning(lcStore, "store: %s", qPrintable(e->description));
                return {};
            }
        } else if (type != "null") {
            *e = makeError(134020, QStringLiteral("The value %1 of %2 is not a text")
                                       .arg(keys.at(qsizetype(i)), id.entityName()));
            qCWarning(lcStore, "store: %s", qPrintable(e->description));
            return {};
        }
        heads << head;
    }
    return heads;
}

// Adds what `from` changed to `into`, one entry per object.
static void mergeNote(SaveNotification &into, const SaveNotification &from)
{
    // Only updates are merged, as updateValues() records nothing else. An object named in both
    // gets the union of its keys: title with title and year gives title and year.
    for (const ObjectID &id : from.updated) {
        auto keys = into.updatedKeys.find(id);
        if (keys == into.updatedKeys.end()) {
            into.updated << id;
            into.updatedKeys.insert(id, from.updatedKeys.value(id));
            continue;
        }
        for (const QString &key : from.updatedKeys.value(id))
            if (!keys->contains(key))
                keys->append(key);
    }
}

// Writes attribute values straight to the rows without making objects or marking changes. Inside
// saveAfter() it joins the open transaction; otherwise it runs one of its own, so either all the
// rows are written or none.
bool Context::updateValues(const QString &entityName, const QStringList &keys, const QList<RowValues> &rows,
                           StoreError *error)
{
    StoreError local;
    StoreError *e = error ? error : &local;
    const EntityInfo *info = d->cd()->info(entityName);
    if (!info) {
        *e = makeError(134020, QStringLiteral("No entity %1").arg(entityName));
        return false;
    }
    if (d->parent) {
        *e = makeError(134060, QStringLiteral("A child context cannot write to the store"));
        return false;
    }
    std::vector<int> attributes;
    QStringList sets;
    for (const QString &key : keys) {
        const int ai = info->attrIndex.value(key, -1);
        if (ai < 0) {
            *e = makeError(134020, QStringLiteral("%1 has no attribute %2").arg(entityName, key));
            return false;
        }
        attributes.push_back(ai);
        sets << quoteIdent(key) + QLatin1String(" = ?");
    }
    // The keys and the row sizes are checked before a transaction is opened, so a malformed call
    // writes nothing.
    for (const RowValues &row : rows)
        if (row.values.size() != keys.size()) {
            *e = makeError(
                134020,
                QStringLiteral("A row has %1 values for %2 keys").arg(row.values.size()).arg(keys.size()));
            return false;
        }
    if (rows.isEmpty() || keys.isEmpty())
        return true;
    QString err;
    const bool ownTransaction = !d->inSaveAfter;
    if (ownTransaction) {
        d->endReadTransaction();
        if (!d->database(&err) || !d->db.exec(QStringLiteral("BEGIN IMMEDIATE"), &err)) {
            *e = makeError(1, QStringLiteral("The store is busy: %1").arg(err));
            return false;
        }
    }
    // Inside saveAfter() the transaction is not rolled back here: the update function sees the
    // false result, and by returning false itself it makes saveAfter() roll back.
    auto fail = [&](const QString &what) {
        if (ownTransaction)
            d->db.exec(QStringLiteral("ROLLBACK"));
        *e = makeError(134030, QStringLiteral("The changes could not be saved: %1").arg(what));
        return false;
    };
    auto *st = d->db.prepare(
        QStringLiteral("UPDATE %1 SET %2 WHERE _pk = ?").arg(info->table, sets.join(QLatin1String(", "))),
        &err);
    if (!st)
        return fail(err);
    SaveNotification note;
    note.updated.reserve(rows.size());
    for (const RowValues &row : rows) {
        if (d->writeAbandoned())
            return fail(abandonedWrite());
        int col = 1;
        for (size_t i = 0; i < attributes.size(); ++i)
            bindValue(st, col++,
                      canonical(row.values[qsizetype(i)], info->desc->attributes[attributes[i]].type));
        sqlite3_bind_int64(st, col, row.primaryKey);
        if (!step(d->db, st, &err))
            return fail(err);
        if (sqlite3_changes(d->db.handle()) == 0)
            continue; // the row is gone
        const ObjectID id(info->desc->name, row.primaryKey, false);
        note.updated << id;
        note.updatedKeys.insert(id, keys);
        // A loaded object reads its row again on next use; its own unsaved changes stay.
        if (ManagedObject *o = d->map.value(info, row.primaryKey, false)) {
            stateOf(o)->loaded = false;
            stateOf(o)->present = 0;
        }
    }
    // The outer transaction may still be rolled back, so nothing is announced yet. The note waits
    // in directNote until saveAfter() or save() has committed.
    if (!ownTransaction) {
        mergeNote(d->directNote, note);
        return true;
    }
    if (!d->db.exec(QStringLiteral("COMMIT"), &err))
        return fail(err);
    // Announced after the COMMIT, so listeners that read the store find the new values. If no row
    // matched, there is nothing to tell.
    if (!note.isEmpty()) {
        emit didSave(note);
        emit d->coordinator->contextDidSave(this, note);
    }
    return true;
}

// Returns -1 on failure. With pending changes the objects are fetched and counted, because SQL
// cannot see those changes.
int Context::countForFetchRequest(const FetchRequest &request, StoreError *error)
{
    StoreError local;
    StoreError *e = error ? error : &local;
    const EntityInfo *info = d->cd()->info(request.entityName);
    if (!info) {
        *e = makeError(134020, QStringLiteral("No entity %1").arg(request.entityName));
        return -1;
    }
    if (request.includesPendingChanges && !d->pendingOf(info, false).isEmpty()) {
        QList<ManagedObject *> out;
        return runFetch(d.get(), request, &out, e) ? int(out.size()) : -1;
    }
    const SqlQuery q = buildQuery(d->cd(), info, request.predicate, {});
    QString err = q.error;
    Db *db = err.isEmpty() ? d->readDatabase(&err) : nullptr;
    QString sql = QStringLiteral("SELECT count(*) FROM %1").arg(q.from);
    if (!q.where.isEmpty())
        sql += QLatin1String(" WHERE ") + q.where;
    auto *st = db ? db->prepare(sql, &err) : nullptr;
    if (!st) {
        *e = makeError(134020, err);
        return -1;
    }
    for (int i = 0; i < q.params.size(); ++i)
        bindValue(st, i + 1, q.params[i]);
    qint64 n = -1;
    if (sqlite3_step(st) == SQLITE_ROW)
        n = sqlite3_column_int64(st, 0);
    else
        *e = makeError(db->lastCode(), db->lastError());
    sqlite3_reset(st);
    if (n < 0)
        return -1;
    // The offset and limit are applied to the number, since LIMIT would act on the single result
    // row. Ten rows with offset 4 and limit 5 give 6, then 5.
    n = qMax<qint64>(0, n - request.fetchOffset);
    if (request.fetchLimit > 0)
        n = qMin<qint64>(n, request.fetchLimit);
    return int(n);
}

// Tells whether the request's statement can be made and started against the store, for a caller
// that wants the error without the rows.
bool Context::canRead(const FetchRequest &request, StoreError *error)
{
    StoreError local;
    StoreError *e = error ? error : &local;
    const EntityInfo *info = d->cd()->info(request.entityName);
    if (!info) {
        *e = makeError(134020, QStringLiteral("No entity %1").arg(request.entityName));
        return false;
    }
    const SqlQuery q = buildQuery(d->cd(), info, request.predicate, {});
    QString err = q.error;
    Db *db = err.isEmpty() ? d->readDatabase(&err) : nullptr;
    QString sql = QStringLiteral("SELECT 1 FROM %1").arg(q.from);
    if (!q.where.isEmpty())
        sql += QLatin1String(" WHERE ") + q.where;
    // A limit of 0 ends the statement before its first row: it is made against the store's schema
    // as it stands, and reads nothing.
    sql += QLatin1String(" LIMIT 0");
    auto *st = db ? db->prepare(sql, &err) : nullptr;
    if (!st) {
        *e = makeError(134020, err);
        return false;
    }
    for (int i = 0; i < q.params.size(); ++i)
        bindValue(st, i + 1, q.params[i]);
    const bool done = sqlite3_step(st) == SQLITE_DONE;
    if (!done)
        *e = makeError(db->lastCode(), db->lastError());
    sqlite3_reset(st);
    return done;
}

// Lists the different values of an attribute, in the order in which they first occur. With pending
// changes that is worked out in memory over the fetched objects, otherwise by a query grouped by
// the value.
QVariantList Context::fetchDistinctValues(const FetchRequest &request, const QString &keyPath,
                                          StoreError *error)
{
    QVariantList out;
    StoreError local;
    StoreError *e = error ? error : &local;
    QList<ManagedObject *> rows;
    const EntityInfo *info = d->cd()->info(request.entityName);
    if (!info) {
        *e = makeError(134020, QStringLiteral("No entity %1").arg(request.entityName));
        return {};
    }
    // The attribute type at the end of the key path, for converting the stored values.
    const EntityInfo *walk = info;
    const QStringList steps = keyPath.split(QLatin1Char('.'));
    for (int i = 0; i < steps.size() - 1 && walk; ++i) {
        const int ri = walk->relIndex.value(steps[i], -1);
        walk = ri < 0 ? nullptr : walk->relDest[ri];
    }
    const AttributeDescription *attr = walk ? walk->desc->attributeNamed(steps.last()) : nullptr;
    if (!attr) {
        *e = makeError(134020, QStringLiteral("%1 is not an attribute key path").arg(keyPath));
        return {};
    }
    if (request.includesPendingChanges && !d->pendingOf(info, false).isEmpty()) {
        if (!runFetch(d.get(), request, &rows, e))
            return {};
        QSet<QString> seen;
        for (auto *o : std::as_const(rows)) {
            const QVariant v = o->valueForKeyPath(keyPath);
            // The type is part of the key, so that the number 1 and the text "1" stay two values.
            // Nil has a key of its own, distinct from that of an empty text.
            const QString k =
                v.isValid() ? v.toString() + QLatin1Char('|') + QString::number(v.typeId()) : QString();
            if (!seen.contains(k)) {
                seen.insert(k);
                out << v;
            }
        }
        return out;
    }
    QStringList exprs;
    const SqlQuery q =
        buildQuery(d->cd(), info, request.predicate, request.sortDescriptors, {keyPath}, &exprs);
    const QString expr = exprs.value(0);
    QString err = q.error;
    Db *db = err.isEmpty() ? d->readDatabase(&err) : nullptr;
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(expr, q.from);
    if (!q.where.isEmpty())
        sql += QLatin1String(" WHERE ") + q.where;
    // Grouping gives one row per value, and the smallest key in the group sets its place: for the
    // rows 1 b, 2 a, 3 b the result is b, a.
    sql += QStringLiteral(" GROUP BY %1 ORDER BY min(t0._pk)").arg(expr);
    auto *st = db ? db->prepare(sql, &err) : nullptr;
    if (!st) {
        *e = makeError(134020, err);
        return {};
    }
    for (int i = 0; i < q.params.size(); ++i)
        bindValue(st, i + 1, q.params[i]);
    while (sqlite3_step(st) == SQLITE_ROW)
        out << storedColumn(st, 0, attr->type);
    sqlite3_reset(st);
    return out;
}

// An object that was inserted and deleted again is in none of the three sets, so by itself it does
// not count as a change.
bool Context::hasChanges() const
{
    return !d->inserted.isEmpty() || !d->updated.isEmpty() || !d->deleted.isEmpty();
}

QSet<ManagedObject *> Context::insertedObjects() const
{
    return d->inserted.toSet();
}

QSet<ManagedObject *> Context::updatedObjects() const
{
    return d->updated;
}

QSet<ManagedObject *> Context::deletedObjects() const
{
    return d->deleted;
}

// Includes objects that are registered but not loaded yet.
QSet<ManagedObject *> Context::registeredObjects() const
{
    QSet<ManagedObject *> out;
    d->map.forEach([&out](ManagedObject *o) { out.insert(o); });
    return out;
}

// Without changes this succeeds at once and emits nothing. A failed save keeps the changes and
// emits saveFailed().
bool Context::save(StoreError *error)
{
    if (!hasChanges())
        return true;
    StoreError local;
    StoreError *e = error ? error : &local;
    SaveNotification note;
    if (d->parent) {
        // The ids are collected first, because saveToParent() ends by clearing the change sets.
        QList<ObjectID> ins, upd, del;
        for (auto *o : std::as_const(d->inserted))
            ins << o->objectID();
        for (auto *o : std::as_const(d->updated))
            upd << o->objectID();
        for (auto *o : std::as_const(d->deleted))
            del << o->objectID();
        d->saveToParent(e);
        note.inserted = ins;
        note.updated = upd;
        note.deleted = del;
        // Only this context's own signal is sent. Nothing has reached the store, so the
        // coordinator's listeners are not told.
        emit didSave(note);
        return true;
    }
    if (!d->saveToStore(e)) {
        emit saveFailed(*e);
        return false;
    }
    note = d->lastNote;
    if (d->inSaveAfter) { // what updateValues() wrote in the same transaction
        mergeNote(note, d->directNote);
        d->directNote = SaveNotification();
    }
    // By now the transaction is committed. This context's listeners hear of it first, then the
    // coordinator's.
    emit didSave(note);
    emit d->coordinator->contextDidSave(this, note);
    return true;
}

bool Context::saveAfter(const std::function<bool()> &update, StoreError *error)
{
    return saveAfter(update, std::function<bool()>(), error);
}

// Takes the write lock, runs `update` and saves, all in one transaction, so no other connection
// can write between what `update` reads and what it stores. In a child context there is no
// transaction and it is simply an update followed by a save.
bool Context::saveAfter(const std::function<bool()> &update, const std::function<bool()> &abandoned,
                        StoreError *error)
{
    StoreError local;
    StoreError *e = error ? error : &local;
    if (d->parent)
        return update() && save(e);
    // Asked before the write lock is requested, so a write already given up does not wait for it.
    if (abandoned && abandoned()) {
        *e = abandonedError();
        return false;
    }
    QString err;
    d->endReadTransaction();
    if (!d->database(&err) || !d->db.exec(QStringLiteral("BEGIN IMMEDIATE"), &err)) {
        *e = makeError(1, QStringLiteral("The store is busy: %1").arg(err));
        return false;
    }
    d->inSaveAfter = true;
    d->directNote = SaveNotification();
    // This points at the caller's function, which lives only as long as the call; the guard below
    // clears it on every way out.
    d->abandoned = abandoned ? &abandoned : nullptr;
    const auto leave = qScopeGuard([this] {
        d->inSaveAfter = false;
        d->directNote = SaveNotification();
        d->abandoned = nullptr;
    });
    if (!update()) {
        // Only the database is rolled back. Changes that `update` made to objects stay in the
        // context as unsaved ones until rollback() or a later save.
        d->db.exec(QStringLiteral("ROLLBACK"));
        *e = makeError(134030, QStringLiteral("The changes were abandoned"));
        return false;
    }
    if (d->writeAbandoned()) {
        d->db.exec(QStringLiteral("ROLLBACK"));
        *e = abandonedError();
        return false;
    }
    // No object has changed, but updateValues() may have written rows in this transaction, so it
    // is committed and announced here instead of in save().
    if (!hasChanges()) {
        if (!d->db.exec(QStringLiteral("COMMIT"), &err)) {
            d->db.exec(QStringLiteral("ROLLBACK"));
            *e = makeError(134030, QStringLiteral("The changes could not be saved: %1").arg(err));
            return false;
        }
        if (!d->directNote.isEmpty()) {
            // A copy, since a slot may start another write on this context, which resets
            // directNote.
            const SaveNotification note = d->directNote;
            emit didSave(note);
            emit d->coordinator->contextDidSave(this, note);
        }
        return true;
    }
    if (save(e))
        return true;
    // A delete refused by a Deny rule returns before save() has touched the transaction, so that
    // is still open here. After a failed write it has been rolled back already, which the
    // autocommit test shows.
    if (!sqlite3_get_autocommit(d->db.handle()))
        d->db.exec(QStringLiteral("ROLLBACK"));
    return false;
}

// Throws away the unsaved changes. New objects are forgotten, and stored ones lose their changes
// and read their rows again at next use. Pointers stay valid, as forgotten objects go to the
// graveyard.
void Context::rollback()
{
    // A copy, because forget() removes each object from the set.
    const QList<ManagedObject *> ins = d->inserted.values();
    for (auto *o : ins)
        d->forget(o);
    d->map.forEach([this](ManagedObject *o) {
        auto *s = stateOf(o);
        // Left for the eraseIf() below, since entries should not be removed during this walk.
        if (s->inserted) // inserted and deleted again
            return;
        s->deleted = false;
        d->clearChanges(o);
        s->loaded = false;
        s->present = 0;
        // The collections are emptied directly and not through unloadToMany(), which would keep
        // unsaved members as candidates.
        for (ToManyState *ts : s->toMany()) {
            if (ts) {
                ts->clear();
                ts->pendAdd.clear();
            }
        }
        s->setAllToManyLoaded(false);
    });
    d->map.eraseIf([this](ManagedObject *o) {
        if (!stateOf(o)->inserted)
            return false;
        stateOf(o)->invalid = true;
        d->graveyard.append(o);
        return true;
    });
    d->inserted.clear();
    d->updated.clear();
    d->deleted.clear();
    d->insertedDeleted = 0;
}

// With mergeChanges the unsaved edits stay on top of the values read again; without it they are
// lost.
void Context::refreshObject(ManagedObject *object, bool mergeChanges)
{
    if (!object || object->managedObjectContext() != this)
        return;
    d->refault(object, mergeChanges);
    emit objectsDidChange();
}

// Frees every object, so each pointer handed out by this context becomes invalid, and unsaved
// changes are gone. The connection stays open and no signal is sent.
void Context::reset()
{
    d->map.forEach([](ManagedObject *o) { delete o; });
    for (auto *o : std::as_const(d->graveyard))
        delete o;
    d->map.clear();
    d->graveyard.clear();
    d->arena.release();
    d->inserted.clear();
    d->updated.clear();
    d->deleted.clear();
    d->insertedDeleted = 0;
    d->lastNote = SaveNotification();
}

// Goes further than reset(): it also has the arena give up its blocks and asks SQLite to free the
// cache memory it can spare.
void Context::releaseMemory()
{
    reset();
    d->arena.releaseAll();
    if (d->dbOpen)
        sqlite3_db_release_memory(d->db.handle());
}

// The arena plus SQLite's page cache, in bytes. The objects themselves and the map are not
// counted, so the true use is higher.
qint64 Context::heldMemory() const
{
    int cache = 0, highWater = 0;
    if (d->dbOpen)
        sqlite3_db_status(d->db.handle(), SQLITE_DBSTATUS_CACHE_USED, &cache, &highWater, 0);
    return qint64(d->arena.bytes()) + cache;
}

// Brings the objects of this context in line with a save made elsewhere. Only ids already
// registered here are touched, so a large note costs little in a context that knows few of its
// objects. It has to run on this context's thread.
void Context::mergeChangesFromContextDidSave(const SaveNotification &note)
{
    bool changed = false;
    for (const auto &id : note.deleted) {
        ManagedObject *o = d->registered(id);
        if (!o)
            continue;
        auto *s = stateOf(o);
        const EntityInfo *info = s->info;
        // Take it out of the loaded collections of its neighbours.
        for (int r = 0; r < int(info->desc->relationships.size()); ++r) {
            const int inv = info->relInverse[r];
            if (inv < 0)
                continue;
            QList<ManagedObject *> neighbours;
            // Only neighbours that are already resolved or loaded are looked at. The others will
            // read the store later and find the object gone.
            if (!info->desc->relationships[r].toMany) {
                if (s->toOneResolvedAt(r) && s->toOneAt(r))
                    neighbours << s->toOneAt(r);
            } else if (s->toManyLoadedAt(r)) {
                neighbours = s->toManyAt(r, d->arena).items;
            }
            for (auto *t : std::as_const(neighbours)) {
                auto *ts = stateOf(t);
                const bool invToMany = info->relDest[r]->desc->relationships[inv].toMany;
                if (invToMany && ts->toManyLoadedAt(inv))
                    ts->toManyAt(inv, d->arena).remove(o);
                // The foreign key is cleared with the pointer, so that a later look at the
                // relationship does not make an object for the deleted row.
                if (!invToMany && ts->toOneAt(inv) == o) {
                    ts->toOneAt(inv) = nullptr;
                    ts->fkAt(inv) = 0;
                }
            }
        }
        s->deleted = true;
        d->forget(o);
        changed = true;
    }
    for (const auto &id : note.updated) {
        if (ManagedObject *o = d->registered(id)) {
            // The stored values are read again at next use, while this context's own unsaved edits
            // stay on top.
            d->refault(o, true);
            changed = true;
        }
    }
    // New objects are not made here; the signal gives listeners the occasion to fetch them.
    if (changed || !note.inserted.isEmpty())
        emit objectsDidChange();
}

} // namespace store
