#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

// One posted notice: a plain string name, an optional object (a catalog ObjectID, a QObject* via
// QVariant::fromValue, or any value) and a userInfo map.
struct Notification {
    QString name;
    QVariant object;
    QVariantMap userInfo;
};
