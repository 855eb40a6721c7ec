#pragma once

#include "trakt/QRVTraktCommon.h"

// How a sync run reports to the main window. Every message arrives on the main thread.
class QRVTraktSyncDelegate {
public:
    virtual ~QRVTraktSyncDelegate() = default;
    virtual void syncStarted() = 0;
    // A null error: every operation succeeded.
    virtual void syncCompleted(const QRVTraktError &error) = 0;
    virtual void syncCancelled() = 0;
    virtual void syncProgressValue(double value) = 0;
    virtual void syncProgressMaxValue(double value) = 0;
};
