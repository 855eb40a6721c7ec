#pragma once

#include "store/FetchRequest.h"
#include "store/Predicate.h"
#include "views/controls/QRVContentView.h"
#include "views/tvshows/QRVShowRows.h"
#include "views/tvshows/QRVShowSeasonItem.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <QVariant>

#include <functional>
#include <memory>

class CatalogReader;
class QSplitter;
class QWidget;
class Show;
class QRVMovieBrowserModel;
class QRVPosterQueue;
class QRVShowBrowserController;
class QRVShowSidebarController;
class QRVShowSidebarPanel;
class QRVShowWatchMarker;
namespace store {
class Context;
}

// The TV Shows view: a splitter with the show sidebar (the tree of shows and seasons) first and
// the episode browser last. It fetches the episodes (sorted by show, then season, then episode),
// groups them by season, fills the tree, and keeps the three filter modes: the main window's
// sidebar filter, the search, and the watchlist. A catalog change that concerns the listed
// episodes only marks it out of date (through its episode browser); it fetches in
// updateContentIfNeeded(), which the browser runs once per turn of the event loop while it is on
// screen. The episodes' ids and season keys, the season groups, the groups' shows and the tree's
// values are read off the GUI thread (CatalogReader, QRVShowRows) while the main context holds no
// unsaved change (else on the main context, so those count); the browser makes an episode's item
// when its row is first read. What asks for the rows read (regrouping, rebuilding the tree) runs, in
// the order it was asked for, once they are shown, and a read nothing waits for gives way to a newer
// one. As a content view it hands the search, the inspector and the title actions to its episode
// browser. Main thread only.
class QRVShowViewController : public QObject, public QRVContentView {
    Q_OBJECT
public:
    // How many thumbnail downloads run at once for the view.
    static constexpr int MaxConcurrentDownloads = 10;

    explicit QRVShowViewController(store::Context *context, QObject *parent = nullptr);
    ~QRVShowViewController() override;

    // The splitter (autosave name "showsSplitViewController").
    QSplitter *view() const;
    QWidget *view() override;
    store::Context *managedObjectContext() const { return m_context; }
    QRVShowBrowserController *showBrowserController() const { return m_browser.get(); }
    QRVShowSidebarController *showSidebarController() const { return m_sidebar; }
    QRVPosterQueue *queue() const { return m_queue.get(); }

    // The search format; key paths start at the browser item.
    static QString currentSearchPredicate();
    QString searchFormat() const override { return currentSearchPredicate(); }

    // The update cycle.
    void updateContentIfNeeded() override;
    void setUpdateNeeded(bool needed) { m_updateNeeded = needed; }
    bool updateNeeded() const { return m_updateNeeded; }
    bool hasFetched() const { return m_fetchCount > 0; }
    int fetchCount() const { return m_fetchCount; }

    // The main window's sidebar filter on browser items ("movie.…"); null shows everything. The
    // same non-null filter again does nothing. A filter mentioning "trakt_listed_at" is the
    // watchlist.
    void setFilterPredicate(const store::Predicate &itemPredicate) override;
    store::Predicate filterPredicate() const { return m_filterPredicate; }
    // Rebuilds the season groups and, with `updateGrouping`, the tree's shows, remembering the
    // predicate on Movie rows as lastSeasonPredicate().
    void updateSeasons(const store::Predicate &moviePredicate) override;
    void updateSeasons(const store::Predicate &moviePredicate, bool updateGrouping);
    void setSearchModus(bool on) override;
    bool searchModus() const { return m_searchModus; }
    bool watchlistModus() const { return m_watchlistModus; }
    store::Predicate lastSeasonPredicate() const { return m_lastSeasonPredicate; }
    // The sort last applied: the showSortField value, and true for ascending.
    int currentSortField() const { return m_currentSortField; }
    bool currentSortType() const { return m_currentSortType; }

    // The tree's shows as last built, in display order.
    QList<Show *> shows() const { return m_shows; }
    QList<QRVShowSeasonItem> seasonItems() const;

    // The order of the episodes for a sort field (1 rating, 2 first aired, 3 last aired,
    // 4 seasons, 5 episodes, anything else the show's clean title); episodes of one show always
    // stand together, seasons and episodes in number order.
    static QList<store::SortDescriptor> sortDescriptors(int field, bool descending);
    // The browser's rows: episodes passing the global filter, the browser's filter and the search.
    store::FetchRequest arrangedFetchRequest() const;
    // Fetches the browser's rows again and regroups them (the browser's filter or search changed).
    void rearrange();
    // A read of the browser's rows has not been shown yet, or what waits for it has not run.
    bool isFetching() const { return m_readNumber != 0 || !m_steps.isEmpty(); }
    // Runs `fn` once the rows being read are shown and what was asked for before it has run; at
    // once when nothing is read.
    void whenFetched(std::function<void()> fn);
    // Whether no episode passes the global filter; a failed count sets `failure`.
    bool contentIsEmpty(QString *failure) const;

    // ---- What the episode browser does for the main window ----
    void setSearchPredicate(const store::Predicate &predicate) override;
    int arrangedObjectCount() const override;
    void refreshView() override;
    void updateSettings() override;
    void updateTooltipsIfNeeded() override;
    void nodeSelected() override { sidebarNodeSelected(); }
    void showViewOptions() override;
    bool offersToolbarAction(ToolbarAction) const override { return true; }
    bool offersViewOptions() const override { return true; }
    QMenu *actionMenu() override;
    void openInfo() override;
    void openGallery() override;
    void openOrPlay() override;
    void setStackView(QWidget *stackView) override;
    void setStackViewItems() override;
    void setSelectedInspectorTabBarItem(int tag) override;
    int selectedInspectorTabBarItem() const override;
    bool ownSidebarHidden() const override { return sidebarCollapsed(); }
    void toggleOwnSidebar() override { toggleTVSidebar(); }

    // ---- The sidebar panel and the keyboard (QRVShowViewController_Panel.cpp) ----
    void toggleTVSidebar();
    void showAll();
    void updateShowAllButtons();
    void updateSplitviewMenu();
    bool handleRightArrowKey();
    bool sidebarCollapsed() const;
    // Runs after each collapse or expansion of the sidebar (the View menu's item follows).
    void setSplitviewMenuHandler(std::function<void()> handler);
    // The sidebar's part of the view: its widget (the splitter's first item), the tree's content
    // and applying the tree's selection to the browser.
    QWidget *makeSidebar();
    void sidebarSetShows(const QList<Show *> &shows);
    void sidebarSetShows(const QList<QRVShowTreeModel::ShowValues> &shows, bool counted);
    void sidebarNodeSelected();

    // ---- Watched marks of episodes, seasons and shows (QRVShowViewController_Watch.cpp) ----
    void setEpisodeWatched();
    void setEpisodeUnwatched();
    void toggleEpisodeWatched(int tag);
    void setSeasonWatched();
    void setSeasonUnwatched();
    void setShowWatched();
    void setShowUnwatched();
    void updateShowAfterHistoryUpdate(Show *show);
    void updateViewAfterHistoryUpdate();

signals:
    // The tree's shows were rebuilt.
    void showsChanged();
    // The rows of the last read are shown and nothing waits for them any more.
    void fetched();

private:
    // What runs in order once the rows read before it are shown: a read of the rows, or work that
    // asks for them (whenFetched()).
    struct Step {
        store::FetchRequest request;
        std::function<void()> call; // none: the read of `request`
        bool content = false;       // the call is contentRead()
    };
    void nodeSelectedLater();
    void runSteps();
    void read(const store::FetchRequest &request);
    // Shows the rows read with their season groups; the read's shows group them from then on.
    void showRows(const std::shared_ptr<const QRVShowRows> &rows, const QString &failure);
    void regroup(const store::Predicate &moviePredicate, bool updateGrouping);
    // The rest of an update of the content: the tree, the empty text, the sidebar's node.
    void contentRead();

    store::Context *m_context;
    std::unique_ptr<QRVPosterQueue> m_queue;
    QPointer<QSplitter> m_splitter;
    std::unique_ptr<QRVShowBrowserController> m_browser;
    QRVShowSidebarController *m_sidebar = nullptr;

    store::Predicate m_filterPredicate;
    store::Predicate m_lastSeasonPredicate;
    bool m_watchlistModus = false;
    bool m_updateNeeded = true;
    bool m_searchModus = false;
    bool m_currentSortType = true;
    int m_currentSortField = 0;
    int m_fetchCount = 0;
    QList<Show *> m_shows;
    CatalogReader *m_reader = nullptr;
    quint64 m_readNumber = 0;                   // the read whose rows the view waits for (0: none)
    std::shared_ptr<QRVShowRows> m_readRows;    // that read's rows, filled by it
    std::shared_ptr<const QRVShowRows> m_shown; // the rows shown (their shows, when they were read)
    bool m_shownCounted = false; // the tree has not been built from m_shown's episode counts yet
    QList<Step> m_steps;
    bool m_runningSteps = false;
    bool m_rowsShown = false; // rows were shown since fetched() was last emitted

    // tvside: the sidebar panel and the watched marks.
    QRVShowSidebarPanel *panel();
    QRVShowWatchMarker *marker();
    std::unique_ptr<QRVShowSidebarPanel> m_panel;
    std::unique_ptr<QRVShowWatchMarker> m_marker;
    std::function<void()> m_splitviewMenuHandler;
};
