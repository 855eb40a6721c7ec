#pragma once

class QString;

// How a location scan or a catalog refresh ended.
enum class QRVScanEnd {
    Completed, // it went through to its end
    Cancelled, // the cancel button or a lost network ended it
    Stopped,   // a failed save ended it, or the catalog is being replaced
};

// What the scan controller tells its owner while a location scan or a catalog refresh runs.
// Every message arrives on the main thread.
class QRVScanDelegate {
public:
    virtual ~QRVScanDelegate() = default;

    // A status line ("Scanning location “%@”…", "Completed scanning of location “%@”", ...).
    virtual void locationScanProgress(const QString &status) = 0;
    // The progress value: the maximum minus the operations still queued.
    virtual void locationScanProgressValue(double value) = 0;
    // The progress maximum, sent whenever it rose.
    virtual void locationScanProgressMaxValue(double value) = 0;
    // A scan or catalog refresh has been queued.
    virtual void locationFileScanStarted() = 0;
    // It has ended (after the clean-up of a location scan), in the way given.
    virtual void locationFileScanCompleted(QRVScanEnd end) = 0;
};
