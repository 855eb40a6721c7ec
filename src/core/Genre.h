/*
 * Describes a genre as an object of the store, linked to a set of movies; the values live in the
 * base class's storage, so the class adds no fields.
 */
#pragma once

#include "store/ManagedObject.h"

#include <QList>
#include <QString>

#include <optional>

class Movie;

class Genre : public store::ManagedObject {
public:
    static QString entityName() { return QStringLiteral("Genre"); }

    QString id() const;
    void setId(const QString &v);
    QString name() const;
    void setName(const QString &v);
    std::optional<bool> hide() const;
    void setHide(std::optional<bool> v);

    QList<Movie *> genre_movies() const;
    void addGenre_moviesObject(Movie *o);
    void removeGenre_moviesObject(Movie *o);
};
