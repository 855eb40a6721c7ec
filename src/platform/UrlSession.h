#pragma once

#include "platform/UrlResponse.h"

#include <QList>
#include <QMutex>
#include <QObject>

#include <functional>
#include <memory>

// One HTTP request.
struct UrlRequest {
    QUrl url;
    QByteArray method = "GET"; // GET, POST, PUT, DELETE
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    int timeoutMs = 60000; // transfer timeout (no data for this long); 0 = none
};

// Asynchronous HTTP over a QNetworkAccessManager that lives on the session's own network thread.
// Completion callbacks run on the thread of a chosen context object: null means the main thread,
// networkContext() means the network thread itself (keep such callbacks short, never sleep there).
// A callback whose context is destroyed before it runs is dropped, whichever thread destroys it:
// the context, alive when the request is sent, is never touched by the network thread. Thread-safe.
//
// An answer cut off before its end (the connection closed or timed out during the body, or a body
// shorter than its Content-Length) is an error with the status received. A request whose
// repetition would change something (POST, and every method but GET, HEAD, PUT, DELETE and OPTIONS)
// is sent once: when the connection closes before its answer it fails instead of being resent.
class UrlSession {
public:
    using Completion = std::function<void(const UrlResponse &)>;
    using TaskId = quint64;

    // The process-wide session (created on first use, stopped at application exit).
    static UrlSession *shared();

    UrlSession();
    // Aborts outstanding requests (they answer "Operation canceled") and stops the thread.
    ~UrlSession();

    TaskId send(const UrlRequest &request, QObject *context, Completion done);
    TaskId get(const QUrl &url, QObject *context, Completion done,
               const QList<QPair<QByteArray, QByteArray>> &headers = {});
    TaskId post(const QUrl &url, const QByteArray &body, const QList<QPair<QByteArray, QByteArray>> &headers,
                QObject *context, Completion done);

    // Sends and blocks the calling thread until the answer arrives. For worker threads; calling it
    // on the network thread is refused (answers an error).
    UrlResponse sendAndWait(const UrlRequest &request);

    // Aborts a request; its callback then receives error "Operation canceled" (status 0).
    void cancel(TaskId task);
    // The error of a request whose connection closed before any answer came (also after the one
    // resend of a request whose repetition changes nothing): the server may have received it.
    static QString closedBeforeAnswerError();

    // An object living on the network thread.
    QObject *networkContext() const;

    // The disk cache of answers that may be kept: GETs to the TMDb API and image hosts
    // (ServiceConfig) without an Authorization header, kept and reused by their HTTP cache headers
    // (a fresh entry answers without a request). Every other request bypasses it. An empty path
    // (the default) keeps nothing.
    void setCacheDirectory(const QString &path);
    QString cacheDirectory() const;
    static bool mayUseCache(const UrlRequest &request);
    // Empties the cache folder on the network thread, then calls done on the thread of context
    // (null: the main thread).
    void clearCache(QObject *context, std::function<void()> done);

    // For tests: runs on the network thread each time an answer, or the end of a clearCache, is
    // about to be handed to its receiver. Null removes it.
    static void setHandOverHook(std::function<void()> hook);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// The requests one job has sent, so that its stop aborts whichever of them is in flight (each
// answers "Operation canceled" at once). Once cancelled it stays so: a request added later, sent
// by a step that had not seen the stop yet, is aborted as it is added. Thread-safe.
class UrlTaskList {
public:
    void add(UrlSession *session, UrlSession::TaskId task);
    void cancelAll();
    bool isCancelled() const;

private:
    mutable QMutex m_mutex;
    QList<QPair<UrlSession *, UrlSession::TaskId>> m_tasks;
    bool m_cancelled = false;
};
