/*
 * Holds a two-level tree, shows with their seasons, and works out how much of each has been
 * watched. Filling it resets the model: one setShows() sorts live objects, the other takes values
 * that ordered() has already sorted and may take over their episode counts. Watched states are
 * cached in m_states by object and computed when a view first asks for them, from one read of the
 * store if possible and otherwise from the episode objects. A change of watched episodes shows
 * only after refreshWatchedStates() or a new fill has cleared that cache.
 */
#include "views/tvshows/QRVShowTreeModel.h"

#include "core/Movie.h"
#include "core/Season.h"
#include "core/Show.h"
#include "store/Context.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

#include <algorithm>
#include <vector>

namespace {

// Season-row internal ids are the show's row + 1; show rows carry 0.
constexpr quintptr ShowRowId = 0;

// A show with its sort key, read once per show rather than per comparison.
struct ShowKey {
    qsizetype index; // in the list being ordered
    QString title;
    qint64 key;
};

// Ignores case first, then compares exactly, then by primary key, so "Lost" and "lost" stand
// together but always in the same order.
bool showBefore(const ShowKey &a, const ShowKey &b)
{
    const int byTitle = QString::compare(a.title, b.title, Qt::CaseInsensitive);
    if (byTitle != 0)
        return byTitle < 0;
    const int exact = QString::compare(a.title, b.title);
    if (exact != 0)
        return exact < 0;
    return a.key < b.key;
}

// A season with its sort key; seasons without a number come first, as a missing value sorts
// before any number.
struct SeasonKey {
    qsizetype index; // in the list being ordered
    std::optional<qint64> number;
    qint64 key;
};

// Seasons without a number come first, then by number, then by primary key. The dereference is
// valid because two missing values compare equal and two differing ones both exist at that point.
bool seasonBefore(const SeasonKey &a, const SeasonKey &b)
{
    if (a.number.has_value() != b.number.has_value())
        return !a.number.has_value();
    if (a.number != b.number)
        return *a.number < *b.number;
    return a.key < b.key;
}

// Declared ahead of its definition further down, because setShows() already needs it.
QRVShowTreeModel::WatchedState stateOf(int total, int watched);

// Any object that is not a season is cast to Show, so only these two kinds may be passed.
QList<Movie *> episodesOf(const store::ManagedObject *object)
{
    if (object->entityName() == Season::entityName())
        return static_cast<const Season *>(object)->season_movies();
    QList<Movie *> episodes;
    for (const Season *season : static_cast<const Show *>(object)->show_seasons())
        episodes += season->season_movies();
    return episodes;
}

} // namespace

// Null and deleted shows and deleted seasons are left out. The cache is cleared with the nodes,
// since its keys are pointers to the former objects.
void QRVShowTreeModel::setShows(const QList<Show *> &shows)
{
    beginResetModel();
    m_nodes.clear();
    m_states.clear();
    std::vector<ShowKey> sorted;
    sorted.reserve(size_t(shows.size()));
    for (qsizetype i = 0; i < shows.size(); ++i)
        if (const Show *show = shows.at(i); show && !show->isDeleted())
            sorted.push_back({i, show->clean_title(), show->objectID().primaryKey()});
    std::stable_sort(sorted.begin(), sorted.end(), showBefore);
    m_nodes.reserve(qsizetype(sorted.size()));
    std::vector<SeasonKey> seasons;
    for (const ShowKey &entry : sorted) {
        // The sort moved only the keys; the stored index leads back to the show in the caller's
        // list, whose positions may differ because of skipped entries.
        Show *show = shows.at(entry.index);
        const QList<Season *> all = show->show_seasons();
        seasons.clear();
        for (qsizetype i = 0; i < all.size(); ++i)
            if (!all.at(i)->isDeleted())
                seasons.push_back({i, all.at(i)->number(), all.at(i)->objectID().primaryKey()});
        std::stable_sort(seasons.begin(), seasons.end(), seasonBefore);
        Node node{show, {}};
        node.seasons.reserve(qsizetype(seasons.size()));
        for (const SeasonKey &s : seasons)
            node.seasons.append(all.at(s.index));
        m_nodes.append(std::move(node));
    }
    endResetModel();
}

// Sorts plain values by the same rules as the live objects, without touching any object or the
// model. Deleted rows are not filtered here; setShows() does that when it looks the ids up.
QList<QRVShowTreeModel::ShowValues> QRVShowTreeModel::ordered(QList<ShowValues> shows)
{
    std::vector<ShowKey> sorted;
    sorted.reserve(size_t(shows.size()));
    for (qsizetype i = 0; i < shows.size(); ++i)
        sorted.push_back({i, shows.at(i).cleanTitle, shows.at(i).show.primaryKey()});
    std::stable_sort(sorted.begin(), sorted.end(), showBefore);
    QList<ShowValues> out;
    out.reserve(shows.size());
    std::vector<SeasonKey> seasons;
    for (const ShowKey &entry : sorted) {
        // Moving out of the list is fine, because each index occurs exactly once in the sorted
        // keys.
        ShowValues show = std::move(shows[entry.index]);
        seasons.clear();
        for (qsizetype i = 0; i < show.seasons.size(); ++i)
            seasons.push_back({i, show.seasons.at(i).number, show.seasons.at(i).season.primaryKey()});
        std::stable_sort(seasons.begin(), seasons.end(), seasonBefore);
        QList<SeasonValues> inOrder;
        inOrder.reserve(show.seasons.size());
        for (const SeasonKey &s : seasons)
            inOrder.append(show.seasons.at(s.index));
        show.seasons = std::move(inOrder);
        out.append(std::move(show));
    }
    return out;
}

// Keeps the order it is given, so the list should come from ordered(). Without a context no id can
// be resolved and the tree ends up empty.
void QRVShowTreeModel::setShows(const QList<ShowValues> &shows, store::Context *context, bool counted)
{
    beginResetModel();
    m_nodes.clear();
    m_states.clear();
    // Counts read while the context held no change are what readStoredStates() would read.
    const bool stored = counted && context && !context->hasChanges();
    m_nodes.reserve(shows.size());
    for (const ShowValues &values : shows) {
        // Objects that are gone or deleted since the values were read are skipped.
        auto *show = context ? static_cast<Show *>(context->objectWithID(values.show)) : nullptr;
        if (!show || show->isDeleted())
            continue;
        Node node{show, {}};
        node.seasons.reserve(values.seasons.size());
        int total = 0, watched = 0;
        // Seasons of 10 episodes with 10 watched and 8 with 3 watched become AllWatched and
        // SomeWatched, and the show gets 18 and 13, so SomeWatched. A skipped season adds nothing
        // to the show's sums.
        for (const SeasonValues &s : values.seasons) {
            auto *season = static_cast<Season *>(context->objectWithID(s.season));
            if (!season || season->isDeleted())
                continue;
            node.seasons.append(season);
            if (stored)
                m_states.insert(season, stateOf(s.episodes, s.watched));
            total += s.episodes;
            watched += s.watched;
        }
        // If the counts can't be relied on, no state is stored, and watchedStateForIndex() works
        // it out when asked.
        if (stored)
            m_states.insert(show, stateOf(total, watched));
        m_nodes.append(std::move(node));
    }
    endResetModel();
}

QList<Show *> QRVShowTreeModel::shows() const
{
    QList<Show *> out;
    out.reserve(m_nodes.size());
    for (const Node &node : m_nodes)
        out.append(node.show);
    return out;
}

// Drops the cached states and lets the views ask again. The rows stay as they are, so selection
// and open shows are untouched.
void QRVShowTreeModel::refreshWatchedStates()
{
    m_states.clear();
    // Without rows the last index would be row -1, which is invalid.
    if (m_nodes.isEmpty())
        return;
    // One dataChanged() may span only rows of the same parent, so the shows get one signal and the
    // seasons of each show another.
    emit dataChanged(index(0, 0), index(int(m_nodes.size()) - 1, 0), {Qt::DecorationRole, WatchedStateRole});
    for (int row = 0; row < m_nodes.size(); ++row) {
        const int seasons = int(m_nodes[row].seasons.size());
        if (seasons > 0) {
            const QModelIndex show = index(row, 0);
            emit dataChanged(index(0, 0, show), index(seasons - 1, 0, show),
                             {Qt::DecorationRole, WatchedStateRole});
        }
    }
}

// A season's index carries its show's row + 1, so id 3 means the show in row 2. The index must
// stem from the present fill, because that row is used without a check.
store::ManagedObject *QRVShowTreeModel::objectForIndex(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this)
        return nullptr;
    if (index.internalId() == ShowRowId)
        return m_nodes.value(index.row()).show;
    const Node &node = m_nodes.at(int(index.internalId() - 1));
    return node.seasons.value(index.row());
}

// Searches show by show and compares addresses only, so a pointer kept from before a refill may be
// passed; if it is not listed, the result is an invalid index.
QModelIndex QRVShowTreeModel::indexForObject(const store::ManagedObject *object) const
{
    if (!object)
        return {};
    for (int row = 0; row < m_nodes.size(); ++row) {
        const Node &node = m_nodes.at(row);
        if (node.show == object)
            return index(row, 0);
        const qsizetype seasonRow = node.seasons.indexOf(object);
        if (seasonRow >= 0)
            return index(int(seasonRow), 0, index(row, 0));
    }
    return {};
}

// Null and deleted episodes count neither as present nor as watched, so a season with only deleted
// ones is NoEpisodes.
QRVShowTreeModel::WatchedState QRVShowTreeModel::watchedState(const QList<Movie *> &episodes)
{
    int total = 0, watched = 0;
    for (const Movie *episode : episodes) {
        if (!episode || episode->isDeleted())
            continue;
        ++total;
        // Progress 100 (its integer part) is watched, as everywhere else.
        if (episode->unwatchedEnabled())
            ++watched;
    }
    if (total == 0)
        return NoEpisodes;
    return watched == total ? AllWatched : watched > 0 ? SomeWatched : NoneWatched;
}

namespace {

QRVShowTreeModel::WatchedState stateOf(int total, int watched)
{
    // The test for zero has to come first: 0 of 0 would otherwise pass as all watched.
    return total == 0         ? QRVShowTreeModel::NoEpisodes
           : watched == total ? QRVShowTreeModel::AllWatched
           : watched > 0      ? QRVShowTreeModel::SomeWatched
                              : QRVShowTreeModel::NoneWatched;
}

} // namespace

// Fills the cache for a show and all its seasons, or answers false and leaves it unchanged, so the
// caller can turn to the objects instead.
bool QRVShowTreeModel::readStoredStates(const Node &node) const
{
    store::Context *context = node.show->managedObjectContext();
    // The read sees only what is saved; with pending changes its counts could differ from the
    // objects in memory.
    if (!context || context->hasChanges())
        return false;
    // The episodes of the node's seasons, found through the episodes' own season column (indexed),
    // with their progress: one read for the show and every season, no episode loaded.
    QHash<qint64, std::pair<int, int>> counts; // season key: episodes, watched
    // A show without seasons needs no read and gets NoEpisodes from the zero sums below.
    if (!node.seasons.isEmpty()) {
        QVariantList seasons;
        seasons.reserve(node.seasons.size());
        for (const Season *season : node.seasons)
            seasons << QVariant::fromValue(season->objectID());
        store::FetchRequest request(Movie::entityName());
        request.predicate =
            store::Predicate::format(QStringLiteral("movie_season IN %@"), {QVariant(seasons)});
        store::StoreError error;
        const QList<QVariantList> rows = context->fetchValues(
            request, {QStringLiteral("movie_season"), QStringLiteral("trakt_progress")}, &error);
        if (!error.isNull())
            return false;
        for (const QVariantList &row : rows) {
            // The requested columns start at value 1: first the season's key, then the progress.
            auto &count = counts[row.value(1).toLongLong()];
            // Every row counts as an episode. The progress is cut to its integer part, so 100.4 is
            // watched and 99.9 is not; a missing value counts as 0.
            ++count.first;
            // Progress 100 (its integer part) is watched, as everywhere else.
            if (static_cast<qint64>(row.value(2).isValid() ? row.value(2).toDouble() : 0.0) == 100)
                ++count.second;
        }
    }
    int total = 0, watched = 0;
    for (const Season *season : node.seasons) {
        // A season without rows is missing from the hash and yields 0 and 0, hence NoEpisodes.
        const auto count = counts.value(season->objectID().primaryKey());
        m_states.insert(season, stateOf(count.first, count.second));
        total += count.first;
        watched += count.second;
    }
    m_states.insert(node.show, stateOf(total, watched));
    return true;
}

// Tries the cache, then the stored counts, then the episode objects. Views ask for this while
// painting, so each result is kept until the cache is cleared.
QRVShowTreeModel::WatchedState QRVShowTreeModel::watchedStateForIndex(const QModelIndex &index) const
{
    store::ManagedObject *object = objectForIndex(index);
    if (!object)
        return NoEpisodes;
    auto cached = m_states.constFind(object);
    if (cached != m_states.constEnd())
        return *cached;
    // A show and its seasons are read together, so their icons agree.
    const int row = index.internalId() == ShowRowId ? index.row() : int(index.internalId() - 1);
    // The iterator is fetched again after the read, because inserting into the hash makes the
    // earlier one invalid.
    if (readStoredStates(m_nodes.at(row)) && (cached = m_states.constFind(object)) != m_states.constEnd())
        return *cached;
    // Reached with unsaved changes, without a context or after a failed read; loads the episodes
    // and caches the state of this one object alone.
    const WatchedState state = watchedState(episodesOf(object));
    m_states.insert(object, state);
    return state;
}

// Draws a ring that is empty, half filled or full. The text colour is taken from the palette on
// each call, so an icon drawn after a palette change matches it.
QIcon QRVShowTreeModel::iconForState(WatchedState state)
{
    if (state == NoEpisodes)
        return QIcon();
    constexpr int size = 16;
    QIcon icon;
    // One pixmap of 16 and one of 32 pixels; with the device pixel ratio set, the same coordinates
    // serve both.
    for (const qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap(int(size * ratio), int(size * ratio));
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor colour = QApplication::palette().color(QPalette::Text);
        // The disc runs from 2.5 to 13.5; with half of the 1.5 wide pen outside, the ring reaches
        // from 1.75 to 14.25 and is not cut off at the edge.
        const QRectF disc(2.5, 2.5, size - 5, size - 5);
        p.setPen(QPen(colour, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(disc);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        if (state == AllWatched)
            p.drawEllipse(disc);
        else if (state == SomeWatched)
            p.drawPie(disc, 90 * 16, 180 * 16); // the left half
        // Painting has to end before the pixmap is handed to the icon.
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// Shows are valid only at the top level and seasons only under a show. A season under show row 2
// gets the id 3, from which parent() finds row 2 again; the + 1 keeps show row 0 apart from
// ShowRowId.
QModelIndex QRVShowTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    if (!parent.isValid())
        return row < m_nodes.size() ? createIndex(row, 0, ShowRowId) : QModelIndex();
    // A season as parent has an id other than ShowRowId, which ends the tree at two levels.
    if (parent.internalId() != ShowRowId || parent.row() >= m_nodes.size())
        return {};
    if (row >= m_nodes.at(parent.row()).seasons.size())
        return {};
    return createIndex(row, 0, quintptr(parent.row()) + 1);
}

QModelIndex QRVShowTreeModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalId() == ShowRowId)
        return {};
    // Needs nothing but the id, so the result matches what index() makes for the show.
    return createIndex(int(child.internalId() - 1), 0, ShowRowId);
}

int QRVShowTreeModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(m_nodes.size());
    // Seasons answer 0 here, as they have no children.
    if (parent.column() != 0 || parent.internalId() != ShowRowId || parent.row() >= m_nodes.size())
        return 0;
    return int(m_nodes.at(parent.row()).seasons.size());
}

int QRVShowTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant QRVShowTreeModel::data(const QModelIndex &index, int role) const
{
    store::ManagedObject *object = objectForIndex(index);
    if (!object)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return object->entityName() == Season::entityName() ? static_cast<Season *>(object)->title()
                                                            : static_cast<Show *>(object)->title();
    case Qt::DecorationRole: {
        const QIcon icon = iconForState(watchedStateForIndex(index));
        // An empty variant rather than a null icon, so a node without episodes has no decoration
        // at all.
        return icon.isNull() ? QVariant() : QVariant(icon);
    }
    case WatchedStateRole:
        return int(watchedStateForIndex(index));
    case ObjectRole:
        // The pointer is stored as void * made from store::ManagedObject *, so a reader has to
        // cast it back to that same type first.
        return QVariant::fromValue(static_cast<void *>(object));
    default:
        return {};
    }
}

Qt::ItemFlags QRVShowTreeModel::flags(const QModelIndex &index) const
{
    if (!objectForIndex(index))
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Tells views that a season can't be opened, which spares them asking for its rows.
    if (index.internalId() != ShowRowId)
        f |= Qt::ItemNeverHasChildren;
    return f;
}
