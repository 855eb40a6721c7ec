/*
 * Ties a credit to a person, a movie, a season and a job through four to-one links, each read and
 * written by name through the base.
 */
#include "core/Crew.h"

#include "core/Job.h"
#include "core/Movie.h"
#include "core/Person.h"
#include "core/Season.h"

// Accessors keep the store's attribute and relationship names.

QString Crew::credit_id() const
{
    return stringValue("credit_id");
}

void Crew::setCredit_id(const QString &v)
{
    setValue(QStringLiteral("credit_id"), v.isNull() ? QVariant() : QVariant(v));
}

Person *Crew::crew_person() const
{
    return related<Person>("crew_person");
}

void Crew::setCrew_person(Person *o)
{
    setToOne(QStringLiteral("crew_person"), o);
}

Movie *Crew::crew_movie() const
{
    return related<Movie>("crew_movie");
}

// The links are set independently: giving the credit a movie does not clear or fill its season
// here, so a caller moving a credit between them sets both.
void Crew::setCrew_movie(Movie *o)
{
    setToOne(QStringLiteral("crew_movie"), o);
}

Season *Crew::crew_season() const
{
    return related<Season>("crew_season");
}

void Crew::setCrew_season(Season *o)
{
    setToOne(QStringLiteral("crew_season"), o);
}

Job *Crew::crew_job() const
{
    return related<Job>("crew_job");
}

void Crew::setCrew_job(Job *o)
{
    setToOne(QStringLiteral("crew_job"), o);
}
