#include "platform/Telemetry.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcUsage, "cinetrove.usage")

void Telemetry::start(const QString &appId)
{
    qCInfo(lcUsage).noquote() << "started" << appId;
}

void Telemetry::trackEvent(const QString &name, const QVariantMap &properties)
{
    if (properties.isEmpty()) {
        qCInfo(lcUsage).noquote() << "event" << name;
        return;
    }
    const QByteArray json =
        QJsonDocument(QJsonObject::fromVariantMap(properties)).toJson(QJsonDocument::Compact);
    qCInfo(lcUsage).noquote() << "event" << name << QString::fromUtf8(json);
}
