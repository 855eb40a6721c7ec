#pragma once

#include "mainwindow/QRVSidebarItem.h"
#include "store/Predicate.h"

#include <QDateTime>
#include <QStringList>
#include <QVariantList>

namespace store {
class Context;
class ManagedObject;
} // namespace store

// What a sidebar row hands to the current content view.
struct QRVSidebarFilter {
    bool handOver = false;   // false: the view keeps its previous predicate
    store::Predicate first;  // null = no restriction
    store::Predicate second; // the TV Shows view's season predicate
    bool hasSecond = false;
    bool allFiles = false;    // the row is "All Files"
    bool queryFailed = false; // an id, file or season query failed; the lists are empty
};

// The inputs that change with time and settings, fixed at the call.
struct QRVSidebarFilterInputs {
    QDateTime now = QDateTime::currentDateTimeUtc();
    int recentlyAddedDays = 0;
    store::Predicate hdVideoPredicate; // on File
};

// The predicate of each sidebar row for each content view, and the queries it needs; all
// queries run on the given (main) context.
class QRVSidebarPredicates {
public:
    explicit QRVSidebarPredicates(store::Context *context) : m_context(context) {}

    QRVSidebarFilter filterFor(const QRVSidebarItem *item, int viewTag, const QRVSidebarFilterInputs &in);

    QStringList movieIdsWithMoviePredicate(const store::Predicate &moviePredicate);
    QVariantList filesWithFilePredicate(const store::Predicate &filePredicate); // ObjectIDs
    QStringList movieIdsWithFilePredicate(const store::Predicate &filePredicate);
    QVariantList seasonsWithMoviePredicate(const store::Predicate &moviePredicate); // ObjectIDs
    QStringList fileIdsWithMoviePredicate(const store::Predicate &moviePredicate);

    static store::Predicate ratingPredicate(float stars);
    static store::Predicate movieRatingPredicate(float stars);

    static const QVariantList &hdAudioCodecs();
    static const QVariantList &stereoscopicCounts();

    bool failed() const { return m_failed; }

private:
    // One fetch of `entity`; on a store error logs it under `caller`, marks the query failed and
    // answers an empty list.
    QList<store::ManagedObject *> fetchObjects(const QString &entity, const store::Predicate &predicate,
                                               const char *caller);
    QVariantList fetchObjectIDs(const QString &entity, const store::Predicate &predicate, const char *caller);

    store::Context *m_context;
    bool m_failed = false;
};
