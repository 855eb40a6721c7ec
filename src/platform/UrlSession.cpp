#include "platform/UrlSession.h"
#include "platform/PlatformLog.h"
#include "platform/ServiceConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QIODevice>
#include <QLoggingCategory>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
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

    QString cacheDirectory; // network thread only

    QNetworkAccessManager *nam()
    {
        if (!manager) {
            manager = new QNetworkAccessManager(this);
            installCache();
        }
        return manager;
    }

    // A fresh disk cache over the folder (none for an empty path); the manager owns it.
    void installCache()
    {
        if (!manager)
            return;
        QNetworkDiskCache *cache = nullptr;
        if (!cacheDirectory.isEmpty()) {
            cache = new QNetworkDiskCache;
            cache->setCacheDirectory(cacheDirectory);
        }
        manager->setCache(cache);
    }
};

// Whether the network layer may send a request again on its own when the connection closes before
// the answer: only for methods whose repetition changes nothing.
bool isIdempotent(const QByteArray &method)
{
    return method == "GET" || method == "HEAD" || method == "PUT" || method == "DELETE" ||
           method == "OPTIONS";
}

// A request body that can be read once only. QNetworkAccessManager resends a request whose
// connection closed before the answer; with this body (not buffered by it) the resend cannot rewind
// and the request fails instead, so a non-idempotent request never reaches the server twice.
class OneShotBody : public QIODevice {
public:
    OneShotBody(const QByteArray &data, QObject *parent) : QIODevice(parent), m_data(data)
    {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_data.size() - m_read + QIODevice::bytesAvailable(); }
    bool reset() override { return false; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = qMin(maxSize, qint64(m_data.size()) - m_read);
        memcpy(data, m_data.constData() + m_read, size_t(n));
        m_read += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_read = 0;
};

// Why an answer that arrived is incomplete: the transfer broke off (the status line may have come)
// or the body is shorter than its Content-Length. Empty for a whole answer.
QString incompleteAnswer(QNetworkReply *reply, const QByteArray &body, bool head)
{
    const QNetworkReply::NetworkError error = reply->error();
    // Codes below 200 are failures of the connection or the proxy; higher codes name HTTP statuses,
    // which are answers.
    if (error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied)
        return error == QNetworkReply::OperationCanceledError ? QStringLiteral("The request timed out.")
                                                              : reply->errorString();
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    // A decompressed body has another length than the one sent.
    if (head || !length.isValid() || reply->hasRawHeader("Content-Encoding"))
        return QString();
    if (body.size() < length.toLongLong())
        return QStringLiteral("The answer ended after %1 of %2 bytes.")
            .arg(body.size())
            .arg(length.toLongLong());
    return QString();
}

QMutex handOverHookLock;
std::function<void()> &handOverHook()
{
    static std::function<void()> hook;
    return hook;
}

// Hands one answer to its receiver, on the receiver's thread. Made on the caller's thread with the
// request, while the receiver is alive, it is connected to the receiver with the receiver as the
// connection's context: Qt removes that connection under its own lock when the receiver is
// destroyed, on whichever thread, so the network thread never touches the receiver and an answer
// handed over after its receiver died reaches nobody. The answer is called at once when handed over
// on the receiver's own thread (the network context), queued otherwise. No receiver (no
// application object either) drops the answer.
class AnswerRelay : public QObject {
    Q_OBJECT
public:
    AnswerRelay(QObject *receiver, const UrlSession::Completion &done)
    {
        if (receiver && done)
            connect(this, &AnswerRelay::answered, receiver, done);
    }

    void handOver(const UrlResponse &response)
    {
        std::function<void()> hook;
        {
            QMutexLocker lock(&handOverHookLock);
            hook = handOverHook();
        }
        if (hook)
            hook();
        emit answered(response);
    }

signals:
    void answered(const UrlResponse &response);
};

// A relay to the context's thread (null: the main thread), living on the network thread.
std::shared_ptr<AnswerRelay> relayTo(QObject *context, const UrlSession::Completion &done, QThread *network)
{
    QObject *receiver = context ? context : QCoreApplication::instance();
    auto relay = std::make_shared<AnswerRelay>(receiver, done);
    relay->moveToThread(network);
    return relay;
}
} // namespace

struct UrlSession::Private {
    QThread thread;
    NetworkWorker *worker = nullptr;
    std::atomic<TaskId> nextTask{1};
    mutable QMutex cacheLock;
    QString cacheDirectory; // guarded by cacheLock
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
    const std::shared_ptr<AnswerRelay> relay = relayTo(context, done, &d->thread);
    NetworkWorker *worker = d->worker;
    const bool cacheable = mayUseCache(request);
    QMetaObject::invokeMethod(
        worker,
        [worker, id, request, relay, cacheable] {
            QNetworkRequest req(request.url);
            for (const auto &h : request.headers)
                req.setRawHeader(h.first, h.second);
            if (request.timeoutMs > 0)
                req.setTransferTimeout(request.timeoutMs);
            req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::NoLessSafeRedirectPolicy);
            if (!cacheable) {
                req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
                req.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
            }
            QNetworkAccessManager *nam = worker->nam();
            const QByteArray method = request.method.toUpper();
            QNetworkReply *reply = nullptr;
            if (method == "GET")
                reply = nam->get(req);
            else if (method == "PUT")
                reply = nam->put(req, request.body);
            else if (method == "DELETE" && request.body.isEmpty())
                reply = nam->deleteResource(req);
            else if (isIdempotent(method))
                reply = nam->sendCustomRequest(req, method, request.body);
            else {
                req.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
                req.setHeader(QNetworkRequest::ContentLengthHeader, request.body.size());
                auto *body = new OneShotBody(request.body, nam);
                reply = method == "POST" ? nam->post(req, body) : nam->sendCustomRequest(req, method, body);
                body->setParent(reply);
            }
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
                } else if (response.status != 0) {
                    // A cut-off answer is no answer: its body must not be taken for the whole.
                    response.error = incompleteAnswer(reply, response.body, method == "HEAD");
                } else {
                    if (reply->error() == QNetworkReply::OperationCanceledError)
                        response.error = QStringLiteral("The request timed out.");
                    else if (reply->error() == QNetworkReply::RemoteHostClosedError ||
                             reply->error() == QNetworkReply::ContentReSendError)
                        response.error = UrlSession::closedBeforeAnswerError();
                    else if (reply->error() != QNetworkReply::NoError)
                        response.error = reply->errorString();
                    else
                        response.error = QStringLiteral("No HTTP answer received.");
                }
                reply->deleteLater();
                relay->handOver(response);
            });
        },
        Qt::QueuedConnection);
    return id;
}

QString UrlSession::closedBeforeAnswerError()
{
    return QStringLiteral("The connection closed before the server answered.");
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

void UrlSession::setCacheDirectory(const QString &path)
{
    {
        QMutexLocker lock(&d->cacheLock);
        d->cacheDirectory = path;
    }
    NetworkWorker *worker = d->worker;
    QMetaObject::invokeMethod(
        worker,
        [worker, path] {
            worker->cacheDirectory = path;
            worker->installCache();
        },
        Qt::QueuedConnection);
}

QString UrlSession::cacheDirectory() const
{
    QMutexLocker lock(&d->cacheLock);
    return d->cacheDirectory;
}

bool UrlSession::mayUseCache(const UrlRequest &request)
{
    if (request.method.toUpper() != "GET")
        return false;
    for (const auto &h : request.headers)
        if (h.first.compare("Authorization", Qt::CaseInsensitive) == 0)
            return false;
    const QString address = request.url.toString();
    for (const QString &host : {ServiceConfig::tmdbApiHost(), ServiceConfig::tmdbImageHost()})
        if (!host.isEmpty() && address.startsWith(host + QLatin1Char('/')))
            return true;
    return false;
}

void UrlSession::clearCache(QObject *context, std::function<void()> done)
{
    const std::shared_ptr<AnswerRelay> relay = relayTo(
        context, done ? [done](const UrlResponse &) { done(); } : UrlSession::Completion(), &d->thread);
    NetworkWorker *worker = d->worker;
    QMetaObject::invokeMethod(
        worker,
        [worker, relay] {
            if (worker->manager)
                worker->manager->setCache(nullptr);
            if (!worker->cacheDirectory.isEmpty() && !QDir(worker->cacheDirectory).removeRecursively())
                qCWarning(lcPlatform) << "the internet cache could not be emptied:" << worker->cacheDirectory;
            worker->installCache();
            relay->handOver(UrlResponse());
        },
        Qt::QueuedConnection);
}

void UrlSession::setHandOverHook(std::function<void()> hook)
{
    QMutexLocker lock(&handOverHookLock);
    handOverHook() = std::move(hook);
}

void UrlTaskList::add(UrlSession *session, UrlSession::TaskId task)
{
    QMutexLocker lock(&m_mutex);
    if (m_cancelled) {
        lock.unlock();
        session->cancel(task);
        return;
    }
    m_tasks.append({session, task});
}

void UrlTaskList::cancelAll()
{
    QMutexLocker lock(&m_mutex);
    m_cancelled = true;
    const auto tasks = std::exchange(m_tasks, {});
    lock.unlock();
    // An answer that came meanwhile makes its cancel a no-op.
    for (const auto &[session, task] : tasks)
        session->cancel(task);
}

bool UrlTaskList::isCancelled() const
{
    QMutexLocker lock(&m_mutex);
    return m_cancelled;
}

#include "UrlSession.moc"
