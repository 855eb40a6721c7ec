// The Trakt actions: sync, account and sign-out, the sync's progress in the shared progress bar,
// and the refusals while a sync runs.
#include "mainwindow/QRVMainFormController.h"

#include "core/QRVCommon.h"
#include "mainwindow/QRVIcons.h"
#include "mainwindow/QRVMainWindowHooks.h"
#include "mainwindow/QRVToolbarWindow.h"
#include "platform/AlertPresenter.h"
#include "platform/Dispatch.h"
#include "store/Context.h"
#include "trakt/QRVTraktManager.h"
#include "trakt/QRVUpdateShowWatchlistOperation.h"
#include "views/sheets/TraktSheetWindows.h"
#include "views/controls/QRVContentView.h"

#include <QLabel>
#include <QProgressBar>
#include <QToolButton>

namespace {

// Shows a single-button sheet and passes an empty completion, so callers carry on without hearing
// when it is closed.
void showSheet(const QString &message, const QString &informative, QWidget *parent)
{
    Alert a =
        QRVCommon::alertWithMessageText(message, QStringLiteral("OK"), QString(), QString(), informative);
    a.iconName = QStringLiteral("trakt");
    AlertPresenter::current()->runSheet(a, parent, {});
}

// The Trakt manager as the main window drives it.
class TraktManagerHook : public QRVTraktHook {
public:
    // The manager is built from the context in the initializer list and gets its sheets in the
    // body, so they are in place before any other call can reach it.
    TraktManagerHook(QRVMainFormController *controller, store::Context *context)
        : m_controller(controller), m_context(context), m_manager(context)
    {
        m_manager.setSheets(&m_sheets);
    }
    bool isSyncing() const override { return m_manager.isSyncing(); }
    void syncWithTrakt(QWidget *parentWindow) override
    {
        // Set again before every sync, so that start, progress and end are reported to the
        // controller's sync methods at the end of this file.
        m_manager.setDelegate(m_controller);
        m_manager.syncWithParentWindow(parentWindow);
    }
    void showTraktInfo(QWidget *parentWindow) override { m_manager.showTraktInfo(parentWindow); }
    void signOutFromTrakt(QWidget *parentWindow) override
    {
        // A static call that does not touch m_manager; the function passed along clears the
        // sign-in data held by the sheets.
        QRVTraktManager::signOutFromTrakt(parentWindow, &TraktSheetWindows::clearSignInData);
    }
    void updateShowWatchlist() override
    {
        // The error text is read straight after start(), and the operation is destroyed on return,
        // so this relies on start() finishing its work before it returns.
        QRVUpdateShowWatchlistOperation op(m_context);
        op.start();
        if (!op.errorText().isEmpty())
            showSheet(QStringLiteral("The watchlist could not be updated"), op.errorText(),
                      m_controller->window());
    }
    void cancelSync(std::function<void()> ended) override { m_manager.cancelSync(std::move(ended)); }

private:
    QRVMainFormController *m_controller;
    store::Context *m_context;
    TraktSheetWindows m_sheets; // outlives the manager
    // Declared after the sheets because members are destroyed in reverse order: the manager goes
    // first, while the sheets it was given still exist.
    QRVTraktManager m_manager;
};

} // namespace

// Creates the manager on first use and keeps it in m_trakt. A factory set in the hooks takes the
// place of TraktManagerHook. If that factory returns null, so does this method, which is why
// callers test the result; the next call then tries again.
QRVTraktHook *QRVMainFormController::traktManager()
{
    if (!m_trakt) {
        auto &hooks = QRVMainWindowHooks::shared();
        m_trakt = hooks.makeTraktManager ? hooks.makeTraktManager(this, m_context)
                                         : std::make_unique<TraktManagerHook>(this, m_context);
    }
    return m_trakt.get();
}

void QRVMainFormController::buildTraktToolbarItem()
{
    auto *button = new QToolButton;
    button->setObjectName(QStringLiteral("traktSyncButton"));
    button->setIcon(QRVIcons::named(QStringLiteral("syncTemplate")));
    button->setIconSize(QSize(18, 18));
    button->setAutoRaise(true);
    button->setToolTip(QStringLiteral("Sync with Trakt"));
    connect(button, &QToolButton::clicked, this, [this] { syncWithTrakt(); });
    m_window->insertWidget(button, QStringLiteral("Trakt"));
}

// Returns true after telling the user that a sync is running, so the caller only has to return. It
// looks at m_trakt directly rather than through traktManager(), because asking should not create a
// manager: without one, no sync can be running.
bool QRVMainFormController::traktIsBusy()
{
    if (!m_trakt || !m_trakt->isSyncing())
        return false;
    Alert a = QRVCommon::alertWithMessageText(QStringLiteral("Cinetrove is currently syncing with Trakt."),
                                              QStringLiteral("OK"), QString(), QString(),
                                              QStringLiteral("Wait until this is done and try again."));
    a.iconName = QStringLiteral("trakt");
    AlertPresenter::current()->runSheet(a, parentWindow(), {});
    return true;
}

// The checks run in order: catalog, network connection, file scan, running sync. The first one
// that fails ends the call, so the user sees one message at most.
void QRVMainFormController::syncWithTrakt()
{
    if (refusedWithoutCatalog())
        return;
    if (!m_connected) {
        QRVCommon::showLostNetworkConnectionWarning(parentWindow());
        return;
    }
    if (QRVCommon::scanningIsBusy()) {
        showSheet(QStringLiteral("Synchronisation with Trakt is not possible during a file scan"),
                  QStringLiteral("Wait until the scan process is finished"), parentWindow());
        return;
    }
    // Sent before the busy check, so a request made during a running sync is counted too, while
    // one refused for the catalog, network or scan is not.
    sendUsageEvent(QStringLiteral("syncWithTrakt"));
    // A second sync while one runs is refused.
    if (traktIsBusy())
        return;
    QRVTraktHook *trakt = traktManager();
    if (!trakt)
        return;
    // The operations read the store: every pending change is saved first.
    store::StoreError error;
    // If saving fails, the store's own description becomes the alert text and the sync does not
    // start, since it would work on data that lacks the pending changes.
    if (!m_context->save(&error)) {
        Alert a = QRVCommon::alertWithMessageText(error.description, QStringLiteral("OK"), QString(),
                                                  QString(), QString());
        a.style = Alert::Style::Critical;
        AlertPresenter::current()->runSheet(a, parentWindow(), {});
        return;
    }
    trakt->syncWithTrakt(parentWindow());
}

// Does nothing when no sync runs, and does not create a manager just to cancel. The progress
// widgets are left alone here; syncCancelled() hides them.
void QRVMainFormController::cancelTraktSync()
{
    if (m_trakt && m_trakt->isSyncing())
        m_trakt->cancelSync({});
}

// Needs only the connection: unlike syncWithTrakt(), it is not refused during a scan or a sync.
void QRVMainFormController::showTraktInfo()
{
    if (!m_connected) {
        QRVCommon::showLostNetworkConnectionWarning(parentWindow());
        return;
    }
    if (QRVTraktHook *trakt = traktManager())
        trakt->showTraktInfo(parentWindow());
}

// A check set in the hooks replaces the manager's. The callback is moved into exactly one of the
// two branches, so it must not be used after this statement.
void QRVMainFormController::checkTraktSignedIn(std::function<void(bool)> answer)
{
    if (const auto &hook = QRVMainWindowHooks::shared().traktSignedIn)
        hook(std::move(answer));
    else
        QRVTraktManager::checkSignedIn(this, std::move(answer));
}

void QRVMainFormController::signOutFromTrakt()
{
    if (QRVTraktHook *trakt = traktManager())
        trakt->signOutFromTrakt(parentWindow());
}

// ---- QRVTraktSyncDelegate ----

void QRVMainFormController::syncStarted()
{
    m_progressIndicator->show();
    // Reset before the bar is shown, so that the value left by its last use does not appear.
    m_scanProgressIndicator->setValue(0);
    m_scanProgressIndicator->show();
    m_cancelButton->show();
    setStatusText(QStringLiteral("Syncing with Trakt…"));
}

void QRVMainFormController::syncProgressMaxValue(double value)
{
    // The fraction is dropped here and in syncProgressValue() alike, so a value equal to the
    // maximum still fills the bar: 41.9 of 41.9 becomes 41 of 41.
    m_scanProgressIndicator->setMaximum(int(value));
}

void QRVMainFormController::syncProgressValue(double value)
{
    m_scanProgressIndicator->setValue(int(value));
}

void QRVMainFormController::syncCompleted(const QRVTraktError &error, const QStringList &unsynced)
{
    qInfo().noquote() << "syncCompleted with error" << error.localizedDescription;
    // With the window hidden, the sidebar is not rebuilt now; the flag records that an update may
    // be due.
    if (m_window->isVisible())
        updateSidebar();
    else
        m_localDataUpdateMaybeNeeded = true;
    m_scanProgressIndicator->hide();
    m_cancelButton->hide();
    m_progressIndicator->hide();
    updateLocalData();
    if (QRVContentView *view = currentContentView()) {
        if (m_currentTag == QRVContentViewTVShows) {
            QPointer<QRVMainFormController> self(this);
            const int tag = m_currentTag;
            // The TV shows view is refreshed one second later. The tag is captured and the view
            // looked up again at that time, so no view pointer is held meanwhile, and the guarded
            // pointer covers a controller destroyed in between.
            dispatchMainAfter(1000, [self, tag] {
                if (self)
                    if (QRVContentView *v = self->contentView(tag))
                        v->refreshView();
            });
        } else {
            view->refreshView();
        }
    }
    if (error.isNull() && !unsynced.isEmpty()) {
        // Their changes stay pending; the log names each one.
        setStatusText(unsynced.size() == 1
                          ? QStringLiteral("Syncing with Trakt completed; 1 title could not be synced")
                          : QStringLiteral("Syncing with Trakt completed; %1 titles could not be synced")
                                .arg(unsynced.size()));
        return;
    }
    if (error.isNull()) {
        setStatusText(QStringLiteral("Syncing with Trakt completed!"));
        return;
    }
    // A failed run says so, also in the status line until its alert is read; then the line counts
    // the items again, as after any other message.
    setStatusText(QStringLiteral("Syncing with Trakt failed"));
    Alert a = QRVCommon::alertWithMessageText(error.localizedDescription, QStringLiteral("OK"), QString(),
                                              QString(), error.localizedRecoverySuggestion);
    a.iconName = QStringLiteral("trakt");
    QPointer<QRVMainFormController> self(this);
    // The sheet can be closed after the controller is gone, hence the guarded pointer. Which
    // button was pressed does not matter, as there is only one.
    AlertPresenter::current()->runSheet(a, parentWindow(), [self](int) {
        if (self)
            self->sendStatusCount();
    });
}

void QRVMainFormController::syncCancelled()
{
    m_scanProgressIndicator->hide();
    m_cancelButton->hide();
    m_progressIndicator->hide();
    setStatusText(QStringLiteral("Syncing with Trakt cancelled"));
}
