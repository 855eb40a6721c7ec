/*
 * Turns the string-keyed values of a cast record into typed ones and links it to a person, a movie
 * and a season. The three links are set independently: setting the movie here neither clears nor
 * checks the season.
 */
#include "core/Cast.h"

#include "core/Movie.h"
#include "core/Person.h"
#include "core/Season.h"

// Accessors keep the store's attribute and relationship names.

QString Cast::character() const
{
    return stringValue("character");
}

void Cast::setCharacter(const QString &v)
{
    setValue(QStringLiteral("character"), v.isNull() ? QVariant() : QVariant(v));
}

std::optional<qint64> Cast::order() const
{
    return intValue("order");
}

void Cast::setOrder(std::optional<qint64> v)
{
    setValue(QStringLiteral("order"), store::nilOr(v));
}

std::optional<qint64> Cast::guest() const
{
    return intValue("guest");
}

// The value is an optional integer, not a bool, so unset and 0 remain distinct for callers.
void Cast::setGuest(std::optional<qint64> v)
{
    setValue(QStringLiteral("guest"), store::nilOr(v));
}

Person *Cast::cast_person() const
{
    return related<Person>("cast_person");
}

void Cast::setCast_person(Person *o)
{
    setToOne(QStringLiteral("cast_person"), o);
}

Movie *Cast::cast_movie() const
{
    return related<Movie>("cast_movie");
}

void Cast::setCast_movie(Movie *o)
{
    setToOne(QStringLiteral("cast_movie"), o);
}

Season *Cast::cast_season() const
{
    return related<Season>("cast_season");
}

void Cast::setCast_season(Season *o)
{
    setToOne(QStringLiteral("cast_season"), o);
}
