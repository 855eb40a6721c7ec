#pragma once

#include "store/ObjectID.h"

#include <QDateTime>
#include <QList>
#include <QVariant>

#include <optional>

namespace store {

class Context;
class EntityDescription;
struct ObjectState;

// One row of the catalog as seen by one context. Never crosses threads: pass objectID() instead.
// Attribute values are QVariant; an invalid QVariant is nil.
class ManagedObject {
public:
    virtual ~ManagedObject();

    const ObjectID &objectID() const { return m_id; }
    Context *managedObjectContext() const { return m_context; }
    const EntityDescription &entity() const { return *m_entity; }
    QString entityName() const;

    bool isInserted() const;
    bool isUpdated() const;
    bool isDeleted() const;
    bool hasChanges() const;
    bool isFault() const; // not yet loaded from the store

    // Attributes and to-one relationships by name; a key path ("movie_season.season_show.title") is
    // followed through to-one relationships.
    QVariant value(const QString &key) const;
    QVariant valueForKeyPath(const QString &keyPath) const;
    void setValue(const QString &key, const QVariant &value);

    // Relationships. Setting one side keeps the inverse in step.
    ManagedObject *toOne(const QString &name) const;
    void setToOne(const QString &name, ManagedObject *object);
    QList<ManagedObject *> toMany(const QString &name) const;
    int toManyCount(const QString &name) const;
    void addToMany(const QString &name, ManagedObject *object);
    void removeToMany(const QString &name, ManagedObject *object);

protected:
    ManagedObject() = default;

    // Typed helpers for the entity classes.
    QString stringValue(const char *key) const { return value(QLatin1String(key)).toString(); }
    std::optional<qint64> intValue(const char *key) const;
    std::optional<double> doubleValue(const char *key) const;
    std::optional<bool> boolValue(const char *key) const;
    QDateTime dateValue(const char *key) const { return value(QLatin1String(key)).toDateTime(); }
    QByteArray dataValue(const char *key) const { return value(QLatin1String(key)).toByteArray(); }
    template <class T> T *related(const char *name) const
    {
        return static_cast<T *>(toOne(QLatin1String(name)));
    }
    template <class T> QList<T *> relatedSet(const char *name) const
    {
        QList<T *> out;
        const auto all = toMany(QLatin1String(name));
        out.reserve(all.size());
        for (auto *o : all)
            out.append(static_cast<T *>(o));
        return out;
    }

private:
    friend class Context;
    friend class ContextPrivate;
    friend struct ObjectState;
    Context *m_context = nullptr;
    const EntityDescription *m_entity = nullptr;
    ObjectID m_id;
    void *m_state = nullptr; // owned by the context
};

// Optional values as QVariant: nil when empty.
template <class T> QVariant nilOr(const std::optional<T> &v)
{
    return v ? QVariant::fromValue(*v) : QVariant();
}

} // namespace store

Q_DECLARE_METATYPE(store::ManagedObject *)
