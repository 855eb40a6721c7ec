#include "platform/UrlSession.h"
#include "platform/PlatformLog.h"

#include <QCoreApplication>
#include <QHash>
#include <QLoggingCategory>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSemaphore>
#include <QSet>
#include <QThread>

#include <atomic>

namespace {
const QString CanceledMessage = QStringLiteral("Operation canceled");

// Lives on the network thread and owns everything network there.
class NetworkWorker : public QObject {
public:
    QNetworkAccessManager *manager = nullptr; // made on the network thread
    QHash<UrlSession::TaskId, QNetworkReply *> replies;
    QSet<UrlSession::TaskId> canceled;

    QNetworkAccessManager *nam()
    {
        if (!manager)
            manager = new QNetworkAccessManager(this);
        return manager;
    }
};

void deliver(QPointer<QObject> context, bool toMain, const UrlSession::Completion &done,
             const UrlResponse &response)
{
    if (!done)
        return;
    if (toMain) {
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [done, response] { done(response); }, Qt::QueuedConnection);
        return;
    }
    QObject *target = context.data();
    if (!target)
        return; // the receiver is gone
    if (target->thread() == QThread::currentThread())
        done(response);
    else
        QMetaObject::invokeMethod(
            target, [done, response] { done(response); }, Qt::QueuedConnection);
}
} // namespace

struct UrlSession::Private {
    QThread thread;
    NetworkWorker *worker = nullptr;
    std::atomic<TaskId> nextTask{1};
};

static UrlSession *g_shared = nullptr;

UrlSession *UrlSession::shared()
{
    static UrlSession *instance = [] {
        g_shared = new UrlSession;
        // Stop the network thread while the application object still exists.
        qAddPostRoutine([] {
            delete g_shared;
            g_shared = nullptr;
        });
        return g_shared;
    }();
    return instance;
}

UrlSession::UrlSession() : d(std::make_unique<Private>())
{
    d->thread.setObjectName(QStringLiteral("UrlSession"));
    d->worker = new NetworkWorker;
    d->worker->moveToThread(&d->thread);
    d->thread.start();
}

UrlSession::~UrlSession()
{
    NetworkWorker *worker = d->worker;
    QMetaObject::invokeMethod(
        worker,
        [worker] {
            // Outstanding requests answer "Operation canceled" so nobody waits for them forever.
            const auto pending = worker->replies;
            for (auto it = pending.begin(); it != pending.end(); ++it) {
                worker->canceled.insert(it.key());
                it.value()->abort();
            }
            worker->replies.clear();
            delete worker->manager;
            worker->manager = nullptr;
        },
        Qt::BlockingQueuedConnection);
    d->thread.quit();
    d->thread.wait();
    delete worker;
}

QObject *UrlSession::networkContext() const
{
    return d->worker;
}

UrlSession::TaskId UrlSession::send(const UrlRequest &request, QObject *context, Completion done)
{
    const TaskId id = d->nextTask++;
    const bool toMain = context == nullptr;
    QPointer<QObject> target(context);
    NetworkWorker *worker = d->worker;
    QMetaObject::invokeMethod(
        worker,
        [worker, id, request, target, toMain, done] {
            QNetworkRequest req(request.url);
            for (const auto &h : request.headers)
                req.setRawHeader(h.first, h.second);
            if (request.timeoutMs > 0)
                req.setTransferTimeout(request.timeoutMs);
            req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::NoLessSafeRedirectPolicy);
            QNetworkAccessManager *nam = worker->nam();
            const QByteArray method = request.method.toUpper();
            QNetworkReply *reply = nullptr;
            if (method == "GET")
                reply = nam->get(req);
            else if (method == "POST")
                reply = nam->post(req, request.body);
            else if (method == "PUT")
                reply = nam->put(req, request.body);
            else if (method == "DELETE" && request.body.isEmpty())
                reply = nam->deleteResource(req);
            else
                reply = nam->sendCustomRequest(req, method, request.body);
            worker->replies.insert(id, reply);
            QObject::connect(reply, &QNetworkReply::finished, worker, [=] {
                worker->replies.remove(id);
                const bool userCanceled = worker->canceled.remove(id);
                UrlResponse response;
                response.url = reply->url();
                const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
                response.status = status.isValid() ? status.toInt() : 0;
                response.headers = reply->rawHeaderPairs();
                if (reply->isOpen())
                    response.body = reply->readAll();
                if (userCanceled) {
                    response.error = CanceledMessage;
                } else if (response.status == 0) {
                    if (reply->error() == QNetworkReply::OperationCanceledError)
                        response.error = QStringLiteral("The request timed out.");
                    else if (reply->error() != QNetworkReply::NoError)
                        response.error = reply->errorString();
                    else
                        response.error = QStringLiteral("No HTTP answer received.");
                }
                reply->deleteLater();
                deliver(target, toMain, done, response);
            });
        },
        Qt::QueuedConnection);
    return id;
}

UrlSession::TaskId UrlSession::get(const QUrl &url, QObject *context, Completion done,
                                   const QList<QPair<QByteArray, QByteArray>> &headers)
{
    UrlRequest request;
    request.url = url;
    request.headers = headers;
    return send(request, context, std::move(done));
}

UrlSession::TaskId UrlSession::post(const QUrl &url, const QByteArray &body,
                                    const QList<QPair<QByteArray, QByteArray>> &headers, QObject *context,
                                    Completion done)
{
    UrlRequest request;
    request.url = url;
    request.method = "POST";
    request.body = body;
    request.headers = headers;
    return send(request, context, std::move(done));
}

UrlResponse UrlSession::sendAndWait(const UrlRequest &request)
{
    if (QThread::currentThread() == &d->thread) {
        qCWarning(lcPlatform) << "sendAndWait on the network thread refused";
        UrlResponse response;
        response.url = request.url;
        response.error = QStringLiteral("A blocking request on the network thread is not allowed.");
        return response;
    }
    struct Waiter {
        QSemaphore done;
        UrlResponse response;
    };
    auto waiter = std::make_shared<Waiter>();
    send(request, d->worker, [waiter](const UrlResponse &response) {
        waiter->response = response;
        waiter->done.release();
    });
    waiter->done.acquire();
    return waiter->response;
}

void UrlSession::cancel(TaskId task)
{
    NetworkWorker *worker = d->worker;
    QMetaObject::invokeMethod(
        worker,
        [worker, task] {
            QNetworkReply *reply = worker->replies.value(task);
            if (!reply)
                return;
            worker->canceled.insert(task);
            reply->abort();
        },
        Qt::QueuedConnection);
}
