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
#include "scanning/ScanningLog.h"
#include "store/Context.h"
#include "tmdb/TMDbValues.h"

#include <climits>

namespace {

template <class T> T *firstMatching(store::Context *ctx, const QString &format, const QVariant &key)
{
    store::FetchRequest request(T::entityName());
    request.predicate = store::Predicate::format(format, {key});
    request.fetchLimit = 1;
    const QList<T *> rows = ctx->fetch<T>(request);
    return rows.isEmpty() ? nullptr : rows.first();
}

// Entries of a TMDb list that could not be stored (no valid id or key, no usable name) are skipped
// and counted; one log line tells how many.
void logSkipped(int skipped, const char *list, Movie *movie)
{
    if (skipped <= 0)
        return;
    const QString of = movie ? QStringLiteral("of TMDb title %1").arg(movie->moviedb_id().value_or(0))
                             : QStringLiteral("of a season");
    qCWarning(lcScanning).noquote() << "Skipped" << skipped << list << "entries without a valid id or name"
                                    << of;
}

// Each element of a TMDb list ("genres", "production_companies", ...) names a row by its key
// (a decimal TMDb "id", or an ISO code under the key's own name): the row is found again or made
// with the element's name, and linked to the title once.
template <class T>
void saveListed(store::Context *ctx, const QJsonArray &list, const QString &key, Movie *movie,
                QList<T *> (Movie::*linked)() const, void (Movie::*link)(T *), const char *what)
{
    int skipped = 0;
    for (const QJsonValue &value : list) {
        const QJsonObject element = value.toObject();
        const QJsonValue keyValue = element.value(key);
        QString code;
        if (key == QLatin1String("id")) {
            if (const std::optional<qint64> id = tmdb::readId(keyValue))
                code = QString::number(*id);
        } else {
            code = tmdb::readCode(keyValue).value_or(QString());
        }
        if (code.isEmpty()) {
            ++skipped;
            continue;
        }
        T *row = firstMatching<T>(ctx, key + QLatin1String("==%@"), code);
        if (!row) {
            const std::optional<QString> name =
                tmdb::readTitle(element.value(QLatin1String("name")), u"name");
            if (!name) {
                ++skipped;
                continue;
            }
            row = ctx->insert<T>();
            row->setValue(key, code);
            row->setValue(QStringLiteral("name"), *name);
        }
        if (!(movie->*linked)().contains(row))
            (movie->*link)(row);
    }
    logSkipped(skipped, what, movie);
}

} // namespace

Person *QRVCollectDataMatching::getPerson(const QJsonObject &entry)
{
    const std::optional<qint64> validId = tmdb::readId(entry.value(QLatin1String("id")));
    if (!validId)
        return nullptr;
    const qint64 id = *validId;
    personsRequest.predicate = store::Predicate::format(QStringLiteral("id==%ld"), {id});
    personsRequest.fetchLimit = 1;
    store::Context *ctx = managedObjectContext();
    const QList<Person *> found = ctx->fetch<Person>(personsRequest);
    if (!found.isEmpty())
        return found.first();
    const std::optional<QString> name = tmdb::readTitle(entry.value(QLatin1String("name")), u"name");
    if (!name)
        return nullptr;
    auto *person = ctx->insert<Person>();
    person->setId(id);
    if (const std::optional<QString> profile =
            tmdb::readImagePath(entry.value(QLatin1String("profile_path"))))
        person->setProfile_path(*profile);
    person->setName(name->trimmed());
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
    // The largest billing order whose stored code still fits the 32-bit column.
    constexpr qint64 maxOrder = (qint64(INT_MAX) - 55) / 256;
    int skipped = 0;
    for (const QJsonValue &value : list) {
        const QJsonObject entry = value.toObject();
        Person *person = (op->*getPerson)(entry);
        if (!person) {
            ++skipped;
            continue;
        }
        auto *cast = ctx->insert<Cast>();
        const std::optional<qint64> order =
            tmdb::readInteger(entry.value(QLatin1String("order")), 0, maxOrder);
        cast->setOrder(order ? QRVCollectDataMatching::castOrderCode(*order) : 0);
        if (const std::optional<QString> character =
                tmdb::readText(entry.value(QLatin1String("character")), u"character"))
            cast->setCharacter(*character);
        cast->setCast_person(person);
        if (target.season)
            cast->setCast_season(target.season);
        else
            cast->setCast_movie(target.movie);
        cast->setGuest(target.guest ? 1 : 0);
    }
    logSkipped(skipped, "cast", target.movie);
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
    const std::optional<QString> validJob = tmdb::readTitle(entry.value(QLatin1String("job")), u"job");
    if (!validJob)
        return nullptr;
    Person *person = getPerson(entry);
    if (!person)
        return nullptr;
    const QString &jobName = *validJob;
    Job *job = nullptr;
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
    auto *crew = ctx->insert<Crew>();
    if (const std::optional<QString> creditId =
            tmdb::readText(entry.value(QLatin1String("credit_id")), u"credit_id"))
        crew->setCredit_id(*creditId);
    crew->setCrew_person(person);
    crew->setCrew_job(job);
    return crew;
}

void QRVCollectDataMatching::saveCrewData(const QJsonObject &credits, Season *season)
{
    int skipped = 0;
    for (const QJsonValue &value : credits.value(QLatin1String("crew")).toArray()) {
        if (Crew *crew = storeCrewEntry(value.toObject()))
            crew->setCrew_season(season);
        else
            ++skipped;
    }
    logSkipped(skipped, "crew", nullptr);
}

void QRVCollectDataMatching::saveCrewData(const QJsonObject &data, Movie *movie, bool)
{
    int skipped = 0;
    for (const QJsonValue &value : data.value(QLatin1String("crew")).toArray()) {
        Crew *crew = storeCrewEntry(value.toObject());
        if (!crew) {
            ++skipped;
            continue;
        }
        crew->setCrew_movie(movie);
        if (crew->crew_job()->name().toLower() == QLatin1String("director")) {
            Person *person = crew->crew_person();
            movie->setDirector_id(person->id());
            movie->setDirector_name(person->name());
        }
    }
    logSkipped(skipped, "crew", movie);
}

void QRVCollectDataMatching::saveGenreData(const QJsonArray &genres, Movie *movie)
{
    saveListed<Genre>(managedObjectContext(), genres, QStringLiteral("id"), movie, &Movie::movie_genres,
                      &Movie::addMovie_genresObject, "genre");
}

void QRVCollectDataMatching::saveCompaniesData(const QJsonArray &companies, Movie *movie)
{
    saveListed<Company>(managedObjectContext(), companies, QStringLiteral("id"), movie,
                        &Movie::movie_companies, &Movie::addMovie_companiesObject, "company");
}

void QRVCollectDataMatching::saveMovieCountries(const QJsonArray &countries, Movie *movie)
{
    saveListed<Country>(managedObjectContext(), countries, QStringLiteral("iso_3166_1"), movie,
                        &Movie::movie_countries, &Movie::addMovie_countriesObject, "country");
}

void QRVCollectDataMatching::saveMovieLanguages(const QJsonArray &languages, Movie *movie)
{
    saveListed<Language>(managedObjectContext(), languages, QStringLiteral("iso_639_1"), movie,
                         &Movie::movie_languages, &Movie::addMovie_languagesObject, "language");
}

void QRVCollectDataMatching::saveEpisodeCountries(const QJsonArray &codes, Movie *episode)
{
    store::Context *ctx = managedObjectContext();
    for (const QJsonValue &value : codes) {
        const QString code = tmdb::readCode(value).value_or(QString());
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
