#pragma once

#include <QMetaType>
#include <QString>

namespace store {

// The only handle to a catalog object that crosses threads. Temporary until the object's first save.
// The string form ("Entity/p42", or "Entity/t7" while temporary) travels in notifications.
class ObjectID {
public:
    ObjectID() = default;
    ObjectID(QString entity, qint64 key, bool temporary)
        : m_entity(std::move(entity)), m_key(key), m_temp(temporary)
    {
    }

    bool isNull() const { return m_entity.isEmpty(); }
    bool isTemporaryID() const { return m_temp; }
    const QString &entityName() const { return m_entity; }
    qint64 primaryKey() const { return m_key; } // row id once permanent, a counter while temporary

    QString toString() const;
    static ObjectID fromString(const QString &s);

    friend bool operator==(const ObjectID &a, const ObjectID &b)
    {
        return a.m_key == b.m_key && a.m_temp == b.m_temp && a.m_entity == b.m_entity;
    }
    friend size_t qHash(const ObjectID &id, size_t seed = 0)
    {
        return qHashMulti(seed, id.m_entity, id.m_key, id.m_temp);
    }

private:
    QString m_entity;
    qint64 m_key = 0;
    bool m_temp = false;
};

} // namespace store

Q_DECLARE_METATYPE(store::ObjectID)
