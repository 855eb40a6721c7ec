/*
 * Inserts catalog rows into one context and links them through the entities' relationship setters,
 * leaving the saving to the caller. The builder only borrows its context, so the context must
 * outlive both the builder's use and the rows it returns. TestCatalog owns a coordinator and a
 * context, and points the inherited m_context at the latter, so the same insert methods work on
 * its own store. A successful open() has to come before any insert, fetch or save, because those
 * use m_context without a null check.
 */
#include "CatalogBuilder.h"

#include "core/CatalogModel.h"
#include "store/Context.h"
#include "store/Coordinator.h"
#include "tests/support/TempHome.h"

#include <QUuid>

namespace testsupport {

QString CatalogBuilder::newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

Movie *CatalogBuilder::movie(const QString &title)
{
    auto *m = insert<Movie>();
    m->setId(newId());
    m->setTitle(title);
    return m;
}

Show *CatalogBuilder::show(const QString &title)
{
    auto *s = insert<Show>();
    s->setId(newId());
    s->setTitle(title);
    return s;
}

Season *CatalogBuilder::season(Show *show, qint64 number, const QString &id)
{
    auto *s = insert<Season>();
    // An empty id means a generated one here, whereas genre() leaves the id unset in that case.
    s->setId(id.isEmpty() ? newId() : id);
    s->setNumber(number);
    if (show)
        s->setSeason_show(show);
    return s;
}

Movie *CatalogBuilder::episode(Season *season, qint64 number, const QString &title)
{
    Movie *m = movie(title);
    m->setEpisode_number(number);
    if (season)
        m->setMovie_season(season);
    return m;
}

File *CatalogBuilder::file(const QString &name, Movie *movie, Location *location)
{
    auto *f = insert<File>();
    f->setId(newId());
    f->setName(name);
    if (movie)
        f->setFile_movie(movie);
    if (location)
        f->setFile_location(location);
    return f;
}

Location *CatalogBuilder::location(const QString &name)
{
    auto *l = insert<Location>();
    l->setId(newId());
    l->setName(name);
    return l;
}

Person *CatalogBuilder::person(qint64 id, const QString &name)
{
    auto *p = insert<Person>();
    p->setId(id);
    p->setName(name);
    return p;
}

Cast *CatalogBuilder::cast(Person *person, store::ManagedObject *title, std::optional<qint64> order)
{
    auto *c = insert<Cast>();
    c->setCast_person(person);
    // The entity name picks the relationship, and anything that is not a Season is cast to Movie
    // unchecked. Pass only those two kinds, or null for a credit without a title.
    if (title && title->entityName() == Season::entityName())
        c->setCast_season(static_cast<Season *>(title));
    else if (title)
        c->setCast_movie(static_cast<Movie *>(title));
    // No order leaves the attribute untouched, which differs from passing 0.
    if (order)
        c->setOrder(order);
    return c;
}

Job *CatalogBuilder::job(const QString &name)
{
    // The reference points into the hash: a new name gives a null entry, and the assignment below
    // fills it in place. Nothing may add to m_jobs while the reference is held, as a rehash would
    // leave it dangling.
    Job *&j = m_jobs[name];
    if (!j) {
        j = insert<Job>();
        j->setName(name);
    }
    return j;
}

Crew *CatalogBuilder::crew(Person *person, store::ManagedObject *title, const QString &jobName)
{
    Job *j = job(jobName);
    auto *c = insert<Crew>();
    c->setCrew_person(person);
    c->setCrew_job(j);
    if (title && title->entityName() == Season::entityName())
        c->setCrew_season(static_cast<Season *>(title));
    else if (title)
        c->setCrew_movie(static_cast<Movie *>(title));
    return c;
}

Company *CatalogBuilder::company(const QString &id, const QString &name, const QList<Movie *> &movies)
{
    auto *c = insert<Company>();
    c->setId(id);
    c->setName(name);
    for (Movie *m : movies)
        c->addCompany_moviesObject(m);
    return c;
}

Genre *CatalogBuilder::genre(const QString &name, const QString &id)
{
    auto *g = insert<Genre>();
    if (!id.isEmpty())
        g->setId(id);
    g->setName(name);
    return g;
}

Country *CatalogBuilder::country(const QString &iso, const QString &name)
{
    auto *c = insert<Country>();
    c->setIso_3166_1(iso);
    c->setName(name);
    return c;
}

Image *CatalogBuilder::image(store::ManagedObject *owner, const QString &path, qint64 type)
{
    auto *image = insert<Image>();
    image->setFile_path(path);
    image->setType(type);
    // The owner is read at once, so it must not be null, unlike the title of cast() and crew().
    // The last branch takes every remaining entity for a Person.
    const QString entity = owner->entityName();
    if (entity == Movie::entityName())
        image->setImage_movie(static_cast<Movie *>(owner));
    else if (entity == Season::entityName())
        image->setImage_season(static_cast<Season *>(owner));
    else if (entity == Show::entityName())
        image->setImage_show(static_cast<Show *>(owner));
    else
        image->setImage_person(static_cast<Person *>(owner));
    return image;
}

TestCatalog::TestCatalog() = default;

TestCatalog::~TestCatalog()
{
    close();
}

bool TestCatalog::open(const QString &path)
{
    close();
    m_path = path;
    m_coordinator = std::make_unique<store::Coordinator>(catalogModel());
    store::StoreError error;
    // On failure m_context is still null from close(), so isOpen() answers false.
    if (!m_coordinator->addStore(path, &error)) {
        m_error = error.description;
        return false;
    }
    m_ownedContext = std::make_unique<store::Context>(store::Context::MainQueue, m_coordinator.get());
    m_context = m_ownedContext.get();
    return true;
}

bool TestCatalog::openIn(const TempHome &home, const QString &prefix)
{
    // The Id128 form is 32 hex digits without hyphens, so repeated calls with one prefix and one
    // home get separate files.
    return open(
        home.filePath(QStringLiteral("%1-%2.db3").arg(prefix, QUuid::createUuid().toString(QUuid::Id128))));
}

void TestCatalog::close()
{
    // m_context is just a view of m_ownedContext, and the cached jobs are rows of that context, so
    // both are cleared before it goes. A job kept past this point would be a dangling pointer in
    // the next store. The context is built over the coordinator and therefore goes first.
    m_context = nullptr;
    m_jobs.clear();
    m_ownedContext.reset();
    m_coordinator.reset();
}

bool TestCatalog::save()
{
    store::StoreError error;
    if (m_context->save(&error))
        return true;
    m_error = error.description;
    return false;
}

} // namespace testsupport
