/*
 * Reads and writes a movie list's attributes and its members in the store by name. Each setter
 * turns a null value into an invalid QVariant, which stands for no value.
 */
#include "core/List.h"

#include "core/Movie.h"

// Accessors keep the store's attribute and relationship names.

QString List::id() const
{
    return stringValue("id");
}

void List::setId(const QString &v)
{
    setValue(QStringLiteral("id"), v.isNull() ? QVariant() : QVariant(v));
}

QString List::name() const
{
    return stringValue("name");
}

void List::setName(const QString &v)
{
    setValue(QStringLiteral("name"), v.isNull() ? QVariant() : QVariant(v));
}

QString List::list_description() const
{
    return stringValue("list_description");
}

void List::setList_description(const QString &v)
{
    // An empty, non-null description is kept as text, so clearing the attribute takes a null
    // QString().
    setValue(QStringLiteral("list_description"), v.isNull() ? QVariant() : QVariant(v));
}

QString List::privacy() const
{
    return stringValue("privacy");
}

void List::setPrivacy(const QString &v)
{
    // Any text is accepted; no set of allowed values is enforced here.
    setValue(QStringLiteral("privacy"), v.isNull() ? QVariant() : QVariant(v));
}

QDateTime List::created() const
{
    return dateValue("created");
}

void List::setCreated(const QDateTime &v)
{
    // Tests isNull() rather than isValid(): a QDateTime with a time but no date is invalid yet not
    // null, and is passed on as a value.
    setValue(QStringLiteral("created"), v.isNull() ? QVariant() : QVariant(v));
}

QList<Movie *> List::list_movies() const
{
    return relatedSet<Movie>("list_movies");
}

void List::addList_moviesObject(Movie *o)
{
    addToMany(QStringLiteral("list_movies"), o);
}

void List::removeList_moviesObject(Movie *o)
{
    removeToMany(QStringLiteral("list_movies"), o);
}
