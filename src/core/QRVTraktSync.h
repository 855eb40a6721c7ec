#pragma once

#include <QtGlobal>

// A change the user makes to a title that Trakt has not seen yet.
enum QRVTraktSyncChange : int {
    QRVTraktSyncChangeWatched = 1,
    QRVTraktSyncChangeUnwatched = 2,
    QRVTraktSyncChangeAddedToWatchlist = 10,
    QRVTraktSyncChangeRemovedFromWatchlist = 20,
};

// QRVTraktSyncStatus, a title's `trakt_sync_status`: one pending change per list in two decimal
// digits. Units: the watch history (1 watched, 2 unwatched); tens: the watchlist (1 added,
// 2 removed); 0 nothing pending (a missing value reads as 0). -1 is the watchlist sync's transient
// mark; it and every other value outside 0...22 are left alone by user changes.
namespace QRVTraktSyncStatus {

inline constexpr qint64 Transient = -1;

// The status after `change`: a change touches only its own digit; the opposite of the pending
// change cancels it, the same change again keeps it, a change with nothing pending records it.
// An unknown status or change answers `status` unchanged. Pure; shared by every writer.
constexpr qint64 afterChange(qint64 status, int change)
{
    if (status < 0 || status > 22 || status % 10 > 2)
        return status;
    qint64 unit = 1, digit = 0;
    switch (change) {
    case QRVTraktSyncChangeWatched:
    case QRVTraktSyncChangeUnwatched:
        unit = 1;
        digit = change;
        break;
    case QRVTraktSyncChangeAddedToWatchlist:
    case QRVTraktSyncChangeRemovedFromWatchlist:
        unit = 10;
        digit = change / 10;
        break;
    default:
        return status;
    }
    const qint64 pending = (status / unit) % 10;
    const qint64 next = pending == 0 ? digit : pending == digit ? digit : 0;
    return status + (next - pending) * unit;
}

// The watch-history digit (0 for the transient mark and unknown values).
constexpr int historyChange(qint64 status)
{
    return status < 0 ? 0 : int(status % 10);
}

// The watchlist digit (0 for the transient mark and unknown values).
constexpr int watchlistChange(qint64 status)
{
    return status < 0 ? 0 : int((status / 10) % 10);
}

} // namespace QRVTraktSyncStatus
