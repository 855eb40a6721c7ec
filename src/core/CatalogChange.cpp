/*
 * Answers what a save of the catalog means for the views: which entities or objects it touched,
 * and whether a list of titles has to react. Updates of movies that changed nothing but Trakt keys
 * are set apart, so that a list can ignore them when they don't affect it. The same key test is
 * applied to predicates, to tell whether a filter depends on Trakt state.
 */
#include "core/CatalogChange.h"

#include "core/QRVCommonFilter.h"
#include "store/Context.h"
#include "store/PredicateNode.h"

namespace {

const QString kTitle = QStringLiteral("Movie");

bool onlyTrakt(const QStringList &keys)
{
    // An update without recorded keys counts as an ordinary change; otherwise the loop would pass
    // an empty list as Trakt-only and a list could miss it.
    if (keys.isEmpty())
        return false;
    for (const QString &key : keys)
        if (!CatalogChange::isTraktKey(key))
            return false;
    return true;
}

bool readsTrakt(const store::Expr &expr)
{
    // Each part of the path is tested, so a Trakt key reached through a relationship is found too.
    for (const QString &key : expr.path)
        if (CatalogChange::isTraktKey(key))
            return true;
    for (const store::Expr &item : expr.items)
        if (readsTrakt(item))
            return true;
    return false;
}

bool readsTrakt(const store::PredicateNode &node)
{
    if (readsTrakt(node.lhs) || readsTrakt(node.rhs))
        return true;
    for (const auto &sub : node.subs)
        if (sub && readsTrakt(*sub))
            return true;
    return false;
}

} // namespace

CatalogChange::CatalogChange(const store::SaveNotification &note)
    : inserted(note.inserted), updated(note.updated), deleted(note.deleted), updatedKeys(note.updatedKeys)
{
}

bool CatalogChange::touches(const QString &entityName) const
{
    for (const QList<store::ObjectID> *ids : {&inserted, &updated, &deleted})
        for (const store::ObjectID &id : *ids)
            if (id.entityName() == entityName)
                return true;
    return false;
}

bool CatalogChange::touchesAny(const QSet<store::ObjectID> &ids) const
{
    if (ids.isEmpty())
        return false;
    for (const QList<store::ObjectID> *list : {&inserted, &updated, &deleted})
        for (const store::ObjectID &id : *list)
            if (ids.contains(id))
                return true;
    return false;
}

bool CatalogChange::deletes(const QString &entityName) const
{
    for (const store::ObjectID &id : deleted)
        if (id.entityName() == entityName)
            return true;
    return false;
}

const QStringList &CatalogChange::titleListEntities()
{
    static const QStringList entities{
        QStringLiteral("Movie"),   QStringLiteral("Show"),     QStringLiteral("Season"),
        QStringLiteral("File"),    QStringLiteral("Location"), QStringLiteral("Genre"),
        QStringLiteral("Country"), QStringLiteral("Language"), QStringLiteral("Company"),
        QStringLiteral("Person"),  QStringLiteral("Cast"),     QStringLiteral("Crew"),
        QStringLiteral("Job"),     QStringLiteral("List")};
    return entities;
}

bool CatalogChange::isTraktKey(const QString &key)
{
    return key.startsWith(QLatin1String("trakt_"));
}

// A predicate without a root reads nothing and gives false.
bool CatalogChange::readsTraktState(const store::Predicate &predicate)
{
    return predicate.root() && readsTrakt(*predicate.root());
}

QList<store::ObjectID> CatalogChange::titlesWithOnlyTraktChanges() const
{
    QList<store::ObjectID> titles;
    for (const store::ObjectID &id : updated)
        if (id.entityName() == kTitle && onlyTrakt(updatedKeys.value(id)))
            titles << id;
    return titles;
}

// Inserts and deletes of a listed entity always count. For example, a movie updated only in trakt_
// keys counts if a global filter is on or shows() accepts it, but one that also changed its title
// counts at once.
bool CatalogChange::concernsTitleList(const QStringList &entityNames,
                                      const std::function<bool(const store::ObjectID &)> &shows) const
{
    for (const QList<store::ObjectID> *ids : {&inserted, &deleted})
        for (const store::ObjectID &id : *ids)
            if (entityNames.contains(id.entityName()))
                return true;
    const bool filtered = QRVCommon::Filter::globalFilter() != QRVGlobalFilterAllItems;
    for (const store::ObjectID &id : updated) {
        if (!entityNames.contains(id.entityName()))
            continue;
        // Only movies get the Trakt exemption; an update of another listed entity counts whatever
        // its keys.
        if (id.entityName() != kTitle || !onlyTrakt(updatedKeys.value(id)))
            return true;
        // Without a shows callback and with no global filter, Trakt-only updates are passed over.
        if (filtered || (shows && shows(id)))
            return true;
    }
    return false;
}
