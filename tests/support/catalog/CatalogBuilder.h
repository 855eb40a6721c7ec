#pragma once

// The tests' one way to fill a catalog. CatalogBuilder inserts rows into a context the way the
// scan leaves them (a text id on every row that has one, the relationships set from the owning
// side); the test sets the rest with the entities' own setters. TestCatalog adds a store of its
// own: a coordinator over a new store file in the test's home and its main context.

#include "core/Entities.h"
#include "store/Context.h"
#include "store/FetchRequest.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace store {
class Coordinator;
} // namespace store

namespace testsupport {

class TempHome;

class CatalogBuilder {
public:
    explicit CatalogBuilder(store::Context *context = nullptr) : m_context(context) {}

    store::Context *context() const { return m_context; }
    template <class T> T *insert() { return m_context->insert<T>(); }
    // The rows of T that match `predicate` (a predicate format with `args`; empty: every row).
    template <class T>
    QList<T *> all(const QString &predicate = QString(), const QVariantList &args = {}) const
    {
        store::FetchRequest request(T::entityName());
        if (!predicate.isEmpty())
            request.predicate = store::Predicate::format(predicate, args);
        return m_context->fetch<T>(request);
    }

    // A film: a new id and its title.
    Movie *movie(const QString &title);
    // A show: a new id and its title.
    Show *show(const QString &title);
    // A season of `show`: a new id (or `id`) and its number.
    Season *season(Show *show, qint64 number, const QString &id = QString());
    // An episode: a title with its number in `season`.
    Movie *episode(Season *season, qint64 number, const QString &title);
    // A file named `name` of `movie` (none: unmatched) in `location` (none: no location).
    File *file(const QString &name, Movie *movie = nullptr, Location *location = nullptr);
    // A location: a new id and its name.
    Location *location(const QString &name);
    Person *person(qint64 id, const QString &name);
    // A credit of `person` for a title: a Movie (film or episode) or a Season.
    Cast *cast(Person *person, store::ManagedObject *title, std::optional<qint64> order = std::nullopt);
    // A crew credit under the job named `job`: one Job row a name.
    Crew *crew(Person *person, store::ManagedObject *title, const QString &job);
    Job *job(const QString &name);
    Company *company(const QString &id, const QString &name, const QList<Movie *> &movies = {});
    Genre *genre(const QString &name, const QString &id = QString());
    Country *country(const QString &iso, const QString &name);
    // A picture of a Movie, Season, Show or Person, of TMDb's `type` (0 poster, 1 backdrop, 2 still
    // or profile).
    Image *image(store::ManagedObject *owner, const QString &path, qint64 type);

    static QString newId();

protected:
    store::Context *m_context = nullptr;
    QHash<QString, Job *> m_jobs; // by name
};

class TestCatalog : public CatalogBuilder {
public:
    TestCatalog();
    ~TestCatalog();
    TestCatalog(const TestCatalog &) = delete;
    TestCatalog &operator=(const TestCatalog &) = delete;

    // Opens the store at `path` (made when missing) with a new main-queue context; false, with
    // error() saying why, when the store cannot be added.
    bool open(const QString &path);
    // Opens a new store file named "<prefix>-<unique>.db3" in the home folder.
    bool openIn(const TempHome &home, const QString &prefix = QStringLiteral("catalog"));
    // Lets go of the context, then the coordinator (and so the store file).
    void close();

    bool isOpen() const { return m_context != nullptr; }
    store::Coordinator *coordinator() const { return m_coordinator.get(); }
    QString path() const { return m_path; }
    // Saves the main context; false, with error() saying why, when the save fails.
    bool save();
    QString error() const { return m_error; }

private:
    std::unique_ptr<store::Coordinator> m_coordinator;
    std::unique_ptr<store::Context> m_ownedContext;
    QString m_path;
    QString m_error;
};

} // namespace testsupport
