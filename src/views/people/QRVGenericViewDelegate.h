#pragma once

#include "store/Predicate.h"
#include "views/people/QRVGenericItem.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class Movie;
class Person;
namespace store {
class Context;
}

// What makes one person view the Cast view or the Crew view: the entity name (which also begins
// its user-defaults keys and notification names), the role-filter items, the persons of the list
// and the titles of one person. Stateless; main thread only.
class QRVGenericViewDelegate {
public:
    virtual ~QRVGenericViewDelegate();

    // "Cast" or "Crew".
    virtual QString entity() const = 0;
    // The titles of the role-filter popup; "-" stands for a separator.
    virtual QStringList filterItems(store::Context *context) const = 0;
    // The distinct persons holding a credit of the entity `credit` ("cast" or "crew") that passes
    // the sidebar predicate `filter` (over Cast or Crew rows; null = none), the role filter `role`
    // (as roleFilter() answers it) and the global watch filter. nullopt when a fetch failed (logged;
    // its text goes to `error` too). Unordered; each Person read holds its name until more of it is
    // used. Runs on any thread, with a context of that thread.
    static std::optional<QList<Person *>>
    personsWithCredits(const QString &credit, const store::Predicate &filter, const store::Predicate &role,
                       store::Context *context, QString *error = nullptr);
    // One entry per title or season of the person that passes the global filter; unsorted.
    virtual QList<QRVGenericItem> getItems(Person *person) const = 0;

    // The user-defaults key of the role filter ("castFilter", "crewFilter").
    QString filterKey() const { return entity().toLower() + QStringLiteral("Filter"); }
    // The role filter over the credit rows; null without one.
    virtual store::Predicate roleFilter() const = 0;

    // The ids of the titles passing the global watch filter (none when it is off or the fetch
    // failed).
    static QVariantList globalMovieIds(store::Context *context);

    // Whether items already holds an entry for the same season (by Season id) or the same movie
    // (by Movie id).
    static bool genericSeasons(const QList<QRVGenericItem> &items, const QRVGenericItem &item);
    static bool genericMovies(const QList<QRVGenericItem> &items, const QRVGenericItem &item);
    // Appends the entry of a title that passes the global filter: an episode's season once, a
    // movie always or, with oneEntryPerMovie, once.
    static void appendTitle(QList<QRVGenericItem> &items, Movie *movie, bool oneEntryPerMovie);
};

// The Cast view's delegate: acting credits, role filters "Lead roles" and "Guest roles".
class QRVCastViewController : public QRVGenericViewDelegate {
public:
    QString entity() const override { return QStringLiteral("Cast"); }
    QStringList filterItems(store::Context *context) const override;
    QList<QRVGenericItem> getItems(Person *person) const override;
    store::Predicate roleFilter() const override;
};

// The Crew view's delegate: crew credits, one role filter per job name.
class QRVCrewViewController : public QRVGenericViewDelegate {
public:
    QString entity() const override { return QStringLiteral("Crew"); }
    QStringList filterItems(store::Context *context) const override;
    QList<QRVGenericItem> getItems(Person *person) const override;
    store::Predicate roleFilter() const override;
};
