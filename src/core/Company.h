/*
 * Declares a company as text accessors plus a to-many link to movies, with no data members of its
 * own. Movie is only named through pointers here, so a forward declaration is enough; Company.cpp
 * includes the full class for relatedSet<Movie>().
 */
#pragma once

#include "store/ManagedObject.h"

#include <QList>
#include <QString>

#include <optional>

class Movie;

class Company : public store::ManagedObject {
public:
    static QString entityName() { return QStringLiteral("Company"); }

    QString id() const;
    void setId(const QString &v);
    QString name() const;
    void setName(const QString &v);
    QString logo_path() const;
    void setLogo_path(const QString &v);
    QString overview() const;
    void setOverview(const QString &v);
    QString headquarters() const;
    void setHeadquarters(const QString &v);
    QString homepage() const;
    void setHomepage(const QString &v);
    QString parent_company() const;
    void setParent_company(const QString &v);

    QList<Movie *> company_movies() const;
    void addCompany_moviesObject(Movie *o);
    void removeCompany_moviesObject(Movie *o);
};
