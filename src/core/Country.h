/*
 * Declares a country as optional-aware accessors over the managed object base, with movies linked
 * through add and remove calls that take one object at a time.
 */
#pragma once

#include "store/ManagedObject.h"

#include <QList>
#include <QString>

#include <optional>

class Movie;

class Country : public store::ManagedObject {
public:
    static QString entityName() { return QStringLiteral("Country"); }

    QString iso_3166_1() const;
    void setIso_3166_1(const QString &v);
    QString name() const;
    void setName(const QString &v);
    std::optional<bool> hide() const;
    void setHide(std::optional<bool> v);

    QList<Movie *> country_movies() const;
    void addCountry_moviesObject(Movie *o);
    void removeCountry_moviesObject(Movie *o);
};
