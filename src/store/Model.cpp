/*
 * Builds the description of the catalog's entities and converts object ids to and from text.
 * Entities are declared through chained calls that append to their property lists, and lookups go
 * by name. Because relationships refer to entities and inverses by name only, they can be declared
 * in whatever order; validate resolves those names and so belongs after the last declaration.
 */
#include "store/Model.h"
#include "store/ObjectID.h"

namespace store {

EntityDescription &EntityDescription::attribute(const QString &n, AttributeType type, bool indexed,
                                                const QVariant &defaultValue)
{
    attributes.append({n, type, indexed, defaultValue});
    return *this;
}

EntityDescription &EntityDescription::toOne(const QString &n, const QString &destination,
                                            const QString &inverse, DeleteRule rule)
{
    relationships.append({n, destination, inverse, false, rule});
    return *this;
}

EntityDescription &EntityDescription::toMany(const QString &n, const QString &destination,
                                             const QString &inverse, DeleteRule rule)
{
    relationships.append({n, destination, inverse, true, rule});
    return *this;
}

// The pointer leads into the attributes list, so it must not be kept across a later attribute()
// call, which can move the elements.
const AttributeDescription *EntityDescription::attributeNamed(const QString &n) const
{
    for (const auto &a : attributes)
        if (a.name == n)
            return &a;
    return nullptr;
}

const RelationshipDescription *EntityDescription::relationshipNamed(const QString &n) const
{
    for (const auto &r : relationships)
        if (r.name == n)
            return &r;
    return nullptr;
}

EntityDescription &Model::addEntity(const QString &name)
{
    // Entities live behind shared pointers, so a reference returned here stays valid while the
    // list and the hash grow.
    auto e = std::make_shared<EntityDescription>();
    e->name = name;
    m_entities.append(e);
    m_byName.insert(name, e);
    return *e;
}

const EntityDescription *Model::entity(const QString &name) const
{
    auto it = m_byName.constFind(name);
    return it == m_byName.constEnd() ? nullptr : it->get();
}

QStringList Model::entityNames() const
{
    QStringList out;
    for (const auto &e : m_entities)
        out.append(e->name);
    return out;
}

// Returns an empty string when the model is sound, otherwise all problems joined by "; ".
QString Model::validate() const
{
    QStringList problems;
    for (const auto &e : m_entities) {
        if (e->name.isEmpty() || e->name.startsWith(QLatin1Char('_')))
            problems << QStringLiteral("bad entity name \"%1\"").arg(e->name);
        // Attributes and relationships share this set because value() and predicates address both
        // by bare name.
        QSet<QString> names;
        for (const auto &a : e->attributes) {
            // "self" is refused because predicates use it for the object itself.
            if (names.contains(a.name) || a.name.startsWith(QLatin1Char('_')) ||
                a.name == QLatin1String("self"))
                problems << QStringLiteral("%1: bad or duplicate property \"%2\"").arg(e->name, a.name);
            names.insert(a.name);
        }
        for (const auto &r : e->relationships) {
            if (names.contains(r.name) || r.name.startsWith(QLatin1Char('_')))
                problems << QStringLiteral("%1: bad or duplicate property \"%2\"").arg(e->name, r.name);
            names.insert(r.name);
            const auto *dest = entity(r.destination);
            if (!dest) {
                problems << QStringLiteral("%1.%2: unknown destination \"%3\"")
                                .arg(e->name, r.name, r.destination);
                continue;
            }
            const auto *inv = dest->relationshipNamed(r.inverse);
            if (!inv) {
                problems << QStringLiteral("%1.%2: unknown inverse \"%3\"").arg(e->name, r.name, r.inverse);
                continue;
            }
            // Both directions must agree: if A.x names B.y as its inverse, B.y must lead to A and
            // name x.
            if (inv->destination != e->name || inv->inverse != r.name)
                problems << QStringLiteral("%1.%2: inverse \"%3.%4\" does not point back")
                                .arg(e->name, r.name, dest->name, inv->name);
        }
    }
    return problems.join(QLatin1String("; "));
}

QString ObjectID::toString() const
{
    if (isNull())
        return {};
    return m_entity + (m_temp ? QLatin1String("/t") : QLatin1String("/p")) + QString::number(m_key);
}

ObjectID ObjectID::fromString(const QString &s)
{
    const int slash = s.lastIndexOf(QLatin1Char('/'));
    // Needs a non-empty entity name and at least one character after the slash. "Entity/p42" has
    // its slash at 6 and yields the name "Entity" and key 42. "Entity/" fails because 6 + 2
    // exceeds its 7 characters; "Entity/p" passes here but fails at the number.
    if (slash <= 0 || slash + 2 > s.size())
        return {};
    const QChar kind = s.at(slash + 1);
    if (kind != QLatin1Char('t') && kind != QLatin1Char('p'))
        return {};
    bool ok = false;
    const qint64 key = s.mid(slash + 2).toLongLong(&ok);
    if (!ok)
        return {};
    return ObjectID(s.left(slash), key, kind == QLatin1Char('t'));
}

} // namespace store
