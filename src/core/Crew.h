/*
 * Declares a credit as one text and four to-one links. The linked classes appear only as pointers,
 * so forward declarations do and their headers are included in Crew.cpp.
 */
#pragma once

#include "store/ManagedObject.h"

#include <QList>
#include <QString>

#include <optional>

class Job;
class Movie;
class Person;
class Season;

class Crew : public store::ManagedObject {
public:
    static QString entityName() { return QStringLiteral("Crew"); }

    QString credit_id() const;
    void setCredit_id(const QString &v);

    Person *crew_person() const;
    void setCrew_person(Person *o);
    Movie *crew_movie() const;
    void setCrew_movie(Movie *o);
    Season *crew_season() const;
    void setCrew_season(Season *o);
    Job *crew_job() const;
    void setCrew_job(Job *o);
};
