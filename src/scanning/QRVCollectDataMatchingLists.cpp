// People, credits, genres, companies, countries and languages of a title: found again by their
// TMDb keys or made on first need; Cast and Crew rows are made anew for each credit.

#include "scanning/QRVCollectDataMatching.h"

#include "core/Cast.h"
#include "core/Company.h"
#include "core/Country.h"
#include "core/Crew.h"
#include "core/Genre.h"
#include "core/Job.h"
#include "core/Language.h"
#include "core/Movie.h"
#include "core/Person.h"
#include "core/Season.h"
#include "store/Context.h"

namespace {

template <class T> T *firstMatching(store::Context *ctx, const QString &format, const QVariant &key)
{
    store::FetchRequest request(T::entityName());
    request.predicate = store::Predicate::format(format, {key});
    request.fetchLimit = 1;
    const QList<T *> rows = ctx->fetch<T>(request);
    return rows.isEmpty() ? nullptr : rows.first();
}

QString decimalId(const QJsonValue &id)
{
    if (id.isDouble())
        return QString::number(qint64(id.toDouble()));
    return id.toString();
}

// Each element of a TMDb list ("genres", "production_companies", ...) names a row by its key
// (a decimal TMDb "id", or an ISO code under the key's own name): the row is found again or made
// with the element's name, and linked to the title once.
template <class T>
void saveListed(store::Context *ctx, const QJsonArray &list, const QString &key, Movie *movie,
                QList<T *> (Movie::*linked)() const, void (Movie::*link)(T *))
{
    for (const QJsonValue &value : list) {
        const QJsonObject element = value.toObject();
        const QJsonValue keyValue = element.value(key);
        const QString code = key == QLatin1String("id") ? decimalId(keyValue) : keyValue.toString();
        if (code.isEmpty())
            continue;
        T *row = firstMatching<T>(ctx, key + QLatin1String("==%@"), code);
        if (!row) {
            row = ctx->insert<T>();
            row->setValue(key, code);
            row->setValue(QStringLiteral("name"), element.value(QLatin1String("name")).toString());
        }
        if (!(movie->*linked)().contains(row))
            (movie->*link)(row);
    }
}

} // namespace

Person *QRVCollectDataMatching::getPerson(const QJsonObject &entry)
{
    const qint64 id = qint64(entry.value(QLatin1String("id")).toDouble());
    personsRequest.predicate = store::Predicate::format(QStringLiteral("id==%ld"), {id});
    personsRequest.fetchLimit = 1;
    store::Context *ctx = managedObjectContext();
    const QList<Person *> found = ctx->fetch<Person>(personsRequest);
    if (!found.isEmpty())
        return found.first();
    auto *person = ctx->insert<Person>();
    person->setId(id);
    const QJsonValue profile = entry.value(QLatin1String("profile_path"));
    if (profile.isString())
        person->setProfile_path(profile.toString());
    person->setName(entry.value(QLatin1String("name")).toString().trimmed());
    return person;
}

QList<Job *> &QRVCollectDataMatching::currentJobs()
{
    if (!_currentJobsLoaded) {
        _currentJobs = managedObjectContext()->fetch<Job>(store::FetchRequest(Job::entityName()));
        _currentJobsLoaded = true;
    }
    return _currentJobs;
}

namespace {

struct CastTarget {
    Season *season = nullptr;
    Movie *movie = nullptr;
    bool guest = false;
};

} // namespace

static void storeCast(QRVCollectDataMatching *op, store::Context *ctx, const QJsonArray &list,
                      const CastTarget &target,
                      Person *(QRVCollectDataMatching::*getPerson)(const QJsonObject &))
{
    for (const QJsonValue &value : list) {
        const QJsonObject entry = value.toObject();
        Person *person = (op->*getPerson)(entry);
        auto *cast = ctx->insert<Cast>();
        const QJsonValue order = entry.value(QLatin1String("order"));
        cast->setOrder(order.isDouble() ? QRVCollectDataMatching::castOrderCode(qint64(order.toDouble()))
                                        : 0);
        const QJsonValue character = entry.value(QLatin1String("character"));
        if (character.isString())
            cast->setCharacter(character.toString());
        cast->setCast_person(person);
        if (target.season)
            cast->setCast_season(target.season);
        else
            cast->setCast_movie(target.movie);
        cast->setGuest(target.guest ? 1 : 0);
    }
}

void QRVCollectDataMatching::saveCastData(const QJsonObject &credits, Season *season)
{
    storeCast(this, managedObjectContext(), credits.value(QLatin1String("cast")).toArray(),
              {season, nullptr, false}, &QRVCollectDataMatching::getPerson);
}

void QRVCollectDataMatching::saveCastData(const QJsonObject &data, Movie *movie, bool showModus)
{
    const QJsonArray list = data.value(QLatin1String(showModus ? "guest_stars" : "cast")).toArray();
    storeCast(this, managedObjectContext(), list, {nullptr, movie, showModus},
              &QRVCollectDataMatching::getPerson);
}

Crew *QRVCollectDataMatching::storeCrewEntry(const QJsonObject &entry)
{
    store::Context *ctx = managedObjectContext();
    Job *job = nullptr;
    const QString jobName = entry.value(QLatin1String("job")).toString();
    for (Job *candidate : currentJobs()) {
        if (candidate->name().compare(jobName, Qt::CaseInsensitive) == 0) {
            job = candidate;
            break;
        }
    }
    if (!job) {
        job = ctx->insert<Job>();
        job->setName(jobName);
        currentJobs().append(job);
    }
    Person *person = getPerson(entry);
    auto *crew = ctx->insert<Crew>();
    const QJsonValue creditId = entry.value(QLatin1String("credit_id"));
    if (creditId.isString())
        crew->setCredit_id(creditId.toString());
    crew->setCrew_person(person);
    crew->setCrew_job(job);
    return crew;
}

void QRVCollectDataMatching::saveCrewData(const QJsonObject &credits, Season *season)
{
    for (const QJsonValue &value : credits.value(QLatin1String("crew")).toArray())
        storeCrewEntry(value.toObject())->setCrew_season(season);
}

void QRVCollectDataMatching::saveCrewData(const QJsonObject &data, Movie *movie, bool)
{
    for (const QJsonValue &value : data.value(QLatin1String("crew")).toArray()) {
        Crew *crew = storeCrewEntry(value.toObject());
        crew->setCrew_movie(movie);
        if (crew->crew_job()->name().toLower() == QLatin1String("director")) {
            Person *person = crew->crew_person();
            movie->setDirector_id(person->id());
            movie->setDirector_name(person->name());
        }
    }
}

void QRVCollectDataMatching::saveGenreData(const QJsonArray &genres, Movie *movie)
{
    saveListed<Genre>(managedObjectContext(), genres, QStringLiteral("id"), movie, &Movie::movie_genres,
                      &Movie::addMovie_genresObject);
}

void QRVCollectDataMatching::saveCompaniesData(const QJsonArray &companies, Movie *movie)
{
    saveListed<Company>(managedObjectContext(), companies, QStringLiteral("id"), movie,
                        &Movie::movie_companies, &Movie::addMovie_companiesObject);
}

void QRVCollectDataMatching::saveMovieCountries(const QJsonArray &countries, Movie *movie)
{
    saveListed<Country>(managedObjectContext(), countries, QStringLiteral("iso_3166_1"), movie,
                        &Movie::movie_countries, &Movie::addMovie_countriesObject);
}

void QRVCollectDataMatching::saveMovieLanguages(const QJsonArray &languages, Movie *movie)
{
    saveListed<Language>(managedObjectContext(), languages, QStringLiteral("iso_639_1"), movie,
                         &Movie::movie_languages, &Movie::addMovie_languagesObject);
}

void QRVCollectDataMatching::saveEpisodeCountries(const QJsonArray &codes, Movie *episode)
{
    store::Context *ctx = managedObjectContext();
    for (const QJsonValue &value : codes) {
        const QString code = value.toString();
        if (code.isEmpty())
            continue;
        Country *country = firstMatching<Country>(ctx, QStringLiteral("iso_3166_1==%@"), code);
        if (!country)
            continue;
        bool linked = false;
        for (const Country *existing : episode->movie_countries())
            linked = linked || existing->iso_3166_1() == code;
        if (!linked)
            episode->addMovie_countriesObject(country);
    }
}
