/*
 * Reads and writes a library location's attributes and its sets of files and movies in the store
 * by name. The path, absolute and bookmark values describe the same place for different readers,
 * and each setter changes just its own value, so code that moves a location has to update them
 * together.
 */
#include "core/Location.h"

#include "core/File.h"
#include "core/Movie.h"

// Accessors keep the store's attribute and relationship names.

QString Location::id() const
{
    return stringValue("id");
}

void Location::setId(const QString &v)
{
    setValue(QStringLiteral("id"), v.isNull() ? QVariant() : QVariant(v));
}

QString Location::name() const
{
    return stringValue("name");
}

void Location::setName(const QString &v)
{
    setValue(QStringLiteral("name"), v.isNull() ? QVariant() : QVariant(v));
}

QString Location::original_name() const
{
    return stringValue("original_name");
}

void Location::setOriginal_name(const QString &v)
{
    setValue(QStringLiteral("original_name"), v.isNull() ? QVariant() : QVariant(v));
}

QString Location::path() const
{
    return stringValue("path");
}

void Location::setPath(const QString &v)
{
    // FilePlaces compares this text with the files' paths and with the path in the bookmark.
    // Changing it alone makes catalogProblem() report a bookmark that still records the old
    // folder.
    setValue(QStringLiteral("path"), v.isNull() ? QVariant() : QVariant(v));
}

QString Location::absolute() const
{
    return stringValue("absolute");
}

void Location::setAbsolute(const QString &v)
{
    // File::cleanedPath() matches this as a plain text prefix of File::path(), so it must be
    // written in the same form, including any percent-encoding.
    setValue(QStringLiteral("absolute"), v.isNull() ? QVariant() : QVariant(v));
}

QString Location::disk() const
{
    return stringValue("disk");
}

void Location::setDisk(const QString &v)
{
    setValue(QStringLiteral("disk"), v.isNull() ? QVariant() : QVariant(v));
}

QDateTime Location::created() const
{
    return dateValue("created");
}

void Location::setCreated(const QDateTime &v)
{
    setValue(QStringLiteral("created"), v.isNull() ? QVariant() : QVariant(v));
}

QByteArray Location::bookmark() const
{
    return dataValue("bookmark");
}

void Location::setBookmark(const QByteArray &v)
{
    // Null bytes clear the bookmark. FilePlaces::bookmarkProblem() treats empty data as no
    // bookmark too.
    setValue(QStringLiteral("bookmark"), v.isNull() ? QVariant() : QVariant(v));
}

QList<File *> Location::location_files() const
{
    return relatedSet<File>("location_files");
}

void Location::addLocation_filesObject(File *o)
{
    addToMany(QStringLiteral("location_files"), o);
}

void Location::removeLocation_filesObject(File *o)
{
    removeToMany(QStringLiteral("location_files"), o);
}

QList<Movie *> Location::location_movies() const
{
    return relatedSet<Movie>("location_movies");
}

void Location::addLocation_moviesObject(Movie *o)
{
    // Touches only the movie set; the files of that movie have to be added through
    // addLocation_filesObject().
    addToMany(QStringLiteral("location_movies"), o);
}

void Location::removeLocation_moviesObject(Movie *o)
{
    removeToMany(QStringLiteral("location_movies"), o);
}
