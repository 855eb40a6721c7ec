#include "platform/PowerAssertion.h"
#include "platform/PlatformLog.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QHash>
#include <QLoggingCategory>
#include <QMutex>

#include <atomic>

namespace {
class DBusPowerAssertion : public PowerAssertion {
public:
    quint32 create(const QString &name, const QString &reason) override
    {
        QMutexLocker lock(&m_mutex);
        const QString who = QCoreApplication::applicationName().isEmpty()
                                ? QStringLiteral("Cinetrove")
                                : QCoreApplication::applicationName();
        // logind hands out a descriptor that holds the inhibition while it stays open.
        QDBusConnection system = QDBusConnection::systemBus();
        if (system.isConnected()) {
            QDBusMessage call = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
            call << QStringLiteral("idle:sleep") << who << reason << QStringLiteral("block");
            const QDBusMessage reply = system.call(call, QDBus::Block, 5000);
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
                const auto fd = reply.arguments().constFirst().value<QDBusUnixFileDescriptor>();
                if (fd.isValid()) {
                    const quint32 id = m_next++;
                    m_fds.insert(id, fd);
                    qCInfo(lcPlatform).noquote() << "Idle sleep inhibited:" << name;
                    return id;
                }
            }
        }
        QDBusConnection session = QDBusConnection::sessionBus();
        if (session.isConnected()) {
            QDBusMessage call = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
                QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("Inhibit"));
            call << who << reason;
            const QDBusMessage reply = session.call(call, QDBus::Block, 5000);
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
                const quint32 id = m_next++;
                m_cookies.insert(id, reply.arguments().constFirst().toUInt());
                qCInfo(lcPlatform).noquote() << "Idle inhibited:" << name;
                return id;
            }
        }
        qCWarning(lcPlatform).noquote()
            << "Could not create power assertion" << name << "(no inhibitor service reachable)";
        return 0;
    }

    void release(quint32 id) override
    {
        QMutexLocker lock(&m_mutex);
        if (m_fds.remove(id))
            return; // closing the descriptor ends the inhibition
        const auto it = m_cookies.find(id);
        if (it == m_cookies.end())
            return;
        const quint32 cookie = *it;
        m_cookies.erase(it);
        QDBusConnection session = QDBusConnection::sessionBus();
        if (!session.isConnected())
            return;
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
            QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("UnInhibit"));
        call << cookie;
        session.call(call, QDBus::NoBlock);
    }

private:
    QMutex m_mutex;
    quint32 m_next = 1;
    QHash<quint32, QDBusUnixFileDescriptor> m_fds;
    QHash<quint32, quint32> m_cookies;
};

DBusPowerAssertion g_default;
std::atomic<PowerAssertion *> g_current{nullptr};
} // namespace

PowerAssertion::~PowerAssertion() = default;

PowerAssertion *PowerAssertion::current()
{
    PowerAssertion *p = g_current.load();
    return p ? p : &g_default;
}

void PowerAssertion::setCurrent(PowerAssertion *assertion)
{
    g_current.store(assertion);
}
