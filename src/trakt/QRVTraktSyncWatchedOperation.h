#pragma once

#include "trakt/QRVTraktSyncOperation.h"

class QJsonArray;

// The second operation of a chain: pulls the titles or episodes watched on Trakt and marks each
// one the catalog holds as watched, with Trakt's last watch date and play count. It never unmarks,
// never touches the pending codes, and leaves alone rows whose history change is still pending.
class QRVTraktSyncWatchedOperation : public QRVTraktSyncOperation {
public:
    using QRVTraktSyncOperation::QRVTraktSyncOperation;

protected:
    void begin() override { getWatched(); }

private:
    void getWatched();
    // Each applies an answer inside the write-back and answers why the catalog could not be read
    // (empty when it could).
    QString setWatchedMovies(const QJsonArray &items);
    QString setWatchedEpisodes(const QJsonArray &items);
};
