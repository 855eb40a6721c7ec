#pragma once

#include <functional>

class QRVScanDelegate;
class QWidget;
namespace store {
class Context;
class ManagedObject;
} // namespace store

// The scan controller as the main window uses it. The application's one is QRVScan
// (makeDefaultScanControl); tests give the main window a fake.
class QRVScanControl {
public:
    virtual ~QRVScanControl();

    virtual void setDelegate(QRVScanDelegate *delegate) = 0;
    // Folder choice on `parentWindow` and scan.
    virtual void addLocation(QWidget *parentWindow) = 0;
    virtual void refreshLocation(store::ManagedObject *location, QWidget *parentWindow) = 0;
    virtual void restoreLocation(store::ManagedObject *location, QWidget *parentWindow) = 0;
    virtual void refreshCatalog(QWidget *parentWindow) = 0;
    // Whether refreshCatalog does anything in this build ("Refresh Catalog…" is disabled otherwise).
    virtual bool offersCatalogRefresh() const { return false; }
    virtual void cancelFileScan() = 0;
    // Operations queued or running on the scan queue.
    virtual long operationCount() const = 0;
    // Cancels what is queued and blocks until the queue is empty (used at the very end of a quit,
    // so no worker outlives the store).
    virtual void cancelAndWaitUntilFinished() = 0;
    // Cancels what is queued without waiting and without the end-of-scan clean-up (the catalog is
    // about to be replaced); `stopped` runs later on the main thread, once the queue is empty.
    virtual void stopForReplacement(std::function<void()> stopped) = 0;
};

// A QRVScan over the main context, or nullptr while the scanning library has none.
QRVScanControl *makeDefaultScanControl(store::Context *mainContext);
