#pragma once

#include "trakt/QRVTraktSyncOperation.h"

// The first operation of a chain: pushes the pending history changes. Titles marked watched go to
// the Trakt history with their watch date, finished titles lose their Trakt playback entry, titles
// marked unwatched leave the history.
class QRVTraktSyncHistoryOperation : public QRVTraktSyncOperation {
public:
    using QRVTraktSyncOperation::QRVTraktSyncOperation;

protected:
    void begin() override { addToHistory(); }

private:
    void addToHistory();
    void removeFromPlayback();
    void removeNextPlayback(QList<QPair<store::ObjectID, QString>> entries);
    void removeFromHistory();
};
