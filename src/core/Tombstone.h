/*
 * Declares a store object made only of strings and one date, with no relationships, so each parent
 * or child must be looked up by its entity and id.
 */
#pragma once

#include "store/ManagedObject.h"

#include <QList>
#include <QString>

#include <optional>

class Tombstone : public store::ManagedObject {
public:
    static QString entityName() { return QStringLiteral("Tombstone"); }

    QString id() const;
    void setId(const QString &v);
    QString parent_entity() const;
    void setParent_entity(const QString &v);
    QString parent_id() const;
    void setParent_id(const QString &v);
    QString child_entity() const;
    void setChild_entity(const QString &v);
    QString child_id() const;
    void setChild_id(const QString &v);
    QString parent_attribute() const;
    void setParent_attribute(const QString &v);
    QDateTime created() const;
    void setCreated(const QDateTime &v);
};
