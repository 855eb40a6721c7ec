/*
 * Turns usage events into info-level log lines in the platform category, keeping no state between
 * calls.
 */
#include "platform/Telemetry.h"
#include "platform/PlatformLog.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

void Telemetry::start(const QString &appId)
{
    qCInfo(lcPlatform).noquote() << "usage started" << appId;
}

void Telemetry::trackEvent(const QString &name, const QVariantMap &properties)
{
    if (properties.isEmpty()) {
        qCInfo(lcPlatform).noquote() << "usage event" << name;
        return;
    }
    // Compact JSON keeps the whole property map on the event's one line, after its name.
    const QByteArray json =
        QJsonDocument(QJsonObject::fromVariantMap(properties)).toJson(QJsonDocument::Compact);
    qCInfo(lcPlatform).noquote() << "usage event" << name << QString::fromUtf8(json);
}
