#pragma once

#include "trakt/QRVOAuthToken.h"
#include "trakt/QRVTraktCommon.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>

class OperationQueue;
class QJsonObject;
class QTimer;
class QWidget;
class UrlTaskList;
class QRVTraktSyncDelegate;
class TraktSheets;
namespace store {
class Context;
}

// The one way from the main window to Trakt: obtains a usable token (the stored one, a refreshed
// one or a new one through the sign-in sheet), runs one sync as eight operations on its own serial
// queue and reports to its delegate, shows the account sheet, and signs out locally. Its sheets
// come from the TraktSheets it is given. Main thread.
class QRVTraktManager : public QObject {
    Q_OBJECT
public:
    // The sign-in sheet as the manager uses it: shows the authorize page on `parent` and calls
    // `done` once with the caught redirect address, or an empty address when the user closed it.
    using SignInPresenter = std::function<void(QWidget *parent, std::function<void(const QUrl &)> done)>;

    // (initWithManagedObjectContect) A private context on the main context's store and a serial queue.
    explicit QRVTraktManager(store::Context *mainContext, QObject *parent = nullptr);
    ~QRVTraktManager() override;

    void setDelegate(QRVTraktSyncDelegate *delegate) { m_delegate = delegate; }
    QRVTraktSyncDelegate *delegate() const { return m_delegate; }

    // Starts one sync run; false (and nothing happens) while one runs already.
    bool syncWithParentWindow(QWidget *parentWindow);
    // Obtains a token as a sync does, then shows the account sheet (or the error) on the window.
    void showTraktInfo(QWidget *parentWindow);
    // The local sign-out with its alerts on the window; `signedOut` (may be empty) runs once the
    // token is deleted.
    static void signOutFromTrakt(QWidget *parentWindow, std::function<void()> signedOut = {});
    // Answers later, on the thread of `context` (null: the main thread), whether an account is
    // signed in here: a token in the keyring or kept in memory.
    static void checkSignedIn(QObject *context, std::function<void(bool signedIn)> answer);

    // From syncStarted to syncCompleted or syncCancelled.
    bool isSyncing() const { return m_running; }
    // Whether a run of any manager is under way (any thread).
    static bool isAnySyncRunning();
    // Stops a running sync without waiting: no further request goes out, and `ended` runs later on
    // the main thread, once nothing of the run writes to the catalog any more (after the delegate's
    // syncCancelled). The sync counts as running until then.
    void cancelSync(std::function<void()> ended);

    // Forgets a token kept in memory after the keyring refused it (the sign-out does this too).
    static void forgetKeptToken();

    // The sign-in and account sheets (not owned; they outlive the manager). Without them the
    // sign-in ends as closed and the account is not shown.
    void setSheets(TraktSheets *sheets) { m_sheets = sheets; }
    // Replaces the sign-in sheet (tests).
    void setSignInPresenter(SignInPresenter presenter) { m_signIn = std::move(presenter); }

private:
    using TokenContinuation = std::function<void(const QRVOAuthToken &)>;
    using Failure = std::function<void(const QRVTraktError &)>;
    // Obtains a token; exactly one of the three runs unless the run ended meanwhile. A refresh of
    // the stored token joins `refreshes` (may be null), so the stop of the run aborts it; once they
    // are cancelled nothing more is done.
    void obtainToken(QWidget *parent, std::shared_ptr<UrlTaskList> refreshes, TokenContinuation next,
                     Failure failed, std::function<void()> cancelled);
    void startLoginForm(QWidget *parent, TokenContinuation next, Failure failed,
                        std::function<void()> cancelled);
    // Keeps a new token in the keyring (in memory only, reported, when the keyring fails).
    void store(const QRVOAuthToken &token, QWidget *parent, TokenContinuation next);
    void startSync(const QRVOAuthToken &token);
    void trackSync();
    void endRun(bool cancelled, const QRVTraktError &error);
    void showInfo(const QRVOAuthToken &token, QWidget *parent);
    void showError(const QRVTraktError &error, QWidget *parent);

    QRVTraktSyncDelegate *m_delegate = nullptr;
    std::unique_ptr<store::Context> m_context;
    std::unique_ptr<OperationQueue> m_queue;
    QTimer *m_progressTimer = nullptr;
    int m_operationsCount = 0;
    struct RunState;
    std::shared_ptr<RunState> m_run; // the current run's error and cancel flag
    bool m_running = false;
    int m_runId = 0;
    QList<std::function<void()>> m_endedHandlers; // cancelSync callers of the current run
    QRVOAuthToken m_memoryToken;                  // kept when the keyring refused it
    SignInPresenter m_signIn;
    TraktSheets *m_sheets = nullptr;
};
