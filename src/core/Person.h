/*
 * Declares the typed view of one stored person, with links to cast entries, crew entries and
 * images; the data sits behind store::ManagedObject and the class adds no fields.
 */
#pragma once

#include "store/ManagedObject.h"

#include <QList>
#include <QString>

#include <optional>

class Cast;
class Crew;
class Image;

class Person : public store::ManagedObject {
public:
    /* Has to equal the entity's name in the store's model, whatever the C++ class is called. */
    static QString entityName() { return QStringLiteral("Person"); }

    /* Test for a value before use: an empty id is not the same as id 0. */
    std::optional<qint64> id() const;
    void setId(std::optional<qint64> v);
    QString name() const;
    void setName(const QString &v);
    QString profile_path() const;
    void setProfile_path(const QString &v);
    QString biography() const;
    void setBiography(const QString &v);
    QDateTime birthday() const;
    void setBirthday(const QDateTime &v);
    QDateTime deathday() const;
    void setDeathday(const QDateTime &v);
    QString place_of_birth() const;
    void setPlace_of_birth(const QString &v);
    QString also_known_as() const;
    void setAlso_known_as(const QString &v);
    QString homepage() const;
    void setHomepage(const QString &v);
    QString imdb_id() const;
    void setImdb_id(const QString &v);

    /* The QList is the caller's copy; links change only through the add and remove methods. */
    QList<Cast *> person_casts() const;
    void addPerson_castsObject(Cast *o);
    void removePerson_castsObject(Cast *o);
    QList<Crew *> person_crews() const;
    void addPerson_crewsObject(Crew *o);
    void removePerson_crewsObject(Crew *o);
    QList<Image *> person_images() const;
    void addPerson_imagesObject(Image *o);
    void removePerson_imagesObject(Image *o);
};
