/*
 * Gives typed access to a company's texts and to its set of movies. Each getter and setter pair
 * shares one name string, which the compiler does not check, so a renamed attribute has to be
 * changed in both.
 */
#include "core/Company.h"

#include "core/Movie.h"

// Accessors keep the store's attribute and relationship names.

QString Company::id() const
{
    return stringValue("id");
}

void Company::setId(const QString &v)
{
    // QString() is passed on as an invalid QVariant, meaning no value, while an empty but non-null
    // string is passed on as text.
    setValue(QStringLiteral("id"), v.isNull() ? QVariant() : QVariant(v));
}

QString Company::name() const
{
    return stringValue("name");
}

void Company::setName(const QString &v)
{
    setValue(QStringLiteral("name"), v.isNull() ? QVariant() : QVariant(v));
}

QString Company::logo_path() const
{
    return stringValue("logo_path");
}

void Company::setLogo_path(const QString &v)
{
    setValue(QStringLiteral("logo_path"), v.isNull() ? QVariant() : QVariant(v));
}

QString Company::overview() const
{
    return stringValue("overview");
}

void Company::setOverview(const QString &v)
{
    setValue(QStringLiteral("overview"), v.isNull() ? QVariant() : QVariant(v));
}

QString Company::headquarters() const
{
    return stringValue("headquarters");
}

void Company::setHeadquarters(const QString &v)
{
    setValue(QStringLiteral("headquarters"), v.isNull() ? QVariant() : QVariant(v));
}

QString Company::homepage() const
{
    return stringValue("homepage");
}

void Company::setHomepage(const QString &v)
{
    setValue(QStringLiteral("homepage"), v.isNull() ? QVariant() : QVariant(v));
}

// The parent is kept as text, not as a relationship to another Company, so renaming that company
// does not change it here.
QString Company::parent_company() const
{
    return stringValue("parent_company");
}

void Company::setParent_company(const QString &v)
{
    setValue(QStringLiteral("parent_company"), v.isNull() ? QVariant() : QVariant(v));
}

// The list is returned by value: appending to it does not link a movie, addCompany_moviesObject()
// does.
QList<Movie *> Company::company_movies() const
{
    return relatedSet<Movie>("company_movies");
}

void Company::addCompany_moviesObject(Movie *o)
{
    addToMany(QStringLiteral("company_movies"), o);
}

void Company::removeCompany_moviesObject(Movie *o)
{
    removeToMany(QStringLiteral("company_movies"), o);
}
