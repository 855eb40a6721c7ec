#pragma once

#include <QString>
#include <QVariantMap>

// Usage events as log lines beginning with "usage" in the platform category; nothing leaves the
// machine.
class Telemetry {
public:
    static void start(const QString &appId);
    static void trackEvent(const QString &name, const QVariantMap &properties = QVariantMap());
};
