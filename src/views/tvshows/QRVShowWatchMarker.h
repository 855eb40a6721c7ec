#pragma once

#include <QList>

#include <functional>

class Movie;
class Show;
namespace store {
class Context;
}

// Marks the episode browser's selected episode, all episodes of its season or all episodes of its
// show watched or unwatched, saves, and has the views refreshed. The change of one episode (date,
// progress, plays, pending Trakt change) is the title actions' (QRVTitleActions::setMovieWatched /
// setMovieUnwatched). Season and show actions count an episode as watched by its progress (100),
// like the icons, marks and filters, so marking a season watched twice adds no plays and an episode
// at 100 without a date is reset too. Main thread only.
class QRVShowWatchMarker {
public:
    // The context must outlive the marker.
    explicit QRVShowWatchMarker(store::Context *context);

    // Runs after each change: the main window's sidebar counters, then the view
    // (updateViewAfterHistoryUpdate).
    void setSidebarRefresh(std::function<void()> refresh) { m_sidebarRefresh = std::move(refresh); }
    void setViewRefresh(std::function<void()> refresh) { m_viewRefresh = std::move(refresh); }

    // Each acts on `selected`, the browser's one selected episode; nullptr does nothing. The answer
    // tells whether anything was done (saved and refreshed).
    bool setEpisodeWatched(Movie *selected);
    bool setEpisodeUnwatched(Movie *selected);
    bool setSeasonWatched(Movie *selected);
    bool setSeasonUnwatched(Movie *selected);
    bool setShowWatched(Movie *selected);
    bool setShowUnwatched(Movie *selected);

    // Saves; then, with the user default autoUpdateWatchlist, puts the show's next unwatched
    // episode on the watchlist; then refreshes.
    void updateShowAfterHistoryUpdate(Show *show);

private:
    // Watched for every episode of `episodes` not yet at progress 100; the selected one leaves the
    // watchlist when listed.
    void markWatched(const QList<Movie *> &episodes, Movie *selected);
    void markUnwatched(const QList<Movie *> &episodes);
    // A watched episode leaves the watchlist.
    void leaveWatchlist(Movie *episode);
    bool save();
    void refresh();

    store::Context *m_context;
    std::function<void()> m_sidebarRefresh;
    std::function<void()> m_viewRefresh;
};
