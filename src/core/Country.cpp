/*
 * Reads and writes a country's code, name and hide flag, and its links to movies, as named values
 * of the managed object.
 */
#include "core/Country.h"

#include "core/Movie.h"

// Accessors keep the store's attribute and relationship names.

QString Country::iso_3166_1() const
{
    return stringValue("iso_3166_1");
}

void Country::setIso_3166_1(const QString &v)
{
    setValue(QStringLiteral("iso_3166_1"), v.isNull() ? QVariant() : QVariant(v));
}

QString Country::name() const
{
    return stringValue("name");
}

void Country::setName(const QString &v)
{
    setValue(QStringLiteral("name"), v.isNull() ? QVariant() : QVariant(v));
}

// Has three states: true, false and not set. Used directly in a condition the optional tests for
// presence, so a stored false counts as true; value_or(false) asks for the flag itself.
std::optional<bool> Country::hide() const
{
    return boolValue("hide");
}

void Country::setHide(std::optional<bool> v)
{
    setValue(QStringLiteral("hide"), store::nilOr(v));
}

QList<Movie *> Country::country_movies() const
{
    return relatedSet<Movie>("country_movies");
}

void Country::addCountry_moviesObject(Movie *o)
{
    addToMany(QStringLiteral("country_movies"), o);
}

void Country::removeCountry_moviesObject(Movie *o)
{
    removeToMany(QStringLiteral("country_movies"), o);
}
