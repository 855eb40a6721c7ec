/*
 * Maps the accessors of Person onto named values in the store::ManagedObject base, which holds the
 * data. Attributes are read through a helper for their type and written with setValue; cast, crew
 * and image links go through relatedSet, addToMany and removeToMany. Each name is repeated in the
 * getter and the setters, and a misspelt one still compiles.
 */
#include "core/Person.h"

#include "core/Cast.h"
#include "core/Crew.h"
#include "core/Image.h"

// Accessors keep the store's attribute and relationship names.

std::optional<qint64> Person::id() const
{
    // An integer that may be missing, where Movie's id is text: code that handles both kinds of
    // object cannot share one id type.
    return intValue("id");
}

void Person::setId(std::optional<qint64> v)
{
    setValue(QStringLiteral("id"), store::nilOr(v));
}

QString Person::name() const
{
    return stringValue("name");
}

void Person::setName(const QString &v)
{
    // Only a null string becomes the invalid QVariant; an empty one is kept as a value, here and
    // in the other string setters.
    setValue(QStringLiteral("name"), v.isNull() ? QVariant() : QVariant(v));
}

QString Person::profile_path() const
{
    return stringValue("profile_path");
}

void Person::setProfile_path(const QString &v)
{
    setValue(QStringLiteral("profile_path"), v.isNull() ? QVariant() : QVariant(v));
}

QString Person::biography() const
{
    return stringValue("biography");
}

void Person::setBiography(const QString &v)
{
    setValue(QStringLiteral("biography"), v.isNull() ? QVariant() : QVariant(v));
}

QDateTime Person::birthday() const
{
    return dateValue("birthday");
}

void Person::setBirthday(const QDateTime &v)
{
    setValue(QStringLiteral("birthday"), v.isNull() ? QVariant() : QVariant(v));
}

QDateTime Person::deathday() const
{
    return dateValue("deathday");
}

void Person::setDeathday(const QDateTime &v)
{
    // A default QDateTime is null and goes in as no value, which is how to record that there is no
    // date of death.
    setValue(QStringLiteral("deathday"), v.isNull() ? QVariant() : QVariant(v));
}

QString Person::place_of_birth() const
{
    return stringValue("place_of_birth");
}

void Person::setPlace_of_birth(const QString &v)
{
    setValue(QStringLiteral("place_of_birth"), v.isNull() ? QVariant() : QVariant(v));
}

QString Person::also_known_as() const
{
    // One string and not a list: if it holds several names, joining and splitting them is the
    // caller's work.
    return stringValue("also_known_as");
}

void Person::setAlso_known_as(const QString &v)
{
    setValue(QStringLiteral("also_known_as"), v.isNull() ? QVariant() : QVariant(v));
}

QString Person::homepage() const
{
    return stringValue("homepage");
}

void Person::setHomepage(const QString &v)
{
    setValue(QStringLiteral("homepage"), v.isNull() ? QVariant() : QVariant(v));
}

QString Person::imdb_id() const
{
    return stringValue("imdb_id");
}

void Person::setImdb_id(const QString &v)
{
    setValue(QStringLiteral("imdb_id"), v.isNull() ? QVariant() : QVariant(v));
}

QList<Cast *> Person::person_casts() const
{
    // Leads to Cast objects, not to movies.
    return relatedSet<Cast>("person_casts");
}

void Person::addPerson_castsObject(Cast *o)
{
    addToMany(QStringLiteral("person_casts"), o);
}

void Person::removePerson_castsObject(Cast *o)
{
    removeToMany(QStringLiteral("person_casts"), o);
}

QList<Crew *> Person::person_crews() const
{
    return relatedSet<Crew>("person_crews");
}

void Person::addPerson_crewsObject(Crew *o)
{
    addToMany(QStringLiteral("person_crews"), o);
}

void Person::removePerson_crewsObject(Crew *o)
{
    removeToMany(QStringLiteral("person_crews"), o);
}

QList<Image *> Person::person_images() const
{
    return relatedSet<Image>("person_images");
}

void Person::addPerson_imagesObject(Image *o)
{
    addToMany(QStringLiteral("person_images"), o);
}

void Person::removePerson_imagesObject(Image *o)
{
    removeToMany(QStringLiteral("person_images"), o);
}
