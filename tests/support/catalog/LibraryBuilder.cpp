/*
 * Derives a synthetic library from a few counts: the constructor lays out the list of relative
 * paths, writeFiles() creates them on disk and buildCatalog() inserts the matching rows. The
 * position in that list ties the three together, so the loops in the constructor and in
 * buildCatalog() must run in the same order. Names, numbers and credits come from index
 * arithmetic, not chance, so equal shapes give equal files and titles. Rows shared by all titles
 * are saved first, and later batches reach them by object id.
 */
#include "LibraryBuilder.h"

#include "CatalogBuilder.h"
#include "core/Entities.h"
#include "platform/Bookmark.h"
#include "store/Context.h"
#include "store/Coordinator.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QUrl>

#include <algorithm>

namespace testsupport {

namespace {

const char *const kJobs[] = {"Director", "Writer", "Producer", "Editor"};
// Counts of films and of shows per context. With the default shape ten shows make 10 * 4 * 50 =
// 2000 episodes, so both kinds of batch are about as large.
constexpr int kFilmBatch = 2000;
constexpr int kShowBatch = 10;

QString fileUrl(const QString &path)
{
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

template <class T> QList<store::ObjectID> idsOf(const QList<T *> &objects)
{
    QList<store::ObjectID> ids;
    for (T *o : objects)
        ids << o->objectID();
    return ids;
}

// The cast is unchecked, so T has to be the entity the id was taken from. The object belongs to
// the given context and must not be linked to rows of another one.
template <class T> T *in(store::Context *context, const store::ObjectID &id)
{
    return static_cast<T *>(context->objectWithID(id));
}

bool save(store::Context *context, const char *what, QString *error)
{
    store::StoreError failure;
    if (context->save(&failure))
        return true;
    if (error)
        *error = QStringLiteral("saving the %1 failed: %2").arg(QLatin1String(what), failure.description);
    return false;
}

} // namespace

LibraryBuilder::LibraryBuilder(const LibraryShape &shape) : m_shape(shape)
{
    m_files.reserve(shape.files());
    // Film 42 with 20 folders lands in folder 42 % 20 = 2 with the year 1950 + 42 = 1992; film 75
    // gets folder 15 and, as years wrap after 70, 1955. The max() keeps a folder count of 0 from
    // dividing by zero.
    for (int i = 0; i < shape.films; ++i)
        m_files << QStringLiteral("Films/Folder %1/%2 (%3).mkv")
                       .arg(i % std::max(1, shape.filmFolders), 3, 10, QLatin1Char('0'))
                       .arg(filmTitle(i))
                       .arg(1950 + i % 70);
    // Episodes follow the films, the episode number changing fastest. By default, show 7, season
    // 2, episode 5 sits at 2000 + 7 * 200 + 1 * 50 + 4 = 3454.
    for (int s = 0; s < shape.shows; ++s)
        for (int n = 1; n <= shape.seasons; ++n)
            for (int e = 1; e <= shape.episodes; ++e)
                m_files << QStringLiteral("Shows/%1/Season %2/%1 S%2E%3.mkv")
                               .arg(showTitle(s))
                               .arg(n, 2, 10, QLatin1Char('0'))
                               .arg(e, 2, 10, QLatin1Char('0'));
}

QString LibraryBuilder::fileName(int index) const
{
    const QString &relative = m_files.at(index);
    return relative.mid(relative.lastIndexOf(QLatin1Char('/')) + 1);
}

QString LibraryBuilder::filmTitle(int film)
{
    return QStringLiteral("Film %1").arg(film, 5, 10, QLatin1Char('0'));
}

QString LibraryBuilder::showTitle(int show)
{
    return QStringLiteral("Show %1").arg(show, 3, 10, QLatin1Char('0'));
}

bool LibraryBuilder::writeFiles(const QString &folder) const
{
    // Parents already made, so that mkpath() runs once a folder and not once a file.
    QSet<QString> folders;
    for (const QString &relative : m_files) {
        const QString path = folder + QLatin1Char('/') + relative;
        const QString parent = path.left(path.lastIndexOf(QLatin1Char('/')));
        if (!folders.contains(parent)) {
            if (!QDir().mkpath(parent))
                return false;
            folders.insert(parent);
        }
        QFile f(path);
        // WriteOnly truncates, so an existing file of that name ends up empty too. The first
        // failure stops the loop and leaves the earlier files in place.
        if (!f.open(QIODevice::WriteOnly))
            return false;
    }
    return true;
}

// The folder should be the one given to writeFiles(), since the file URLs are built from it. Each
// batch is saved on its own, so after a failure the batches before it stay in the store.
bool LibraryBuilder::buildCatalog(store::Coordinator *coordinator, const QString &folder,
                                  QString *error) const
{
    const LibraryShape &shape = m_shape;
    store::ObjectID location;
    QList<store::ObjectID> genres, countries, companies, people, jobs;
    {
        store::Context context(store::Context::MainQueue, coordinator);
        CatalogBuilder b(&context);
        Location *l = b.location(QStringLiteral("Library"));
        l->setOriginal_name(QStringLiteral("Library"));
        l->setPath(QDir::cleanPath(folder));
        l->setAbsolute(fileUrl(QDir::cleanPath(folder) + QLatin1Char('/')));
        l->setBookmark(Bookmark::create(folder));
        l->setCreated(QDateTime(QDate(2020, 1, 1), QTime(12, 0), Qt::UTC));
        QList<Genre *> g;
        for (int i = 0; i < shape.genres; ++i)
            g << b.genre(QStringLiteral("Genre %1").arg(i, 2, 10, QLatin1Char('0')), QString::number(i + 1));
        QList<Country *> k;
        // Two letters counted in base 26: 0 is "AA", 25 is "AZ", 27 is "BB". The codes repeat from
        // 676 on.
        for (int i = 0; i < shape.countries; ++i)
            k << b.country(QString(QChar(u'A' + i / 26 % 26)) + QChar(u'A' + i % 26),
                           QStringLiteral("Country %1").arg(i, 2, 10, QLatin1Char('0')));
        QList<Company *> c;
        for (int i = 0; i < shape.companies; ++i)
            c << b.company(QString::number(900000 + i),
                           QStringLiteral("Studio %1").arg(i, 3, 10, QLatin1Char('0')));
        QList<Person *> p;
        for (int i = 0; i < shape.people; ++i)
            p << b.person(20000000 + i, QStringLiteral("Person %1").arg(i, 6, 10, QLatin1Char('0')));
        QList<Job *> j;
        for (const char *job : kJobs)
            j << b.job(QString::fromLatin1(job));
        if (!save(&context, "people", error))
            return false;
        location = l->objectID();
        genres = idsOf(g);
        countries = idsOf(k);
        companies = idsOf(c);
        people = idsOf(p);
        jobs = idsOf(j);
    }
    // Wraps any non-negative number onto the people. The list must not be empty, or the modulo
    // divides by zero, so every caller tests for that first.
    const auto person = [&](store::Context *context, qint64 n) {
        return in<Person>(context, people[int(n % people.size())]);
    };
    // Links an existing Job by id. CatalogBuilder::crew() would not do here: its job cache starts
    // empty in each batch's new builder, so it would insert the same jobs again for every batch. A
    // title takes precedence over the season.
    const auto crew = [&](CatalogBuilder &b, qint64 n, int job, Movie *title, Season *season) {
        auto *c = b.insert<Crew>();
        c->setCrew_person(person(b.context(), n));
        if (title)
            c->setCrew_movie(title);
        else
            c->setCrew_season(season);
        c->setCrew_job(in<Job>(b.context(), jobs[job % jobs.size()]));
    };
    // The index must be the title's place in m_files, as both the name and the URL come from
    // there. The location is linked twice, to the file and to the title itself.
    const auto addFile = [&](CatalogBuilder &b, int index, Movie *title, Location *l) {
        File *f = b.file(fileName(index), title, l);
        f->setPath(fileUrl(QDir::cleanPath(folder) + QLatin1Char('/') + m_files.at(index)));
        f->setSize(0);
        f->setGeneralAudioCount(1); // read already: a rescan does not read it again
        f->setCreated(QDateTime(QDate(2020, 1, 1), QTime(12, 0), Qt::UTC));
        title->addMovie_locationsObject(l);
    };

    for (int from = 0; from < shape.films; from += kFilmBatch) {
        store::Context context(store::Context::MainQueue, coordinator);
        CatalogBuilder b(&context);
        Location *l = in<Location>(&context, location);
        for (int i = from; i < std::min(from + kFilmBatch, shape.films); ++i) {
            Movie *m = b.movie(filmTitle(i));
            m->setMoviedb_id(5000000 + i);
            // Ratings run from 1.0 to 9.9 in steps of 0.1 and repeat every 90 films; film 42 gets
            // 5.2.
            m->setRating((i % 90) / 10.0 + 1);
            m->setLength(80 + i % 100);
            // Days stop at 28, so the date is valid in every month, February included.
            m->setReleased(QDateTime(QDate(1950 + i % 70, 1 + i % 12, 1 + i % 28), QTime(12, 0), Qt::UTC));
            // Splits the films in three: film 0 keeps its progress unset, film 1 gets 100, film 41
            // gets 41. The last group can also get an explicit 0, as film 200 does.
            if (i % 3 == 1)
                m->setTrakt_progress(100);
            else if (i % 3 == 2)
                m->setTrakt_progress(i % 100);
            if (!genres.isEmpty())
                m->addMovie_genresObject(in<Genre>(&context, genres[i % genres.size()]));
            if (!countries.isEmpty())
                m->addMovie_countriesObject(in<Country>(&context, countries[i % countries.size()]));
            if (!companies.isEmpty())
                m->addMovie_companiesObject(in<Company>(&context, companies[i % companies.size()]));
            addFile(b, i, m, l);
            if (people.isEmpty())
                continue;
            // The stride spreads the credits over the people: film 0 with 3000 people gets numbers
            // 0, 1001, 2002, 3, 1004 and 2005. A small crowd can put one person in the same film
            // twice. The qint64 keeps the products from overflowing an int.
            for (int k = 0; k < 6; ++k)
                b.cast(person(&context, qint64(i) * 7 + k * 4001), m, k);
            for (int k = 0; k < 3; ++k)
                crew(b, qint64(i) * 3 + k * 9001 + 17, k, m, nullptr);
        }
        if (!save(&context, "films", error))
            return false;
    }

    // Runs on across shows and batches without a reset, in step with the episode part of m_files.
    int index = shape.films;
    for (int from = 0; from < shape.shows; from += kShowBatch) {
        store::Context context(store::Context::MainQueue, coordinator);
        CatalogBuilder b(&context);
        Location *l = in<Location>(&context, location);
        for (int s = from; s < std::min(from + kShowBatch, shape.shows); ++s) {
            Show *show = b.show(showTitle(s));
            // Replaces the generated id with a predictable one, from which the season ids are
            // formed: season 2 of show 3 is "7000003-2".
            show->setId(QString::number(7000000 + s));
            show->setClean_title(show->title());
            show->setRating((s % 90) / 10.0 + 1);
            for (int n = 1; n <= shape.seasons; ++n) {
                Season *season = b.season(show, n, QStringLiteral("%1-%2").arg(7000000 + s).arg(n));
                for (int k = 0; k < 5 && !people.isEmpty(); ++k)
                    b.cast(person(&context, qint64(s) * 13 + k * 3001 + 5), season, k);
                for (int k = 0; k < 2 && !people.isEmpty(); ++k)
                    crew(b, qint64(s) * 11 + k * 7001 + 3, k, nullptr, season);
                for (int e = 1; e <= shape.episodes; ++e, ++index) {
                    Movie *m = b.episode(season, e, QStringLiteral("Episode %1").arg(e));
                    m->setRating((index % 90) / 10.0 + 1);
                    if (index % 3 == 1)
                        m->setTrakt_progress(100);
                    addFile(b, index, m, l);
                    if (!people.isEmpty())
                        b.cast(person(&context, qint64(index) * 5 + 11), m, 0)->setGuest(1);
                }
            }
        }
        if (!save(&context, "shows", error))
            return false;
    }
    return true;
}

} // namespace testsupport
