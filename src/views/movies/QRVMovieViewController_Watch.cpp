// Watched and watchlist marks, and the pending Trakt change they leave on the title.

#include "views/movies/QRVMovieViewController.h"

#include "core/Movie.h"
#include "core/QRVCommon.h"
#include "core/QRVTraktSync.h"
#include "store/Context.h"
#include "views/movies/QRVMovieBrowserView.h"
#include "views/movies/QRVMovieInspector.h"

#include <QDateTime>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcMovies)

void QRVMovieViewController::updateSyncStatus(Movie *movie, int change)
{
    if (!movie)
        return;
    // Written also when unchanged, so the row counts as touched.
    movie->setTrakt_sync_status(
        QRVTraktSyncStatus::afterChange(movie->trakt_sync_status().value_or(0), change));
}

void QRVMovieViewController::setMovieWatched(Movie *movie)
{
    if (!movie)
        return;
    movie->setTrakt_last_watched_at(QDateTime::currentDateTimeUtc());
    movie->setTrakt_progress(100);
    movie->setTrakt_plays(movie->trakt_plays().value_or(0) + 1);
    updateSyncStatus(movie, QRVTraktSyncChangeWatched);
}

void QRVMovieViewController::setMovieUnwatched(Movie *movie)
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

void QRVMovieViewController::setWatched()
{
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

void QRVMovieViewController::setUnwatched()
{
    Movie *movie = selectedMovie();
    if (!movie)
        return;
    if (QRVTraktSyncStatus::historyChange(movie->trakt_sync_status().value_or(0)) ==
        QRVTraktSyncChangeUnwatched)
        return;
    setMovieUnwatched(movie);
    finalizeWatchChange();
}

void QRVMovieViewController::addToWatchlist()
{
    Movie *movie = selectedMovie();
    if (!movie)
        return;
    movie->setTrakt_listed_at(QDateTime::currentDateTimeUtc());
    updateSyncStatus(movie, QRVTraktSyncChangeAddedToWatchlist);
    finalizeWatchChange();
}

void QRVMovieViewController::removeFromWatchlist(bool callerRefreshes)
{
    Movie *movie = selectedMovie();
    if (!movie)
        return;
    movie->setTrakt_listed_at(QDateTime());
    updateSyncStatus(movie, QRVTraktSyncChangeRemovedFromWatchlist);
    if (callerRefreshes)
        m_browser->viewport()->update();
    else
        finalizeWatchChange();
}

void QRVMovieViewController::toggleWatched(int tag)
{
    tag == 0 ? setWatched() : setUnwatched();
}

void QRVMovieViewController::toggleWatchlist(int tag)
{
    tag == 0 ? addToWatchlist() : removeFromWatchlist();
}

void QRVMovieViewController::finalizeWatchChange()
{
    // A failed save keeps the values in the context; the next save writes them.
    store::StoreError error;
    if (m_context && !m_context->save(&error))
        qCWarning(lcMovies) << "Saving the watched state failed:" << error.description;
    refreshSidebar();
    if (QRVCommon::globalFilter() != 0) {
        // The title may leave the filtered view.
        prepareContentUpdate();
        updateContentIfNeeded();
    } else {
        m_browser->viewport()->update();
    }
    updateActionMenuItems();
    // The History section shows the new state.
    if (m_inspector)
        m_inspector->setMovie(selectedMovie(), false);
}
