/*
 * Carries a watched or unwatched action from the selected episode to that episode, its season or
 * its whole show. Season and show are reached through the episode's relationships, and an action
 * that finds no target returns false without saving. The title actions change the episodes, then
 * the context is saved and the views are refreshed. Most actions end in
 * updateShowAfterHistoryUpdate(), which can run a watchlist operation between saving and
 * refreshing; marking a whole show watched saves and refreshes directly. The two refresh callbacks
 * are optional.
 */
#include "views/tvshows/QRVShowWatchMarker.h"

#include "core/Movie.h"
#include "core/QRVTraktSync.h"
#include "core/Season.h"
#include "core/Show.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "store/Context.h"
#include "trakt/QRVUpdateShowWatchlistOperation.h"
#include "views/movies/QRVTitleActions.h"
#include "views/tvshows/QRVShowsLogging.h"

#include <QDateTime>
#include <QPointer>

namespace {

Season *seasonOf(const Movie *episode)
{
    return episode ? episode->movie_season() : nullptr;
}

// A title without a season has no show either, so season and show actions on it do nothing.
Show *showOf(const Movie *episode)
{
    Season *season = seasonOf(episode);
    return season ? season->season_show() : nullptr;
}

// Gathers the episodes season by season; a null show gives an empty list.
QList<Movie *> episodesOfShow(const Show *show)
{
    QList<Movie *> episodes;
    if (show)
        for (const Season *season : show->show_seasons())
            episodes += season->season_movies();
    return episodes;
}

} // namespace

QRVShowWatchMarker::QRVShowWatchMarker(store::Context *context) : m_context(context) {}

bool QRVShowWatchMarker::setEpisodeWatched(Movie *selected)
{
    if (!selected)
        return false;
    // A watched change already pending counts once, whatever the watchlist digit holds.
    if (QRVTraktSyncStatus::historyChange(selected->trakt_sync_status().value_or(0)) ==
        QRVTraktSyncChangeWatched)
        return false;
    // Asked for explicitly: marked again even when it was watched before (one more play).
    QRVTitleActions::setMovieWatched(selected);
    // Comes before the update below, which saves, so the watched state and the watchlist removal
    // are written together.
    leaveWatchlist(selected);
    updateShowAfterHistoryUpdate(showOf(selected));
    return true;
}

bool QRVShowWatchMarker::setEpisodeUnwatched(Movie *selected)
{
    if (!selected)
        return false;
    // An unwatched change already pending is not recorded twice. A missing status is read as 0.
    if (QRVTraktSyncStatus::historyChange(selected->trakt_sync_status().value_or(0)) ==
        QRVTraktSyncChangeUnwatched)
        return false;
    QRVTitleActions::setMovieUnwatched(selected);
    updateShowAfterHistoryUpdate(showOf(selected));
    return true;
}

// True means that a season was found and processed, even if none of its episodes needed marking.
bool QRVShowWatchMarker::setSeasonWatched(Movie *selected)
{
    Season *season = seasonOf(selected);
    if (!season)
        return false;
    markWatched(season->season_movies(), selected);
    updateShowAfterHistoryUpdate(season->season_show());
    return true;
}

bool QRVShowWatchMarker::setSeasonUnwatched(Movie *selected)
{
    Season *season = seasonOf(selected);
    if (!season)
        return false;
    markUnwatched(season->season_movies());
    updateShowAfterHistoryUpdate(season->season_show());
    return true;
}

bool QRVShowWatchMarker::setShowWatched(Movie *selected)
{
    Show *show = showOf(selected);
    if (!show)
        return false;
    // The selected episode still gives up its own listing inside markWatched(); what this action
    // skips is the show's watchlist operation.
    markWatched(episodesOfShow(show), selected);
    // A whole show marked watched leaves the watchlist as it is.
    save();
    refresh();
    return true;
}

bool QRVShowWatchMarker::setShowUnwatched(Movie *selected)
{
    Show *show = showOf(selected);
    if (!show)
        return false;
    markUnwatched(episodesOfShow(show));
    updateShowAfterHistoryUpdate(show);
    return true;
}

void QRVShowWatchMarker::markWatched(const QList<Movie *> &episodes, Movie *selected)
{
    // Null and deleted entries are skipped, as are episodes for which watchedEnabled() says no, so
    // these get no extra play.
    for (Movie *episode : episodes)
        if (episode && !episode->isDeleted() && episode->watchedEnabled())
            QRVTitleActions::setMovieWatched(episode);
    // Only the selected episode leaves the watchlist: the others keep their listing.
    leaveWatchlist(selected);
}

void QRVShowWatchMarker::leaveWatchlist(Movie *episode)
{
    // Without a valid listing date there is nothing to remove, so no removal is recorded as a
    // pending change.
    if (episode && episode->trakt_listed_at().isValid()) {
        episode->setTrakt_listed_at(QDateTime());
        QRVTitleActions::updateSyncStatus(episode, QRVTraktSyncChangeRemovedFromWatchlist);
    }
}

void QRVShowWatchMarker::markUnwatched(const QList<Movie *> &episodes)
{
    for (Movie *episode : episodes)
        if (episode && !episode->isDeleted() && episode->unwatchedEnabled())
            QRVTitleActions::setMovieUnwatched(episode);
}

// Without a context there is nothing to write, and the answer is true.
bool QRVShowWatchMarker::save()
{
    store::StoreError error;
    if (m_context && !m_context->save(&error)) {
        // The values stay in the context; the next save writes them.
        qCWarning(lcShows) << "Saving the watched state failed:" << error.description;
        return false;
    }
    return true;
}

void QRVShowWatchMarker::refresh()
{
    if (m_sidebarRefresh)
        m_sidebarRefresh();
    if (m_viewRefresh)
        m_viewRefresh();
}

// Saving comes first because the operation works in another context. With no show, a failed save
// or the setting switched off, the views are refreshed at once; otherwise the completion block
// refreshes them.
void QRVShowWatchMarker::updateShowAfterHistoryUpdate(Show *show)
{
    const bool saved = save();
    if (!show || !saved || !UserDefaults::standard()->boolForKey(QStringLiteral("autoUpdateWatchlist"))) {
        refresh();
        return;
    }
    // Runs on its own private context, waiting for it; the completion comes back to this thread.
    QRVUpdateShowWatchlistOperation update(m_context, show->objectID());
    // The callbacks are copied so that the block sent to the main thread does not depend on this
    // marker still existing.
    std::function<void()> sidebar = m_sidebarRefresh, view = m_viewRefresh;
    update.setCompletionBlock([sidebar, view] {
        dispatchMain([sidebar, view] {
            if (sidebar)
                sidebar();
            if (view)
                view();
        });
    });
    update.start();
    if (!update.errorText().isEmpty())
        qCWarning(lcShows) << "The show's watchlist update failed:" << update.errorText();
}
