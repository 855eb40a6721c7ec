#pragma once

#include <QObject>
#include <QUrl>

#include <functional>

class Movie;
class QAbstractButton;
class QAction;
class QMenu;
class QWidget;
namespace store {
class Context;
class ObjectID;
} // namespace store

// What the user does to the one selected title of a browser: play it (also with another
// application), open it in the Sidekick, its web pages and its director, mark it watched or
// listed, delete it from the catalog, and the context and action menu that offers it all. The
// Movies view and the TV Shows episode browser each hold one, made with what their view supplies;
// the episode browser marks its episodes and links their TMDb pages its own way. Main thread only.
class QRVTitleActions : public QObject {
    Q_OBJECT
public:
    // What the view holding the actions supplies.
    struct View {
        // The one selected title; null when none or several are selected.
        std::function<Movie *()> selectedTitle;
        // The parent of the alerts and of the menus.
        std::function<QWidget *()> window;
        QWidget *menuParent = nullptr;
        // The main window's sidebar counters follow a change.
        std::function<void()> refreshSidebar;
        // The titles are fetched again (a title went, or may leave the filtered view).
        std::function<void()> refetch;
        // The browser draws its cells again.
        std::function<void()> redraw;
        // The inspector shows the selected title's new watched state.
        std::function<void()> showWatchedState;
        // Refresh Subtitles of every file of the title (the menu item is the sender).
        std::function<void(const QObject *sender)> refreshSubtitles;
    };

    QRVTitleActions(store::Context *context, View view, QObject *parent = nullptr);
    ~QRVTitleActions() override;

    // How the selected title is marked watched and unwatched (the episode browser: through its
    // show's marks); unset, the title itself is marked and saved.
    void setWatchedMarks(std::function<void()> watched, std::function<void()> unwatched);
    // The TMDb page of a title (the episode browser: the episode's page); unset, the movie page.
    void setTmdbPage(std::function<QUrl(const Movie *)> page);

    Movie *selectedMovie() const;

    // Plays the title (the browser's double click) or with the application of the item's data (a
    // desktop-file id).
    void handleDoubleClick();
    void openMovieWithSpecialApp(QAction *item);
    void openInfo();
    void openGallery();
    void openIMDb();
    void openTMDb();
    void viewIniTunes();
    void openDirector();
    // Asks, then deletes the title from the catalog; refused while a scan runs; a failed save is
    // rolled back and reported.
    void deleteMovie();
    // Opens the address the button shows (the inspector's homepage link) in the web browser.
    void handleHomepageClick(QAbstractButton *button);

    // The context and action menu; updateContextMenu() refills its Open With submenu.
    QMenu *actionMenu();
    void updateContextMenu();
    // Enables the items for the selected title.
    void updateActionMenuItems();
    QMenu *playMovieWithMenu() const { return m_playMovieWithMenu; }

    // ---- Watched, watchlist and the pending Trakt change (QRVTitleActions_Watch.cpp) ----

    // Moves the title's trakt_sync_status by `change` (a QRVTraktSyncChange) and writes it.
    static void updateSyncStatus(Movie *movie, int change);
    // One title watched or unwatched; no save.
    static void setMovieWatched(Movie *movie);
    static void setMovieUnwatched(Movie *movie);
    // The selected title (exactly one selected, else nothing).
    void setWatched();
    void setUnwatched();
    void addToWatchlist();
    // `callerRefreshes`: the caller (the TV Shows view) saves and refreshes on its own, so only the
    // browser is redrawn.
    void removeFromWatchlist(bool callerRefreshes = false);
    // Tag 0: mark; any other tag: the opposite.
    void toggleWatched(int tag);
    void toggleWatchlist(int tag);
    // Saves and refreshes the sidebar and the view after a change.
    void finalizeWatchChange();

private:
    void buildActionMenu();
    void openSelectedInSidekick(const QString &contentType);
    QWidget *window() const;
    static void run(const std::function<void()> &f);

    store::Context *m_context;
    View m_view;
    std::function<void()> m_markWatched;
    std::function<void()> m_markUnwatched;
    std::function<QUrl(const Movie *)> m_tmdbPage;
    QMenu *m_actionMenu = nullptr;
    QMenu *m_playMovieWithMenu = nullptr;
};
