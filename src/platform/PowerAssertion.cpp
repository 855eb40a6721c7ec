/*
 * Asks the desktop over D-Bus not to go idle or to sleep, and keeps what is needed to end that
 * request under a numeric id. create() marks the id pending and asks logind; a reply without a
 * valid descriptor leads on to the screen saver, and if that fails too the id is dropped with a
 * warning. release() ends the request through whichever handle the id has by then. One mutex
 * covers this bookkeeping, because replies arrive through the event loop of the thread that made
 * the call, while release() can be called from another.
 */
#include "platform/PowerAssertion.h"
#include "platform/PlatformLog.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusUnixFileDescriptor>
#include <QHash>
#include <QLoggingCategory>
#include <QMutex>
#include <QSet>

#include <atomic>
#include <functional>

namespace {
// The inhibit calls are asynchronous: `create` answers an id at once and the inhibitor's answer
// (a descriptor from logind, else a cookie from the screen saver) is kept under it when it comes,
// so a bus service that is slow or hung never holds up the calling thread. An id released before
// its answer came gives the inhibition back as soon as it arrives.
class DBusPowerAssertion : public PowerAssertion {
public:
    quint32 create(const QString &name, const QString &reason) override
    {
        // One connected bus is enough to go on: logind is asked on the system bus, the screen
        // saver on the session bus.
        if (!QDBusConnection::systemBus().isConnected() && !QDBusConnection::sessionBus().isConnected()) {
            qCWarning(lcPlatform).noquote()
                << "Could not create power assertion" << name << "(no inhibitor service reachable)";
            return 0;
        }
        quint32 id = 0;
        {
            // The lock ends with this block, before the inhibitor is asked: with no bus left,
            // inhibitWithLogind() can run straight into failed(), which takes the same
            // non-recursive mutex and would deadlock.
            QMutexLocker lock(&m_mutex);
            id = m_next++;
            m_pending.insert(id);
        }
        inhibitWithLogind(id, name, reason);
        return id;
    }

    void release(quint32 id) override
    {
        QMutexLocker lock(&m_mutex);
        // No handle exists yet, so the id is only marked; the reply handler finds the mark and
        // gives the inhibition back. An id that is unknown, already released or dropped by
        // failed() matches nothing below and is ignored.
        if (m_pending.remove(id)) {
            m_releasedEarly.insert(id);
            return;
        }
        if (m_fds.remove(id))
            return; // closing the descriptor ends the inhibition
        const auto it = m_cookies.find(id);
        if (it == m_cookies.end())
            return;
        const quint32 cookie = *it;
        m_cookies.erase(it);
        // The cookie is already out of the table, so a second release of the same id cannot send
        // it twice, and the bus call runs without the mutex.
        lock.unlock();
        unInhibitScreenSaver(cookie);
    }

private:
    static QString who()
    {
        return QCoreApplication::applicationName().isEmpty() ? QStringLiteral("Cinetrove")
                                                             : QCoreApplication::applicationName();
    }

    // Calls `done` with the answer on the calling thread's event loop.
    static void callAsync(QDBusConnection bus, const QDBusMessage &call,
                          std::function<void(const QDBusMessage &)> done)
    {
        // The watcher has no parent, so it deletes itself once finished. deleteLater() waits for
        // the event loop, which keeps the watcher valid while its reply is read and `done` runs.
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, InhibitTimeoutMs));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                         [done = std::move(done)](QDBusPendingCallWatcher *w) {
                             w->deleteLater();
                             done(w->reply());
                         });
    }

    void inhibitWithLogind(quint32 id, const QString &name, const QString &reason)
    {
        QDBusConnection system = QDBusConnection::systemBus();
        if (!system.isConnected()) {
            inhibitScreenSaver(id, name, reason);
            return;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
        call << QStringLiteral("idle:sleep") << who() << reason << QStringLiteral("block");
        callAsync(system, call, [this, id, name, reason](const QDBusMessage &reply) {
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
                const auto fd = reply.arguments().constFirst().value<QDBusUnixFileDescriptor>();
                if (fd.isValid()) {
                    QMutexLocker lock(&m_mutex);
                    // release() moves an early id from m_pending to m_releasedEarly, so one of the
                    // two tests catches it and also clears its mark. Otherwise the id leaves
                    // m_pending here and its descriptor is stored under the same lock, leaving no
                    // gap in which release() would miss it.
                    if (m_releasedEarly.remove(id) || !m_pending.remove(id))
                        return; // the descriptor closes here, which ends the inhibition
                    m_fds.insert(id, fd);
                    qCInfo(lcPlatform).noquote() << "Idle sleep inhibited:" << name;
                    return;
                }
            }
            // Reached on an error, a timeout or a reply without a usable descriptor. The id stays
            // pending, or marked as released early, so the screen saver's reply settles it.
            inhibitScreenSaver(id, name, reason);
        });
    }

    void inhibitScreenSaver(quint32 id, const QString &name, const QString &reason)
    {
        QDBusConnection session = QDBusConnection::sessionBus();
        if (!session.isConnected()) {
            failed(id, name);
            return;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
            QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("Inhibit"));
        call << who() << reason;
        callAsync(session, call, [this, id, name](const QDBusMessage &reply) {
            if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
                failed(id, name);
                return;
            }
            const quint32 cookie = reply.arguments().constFirst().toUInt();
            QMutexLocker lock(&m_mutex);
            // Unlike a descriptor, a cookie does not end the inhibition by going out of scope: it
            // has to be sent back explicitly.
            if (m_releasedEarly.remove(id) || !m_pending.remove(id)) {
                lock.unlock();
                unInhibitScreenSaver(cookie);
                return;
            }
            m_cookies.insert(id, cookie);
            qCInfo(lcPlatform).noquote() << "Idle inhibited:" << name;
        });
    }

    // Forgets an id for which neither service gave a handle. create() may have returned it long
    // before, so the caller can still release it; that then does nothing.
    void failed(quint32 id, const QString &name)
    {
        {
            QMutexLocker lock(&m_mutex);
            m_pending.remove(id);
            m_releasedEarly.remove(id);
        }
        qCWarning(lcPlatform).noquote()
            << "Could not create power assertion" << name << "(no inhibitor service reachable)";
    }

    static void unInhibitScreenSaver(quint32 cookie)
    {
        QDBusConnection session = QDBusConnection::sessionBus();
        if (!session.isConnected())
            return;
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
            QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("UnInhibit"));
        call << cookie;
        // Sent without waiting for a reply, so release() is not held up and a refusal goes
        // unnoticed.
        session.call(call, QDBus::NoBlock);
    }

    static constexpr int InhibitTimeoutMs = 5000;
    // Guards the counter and the four containers below. An id is in at most one of them at a time.
    QMutex m_mutex;
    // Starts at 1 because create() returns 0 for failure.
    quint32 m_next = 1;
    QSet<quint32> m_pending;       // asked, no answer yet
    QSet<quint32> m_releasedEarly; // released while still pending
    QHash<quint32, QDBusUnixFileDescriptor> m_fds;
    QHash<quint32, quint32> m_cookies;
};

DBusPowerAssertion g_default;
std::atomic<PowerAssertion *> g_current{nullptr};
} // namespace

PowerAssertion::~PowerAssertion() = default;

// Ids are counted per object, so an id must be released on the object that created it, even if
// setCurrent() has been called in between.
PowerAssertion *PowerAssertion::current()
{
    PowerAssertion *p = g_current.load();
    return p ? p : &g_default;
}

void PowerAssertion::setCurrent(PowerAssertion *assertion)
{
    g_current.store(assertion);
}
