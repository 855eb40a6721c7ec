/*
 * Talks to the desktop portal over the session bus without blocking. Both requests build a D-Bus
 * method call, send it asynchronously and hand the pending reply to whenAnswered, which turns it
 * into an error text, empty for success. Setting a picture first hops to a background thread to
 * open the file, then back to the main thread for the bus call. Callers reach the object through
 * current(), which yields the portal unless setCurrent installed a replacement.
 */
#include "platform/Wallpaper.h"

#include "platform/Dispatch.h"
#include "platform/PlatformLog.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QFile>

#include <memory>

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Wallpaper");

// Runs `done` with the reply's error text (empty for success) once the call has an answer.
void whenAnswered(const QDBusPendingCall &call, std::function<void(const QString &error)> done)
{
    // The watcher has no parent, so nothing else would free it: it deletes itself in the handler
    // below, with deleteLater because it is still emitting finished at that point.
    auto *watcher = new QDBusPendingCallWatcher(call);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [done](QDBusPendingCallWatcher *w) {
                         const QDBusMessage reply = w->reply();
                         w->deleteLater();
                         done(reply.type() == QDBusMessage::ErrorMessage ? reply.errorMessage() : QString());
                     });
}

class PortalWallpaper : public Wallpaper {
public:
    void probe(std::function<void(bool)> answer) override
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            dispatchMain([answer] { answer(false); });
            return;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(
            kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        // Only success or failure of this property read counts, not the version it returns: the
        // read fails when no portal runs as well as when the portal lacks the interface.
        call << kInterface << QStringLiteral("version");
        whenAnswered(bus.asyncCall(call, 5000), [answer](const QString &error) {
            if (!error.isEmpty())
                qCInfo(lcPlatform).noquote() << "No desktop portal for the wallpaper:" << error;
            answer(error.isEmpty());
        });
    }

    void setWallpaperFile(const QString &filePath, Answer answer) override
    {
        // The file is opened off the main thread; the portal gets its descriptor.
        dispatchGlobal([filePath, answer] {
            // Shared because std::function needs copyable captures and a QFile cannot be copied;
            // it also carries the open file from the background thread to the main one.
            auto file = std::make_shared<QFile>(filePath);
            const bool opened = file->open(QIODevice::ReadOnly);
            dispatchMain([file, opened, filePath, answer] {
                if (!opened) {
                    answer(false, QStringLiteral("The image file %1 cannot be read.").arg(filePath));
                    return;
                }
                QDBusConnection bus = QDBusConnection::sessionBus();
                if (!bus.isConnected()) {
                    answer(false, QStringLiteral("No desktop portal is available."));
                    return;
                }
                QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                                   QStringLiteral("SetWallpaperFile"));
                QVariantMap options;
                options.insert(QStringLiteral("show-preview"), false);
                options.insert(QStringLiteral("set-on"), QStringLiteral("background"));
                call << QString() << QVariant::fromValue(QDBusUnixFileDescriptor(file->handle())) << options;
                // QDBusUnixFileDescriptor holds its own duplicate of the handle. Capturing the
                // file as well keeps the original open until the answer is in.
                whenAnswered(bus.asyncCall(call, 30000), [file, answer](const QString &error) {
                    if (!error.isEmpty())
                        qCWarning(lcPlatform).noquote() << "Setting the desktop picture failed:" << error;
                    answer(error.isEmpty(), error);
                });
            });
        });
    }
};

// Null selects the portal. A replacement is only pointed to, so it must stay alive until
// setCurrent is called again.
Wallpaper *s_current = nullptr;

} // namespace

Wallpaper::~Wallpaper() = default;

Wallpaper *Wallpaper::current()
{
    static PortalWallpaper portal;
    return s_current ? s_current : &portal;
}

void Wallpaper::setCurrent(Wallpaper *wallpaper)
{
    s_current = wallpaper;
}
