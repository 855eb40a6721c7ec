/*
 * Holds the current watch filter in one atomic and applies it in two forms: as a Predicate for
 * fetches and as a test on a loaded row. The two forms repeat the same conditions, so a change to
 * one case must be made in both. A season passes through its episodes, which go through the same
 * row test.
 */
#include "core/QRVCommonFilter.h"

#include "core/GlobalFilter.h"
#include "core/Movie.h"
#include "core/Season.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"

#include <algorithm>
#include <atomic>

namespace {

std::atomic<int> s_globalFilter{0};

bool isFilterInRange(int filter)
{
    // 0 is left out on purpose: all items needs no test, so it is treated like an unknown value.
    return filter >= QRVGlobalFilterWatched && filter <= QRVGlobalFilterWatchlist;
}

} // namespace

GlobalFilter *GlobalFilter::shared()
{
    static GlobalFilter *const instance = onMainThread(new GlobalFilter);
    return instance;
}

namespace QRVCommon::Filter {

void setGlobalFilter(int filter)
{
    // Stored before the signal, so a slot that asks for the filter already gets the new value.
    s_globalFilter = filter;
    emit GlobalFilter::shared()->changed(filter);
}

int globalFilter()
{
    return s_globalFilter;
}

store::Predicate unwatchedMoviesPredicate()
{
    // Naming nil makes titles without any progress count as unwatched, as the row test does with
    // an empty optional.
    static const store::Predicate p =
        store::Predicate::format(QStringLiteral("trakt_progress == nil OR trakt_progress < 100"));
    return p;
}

store::Predicate unwatchedFilesPredicate()
{
    static const store::Predicate p = store::Predicate::format(
        QStringLiteral("file_movie.trakt_progress == nil OR file_movie.trakt_progress < 100"));
    return p;
}

// Out-of-range values are no filter here and in the row test alike, so fetches and row checks
// never disagree.
store::Predicate globalMoviesPredicate()
{
    switch (s_globalFilter.load()) {
    case QRVGlobalFilterWatched:
        // The progress filters overlap: 40 is both in progress and unwatched, 0 or nil is only
        // unwatched, and a value above 100 would match none of them.
        return store::Predicate::format(QStringLiteral("trakt_progress == 100"));
    case QRVGlobalFilterInProgress:
        return store::Predicate::format(QStringLiteral("trakt_progress > 0 AND trakt_progress < 100"));
    case QRVGlobalFilterUnwatched:
        return unwatchedMoviesPredicate();
    case QRVGlobalFilterWatchlist:
        return store::Predicate::format(QStringLiteral("trakt_listed_at != nil"));
    default:
        return store::Predicate();
    }
}

std::pair<int, int> hdVideoThresholds(int hdVideoThreshold)
{
    switch (hdVideoThreshold) {
    case -1:
        return {1200, 700};
    case 1:
        return {3800, 1400};
    case 2:
        return {7600, 2800};
    default:
        return {1900, 1000};
    }
}

store::Predicate hdVideoPredicate()
{
    const auto [w, h] =
        hdVideoThresholds(UserDefaults::standard()->integerForKey(QStringLiteral("hdVideoThreshold")));
    // Both comparisons are strict and one is enough. With 1900 and 1000, a 1920 x 800 file passes
    // by width and a 1440 x 1080 file by height, but 1900 x 1000 does not.
    return store::Predicate::format(QStringLiteral("videoWidth > %d OR videoHeight > %d"), {w, h});
}

bool validateMovieAgainstCurrentGlobalFilter(const Movie *movie)
{
    // Read once, so the range check and the switch see the same value even if another thread sets
    // the filter in between.
    const int filter = s_globalFilter;
    if (!isFilterInRange(filter))
        return true;
    if (!movie)
        return false;
    const std::optional<double> p = movie->trakt_progress();
    switch (filter) {
    case QRVGlobalFilterWatched:
        return p && *p == 100;
    case QRVGlobalFilterInProgress:
        return p && *p > 0 && *p < 100;
    case QRVGlobalFilterUnwatched:
        return !p || *p < 100;
    case QRVGlobalFilterWatchlist:
        return movie->trakt_listed_at().isValid();
    }
    return false;
}

bool validateSeasonAgainstCurrentGlobalFilter(const Season *season)
{
    if (!isFilterInRange(s_globalFilter))
        return true;
    if (!season)
        return false;
    const auto episodes = season->season_movies();
    // A season without episodes fails here, so it is hidden under any filter from 1 to 4.
    return std::any_of(episodes.begin(), episodes.end(),
                       [](const Movie *m) { return validateMovieAgainstCurrentGlobalFilter(m); });
}

// The lowest episode number stands in for episode 1, so the answer never depends on set order.
Movie *firstMovieOfSeason(const Season *season)
{
    if (!season)
        return nullptr;
    Movie *best = nullptr;
    std::optional<qint64> bestNumber;
    for (Movie *m : season->season_movies()) {
        const auto n = m->episode_number();
        if (n && *n == 1)
            return m;
        // The first episode is taken even without a number, and then gives way to any numbered
        // one. For none, 4, 2 the choice moves from none to 4 to 2; an episode 1 met at any point
        // ends the search, even if there is an episode 0.
        if (!best || (n && (!bestNumber || *n < *bestNumber))) {
            best = m;
            bestNumber = n;
        }
    }
    return best;
}

} // namespace QRVCommon::Filter
