#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

namespace store {

class ManagedObject;

enum class AttributeType { String, Integer16, Integer32, Integer64, Decimal, Double, Boolean, Date, Binary };
enum class DeleteRule { Nullify, Cascade, Deny, NoAction };

struct AttributeDescription {
    QString name;
    AttributeType type = AttributeType::String;
    bool indexed = false;
    QVariant defaultValue; // invalid = nil
};

struct RelationshipDescription {
    QString name;
    QString destination; // entity name
    QString inverse;     // relationship name on the destination
    bool toMany = false;
    DeleteRule deleteRule = DeleteRule::Nullify;
};

class EntityDescription {
public:
    QString name;
    QList<AttributeDescription> attributes;
    QList<RelationshipDescription> relationships;
    QList<QStringList> indexes;               // extra compound indexes over attribute names
    std::function<ManagedObject *()> factory; // makes the typed class; a plain ManagedObject when empty

    EntityDescription &attribute(const QString &name, AttributeType type, bool indexed = false,
                                 const QVariant &defaultValue = {});
    EntityDescription &toOne(const QString &name, const QString &destination, const QString &inverse,
                             DeleteRule rule = DeleteRule::Nullify);
    EntityDescription &toMany(const QString &name, const QString &destination, const QString &inverse,
                              DeleteRule rule = DeleteRule::Nullify);

    const AttributeDescription *attributeNamed(const QString &n) const;
    const RelationshipDescription *relationshipNamed(const QString &n) const;
};

// Entities, attributes and relationships, declared once; the SQL schema is generated from it.
class Model {
public:
    EntityDescription &addEntity(const QString &name);
    template <class T> EntityDescription &addEntity(const QString &name)
    {
        auto &e = addEntity(name);
        e.factory = [] { return new T; };
        return e;
    }

    const EntityDescription *entity(const QString &name) const;
    QStringList entityNames() const;

    // Checks that every relationship names an existing destination and a matching inverse.
    QString validate() const;

private:
    QList<std::shared_ptr<EntityDescription>> m_entities;
    QHash<QString, std::shared_ptr<EntityDescription>> m_byName;
};

} // namespace store
