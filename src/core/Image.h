/*
 * Describes a picture's path, size and type as an object of the store, with a separate link for
 * each kind of owner.
 */
#pragma once

#include "store/ManagedObject.h"

#include <QList>
#include <QString>

#include <optional>

class Movie;
class Person;
class Season;
class Show;

class Image : public store::ManagedObject {
public:
    static QString entityName() { return QStringLiteral("Image"); }

    QString file_path() const;
    void setFile_path(const QString &v);
    std::optional<qint64> width() const;
    void setWidth(std::optional<qint64> v);
    std::optional<qint64> height() const;
    void setHeight(std::optional<qint64> v);
    std::optional<qint64> type() const;
    void setType(std::optional<qint64> v);

    /* Nothing in this class makes the four links exclude each other, so test each pointer for null
       instead of assuming that one is set. */
    Movie *image_movie() const;
    void setImage_movie(Movie *o);
    Show *image_show() const;
    void setImage_show(Show *o);
    Season *image_season() const;
    void setImage_season(Season *o);
    Person *image_person() const;
    void setImage_person(Person *o);
};
