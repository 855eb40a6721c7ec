// Watched marks from the TV Shows view.
#include "views/tvshows/QRVShowViewController.h"

#include "views/tvshows/QRVShowBrowserController.h"

void QRVShowViewController::setEpisodeWatched()
{
    m_browser->QRVMovieViewController::setWatched();
}

void QRVShowViewController::setEpisodeUnwatched()
{
    m_browser->QRVMovieViewController::setUnwatched();
}

void QRVShowViewController::toggleEpisodeWatched(int tag)
{
    if (tag == 0)
        setEpisodeWatched();
    else
        setEpisodeUnwatched();
}

void QRVShowViewController::setSeasonWatched() {}
void QRVShowViewController::setSeasonUnwatched() {}
void QRVShowViewController::setShowWatched() {}
void QRVShowViewController::setShowUnwatched() {}
void QRVShowViewController::updateShowAfterHistoryUpdate(Show *) {}

void QRVShowViewController::updateViewAfterHistoryUpdate()
{
    m_browser->refreshView();
}
