/*
 * Carries the program from the launch check to the quit. launchGoesOn() decides from the
 * single-instance claim whether the process continues; applicationDidFinishLaunching() then builds
 * the main form controller on the store's context, with its hooks and menus, and replaceCatalog()
 * runs it again over a swapped data folder. The ways to quit differ in what they ask and save, but
 * meet in applicationWillTerminate(), which does its work once. m_terminated marks a quit that is
 * already decided, and m_contextRequested records whether this class has asked the store for its
 * context, which the save and quit paths check first.
 */
#include "mainwindow/QRVAppDelegate.h"

#include "core/QRVCatalogStore.h"
#include "core/QRVCommonAlerts.h"
#include "core/QRVCommonFilter.h"
#include "core/QRVCommonImages.h"
#include "core/QRVCommonLinks.h"
#include "desktop/WindowFrames.h"
#include "mainwindow/QRVBackupArchive.h"
#include "mainwindow/QRVBackupRestore.h"
#include "mainwindow/QRVInfoWindows.h"
#include "mainwindow/QRVLocationActions.h"
#include "mainwindow/QRVMainFormController.h"
#include "mainwindow/QRVMainSidebar.h"
#include "mainwindow/QRVMainWindowLog.h"
#include "mainwindow/QRVPreferences.h"
#include "mainwindow/QRVScanControl.h"
#include "mainwindow/QRVScanProgress.h"
#include "mainwindow/QRVToolbarWindow.h"
#include "mainwindow/QRVTraktCommands.h"
#include "platform/AlertPresenter.h"
#include "platform/Dispatch.h"
#include "platform/SingleInstance.h"
#include "platform/Telemetry.h"
#include "platform/UrlSession.h"
#include "platform/UserDefaults.h"
#include "resources/Resources.h"
#include "scanning/QRVCommonDelete.h"
#include "store/Context.h"
#include "views/controls/QRVContentView.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSessionManager>
#include <QUrl>

namespace {

// Set by the constructor and cleared by the destructor of the same object, so current() is null
// before the delegate exists and after it is gone.
QRVAppDelegate *g_delegate = nullptr;

const char *const MakerSite = "https://quillfen.com/";

// An action without data gives 0, which lies outside the tag ranges used on the View menu (from 1
// for the content views, 10 to 13 for the inspector), so untagged items are passed over there.
int tagOf(const QAction *a)
{
    return a->data().toInt();
}

} // namespace

// Needs a QApplication, since it connects to qApp. The store is created here, but its context is
// asked for only at launch, through managedObjectContext().
QRVAppDelegate::QRVAppDelegate(QObject *parent) : QObject(parent), m_store(new QRVCatalogStore)
{
    g_delegate = this;
    // The version names the user default that hides What's New.
    if (QCoreApplication::applicationVersion().isEmpty())
        QCoreApplication::setApplicationVersion(QStringLiteral(CINETROVE_VERSION));
    // Quitting is our decision, also when the last window closes.
    QApplication::setQuitOnLastWindowClosed(false);
    // Direct, because the handler gets the session manager by reference and must give its answer
    // before the signal returns.
    connect(qApp, &QGuiApplication::commitDataRequest, this, &QRVAppDelegate::commitDataRequest,
            Qt::DirectConnection);
    // Catches an end of the event loop that did not come through terminate(); after one that did,
    // the call finds its work done and returns.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &QRVAppDelegate::applicationWillTerminate);
}

QRVAppDelegate::~QRVAppDelegate()
{
    // Covers a delegate destroyed without aboutToQuit having been sent. The workers must be
    // stopped here, while the controller that reaches them still exists.
    applicationWillTerminate();
    // The windows and the scan go before the store they use.
    m_preferencesController.reset();
    m_aboutWindowController.reset();
    delete m_moviesController;
    m_moviesController = nullptr;
    m_store.reset();
    // What the windows kept as they went reaches the disk.
    UserDefaults::standard()->synchronize();
    if (g_delegate == this)
        g_delegate = nullptr;
}

QRVAppDelegate *QRVAppDelegate::current()
{
    return g_delegate;
}

store::Context *QRVAppDelegate::managedObjectContext()
{
    // Remembered even when the store returns null: the save and quit paths test this flag together
    // with existingContext().
    m_contextRequested = true;
    return m_store->managedObjectContext();
}

// ---- Launch ----

bool QRVAppDelegate::launchGoesOn(SingleInstance &instance)
{
    const QString folder = QFileInfo(instance.lockFilePath()).absolutePath();
    // The claim is made before a delegate or a store exists, so a process that must not go on
    // never opens the catalog. First and NoFolder continue, HandedOver ends silently, and
    // FolderInUse falls out of the switch to the alert below.
    switch (instance.claim()) {
    case SingleInstance::Claim::First: {
        // What a restore or a backup killed while it staged left beside the folder goes, off the
        // GUI thread: a staged catalog is as large as the catalog.
        const QStringList stale = QRVBackupArchive::staleStaging(folder);
        // The list is copied into the task, which may still run after this function has returned.
        if (!stale.isEmpty())
            dispatchGlobal([stale] { QRVBackupArchive::removeStaging(stale); });
        return true;
    }
    case SingleInstance::Claim::NoFolder:
        // The catalog's store says what is wrong with its folder when the window asks for it.
        return true;
    case SingleInstance::Claim::HandedOver:
        return false;
    case SingleInstance::Claim::FolderInUse:
        break;
    }
    qCWarning(lcMainWindow).noquote()
        << "The catalog in" << folder << "is in use by another running Cinetrove";
    Alert alert = QRVCommon::Alerts::alertWithMessageText(
        QStringLiteral("The catalog is in use by another running Cinetrove"), QStringLiteral("Quit"),
        QString(), QString(),
        QStringLiteral("Cinetrove is already running with the catalog in “%1”, in another session or on "
                       "another display. Quit it there before opening the catalog here.")
            .arg(QDir::toNativeSeparators(folder)));
    alert.style = Alert::Style::Critical;
    // Modal, so the user has read the reason before main() gets false and returns.
    AlertPresenter::current()->runModal(alert);
    return false;
}

void QRVAppDelegate::setSingleInstance(SingleInstance *instance)
{
    // Drops the connections of the former instance first, so that one activation request cannot
    // reopen the window twice. The instance is not owned: main() declares it before the delegate,
    // so it outlives it.
    if (m_instance)
        disconnect(m_instance, nullptr, this, nullptr);
    m_instance = instance;
    if (instance)
        connect(instance, &SingleInstance::activationRequested, this,
                [this] { applicationShouldHandleReopen(); });
}

// Runs at the start and again from replaceCatalog(). The block that builds the controller is
// skipped while one exists, so a repeated call would only show the window again.
void QRVAppDelegate::applicationDidFinishLaunching()
{
    Telemetry::start(QStringLiteral("quillfen.Cinetrove"));
    resources::init();
    UserDefaults::standard()->registerDefaults();
    UrlSession::shared()->setCacheDirectory(QRVCommon::Images::getCacheDirectoryInternet());
    // Linux has no touch bar: QRVCommon's flag stays NO and no touch-bar item is built.
    QPointer<QRVAppDelegate> me(this);
    // The handler is stored outside this object and can be called after its end, hence the guarded
    // pointer in place of `this`.
    QRVCommon::Delete::setUpdateSidebarMainFormHandler([me] {
        if (me)
            me->refreshSidebarMainForm();
    });

    if (!m_moviesController) {
        // A null context does not stop the launch: the controller is built all the same and given
        // the text of catalogProblem() to show.
        store::Context *context = managedObjectContext();
        m_moviesController = new QRVMainFormController(context, m_scanForWindow, m_windowHooks);
        if (!context)
            m_moviesController->setCatalogProblem(catalogProblem());
        QRVToolbarWindow *window = m_moviesController->window();
        // Turns windowShouldClose()'s out parameter into the return value that the window expects;
        // false keeps the window open.
        window->shouldClose = [this] {
            bool allow = true;
            windowShouldClose(&allow);
            return allow;
        };
        m_moviesController->backupRestore()->replaceCatalog = [this](const QString &root,
                                                                     const QString &staged) {
            QPointer<QRVAppDelegate> me(this);
            // Put off to a later turn of the main thread: replaceCatalog() deletes the controller
            // that this callback was reached through, so the call has to return first.
            dispatchMain([me, root, staged] {
                if (me)
                    me->replaceCatalog(root, staged);
            });
        };
        // Other half of windowShouldClose(), which sets the flag when it lets the window close
        // during a scan. All three conditions count: a window that is visible again means the user
        // came back, and then the program stays.
        m_moviesController->scanDidComplete = [this] {
            // A close that the scan held up quits now that the queue is empty.
            if (m_quitWhenQueueEmpty && m_moviesController->locations()->runningOperations() == 0 &&
                !m_moviesController->window()->isVisible()) {
                m_quitWhenQueueEmpty = false;
                terminate();
            }
        };
        // Only after the controller is in place: the menus are built on its window's menu bar and
        // their callbacks capture it.
        buildMenus();
        // The window showed its first view before the menus existed: tick what it shows.
        selectMenuItemWithTag(m_moviesController->currentViewTag(), 1, 6);
        // The stored tab index becomes a menu tag: index 2 gives tag 12, and the range from 10
        // with length 3 clears 10, 11 and 12 before 12 is ticked.
        selectMenuItemWithTag(10 + UserDefaults::standard()->integerForKey(QStringLiteral("selectedTabItem")),
                              10, 3);
    }
    m_moviesController->showWindow();

    QPointer<QRVAppDelegate> self(this);
    dispatchMain([self] {
        if (self)
            self->updateViewMenuTitles();
    });
}

QString QRVAppDelegate::catalogProblem() const
{
    // The first error the launch presented is the cause; the ones after it follow from it.
    const QList<QRVStoreError> &errors = m_store->presentedErrors();
    if (errors.isEmpty())
        return QString();
    const QRVStoreError &cause = errors.first();
    return cause.localizedFailureReason.isEmpty()
               ? cause.localizedDescription
               : cause.localizedDescription + QLatin1Char(' ') + cause.localizedFailureReason;
}

void QRVAppDelegate::updateViewMenuTitles()
{
    if (!m_moviesController)
        return;
    // A title names what a click will do, not the present state: a hidden sidebar reads "Show
    // Sidebar". The inspector bar's default stores visibility instead, so its choice below is the
    // other way round.
    const auto showHide = [](bool hidden) {
        return hidden ? QStringLiteral("Show") : QStringLiteral("Hide");
    };
    if (m_sidebarMenuItem)
        m_sidebarMenuItem->setText(
            QStringLiteral("%1 Sidebar").arg(showHide(m_moviesController->sidebarIsHidden())));
    const bool inspectorHidden = m_moviesController->inspectorIsHidden();
    if (m_inspectorMenuItem)
        m_inspectorMenuItem->setText(QStringLiteral("%1 Inspector").arg(showHide(inspectorHidden)));
    setInspectorItemsHidden(inspectorHidden);
    if (m_inspectorBarMenuItem)
        m_inspectorBarMenuItem->setText(
            QStringLiteral("%1 Inspector Bar")
                .arg(UserDefaults::standard()->boolForKey(QStringLiteral("inspectorBarVisible"))
                         ? QStringLiteral("Hide")
                         : QStringLiteral("Show")));
}

void QRVAppDelegate::setInspectorItemsHidden(bool hidden)
{
    if (m_inspectorBarMenuItem)
        m_inspectorBarMenuItem->setVisible(!hidden);
    if (!m_viewMenu)
        return;
    // Covers the three inspector tabs (10 to 12) and the separator after them (13), so no stray
    // line remains in the menu while the inspector is hidden.
    for (QAction *a : m_viewMenu->actions()) {
        const int t = tagOf(a);
        if (t >= 10 && t <= 13)
            a->setVisible(!hidden);
    }
}

void QRVAppDelegate::buildMenus()
{
    QRVMainFormController *c = m_moviesController;
    QMenuBar *bar = c->window()->menuBar();
    // The tag travels in the action's data, where tagOf() reads it; validation, ticking and hiding
    // all find their items by it.
    auto tagged = [](QAction *a, int tag) {
        a->setData(tag);
        return a;
    };

    QMenu *file = bar->addMenu(QStringLiteral("&File"));
    tagged(file->addAction(QStringLiteral("Add Location…"), c->locations(),
                           [c] { c->locations()->addLocation(); }),
           0);
    QMenu *location = file->addMenu(QStringLiteral("Location"));
    tagged(location->addAction(QStringLiteral("Refresh Location"), c->locations(),
                               [c] { c->locations()->refreshLocation(); }),
           1);
    tagged(location->addAction(QStringLiteral("Restore Location…"), c->locations(),
                               [c] { c->locations()->restoreLocation(); }),
           2);
    tagged(location->addAction(QStringLiteral("Rename Location"), c->locations(),
                               [c] { c->locations()->renameLocation(); }),
           3);
    tagged(location->addAction(QStringLiteral("Show in File Manager"), c->locations(),
                               [c] { c->locations()->resolveLocation(); }),
           4);
    tagged(location->addAction(QStringLiteral("Export as CSV…"), c->locations(),
                               [c] { c->locations()->exportLocation(); }),
           5);
    location->addSeparator();
    tagged(location->addAction(QStringLiteral("Delete Location…"), c->locations(),
                               [c] { c->locations()->deleteLocation(); }),
           6);
    // Validated at each opening, because what applies depends on the state at that moment.
    // Separators are left out since they carry no tag.
    connect(location, &QMenu::aboutToShow, c, [c, location] {
        for (QAction *a : location->actions())
            if (!a->isSeparator())
                a->setEnabled(c->validateMenuItem(tagOf(a)));
    });
    enableWhen(tagged(file->addAction(QStringLiteral("Refresh Catalog…"), c->locations(),
                                      [c] { c->locations()->showRefreshDialog(); }),
                      0),
               [c] { return c->offersCatalogRefresh(); });
    file->addSeparator();
    // Neither while a restore replaces the catalog.
    enableWhen(file->addAction(QStringLiteral("Backup Database…"), c->backupRestore(),
                               [c] { c->backupRestore()->backupDatabase(); }),
               [c] { return !c->backupRestore()->restoreRunning(); });
    enableWhen(file->addAction(QStringLiteral("Restore Database…"), c->backupRestore(),
                               [c] { c->backupRestore()->restoreDatabase(); }),
               [c] { return !c->backupRestore()->restoreRunning(); });
    file->addSeparator();
    // The desktop's standard keys; desktops without one get the fallback.
    const auto standardKeys = [](QKeySequence::StandardKey key, const QKeySequence &fallback) {
        const QList<QKeySequence> keys = QKeySequence::keyBindings(key);
        return keys.isEmpty() ? QList<QKeySequence>{fallback} : keys;
    };
    QAction *prefs = file->addAction(QStringLiteral("Preferences…"), this, [this] { openPreferences(); });
    prefs->setShortcuts(standardKeys(QKeySequence::Preferences, QKeySequence(Qt::CTRL | Qt::Key_Comma)));
    prefs->setObjectName(QStringLiteral("preferencesAction"));
    prefs->setMenuRole(QAction::PreferencesRole);
    file->addAction(QStringLiteral("Save"), this, [this] { saveAction(); })->setShortcut(QKeySequence::Save);
    file->addSeparator();
    QAction *quit = file->addAction(QStringLiteral("Quit Cinetrove"), this, [this] { terminate(); });
    quit->setShortcuts(standardKeys(QKeySequence::Quit, QKeySequence(Qt::CTRL | Qt::Key_Q)));
    quit->setObjectName(QStringLiteral("quitAction"));
    quit->setMenuRole(QAction::QuitRole);

    QMenu *edit = bar->addMenu(QStringLiteral("&Edit"));
    edit->addAction(QStringLiteral("Find"), this, [this] { startSearch(); })->setShortcut(QKeySequence::Find);

    // View: the content views first, keys 1 to 6 in menu order, TV Shows second.
    m_viewMenu = bar->addMenu(QStringLiteral("&View"));
    // The order of this list sets the order and the keys in the menu, while the tag identifies the
    // view; the two need not run in parallel.
    const QList<QPair<int, QString>> views{{QRVContentViewMovies, QStringLiteral("Movies")},
                                           {QRVContentViewTVShows, QStringLiteral("TV Shows")},
                                           {QRVContentViewCast, QStringLiteral("Cast")},
                                           {QRVContentViewCrew, QStringLiteral("Crew")},
                                           {QRVContentViewStudios, QStringLiteral("Studios")},
                                           {QRVContentViewFiles, QStringLiteral("Files")}};
    for (int i = 0; i < views.size(); ++i) {
        const int tag = views[i].first;
        QAction *a =
            tagged(m_viewMenu->addAction(views[i].second, this, [this, tag] { switchView(tag); }), tag);
        a->setCheckable(true);
        // Movies stays available without a catalog; the other views need a context and are greyed
        // out until there is one.
        if (tag != QRVContentViewMovies)
            enableWhen(a, [c] { return c->managedObjectContext() != nullptr; });
        // The key follows the position, not the tag: i = 1, TV Shows, gets Ctrl+2, and i = 5,
        // Files, gets Ctrl+6.
        a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + i)));
    }
    m_viewMenu->addSeparator();
    m_sidebarMenuItem = m_viewMenu->addAction(QStringLiteral("Hide Sidebar"));
    connect(m_sidebarMenuItem, &QAction::triggered, c, [this, c] { c->showSideBar(m_sidebarMenuItem); });
    m_tvShowsSidebarMenuItem = m_viewMenu->addAction(QStringLiteral("Hide TV Shows Sidebar"));
    m_tvShowsSidebarMenuItem->setEnabled(false); // until the TV Shows view shows
    connect(m_tvShowsSidebarMenuItem, &QAction::triggered, c, [c] {
        // The sidebar belongs to the TV Shows view itself, so both the current view's tag and the
        // view object are checked before it is toggled.
        if (c->currentViewTag() == QRVContentViewTVShows)
            if (QRVContentView *v = c->currentContentView())
                v->toggleOwnSidebar();
    });
    m_inspectorMenuItem = m_viewMenu->addAction(QStringLiteral("Hide Inspector"));
    connect(m_inspectorMenuItem, &QAction::triggered, c,
            [this, c] { c->showInspector(m_inspectorMenuItem); });
    m_inspectorBarMenuItem = m_viewMenu->addAction(QStringLiteral("Hide Inspector Bar"));
    connect(m_inspectorBarMenuItem, &QAction::triggered, this, [this, c] {
        auto *d = UserDefaults::standard();
        // The new state is the opposite of the stored one and is stored whatever view shows; the
        // bar itself is switched at once only in Movies and TV Shows. The title is updated last,
        // since it reads the stored value.
        const bool visible = !d->boolForKey(QStringLiteral("inspectorBarVisible"));
        d->setBool(QStringLiteral("inspectorBarVisible"), visible);
        if (c->currentViewTag() == QRVContentViewMovies || c->currentViewTag() == QRVContentViewTVShows)
            c->showInspectorTabBar(visible);
        updateViewMenuTitles();
    });
    // "&&": a menu shows a single "&" as the mark of the next letter's shortcut.
    const QStringList tabs{QStringLiteral("Details"), QStringLiteral("Cast && Crew"),
                           QStringLiteral("Files")};
    for (int i = 0; i < tabs.size(); ++i) {
        // The same number, 10 + i, selects the tab and tags the item, so selectMenuItemWithTag()
        // can tick it and setInspectorItemsHidden() can hide it. The tabs must stay numbered
        // without gaps from 10.
        QAction *a = tagged(
            m_viewMenu->addAction(tabs[i], c, [c, i] { c->handleInspectorMenuSelection(10 + i); }), 10 + i);
        a->setCheckable(true);
        a->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key(Qt::Key_1 + i)));
    }
    // Tagged 13 so that it hides with the tabs, yet outside 10 to 12, the range that is ticked and
    // validated.
    tagged(m_viewMenu->addSeparator(), 13);
    m_toolbarMenuItem = m_viewMenu->addAction(QStringLiteral("Toggle Toolbar"), c->window(),
                                              [c] { c->window()->toggleToolbarShown(); });
    enableWhen(m_viewMenu->addAction(QStringLiteral("View Options…"), c, [c] { c->showViewOptions(); }),
               [c] { return c->offersViewOptions(); });
    connect(m_viewMenu, &QMenu::aboutToShow, c, [this, c] {
        for (QAction *a : m_viewMenu->actions())
            if (tagOf(a) >= 10 && tagOf(a) <= 12)
                a->setEnabled(c->validateMenuItem(tagOf(a)));
    });

    QMenu *history = bar->addMenu(QStringLiteral("Hi&story"));
    history->addAction(QStringLiteral("Sync with Trakt"), c->trakt(), [c] { c->trakt()->syncWithTrakt(); });
    history->addAction(QStringLiteral("Trakt Account…"), c->trakt(), [c] { c->trakt()->showTraktInfo(); });
    QAction *signOut = history->addAction(QStringLiteral("Sign Out from Trakt"), c->trakt(),
                                          [c] { c->trakt()->signOutFromTrakt(); });
    // Only with an account signed in; the keyring answers while the menu opens.
    signOut->setEnabled(false);
    // The answer may arrive after the menu has gone, so the action is held by a guarded pointer
    // and checked again in the reply. Until an answer comes the item keeps its last state.
    connect(history, &QMenu::aboutToShow, signOut, [c, signOut = QPointer<QAction>(signOut)] {
        c->trakt()->checkSignedIn([signOut](bool signedIn) {
            if (signOut)
                signOut->setEnabled(signedIn);
        });
    });
    history->addSeparator();
    history->addAction(QStringLiteral("Update TV Show Watchlist"), c->trakt(),
                       [c] { c->trakt()->updateShowWatchlist(); });

    QMenu *window = bar->addMenu(QStringLiteral("&Window"));
    window->addAction(QStringLiteral("Cinetrove"), this, [this] { applicationShouldHandleReopen(); });

    QMenu *help = bar->addMenu(QStringLiteral("&Help"));
    help->addAction(QStringLiteral("Cinetrove Help"), this, [this] { openHelpPage(); })
        ->setShortcut(QKeySequence::HelpContents);
    help->addAction(QStringLiteral("Keyboard Shortcuts"), this, [this] { openShortcutsPage(); });
    help->addAction(QStringLiteral("Subtitles"), this, [this] { openSubtitlesSupportPage(); });
    help->addAction(QStringLiteral("Backup and Restore"), this, [this] { openBackupSupportPage(); });
    help->addSeparator();
    help->addAction(QStringLiteral("Contact Support"), this, [this] { openSupportPage(); });
    help->addAction(QStringLiteral("News"), this, [this] { openNewsPage(); });
    help->addAction(QStringLiteral("Trakt Dashboard"), this, [this] { openTraktDashboardPage(); });
    help->addAction(QStringLiteral("Website"), this, [this] { openWebsite(); });
    help->addAction(QStringLiteral("Twitter"), this, [this] { openTwitter(); });
    help->addAction(QStringLiteral("Facebook"), this, [this] { openFacebook(); });
    help->addSeparator();
    help->addAction(QStringLiteral("What's New"), c, [c] { c->showWhatsNew(); });
    QAction *about = help->addAction(QStringLiteral("About Cinetrove"), this, [this] { showAboutWindow(); });
    about->setMenuRole(QAction::AboutRole);

    // The availability is computed again each time one of these menus opens, so the predicates
    // should stay cheap.
    for (QMenu *menu : {file, m_viewMenu.data(), history, help})
        connect(menu, &QMenu::aboutToShow, this, &QRVAppDelegate::updateMenuAvailability);
    // Also once now: a shortcut works without its menu ever having been opened, and its action
    // must already be enabled or disabled correctly.
    updateMenuAvailability();

    // The menus' keys work in every window of the program (the Sidekick, the preferences, ...), as
    // from a menu bar all windows share; a modal window still holds them back.
    for (QAction *action : bar->findChildren<QAction *>())
        if (!action->shortcuts().isEmpty())
            action->setShortcutContext(Qt::ApplicationShortcut);
}

// Registers a predicate only; the action keeps its present state until the next
// updateMenuAvailability().
void QRVAppDelegate::enableWhen(QAction *action, std::function<bool()> available)
{
    m_availability.append({action, std::move(available)});
}

void QRVAppDelegate::updateMenuAvailability()
{
    // Entries are not removed here when a catalog is replaced, and their predicates capture the
    // controller they were built with. The action is therefore tested first, and a predicate is
    // not called when its action is null.
    for (const auto &[action, available] : std::as_const(m_availability))
        if (action)
            action->setEnabled(available());
}

// ---- Menu actions ----

void QRVAppDelegate::switchView(int tag)
{
    // Relies on Movies having the lowest and TV Shows the highest tag among the content views; a
    // view added outside that range would be refused here.
    if (!m_moviesController || tag < QRVContentViewMovies || tag > QRVContentViewTVShows)
        return;
    m_moviesController->switchToView(tag);
}

// Acts as a radio group over the tags from `location` up to, but not including, `location` +
// `length`. Each item is cleared before it is compared with `tag`, so the chosen one ends up
// ticked whatever its place in the menu. A tag that no checkable item carries leaves the whole
// group unticked.
void QRVAppDelegate::selectMenuItemWithTag(int tag, int location, int length)
{
    if (!m_viewMenu)
        return;
    for (QAction *a : m_viewMenu->actions()) {
        const int t = tagOf(a);
        if (t >= location && t < location + length)
            a->setChecked(false);
        if (t == tag && a->isCheckable())
            a->setChecked(true);
    }
}

void QRVAppDelegate::refreshSidebarMainForm()
{
    QPointer<QRVAppDelegate> self(this);
    // Safe to run late: the delegate and its controller are both looked up when the refresh runs,
    // not when it was requested, and a refresh that comes after either has gone does nothing.
    const auto refresh = [self] {
        if (self && self->m_moviesController)
            self->m_moviesController->refreshSidebar();
    };
    // On the main thread at once, so that it joins the catalog change of the same turn.
    isMainThread() ? refresh() : dispatchMain(refresh);
}

void QRVAppDelegate::startSearch()
{
    if (m_moviesController)
        m_moviesController->startSearch();
}

void QRVAppDelegate::openPreferences()
{
    if (!m_preferencesController)
        m_preferencesController = std::make_unique<QRVPreferencesWindowController>();
    // Set at every opening and not just at creation, because replaceCatalog() can have put another
    // controller in place since.
    m_preferencesController->setMainFormController(m_moviesController);
    if (m_moviesController)
        m_moviesController->closeModalWindows();
    m_preferencesController->showWindow();
}

void QRVAppDelegate::showAboutWindow()
{
    if (!m_aboutWindowController)
        m_aboutWindowController = std::make_unique<VizozaAboutController>();
    m_aboutWindowController->showWindow(m_moviesController ? m_moviesController->window() : nullptr);
}

void QRVAppDelegate::saveAction()
{
    if (!commitEditing())
        qCWarning(lcMainWindow, "QRVAppDelegate:saveAction: unable to commit editing before saving");
    // Without a catalog there is nothing to save, and its errors were presented at launch.
    if (!m_contextRequested || !m_store->existingContext())
        return;
    store::StoreError error;
    // A failed save is reported and nothing more: the program goes on with its changes unsaved,
    // and the user can save again.
    if (!saveMainContext(&error))
        presentError(error.description, QString());
}

// Order matters throughout: the frames are kept while the windows still show, the controller goes
// before the store whose context it uses, and the store is replaced before the folder is swapped.
// Whether the swap succeeds or not, the launch then runs again on the folder that is in place.
void QRVAppDelegate::replaceCatalog(const QString &stagingRoot, const QString &staged)
{
    // Nothing may use the current store any more: its writers have stopped (the window waited for
    // them before asking), its window and every connection close, and nothing of it is saved.
    keepWindowFrames();
    if (m_moviesController)
        m_moviesController->window()->hide();
    delete m_moviesController;
    m_moviesController = nullptr;
    // The fresh store also starts without presented errors, so catalogProblem() cannot report one
    // from the former catalog.
    m_store = std::make_unique<QRVCatalogStore>();
    // Both flags belong to the former catalog: the new store has not been asked for its context
    // yet, and a quit that waited for the old scan must not be set off by a new one.
    m_contextRequested = false;
    m_quitWhenQueueEmpty = false;

    QString note, error;
    // The lock goes with neither folder: it lets go before the swap and is taken in the folder then in place.
    if (m_instance)
        m_instance->releaseLock();
    const bool swapped =
        QRVBackupArchive::swapDataFolder(staged, QRVCatalogStore::applicationFilesDirectory(), &note, &error);
    // A lock that cannot be taken back is only logged; the program goes on with the restored or
    // the former folder.
    if (m_instance && !m_instance->lockAgain())
        qCWarning(lcMainWindow) << "The catalog's lock could not be taken again after the restore";
    QRVBackupArchive::discardStaging(stagingRoot);
    // The filter is set through a static call and does not go with the controller, so it is reset
    // before the new window is built.
    QRVCommon::Filter::setGlobalFilter(QRVGlobalFilterAllItems);
    // Builds a new controller, window and menus, since m_moviesController is null here.
    applicationDidFinishLaunching();
    if (m_moviesController)
        m_moviesController->skipWhatsNewAtStart();
    // The preferences window outlives the swap and still holds the deleted controller until it is
    // given the new one.
    if (m_preferencesController)
        m_preferencesController->setMainFormController(m_moviesController);
    // A complete success needs no word. A swap with a note brings a warning with that note, and a
    // failed swap a critical alert with the error.
    if (swapped && note.isEmpty())
        return;
    Alert alert = QRVCommon::Alerts::alertWithMessageText(
        swapped ? QStringLiteral("The backup was restored")
                : QStringLiteral("The backup could not be restored"),
        QStringLiteral("OK"), QString(), QString(),
        swapped ? note : error + QStringLiteral("\n\nYour current catalog has not been changed."));
    alert.style = swapped ? Alert::Style::Warning : Alert::Style::Critical;
    AlertPresenter::current()->runSheet(alert, m_moviesController ? m_moviesController->window() : nullptr,
                                        {});
}

// Reached from a later launch of the program and from the Window menu; without a controller it
// shows nothing.
bool QRVAppDelegate::applicationShouldHandleReopen()
{
    if (m_moviesController)
        m_moviesController->showWindow();
    return true;
}

// ---- Help ----

QUrl QRVAppDelegate::makerUrl(const QString &path)
{
    // The site ends in a slash, so `path` must not start with one; an empty path gives the site's
    // front page.
    return QUrl(QString::fromLatin1(MakerSite) + path);
}

namespace {

// A page of the Help menu or of a window: what cannot be opened is said over the window in front.
void openPage(const QUrl &url)
{
    QRVCommon::Links::openUrl(url, QApplication::activeWindow());
}

} // namespace

void QRVAppDelegate::openHelpPage()
{
    openPage(makerUrl(QStringLiteral("support/cinetrove/help.html")));
}

void QRVAppDelegate::openShortcutsPage()
{
    openPage(makerUrl(QStringLiteral("support/cinetrove/help.html#shortcuts")));
}

void QRVAppDelegate::openSubtitlesSupportPage()
{
    openPage(makerUrl(QStringLiteral("support/cinetrove/help.html#subtitles")));
}

void QRVAppDelegate::openBackupSupportPage()
{
    openPage(makerUrl(QStringLiteral("support/cinetrove/help.html#backup")));
}

void QRVAppDelegate::openSupportPage()
{
    openPage(makerUrl(QStringLiteral("support/cinetrove/contact.html")));
}

void QRVAppDelegate::openNewsPage()
{
    openPage(makerUrl(QStringLiteral("blog.html")));
}

void QRVAppDelegate::openTraktDashboardPage()
{
    openPage(QUrl(QStringLiteral("https://trakt.tv/dashboard")));
}

void QRVAppDelegate::openWebsite()
{
    openPage(makerUrl(QString()));
}

void QRVAppDelegate::openTwitter()
{
    openPage(QUrl(QStringLiteral("https://twitter.com/quillfen")));
}

void QRVAppDelegate::openFacebook()
{
    openPage(QUrl(QStringLiteral("https://www.facebook.com/quillfen")));
}

// ---- Quit ----

bool QRVAppDelegate::applicationShouldTerminateAfterLastWindowClosed() const
{
    // Counts import operations, not windows: without a controller none can run, and with a single
    // one left the answer is false and the quit waits for scanDidComplete.
    return !m_moviesController || m_moviesController->locations()->runningOperations() == 0;
}

bool QRVAppDelegate::commitEditing()
{
    // An in-place edit (a location rename) ends by losing the focus, which stores it.
    if (auto *edit = qobject_cast<QLineEdit *>(QApplication::focusWidget()))
        if (!edit->isReadOnly())
            edit->clearFocus();
    return true;
}

bool QRVAppDelegate::saveMainContext(store::StoreError *error)
{
    // False also without a context, and then `error` is left as it was; the callers make sure of
    // an existing context beforehand.
    store::Context *context = m_store->managedObjectContext();
    return context && context->save(error);
}

bool QRVAppDelegate::presentError(const QString &description, const QString &reason)
{
    Alert alert = QRVCommon::Alerts::alertWithMessageText(description, QStringLiteral("OK"), QString(),
                                                          QString(), reason);
    alert.style = Alert::Style::Critical;
    AlertPresenter::current()->runModal(alert);
    // False says that the error was shown but not resolved, so applicationShouldTerminate() goes
    // on to ask whether to quit anyway.
    return false;
}

// Decides only, and leaves hiding, draining and quitting to the caller. Questions come in order:
// running imports first, then, if a save fails, the unsaved changes. The views are closed just
// before each TerminateNow and on no path that cancels, so a user who stays finds them as they
// were.
QRVAppDelegate::TerminateReply QRVAppDelegate::applicationShouldTerminate()
{
    const long running = m_moviesController ? m_moviesController->locations()->runningOperations() : 0;
    if (running > 0) {
        Alert alert = QRVCommon::Alerts::alertWithMessageText(
            QStringLiteral(
                "There are currently %1 files to be imported. Are you sure you want to terminate the app?")
                .arg(running),
            QStringLiteral("Stop importing"), QStringLiteral("Continue importing"), QString(),
            QStringLiteral("Incomplete import operations must be restarted again."));
        // Only the first button, "Stop importing", goes on; any other reply keeps the program
        // running.
        if (AlertPresenter::current()->runModal(alert) != Alert::FirstButtonReturn)
            return TerminateCancel;
    }
    auto closeViews = [this] {
        if (m_moviesController)
            m_moviesController->closeViews();
    };
    // Without a catalog there is nothing to save, and its errors were presented at launch.
    if (!m_contextRequested || !m_store->existingContext()) {
        closeViews();
        return TerminateNow;
    }
    if (!commitEditing()) {
        qCWarning(lcMainWindow,
                  "QRVAppDelegate:applicationShouldTerminate: unable to commit editing to terminate");
        return TerminateCancel;
    }
    store::Context *context = m_store->managedObjectContext();
    // Asked after commitEditing(), so a rename still being typed counts as a change and is saved.
    if (!context->hasChanges()) {
        closeViews();
        return TerminateNow;
    }
    store::StoreError error;
    if (saveMainContext(&error)) {
        closeViews();
        return TerminateNow;
    }
    if (presentError(error.description, QString()))
        return TerminateCancel;
    Alert question = QRVCommon::Alerts::alertWithMessageText(
        tr("Could not save changes while quitting. Quit anyway?"), tr("Quit anyway"), tr("Cancel"), QString(),
        tr("Quitting now will lose any changes you have made since the last successful save"));
    if (AlertPresenter::current()->runModal(question) == Alert::FirstButtonReturn) {
        closeViews();
        return TerminateNow;
    }
    return TerminateCancel;
}

// Both steps are needed: the first puts the frames of the windows that show now into the user
// defaults, the second writes those to disk.
void QRVAppDelegate::keepWindowFrames()
{
    // The user defaults reach the disk through the event loop, which may not turn again.
    WindowFrames::saveKeptFrames();
    UserDefaults::standard()->synchronize();
}

void QRVAppDelegate::applicationWillTerminate()
{
    if (m_willTerminateDone)
        return;
    // Set before the work, so that a second call, from aboutToQuit or the destructor, returns at
    // once.
    m_willTerminateDone = true;
    keepWindowFrames();
    // The frames are already kept by now; without a controller there is no scan to stop.
    if (!m_moviesController)
        return;
    m_moviesController->scanProgress()->releaseNoIdleSleepAssertion();
    // No worker may outlive the store: what is still queued is cancelled and waited for.
    if (QRVScanControl *scan = m_moviesController->scan())
        scan->cancelAndWaitUntilFinished();
}

void QRVAppDelegate::terminate()
{
    if (m_terminated)
        return;
    if (applicationShouldTerminate() != TerminateNow)
        return;
    // Set only after the answer, so that a cancelled quit can be asked for again. From here on
    // windowShouldClose() and commitDataRequest() return without a question.
    m_terminated = true;
    hideWindowAndDrain();
    QCoreApplication::quit();
}

// Hiding first loses no frame: a window kept by WindowFrames::keep() stores its frame on the hide
// event, and saveKeptFrames(), which passes over hidden windows, takes care of those still
// showing.
void QRVAppDelegate::hideWindowAndDrain()
{
    // The window goes at once; what is still queued ends behind it.
    if (m_moviesController)
        m_moviesController->window()->hide();
    applicationWillTerminate();
}

// For an end that cannot wait for an answer, as a termination signal: running imports are
// cancelled without asking, and a failed save goes to the log instead of an alert.
void QRVAppDelegate::terminateWithoutQuestions()
{
    if (m_terminated)
        return;
    // Set first, unlike in terminate(), because this quit cannot be refused; a second signal
    // during the work returns above.
    m_terminated = true;
    if (m_contextRequested && m_store->existingContext()) {
        // Before hasChanges() is read, so that an edit still in its field is saved too.
        commitEditing();
        store::StoreError error;
        if (m_store->existingContext()->hasChanges() && !saveMainContext(&error))
            qCWarning(lcMainWindow).noquote()
                << "The changes could not be saved at the end:" << error.description;
    }
    if (m_moviesController)
        m_moviesController->closeViews();
    hideWindowAndDrain();
    // Also out of a sheet's or an alert's own event loop.
    QCoreApplication::quit();
}

// Closing is allowed unless the user cancels the quit. Popups and tooltips do not count as open
// windows, so they do not keep the program from quitting with its last real window.
void QRVAppDelegate::windowShouldClose(bool *allow)
{
    *allow = true;
    if (m_terminated)
        return;
    // Another window still open: the main window only hides.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != m_moviesController->window() && w->isVisible() && w->isWindow() &&
            w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip)
            return;
    if (!applicationShouldTerminateAfterLastWindowClosed()) {
        // The scan goes on without a window; the application quits when it has finished.
        m_quitWhenQueueEmpty = true;
        // The window closes while the program stays alive, since quitting with the last window was
        // switched off in the constructor.
        return;
    }
    if (applicationShouldTerminate() != TerminateNow) {
        *allow = false;
        return;
    }
    m_terminated = true;
    hideWindowAndDrain();
    QPointer<QRVAppDelegate> self(this);
    // Posted rather than called, so that the window's close handler returns before the event loop
    // is told to end.
    dispatchMain([] { QCoreApplication::quit(); });
}

// The session's log-out. It asks the same questions as a quit when the session manager permits,
// and can call the log-out off.
void QRVAppDelegate::commitDataRequest(QSessionManager &manager)
{
    if (m_terminated)
        return;
    if (!manager.allowsInteraction()) {
        // No questions possible: keep what can be kept.
        if (m_contextRequested && m_store->existingContext() && m_store->existingContext()->hasChanges()) {
            store::StoreError error;
            saveMainContext(&error);
        }
        // m_terminated stays false: changes are saved, but the program keeps running in full until
        // it is really ended.
        return;
    }
    const TerminateReply reply = applicationShouldTerminate();
    // Ends the interaction that allowsInteraction() obtained, so that other programs of the
    // session can put their own questions.
    manager.release();
    if (reply != TerminateNow) {
        // The user chose to stay, so the whole log-out is called off, not just this program's part
        // in it.
        manager.cancel();
        return;
    }
    // No quit() here: the work is finished and the session ends the process. The mark keeps a
    // close or a quit that follows from asking again.
    m_terminated = true;
    applicationWillTerminate();
}
