#pragma once

#include "mainwindow/QRVMainWindowHooks.h"
#include "mainwindow/QRVWindowServices.h"
#include "store/FetchRequest.h"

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
class QScrollArea;
class QSlider;
class QSplitter;
class QStackedWidget;
class QTimer;
class QToolButton;
class QWidget;
class QRVBackupRestore;
class CatalogFollower;
class QRVContentView;
class QRVFilterButton;
class QRVPopoverMenuViewController;
class QRVWhatsNewController;
class QRVLocationActions;
class QRVMainSidebar;
class QRVScanControl;
class QRVScanProgress;
class QRVSegmentedControl;
class QRVStatusArea;
class QRVToolbarWindow;
class QRVTraktCommands;
struct Notification;
namespace Ui {
class QRVMainFormController;
}
namespace store {
class Context;
class ManagedObject;
} // namespace store

// The controller of the one main window: the window and its toolbar, the content views, search and
// the inspector, the network state and the Sidekick. It owns the collaborators that do the rest: the
// sidebar, the location actions, the scan progress, the Trakt commands, backup and restore.
class QRVMainFormController : public QObject, public QRVWindowServices {
    Q_OBJECT
public:
    // `scan` null: the application's QRVScan over `context` (tests hand a fake, not owned then).
    // `hooks` make the Trakt manager and the Sidekick on demand and send the usage events.
    QRVMainFormController(store::Context *context, QRVScanControl *scan, QRVMainWindowHooks hooks,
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
    QRVMainSidebar *sidebar() const { return m_sidebar; }
    QRVLocationActions *locations() const { return m_locations; }
    QRVScanProgress *scanProgress() const { return m_scanProgress; }
    QRVTraktCommands *trakt() const { return m_trakt; }
    QRVBackupRestore *backupRestore() const { return m_backup; }
    QRVStatusArea *statusArea() const { return m_status; }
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
    bool isConnected() const override { return m_connected; }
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

    // ---- Actions control, media reader ----
    // A segment of the actions control: 0 the view's action menu, 1 info, 2 gallery, 3 open or play.
    void handleActionsAction(int segment);
    // The media reader's notice that it cannot read files (a sheet saying what and why).
    void mediaReaderNotWorking(const Notification &notification);

    // ---- The other windows ----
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

    // ---- Sidebar ----
    void implementSettingChanges();
    // Hands the predicate of the sidebar's selected row to the current view.
    void setSideBarFilterPredicate();
    bool allFilesNodeSelected() const { return m_allFilesNodeSelected; }
    bool validateMenuItem(int tag) const;
    // The sidebar is read again on the next turn, once with the catalog's changes of this turn,
    // while the window shows (else when it becomes the main window again).
    void refreshSidebar();

    // Runs after every scan end (the application uses it to finish a quit the scan held up).
    std::function<void()> scanDidComplete;

    // The search field's reactions.
    void searchTextChanged(const QString &text);
    void searchBeganEditing();

    // QRVWindowServices
    QWidget *parentWindow() const override;
    bool refusedWithoutCatalog() override;
    bool traktIsBusy() override;
    void sendUsageEvent(const QString &name) const override;

private:
    void windowDidLoad();
    void buildToolbar();
    // Wires the collaborators to the window and the views.
    void connectCollaborators();
    // Opens the Sidekick on `id` (a Movie row or a Person) in the tab `contentType` names.
    void setSideBuddyContext(const store::ObjectID &id, const QString &contentType);
    // A view's item count: the status line "N items" (not while a scan's progress shows).
    void updateStatus(int count);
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
    void scheduleUpdateShows();
    // A scan or sync ended, or the global filter changed: the sidebar and the current view.
    void updateLocalData();
    // The current view (not the Files view) refetches when it is out of date.
    void updateCurrentView();
    void setStatusText(const QString &text);

    std::unique_ptr<Ui::QRVMainFormController> ui;
    store::Context *m_context;
    QString m_catalogProblem;
    QRVScanControl *m_scan = nullptr;
    std::unique_ptr<QRVScanControl> m_ownedScan;
    QRVMainWindowHooks m_hooks;
    QRVToolbarWindow *m_window = nullptr;
    QList<store::SortDescriptor> m_sortDescriptors;

    // Window parts
    QSplitter *m_splitView = nullptr;
    QStackedWidget *m_mainContentView = nullptr;
    QLineEdit *m_searchField = nullptr;
    QHash<int, QToolButton *> m_viewButtons;
    QSlider *m_zoomSlider = nullptr;
    QWidget *m_inspectorTabBar = nullptr;
    QList<QToolButton *> m_inspectorTabButtons;
    QScrollArea *m_stackScrollView = nullptr;
    QWidget *m_stackView = nullptr;
    QLabel *m_connectionStatusField = nullptr;
    QRVSegmentedControl *m_locationControl = nullptr;
    QRVSegmentedControl *m_actionsSegmentedControl = nullptr;
    QRVFilterButton *m_filterButton = nullptr;
    std::unique_ptr<QRVPopoverMenuViewController> m_popoverMenuViewController;
    std::unique_ptr<QRVWhatsNewController> m_whatsNewController;

    // Owned views and windows
    QHash<int, QRVContentView *> m_views;
    int m_currentTag = 0;
    std::unique_ptr<QRVSidekickHook> m_sidekick;

    // Collaborators (children of this object)
    QRVStatusArea *m_status = nullptr;
    QRVScanProgress *m_scanProgress = nullptr;
    QRVMainSidebar *m_sidebar = nullptr;
    CatalogFollower *m_sidebarFollower = nullptr; // carries the sidebar's out-of-date mark
    QRVTraktCommands *m_trakt = nullptr;
    QRVLocationActions *m_locations = nullptr;
    QRVBackupRestore *m_backup = nullptr;

    // State
    bool m_connected = false;
    bool m_connectionMade = false;
    bool m_whatsNewAtStart = true;
    bool m_sidekickInitialized = false;
    QString m_statusNotice; // said at launch, at a scan's end or when a row's query fails, kept over the next
                            // item count while the line shows it
    bool m_searchFieldDirty = false;
    bool m_allFilesNodeSelected = false;
    double m_stackScrollHeightCorrectionFactor = 0;
    bool m_movieDataSend = false;
    bool m_tvShowDataSend = false;
    bool m_observingDefaults = false;
    bool m_settingSearchText = false;
};
