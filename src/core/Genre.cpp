/*
 * Reads and writes a genre's attributes and its set of movies by name; a getter and its setter
 * must use the same name to reach the same value.
 */
#include "core/Genre.h"

#include "core/Movie.h"

// Accessors keep the store's attribute and relationship names.

QString Genre::id() const
{
    return stringValue("id");
}

void Genre::setId(const QString &v)
{
    // A null string is stored as no value, an empty but non-null one as text.
    setValue(QStringLiteral("id"), v.isNull() ? QVariant() : QVariant(v));
}

QString Genre::name() const
{
    return stringValue("name");
}

void Genre::setName(const QString &v)
{
    setValue(QStringLiteral("name"), v.isNull() ? QVariant() : QVariant(v));
}

// Three states: `if (genre->hide())` is also true for a stored false, so read the value itself.
std::optional<bool> Genre::hide() const
{
    return boolValue("hide");
}

void Genre::setHide(std::optional<bool> v)
{
    setValue(QStringLiteral("hide"), store::nilOr(v));
}

QList<Movie *> Genre::genre_movies() const
{
    return relatedSet<Movie>("genre_movies");
}

void Genre::addGenre_moviesObject(Movie *o)
{
    addToMany(QStringLiteral("genre_movies"), o);
}

void Genre::removeGenre_moviesObject(Movie *o)
{
    removeToMany(QStringLiteral("genre_movies"), o);
}
