#pragma once

#include "store/ObjectID.h"

#include <QImage>
#include <QString>

namespace store {
class ManagedObject;
}

// One row of the main window's sidebar.
struct QRVSidebarItem {
    enum Kind { Section, Filter, Location, Genre, Country, Rating, MoreLess };

    Kind kind = Section;
    QString title;                          // section or filter title; the object's name otherwise
    store::ManagedObject *object = nullptr; // Location, Genre or Country of the main context
    QString path;                           // Location: its folder
    QImage icon;                            // Location: its cached icon, when there is one
    QString isoCode;                        // Country: its ISO 3166-1 code
    float stars = 0;                        // Rating: the bucket's upper bound, 10 down to 0
    long count = 0;  // what the row counts, as last read (Rating: titles in the bucket); -1 unknown
    int section = 0; // MoreLess: 2 genres, 3 countries, 4 ratings

    // What stays the same for the same row across rebuilds.
    QString identity() const;
};

// The filter rows' titles.
namespace QRVSidebarFilters {
inline const QString AllFiles = QStringLiteral("All Files");
inline const QString RecentlyAdded = QStringLiteral("Recently Added");
inline const QString Watchlist = QStringLiteral("Watchlist");
inline const QString NotSynced = QStringLiteral("Not Synced");
inline const QString Stereoscopic = QStringLiteral("Stereoscopic");
inline const QString HDVideo = QStringLiteral("HD Video");
inline const QString HDAudio = QStringLiteral("HD Audio");
inline const QString DuplicateFiles = QStringLiteral("Duplicate Files");
} // namespace QRVSidebarFilters
