#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

#include <memory>

namespace store {

class ManagedObject;
class ObjectID;
struct PredicateNode;

// A filter over one entity, parsed from a format string:
//   Predicate::format("trakt_progress == nil OR trakt_progress < %d", {100})
//   Predicate::format("ANY movie_genres.name == %@", {"Drama"})
//   Predicate::format("ANY cast_season.season_movies SATISFIES (rating > %@ AND rating <= %@)", {7, 8})
// ANY <key path> SATISFIES (<predicate>): some object the relationships of the key path lead to
// matches the predicate, which is over that object's entity (in SQL one EXISTS subquery).
// Arguments: %@ (any value, a ManagedObject* or ObjectID, or a list for IN), %d %ld (integers),
// %K (a key path), $name variables filled by withSubstitutionVariables(). Object arguments are
// QVariant::fromValue<store::ManagedObject *>(o), an ObjectID, or lists of either.
// A format that does not parse gives an invalid predicate that matches nothing.
// Evaluated in SQL by fetches and in memory by evaluate(); both give the same answer.
class Predicate {
public:
    Predicate() = default; // matches everything
    static Predicate format(const QString &format, const QVariantList &args = {});
    static Predicate truePredicate();
    static Predicate falsePredicate();
    static Predicate andPredicate(const QList<Predicate> &subs);
    static Predicate orPredicate(const QList<Predicate> &subs);
    static Predicate notPredicate(const Predicate &p);
    // "ANY keyPath SATISFIES (predicate)"; a null predicate asks only for some object on the path.
    static Predicate satisfies(const QString &keyPath, const Predicate &predicate);

    bool isNull() const { return !m_root; }
    bool isValid() const; // false when the format did not parse
    QString errorString() const;
    QString toString() const; // the predicate in format syntax, for logs and tests

    Predicate withSubstitutionVariables(const QVariantHash &vars) const;
    bool evaluate(const ManagedObject *object) const;
    // For filtering plain values: "self" is the value itself ("self BEGINSWITH[cd] %@" over names),
    // other key paths look into a QVariantMap/QVariantHash ("code ==[c] %@" over dictionaries).
    bool evaluateValue(const QVariant &value) const;

    const std::shared_ptr<const PredicateNode> &root() const { return m_root; }
    static Predicate fromRoot(std::shared_ptr<const PredicateNode> root);

private:
    std::shared_ptr<const PredicateNode> m_root;
    QString m_error;
};

} // namespace store
