/*
 * Puts the Trakt commands that need the catalog behind their refusals, hands the work to a manager
 * made on demand, and shows what a sync reports back. A command asks the window about the catalog
 * first, then checks network, file scan or running sync where these matter to it, and fetches the
 * manager last. This object passes itself to the manager's factory and implements the sync
 * callbacks, which drive the status area from the start to completion or cancellation.
 */
#include "mainwindow/QRVTraktCommands.h"

#include "core/QRVCommonAlerts.h"
#include "core/QRVCommonState.h"
#include "mainwindow/QRVIcons.h"
#include "mainwindow/QRVMainWindowLog.h"
#include "mainwindow/QRVStatusArea.h"
#include "mainwindow/QRVWindowServices.h"
#include "platform/AlertPresenter.h"
#include "platform/Dispatch.h"
#include "platform/WaitText.h"
#include "store/Context.h"

#include <QPointer>
#include <QToolButton>

namespace {

void showSheet(const QString &message, const QString &informative, QWidget *parent)
{
    Alert a = QRVCommon::Alerts::alertWithMessageText(message, QStringLiteral("OK"), QString(), QString(),
                                                      informative);
    a.iconName = QStringLiteral("trakt");
    AlertPresenter::current()->runSheet(a, parent, {});
}

} // namespace

// The pointers are borrowed, not owned. `window` and `status` are used without a null check and
// must outlive this object; with a null `context`, manager() makes nothing.
QRVTraktCommands::QRVTraktCommands(store::Context *context, QRVWindowServices *window, QRVStatusArea *status,
                                   QRVMainWindowHooks hooks, QObject *parent)
    : QObject(parent), m_context(context), m_window(window), m_status(status), m_hooks(std::move(hooks))
{
}

QRVTraktCommands::~QRVTraktCommands() = default;

// Makes the manager on the first call that can and returns the same one afterwards. The result is
// null without a context or a factory, so callers test it; m_trakt keeps the ownership.
QRVTraktHook *QRVTraktCommands::manager()
{
    // The manager reads and writes the catalog: without one there is none.
    if (!m_trakt && m_context && m_hooks.makeTraktManager)
        m_trakt = m_hooks.makeTraktManager(this, m_window->parentWindow(), m_context);
    return m_trakt.get();
}

QToolButton *QRVTraktCommands::makeSyncButton()
{
    // The button has no parent here: the caller must give it one or delete it.
    auto *button = new QToolButton;
    button->setObjectName(QStringLiteral("traktSyncButton"));
    button->setIcon(QRVIcons::named(QStringLiteral("syncTemplate")));
    button->setIconSize(QSize(18, 18));
    button->setAutoRaise(true);
    button->setToolTip(QStringLiteral("Sync with Trakt"));
    // With `this` as the context object the connection ends when either side is destroyed, so a
    // button that outlives the commands does nothing on a click.
    connect(button, &QToolButton::clicked, this, [this] { syncWithTrakt(); });
    return button;
}

bool QRVTraktCommands::isSyncing() const
{
    // Asks m_trakt instead of manager(), so that the question alone does not make a manager.
    return m_trakt && m_trakt->isSyncing();
}

bool QRVTraktCommands::refuseWhileSyncing()
{
    if (!isSyncing())
        return false;
    Alert a = QRVCommon::Alerts::alertWithMessageText(
        QStringLiteral("Cinetrove is currently syncing with Trakt."), QStringLiteral("OK"), QString(),
        QString(), QStringLiteral("Wait until this is done and try again."));
    a.iconName = QStringLiteral("trakt");
    AlertPresenter::current()->runSheet(a, m_window->parentWindow(), {});
    return true;
}

void QRVTraktCommands::syncWithTrakt()
{
    if (m_window->refusedWithoutCatalog())
        return;
    if (!m_window->isConnected()) {
        QRVCommon::Alerts::showLostNetworkConnectionWarning(m_window->parentWindow());
        return;
    }
    if (QRVCommon::State::scanningIsBusy()) {
        showSheet(QStringLiteral("Synchronisation with Trakt is not possible during a file scan"),
                  QStringLiteral("Wait until the scan process is finished"), m_window->parentWindow());
        return;
    }
    // Sent before the check for a running sync, so a repeated click during a sync is reported too.
    m_window->sendUsageEvent(QStringLiteral("syncWithTrakt"));
    // A second sync while one runs is refused.
    if (refuseWhileSyncing())
        return;
    QRVTraktHook *trakt = manager();
    if (!trakt)
        return;
    // The operations read the store: every pending change is saved first.
    store::StoreError error;
    // m_context cannot be null here, because manager() makes a manager only with a context. A
    // failed save stops the sync and shows the store's own description.
    if (!m_context->save(&error)) {
        Alert a = QRVCommon::Alerts::alertWithMessageText(error.description, QStringLiteral("OK"), QString(),
                                                          QString(), QString());
        a.style = Alert::Style::Critical;
        AlertPresenter::current()->runSheet(a, m_window->parentWindow(), {});
        return;
    }
    trakt->syncWithTrakt(m_window->parentWindow());
}

void QRVTraktCommands::cancelSync()
{
    if (isSyncing())
        m_trakt->cancelSync({});
}

void QRVTraktCommands::cancelSync(std::function<void()> ended)
{
    // An existing manager gets `ended` even when no sync runs. With no manager there is nothing to
    // cancel, and the callback is posted instead of being called from inside this method.
    if (m_trakt)
        m_trakt->cancelSync(std::move(ended));
    else
        dispatchMain(std::move(ended));
}

void QRVTraktCommands::showTraktInfo()
{
    if (m_window->refusedWithoutCatalog())
        return;
    if (!m_window->isConnected()) {
        QRVCommon::Alerts::showLostNetworkConnectionWarning(m_window->parentWindow());
        return;
    }
    if (QRVTraktHook *trakt = manager())
        trakt->showTraktInfo(m_window->parentWindow());
}

void QRVTraktCommands::checkSignedIn(std::function<void(bool)> answer)
{
    // Goes to the hook without manager(), so the question needs no catalog and makes no manager.
    if (m_hooks.traktSignedIn)
        m_hooks.traktSignedIn(this, std::move(answer));
}

void QRVTraktCommands::signOutFromTrakt()
{
    if (m_window->refusedWithoutCatalog())
        return;
    if (QRVTraktHook *trakt = manager())
        trakt->signOutFromTrakt(m_window->parentWindow());
}

void QRVTraktCommands::updateShowWatchlist()
{
    if (m_window->refusedWithoutCatalog())
        return;
    if (QRVCommon::State::scanningIsBusy()) {
        AlertPresenter::current()->runSheet(
            QRVCommon::Alerts::alertWithMessageText(
                QStringLiteral("Watchlist update is not possible during a file scan"), QStringLiteral("OK"),
                QString(), QString(), QStringLiteral("Wait until the scan process is finished")),
            m_window->parentWindow(), {});
        return;
    }
    // The update rewrites what a running sync would write back.
    if (refuseWhileSyncing())
        return;
    QRVTraktHook *trakt = manager();
    if (!trakt)
        return;
    trakt->updateShowWatchlist();
    // The posted call may run after this object is gone; the QPointer is then null and no signal
    // is sent.
    QPointer<QRVTraktCommands> self(this);
    dispatchMain([self] {
        if (self)
            emit self->watchlistUpdated();
    });
    m_window->sendUsageEvent(QStringLiteral("updateShowWatchlist"));
}

// ---- QRVTraktSyncDelegate ----

namespace {
const QString kSyncing = QStringLiteral("Syncing with Trakt…");
} // namespace

void QRVTraktCommands::syncStarted()
{
    m_status->showProgress();
    m_status->setText(kSyncing);
}

void QRVTraktCommands::syncWaiting(qint64 askedSeconds, int waitSeconds)
{
    // A wait of zero puts the plain text back, which clears the wait message once syncing goes on.
    m_status->setText(waitSeconds > 0
                          ? kSyncing + QLatin1Char(' ') +
                                waittext::rateLimit(QStringLiteral("Trakt"), askedSeconds, waitSeconds)
                          : kSyncing);
}

void QRVTraktCommands::syncProgressMaxValue(double value)
{
    m_status->setProgressMaximum(value);
}

void QRVTraktCommands::syncProgressValue(double value)
{
    m_status->setProgressValue(value);
}

void QRVTraktCommands::syncCompleted(const QRVTraktError &error, const QStringList &unsynced)
{
    qCInfo(lcMainWindow).noquote() << "syncCompleted with error" << error.localizedDescription;
    m_status->hideProgress();
    // Sent before the final text is set, so that whatever a directly connected slot writes to the
    // status line is replaced by the sync's result.
    emit syncEnded();
    // Titles Trakt did not know: their changes stay pending, and the log names each one.
    const QString notSynced = unsynced.size() == 1
                                  ? QStringLiteral("1 title could not be synced")
                                  : QStringLiteral("%1 titles could not be synced").arg(unsynced.size());
    // The error alone decides between success and failure. Without one, 3 unsynced titles give
    // "Syncing with Trakt completed; 3 titles could not be synced".
    if (error.isNull()) {
        m_status->setText(unsynced.isEmpty() ? QStringLiteral("Syncing with Trakt completed!")
                                             : QStringLiteral("Syncing with Trakt completed; ") + notSynced);
        return;
    }
    // A failed run says so, also in the status line until its alert is read; then the line counts
    // the items again, as after any other message.
    QString informative = error.localizedRecoverySuggestion;
    if (!unsynced.isEmpty()) {
        m_status->setText(QStringLiteral("Syncing with Trakt failed; ") + notSynced);
        informative +=
            QStringLiteral("\n\n%1 before the failure: ").arg(notSynced) +
            (unsynced.size() == 1 ? QStringLiteral("Trakt does not know it. Its change stays pending.")
                                  : QStringLiteral("Trakt does not know them. Their changes stay pending."));
    } else {
        m_status->setText(QStringLiteral("Syncing with Trakt failed"));
    }
    // With an empty recovery suggestion the text about unsynced titles begins with two line
    // breaks; trimmed() removes them.
    Alert a = QRVCommon::Alerts::alertWithMessageText(error.localizedDescription, QStringLiteral("OK"),
                                                      QString(), QString(), informative.trimmed());
    a.iconName = QStringLiteral("trakt");
    // The sheet can be closed after this object is destroyed, so the callback checks the pointer
    // before it signals.
    QPointer<QRVTraktCommands> self(this);
    AlertPresenter::current()->runSheet(a, m_window->parentWindow(), [self](int) {
        if (self)
            emit self->failureAlertClosed();
    });
}

void QRVTraktCommands::syncCancelled()
{
    m_status->hideProgress();
    m_status->setText(QStringLiteral("Syncing with Trakt cancelled"));
}
