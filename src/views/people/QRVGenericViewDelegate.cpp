/*
 * Answers the two questions of a person view: which persons are listed, and which titles one of
 * them has. For the list, roleFilter() turns the stored choice into a predicate, and
 * personsWithCredits() joins it with the sidebar's predicate and the global watch filter in a
 * query over the credits. For the titles, getItems() walks one person's credits in memory and
 * tests them against the global filter alone, so the role filter narrows the persons but not their
 * titles.
 */
#include "views/people/QRVGenericViewDelegate.h"

#include "core/Cast.h"
#include "core/Crew.h"
#include "core/Movie.h"
#include "core/Person.h"
#include "core/QRVCommonFilter.h"
#include "core/Season.h"
#include "platform/UserDefaults.h"
#include "store/Context.h"
#include "views/people/QRVGenericListModel.h"
#include "views/people/QRVPeopleLogging.h"

#include <QSet>

using store::FetchRequest;
using store::Predicate;

namespace {

// Person ids per fetch: well below the store's limit of bound parameters.
constexpr int kIdChunk = 20000;

// The global watch filter over credit rows: a credit of a title that passes, or of a season with
// an episode that passes. Null without a global filter.
Predicate globalCreditFilter(const QString &credit, store::Context *context)
{
    if (QRVCommon::Filter::globalFilter() == 0)
        return Predicate();
    const Predicate movies = QRVCommon::Filter::globalMoviesPredicate();
    if (movies.isNull())
        return Predicate();
    // The filter is known to be on here, so an empty list means that no title passes, not that all
    // do.
    const QVariantList ids = QRVGenericViewDelegate::globalMovieIds(context);
    FetchRequest request(Movie::entityName());
    store::StoreError error;
    // Only titles that belong to a season are asked for their season's id, so a season counts as
    // soon as one of its episodes passes.
    request.predicate =
        Predicate::andPredicate({movies, Predicate::format(QStringLiteral("movie_season != nil"))});
    QVariantList seasons = context->fetchDistinctValues(request, QStringLiteral("movie_season.id"), &error);
    // As with the titles, a failed fetch counts as no seasons. With both lists empty the predicate
    // matches no credit, rather than letting the whole catalog through.
    if (!error.isNull())
        seasons.clear();
    // For "cast" this reads cast_movie.id IN titles OR cast_season.id IN seasons, as a credit may
    // hang on either.
    return Predicate::format(credit + QStringLiteral("_movie.id IN %@ OR ") + credit +
                                 QStringLiteral("_season.id IN %@"),
                             {QVariant(ids), QVariant(seasons)});
}

} // namespace

QRVGenericViewDelegate::~QRVGenericViewDelegate() = default;

// An empty answer can mean that the filter is off, that nothing passes or that the fetch failed. A
// caller must check for the filter first, as globalCreditFilter() does.
QVariantList QRVGenericViewDelegate::globalMovieIds(store::Context *context)
{
    const Predicate movies = QRVCommon::Filter::globalMoviesPredicate();
    if (QRVCommon::Filter::globalFilter() == 0 || movies.isNull())
        return {};
    FetchRequest request(Movie::entityName());
    request.predicate = movies;
    store::StoreError error;
    const QVariantList ids = context->fetchDistinctValues(request, QStringLiteral("id"), &error);
    if (error.isNull())
        return ids;
    qCWarning(lcPeople).noquote() << "Fetching the titles of the global filter failed:" << error.description;
    return {}; // a failed fetch counts as no titles: the filter then matches nothing
}

// Compares ids, not pointers, and scans the whole list. An item without a season is never a
// duplicate.
bool QRVGenericViewDelegate::genericSeasons(const QList<QRVGenericItem> &items, const QRVGenericItem &item)
{
    if (!item.season)
        return false;
    const QString id = item.season->id();
    return std::any_of(items.begin(), items.end(),
                       [&](const QRVGenericItem &i) { return i.season && i.season->id() == id; });
}

void QRVGenericViewDelegate::appendTitle(QList<QRVGenericItem> &items, Movie *movie, bool oneEntryPerMovie)
{
    if (!QRVCommon::Filter::validateMovieAgainstCurrentGlobalFilter(movie))
        return;
    // An episode is listed as its season, so three passing episodes of one season give one entry.
    // An episode that fails the filter has already returned above, but another one can still bring
    // the season in.
    if (movie->episode_number()) {
        const QRVGenericItem item = QRVGenericItem::initWithSeason(movie->movie_season());
        // An episode whose item has no season adds nothing; it does not fall back to a movie
        // entry.
        if (item.season && !genericSeasons(items, item))
            items << item;
        return;
    }
    const QRVGenericItem item = QRVGenericItem::initWithMovie(movie);
    if (!oneEntryPerMovie || !genericMovies(items, item))
        items << item;
}

bool QRVGenericViewDelegate::genericMovies(const QList<QRVGenericItem> &items, const QRVGenericItem &item)
{
    if (!item.movie)
        return false;
    const QString id = item.movie->id();
    return std::any_of(items.begin(), items.end(),
                       [&](const QRVGenericItem &i) { return i.movie && i.movie->id() == id; });
}

// Takes one of two ways: without any filter a single fetch of persons, else the ids of the persons
// behind the matching credits and then their rows in chunks. The name in credit is pasted into key
// paths, so it must be lower case, "cast" or "crew".
std::optional<QList<Person *>>
QRVGenericViewDelegate::personsWithCredits(const QString &credit, const Predicate &filter,
                                           const Predicate &role, store::Context *context, QString *errorText)
{
    // The one failure that leaves errorText untouched.
    if (!context)
        return std::nullopt;
    const QString person = credit + QStringLiteral("_person");
    QList<Predicate> terms;
    if (!filter.isNull())
        terms << filter;
    if (!role.isNull())
        terms << role;
    const Predicate global = globalCreditFilter(credit, context);
    if (!global.isNull())
        terms << global;

    store::StoreError error;
    // Reads error by reference when it is called, so it serves each of the three fetches below.
    auto failed = [&] {
        qCWarning(lcPeople).noquote() << "Fetching the" << credit << "persons failed:" << error.description;
        if (errorText)
            *errorText = error.description;
        return std::nullopt;
    };
    FetchRequest request;
    if (terms.isEmpty()) {
        request.entityName = Person::entityName();
        // Reads ANY person_casts != nil for "cast": a person without a single credit of this kind
        // stays out.
        request.predicate =
            Predicate::format(QStringLiteral("ANY person_") + credit + QStringLiteral("s != nil"));
        request.propertiesToFetch = QRVGenericListModel::listedProperties();
        const QList<Person *> all = context->fetch<Person>(request, &error);
        if (!error.isNull())
            return failed();
        return all;
    }

    // The distinct persons of the matching credits, as their TMDb ids, then the rows.
    request.entityName = credit == QLatin1String("cast") ? Cast::entityName() : Crew::entityName();
    // The terms are all conditions on credit rows, so one and the same credit must meet them
    // together: a person with a guest role in one title and a lead role in a filtered-out one is
    // not listed for "Lead roles".
    request.predicate = terms.size() == 1 ? terms.first() : Predicate::andPredicate(terms);
    request.sortDescriptors << store::SortDescriptor{person + QStringLiteral(".id"), true, false};
    // Five matching credits of one person give one id here.
    const QVariantList ids = context->fetchDistinctValues(request, person + QStringLiteral(".id"), &error);
    if (!error.isNull())
        return failed();
    QList<Person *> out;
    QSet<Person *> seen;
    // With 45000 ids this makes three fetches, of 20000, 20000 and 5000; mid() cuts the last one
    // short.
    for (qsizetype from = 0; from < ids.size(); from += kIdChunk) {
        QVariantList chunk = ids.mid(from, kIdChunk);
        // Null ids name no person. If nothing else is left in the chunk, the loop goes on to the
        // next one instead of stopping.
        chunk.removeAll(QVariant());
        if (chunk.isEmpty())
            continue;
        FetchRequest rows(Person::entityName());
        rows.predicate = Predicate::format(QStringLiteral("id IN %@"), {QVariant(chunk)});
        rows.propertiesToFetch = QRVGenericListModel::listedProperties();
        const QList<Person *> part = context->fetch<Person>(rows, &error);
        // One failed chunk discards the persons already gathered, so the caller gets a full list
        // or none.
        if (!error.isNull())
            return failed();
        for (Person *p : part)
            if (!seen.contains(p)) {
                seen.insert(p);
                out << p;
            }
    }
    return out;
}

// ---- Cast ----

QStringList QRVCastViewController::filterItems(store::Context *) const
{
    // roleFilter() compares the stored choice with these same texts; if one is changed here alone,
    // choosing it filters nothing.
    return {QStringLiteral("Lead roles"), QStringLiteral("Guest roles")};
}

Predicate QRVCastViewController::roleFilter() const
{
    const QString value = UserDefaults::standard()->stringForKey(filterKey());
    // Billed first or second (order codes 55 and 311); 0 is a credit without an order.
    if (value == QLatin1String("Lead roles"))
        return Predicate::format(QStringLiteral("order > 0 AND order < 567"));
    if (value == QLatin1String("Guest roles"))
        return Predicate::format(QStringLiteral("guest == 1"));
    // No stored choice, or one that is neither text, means no role filter.
    return Predicate();
}

namespace {

// The entries of one person's credits: titles (a Cast person may hold two credits in one title,
// and gets two entries unless `oneEntryPerMovie`), and seasons once each.
template <class Credit>
QList<QRVGenericItem> itemsOfCredits(const QList<Credit *> &credits, Movie *(Credit::*movieOf)() const,
                                     Season *(Credit::*seasonOf)() const, bool oneEntryPerMovie)
{
    QList<QRVGenericItem> items;
    for (const Credit *credit : credits) {
        // The movie goes first: a credit with both a movie and a season is listed by its movie,
        // and one with neither is left out.
        if (Movie *movie = (credit->*movieOf)()) {
            QRVGenericViewDelegate::appendTitle(items, movie, oneEntryPerMovie);
        } else if (Season *season = (credit->*seasonOf)()) {
            if (!QRVCommon::Filter::validateSeasonAgainstCurrentGlobalFilter(season))
                continue;
            const QRVGenericItem item = QRVGenericItem::initWithSeason(season);
            // The check also sees seasons added through appendTitle(), so a person credited for a
            // season and for one of its episodes gets one entry.
            if (!QRVGenericViewDelegate::genericSeasons(items, item))
                items << item;
        }
    }
    return items;
}

} // namespace

QList<QRVGenericItem> QRVCastViewController::getItems(Person *person) const
{
    if (!person)
        return {};
    // With false, a person playing two parts in one film gets two entries for it.
    return itemsOfCredits<Cast>(person->person_casts(), &Cast::cast_movie, &Cast::cast_season, false);
}

// ---- Crew ----

QStringList QRVCrewViewController::filterItems(store::Context *context) const
{
    // These names come first, above the separator; one that is also a stored job appears again in
    // the sorted part.
    QStringList items{QStringLiteral("Director"), QStringLiteral("Producer"), QStringLiteral("Screenplay"),
                      QStringLiteral("Writer"), QStringLiteral("-")};
    // Without a context only the fixed part is offered.
    if (!context)
        return items;
    FetchRequest request(QStringLiteral("Job"));
    request.sortDescriptors << store::SortDescriptor{QStringLiteral("name"), true, false};
    store::StoreError error;
    const QVariantList names = context->fetchDistinctValues(request, QStringLiteral("name"), &error);
    QStringList sorted;
    for (const QVariant &n : names)
        if (n.isValid())
            sorted << n.toString();
    // Plain QString order, with capitals before small letters, whatever order the store returned.
    sorted.sort();
    return items + sorted;
}

Predicate QRVCrewViewController::roleFilter() const
{
    // The stored value is the job name itself, so any job can be chosen without a change here,
    // unlike the fixed texts of the Cast view.
    const QVariant value = UserDefaults::standard()->objectForKey(filterKey());
    if (!value.isValid())
        return Predicate();
    return Predicate::format(QStringLiteral("crew_job.name == %@"), {value.toString()});
}

QList<QRVGenericItem> QRVCrewViewController::getItems(Person *person) const
{
    if (!person)
        return {};
    // With true, someone who both wrote and directed a film gets one entry for it.
    return itemsOfCredits<Crew>(person->person_crews(), &Crew::crew_movie, &Crew::crew_season, true);
}
