/*
 * Gives a show typed access to values the base class holds under string names. Getters pick the
 * base reader that fits the type (string, integer, double or date), and setters write a QVariant
 * under the same name. Missing values are kept distinct from empty or zero ones: null strings and
 * dates become an invalid QVariant, and optional numbers pass through store::nilOr. Seasons and
 * images are to-many relationships, read as lists and changed one object at a time.
 */
#include "core/Show.h"

#include "core/Image.h"
#include "core/Season.h"

// Accessors keep the store's attribute and relationship names.

QString Show::id() const
{
    return stringValue("id");
}

void Show::setId(const QString &v)
{
    // A null string writes an invalid QVariant, while an empty but non-null string is written as
    // it is. The string setters below follow the same rule, so pass QString() to clear a value and
    // not "".
    setValue(QStringLiteral("id"), v.isNull() ? QVariant() : QVariant(v));
}

QString Show::title() const
{
    return stringValue("title");
}

void Show::setTitle(const QString &v)
{
    // Writes the title alone; clean_title and original_title are separate attributes, so a caller
    // that renames a show must set them itself.
    setValue(QStringLiteral("title"), v.isNull() ? QVariant() : QVariant(v));
}

QString Show::original_title() const
{
    return stringValue("original_title");
}

void Show::setOriginal_title(const QString &v)
{
    setValue(QStringLiteral("original_title"), v.isNull() ? QVariant() : QVariant(v));
}

QString Show::clean_title() const
{
    return stringValue("clean_title");
}

void Show::setClean_title(const QString &v)
{
    setValue(QStringLiteral("clean_title"), v.isNull() ? QVariant() : QVariant(v));
}

QString Show::overview() const
{
    return stringValue("overview");
}

void Show::setOverview(const QString &v)
{
    setValue(QStringLiteral("overview"), v.isNull() ? QVariant() : QVariant(v));
}

QString Show::homepage() const
{
    return stringValue("homepage");
}

void Show::setHomepage(const QString &v)
{
    setValue(QStringLiteral("homepage"), v.isNull() ? QVariant() : QVariant(v));
}

QString Show::imdb_id() const
{
    return stringValue("imdb_id");
}

void Show::setImdb_id(const QString &v)
{
    setValue(QStringLiteral("imdb_id"), v.isNull() ? QVariant() : QVariant(v));
}

std::optional<qint64> Show::tvdb_id() const
{
    // Read as an integer, unlike imdb_id, which is a string.
    return intValue("tvdb_id");
}

void Show::setTvdb_id(std::optional<qint64> v)
{
    // Pass std::nullopt for "no id"; 0 is a number like any other here.
    setValue(QStringLiteral("tvdb_id"), store::nilOr(v));
}

QDateTime Show::first_air_date() const
{
    return dateValue("first_air_date");
}

void Show::setFirst_air_date(const QDateTime &v)
{
    // A null date is written as an invalid QVariant, so that "no date" is not recorded as a valid
    // variant around a null QDateTime.
    setValue(QStringLiteral("first_air_date"), v.isNull() ? QVariant() : QVariant(v));
}

QDateTime Show::last_air_date() const
{
    return dateValue("last_air_date");
}

void Show::setLast_air_date(const QDateTime &v)
{
    setValue(QStringLiteral("last_air_date"), v.isNull() ? QVariant() : QVariant(v));
}

std::optional<qint64> Show::number_of_seasons() const
{
    // This is the stored figure, not a count of show_seasons(), so the two can differ: a show may
    // record 5 seasons while only 2 Season objects are linked.
    return intValue("number_of_seasons");
}

void Show::setNumber_of_seasons(std::optional<qint64> v)
{
    setValue(QStringLiteral("number_of_seasons"), store::nilOr(v));
}

std::optional<qint64> Show::number_of_episodes() const
{
    return intValue("number_of_episodes");
}

void Show::setNumber_of_episodes(std::optional<qint64> v)
{
    setValue(QStringLiteral("number_of_episodes"), store::nilOr(v));
}

std::optional<double> Show::rating() const
{
    // An empty optional means no rating, which differs from a rating of 0.0.
    return doubleValue("rating");
}

void Show::setRating(std::optional<double> v)
{
    setValue(QStringLiteral("rating"), store::nilOr(v));
}

std::optional<qint64> Show::votes() const
{
    return intValue("votes");
}

void Show::setVotes(std::optional<qint64> v)
{
    setValue(QStringLiteral("votes"), store::nilOr(v));
}

QString Show::poster() const
{
    return stringValue("poster");
}

void Show::setPoster(const QString &v)
{
    setValue(QStringLiteral("poster"), v.isNull() ? QVariant() : QVariant(v));
}

QString Show::backdrop() const
{
    return stringValue("backdrop");
}

void Show::setBackdrop(const QString &v)
{
    setValue(QStringLiteral("backdrop"), v.isNull() ? QVariant() : QVariant(v));
}

QString Show::banner() const
{
    return stringValue("banner");
}

void Show::setBanner(const QString &v)
{
    setValue(QStringLiteral("banner"), v.isNull() ? QVariant() : QVariant(v));
}

QString Show::background() const
{
    return stringValue("background");
}

void Show::setBackground(const QString &v)
{
    setValue(QStringLiteral("background"), v.isNull() ? QVariant() : QVariant(v));
}

QString Show::logo() const
{
    return stringValue("logo");
}

void Show::setLogo(const QString &v)
{
    setValue(QStringLiteral("logo"), v.isNull() ? QVariant() : QVariant(v));
}

QList<Season *> Show::show_seasons() const
{
    return relatedSet<Season>("show_seasons");
}

void Show::addShow_seasonsObject(Season *o)
{
    // Changes the relationship only; this method does not set number_of_seasons.
    addToMany(QStringLiteral("show_seasons"), o);
}

void Show::removeShow_seasonsObject(Season *o)
{
    // Takes the season out of the relationship; there is no call here to delete the Season object.
    removeToMany(QStringLiteral("show_seasons"), o);
}

QList<Image *> Show::show_images() const
{
    return relatedSet<Image>("show_images");
}

void Show::addShow_imagesObject(Image *o)
{
    addToMany(QStringLiteral("show_images"), o);
}

void Show::removeShow_imagesObject(Image *o)
{
    removeToMany(QStringLiteral("show_images"), o);
}
