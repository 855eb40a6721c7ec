/*
 * Runs one Trakt sync at a time: a token comes from memory, the keyring, a refresh or the sign-in
 * sheet, then the operations are queued, and a timer watches the queue until endRun reports the
 * outcome. The token steps are callbacks, so the manager may be gone or its run over when they
 * arrive, and both are checked. Completion blocks share the run's state with the main thread. The
 * account sheet takes the same token path without starting a run.
 */
#include "trakt/QRVTraktManager.h"
#include "trakt/TraktSheets.h"

#include "core/CatalogChanges.h"
#include "core/QRVCommonAlerts.h"
#include "platform/AlertPresenter.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/OperationQueue.h"
#include "platform/UrlSession.h"
#include "platform/WindowPointer.h"
#include "store/Context.h"
#include "store/Coordinator.h"
#include "trakt/QRVTraktLog.h"
#include "trakt/QRVTraktSyncDelegate.h"
#include "trakt/QRVTraktSyncOperation.h"
#include "trakt/QRVTraktSyncRun.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QTimer>

#include <atomic>

#include <utility>

namespace {

const QString kContentUpdateNeeded = QStringLiteral("contentUpdateNeeded");

// The runs of every manager from syncStarted to their end.
std::atomic<int> g_runningSyncs{0};

// A token the keyring refused, kept for the rest of the process (main thread only).
QRVOAuthToken &memoryToken()
{
    static QRVOAuthToken token;
    return token;
}

// `buttons` gives up to two labels; value(1) of the default one-entry list is an empty string, not
// an error, and a third entry would be ignored.
void runSheet(const QString &message, const QString &informative, QWidget *parent,
              const QStringList &buttons = {QStringLiteral("OK")}, std::function<void(int)> done = {})
{
    Alert a = QRVCommon::Alerts::alertWithMessageText(message, buttons.value(0), buttons.value(1), QString(),
                                                      informative);
    a.iconName = QStringLiteral("trakt");
    AlertPresenter::current()->runSheet(a, parent, std::move(done));
}

} // namespace

// Owned jointly by the manager and the completion blocks of its operations, so a block always
// writes to its own run's state, even once m_run points to another. The mutex guards lastError;
// `session` is set before any operation is queued.
struct QRVTraktManager::RunState {
    QMutex mutex;
    QRVTraktError lastError;
    std::atomic<bool> cancelled{false};
    std::shared_ptr<QRVTraktSyncSession> session; // once the operations are queued
    // The token refresh before the operations are queued; the run's stop aborts it. A sign-in the
    // user completes is kept even after the stop.
    std::shared_ptr<UrlTaskList> tokenRefreshes = std::make_shared<UrlTaskList>();
};

QRVTraktManager::QRVTraktManager(store::Context *mainContext, QObject *parent)
    : QObject(parent),
      m_context(std::make_unique<store::Context>(store::Context::PrivateQueue, mainContext->coordinator())),
      m_queue(std::make_unique<OperationQueue>(1, QStringLiteral("Trakt")))
{
    // The sync's saves reach the main context through its change feed.
    CatalogChanges::of(mainContext);
}

QRVTraktManager::~QRVTraktManager()
{
    // endRun is not called here, so the process-wide count is lowered by hand; otherwise
    // isAnySyncRunning would answer true after this manager is gone.
    if (m_running)
        --g_runningSyncs;
    if (m_running && m_run) {
        m_run->cancelled = true;
        m_run->tokenRefreshes->cancelAll();
        if (m_run->session)
            m_run->session->cancel();
    }
    // The operations use m_context and their blocks hold a raw pointer to the queue, so running
    // work must end while both still exist.
    m_queue->cancelAllOperations();
    m_queue.reset(); // waits for what runs
}

bool QRVTraktManager::syncWithParentWindow(QWidget *parentWindow)
{
    if (m_running)
        return false;
    m_running = true;
    ++g_runningSyncs;
    const int run = ++m_runId;
    m_run = std::make_shared<RunState>();
    QPointer<QRVTraktManager> self(this);
    // Posted first, because a missing configuration or a valid token in memory is dealt with
    // inside this call and posts further delegate messages.
    dispatchMain([self] {
        if (self && self->m_delegate)
            self->m_delegate->syncStarted();
    });
    if (!QRVTraktCommon::isConfigured()) {
        endRun(false, QRVTraktCommon::notConfiguredError());
        return true;
    }
    // Rejects answers for a run that is over. If run 4 is cancelled during its sign-in and run 5
    // starts, run 4's token arrives with m_runId at 5 and starts nothing.
    auto current = [this, run] { return m_running && run == m_runId; };
    obtainToken(
        parentWindow, m_run->tokenRefreshes,
        [this, current](const QRVOAuthToken &token) {
            if (current())
                startSync(token);
        },
        [this, current](const QRVTraktError &error) {
            if (current())
                endRun(false, error);
        },
        [this, current] {
            if (current())
                endRun(true, QRVTraktError());
        });
    return true;
}

// Tries memory, the keyring, a refresh and the sign-in sheet, in that order. A valid memory token
// calls `next` before this method returns; the other sources answer through callbacks.
void QRVTraktManager::obtainToken(QWidget *parent, std::shared_ptr<UrlTaskList> refreshes,
                                  TokenContinuation next, Failure failed, std::function<void()> cancelled)
{
    if (!memoryToken().isNull() && !memoryToken().hasExpired()) {
        next(memoryToken());
        return;
    }
    QPointer<QRVTraktManager> self(this);
    WindowPointer window(parent);
    QRVTraktCommon::accessToken(this, [self, window, refreshes, next, failed,
                                       cancelled](const QRVOAuthToken &token, const QString &error) {
        if (!self || (refreshes && refreshes->isCancelled())) // the run was stopped meanwhile
            return;
        if (!token.isNull() && !token.hasExpired()) {
            next(token);
            return;
        }
        if (!error.isEmpty())
            qCWarning(lcTrakt).noquote() << "The Trakt token could not be read from the keyring:" << error;
        // Only the lack of any token leads straight to the sign-in; an expired one, from the
        // keyring or from memory, still offers its refresh token.
        if (token.isNull() && memoryToken().isNull()) {
            self->startLoginForm(window, next, failed, cancelled);
            return;
        }
        const QString refresh = token.isNull() ? memoryToken().refreshToken() : token.refreshToken();
        QRVTraktCommon::accessTokenFromRefreshToken(
            refresh, self,
            [self, window, refreshes, next, failed, cancelled](const QRVOAuthToken &fresh,
                                                               const QRVTraktError &e) {
                if (!self)
                    return;
                // Tested before the stop, so a refresh that succeeded is stored even when the run
                // was cancelled meanwhile; the run's own check then keeps the sync from starting.
                if (!fresh.isNull()) {
                    self->store(fresh, window, next);
                    return;
                }
                if (refreshes && refreshes->isCancelled())
                    return; // the run's stop aborted it
                // A failed refresh leads to the sign-in sheet, never to an error message.
                qCInfo(lcTrakt).noquote() << "Refreshing the Trakt token failed:" << e.localizedDescription;
                self->startLoginForm(window, next, failed, cancelled);
            },
            refreshes.get());
    });
}

// An empty redirect address means the sheet was closed and ends in `cancelled`; any other is
// exchanged for a token, which is stored before `next` runs. The exchange is not in the run's
// refresh list, so cancelSync does not abort it.
void QRVTraktManager::startLoginForm(QWidget *parent, TokenContinuation next, Failure failed,
                                     std::function<void()> cancelled)
{
    QPointer<QRVTraktManager> self(this);
    WindowPointer window(parent);
    auto done = [self, window, next, failed, cancelled](const QUrl &redirect) {
        if (!self)
            return;
        if (redirect.isEmpty()) {
            cancelled();
            return;
        }
        QRVTraktCommon::accessTokenFromAuthorizationCode(
            redirect, self,
            [self, window, next, failed](const QRVOAuthToken &token, const QRVTraktError &error) {
                if (!self)
                    return;
                if (token.isNull()) {
                    failed(error);
                    return;
                }
                self->store(token, window, next);
            });
    };
    // A presenter set by setSignInPresenter comes before the sheets. With neither, the empty
    // address takes the path of a closed sheet, so a waiting run still ends.
    if (m_signIn) {
        m_signIn(parent, done);
    } else if (m_sheets) {
        m_sheets->presentSignIn(parent, done);
    } else {
        qCWarning(lcTrakt).noquote() << "No Trakt sign-in sheet to show";
        done(QUrl());
    }
}

// `next` runs whether or not the keyring took the token, so a keyring failure costs a message but
// not the sync.
void QRVTraktManager::store(const QRVOAuthToken &token, QWidget *parent, TokenContinuation next)
{
    QPointer<QRVTraktManager> self(this);
    WindowPointer window(parent);
    QRVTraktCommon::saveAccessToken(
        token, this, [self, window, token, next](bool saved, const QString &error) {
            if (saved) {
                // obtainToken looks in memory first, so an older copy left here would be used
                // instead of the stored token until it expired.
                memoryToken() = QRVOAuthToken();
            } else {
                // Kept for this process, so the user is not asked again before quitting.
                memoryToken() = token;
                qCWarning(lcTrakt).noquote() << "The Trakt token could not be kept in the keyring:" << error;
                runSheet(
                    QStringLiteral("The Trakt sign-in could not be kept in the keyring"),
                    QStringLiteral(
                        "Cinetrove keeps it until it quits; you will have to sign in again next time.\n\n%1")
                        .arg(error),
                    window);
            }
            if (self)
                next(token);
        });
}

void QRVTraktManager::startSync(const QRVOAuthToken &token)
{
    auto session = std::make_shared<QRVTraktSyncSession>(token);
    QPointer<QRVTraktManager> self(this);
    // A token refreshed in mid-run is stored from the main thread, because memoryToken may only be
    // touched there. There is nothing to continue afterwards, hence the empty `next`.
    session->tokenRefreshed = [self](const QRVOAuthToken &fresh) {
        dispatchMain([self, fresh] {
            if (self)
                self->store(fresh, nullptr, [](const QRVOAuthToken &) {});
        });
    };
    const int run = m_runId;
    session->rateLimitWait = [self, run](qint64 asked, int seconds) {
        dispatchMain([self, run, asked, seconds] {
            if (self && self->m_running && self->m_runId == run && self->m_delegate)
                self->m_delegate->syncWaiting(asked, seconds);
        });
    };
    std::shared_ptr<RunState> state = m_run;
    state->session = session;
    OperationQueue *queue = m_queue.get();
    const auto ops = qrvTraktSyncRun(session, m_context.get());
    for (const auto &op : ops) {
        QRVTraktSyncOperation *raw = op.get();
        // Set on every operation before the first is queued, so none can finish without its block.
        // Capturing `op` instead of `raw` would make the operation own itself and never be freed.
        op->setCompletionBlock([queue, state, session, raw] {
            const QRVTraktError error = raw->resultError();
            if (error.isNull())
                return;
            // The first failure cancels the rest, and only that first error is kept, not those the
            // cancelling may cause. `cancelled` stays false, so the run ends as completed with an
            // error rather than as cancelled.
            session->cancel();
            queue->cancelAllOperations();
            QMutexLocker lock(&state->mutex);
            if (state->lastError.isNull())
                state->lastError = error;
        });
    }
    for (const auto &op : ops)
        m_queue->addOperation(op);
    m_operationsCount = m_queue->operationCount();
    const double max = m_operationsCount;
    dispatchMain([self, max] {
        if (self && self->m_delegate)
            self->m_delegate->syncProgressMaxValue(max);
    });
    // Created once and reused by later runs. Its ticks also notice that the queue is empty and end
    // the run, up to about a second after the last operation.
    if (!m_progressTimer) {
        m_progressTimer = new QTimer(this);
        m_progressTimer->setInterval(1000);
        connect(m_progressTimer, &QTimer::timeout, this, &QRVTraktManager::trackSync);
    }
    m_progressTimer->start();
}

void QRVTraktManager::trackSync()
{
    if (!m_running) {
        m_progressTimer->stop();
        return;
    }
    // With 8 operations counted at the start and 5 left, the value is 3; with none left it reaches
    // the maximum of 8 and the run ends.
    const int left = m_queue->operationCount();
    const double value = m_operationsCount - left;
    QPointer<QRVTraktManager> self(this);
    dispatchMain([self, value] {
        if (self && self->m_delegate)
            self->m_delegate->syncProgressValue(value);
    });
    if (left > 0)
        return;
    QRVTraktError error;
    {
        QMutexLocker lock(&m_run->mutex);
        error = m_run->lastError;
    }
    endRun(m_run->cancelled, error);
}

// Can be reached twice for one run, by the timer and by cancelSync's wait for the queue; the
// m_running check lets the first through, so the count drops once and the delegate hears of one
// end.
void QRVTraktManager::endRun(bool cancelled, const QRVTraktError &error)
{
    if (!m_running)
        return;
    // Cleared before the delegate is told, so it can start the next sync from its callback.
    m_running = false;
    --g_runningSyncs;
    if (m_progressTimer)
        m_progressTimer->stop();
    QPointer<QRVTraktManager> self(this);
    const QStringList unsynced = m_run && m_run->session ? m_run->session->unsynced() : QStringList();
    // Moving the handlers into the closure leaves the list empty for the next run and lets them
    // run, after the delegate's message, even if the manager is deleted first.
    dispatchMain([self, cancelled, error, unsynced, ended = std::exchange(m_endedHandlers, {})] {
        if (self && cancelled) {
            if (self->m_delegate)
                self->m_delegate->syncCancelled();
        } else if (self) {
            // No view listens to this notice: the views follow the change feed.
            NotificationCenter::defaultCenter()->post(kContentUpdateNeeded);
            if (self->m_delegate)
                self->m_delegate->syncCompleted(error, unsynced);
        }
        for (const auto &handler : ended)
            handler();
    });
}

void QRVTraktManager::cancelSync(std::function<void()> ended)
{
    if (!m_running) {
        if (ended)
            dispatchMain(std::move(ended));
        return;
    }
    // Added before anything is stopped, because closing the sheet can end the run at once, and
    // endRun takes the handlers it finds at that moment.
    if (ended)
        m_endedHandlers.append(std::move(ended));
    if (m_run->cancelled.exchange(true))
        return; // already being cancelled: the handler runs with the others
    m_run->tokenRefreshes->cancelAll();
    if (m_sheets)
        m_sheets->closeSignIn(); // ends the run when the sheet was the current step
    if (!m_running)
        return;
    if (!m_run->session) {
        // Still obtaining a token: nothing of the run has touched the catalog, and a token that
        // arrives later starts nothing.
        endRun(true, QRVTraktError());
        return;
    }
    m_run->session->cancel();
    m_queue->cancelAllOperations();
    QPointer<QRVTraktManager> self(this);
    const int run = m_runId;
    // The timer may see the empty queue first and end the run. If a new run has started since, the
    // number check spares it; otherwise endRun ignores the second call.
    m_queue->whenEmpty([self, run] {
        dispatchMain([self, run] {
            if (self && self->m_runId == run)
                self->endRun(true, QRVTraktError());
        });
    });
}

void QRVTraktManager::showTraktInfo(QWidget *parentWindow)
{
    if (!QRVTraktCommon::isConfigured()) {
        showError(QRVTraktCommon::notConfiguredError(), parentWindow);
        return;
    }
    QPointer<QRVTraktManager> self(this);
    WindowPointer window(parentWindow);
    // No run number is involved: this works beside a running sync, and the null list means
    // cancelSync does not abort its refresh.
    obtainToken(
        parentWindow, nullptr,
        [self, window](const QRVOAuthToken &token) {
            if (self)
                self->showInfo(token, window);
        },
        [self, window](const QRVTraktError &error) {
            if (self)
                self->showError(error, window);
        },
        [] {}); // closing the sign-in sheet opened for the account is no cancelled sync
}

void QRVTraktManager::showInfo(const QRVOAuthToken &token, QWidget *parent)
{
    const UrlRequest request =
        QRVTraktCommon::mutableRequestForPath(QStringLiteral("users/settings"), token, "GET");
    QPointer<QRVTraktManager> self(this);
    WindowPointer window(parent);
    UrlSession::shared()->send(request, this, [self, window](const UrlResponse &r) {
        if (!self)
            return;
        if (!r.ok()) {
            self->showError(QRVTraktCommon::transportError(r.error), window);
            return;
        }
        if (r.status != 200) {
            self->showError(QRVTraktCommon::errorWithStatusCode(r.status), window);
            return;
        }
        const QJsonDocument doc = QJsonDocument::fromJson(r.body);
        if (!doc.isObject()) {
            self->showError(QRVTraktCommon::unreadableAnswerError(), window);
            return;
        }
        if (self->m_sheets)
            self->m_sheets->presentAccount(window, doc.object());
    });
}

void QRVTraktManager::showError(const QRVTraktError &error, QWidget *parent)
{
    runSheet(error.localizedDescription, error.localizedRecoverySuggestion, parent);
}

bool QRVTraktManager::isAnySyncRunning()
{
    return g_runningSyncs.load() > 0;
}

void QRVTraktManager::forgetKeptToken()
{
    memoryToken() = QRVOAuthToken();
}

// An expired token still counts as signed in, since obtainToken can try to refresh it.
void QRVTraktManager::checkSignedIn(QObject *context, std::function<void(bool)> answer)
{
    QRVTraktCommon::accessToken(context,
                                [answer = std::move(answer)](const QRVOAuthToken &token, const QString &) {
                                    answer(!token.isNull() || !memoryToken().isNull());
                                });
}

void QRVTraktManager::signOutFromTrakt(QWidget *parentWindow, std::function<void()> signedOut)
{
    WindowPointer window(parentWindow);
    QRVTraktCommon::accessToken(nullptr, [window, signedOut](const QRVOAuthToken &token, const QString &) {
        // A token held only in memory counts too, otherwise an account the keyring refused could
        // not be signed out.
        if (token.isNull() && memoryToken().isNull()) {
            runSheet(QStringLiteral("No local Trakt account available to sign out from"),
                     QStringLiteral("No Trakt access token was found in the keyring."), window);
            return;
        }
        runSheet(
            QStringLiteral("Are you sure you want to sign out locally from Trakt?"),
            QStringLiteral(
                "This will delete the Trakt access token from the keyring. You need to sign in again, "
                "next time you want to sync with Trakt."),
            window, {QStringLiteral("Sign out"), QStringLiteral("Cancel")}, [window, signedOut](int answer) {
                if (answer != Alert::FirstButtonReturn)
                    return;
                // Forgotten first, so the memory copy is gone even when deleting the keyring item
                // fails.
                memoryToken() = QRVOAuthToken();
                QRVTraktCommon::deleteAccessToken(nullptr, [window, signedOut](bool deleted,
                                                                               const QString &error) {
                    if (!deleted) {
                        qCWarning(lcTrakt).noquote() << "Deleting the Trakt token failed:" << error;
                        runSheet(
                            QStringLiteral(
                                "Something went wrong while deleting the Trakt access token data."),
                            QStringLiteral("Please open the desktop's keyring tool, search for 'Trakt' and "
                                           "delete the 'Trakt OAuth 2 Access Token' manually."),
                            window);
                        return;
                    }
                    // Comes before the confirmation sheet, and is skipped after Cancel or a failed
                    // deletion.
                    if (signedOut)
                        signedOut();
                    runSheet(QStringLiteral("You've been signed out locally from Trakt"),
                             QStringLiteral(
                                 "The Trakt access token has been successfully deleted from the keyring."),
                             window);
                });
            });
    });
}
