#pragma once

#include "store/ObjectID.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QList>

#include <optional>

class Movie;
class Season;
class Show;
namespace store {
class Context;
class ManagedObject;
} // namespace store

// The show sidebar's tree: the shows the TV Shows view lists (sorted by their clean title, shows of
// the same clean title by their identity, so each keeps its own place), each with all its seasons
// in number order. A row shows the title and an icon telling whether all, some or none of the
// node's episodes are watched (progress 100); a node without episodes has no icon. The watched
// states of a show and its seasons are read together when a row first needs one, in one read of
// their episodes' stored progress (or, while the context holds unsaved changes, from the rows'
// relationships, so those count), and kept until refreshWatchedStates() or setShows(). The shows may
// also come as values read off the GUI thread, with their seasons and their episodes' stored counts:
// then the tree loads no row to order them, and the watched states come from the counts. Main
// thread only, except ordered().
class QRVShowTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Role {
        ObjectRole = Qt::UserRole + 1, // the Show or Season (a ManagedObject pointer as void *)
        WatchedStateRole,              // a WatchedState
    };
    enum WatchedState { NoEpisodes = -1, NoneWatched = 0, SomeWatched = 1, AllWatched = 2 };

    using QAbstractItemModel::QAbstractItemModel;

    // A season as read: its number and how many of its episodes there are and are watched.
    struct SeasonValues {
        store::ObjectID season;
        std::optional<qint64> number;
        int episodes = 0;
        int watched = 0; // progress 100 (its integer part)
    };
    // A show as read: its clean title and all its seasons.
    struct ShowValues {
        store::ObjectID show;
        QString cleanTitle;
        QList<SeasonValues> seasons;
    };

    // Replaces the tree (the rows stay owned by their context).
    void setShows(const QList<Show *> &shows);
    // The shows, and each show's seasons, in the tree's order; runs on any thread.
    static QList<ShowValues> ordered(QList<ShowValues> shows);
    // Replaces the tree with shows as ordered(), each row taken from `context` without loading it.
    // With `counted` (the counts are as stored now) they give the watched states while the context
    // holds no unsaved change; else the states are read when a row first needs one.
    void setShows(const QList<ShowValues> &shows, store::Context *context, bool counted);
    QList<Show *> shows() const;
    // Drops the cached watched states and repaints every icon.
    void refreshWatchedStates();

    // The Show or Season of an index; nullptr for an invalid one.
    store::ManagedObject *objectForIndex(const QModelIndex &index) const;
    // The index of a Show or Season in the tree; invalid when it is not there.
    QModelIndex indexForObject(const store::ManagedObject *object) const;

    static WatchedState watchedState(const QList<Movie *> &episodes);
    WatchedState watchedStateForIndex(const QModelIndex &index) const;
    // The icon of a state: a filled disc (all), a half-filled one (some), a ring (none); null for
    // NoEpisodes.
    static QIcon iconForState(WatchedState state);

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    struct Node {
        Show *show = nullptr;
        QList<Season *> seasons;
    };
    // Caches the states of the node's show and seasons as stored, read at once; false when the
    // context holds unsaved changes (which count) or the read failed.
    bool readStoredStates(const Node &node) const;

    QList<Node> m_nodes;
    mutable QHash<const store::ManagedObject *, WatchedState> m_states;
};
