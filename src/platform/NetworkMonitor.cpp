/*
 * Keeps one reachable flag and announces its changes. start() picks the source: the system's
 * reachability backend when one loads, otherwise a TCP connect repeated on a timer. Both report
 * through setState(), which ignores repeats and, while a state is forced, ignores monitor results
 * too. The state has no lock, so calls belong on the object's thread. setUseSystemBackend() counts
 * only before start(), which reads the choice once.
 */
#include "platform/NetworkMonitor.h"
#include "platform/PlatformLog.h"

#include "platform/NotificationCenter.h"
#include "platform/ServiceConfig.h"

#include <QLoggingCategory>
#include <QNetworkInformation>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

struct NetworkMonitor::Private {
    bool started = false;
    bool reachable = true;
    // While set, setState() drops whatever the backend or a probe reports.
    bool forced = false;
    bool useSystemBackend = true;
    int probeInterval = 10000;
    QString probeHost;
    quint16 probePort = 443;
    QTimer *probeTimer = nullptr;
    // Becomes null once the finished socket is deleted, which is what allows the next probe to
    // begin.
    QPointer<QTcpSocket> probeSocket;
    QMetaObject::Connection infoConnection;
};

NetworkMonitor *NetworkMonitor::shared()
{
    // Never deleted, so it stays valid for code that runs late at exit.
    static NetworkMonitor *instance = new NetworkMonitor;
    return instance;
}

NetworkMonitor::NetworkMonitor(QObject *parent) : QObject(parent), d(std::make_unique<Private>()) {}

NetworkMonitor::~NetworkMonitor()
{
    stop();
}

static bool isOnline(QNetworkInformation::Reachability r)
{
    // Unknown counts as online: a monitor that cannot tell must not block the user.
    return r != QNetworkInformation::Reachability::Disconnected;
}

void NetworkMonitor::start(const QString &probeHost)
{
    if (d->started)
        return;
    d->started = true;

    const QUrl url = QUrl::fromUserInput(probeHost.isEmpty() ? ServiceConfig::tmdbApiHost() : probeHost);
    d->probeHost = url.host();
    d->probePort = quint16(url.port(url.scheme() == QLatin1String("http") ? 80 : 443));

    if (d->useSystemBackend &&
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        QNetworkInformation *info = QNetworkInformation::instance();
        qCInfo(lcPlatform).noquote() << "Network monitor backend" << info->backendName();
        d->infoConnection =
            connect(info, &QNetworkInformation::reachabilityChanged, this,
                    [this](QNetworkInformation::Reachability r) { setState(isOnline(r), true); });
        // The signal reports only later changes, so the present value is read once here.
        setState(isOnline(info->reachability()), true);
        return;
    }

    qCInfo(lcPlatform).noquote() << "No network information backend; probing" << d->probeHost;
    if (d->probeHost.isEmpty())
        return;
    d->probeTimer = new QTimer(this);
    d->probeTimer->setInterval(d->probeInterval);
    const auto probe = [this] {
        if (d->probeSocket)
            return; // the previous probe is still running
        auto *socket = new QTcpSocket(this);
        d->probeSocket = socket;
        auto *timeout = new QTimer(socket);
        timeout->setSingleShot(true);
        // Connect, error and timeout all end here, and the first one decides. The property is set
        // before abort(), so a signal raised by closing the socket cannot report a second result.
        const auto done = [this, socket](bool ok) {
            if (socket->property("done").toBool())
                return;
            socket->setProperty("done", true);
            socket->abort();
            socket->deleteLater();
            setState(ok, true);
        };
        connect(socket, &QTcpSocket::connected, this, [done] { done(true); });
        connect(socket, &QTcpSocket::errorOccurred, this, [done] { done(false); });
        connect(timeout, &QTimer::timeout, this, [done] { done(false); });
        // Half the default interval of 10000 ms, but never longer than the interval: with 100 ms
        // the limit is 100 ms too. The timer is the socket's child and goes away with it.
        timeout->start(qMin(5000, d->probeInterval));
        socket->connectToHost(d->probeHost, d->probePort);
    };
    connect(d->probeTimer, &QTimer::timeout, this, probe);
    d->probeTimer->start();
    // The first answer should not have to wait a whole interval.
    probe();
}

void NetworkMonitor::stop()
{
    if (!d->started)
        return;
    d->started = false;
    QObject::disconnect(d->infoConnection);
    delete d->probeTimer;
    d->probeTimer = nullptr;
    if (d->probeSocket) {
        // Marked as done first, so that aborting a running probe does not change the state after
        // the stop.
        d->probeSocket->setProperty("done", true);
        d->probeSocket->abort();
        d->probeSocket->deleteLater();
    }
}

void NetworkMonitor::setUseSystemBackend(bool use)
{
    d->useSystemBackend = use;
}

bool NetworkMonitor::isReachable() const
{
    return d->reachable;
}

void NetworkMonitor::setForcedReachability(bool reachable)
{
    d->forced = true;
    // Passing false for fromMonitor gets past the filter that the forced flag has just switched
    // on.
    setState(reachable, false);
}

void NetworkMonitor::clearForcedReachability()
{
    // The forced value stays in place until a monitor result differs from it.
    d->forced = false;
}

void NetworkMonitor::setProbeInterval(int ms)
{
    // Values under 100 ms are raised to 100, so 20 becomes 100; a running timer takes the new
    // interval at once.
    d->probeInterval = qMax(100, ms);
    if (d->probeTimer)
        d->probeTimer->setInterval(d->probeInterval);
}

void NetworkMonitor::setState(bool reachable, bool fromMonitor)
{
    if (fromMonitor && d->forced)
        return;
    if (reachable == d->reachable)
        return;
    // Stored before anything is emitted, so a slot that calls isReachable() already sees the new
    // value.
    d->reachable = reachable;
    qCInfo(lcPlatform) << "Network" << (reachable ? "reachable" : "unreachable");
    emit reachabilityChanged(reachable);
    // The parameter hides the signal of the same name, hence the this-> below.
    if (reachable)
        emit this->reachable();
    else
        emit unreachable();
    NotificationCenter::defaultCenter()->post(QString::fromLatin1(ChangedNotification), reachable);
}
