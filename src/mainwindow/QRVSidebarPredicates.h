#pragma once

#include "mainwindow/QRVSidebarItem.h"
#include "store/Predicate.h"

#include <QDateTime>
#include <QVariantList>

namespace store {
class Context;
} // namespace store

// What a sidebar row hands to the current content view.
struct QRVSidebarFilter {
    bool handOver = false;   // false: the view keeps its previous predicate
    store::Predicate first;  // null = no restriction
    store::Predicate second; // the TV Shows view's season predicate
    bool hasSecond = false;
    bool allFiles = false;    // the row is "All Files"
    bool queryFailed = false; // the store cannot answer the row's predicate (checked, no row read)
};

// The inputs that change with time and settings, fixed at the call.
struct QRVSidebarFilterInputs {
    QDateTime now = QDateTime::currentDateTimeUtc();
    int recentlyAddedDays = 0;
    store::Predicate hdVideoPredicate; // on File
};

// The predicate of each sidebar row for each content view. A predicate is a question for the
// store, answered where the view reads its list: building one reads no row. The given (main)
// context only checks that the store can answer the parts the rows select titles and files by.
class QRVSidebarPredicates {
public:
    explicit QRVSidebarPredicates(store::Context *context) : m_context(context) {}

    QRVSidebarFilter filterFor(const QRVSidebarItem *item, int viewTag, const QRVSidebarFilterInputs &in);

    static store::Predicate ratingPredicate(float stars);
    static store::Predicate movieRatingPredicate(float stars);

    static const QVariantList &hdAudioCodecs();
    static const QVariantList &stereoscopicCounts();

    bool failed() const { return m_failed; }

private:
    // The predicate, once the store has been asked whether it can read `entity` with it, without
    // reading a row; when it cannot, logs the error under `caller` and marks the filter failed.
    store::Predicate checked(const QString &entity, const store::Predicate &predicate, const char *caller);
    store::Predicate titlesWithMoviePredicate(const store::Predicate &moviePredicate); // on Movie
    store::Predicate filesWithFilePredicate(const store::Predicate &filePredicate);    // on File

    store::Context *m_context;
    bool m_failed = false;
};
