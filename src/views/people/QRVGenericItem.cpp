/*
 * Builds the entries of a title collection from movies and seasons, and orders them by one field.
 * The two factories copy the values out of the row once, so a later change of the row leaves an
 * existing entry as it was, and sorting reads the copies alone. sort() asks hasValue() about both
 * sides before it calls compareValues(), so the two switches must agree, field by field, on what
 * counts as having a value.
 */
#include "views/people/QRVGenericItem.h"

#include "core/Crew.h"
#include "core/Job.h"
#include "core/Movie.h"
#include "core/Person.h"
#include "core/QRVCommonFilter.h"
#include "core/Season.h"
#include "core/Show.h"

#include <algorithm>

QRVGenericItem QRVGenericItem::initWithMovie(Movie *movie)
{
    QRVGenericItem item;
    item.movie = movie;
    if (!movie)
        return item;
    item.title = movie->cleanedTitle();
    item.released = movie->released();
    item.rating = movie->rating();
    item.director = movie->director_name();
    item.duration = movie->length();
    return item;
}

QRVGenericItem QRVGenericItem::initWithSeason(Season *season)
{
    QRVGenericItem item;
    item.season = season;
    if (!season)
        return item;
    const Show *show = season->season_show();
    // One arg() call fills both places, so a show title that itself contains %2 is left as it is.
    // Without a show the separator still stands, so a season entry always counts as having a
    // title.
    item.title = QStringLiteral("%1 \u2023 %2").arg(show ? show->title() : QString(), season->title());
    item.released = season->air_date();
    const Movie *first = QRVCommon::Filter::firstMovieOfSeason(season);
    item.rating = first ? first->rating() : std::nullopt;
    if (!item.rating && show)
        item.rating = show->rating();
    item.director = seasonDirector(season).name;
    // An estimate: a first episode of 45 minutes in a season of 10 gives 450. Without that length
    // the duration stays empty, even if later episodes have one.
    if (first && first->length())
        item.duration = *first->length() * season->toManyCount(QStringLiteral("season_movies"));
    return item;
}

QRVGenericItem::SeasonDirector QRVGenericItem::seasonDirector(const Season *season)
{
    SeasonDirector d;
    if (!season)
        return d;
    for (const Crew *crew : season->season_crews()) {
        const Job *job = crew->crew_job();
        const Person *person = crew->crew_person();
        // The whole job name must match, so "Assistant Director" is passed over. The first match
        // ends the search even if that person's name is empty.
        if (job && person && job->name().toLower() == QLatin1String("director")) {
            d.name = person->name();
            d.id = person->id();
            return d;
        }
    }
    if (const Movie *first = QRVCommon::Filter::firstMovieOfSeason(season)) {
        d.name = first->director_name();
        d.id = first->director_id();
    }
    return d;
}

QRVGenericItem::SortField QRVGenericItem::sortFieldFor(int value)
{
    switch (value) {
    case Director:
    case Rating:
    case Duration:
    case Released:
        return SortField(value);
    // Title itself comes through here along with unknown values such as 9; a new field needs its
    // own case above.
    default:
        return Title;
    }
}

namespace {

// -1, 0, 1; nullopt when either side has no value.
std::optional<int> compareValues(const QRVGenericItem &a, const QRVGenericItem &b,
                                 QRVGenericItem::SortField f)
{
    auto cmp = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (f) {
    case QRVGenericItem::Director:
        if (a.director.isEmpty() || b.director.isEmpty())
            return std::nullopt;
        return QString::compare(a.director, b.director, Qt::CaseInsensitive);
    case QRVGenericItem::Rating:
        if (!a.rating || !b.rating)
            return std::nullopt;
        return cmp(*a.rating, *b.rating);
    case QRVGenericItem::Duration:
        if (!a.duration || !b.duration)
            return std::nullopt;
        return cmp(*a.duration, *b.duration);
    case QRVGenericItem::Released:
        if (!a.released.isValid() || !b.released.isValid())
            return std::nullopt;
        return cmp(a.released, b.released);
    case QRVGenericItem::Title:
        break;
    }
    if (a.title.isEmpty() || b.title.isEmpty())
        return std::nullopt;
    return QString::compare(a.title, b.title, Qt::CaseInsensitive);
}

bool hasValue(const QRVGenericItem &a, QRVGenericItem::SortField f)
{
    switch (f) {
    case QRVGenericItem::Director:
        return !a.director.isEmpty();
    case QRVGenericItem::Rating:
        return a.rating.has_value();
    case QRVGenericItem::Duration:
        return a.duration.has_value();
    case QRVGenericItem::Released:
        return a.released.isValid();
    case QRVGenericItem::Title:
        break;
    }
    return !a.title.isEmpty();
}

} // namespace

void QRVGenericItem::sort(QList<QRVGenericItem> &items, SortField field, bool descending)
{
    std::stable_sort(
        items.begin(), items.end(), [field, descending](const QRVGenericItem &a, const QRVGenericItem &b) {
            const bool ha = hasValue(a, field), hb = hasValue(b, field);
            if (ha != hb)
                return descending ? hb : ha; // the entries without a value stay together at one end
            // Neither side has a value, so they count as equal; this also keeps the empty optional
            // from being read below.
            if (!ha)
                return false;
            const int c = *compareValues(a, b, field);
            // Ratings 7, none, 9 come out as 7, 9, none ascending and as none, 9, 7 descending.
            return descending ? c > 0 : c < 0;
        });
}
