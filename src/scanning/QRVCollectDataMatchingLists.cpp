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

#include <QSet>
#include <QStringList>

#include <climits>

namespace {

// Turns the JSON lists of a TMDb answer into rows of the store and ties them to a Movie or a
// Season. Genres, companies, countries and languages pass through saveListed, which reads the
// known rows with one fetch and inserts the others. Cast and crew first call loadPersons for the
// list, then getPerson for each entry; both share _persons, so a person met in the cast is reused
// for the crew. Job rows are shared in the same way through currentJobs. Entries past the limit or
// without usable data are left out, and the rest of the list is still stored.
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
    // A null movie stands for a list that belongs to a season; the log line then carries no TMDb
    // id.
    const QString of = movie ? QStringLiteral("of TMDb title %1").arg(movie->moviedb_id().value_or(0))
                             : QStringLiteral("of a season");
    qCWarning(lcScanning).noquote() << "Skipped" << skipped << list << "entries without a valid id or name"
                                    << of;
}

// How many entries of a TMDb list one answer may add: the first maxListEntries; the rest is
// skipped, with one log line.
qsizetype entriesToRead(const QJsonArray &list, const char *what, Movie *movie)
{
    // Callers with a loading step use the returned count there and again in their loop, so both
    // passes cover the same entries.
    if (list.size() <= tmdb::maxListEntries)
        return list.size();
    const QString of = movie ? QStringLiteral("of TMDb title %1").arg(movie->moviedb_id().value_or(0))
                             : QStringLiteral("of a season");
    qCWarning(lcScanning).noquote() << "Skipped" << list.size() - tmdb::maxListEntries << what
                                    << "entries past the first" << tmdb::maxListEntries << of;
    return tmdb::maxListEntries;
}

// Each element of a TMDb list ("genres", "production_companies", ...) names a row by its key
// (a decimal TMDb "id", or an ISO code under the key's own name): the row is found again or made
// with the element's name, and linked to the title once.
template <class T>
void saveListed(store::Context *ctx, const QJsonArray &list, const QString &key, Movie *movie,
                QList<T *> (Movie::*linked)() const, void (Movie::*link)(T *), const char *what)
{
    // Counts entries without a key or, where a row must be made, without a name. Those cut off by
    // entriesToRead have their own log line and are not counted here.
    int skipped = 0;
    const qsizetype count = entriesToRead(list, what, movie);
    QStringList codes;
    codes.reserve(count);
    QVariantList wanted;
    for (qsizetype i = 0; i < count; ++i) {
        const QJsonValue keyValue = list.at(i).toObject().value(key);
        QString code;
        // An id becomes decimal text, so 28 turns into "28"; ids and ISO codes can then share one
        // string-keyed lookup.
        if (key == QLatin1String("id")) {
            if (const std::optional<qint64> id = tmdb::readId(keyValue))
                code = QString::number(*id);
        } else {
            code = tmdb::readCode(keyValue).value_or(QString());
        }
        // An empty code is appended too, so that codes.at(i) still belongs to list.at(i) in the
        // second loop.
        codes.append(code);
        if (!code.isEmpty())
            wanted.append(code);
    }
    // The rows of every key with one fetch (each fetch also reads the context's unsaved rows).
    QHash<QString, T *> rows;
    if (!wanted.isEmpty()) {
        store::FetchRequest request(T::entityName());
        // QVariant(wanted) wraps the whole list as a single argument for the single %@ in the
        // format.
        request.predicate = store::Predicate::format(key + QLatin1String(" IN %@"), {QVariant(wanted)});
        for (T *row : ctx->fetch<T>(request)) {
            // The reference keeps the first row fetched for a key; a further row with the same key
            // is ignored.
            T *&first = rows[row->value(key).toString()];
            if (!first)
                first = row;
        }
    }
    // The links are read once, before the loop, and isLinked is then kept up by hand. For the ids
    // 28, 12, 28 the third entry finds the first one's row in rows and its link in isLinked, so
    // nothing is inserted or linked twice.
    const QList<T *> linkedRows = (movie->*linked)();
    QSet<T *> isLinked(linkedRows.begin(), linkedRows.end());
    for (qsizetype i = 0; i < count; ++i) {
        const QString &code = codes.at(i);
        if (code.isEmpty()) {
            ++skipped;
            continue;
        }
        // row refers into the hash, so a row inserted below is remembered for later entries of the
        // same code. If this entry has no name the null stays, and a later entry with the same
        // code and a name can still make the row.
        T *&row = rows[code];
        if (!row) {
            // The name matters only when the row must be made: a stored row keeps its name, and an
            // entry without one still links to it.
            const std::optional<QString> name =
                tmdb::readTitle(list.at(i).toObject().value(QLatin1String("name")), u"name");
            if (!name) {
                ++skipped;
                continue;
            }
            row = ctx->insert<T>();
            row->setValue(key, code);
            row->setValue(QStringLiteral("name"), *name);
        }
        if (!isLinked.contains(row)) {
            (movie->*link)(row);
            isLinked.insert(row);
        }
    }
    logSkipped(skipped, what, movie);
}

} // namespace

// Fills _persons for a whole list ahead of getPerson, which would otherwise fetch the people one
// by one. Ids already in the hash are not asked for again, whether they have a row or not.
void QRVCollectDataMatching::loadPersons(const QJsonArray &list, qsizetype count)
{
    QVariantList wanted;
    for (qsizetype i = 0; i < count; ++i) {
        const std::optional<qint64> id = tmdb::readId(list.at(i).toObject().value(QLatin1String("id")));
        if (id && !_persons.contains(*id)) {
            // The null means "asked for, not in the store". It keeps an id listed twice from
            // entering wanted twice, and where the fetch below finds no row it stays and tells
            // getPerson to insert without another fetch.
            _persons.insert(*id, nullptr);
            wanted.append(*id);
        }
    }
    if (wanted.isEmpty())
        return;
    store::FetchRequest request(Person::entityName());
    request.predicate = store::Predicate::format(QStringLiteral("id IN %@"), {QVariant(wanted)});
    for (Person *person : managedObjectContext()->fetch<Person>(request)) {
        Person *&first = _persons[person->id().value_or(0)];
        if (!first)
            first = person;
    }
}

// Returns null when the entry has no valid id, or when a new person has no usable name. _persons
// gives three cases: a pointer is returned as it is, a null goes straight to the insert, and a
// missing id is fetched first. A person found is not updated from the entry; name and profile path
// are written only on insert.
Person *QRVCollectDataMatching::getPerson(const QJsonObject &entry)
{
    const std::optional<qint64> validId = tmdb::readId(entry.value(QLatin1String("id")));
    if (!validId)
        return nullptr;
    const qint64 id = *validId;
    store::Context *ctx = managedObjectContext();
    const auto known = _persons.constFind(id);
    if (known != _persons.cend() && *known)
        return *known;
    if (known == _persons.cend()) {
        // An id no list load asked for.
        personsRequest.predicate = store::Predicate::format(QStringLiteral("id==%ld"), {id});
        personsRequest.fetchLimit = 1;
        const QList<Person *> found = ctx->fetch<Person>(personsRequest);
        if (!found.isEmpty())
            return _persons[id] = found.first();
    }
    // Checked before the insert, so that no nameless Person is left in the context. _persons is
    // not changed on this way out, so a later entry with the same id and a name can still make the
    // person.
    const std::optional<QString> name = tmdb::readTitle(entry.value(QLatin1String("name")), u"name");
    if (!name)
        return nullptr;
    auto *person = ctx->insert<Person>();
    person->setId(id);
    if (const std::optional<QString> profile =
            tmdb::readImagePath(entry.value(QLatin1String("profile_path"))))
        person->setProfile_path(*profile);
    person->setName(name->trimmed());
    // Without this the next credit of the same person would find no pointer here and could insert
    // a second Person.
    _persons[id] = person;
    return person;
}

// Maps case-folded names to Job rows, read from the store on the first call and kept for later
// ones. The hash is returned by reference because storeCrewEntry adds the jobs it makes; in a copy
// they would be lost and inserted again.
QHash<QString, Job *> &QRVCollectDataMatching::currentJobs()
{
    if (!_currentJobsLoaded) {
        for (Job *job : managedObjectContext()->fetch<Job>(store::FetchRequest(Job::entityName()))) {
            Job *&first = _currentJobs[job->name().toCaseFolded()];
            if (!first) // the first of names equal but for case
                first = job;
        }
        _currentJobsLoaded = true;
    }
    return _currentJobs;
}

namespace {

// Tells storeCast where its rows belong: to the season when that is set, otherwise to the movie.
// Callers fill one of the two pointers and leave the other null.
struct CastTarget {
    Season *season = nullptr;
    Movie *movie = nullptr;
    bool guest = false;
};

} // namespace

// Does the work of both saveCastData overloads. getPerson comes in as a member pointer formed
// inside those members, so this free function can call it whatever its access in the class.
// Earlier Cast rows are not looked for, so a second run with the same credits would double the
// cast.
static void storeCast(QRVCollectDataMatching *op, store::Context *ctx, const QJsonArray &list,
                      const CastTarget &target,
                      Person *(QRVCollectDataMatching::*getPerson)(const QJsonObject &))
{
    // The largest billing order whose stored code still fits the 32-bit column.
    constexpr qint64 maxOrder = (qint64(INT_MAX) - 55) / 256;
    int skipped = 0;
    const qsizetype count = entriesToRead(list, "cast", target.movie);
    op->loadPersons(list, count);
    for (qsizetype i = 0; i < count; ++i) {
        const QJsonObject entry = list.at(i).toObject();
        Person *person = (op->*getPerson)(entry);
        if (!person) {
            ++skipped;
            continue;
        }
        // Inserted only once the person is known, so a skipped entry leaves no Cast row behind.
        auto *cast = ctx->insert<Cast>();
        // maxOrder comes to 8388607: 8388607 * 256 + 55 is 2147483447 and fits, while 8388608 *
        // 256 is 2147483648, one above INT_MAX. An entry whose order cannot be read is not
        // skipped; its Cast stores 0.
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

// showModus chooses both the list, "guest_stars" instead of "cast", and the guest mark on the rows
// made from it.
void QRVCollectDataMatching::saveCastData(const QJsonObject &data, Movie *movie, bool showModus)
{
    const QJsonArray list = data.value(QLatin1String(showModus ? "guest_stars" : "cast")).toArray();
    storeCast(this, managedObjectContext(), list, {nullptr, movie, showModus},
              &QRVCollectDataMatching::getPerson);
}

// Makes one Crew row with its person and job, or returns null when either is unusable. The job
// name is checked before getPerson and the Job row made after it, so a refused entry leaves
// neither a new Person nor a new Job. The row returned belongs to no title yet: the caller must
// set its season or movie.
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
    // A new job name gets a null slot here, which the insert below fills through the reference, so
    // the next entry with that job finds it.
    Job *&job = currentJobs()[jobName.toCaseFolded()];
    if (!job) {
        job = ctx->insert<Job>();
        job->setName(jobName);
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
    const QJsonArray list = credits.value(QLatin1String("crew")).toArray();
    const qsizetype count = entriesToRead(list, "crew", nullptr);
    loadPersons(list, count);
    for (qsizetype i = 0; i < count; ++i) {
        if (Crew *crew = storeCrewEntry(list.at(i).toObject()))
            crew->setCrew_season(season);
        else
            ++skipped;
    }
    logSkipped(skipped, "crew", nullptr);
}

void QRVCollectDataMatching::saveCrewData(const QJsonObject &data, Movie *movie, bool)
{
    int skipped = 0;
    const QJsonArray list = data.value(QLatin1String("crew")).toArray();
    const qsizetype count = entriesToRead(list, "crew", movie);
    loadPersons(list, count);
    for (qsizetype i = 0; i < count; ++i) {
        Crew *crew = storeCrewEntry(list.at(i).toObject());
        if (!crew) {
            ++skipped;
            continue;
        }
        crew->setCrew_movie(movie);
        // Each director in the list overwrites the one before, so with two of them the later one
        // stays on the movie. Without a director entry both fields keep their values. The
        // comparison ignores case because the Job row may have been stored under another spelling
        // of the same name.
        if (crew->crew_job()->name().compare(QLatin1String("director"), Qt::CaseInsensitive) == 0) {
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

// Since this key is not "id", saveListed reads it as a code and uses iso_3166_1 both as the JSON
// key and as the row's field.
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

// Here the elements are bare codes, not objects, so there is no name to make a Country from: only
// countries already stored are linked, and other codes are passed over without being counted.
void QRVCollectDataMatching::saveEpisodeCountries(const QJsonArray &codes, Movie *episode)
{
    store::Context *ctx = managedObjectContext();
    const qsizetype count = entriesToRead(codes, "country", episode);
    for (qsizetype i = 0; i < count; ++i) {
        const QString code = tmdb::readCode(codes.at(i)).value_or(QString());
        if (code.isEmpty())
            continue;
        Country *country = firstMatching<Country>(ctx, QStringLiteral("iso_3166_1==%@"), code);
        if (!country)
            continue;
        bool linked = false;
        // Compared by code against the episode's links, read again for each entry, so a country
        // linked before is not added again.
        for (const Country *existing : episode->movie_countries())
            linked = linked || existing->iso_3166_1() == code;
        if (!linked)
            episode->addMovie_countriesObject(country);
    }
}
