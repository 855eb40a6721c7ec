/*
 * Passes an image's attributes and its four to-one links to the store by name. Numbers go through
 * store::nilOr() so that an absent one can be told from 0, and a null string is written as no
 * value.
 */
#include "core/Image.h"

#include "core/Movie.h"
#include "core/Person.h"
#include "core/Season.h"
#include "core/Show.h"

// Accessors keep the store's attribute and relationship names.

QString Image::file_path() const
{
    return stringValue("file_path");
}

void Image::setFile_path(const QString &v)
{
    // Only null clears the path; an empty, non-null string is written as a value.
    setValue(QStringLiteral("file_path"), v.isNull() ? QVariant() : QVariant(v));
}

std::optional<qint64> Image::width() const
{
    return intValue("width");
}

void Image::setWidth(std::optional<qint64> v)
{
    // Width and height are set separately and without a range check, so one can be present without
    // the other.
    setValue(QStringLiteral("width"), store::nilOr(v));
}

std::optional<qint64> Image::height() const
{
    return intValue("height");
}

void Image::setHeight(std::optional<qint64> v)
{
    setValue(QStringLiteral("height"), store::nilOr(v));
}

std::optional<qint64> Image::type() const
{
    return intValue("type");
}

void Image::setType(std::optional<qint64> v)
{
    setValue(QStringLiteral("type"), store::nilOr(v));
}

Movie *Image::image_movie() const
{
    return related<Movie>("image_movie");
}

void Image::setImage_movie(Movie *o)
{
    // Writes this one link and leaves the show, season and person links alone; moving an image to
    // another kind of owner takes a second call that clears the old link.
    setToOne(QStringLiteral("image_movie"), o);
}

Show *Image::image_show() const
{
    return related<Show>("image_show");
}

void Image::setImage_show(Show *o)
{
    setToOne(QStringLiteral("image_show"), o);
}

Season *Image::image_season() const
{
    return related<Season>("image_season");
}

void Image::setImage_season(Season *o)
{
    setToOne(QStringLiteral("image_season"), o);
}

Person *Image::image_person() const
{
    return related<Person>("image_person");
}

void Image::setImage_person(Person *o)
{
    setToOne(QStringLiteral("image_person"), o);
}
