#pragma once

#include "mainwindow/QRVMainWindowHooks.h"
#include "trakt/QRVTraktSyncDelegate.h"

#include <QObject>

#include <functional>
#include <memory>

class QToolButton;
class QRVStatusArea;
class QRVWindowServices;
namespace store {
class Context;
}

// The Trakt commands of the toolbar's sync button and the History menu: sync, account, sign-out
// and the show-watchlist update; a sync's progress in the status area and its end in the status
// line; the refusal of other catalog work while a sync runs. The Trakt manager is made on the first
// command through the window's hooks.
class QRVTraktCommands : public QObject, public QRVTraktSyncDelegate {
    Q_OBJECT
public:
    // `context` null: no catalog.
    QRVTraktCommands(store::Context *context, QRVWindowServices *window, QRVStatusArea *status,
                     QRVMainWindowHooks hooks, QObject *parent = nullptr);
    ~QRVTraktCommands() override;

    // The toolbar's sync button.
    QToolButton *makeSyncButton();
    // A sync runs now.
    bool isSyncing() const;
    // While a sync runs: says so in a sheet and answers true.
    bool refuseWhileSyncing();
    void syncWithTrakt();
    // Stops a running sync (it ends as cancelled, every pending change kept).
    void cancelSync();
    // Cancels a running sync without waiting; `ended` runs later on the main thread, once nothing
    // of it writes the catalog any more.
    void cancelSync(std::function<void()> ended);
    void showTraktInfo();
    void signOutFromTrakt();
    // Answers later, on the main thread, whether a Trakt account is signed in here.
    void checkSignedIn(std::function<void(bool signedIn)> answer);
    // The offline update that puts each show's next unwatched episode on the watchlist.
    void updateShowWatchlist();

    // QRVTraktSyncDelegate
    void syncStarted() override;
    void syncCompleted(const QRVTraktError &error, const QStringList &unsynced) override;
    void syncCancelled() override;
    void syncWaiting(qint64 askedSeconds, int waitSeconds) override;
    void syncProgressValue(double value) override;
    void syncProgressMaxValue(double value) override;

signals:
    // The watchlist update is in the catalog (on the turn after it).
    void watchlistUpdated();
    // A sync ended and its progress is hidden: what it wrote is in the catalog.
    void syncEnded();
    // The alert of a failed sync was closed: the status line may count the items again.
    void failureAlertClosed();

private:
    QRVTraktHook *manager();

    store::Context *m_context;
    QRVWindowServices *m_window;
    QRVStatusArea *m_status;
    QRVMainWindowHooks m_hooks;
    std::unique_ptr<QRVTraktHook> m_trakt;
};
