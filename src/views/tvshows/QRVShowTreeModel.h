#pragma once

#include <QAbstractItemModel>
#include <QHash>
#include <QList>

class Movie;
class Season;
class Show;
namespace store {
class ManagedObject;
}

// The show sidebar's tree: the shows the TV Shows view lists (sorted by their clean title, shows of
// the same clean title by their identity, so each keeps its own place), each with all its seasons
// in number order. A row shows the title and an icon telling whether all, some or none of the
// node's episodes are watched (progress 100); a node without episodes has no icon. The watched
// states of a show and its seasons are read together when a row first needs one, in one read of
// their episodes' stored progress (or, while the context holds unsaved changes, from the rows'
// relationships, so those count), and kept until refreshWatchedStates() or setShows(). Main thread
// only.
class QRVShowTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Role {
        ObjectRole = Qt::UserRole + 1, // the Show or Season (a ManagedObject pointer as void *)
        WatchedStateRole,              // a WatchedState
    };
    enum WatchedState { NoEpisodes = -1, NoneWatched = 0, SomeWatched = 1, AllWatched = 2 };

    using QAbstractItemModel::QAbstractItemModel;

    // Replaces the tree (the rows stay owned by their context).
    void setShows(const QList<Show *> &shows);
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
