/*
 * Builds and runs the main window, and joins the objects for status, scan progress, sidebar,
 * Trakt, locations and backup by signals. A sidebar selection becomes a predicate that is handed
 * to the current content view; catalog changes mark the sidebar as out of date through
 * m_sidebarFollower, while the views are asked separately to update. Content views are kept by tag
 * in m_views, and m_currentTag names the one on screen. The context may be null: the window still
 * opens, and says why the catalog is missing. Construction order matters, because the helpers are
 * passed to one another, the toolbar needs two of them, and windowDidLoad needs everything.
 */
#include "mainwindow/QRVMainFormController.h"
#include "mainwindow/QRVMainWindowLog.h"

#include "core/CatalogChanges.h"
#include "core/CatalogFollower.h"
#include "core/QRVCommonAlerts.h"
#include "core/QRVCommonFilter.h"
#include "core/QRVCommonImages.h"
#include "core/QRVCommonState.h"
#include "desktop/WindowFrames.h"
#include "mainwindow/QRVAppDelegate.h"
#include "mainwindow/QRVBackupArchive.h"
#include "mainwindow/QRVBackupRestore.h"
#include "mainwindow/QRVIcons.h"
#include "mainwindow/QRVInfoWindows.h"
#include "mainwindow/QRVLocationActions.h"
#include "mainwindow/QRVMainSidebar.h"
#include "mainwindow/QRVPopoverMenu.h"
#include "mainwindow/QRVScanControl.h"
#include "mainwindow/QRVScanProgress.h"
#include "mainwindow/QRVSegmentedControl.h"
#include "mainwindow/QRVSidebarCells.h"
#include "mainwindow/QRVSidebarPredicates.h"
#include "mainwindow/QRVStatusArea.h"
#include "mainwindow/QRVToolbarWindow.h"
#include "mainwindow/QRVTraktCommands.h"
#include "platform/AlertPresenter.h"
#include "platform/Dispatch.h"
#include "platform/NetworkMonitor.h"
#include "platform/NotificationCenter.h"
#include "platform/ServiceConfig.h"
#include "platform/UserDefaults.h"
#include "scanning/MediaReader.h"
#include "store/Context.h"
#include "store/ObjectID.h"
#include "tmdb/QRVCommonTMDb.h"
#include "ui_QRVMainFormController.h"
#include "views/controls/QRVContentView.h"
#include "views/controls/SidekickRequests.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <utility>

Q_LOGGING_CATEGORY(lcMainWindow, "cinetrove.mainwindow")

namespace {

struct ViewInfo {
    QString placeholder;
    double heightFactor;
    QString label;
};

// The label does more than show a name: buildToolbar also makes it the toolbar item's identifier,
// and windowDidLoad looks for “Movies” to place the TV Shows item. Changing that label means
// changing that search too.
ViewInfo viewInfo(int tag)
{
    switch (tag) {
    case QRVContentViewMovies:
        return {QStringLiteral("Search for movies"), 450, QStringLiteral("Movies")};
    case QRVContentViewTVShows:
        return {QStringLiteral("Search for TV shows"), 1250, QStringLiteral("TV Shows")};
    case QRVContentViewCast:
        return {QStringLiteral("Search for cast"), 1000, QStringLiteral("Cast")};
    case QRVContentViewCrew:
        return {QStringLiteral("Search for crew"), 1000, QStringLiteral("Crew")};
    case QRVContentViewStudios:
        return {QStringLiteral("Search for studios"), 100, QStringLiteral("Studios")};
    case QRVContentViewFiles:
        return {QStringLiteral("Search for files"), 150, QStringLiteral("Files")};
    }
    // An unknown tag gives empty texts and a factor of 0.
    return {};
}

UserDefaults *defaults()
{
    return UserDefaults::standard();
}

// Reacts to the search field gaining focus.
class FocusWatcher : public QObject {
public:
    FocusWatcher(QObject *parent, std::function<void()> fn) : QObject(parent), m_fn(std::move(fn)) {}
    bool eventFilter(QObject *o, QEvent *e) override
    {
        // The event is only observed. It goes on to the base class, which lets it through, so the
        // field still takes the focus as usual.
        if (e->type() == QEvent::FocusIn)
            m_fn();
        return QObject::eventFilter(o, e);
    }

private:
    std::function<void()> m_fn;
};

} // namespace

QRVMainFormController::QRVMainFormController(store::Context *context, QRVScanControl *scan,
                                             QRVMainWindowHooks hooks, QObject *parent)
    : QObject(parent), ui(new Ui::QRVMainFormController), m_context(context), m_hooks(std::move(hooks))
{
    // The one name sort of the person, studio and file lists.
    m_sortDescriptors = {{QStringLiteral("name"), true, true}};

    // Before the window loads.
    QRVCommon::State::setImageBrowserUID();
    QRVCommon::Images::setQualitySmallMovieImages();
    // A scan control passed in stays the caller's; one made here is owned through m_ownedScan.
    // m_scan is used for both, and is tested for null wherever it is called.
    if (scan) {
        m_scan = scan;
    } else {
        m_ownedScan.reset(makeDefaultScanControl(context));
        m_scan = m_ownedScan.get();
    }

    m_window = new QRVToolbarWindow;
    m_window->setWindowTitle(QStringLiteral("Cinetrove"));
    m_window->setObjectName(QStringLiteral("QRVMainFormController"));
    auto *central = new QWidget(m_window);
    ui->setupUi(central);
    m_window->setCentralWidget(central);
    // The first size shows three episodes a row beside the show list and the inspector on a
    // 1600×1000 screen: most of the screen, at most 1520×950.
    m_window->setMinimumSize(900, 520);
    // Qt may name no screen for the window, so a fixed size stands in for it.
    const QSize screen =
        m_window->screen() ? m_window->screen()->availableGeometry().size() : QSize(1600, 1000);
    // The upper limits are applied before the minimum, so the minimum wins. An available area of
    // 1600×1000 gives 1520×950 and one of 1280×800 gives 1216×760; 900×500 would give 855×475 and
    // is raised to 900×520.
    m_window->resize(QSize(1520, 950).boundedTo(screen * 0.95).expandedTo(m_window->minimumSize()));
    // The frame of the last window, also of the one before a restore; else centred on the screen.
    if (!WindowFrames::keep(m_window, QStringLiteral("mainWindowFrame")))
        WindowFrames::placeOver(m_window, nullptr);

    m_splitView = ui->splitView;
    m_mainContentView = ui->mainContentView;
    m_inspectorTabBar = ui->inspectorTabBar;
    m_stackScrollView = ui->stackScrollView;
    m_stackView = ui->stackView;
    m_connectionStatusField = ui->connectionStatusField;
    // Extra width goes to the middle panel alone; sidebar and inspector keep theirs when the
    // window grows. The sizes below add up to 1520, the preferred window width. The panel numbers
    // 0 and 2 are also what showSideBar and showInspector pass on.
    m_splitView->setStretchFactor(0, 0);
    m_splitView->setStretchFactor(1, 1);
    m_splitView->setStretchFactor(2, 0);
    m_splitView->setSizes({200, 1040, 280});
    ui->statusStrip->setAutoFillBackground(true);
    m_splitView->setStyleSheet(QStringLiteral("QSplitter::handle { background: palette(mid); }"));
    m_mainContentView->setAutoFillBackground(true);
    m_mainContentView->setBackgroundRole(QPalette::Base);

    // The helpers are made in the order in which they need each other: the progress object takes
    // the status area, the location commands take progress and sidebar, and the backup takes the
    // Trakt commands.
    m_status = new QRVStatusArea(ui->statusField, ui->scanProgressIndicator, ui->progressIndicator,
                                 ui->cancelButton, this);
    m_scanProgress = new QRVScanProgress(m_status, this);
    // The scan control keeps a plain pointer to this delegate. A control passed in can outlive
    // this window, so the destructor takes the delegate away again.
    if (m_scan)
        m_scan->setDelegate(m_scanProgress);
    m_sidebar = new QRVMainSidebar(m_context, ui->sidebarOutlineView, this);
    m_trakt = new QRVTraktCommands(m_context, this, m_status, m_hooks, this);
    // This object is passed twice, as the window services and as the parent. m_window must exist
    // by now, because the location commands hang their menu on the widget that parentWindow
    // returns.
    m_locations = new QRVLocationActions(m_context, m_scan, m_scanProgress, m_sidebar, this, this);
    m_sidebar->setLocationMenu(m_locations->menu());
    m_backup = new QRVBackupRestore(this, m_status, m_scan, m_scanProgress, m_trakt, this);
    connectCollaborators();

    // Inspector tab bar: tags 0..2 (all sections, text and people, files); each button's identifier
    // names its image, "On" its selected look.
    const QList<QPair<QString, QString>> tabs{
        {QStringLiteral("inspectorDetails"), QStringLiteral("Details")},
        {QStringLiteral("inspectorPeople"), QStringLiteral("Cast & Crew")},
        {QStringLiteral("inspectorFiles"), QStringLiteral("Files")}};
    // One stretch before the buttons and one after keep them centred in the bar.
    ui->inspectorTabBarButtonsView->addStretch();
    for (int i = 0; i < tabs.size(); ++i) {
        auto *b = new QToolButton(m_inspectorTabBar);
        b->setObjectName(tabs[i].first);
        b->setProperty("tag", i);
        b->setToolTip(tabs[i].second);
        b->setIcon(QRVIcons::named(tabs[i].first));
        b->setIconSize(QSize(18, 18));
        b->setCheckable(true);
        b->setAutoRaise(true);
        connect(b, &QToolButton::clicked, this, [this, i] { handleInspectorTabBarSelection(i); });
        ui->inspectorTabBarButtonsView->addWidget(b);
        m_inspectorTabButtons.append(b);
    }
    ui->inspectorTabBarButtonsView->addStretch();

    buildToolbar();

    // Written when the window closes and read back by windowDidLoad, so the toolbar keeps its
    // state from one launch to the next.
    m_window->willClose = [this] {
        defaults()->setBool(QStringLiteral("toolBarVisible"), m_window->toolbarVisible());
    };
    // The inspector's stack view stays taller than the window by the current view's factor.
    m_window->didResize = [this] {
        // The factor is read at each resize, so a changed value takes effect with the next one. A
        // window 950 high with a factor of 450 gives a minimum height of 1400, and the scroll view
        // then has something to scroll.
        m_stackView->setMinimumHeight(int(m_window->height() + m_stackScrollHeightCorrectionFactor));
    };
    m_window->didChangeBackingProperties = [this] { windowDidChangeBackingProperties(); };
    // What changed while the window was hidden shows now.
    m_window->didShow = [this] {
        m_sidebarFollower->shown();
        updateCurrentView();
    };
    m_window->didBecomeMain = [this] {
        if (m_currentTag == QRVContentViewMovies || m_currentTag == QRVContentViewTVShows)
            if (auto *v = currentContentView())
                v->setStackViewItems();
    };

    // The sidebar's locations, genres and countries, with their counts, follow the catalog's
    // changes, and the window's own requests (a scan's end, a sync's end, a view's action), once
    // per turn of the event loop while the window shows; a hidden window rebuilds it when it
    // becomes the main window again.
    m_sidebarFollower = new CatalogFollower(
        m_context,
        {[](const CatalogChange &change) {
             // Changes of these four kinds can alter the sidebar's rows or counts. The setting is
             // passed as a function, so it is read while a change is being judged and not fixed
             // when the window is built.
             static const QStringList listed{QStringLiteral("Location"), QStringLiteral("Genre"),
                                             QStringLiteral("Country"), QStringLiteral("Movie")};
             return change.concernsTitleList(listed, [](const store::ObjectID &) {
                 return UserDefaults::standard()->boolForKey(QStringLiteral("countUnwatchedMovies"));
             });
         },
         nullptr, [this] { return m_window->isVisible(); }, [this] { m_sidebar->update(); }, false},
        this);

    // Must stay last: loading shows the first view, fills the sidebar and places a toolbar item,
    // and the signals it connects can lead to slots that use the follower.
    windowDidLoad();
}

QRVMainFormController::~QRVMainFormController()
{
    // The observer's function holds a plain pointer to this object, so it has to be removed before
    // the object goes.
    NotificationCenter::defaultCenter()->removeObserver(this);
    if (m_scan)
        m_scan->setDelegate(nullptr);
    // The views go before the window because each owns a widget inside it. Deleting the window
    // first would delete those widgets as its children and leave the views to delete them again.
    // The window has no parent, so it is deleted by hand.
    for (auto *v : std::as_const(m_views))
        delete v;
    m_views.clear();
    delete m_window;
}

QRVToolbarWindow *QRVMainFormController::window() const
{
    return m_window;
}

QWidget *QRVMainFormController::parentWindow() const
{
    return m_window;
}

// Called once from the constructor, when the helpers exist but the follower does not yet, so no
// helper may emit one of these signals before the constructor has made it.
void QRVMainFormController::connectCollaborators()
{
    // The status area's stop control stops what runs: a scan, or a Trakt sync.
    connect(m_status, &QRVStatusArea::stopRequested, this, [this] {
        // Both are told to stop, without asking which of them is running.
        if (m_scan)
            m_scan->cancelFileScan();
        m_trakt->cancelSync();
    });
    connect(m_sidebar, &QRVMainSidebar::selectionChanged, this, [this] { setSideBarFilterPredicate(); });

    connect(m_scanProgress, &QRVScanProgress::scanEnding, this, [this] {
        // The scan's saves were merged before it reported (or are queued ahead of this): the views
        // show them on the next turn, with the clean-up done, and the sidebar is rebuilt once with
        // them. The scan's last message stays over the count the views send.
        m_sidebarFollower->outOfDate();
        // The window can be closed before the next turn, so the deferred block tests a guarded
        // pointer instead of relying on this object.
        QPointer<QRVMainFormController> self(this);
        dispatchMain([self] {
            if (!self)
                return;
            // The scan's last message becomes the notice, which lets it survive the count that the
            // next line brings about through updateStatus. A notice that is already waiting is not
            // overwritten.
            if (self->m_statusNotice.isEmpty())
                self->m_statusNotice = self->statusText();
            self->updateCurrentView();
        });
    });
    connect(m_scanProgress, &QRVScanProgress::scanCompleted, this, [this] {
        if (scanDidComplete)
            scanDidComplete();
    });

    connect(m_trakt, &QRVTraktCommands::watchlistUpdated, this, [this] {
        refreshSidebar();
        // Looked up in the map, so a TV Shows view that has not been opened is not created just to
        // be refreshed.
        if (QRVContentView *tv = m_views.value(QRVContentViewTVShows))
            tv->refreshView();
    });
    connect(m_trakt, &QRVTraktCommands::syncEnded, this, [this] {
        updateLocalData();
        QRVContentView *view = currentContentView();
        if (!view)
            return;
        // The TV Shows view is refreshed a second later, other views at once. The tag is captured,
        // so if the user changes to Movies within that second it is still the TV Shows view that
        // is refreshed.
        if (m_currentTag == QRVContentViewTVShows) {
            QPointer<QRVMainFormController> self(this);
            const int tag = m_currentTag;
            dispatchMainAfter(1000, [self, tag] {
                if (self)
                    if (QRVContentView *v = self->contentView(tag))
                        v->refreshView();
            });
        } else {
            view->refreshView();
        }
    });
    connect(m_trakt, &QRVTraktCommands::failureAlertClosed, this, [this] { sendStatusCount(); });

    // Acts only when both title views exist, and drops one that is not on screen: from Movies it
    // drops TV Shows, from TV Shows it drops Movies. From Cast or another view it drops Movies, so
    // one of the two stays in each case.
    connect(m_locations, &QRVLocationActions::locationDeletionStarts, this, [this] {
        if (m_views.contains(QRVContentViewMovies) && m_views.contains(QRVContentViewTVShows))
            dropView(m_currentTag == QRVContentViewMovies ? QRVContentViewTVShows : QRVContentViewMovies);
    });
    connect(m_locations, &QRVLocationActions::locationDeleted, this, [this] {
        // The delete's save has reached the sidebar already.
        m_sidebar->selectRow(1);
        updateCurrentView();
        // A null id says that no single title is meant. closeGenericViews listens to this signal,
        // so the cast, crew and studio views are dropped and do not go on listing people of
        // deleted titles.
        if (CatalogChanges *changes = CatalogChanges::of(m_context))
            emit changes->titleDeleted(store::ObjectID());
    });
}

// Only the minimized bit is cleared, so a window that was maximized before stays maximized when it
// comes back.
void QRVMainFormController::showWindow()
{
    m_window->show();
    // A minimized window comes back too (a later launch asks for it).
    m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    m_window->raise();
    m_window->activateWindow();
}

// Widgets appear from left to right in the order of the insert calls. m_locations and m_trakt must
// exist, since the first control is connected to one and the sync button comes from the other.
void QRVMainFormController::buildToolbar()
{
    // Location control: add, delete, refresh.
    m_locationControl = new QRVSegmentedControl;
    // The position of a segment is the number that handleLocationAction switches on, so a new one
    // in front of these would make “Add” delete.
    m_locationControl->addSegment(QRVIcons::named(QStringLiteral("plusTemplate")),
                                  QStringLiteral("Add Location"));
    m_locationControl->addSegment(QRVIcons::named(QStringLiteral("minusTemplate")),
                                  QStringLiteral("Delete Location"));
    m_locationControl->addSegment(QRVIcons::named(QStringLiteral("refreshTemplate")),
                                  QStringLiteral("Refresh Location"));
    connect(m_locationControl, &QRVSegmentedControl::activated, m_locations,
            &QRVLocationActions::handleLocationAction);

    // Actions control: action menu, info, gallery, open or play.
    m_actionsSegmentedControl = new QRVSegmentedControl;
    // Here too the order is the meaning: the index of the clicked segment goes to
    // handleActionsAction as it is.
    m_actionsSegmentedControl->addSegment(QRVIcons::named(QStringLiteral("actionTemplate")),
                                          QStringLiteral("Actions"));
    m_actionsSegmentedControl->addSegment(QRVIcons::named(QStringLiteral("infoTemplate")),
                                          QStringLiteral("Info"));
    m_actionsSegmentedControl->addSegment(QRVIcons::named(QStringLiteral("galleryTemplate")),
                                          QStringLiteral("Gallery"));
    m_actionsSegmentedControl->addSegment(QRVIcons::named(QStringLiteral("playTemplate")),
                                          QStringLiteral("Play"));
    connect(m_actionsSegmentedControl, &QRVSegmentedControl::activated, this,
            [this](int s) { handleActionsAction(s); });

    m_window->insertWidget(m_locationControl, QStringLiteral("Locations"));
    auto *gap1 = new QWidget;
    gap1->setFixedWidth(12);
    m_window->insertWidget(gap1, QStringLiteral("Space"));
    m_window->insertWidget(m_actionsSegmentedControl, QStringLiteral("Actions"));
    auto *gap2 = new QWidget;
    gap2->setFixedWidth(18);
    m_window->insertWidget(gap2, QStringLiteral("Space"));

    // The six view buttons; "TV Shows" is inserted when the window has loaded.
    const QList<int> order{QRVContentViewMovies, QRVContentViewTVShows, QRVContentViewCast,
                           QRVContentViewCrew,   QRVContentViewStudios, QRVContentViewFiles};
    for (int tag : order) {
        auto *button = new QToolButton;
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        // The label is used unchanged, spaces included, so the names are “MoviesButton”, “TV
        // ShowsButton” and so on.
        button->setObjectName(viewInfo(tag).label + QStringLiteral("Button"));
        connect(button, &QToolButton::clicked, this, [this, tag] { switchToView(tag); });
        // Without a catalog only the (empty) Movies view is there.
        button->setEnabled(m_context || tag == QRVContentViewMovies);
        m_viewButtons.insert(tag, button);
        // The item is a child of the window, which is how windowDidLoad can find the TV Shows item
        // by its object name although it is not in the toolbar yet.
        auto *item = new QRVToolbarItem(viewInfo(tag).label, m_window);
        item->setView(button);
        item->setLabel(viewInfo(tag).label);
        if (tag != QRVContentViewTVShows)
            m_window->insertItem(item);
        else
            item->setObjectName(QStringLiteral("tvShowsToolbarItem"));
    }

    m_zoomSlider = new QSlider(Qt::Horizontal);
    m_zoomSlider->setRange(50, 400);
    m_zoomSlider->setFixedWidth(110);
    m_zoomSlider->setToolTip(QStringLiteral("Poster size"));
    // One slider serves several settings: its boundKey property names the user default that
    // receives the value at the moment. Without a key nothing is stored.
    connect(m_zoomSlider, &QSlider::valueChanged, this, [this](int v) {
        const QString key = m_zoomSlider->property("boundKey").toString();
        if (!key.isEmpty() && !m_zoomSlider->signalsBlocked())
            defaults()->setDouble(key, v);
    });
    auto *gap3 = new QWidget;
    gap3->setFixedWidth(12);
    m_window->insertWidget(gap3, QStringLiteral("Space"));
    m_window->insertWidget(m_zoomSlider, QStringLiteral("Zoom"));

    auto *spacer = new QWidget;
    // This widget takes up the spare width and so pushes what follows to the right edge.
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_window->insertWidget(spacer, QStringLiteral("FlexibleSpace"));
    m_window->insertWidget(m_trakt->makeSyncButton(), QStringLiteral("Trakt"));

    m_filterButton = new QRVFilterButton;
    m_filterButton->setObjectName(QStringLiteral("filterButton"));
    m_filterButton->setIcon(QRVIcons::named(QStringLiteral("filterTemplate")));
    m_filterButton->setToolTip(QStringLiteral("Filter"));
    m_filterButton->setAutoRaise(true);
    m_filterButton->setIconSize(QSize(18, 18));
    connect(m_filterButton, &QToolButton::clicked, this, [this] { showFilterPopover(); });
    m_window->insertWidget(m_filterButton, QStringLiteral("Filter"));

    m_searchField = new QLineEdit;
    m_searchField->setObjectName(QStringLiteral("searchField"));
    m_searchField->setClearButtonEnabled(true);
    m_searchField->setFixedWidth(220);
    // The watcher is a child of the field and is deleted with it; installEventFilter does not take
    // ownership.
    m_searchField->installEventFilter(new FocusWatcher(m_searchField, [this] { searchBeganEditing(); }));
    // textEdited reports what the user types but not a setText from code. textChanged reports
    // both, so m_settingSearchText is tested there to keep an emptying done by code from starting
    // a search.
    connect(m_searchField, &QLineEdit::textEdited, this, [this](const QString &t) { searchTextChanged(t); });
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString &t) {
        if (!m_settingSearchText && t.isEmpty()) // the clear button
            searchTextChanged(t);
    });
    m_window->insertWidget(m_searchField, QStringLiteral("Search"));
}

void QRVMainFormController::windowDidLoad()
{
    // Set before the first view is made, so that its images are drawn for this screen's scale from
    // the start.
    QRVCommon::Images::updateDisplayScale(m_window->devicePixelRatioF());
    showMovies();
    // Without a catalog updateStatus returns early, so no item count replaces this text.
    if (!m_context)
        setStatusText(catalogProblem());
    m_sidebar->update();
    showInspectorTabBar(defaults()->boolForKey(QStringLiteral("inspectorBarVisible")));
    m_window->setToolbarVisible(defaults()->boolForKey(QStringLiteral("toolBarVisible")));

    // The TV Shows item goes right after Movies.
    const QStringList ids = m_window->itemIdentifiers();
    const int moviesIndex = ids.indexOf(QStringLiteral("Movies"));
    auto *tvItem = m_window->findChild<QRVToolbarItem *>(QStringLiteral("tvShowsToolbarItem"));
    // The toolbar begins with Locations, a space, Actions, a space and Movies, numbered 0 to 4, so
    // TV Shows goes in at 5. The fallback, used when Movies is not found, is the same place.
    if (tvItem)
        m_window->insertItem(tvItem, moviesIndex >= 0 ? moviesIndex + 1 : 5);
    m_filterButton->show();
    updateToolbarAvailability();
    noticeMissingTmdbKey();

    // The connections are queued, so a report is handled on a later turn in this object's thread,
    // whatever thread it comes from. They are made before start, so that no early report is lost.
    NetworkMonitor *monitor = NetworkMonitor::shared();
    connect(
        monitor, &NetworkMonitor::reachable, this, [this] { networkReachable(); }, Qt::QueuedConnection);
    connect(
        monitor, &NetworkMonitor::unreachable, this, [this] { networkUnreachable(); }, Qt::QueuedConnection);
    monitor->start();
    // The first report: the monitor's state now.
    QPointer<QRVMainFormController> me(this);
    // The state is asked for once, in case the monitor has no change to report. If it reports as
    // well, networkReachable runs twice, which does no harm: m_connectionMade lets the launch
    // decision through once.
    dispatchMain([me, monitor] {
        if (me)
            monitor->isReachable() ? me->networkReachable() : me->networkUnreachable();
    });

    m_sidekickInitialized = defaults()->boolForKey(QStringLiteral("sidekickInitialized"));
    connect(SidekickRequests::shared(), &SidekickRequests::showRequested, this,
            &QRVMainFormController::setSideBuddyContext);
    // Without a change source for this context nothing is connected, and the cast, crew and studio
    // views then stay until something else closes them.
    if (CatalogChanges *changes = CatalogChanges::of(m_context))
        connect(changes, &CatalogChanges::titleDeleted, this, &QRVMainFormController::closeGenericViews);
    NotificationCenter::defaultCenter()->addObserver(
        QLatin1String(MediaReader::notWorkingNotification), this,
        [this](const Notification &n) { mediaReaderNotWorking(n); });

    QPointer<QRVMainFormController> self(this);
    // A second after loading row 1 is selected. When that changes the selection, selectionChanged
    // leads to setSideBarFilterPredicate, which gives the current view its filter.
    dispatchMainAfter(1000, [self] {
        if (self)
            self->m_sidebar->selectRow(1);
    });
}

// ---- Network ----

void QRVMainFormController::networkReachable()
{
    m_connectionStatusField->setText(QString());
    // The state is kept twice: here for the window, and in QRVCommon::State for code that does not
    // know the window, such as showRefreshDialog's test. The two must be set together.
    m_connected = true;
    QRVCommon::State::setConnected(true);
    // Later reconnections end here, so dropping and regaining the network does not ask for a
    // location again or bring up What's New.
    if (m_connectionMade)
        return;
    m_connectionMade = true;
    firstWindowDecision();
}

void QRVMainFormController::networkUnreachable()
{
    m_connectionStatusField->setText(QStringLiteral("No network connection"));
    QPalette p = m_connectionStatusField->palette();
    p.setColor(QPalette::WindowText, QColor(0x80, 0x00, 0x80));
    m_connectionStatusField->setPalette(p);
    // m_connectionMade is left alone. After a launch without a network the first-window decision
    // is still open, and it is taken when a connection first appears.
    m_connected = false;
    QRVCommon::State::setConnected(false);
}

void QRVMainFormController::firstWindowDecision()
{
    // Without a catalog there is nothing to scan into: the launch said why.
    if (!m_context)
        return;
    // A catalog without files leads straight to adding a location, and What's New is skipped on
    // that launch.
    const int files = m_context->countForFetchRequest(store::FetchRequest(QStringLiteral("File")));
    if (files == 0) {
        m_locations->addLocation();
        return;
    }
    // Visible top-level windows are counted without popups and tool tips. What's New opens only
    // when the count is 1, the main window alone, so it does not block a dialog or a second window
    // that is already open.
    int windows = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->isWindow() &&
            !(w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip))
            ++windows;
    // The version string is itself the name of a user default, and true means that the news of
    // this version stays hidden. A new version has a new key and so shows its news again. An empty
    // version shows none, as it would make an empty key.
    const QString versionKey = QCoreApplication::applicationVersion();
    if (m_whatsNewAtStart && !versionKey.isEmpty() && !defaults()->boolForKey(versionKey) && windows == 1)
        showWhatsNew();
}

// ---- Sidekick, status ----

void QRVMainFormController::setSideBuddyContext(const store::ObjectID &id, const QString &contentType)
{
    if (id.isNull())
        return;
    if (m_sidekick) {
        if (m_scanProgress->assertionID() != 0 && m_context)
            m_context->save(); // errors ignored: the Sidekick reads what is saved
    } else {
        // If the hook is missing or makes nothing, the request is dropped and the next one tries
        // again. A Sidekick once made is kept and reused, so its frame is set up only here.
        if (m_hooks.makeSidekick)
            m_sidekick = m_hooks.makeSidekick(m_context);
        if (!m_sidekick)
            return;
        // Its kept frame; else, the first time, over the main window.
        if (QWidget *w = m_sidekick->window())
            if (!WindowFrames::keep(w, QStringLiteral("sidekickWindowFrame")))
                WindowFrames::placeOver(w, m_window);
    }
    // Title and content are set before the window is shown, so a reused Sidekick does not come up
    // with the previous title.
    m_sidekick->setManagedObjectID(id);
    m_sidekick->setContent(contentType);
    m_sidekick->showWindow();
    if (!m_sidekickInitialized) {
        defaults()->setBool(QStringLiteral("sidekickInitialized"), true);
        m_sidekickInitialized = true;
    }
}

void QRVMainFormController::noticeMissingTmdbKey()
{
    if (!ServiceConfig::tmdbApiKey().isEmpty())
        return;
    qCWarning(lcMainWindow).noquote()
        << "No TMDb API key is set: files are catalogued without titles. Give it as tmdbApiKey=<key> under"
        << "[General] in"
        << QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
               QStringLiteral("/quillfen/Cinetrove.conf");
    // The notice and the status text must be the same string: updateStatus keeps the notice only
    // while it is still the text on show.
    m_statusNotice = QStringLiteral("No TMDb API key is set: files are catalogued but not matched.");
    setStatusText(m_statusNotice);
}

void QRVMainFormController::updateStatus(int n)
{
    // While progress is shown the status line belongs to the running task. The return comes before
    // the notice is taken, so a waiting notice is not used up by a count that is not displayed.
    if (m_status->progressShown() || !m_context)
        return;
    // A launch notice stays until the second count: the first one comes right after the launch.
    // A notice that another message (a sync's) has replaced meanwhile is not brought back.
    const QString notice = std::exchange(m_statusNotice, QString());
    // The exchange has emptied the notice, so it holds for one count. With a notice on show,
    // updateStatus(12) leaves it standing and the next updateStatus(12) writes “12 items”. A count
    // of 1 gives “1 item”, 0 gives “0 items”.
    setStatusText(!notice.isEmpty() && notice == statusText()
                      ? notice
                      : QStringLiteral("%1 item%2").arg(n).arg(n == 1 ? QString() : QStringLiteral("s")));
    // An empty view sends nothing and leaves the once-per-launch flags unset, so the first count
    // above zero is the one reported.
    if (n != 0)
        sendCatalogSizeEvents(n);
}

// The first bound above the count decides, so the table must stay in rising order. With the prefix
// “movies”, 499 gives “movies_LessThen_500”, 500 gives “movies_Between_500_and_1000”, and 5000
// passes the whole table and gives “movies_MoreThen_4999”.
QString QRVMainFormController::catalogSizeEventName(const QString &prefix, int count)
{
    static const struct {
        int below;
        const char *suffix;
    } buckets[] = {{500, "_LessThen_500"},           {1000, "_Between_500_and_1000"},
                   {2000, "_Between_1000_and_2000"}, {3000, "_Between_2000_and_3000"},
                   {4000, "_Between_3000_and_4000"}, {5000, "_Between_4000_and_5000"}};
    for (const auto &b : buckets)
        if (count < b.below)
            return prefix + QLatin1String(b.suffix);
    return prefix + QLatin1String("_MoreThen_4999");
}

// Once per launch and view kind: how big the catalog is, sent after the current event.
void QRVMainFormController::sendCatalogSizeEvents(int count)
{
    if (m_currentTag == QRVContentViewMovies && !m_movieDataSend) {
        // Set before the events are queued, so a second count arriving in the meantime does not
        // queue them again.
        m_movieDataSend = true;
        QStringList events{
            catalogSizeEventName(QStringLiteral("movies"), count), QSysInfo::prettyProductName(),
            QStringLiteral("primaryLanguage_%1").arg(QRVCommon::TMDb::getPrimaryLanguage()),
            QStringLiteral("showBanner_%1").arg(int(defaults()->boolForKey(QStringLiteral("showBanner")))),
            QStringLiteral("showBannerInGrayscale_%1")
                .arg(int(defaults()->boolForKey(QStringLiteral("showBannerInGrayscale"))))};
        // The hook and the finished texts are copied into the block, which does not touch this
        // object, so the events can still go out if the window is closed first.
        dispatchMain([send = m_hooks.usageEvent, events] {
            if (send)
                for (const QString &e : events)
                    send(e);
        });
    } else if (m_currentTag == QRVContentViewTVShows && !m_tvShowDataSend) {
        m_tvShowDataSend = true;
        const QString event = catalogSizeEventName(QStringLiteral("tvShows"), count);
        dispatchMain([send = m_hooks.usageEvent, event] {
            if (send)
                send(event);
        });
    }
}

void QRVMainFormController::windowDidChangeBackingProperties()
{
    // The new scale has to be in place first, because the cells and views reloaded below draw
    // their images with it. Of the views only Movies and TV Shows are refreshed, and only if they
    // exist.
    QRVCommon::Images::updateDisplayScale(m_window->devicePixelRatioF());
    // The sidebar's cells carry images drawn at the old scale; the selection stays as it is.
    m_sidebar->reloadCells();
    for (int tag : {int(QRVContentViewMovies), int(QRVContentViewTVShows)})
        if (QRVContentView *v = m_views.value(tag))
            v->refreshView();
}

void QRVMainFormController::setStatusText(const QString &text)
{
    m_status->setText(text);
}

void QRVMainFormController::setCatalogProblem(const QString &reason)
{
    // With an open catalog a reason is ignored. Without one it replaces the general text that
    // windowDidLoad has already put in the status line.
    if (m_context)
        return;
    m_catalogProblem = reason;
    setStatusText(catalogProblem());
}

QString QRVMainFormController::catalogProblem() const
{
    if (m_context)
        return QString();
    return m_catalogProblem.isEmpty() ? QStringLiteral("The catalog could not be opened.") : m_catalogProblem;
}

// True means that the user has been told and the caller must stop; false means go on, with nothing
// shown. The sheet's text is the reason kept by setCatalogProblem, or the general sentence if none
// was given.
bool QRVMainFormController::refusedWithoutCatalog()
{
    if (m_context)
        return false;
    Alert a =
        QRVCommon::Alerts::alertWithMessageText(QStringLiteral("The catalog could not be opened"),
                                                QStringLiteral("OK"), QString(), QString(), catalogProblem());
    a.style = Alert::Style::Critical;
    AlertPresenter::current()->runSheet(a, parentWindow(), {});
    return true;
}

QString QRVMainFormController::statusText() const
{
    return m_status->text();
}

QString QRVMainFormController::connectionStatusText() const
{
    return m_connectionStatusField->text();
}

void QRVMainFormController::observeUserDefaults(bool observe)
{
    // Connecting twice would run implementSettingChanges twice for one change, so a repeated
    // request is ignored.
    if (observe == m_observingDefaults)
        return;
    m_observingDefaults = observe;
    // Queued, so the reaction runs after the code that changed the setting has finished, and not
    // in the middle of it.
    if (observe)
        connect(defaults(), &UserDefaults::changed, this, &QRVMainFormController::implementSettingChanges,
                Qt::QueuedConnection);
    else
        disconnect(defaults(), &UserDefaults::changed, this, &QRVMainFormController::implementSettingChanges);
}

// ---- Panels ----

bool QRVMainFormController::sidebarIsHidden() const
{
    // isHidden tells whether the panel itself was hidden. isVisible would also be false while the
    // main window is not shown, and would then report an open sidebar as closed.
    return m_splitView->widget(0)->isHidden();
}

bool QRVMainFormController::inspectorIsHidden() const
{
    return m_splitView->widget(2)->isHidden();
}

void QRVMainFormController::showSideBar(QAction *menuItem)
{
    setSplitViewPanelHidden(0, menuItem, QStringLiteral("Sidebar"));
}

void QRVMainFormController::showInspector(QAction *menuItem)
{
    setSplitViewPanelHidden(2, menuItem, QStringLiteral("Inspector"));
}

// Turns the panel over rather than setting a given state. The old state is read inside the
// deferred block, so two quick calls cancel each other out. The menu item can be null or be
// deleted before the block runs, hence its QPointer.
void QRVMainFormController::setSplitViewPanelHidden(int panel, QAction *menuItem, const QString &subject)
{
    QPointer<QAction> item(menuItem);
    QPointer<QRVMainFormController> self(this);
    dispatchMain([self, panel, item, subject] {
        if (!self)
            return;
        QWidget *w = self->m_splitView->widget(panel);
        // The panel's state after the switch: a visible sidebar gives true, is hidden, and its
        // menu item then reads “Show Sidebar”.
        const bool nowHidden = !w->isHidden();
        w->setVisible(!nowHidden);
        if (item)
            item->setText((nowHidden ? QStringLiteral("Show %1") : QStringLiteral("Hide %1")).arg(subject));
        if (subject == QStringLiteral("Inspector"))
            if (auto *app = QRVAppDelegate::current())
                app->setInspectorItemsHidden(nowHidden);
    });
}

// ---- Closing ----

void QRVMainFormController::closeModalWindows()
{
    closeSideKick();
}

void QRVMainFormController::closeSideKick()
{
    // The Sidekick is closed but not deleted, so setSideBuddyContext can show it again with its
    // frame and content object.
    if (m_sidekick && m_sidekick->window() && m_sidekick->window()->isVisible())
        m_sidekick->window()->close();
}

void QRVMainFormController::dropView(int tag)
{
    // The view leaves the map before it is deleted, so a lookup made during the deletion finds
    // nothing instead of a half-destroyed view. A tag without a view is fine and does nothing.
    QRVContentView *v = m_views.take(tag);
    if (!v)
        return;
    // The view owns its widget; deleting it takes the widget out of the content area.
    if (QWidget *w = v->view())
        w->hide();
    delete v;
}

// The Movies view is kept. If a cast, crew or studio view was on screen, closeGenericViews also
// arranges for it to be made again.
void QRVMainFormController::closeViews()
{
    dropView(QRVContentViewTVShows);
    closeGenericViews();
    dropView(QRVContentViewFiles);
}

void QRVMainFormController::closeGenericViews()
{
    const bool currentDropped = m_currentTag == QRVContentViewCast || m_currentTag == QRVContentViewCrew ||
                                m_currentTag == QRVContentViewStudios;
    dropView(QRVContentViewCast);
    dropView(QRVContentViewCrew);
    dropView(QRVContentViewStudios);
    // A dropped current view is made anew at once, so the content area never stays empty.
    if (currentDropped) {
        QPointer<QRVMainFormController> self(this);
        const int tag = m_currentTag;
        // Both tests are needed because a turn passes in between: the user may have gone to
        // another view, or the view may have been made again already.
        dispatchMain([self, tag] {
            if (self && self->m_currentTag == tag && !self->m_views.contains(tag))
                self->switchToView(tag);
        });
    }
}

bool QRVMainFormController::traktIsBusy()
{
    return m_trakt->refuseWhileSyncing();
}

void QRVMainFormController::sendUsageEvent(const QString &name) const
{
    if (m_hooks.usageEvent)
        m_hooks.usageEvent(name);
}

bool QRVMainFormController::alertShowHelp(const QString &messageText)
{
    QRVAppDelegate *app = QRVAppDelegate::current();
    if (!app)
        return true;
    // The page is chosen by the English words in the alert's message, so rewording an alert can
    // change where its help button leads. Subtitles are tested first and win over “Restore”.
    // “Restoring database from backup” has its own test because it does not contain “Restore”.
    if (messageText.contains(QLatin1String("Subtitles")))
        app->openSubtitlesSupportPage();
    else if (messageText.contains(QLatin1String("Restore")) ||
             messageText == QLatin1String("Restoring database from backup"))
        app->openBackupSupportPage();
    else
        app->openHelpPage();
    return true;
}

void QRVMainFormController::showWhatsNew()
{
    // Made at the first call and then kept, so later calls show the same controller again.
    if (!m_whatsNewController) {
        m_whatsNewController = std::make_unique<QRVWhatsNewController>();
        m_whatsNewController->setMainFormController(this);
    }
    // What's New is modal to the application, and a Sidekick left open could not be used or closed
    // behind it.
    closeModalWindows();
    m_whatsNewController->runModal();
}

void QRVMainFormController::mediaReaderNotWorking(const Notification &notification)
{
    Alert a = QRVCommon::Alerts::alertWithMessageText(
        notification.userInfo.value(QStringLiteral("message")).toString(), QStringLiteral("OK"), QString(),
        QString(),
        notification.userInfo.value(QStringLiteral("reason")).toString() +
            QStringLiteral(
                "\n\nFiles are catalogued without technical data and read again at the next scan."));
    a.style = Alert::Style::Critical;
    AlertPresenter::current()->runSheet(a, parentWindow(), {});
}

void QRVMainFormController::refreshSidebar()
{
    // Only marks the sidebar; the follower rebuilds it, so several callers within one turn cause
    // one rebuild.
    m_sidebarFollower->outOfDate();
}

void QRVMainFormController::updateLocalData()
{
    m_sidebarFollower->outOfDate();
    updateCurrentView();
}

void QRVMainFormController::updateCurrentView()
{
    // The Files view is left out of these updates; a setting change reaches it through
    // updateSettings instead.
    if (m_currentTag != QRVContentViewFiles)
        if (QRVContentView *v = currentContentView())
            v->updateContentIfNeeded();
}

// ---- Sidebar ----

void QRVMainFormController::implementSettingChanges()
{
    // Updated directly and not through the follower, so the rows are up to date before the
    // selected one is read below.
    m_sidebar->update();
    const QRVSidebarItem *item = m_sidebar->itemAtRow(m_sidebar->selectedRow());
    // These two filters are built from settings, the HD video predicate and the number of recent
    // days, so the predicate that the view holds may be stale. Other filters do not need to be
    // applied again.
    if (item && item->kind == QRVSidebarItem::Filter &&
        (item->title == QRVSidebarFilters::HDVideo || item->title == QRVSidebarFilters::RecentlyAdded))
        setSideBarFilterPredicate();
    if (m_currentTag == QRVContentViewFiles)
        if (QRVContentView *v = currentContentView())
            v->updateSettings();
}

// Tag 0 is always enabled, and a selected location enables the rest. Without one, tags from 10 up
// need the Movies or TV Shows view and tags below 10 are off: 12 is enabled in Movies but not in
// Cast, and 5 in neither.
bool QRVMainFormController::validateMenuItem(int tag) const
{
    if (tag == 0)
        return true;
    if (m_locations->locationSelected())
        return true;
    if (tag >= 10)
        return m_currentTag == QRVContentViewMovies || m_currentTag == QRVContentViewTVShows;
    return false;
}

void QRVMainFormController::setSideBarFilterPredicate()
{
    // Cleared before the early return, so a selection that gives no filter does not leave the flag
    // of the previous one behind.
    m_allFilesNodeSelected = false;
    const QRVSidebarItem *item = m_sidebar->itemAtRow(m_sidebar->selectedRow());
    if (!item || !m_context)
        return;
    // The settings are read here and passed in, so filterFor gets them as plain values. The HD
    // video predicate is built only for the filter that uses it.
    QRVSidebarFilterInputs in;
    in.recentlyAddedDays = defaults()->integerForKey(QStringLiteral("recentlyAddedDays"));
    if (item->kind == QRVSidebarItem::Filter && item->title == QRVSidebarFilters::HDVideo)
        in.hdVideoPredicate = QRVCommon::Filter::hdVideoPredicate();
    QRVSidebarPredicates predicates(m_context);
    // The result depends on the current view as well as on the row, so the same row can give one
    // predicate in Movies and another in TV Shows.
    const QRVSidebarFilter filter = predicates.filterFor(item, m_currentTag, in);
    if (filter.allFiles)
        m_allFilesNodeSelected = true;
    QRVContentView *v = currentContentView();
    // A filter that is not to be handed over leaves the view's present predicate in place. The
    // second predicate is for the seasons and follows the first, which selects the titles.
    if (filter.handOver && v) {
        v->setFilterPredicate(filter.first);
        if (filter.hasSecond)
            v->updateSeasons(filter.second);
    }
    // A notice: it stays over the item count that the hand-over brings.
    if (filter.queryFailed) {
        m_statusNotice = QStringLiteral("The catalog could not be filtered by “%1”.").arg(item->title);
        setStatusText(m_statusNotice);
    }
}
