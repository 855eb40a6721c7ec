#pragma once

#include "trakt/QRVTraktSyncOperation.h"

class QJsonArray;

// The last operation of a chain: pulls Trakt's paused playbacks and stores on each catalog row the
// pause date, the progress in percent and the playback entry's id. Rows whose history change is
// still pending keep the user's state, and so do watched rows with plays (a pause of a further
// viewing never makes a watched title unwatched); rows without plays take the paused progress.
class QRVTraktSyncPlaybackOperation : public QRVTraktSyncOperation {
public:
    using QRVTraktSyncOperation::QRVTraktSyncOperation;

protected:
    void begin() override { getPlayed(); }

private:
    void getPlayed();
    // Each applies an answer inside the write-back and answers why the catalog could not be read
    // (empty when it could).
    QString setPlayed(const QJsonArray &items);
};
