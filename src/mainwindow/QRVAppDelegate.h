#pragma once

#include "mainwindow/QRVMainWindowHooks.h"

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QSessionManager;
class QUrl;
class QRVCatalogStore;
class QRVMainFormController;
class QRVPreferencesWindowController;
class VizozaAboutController;
class QRVScanControl;
class SingleInstance;
namespace store {
class Context;
struct StoreError;
} // namespace store

// The application delegate: the launch, the menus, the View- and Help-menu actions and the quit
// decision. It owns the catalog store and the main window controller. Every way to quit (the
// menu, closing the last window, the session ending) goes through applicationShouldTerminate().
class QRVAppDelegate : public QObject {
    Q_OBJECT
public:
    enum TerminateReply { TerminateCancel, TerminateNow };

    explicit QRVAppDelegate(QObject *parent = nullptr);
    ~QRVAppDelegate() override;

    // The one delegate of the process (nullptr before it is made).
    static QRVAppDelegate *current();

    // Tests hand the main window a fake scan controller (not owned) before launching.
    void setScanControlForMainWindow(QRVScanControl *scan) { m_scanForWindow = scan; }
    // What each main window made from now on gets to make its Trakt manager and Sidekick and to send
    // usage events; the program's own (QRVMainWindowHooks::standard()) unless set.
    void setMainWindowHooks(QRVMainWindowHooks hooks) { m_windowHooks = std::move(hooks); }

    // Whether this launch goes on with the catalog: not when the running process was asked to come
    // forward instead, nor when another running process holds the catalog (an alert says so). A
    // launch that goes on with the lock removes the staging folders that ended processes left.
    static bool launchGoesOn(SingleInstance &instance);
    // The process's claim on the catalog (not owned): a later launch's request brings the main window
    // forward, and a restore moves the claim's lock along with the data folder.
    void setSingleInstance(SingleInstance *instance);

    void applicationDidFinishLaunching();
    bool applicationShouldHandleReopen();
    bool applicationShouldTerminateAfterLastWindowClosed() const;
    TerminateReply applicationShouldTerminate();
    void applicationWillTerminate();
    // The Quit command: the decision, then the end of the event loop.
    void terminate();
    // The end a signal asks for (a session's log-out): the Quit command's path without a question;
    // the catalog's changes are saved when they can be (a failure is logged).
    void terminateWithoutQuestions();
    bool hasTerminated() const { return m_terminated; }

    QRVMainFormController *moviesController() const { return m_moviesController; }
    QRVPreferencesWindowController *preferencesController() const { return m_preferencesController.get(); }
    VizozaAboutController *aboutWindowController() const { return m_aboutWindowController.get(); }
    QRVCatalogStore *catalogStore() const { return m_store.get(); }
    // The main context, made on the first request; nullptr when the store cannot be built.
    store::Context *managedObjectContext();

    // View menu
    void switchView(int tag);
    void selectMenuItemWithTag(int tag, int location, int length);
    void refreshSidebarMainForm();
    void updateSidebarMainForm() { refreshSidebarMainForm(); }
    void startSearch();
    void openPreferences();
    void showAboutWindow();
    void saveAction();
    // Closes the catalog and its window, puts the staged data folder in place of the current one
    // (which goes to the Trash) and opens the catalog again with a new window. When the swap fails
    // the current catalog opens again unchanged and the reason is shown.
    void replaceCatalog(const QString &stagingRoot, const QString &staged);
    QAction *sidebarMenuItem() const { return m_sidebarMenuItem; }
    QAction *inspectorMenuItem() const { return m_inspectorMenuItem; }
    QAction *inspectorBarMenuItem() const { return m_inspectorBarMenuItem; }
    QAction *tvShowsSidebarMenuItem() const { return m_tvShowsSidebarMenuItem; }
    QMenu *viewMenu() const { return m_viewMenu; }
    // Hides the inspector-bar item and the View-menu items tagged 10 to 13 with the inspector.
    void setInspectorItemsHidden(bool hidden);
    // The View-menu titling of the launch (also run by tests).
    void updateViewMenuTitles();

    // Help menu
    void openHelpPage();
    void openShortcutsPage();
    void openSubtitlesSupportPage();
    void openBackupSupportPage();
    void openSupportPage();
    void openNewsPage();
    void openTraktDashboardPage();
    void openWebsite();
    void openTwitter();
    void openFacebook();
    static QUrl makerUrl(const QString &path);

protected:
    // Saving the main context at quit (tests make it fail).
    virtual bool saveMainContext(store::StoreError *error);
    // Shows a store error; answers whether the user recovered from it (never, here).
    virtual bool presentError(const QString &description, const QString &reason);
    // Finishes pending in-place edits; false when one refuses.
    virtual bool commitEditing();

private:
    void buildMenus();
    // Why the catalog could not be opened, from the errors the launch presented.
    QString catalogProblem() const;
    // Menu items whose feature this build or the current view may lack: each is enabled by its rule.
    void enableWhen(QAction *action, std::function<bool()> available);
    void updateMenuAvailability();
    void windowShouldClose(bool *allow);
    // Keeps the frames of the windows that show and writes the user defaults to disk.
    void keepWindowFrames();
    // The end of a decided quit: hides the main window, then applicationWillTerminate (which
    // cancels the scan queue and waits for it to empty).
    void hideWindowAndDrain();
    void commitDataRequest(QSessionManager &manager);

    std::unique_ptr<QRVCatalogStore> m_store;
    bool m_contextRequested = false;
    QRVMainFormController *m_moviesController = nullptr;
    QRVScanControl *m_scanForWindow = nullptr;
    QRVMainWindowHooks m_windowHooks = QRVMainWindowHooks::standard();
    QPointer<SingleInstance> m_instance;
    std::unique_ptr<QRVPreferencesWindowController> m_preferencesController;
    std::unique_ptr<VizozaAboutController> m_aboutWindowController;
    bool m_willTerminateDone = false;
    bool m_terminated = false;
    bool m_quitWhenQueueEmpty = false;

    QPointer<QAction> m_sidebarMenuItem;
    QPointer<QAction> m_inspectorMenuItem;
    QPointer<QAction> m_inspectorBarMenuItem;
    QPointer<QAction> m_tvShowsSidebarMenuItem;
    QPointer<QAction> m_toolbarMenuItem;
    QPointer<QMenu> m_viewMenu;
    QList<QPair<QPointer<QAction>, std::function<bool()>>> m_availability;
};
