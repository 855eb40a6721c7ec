/*
 * Describes a language as an object of the store, linked to a set of movies.
 */
#pragma once

#include "store/ManagedObject.h"

#include <QList>
#include <QString>

#include <optional>

class Movie;

class Language : public store::ManagedObject {
public:
    static QString entityName() { return QStringLiteral("Language"); }

    /* Returned as stored, so compare with care for case: "EN" and "en" are different strings. */
    QString iso_639_1() const;
    void setIso_639_1(const QString &v);
    QString name() const;
    void setName(const QString &v);

    QList<Movie *> language_movies() const;
    void addLanguage_moviesObject(Movie *o);
    void removeLanguage_moviesObject(Movie *o);
};
