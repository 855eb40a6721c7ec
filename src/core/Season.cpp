/*
 * Gives a season typed access to values the base class holds under string names. Each getter asks
 * for one name and its setter writes the same name, so the class keeps no copy of its own. A null
 * string or date is turned into an invalid QVariant before it is written, and optional numbers go
 * through store::nilOr. Relationships take the same route: the show is a single pointer, while
 * movies, casts, crews and images are lists changed one object at a time.
 */
#include "core/Season.h"

#include "core/Cast.h"
#include "core/Crew.h"
#include "core/Image.h"
#include "core/Movie.h"
#include "core/Show.h"

// Accessors keep the store's attribute and relationship names.

QString Season::id() const
{
    return stringValue("id");
}

void Season::setId(const QString &v)
{
    // The null test keeps "no id" apart from an empty id: QString() writes an invalid QVariant,
    // but QString("") is not null and is written as a string. Without the test, QVariant(v) would
    // be a valid variant holding a null string.
    setValue(QStringLiteral("id"), v.isNull() ? QVariant() : QVariant(v));
}

std::optional<qint64> Season::number() const
{
    // The optional keeps a season numbered 0 apart from one without a number, so test has_value()
    // and not the value.
    return intValue("number");
}

void Season::setNumber(std::optional<qint64> v)
{
    setValue(QStringLiteral("number"), store::nilOr(v));
}

QString Season::title() const
{
    return stringValue("title");
}

void Season::setTitle(const QString &v)
{
    setValue(QStringLiteral("title"), v.isNull() ? QVariant() : QVariant(v));
}

QString Season::overview() const
{
    return stringValue("overview");
}

void Season::setOverview(const QString &v)
{
    setValue(QStringLiteral("overview"), v.isNull() ? QVariant() : QVariant(v));
}

QDateTime Season::air_date() const
{
    return dateValue("air_date");
}

void Season::setAir_date(const QDateTime &v)
{
    // Only a QDateTime with neither date nor time is null; an invalid one that is not null is
    // still written.
    setValue(QStringLiteral("air_date"), v.isNull() ? QVariant() : QVariant(v));
}

QString Season::poster() const
{
    return stringValue("poster");
}

void Season::setPoster(const QString &v)
{
    setValue(QStringLiteral("poster"), v.isNull() ? QVariant() : QVariant(v));
}

QString Season::banner() const
{
    return stringValue("banner");
}

void Season::setBanner(const QString &v)
{
    setValue(QStringLiteral("banner"), v.isNull() ? QVariant() : QVariant(v));
}

QString Season::background() const
{
    return stringValue("background");
}

void Season::setBackground(const QString &v)
{
    setValue(QStringLiteral("background"), v.isNull() ? QVariant() : QVariant(v));
}

Show *Season::season_show() const
{
    return related<Show>("season_show");
}

void Season::setSeason_show(Show *o)
{
    setToOne(QStringLiteral("season_show"), o);
}

QList<Movie *> Season::season_movies() const
{
    return relatedSet<Movie>("season_movies");
}

void Season::addSeason_moviesObject(Movie *o)
{
    // The name is plain text, so a spelling that differs from the one in season_movies() would
    // still compile.
    addToMany(QStringLiteral("season_movies"), o);
}

void Season::removeSeason_moviesObject(Movie *o)
{
    removeToMany(QStringLiteral("season_movies"), o);
}

QList<Cast *> Season::season_casts() const
{
    return relatedSet<Cast>("season_casts");
}

void Season::addSeason_castsObject(Cast *o)
{
    addToMany(QStringLiteral("season_casts"), o);
}

void Season::removeSeason_castsObject(Cast *o)
{
    removeToMany(QStringLiteral("season_casts"), o);
}

QList<Crew *> Season::season_crews() const
{
    return relatedSet<Crew>("season_crews");
}

void Season::addSeason_crewsObject(Crew *o)
{
    addToMany(QStringLiteral("season_crews"), o);
}

void Season::removeSeason_crewsObject(Crew *o)
{
    removeToMany(QStringLiteral("season_crews"), o);
}

QList<Image *> Season::season_images() const
{
    return relatedSet<Image>("season_images");
}

void Season::addSeason_imagesObject(Image *o)
{
    addToMany(QStringLiteral("season_images"), o);
}

void Season::removeSeason_imagesObject(Image *o)
{
    removeToMany(QStringLiteral("season_images"), o);
}
