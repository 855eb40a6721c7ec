#pragma once

#include "store/Predicate.h"

#include <QList>
#include <QString>

namespace store {

struct SortDescriptor {
    QString keyPath; // through to-one relationships
    bool ascending = true;
    bool caseInsensitive = false; // localizedCaseInsensitiveCompare
};

class FetchRequest {
public:
    FetchRequest() = default;
    explicit FetchRequest(QString entity) : entityName(std::move(entity)) {}

    QString entityName;
    Predicate predicate;
    QList<SortDescriptor> sortDescriptors;
    int fetchLimit = 0; // 0 = no limit
    int fetchOffset = 0;
    bool includesPendingChanges = true; // unsaved inserts and changes of the context take part
    QStringList relationshipKeyPathsForPrefetching;
    // The attributes read with the rows (all when empty): an object not loaded yet holds only
    // these, and reads its whole row when anything else of it is first used. For reads that need a
    // few short values of rows whose other columns may hold long texts.
    QStringList propertiesToFetch;
};

} // namespace store
