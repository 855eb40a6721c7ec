/*
 * Turns a badge label into a launcher update broadcast on the session bus. Callers go through
 * current(), which hands out the replacement stored by setCurrent() or, while that is null, the
 * built-in static instance.
 */
#include "platform/DockBadge.h"
#include "platform/PlatformLog.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QLoggingCategory>
#include <QVariantMap>

#include <atomic>

namespace {
class LauncherEntryBadge : public DockBadge {
public:
    void setBadgeLabel(const QString &label) override
    {
        QDBusConnection session = QDBusConnection::sessionBus();
        if (!session.isConnected()) {
            // exchange returns the earlier value, so one call logs even when several threads find
            // no bus at once.
            if (!m_warned.exchange(true))
                qCInfo(lcPlatform) << "No session bus; the launcher badge is not shown";
            return;
        }
        bool isNumber = false;
        // "12" gives count 12, visible; an empty label or text such as "new" does not parse and
        // gives count 0, hidden.
        const qint64 count = label.toLongLong(&isNumber);
        QVariantMap properties;
        properties.insert(QStringLiteral("count"), isNumber ? count : qint64(0));
        properties.insert(QStringLiteral("count-visible"), isNumber && !label.isEmpty());
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/com/quillfen/Cinetrove"),
                                                         QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                                         QStringLiteral("Update"));
        signal << QStringLiteral("application://cinetrove.desktop") << properties;
        session.send(signal);
    }

private:
    std::atomic<bool> m_warned{false};
};

LauncherEntryBadge g_default;
std::atomic<DockBadge *> g_current{nullptr};
} // namespace

DockBadge::~DockBadge() = default;

DockBadge *DockBadge::current()
{
    DockBadge *b = g_current.load();
    return b ? b : &g_default;
}

void DockBadge::setCurrent(DockBadge *badge)
{
    g_current.store(badge);
}
