#pragma once

#include "store/ObjectID.h"
#include "views/tvshows/QRVShowTreeModel.h"

#include <QHash>
#include <QList>

namespace store {
class Context;
struct FetchRequest;
struct StoreError;
} // namespace store

// The TV Shows view's episodes as one read answers them: the rows in browser order with each row's
// season and each episode's first row, the season groups (one per run of a season), and what
// grouping them needs of their shows: the groups' shows ordered by title and the tree of those shows
// with all their seasons and the seasons' stored episode counts. read() runs on any context's thread
// (a reader's); the GUI thread takes the values as they are, loading no row for them.
struct QRVShowRows {
    // A season group: the season (null: none) and how many rows in a run it covers.
    struct Run {
        store::ObjectID season;
        int count = 0;
    };

    QList<store::ObjectID> ids;
    QList<store::ObjectID> seasons; // each row's season (null: none)
    QHash<store::ObjectID, int> firstRows;
    QList<Run> runs;
    // Whether the shows were read (with the rows on a context without unsaved changes).
    bool grouped = false;
    // The groups' shows in the order of the view's shows(): by lower-cased clean title, shows of the
    // same title in browser order.
    QList<store::ObjectID> shows;
    QList<QRVShowTreeModel::ShowValues> tree; // the same shows, QRVShowTreeModel::ordered()

    // The rows of `request` (episodes) as `context` reads them, grouped; a failed read of the rows
    // answers none and sets `error`, a failed read of the shows answers the rows ungrouped.
    static QRVShowRows read(store::Context &context, const store::FetchRequest &request,
                            store::StoreError *error);
    // The runs of one season in `seasons` (each row's season, in browser order).
    static QList<Run> runsOf(const QList<store::ObjectID> &seasons);
};
