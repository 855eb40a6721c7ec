/*
 * Keeps the registrations in a list under one mutex and hands each posted notice to those that
 * match. post() copies the matching observers and releases the mutex before it calls or queues
 * them, so a callback may itself add, remove or post. Just before a callback runs, its token is
 * looked up again, which makes a removal in between take effect. One connection per context
 * follows its destruction and clears its registrations.
 */
#include "platform/NotificationCenter.h"

#include "platform/Dispatch.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QThread>

namespace {
struct Observer {
    NotificationCenter::Token token = 0;
    QString name;
    QPointer<QObject> context;
    QObject *contextKey = nullptr; // identity kept after the context dies
    // Shared, so the copies made by post() use one function object, and it outlives a removal made
    // while it runs.
    std::shared_ptr<NotificationCenter::Callback> callback;
    NotificationCenter::Delivery delivery = NotificationCenter::Delivery::MainThread;
};
} // namespace

struct NotificationCenter::Private {
    mutable QMutex mutex;
    QList<Observer> observers;                         // in registration order
    QHash<QObject *, QMetaObject::Connection> watched; // contexts whose destruction we follow
    // Starts at 1 because addObserver() returns 0 for a refused registration.
    Token nextToken = 1;

    // Locks the mutex, which is not recursive, so the caller must not hold it.
    bool isRegistered(Token token) const
    {
        QMutexLocker lock(&mutex);
        for (const Observer &o : observers)
            if (o.token == token)
                return true;
        return false;
    }

    // An empty name removes all of the context's registrations. The destruction watch goes only
    // with the last one: for a context observing A and B, removing A keeps the watch and removing
    // B then drops it. Takes the mutex itself.
    void removeContext(QObject *context, const QString &name)
    {
        QMutexLocker lock(&mutex);
        observers.removeIf(
            [&](const Observer &o) { return o.contextKey == context && (name.isEmpty() || o.name == name); });
        bool stillUsed = false;
        for (const Observer &o : observers)
            stillUsed = stillUsed || o.contextKey == context;
        if (!stillUsed) {
            const auto it = watched.find(context);
            if (it != watched.end()) {
                QObject::disconnect(*it);
                watched.erase(it);
            }
        }
    }
};

NotificationCenter *NotificationCenter::defaultCenter()
{
    static NotificationCenter *center = new NotificationCenter;
    return center;
}

NotificationCenter::NotificationCenter() : d(std::make_unique<Private>()) {}

NotificationCenter::~NotificationCenter()
{
    // The watch lambdas use d, which is freed before the QObject base drops its connections, so
    // they are disconnected here first.
    QMutexLocker lock(&d->mutex);
    for (const auto &c : std::as_const(d->watched))
        QObject::disconnect(c);
}

NotificationCenter::Token NotificationCenter::addObserver(const QString &name, QObject *context,
                                                          Callback callback, Delivery delivery)
{
    Q_ASSERT(context);
    if (!context || !callback)
        return 0;
    QMutexLocker lock(&d->mutex);
    Observer o;
    o.token = d->nextToken++;
    o.name = name;
    o.context = context;
    o.contextKey = context;
    o.callback = std::make_shared<Callback>(std::move(callback));
    o.delivery = delivery;
    d->observers.append(o);
    if (!d->watched.contains(context)) {
        Private *dp = d.get();
        // Direct, so the registrations are gone before the context's destructor ends, on whichever
        // thread that runs. A queued removal could come after a new object has taken the same
        // address, and would then remove the wrong registrations.
        d->watched.insert(context, QObject::connect(
                                       context, &QObject::destroyed, this,
                                       [dp, context] { dp->removeContext(context, QString()); },
                                       Qt::DirectConnection));
    }
    return o.token;
}

void NotificationCenter::removeObserver(Token token)
{
    QObject *context = nullptr;
    {
        QMutexLocker lock(&d->mutex);
        for (const Observer &o : std::as_const(d->observers))
            if (o.token == token)
                context = o.contextKey;
        d->observers.removeIf([token](const Observer &o) { return o.token == token; });
        // No observer had this token: it was 0, or already removed.
        if (!context)
            return;
        // Another registration still needs the destruction watch, so it stays.
        for (const Observer &o : std::as_const(d->observers))
            if (o.contextKey == context)
                return;
    }
    d->removeContext(context, QString()); // drops the destruction watch
}

void NotificationCenter::removeObserver(QObject *context, const QString &name)
{
    if (context)
        d->removeContext(context, name);
}

void NotificationCenter::post(const QString &name, const QVariant &object, const QVariantMap &userInfo)
{
    post(Notification{name, object, userInfo});
}

void NotificationCenter::post(const Notification &notification)
{
    // A snapshot in registration order. If A, B and C match and A removes C, C is skipped by the
    // token check; an observer that A adds first hears the next post.
    QList<Observer> targets;
    {
        QMutexLocker lock(&d->mutex);
        for (const Observer &o : std::as_const(d->observers))
            if (o.name.isEmpty() || o.name == notification.name)
                targets.append(o);
    }
    const bool onMain = isMainThread();
    Private *dp = d.get();
    for (const Observer &o : std::as_const(targets)) {
        if (o.delivery == Delivery::PostingThread || onMain) {
            // An earlier observer may have removed this one meanwhile.
            if (o.context && d->isRegistered(o.token))
                (*o.callback)(notification);
            continue;
        }
        // Without an application object there is no main thread loop to queue to, so the notice is
        // dropped for this observer.
        QCoreApplication *app = QCoreApplication::instance();
        if (!app)
            continue;
        // Queued to the main thread; dropped when the observer was removed or its context died.
        QPointer<QObject> context = o.context;
        // The lambda runs after this loop has ended, so it holds its own copies and nothing that
        // refers to o.
        const auto callback = o.callback;
        const Token token = o.token;
        QPointer<NotificationCenter> self(this);
        QMetaObject::invokeMethod(
            app,
            [self, dp, context, callback, token, notification] {
                // The order matters: dp belongs to the center and may be used only once self is
                // known to be alive.
                if (!self || !context || !dp->isRegistered(token))
                    return;
                (*callback)(notification);
            },
            Qt::QueuedConnection);
    }
}
