#pragma once

#include "store/ObjectID.h"
#include "store/Predicate.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QMetaType>
#include <QStringList>

// What the sidebar asks for, fixed from the user defaults on the GUI thread when it asks.
struct QRVSidebarQuery {
    QStringList filters; // the filter rows shown, "All Files" first
    bool genres = false;
    bool countries = false;
    bool ratings = false;
    bool counters = false;       // the rows' counters are shown
    bool countUnwatched = false; // counters count unwatched titles and files only
    bool dockCount = false;      // the launcher badge shows the unwatched files
    QDateTime recentlyAddedSince;
    store::Predicate hdVideo; // on File
};

// A Location, Genre or Country row, read as plain values.
struct QRVSidebarObjectRow {
    store::ObjectID id;
    QString name;
    QString path;      // Location: its folder
    QImage icon;       // Location: its cached icon, when there is one
    QString isoCode;   // Country: its ISO 3166-1 code
    qint64 count = -1; // the row's counter; -1 when not counted or the count failed
};

// A non-empty rating bucket.
struct QRVSidebarRatingRow {
    int stars = 0; // the bucket's upper bound, 10 down to 0
    qint64 count = 0;
};

// The sidebar's rows and counters as read from the catalog: plain values only, so it can be read on
// one thread and shown on another.
struct QRVSidebarContent {
    QRVSidebarQuery query;
    QList<qint64> filterCounts; // per filter row of the query; -1 when not counted or the count failed
    QList<QRVSidebarObjectRow> locations;
    QList<QRVSidebarObjectRow> genres;    // most titles first, then by name
    QList<QRVSidebarObjectRow> countries; // most titles first, then by name
    QList<QRVSidebarRatingRow> ratings;   // 10 stars down to 0
    qint64 unwatchedFiles = -1;           // for the launcher badge; -1 when not counted
};

Q_DECLARE_METATYPE(QRVSidebarContent)
