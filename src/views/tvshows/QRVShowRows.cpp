/*
 * Gathers what the episode browser and its sidebar need as plain ids and values. read() fetches
 * the episode ids with their seasons, folds neighbouring equal seasons into runs, and then lets
 * readShows build the show order and tree from those runs. readShows therefore needs rows.runs to
 * be filled first. It fetches stored values in bulk and joins them by primary key in hashes,
 * instead of loading objects.
 */
#include "views/tvshows/QRVShowRows.h"

#include "core/Movie.h"
#include "core/Season.h"
#include "core/Show.h"
#include "store/Context.h"
#include "views/movies/QRVMovieBrowserModel.h"
#include "views/movies/QRVMovieViewController.h"
#include "views/tvshows/QRVShowsLogging.h"

#include <QSet>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Reads the groups' shows, their seasons and the seasons' episode counts into `rows`; false when a
// read failed (logged).
bool readShows(store::Context &context, QRVShowRows &rows)
{
    // Local to this function, so a failure here is logged but never reaches the caller of read(),
    // whose episode rows remain usable.
    store::StoreError error;
    const auto failed = [&error](const QString &entity) {
        if (error.isNull())
            return false;
        qCWarning(lcShows).noquote() << "Reading the" << entity << "rows failed:" << error.description;
        return true;
    };
    // Every season with its show, its number and its episodes.
    const QList<QVariantList> seasonRows = context.fetchValues(
        store::FetchRequest(Season::entityName()),
        {QStringLiteral("season_show"), QStringLiteral("number"), QStringLiteral("season_movies.@count")},
        &error);
    if (failed(Season::entityName()))
        return false;
    // The watched episodes (progress 100, its integer part, as everywhere else).
    store::FetchRequest watchedRequest(Movie::entityName());
    watchedRequest.predicate =
        store::Predicate::format(QStringLiteral("movie_season != nil AND trakt_progress >= 100"));
    const QList<QVariantList> watchedRows = context.fetchValues(
        watchedRequest, {QStringLiteral("movie_season"), QStringLiteral("trakt_progress")}, &error);
    if (failed(Movie::entityName()))
        return false;
    // The predicate only narrows the candidates; the cast decides. Progress 100.4 becomes 100 and
    // counts, 99.9 is not fetched, and 101 is fetched but not counted.
    QHash<qint64, int> watched; // season key: watched episodes
    for (const QVariantList &row : watchedRows)
        if (static_cast<qint64>(row.value(2).toDouble()) == 100)
            ++watched[row.value(1).toLongLong()];

    QHash<qint64, qint64> showOfSeason;
    QHash<qint64, QList<QRVShowTreeModel::SeasonValues>> seasonsOfShow;
    for (const QVariantList &row : seasonRows) {
        const qint64 key = row.value(0).toLongLong();
        const QVariant show = row.value(1);
        // A season without a show has no place in the tree. It is also missing from showOfSeason,
        // so its runs add no show below.
        if (!show.isValid())
            continue;
        showOfSeason.insert(key, show.toLongLong());
        QRVShowTreeModel::SeasonValues season;
        season.season = store::ObjectID(Season::entityName(), key, false);
        // Without a stored number the field keeps its default, instead of turning into season 0
        // through the conversion.
        if (row.value(2).isValid())
            season.number = row.value(2).toLongLong();
        season.episodes = row.value(3).toInt();
        season.watched = watched.value(key);
        seasonsOfShow[show.toLongLong()].append(season);
    }

    // The groups' shows in browser order, each once.
    QList<qint64> shows;
    // A show can own several runs, for instance when its seasons alternate with another show's.
    // The first run fixes its place and later ones are skipped.
    QSet<qint64> seen;
    for (const QRVShowRows::Run &run : std::as_const(rows.runs)) {
        const auto show =
            run.season.isNull() ? showOfSeason.constEnd() : showOfSeason.constFind(run.season.primaryKey());
        if (show != showOfSeason.constEnd() && !seen.contains(*show)) {
            seen.insert(*show);
            shows << *show;
        }
    }
    QHash<qint64, QString> titles;
    if (!shows.isEmpty()) {
        const QList<QVariantList> showRows = context.fetchValues(store::FetchRequest(Show::entityName()),
                                                                 {QStringLiteral("clean_title")}, &error);
        if (failed(Show::entityName()))
            return false;
        // The fetch covers all shows in one go; titles are kept only for those that have a group.
        for (const QVariantList &row : showRows)
            if (seen.contains(row.value(0).toLongLong()))
                titles.insert(row.value(0).toLongLong(), row.value(1).toString());
    }

    // The shows by title, each lower-cased once; shows of the same title keep the browser's order.
    std::vector<std::pair<qint64, QString>> byTitle;
    byTitle.reserve(size_t(shows.size()));
    for (qint64 show : std::as_const(shows))
        byTitle.emplace_back(show, titles.value(show).toLower());
    // Stability matters: with equal lower-cased titles, the order in which the shows first
    // appeared in the browser decides.
    std::stable_sort(byTitle.begin(), byTitle.end(), [](const auto &a, const auto &b) {
        return QString::localeAwareCompare(a.second, b.second) < 0;
    });
    QList<QRVShowTreeModel::ShowValues> tree;
    tree.reserve(shows.size());
    rows.shows.reserve(shows.size());
    for (const auto &[show, lowered] : byTitle) {
        const store::ObjectID id(Show::entityName(), show, false);
        rows.shows << id;
        // The tree gets the title in its original case; the lower-cased copy serves only the
        // comparison. All seasons of the show are added, including those without a group.
        tree.append({id, titles.value(show), seasonsOfShow.value(show)});
    }
    rows.tree = QRVShowTreeModel::ordered(std::move(tree));
    // Set last, after every fetch has succeeded. On an early return it stays false and shows and
    // tree stay empty, so there is no half-filled state.
    rows.grouped = true;
    return true;
}

} // namespace

// Only neighbours are merged: seasons A, A, B, A give the runs (A, 2), (B, 1), (A, 1). Episodes
// without a season compare equal through their null ids and form runs too. The counts add up to
// the number of rows.
QList<QRVShowRows::Run> QRVShowRows::runsOf(const QList<store::ObjectID> &seasons)
{
    QList<Run> runs;
    for (const store::ObjectID &season : seasons) {
        if (runs.isEmpty() || season != runs.last().season)
            runs.append({season, 0});
        ++runs.last().count;
    }
    return runs;
}

// `error` must point to an object, as it is read without a null check.
QRVShowRows QRVShowRows::read(store::Context &context, const store::FetchRequest &request,
                              store::StoreError *error)
{
    QRVShowRows rows;
    QList<QVariantList> values;
    rows.ids = QRVMovieViewController::readRowIDs(context, request, {QStringLiteral("movie_season")}, &values,
                                                  error);
    if (!error->isNull())
        return rows;
    rows.seasons.reserve(rows.ids.size());
    for (qsizetype i = 0; i < rows.ids.size(); ++i) {
        // Values are matched to ids by position, so they are used only when there is exactly one
        // for each id.
        if (values.size() == rows.ids.size()) {
            const QVariant key = values.at(i).value(0);
            rows.seasons << (key.isValid() ? store::ObjectID(Season::entityName(), key.toLongLong(), false)
                                           : store::ObjectID());
        } else {
            // Read from the loaded rows, whose unsaved changes count.
            const Season *season = static_cast<Movie *>(context.objectWithID(rows.ids.at(i)))->movie_season();
            rows.seasons << (season ? season->objectID() : store::ObjectID());
        }
    }
    rows.firstRows = QRVMovieBrowserModel::firstRows(rows.ids);
    rows.runs = runsOf(rows.seasons);
    // Unsaved changes are not in the store: the shows are then read from the rows themselves.
    if (!context.hasChanges())
        readShows(context, rows);
    return rows;
}
