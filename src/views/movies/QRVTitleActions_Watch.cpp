// Watched and watchlist marks, and the pending Trakt change they leave on the title.

#include "views/movies/QRVTitleActions.h"

#include "core/Movie.h"
#include "core/QRVCommonFilter.h"
#include "core/QRVTraktSync.h"
#include "store/Context.h"
#include "views/movies/QRVMoviesLog.h"

#include <QDateTime>
#include <QLoggingCategory>

void QRVTitleActions::updateSyncStatus(Movie *movie, int change)
{
    if (!movie)
        return;
    // Written also when unchanged, so the row counts as touched.
    movie->setTrakt_sync_status(
        QRVTraktSyncStatus::afterChange(movie->trakt_sync_status().value_or(0), change));
}

void QRVTitleActions::setMovieWatched(Movie *movie)
{
    if (!movie)
        return;
    movie->setTrakt_last_watched_at(QDateTime::currentDateTimeUtc());
    movie->setTrakt_progress(100);
    movie->setTrakt_plays(movie->trakt_plays().value_or(0) + 1);
    updateSyncStatus(movie, QRVTraktSyncChangeWatched);
}

void QRVTitleActions::setMovieUnwatched(Movie *movie)
{
    if (!movie)
        return;
    movie->setTrakt_progress(0);
    const qint64 plays = movie->trakt_plays().value_or(0);
    if (plays > 0)
        movie->setTrakt_plays(plays - 1);
    updateSyncStatus(movie, QRVTraktSyncChangeUnwatched);
    movie->setTrakt_last_watched_at(QDateTime());
}

void QRVTitleActions::setWatched()
{
    if (m_markWatched)
        return m_markWatched();
    Movie *movie = selectedMovie();
    if (!movie)
        return;
    // A watched change already pending (whatever the watchlist digit holds) counts once.
    if (QRVTraktSyncStatus::historyChange(movie->trakt_sync_status().value_or(0)) ==
        QRVTraktSyncChangeWatched)
        return;
    setMovieWatched(movie);
    // A watched title leaves the watchlist.
    if (movie->trakt_listed_at().isValid()) {
        movie->setTrakt_listed_at(QDateTime());
        updateSyncStatus(movie, QRVTraktSyncChangeRemovedFromWatchlist);
    }
    finalizeWatchChange();
}

void QRVTitleActions::setUnwatched()
{
    if (m_markUnwatched)
        return m_markUnwatched();
    Movie *movie = selectedMovie();
    if (!movie)
        return;
    if (QRVTraktSyncStatus::historyChange(movie->trakt_sync_status().value_or(0)) ==
        QRVTraktSyncChangeUnwatched)
        return;
    setMovieUnwatched(movie);
    finalizeWatchChange();
}

void QRVTitleActions::addToWatchlist()
{
    Movie *movie = selectedMovie();
    if (!movie)
        return;
    movie->setTrakt_listed_at(QDateTime::currentDateTimeUtc());
    updateSyncStatus(movie, QRVTraktSyncChangeAddedToWatchlist);
    finalizeWatchChange();
}

void QRVTitleActions::removeFromWatchlist(bool callerRefreshes)
{
    Movie *movie = selectedMovie();
    if (!movie)
        return;
    movie->setTrakt_listed_at(QDateTime());
    updateSyncStatus(movie, QRVTraktSyncChangeRemovedFromWatchlist);
    if (callerRefreshes)
        run(m_view.redraw);
    else
        finalizeWatchChange();
}

void QRVTitleActions::toggleWatched(int tag)
{
    tag == 0 ? setWatched() : setUnwatched();
}

void QRVTitleActions::toggleWatchlist(int tag)
{
    tag == 0 ? addToWatchlist() : removeFromWatchlist();
}

void QRVTitleActions::finalizeWatchChange()
{
    // A failed save keeps the values in the context; the next save writes them.
    store::StoreError error;
    if (m_context && !m_context->save(&error))
        qCWarning(lcMovies) << "Saving the watched state failed:" << error.description;
    run(m_view.refreshSidebar);
    if (QRVCommon::Filter::globalFilter() != 0)
        run(m_view.refetch); // the title may leave the filtered view
    else
        run(m_view.redraw);
    updateActionMenuItems();
    // The History section shows the new state.
    run(m_view.showWatchedState);
}
