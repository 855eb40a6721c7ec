#pragma once

#include "trakt/QRVTraktSyncOperation.h"

class QJsonArray;

// The third operation of a chain: pushes the pending watchlist additions and removals, then makes
// the catalog's watchlist mirror Trakt's: listed titles get Trakt's listing date, and titles listed
// here, in step, but no longer on Trakt (orphans) leave the watchlist. Rows with a pending
// watchlist change are left to the next sync.
class QRVTraktSyncWatchlistOperation : public QRVTraktSyncOperation {
public:
    using QRVTraktSyncOperation::QRVTraktSyncOperation;

protected:
    void begin() override { addToWatchlist(); }

private:
    void addToWatchlist();
    void removeFromWatchlist();
    void getWatchlisted();
    // Applies an answer inside the write-back and answers why the catalog could not be read (empty
    // when it could); `orphans` is set to how many titles it takes off the watchlist.
    QString setWatchlisted(const QJsonArray &items, int *orphans);
};
