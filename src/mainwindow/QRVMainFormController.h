#pragma once

#include "mainwindow/QRVSidebarItem.h"
#include "scanning/QRVScanDelegate.h"
#include "store/FetchRequest.h"
#include "trakt/QRVTraktSyncDelegate.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QScrollArea;
class QSlider;
class QSplitter;
class QStackedWidget;
class QTimer;
class QToolButton;
class QTreeWidgetItem;
class QWidget;
class QRVContentView;
class QRVFilterButton;
class QRVPopoverMenuViewController;
class QRVWhatsNewController;
class QRVOutlineView;
class QRVScanControl;
class QRVSegmentedControl;
class QRVSidekickHook;
class QRVToolbarWindow;
class QRVTraktHook;
struct Notification;
namespace Ui {
class QRVMainFormController;
}
namespace store {
class Context;
class ManagedObject;
} // namespace store

// The controller of the one main window: sidebar, content views, inspector, toolbar, status line,
// location actions and scan progress.
class QRVMainFormController : public QObject, public QRVScanDelegate, public QRVTraktSyncDelegate {
    Q_OBJECT
public:
    // `scan` null: the application's QRVScan over `context` (tests hand a fake, not owned then).
    explicit QRVMainFormController(store::Context *context, QRVScanControl *scan = nullptr,
                                   QObject *parent = nullptr);
    ~QRVMainFormController() override;

    QRVToolbarWindow *window() const;
    void showWindow();
    store::Context *managedObjectContext() const { return m_context; }
    // Without a catalog (the window was made without a context): why the catalog could not be
    // opened. The status line says it; every action that needs the catalog is refused with it, and
    // the views other than the empty Movies view are disabled.
    void setCatalogProblem(const QString &reason);
    QString catalogProblem() const;
    QRVScanControl *scan() const { return m_scan; }
    const QList<store::SortDescriptor> &sortDescriptors() const { return m_sortDescriptors; }

    // ---- Life cycle, panels, status ----
    bool sidebarIsHidden() const;
    bool inspectorIsHidden() const;
    void showSideBar(QAction *menuItem);
    void showInspector(QAction *menuItem);
    void setSplitViewPanelHidden(int panel, QAction *menuItem, const QString &subject);
    void closeModalWindows();
    void closeSideKick();
    void closeViews();
    void closeGenericViews();
    void observeUserDefaults(bool observe);
    QString statusText() const;
    QString connectionStatusText() const;
    // The network monitor's two reports (already on the main thread).
    void networkReachable();
    void networkUnreachable();
    bool isConnected() const { return m_connected; }
    // The window's display scale changed: the scale-dependent images are drawn anew.
    void windowDidChangeBackingProperties();
    // The catalog-size usage event of a count: prefix "movies" or "tvShows".
    static QString catalogSizeEventName(const QString &prefix, int count);

    // ---- Content views, search, inspector ----
    void showMovies() { switchToView(1); }
    void showCast() { switchToView(2); }
    void showCrew() { switchToView(3); }
    void showStudios() { switchToView(4); }
    void showFiles() { switchToView(5); }
    void showShows() { switchToView(6); }
    void switchToView(int tag);
    int currentViewTag() const { return m_currentTag; }
    QRVContentView *currentContentView() const;
    QRVContentView *contentView(int tag) const;
    void startSearch();
    void updateSearchBinding();
    void updateShows();
    void showViewOptions();
    // Whether the current view has view options, and the scan a catalog refresh, in this build.
    bool offersViewOptions() const;
    bool offersCatalogRefresh() const;
    void showInspectorTabBar(bool show);
    bool inspectorTabBarShown() const;
    void setSelectedInspectorBarItem(int tag);
    void handleInspectorTabBarSelection(int tag);
    void handleInspectorMenuSelection(int menuTag);
    void updateStackView();
    QWidget *stackView() const { return m_stackView; }

    // ---- Locations and scan progress ----
    void handleLocationAction(int segment);
    void addLocation();
    void deleteLocation();
    void refreshLocation();
    void restoreLocation();
    void renameLocation();
    void exportLocation();
    void resolveLocation();
    void showRefreshDialog();
    void showSelectALocationFirstMessage();
    bool locationSelected() const;
    store::ManagedObject *selectedLocation() const;
    void handleActionsAction(int segment);
    void cancelFileScan();
    long runningOperations() const;
    void updateLocalData();
    void releaseNoIdleSleepAssertion();
    quint32 assertionID() const { return m_assertionID; }
    bool scanProgressVisible() const;

    // QRVScanDelegate
    void locationScanProgress(const QString &status) override;
    void locationScanProgressValue(double value) override;
    void locationScanProgressMaxValue(double value) override;
    void locationFileScanStarted() override;
    void locationFileScanCompleted(QRVScanEnd end) override;
    // The media reader's notice that it cannot read files (a sheet saying what and why).
    void mediaReaderNotWorking(const Notification &notification);

    // ---- Trakt (QRVMainFormController_Trakt.cpp) and the other windows ----
    bool traktIsBusy();
    void syncWithTrakt();
    // Stops a running sync (it ends as cancelled, every pending change kept).
    void cancelTraktSync();
    void showTraktInfo();
    void signOutFromTrakt();
    // Answers later, on the main thread, whether a Trakt account is signed in here.
    void checkTraktSignedIn(std::function<void(bool signedIn)> answer);
    // The offline update that puts each show's next unwatched episode on the watchlist; there
    // only when the Trakt subsystem is built.
    void updateShowWatchlist();
    bool canUpdateShowWatchlist() const;
    // QRVTraktSyncDelegate
    void syncStarted() override;
    void syncCompleted(const QRVTraktError &error, const QStringList &unsynced) override;
    void syncCancelled() override;
    void syncProgressValue(double value) override;
    void syncProgressMaxValue(double value) override;
    void showWhatsNew();
    QRVWhatsNewController *whatsNewController() const { return m_whatsNewController.get(); }
    // A window made for a catalog put in place while the program runs opens no What's New at its
    // first reachable report: the program did not change, and its launch offered the news already.
    void skipWhatsNewAtStart() { m_whatsNewAtStart = false; }
    void showFilterPopover();
    // The popover's rows, in item order.
    static QVariantList globalFilterMenuItems();
    QRVPopoverMenuViewController *popoverMenuViewController() const
    {
        return m_popoverMenuViewController.get();
    }
    QRVFilterButton *filterButton() const { return m_filterButton; }
    QRVSegmentedControl *actionsControl() const { return m_actionsSegmentedControl; }
    // The help button of the window's alerts, by the alert's message text; answers YES.
    bool alertShowHelp(const QString &messageText);

    // ---- Backup and restore ----
    void backupDatabase();
    void restoreDatabase();
    // Stops what writes the catalog, the scan queue and a Trakt sync, without waiting: `stopped`
    // runs later on the main thread, once both have ended (and nothing started again meanwhile);
    // `reported`, when given, after each of them that ends before the other.
    void stopBackgroundWork(std::function<void()> stopped, std::function<void()> reported = {});
    // Set by the application: puts the staged data folder in place of the current one (this
    // window goes with the catalog it shows).
    std::function<void(const QString &stagingRoot, const QString &staged)> replaceCatalog;
    // Runs after each backup (tests).
    std::function<void(bool ok)> backupDidFinish;
    bool restoreRunning() const { return m_restoreRunning; }

    // ---- Sidebar ----
    void updateSidebar();
    // The More/Less row of a section (2 genres, 3 countries, 4 ratings) was toggled to showMore.
    void showMoreLess(int section, bool showMore);
    void implementSettingChanges();
    void setSideBarFilterPredicate();
    // Selects the row (-1: none) and hands its predicate to the current view.
    void selectSidebarRow(int row);
    int selectedSidebarRow() const;
    const QRVSidebarItem *sidebarItemAtRow(int row) const;
    int sidebarRowCount() const;
    int sidebarRowOf(const QString &identity) const;
    QString sidebarCounterAtRow(int row) const; // "" when hidden
    QRVOutlineView *sidebarOutlineView() const { return m_outline; }
    bool allFilesNodeSelected() const { return m_allFilesNodeSelected; }
    bool validateMenuItem(int tag) const;

    // Runs after every scan end (the application uses it to finish a quit the scan held up).
    std::function<void()> scanDidComplete;

    // The search field's reactions.
    void searchTextChanged(const QString &text);
    void searchBeganEditing();

private:
    friend class QRVSidebarRowWidget;
    void windowWillLoad();
    void windowDidLoad();
    void buildToolbar();
    void buildStatusBar();
    void buildTraktToolbarItem();
    QRVTraktHook *traktManager();
    void setSideBuddyContext(const Notification &note);
    void updateStatusNotification(const Notification &note);
    void firstWindowDecision();
    QRVContentView *makeView(int tag);
    void dropView(int tag);
    void installView(int tag);
    // Enables the toolbar's controls whose feature this build and the current view have.
    void updateToolbarAvailability();
    // Tells the user, once at launch, that files cannot be matched without a TMDb key.
    void noticeMissingTmdbKey();
    void applySearchText(const QString &text);
    void sendStatusCount();
    void sendCatalogSizeEvents(int count);
    static void sendUsageEvent(const QString &name);
    void scheduleUpdateShows();
    // Sidebar
    void rebuildSidebarItems();
    void reloadOutline();
    QWidget *cellForItem(const QRVSidebarItem &item);
    QString counterFor(const QRVSidebarItem &item) const;
    void updateDockBadge();
    void outlineSelectionChanged();
    void outlineContextMenu(const QPoint &pos);
    void locationNameEdited(QLineEdit *field, store::ManagedObject *location);
    void setStatusText(const QString &text);
    // Without a catalog: says why in a sheet and answers true.
    bool refusedWithoutCatalog();
    void stageRestore(const QString &archive);
    // The status line while a restore of `name` waits for the writers that still run.
    QString restoreWaitText(const QString &name) const;
    QWidget *parentWindow() const;

    std::unique_ptr<Ui::QRVMainFormController> ui;
    store::Context *m_context;
    QString m_catalogProblem;
    QRVScanControl *m_scan = nullptr;
    std::unique_ptr<QRVScanControl> m_ownedScan;
    QRVToolbarWindow *m_window = nullptr;
    QList<store::SortDescriptor> m_sortDescriptors;

    // Window parts
    QSplitter *m_splitView = nullptr;
    QRVOutlineView *m_outline = nullptr;
    QStackedWidget *m_mainContentView = nullptr;
    QLineEdit *m_searchField = nullptr;
    QHash<int, QToolButton *> m_viewButtons;
    QSlider *m_zoomSlider = nullptr;
    QWidget *m_inspectorTabBar = nullptr;
    QList<QToolButton *> m_inspectorTabButtons;
    QScrollArea *m_stackScrollView = nullptr;
    QWidget *m_stackView = nullptr;
    QProgressBar *m_scanProgressIndicator = nullptr;
    QProgressBar *m_progressIndicator = nullptr;
    QToolButton *m_cancelButton = nullptr;
    QLabel *m_statusField = nullptr;
    QLabel *m_connectionStatusField = nullptr;
    QRVSegmentedControl *m_locationControl = nullptr;
    QRVSegmentedControl *m_actionsSegmentedControl = nullptr;
    QRVFilterButton *m_filterButton = nullptr;
    std::unique_ptr<QRVPopoverMenuViewController> m_popoverMenuViewController;
    std::unique_ptr<QRVWhatsNewController> m_whatsNewController;
    QMenu *m_locationMenu = nullptr;

    // Owned views and windows
    QHash<int, QRVContentView *> m_views;
    int m_currentTag = 0;
    std::unique_ptr<QRVSidekickHook> m_sidekick;
    std::unique_ptr<QRVTraktHook> m_trakt;

    // State
    bool m_connected = false;
    bool m_connectionMade = false;
    bool m_whatsNewAtStart = true;
    bool m_sidekickInitialized = false;
    QString m_statusNotice; // said at launch or at a scan's end, kept over the next item count
    quint32 m_assertionID = 0;
    int m_updateCounter = 0;
    bool m_localDataUpdateMaybeNeeded = false;
    bool m_searchFieldDirty = false;
    bool m_allFilesNodeSelected = false;
    double m_stackScrollHeightCorrectionFactor = 0;
    bool m_movieDataSend = false;
    bool m_tvShowDataSend = false;
    bool m_observingDefaults = false;
    bool m_rebuildingSidebar = false;
    bool m_settingSearchText = false;
    bool m_restoreRunning = false;
    QString m_stagingRoot; // a restore's unpacked backup while the writers stop; removed if it never lands

    // Sidebar
    QStringList m_topLevelItems;
    QHash<QString, QList<QRVSidebarItem>> m_childrenDictionary;
    QList<QTreeWidgetItem *> m_rows; // flattened, in display order
    QHash<QTreeWidgetItem *, QRVSidebarItem> m_itemOf;
    bool m_showAllGenres = false;
    bool m_showAllCountries = false;
    bool m_showAllRatings = false;
    bool m_colorFlags = false;
};
