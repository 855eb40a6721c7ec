#pragma once

#include "trakt/QRVTraktCommon.h"

#include <QStringList>

// How a sync run reports to the main window. Every message arrives on the main thread.
class QRVTraktSyncDelegate {
public:
    virtual ~QRVTraktSyncDelegate() = default;
    virtual void syncStarted() = 0;
    // A null error: every operation succeeded. `unsynced`: the titles (episodes as "Show 1x02")
    // whose change Trakt did not take because it does not know them; their changes stay pending.
    virtual void syncCompleted(const QRVTraktError &error, const QStringList &unsynced) = 0;
    virtual void syncCancelled() = 0;
    // Trakt makes the run wait `waitSeconds` (it asked for `askedSeconds`, which may be longer);
    // both 0: the wait has ended.
    virtual void syncWaiting(qint64 askedSeconds, int waitSeconds) = 0;
    virtual void syncProgressValue(double value) = 0;
    virtual void syncProgressMaxValue(double value) = 0;
};
