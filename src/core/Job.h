/*
 * Describes a job as an object of the store, with a name and the crew entries linked to it.
 */
#pragma once

#include "store/ManagedObject.h"

#include <QList>
#include <QString>

#include <optional>

class Crew;

class Job : public store::ManagedObject {
public:
    static QString entityName() { return QStringLiteral("Job"); }

    QString name() const;
    void setName(const QString &v);

    QList<Crew *> job_crews() const;
    void addJob_crewsObject(Crew *o);
    void removeJob_crewsObject(Crew *o);
};
