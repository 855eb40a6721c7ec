#pragma once

#include "views/movies/QRVMovieViewController.h"
#include "views/tvshows/QRVShowSeasonItem.h"

class QRVShowBrowserView;
class QRVShowSettingsController;
class QUrl;
class QRVShowViewController;
class QToolButton;
class QVBoxLayout;
class Season;
namespace store {
class ManagedObject;
}

// The episode browser of the TV Shows view: the Movies view's browser, items, actions and
// inspector, with content that the TV Shows view fetches, one group per season (or one for the
// watchlist), the TV settings and the TV inspector sections. Main thread only.
class QRVShowBrowserController : public QRVMovieViewController {
    Q_OBJECT
public:
    QRVShowBrowserController(QRVShowViewController *parentView, store::Context *context,
                             QRVPosterQueue *queue);
    ~QRVShowBrowserController() override;

    QRVShowViewController *parentView() const { return m_parentView; }
    QRVShowBrowserView *browserView() const;

    void setWatchlistModus(bool on);
    bool watchlistModus() const { return m_watchlistModus; }
    // The season groups in browser order; the browser lays them out at once.
    void setFilteredSeasons(const QList<QRVShowSeasonItem> &seasons);
    QList<QRVShowSeasonItem> filteredSeasons() const { return m_filteredSeasons; }
    // The groups as the browser shows them: one per season, or, in watchlist mode without a show or
    // season chosen in the sidebar, the one watchlist group over every item.
    int numberOfGroupsInImageBrowser() const;
    QRVShowBrowserGroup imageBrowserGroupAtIndex(int index) const;
    // Whether the browser's filter narrows to a show or season (a compound predicate).
    bool filterIsCompound() const;

    // "Show ▸ Season" for a season (its title, or "Season N" when it has none); "No Selection"
    // without one.
    static QString seasonTitle(const Season *season);

    // The banner above the browser (set by the banner code) and whether it shows: the group
    // headers are 50 high with it and 40 without.
    void setBannerView(QWidget *banner);
    void setBannerVisible(bool visible);
    bool bannerVisible() const { return m_bannerVisible; }
    // Shows the banner of a show or season; null hides it.
    void updateBanner(store::ManagedObject *showOrSeason);
    // The button that shows every episode while the show sidebar is collapsed.
    QToolButton *showAllButton() const { return m_showAllButton; }

    // The empty-catalog text over the browser.
    void updateForeground();

    // Replaced operations of the Movies view.
    void prepareContentUpdate() override;
    void updateContentIfNeeded() override;
    void updateSettings() override;
    void refreshThumbnail(const store::ObjectID &object, const QImage &shown) override;
    // The TV Shows view's read of the rows, or what waits for its rows, has not ended yet.
    bool isFetching() const override;
    void showViewOptions() override;

    // From the first read on, a new filter or search reads the rows again.
    using QRVMovieViewController::setFetchedOnce;

    // An episode's TMDb page (invalid without its show's id).
    static QUrl episodeTmdbPage(const Movie *episode);

protected:
    void fetch() override;

private:
    // The view-options popover; turning the banner on or off there applies the sidebar's node again.
    QRVShowSettingsController *makeSettingsPopover(QWidget *view);
    void applyGroups();

    QRVShowViewController *m_parentView;
    bool m_watchlistModus = false;
    QList<QRVShowSeasonItem> m_filteredSeasons;
    QList<int> m_groupStarts; // the first row of each of m_filteredSeasons
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_banner = nullptr;
    bool m_bannerVisible = false;
    QToolButton *m_showAllButton = nullptr;
    float m_showThumbnailSize = 0;
    bool m_settingsApplied = false;
};
