#pragma once

#include "store/ObjectID.h"

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QSet>
#include <QStringList>

#include <functional>

namespace store {
class Predicate;
struct SaveNotification;
} // namespace store

// What one save changed in the catalog, by object id, as the main context holds it once the save
// has reached it: the objects inserted, updated (with the attributes and relationships each one
// changed) and deleted.
struct CatalogChange {
    QList<store::ObjectID> inserted;
    QList<store::ObjectID> updated;
    QList<store::ObjectID> deleted;
    // The names of the attributes and relationships each updated object changed.
    QHash<store::ObjectID, QStringList> updatedKeys;
    // A save of another context (background work), merged into the main context; not one of the
    // main context's own saves.
    bool merged = false;

    CatalogChange() = default;
    explicit CatalogChange(const store::SaveNotification &note);

    bool isEmpty() const { return inserted.isEmpty() && updated.isEmpty() && deleted.isEmpty(); }
    // Whether an object of the entity was inserted, updated or deleted.
    bool touches(const QString &entityName) const;
    // Whether one of the objects was inserted, updated or deleted.
    bool touchesAny(const QSet<store::ObjectID> &ids) const;
    // Whether an object of the entity was deleted.
    bool deletes(const QString &entityName) const;

    // The entities a list of titles reads (its rows, the sidebar's and the search's predicates).
    static const QStringList &titleListEntities();
    // A title's Trakt state: its attributes named "trakt_…".
    static bool isTraktKey(const QString &key);
    // Whether the predicate reads a title's Trakt state (a key "trakt_…" on any of its key paths), as
    // the sidebar's Watchlist and Not Synced rows do: a list narrowed by it gains or loses titles
    // through a change of that state alone.
    static bool readsTraktState(const store::Predicate &predicate);
    // The titles of which nothing but the Trakt state changed.
    QList<store::ObjectID> titlesWithOnlyTraktChanges() const;
    // Whether the change can alter a list of titles that reads the given entities: anything done
    // to them other than a change of a title's Trakt state; and a change of a title's Trakt state
    // when the list shows that title (`shows`) or the global filter, which reads that state, is set.
    // A list narrowed by that state too (readsTraktState) answers `shows` with true for every title.
    bool concernsTitleList(const QStringList &entityNames,
                           const std::function<bool(const store::ObjectID &)> &shows) const;
};

Q_DECLARE_METATYPE(CatalogChange)
