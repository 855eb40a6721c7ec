/*
 * Gives typed access to a record that names a parent and a child by entity and id, with a parent
 * attribute and a creation date. Both sides are plain strings and not relationships, so reading
 * them neither loads nor follows another object.
 */
#include "core/Tombstone.h"

// Accessors keep the store's attribute and relationship names.

QString Tombstone::id() const
{
    return stringValue("id");
}

void Tombstone::setId(const QString &v)
{
    // A null string is written as an invalid QVariant; an empty one stays a string. The other
    // string setters do the same.
    setValue(QStringLiteral("id"), v.isNull() ? QVariant() : QVariant(v));
}

QString Tombstone::parent_entity() const
{
    return stringValue("parent_entity");
}

void Tombstone::setParent_entity(const QString &v)
{
    setValue(QStringLiteral("parent_entity"), v.isNull() ? QVariant() : QVariant(v));
}

QString Tombstone::parent_id() const
{
    return stringValue("parent_id");
}

void Tombstone::setParent_id(const QString &v)
{
    setValue(QStringLiteral("parent_id"), v.isNull() ? QVariant() : QVariant(v));
}

QString Tombstone::child_entity() const
{
    return stringValue("child_entity");
}

void Tombstone::setChild_entity(const QString &v)
{
    setValue(QStringLiteral("child_entity"), v.isNull() ? QVariant() : QVariant(v));
}

QString Tombstone::child_id() const
{
    return stringValue("child_id");
}

void Tombstone::setChild_id(const QString &v)
{
    setValue(QStringLiteral("child_id"), v.isNull() ? QVariant() : QVariant(v));
}

QString Tombstone::parent_attribute() const
{
    return stringValue("parent_attribute");
}

void Tombstone::setParent_attribute(const QString &v)
{
    setValue(QStringLiteral("parent_attribute"), v.isNull() ? QVariant() : QVariant(v));
}

QDateTime Tombstone::created() const
{
    return dateValue("created");
}

void Tombstone::setCreated(const QDateTime &v)
{
    // The caller supplies the time; nothing here fills it in.
    setValue(QStringLiteral("created"), v.isNull() ? QVariant() : QVariant(v));
}
