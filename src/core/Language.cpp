/*
 * Reads and writes a language's code, name and movies in the store by name, keeping no copy in the
 * object.
 */
#include "core/Language.h"

#include "core/Movie.h"

// Accessors keep the store's attribute and relationship names.

QString Language::iso_639_1() const
{
    return stringValue("iso_639_1");
}

void Language::setIso_639_1(const QString &v)
{
    // ISO 639-1 codes have two letters, such as "en"; the value is stored without checking this.
    // Null clears it.
    setValue(QStringLiteral("iso_639_1"), v.isNull() ? QVariant() : QVariant(v));
}

QString Language::name() const
{
    return stringValue("name");
}

void Language::setName(const QString &v)
{
    setValue(QStringLiteral("name"), v.isNull() ? QVariant() : QVariant(v));
}

QList<Movie *> Language::language_movies() const
{
    return relatedSet<Movie>("language_movies");
}

void Language::addLanguage_moviesObject(Movie *o)
{
    addToMany(QStringLiteral("language_movies"), o);
}

void Language::removeLanguage_moviesObject(Movie *o)
{
    removeToMany(QStringLiteral("language_movies"), o);
}
