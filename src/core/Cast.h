/*
 * Declares typed access to a cast record and its links, with the values held by the managed object
 * base. The linked classes are only declared ahead, so code that uses their members must include
 * their headers.
 */
#pragma once

#include "store/ManagedObject.h"

#include <QList>
#include <QString>

#include <optional>

class Movie;
class Person;
class Season;

class Cast : public store::ManagedObject {
public:
    static QString entityName() { return QStringLiteral("Cast"); }

    QString character() const;
    void setCharacter(const QString &v);
    std::optional<qint64> order() const;
    void setOrder(std::optional<qint64> v);
    std::optional<qint64> guest() const;
    void setGuest(std::optional<qint64> v);

    Person *cast_person() const;
    void setCast_person(Person *o);
    Movie *cast_movie() const;
    void setCast_movie(Movie *o);
    Season *cast_season() const;
    void setCast_season(Season *o);
};
