// Marking the selected episode, its season or its show watched or unwatched.
#include "views/tvshows/QRVShowViewController.h"

#include "core/QRVCommonFilter.h"
#include "views/movies/QRVMovieBrowserView.h"
#include "views/movies/QRVMovieInspector.h"
#include "views/tvshows/QRVShowBrowserController.h"
#include "views/tvshows/QRVShowOutlineView.h"
#include "views/tvshows/QRVShowSidebarController.h"
#include "views/tvshows/QRVShowWatchMarker.h"

// Built on first use and then shared by the actions below, so both callbacks are in place before
// any change is made.
QRVShowWatchMarker *QRVShowViewController::marker()
{
    if (!m_marker) {
        m_marker = std::make_unique<QRVShowWatchMarker>(m_context);
        m_marker->setSidebarRefresh([this] {
            if (const auto &refresh = m_browser->sidebarUpdateHandler())
                refresh();
        });
        // Closes the loop: the marker saves a change, then calls back into this controller to
        // redraw.
        m_marker->setViewRefresh([this] { updateViewAfterHistoryUpdate(); });
    }
    return m_marker.get();
}

void QRVShowViewController::setEpisodeWatched()
{
    marker()->setEpisodeWatched(m_browser->selectedMovie());
}

void QRVShowViewController::setEpisodeUnwatched()
{
    marker()->setEpisodeUnwatched(m_browser->selectedMovie());
}

// Tag 0 means watched; any other tag means unwatched.
void QRVShowViewController::toggleEpisodeWatched(int tag)
{
    tag == 0 ? setEpisodeWatched() : setEpisodeUnwatched();
}

void QRVShowViewController::setSeasonWatched()
{
    marker()->setSeasonWatched(m_browser->selectedMovie());
}

void QRVShowViewController::setSeasonUnwatched()
{
    marker()->setSeasonUnwatched(m_browser->selectedMovie());
}

void QRVShowViewController::setShowWatched()
{
    marker()->setShowWatched(m_browser->selectedMovie());
}

void QRVShowViewController::setShowUnwatched()
{
    marker()->setShowUnwatched(m_browser->selectedMovie());
}

void QRVShowViewController::updateShowAfterHistoryUpdate(Show *show)
{
    marker()->updateShowAfterHistoryUpdate(show);
}

void QRVShowViewController::updateViewAfterHistoryUpdate()
{
    // The outline's selected rows stay selected across the refresh.
    const QList<store::ManagedObject *> selected =
        m_sidebar ? m_sidebar->selectedObjects() : QList<store::ManagedObject *>();
    // With a filter or in watchlist mode the change can alter which episodes belong in the list,
    // so the content is flagged as outdated before the update is requested.
    if (QRVCommon::Filter::globalFilter() != 0 || m_watchlistModus) {
        m_updateNeeded = true;
        updateContentIfNeeded();
    }
    // The selection is captured by value, so the list is still there if the callback runs after
    // this method has returned.
    whenFetched([this, selected] {
        // The browser is refreshed first, so the inspector gets the movie that is selected
        // afterwards.
        m_browser->refreshView();
        // The History section shows the new state.
        if (QRVMovieInspector *inspector = m_browser->inspector())
            inspector->setMovie(m_browser->selectedMovie(), false);
        if (m_sidebar) {
            m_sidebar->reloadData();
            // Just a single selected row is selected again after the reload; with none or several,
            // nothing is reselected here.
            if (selected.size() == 1)
                m_sidebar->outlineView()->selectObject(selected.first());
        }
    });
}
