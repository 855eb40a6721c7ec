/*
 * Reads and writes a job's name and its set of crew entries in the store by name.
 */
#include "core/Job.h"

#include "core/Crew.h"

// Accessors keep the store's attribute and relationship names.

QString Job::name() const
{
    return stringValue("name");
}

void Job::setName(const QString &v)
{
    // Null clears the name; an empty, non-null string is stored as text.
    setValue(QStringLiteral("name"), v.isNull() ? QVariant() : QVariant(v));
}

QList<Crew *> Job::job_crews() const
{
    return relatedSet<Crew>("job_crews");
}

void Job::addJob_crewsObject(Crew *o)
{
    addToMany(QStringLiteral("job_crews"), o);
}

void Job::removeJob_crewsObject(Crew *o)
{
    removeToMany(QStringLiteral("job_crews"), o);
}
