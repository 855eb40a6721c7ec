#pragma once

#include "platform/WindowPointer.h"
#include "store/ObjectID.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class Location;
class OperationQueue;
class QJsonValue;
class QRVScanDelegate;
class QTimer;

namespace store {
class Context;
class ManagedObject;
struct StoreError;
} // namespace store

// The scan controller. The main window makes one over the main context and becomes its delegate.
// It owns the serial scan queue on which every location scan and catalog refresh runs, reports
// progress every 2.0 s while the queue works and cancels the queue on request or when the network
// goes away during a scan. The saves of its background contexts reach the main context through the
// context's change feed (CatalogChanges). Main thread only, except cancelFileScan.
class QRVScan : public QObject {
    Q_OBJECT
public:
    explicit QRVScan(store::Context *mainContext, QObject *parent = nullptr);
    ~QRVScan() override;

    QRVScanDelegate *delegate() const { return m_delegate; }
    void setDelegate(QRVScanDelegate *delegate) { m_delegate = delegate; } // not owned

    // Operations queued or executing on the scan queue.
    long operationCount() const;
    // Cancels every operation of the scan queue (on the main queue, asynchronously); each ends
    // itself and the timer then runs the end-of-queue step as after a complete scan, which then
    // says that the scan was cancelled.
    void cancelFileScan();
    // Cancels everything and blocks until the queue is empty (the very end of a quit).
    void cancelAndWaitUntilFinished();
    // Cancels everything without waiting and without the end-of-queue step, for a catalog about
    // to be replaced; `stopped` runs on the main thread once the queue is empty.
    void stopForReplacement(std::function<void()> stopped);

    // Locations.
    void addLocation(QWidget *parentWindow);
    // Inserts the Location for a chosen folder (a file-system path), saves and scans it.
    void addLocationWithURL(const QString &folderPath);
    // Rescans a location; anything but a Location is ignored.
    void refreshLocation(store::ManagedObject *item, QWidget *parentWindow);
    void restoreLocation(store::ManagedObject *location, QWidget *parentWindow);
    // Scans currentLocation() in securedUrl().
    void scanLocation();
    void showScanOperationIsStillRunningErrorAlert();

    // Catalog refresh (the refresh sheet's Start): queues the refresh manager on the scan queue. Once it has
    // queued at least one refresh operation the run shows like a scan ("Updating localized data…", progress,
    // "Update completed").
    void startRefresh(bool updateMovies, bool updateShows, bool updateGenres, bool overwrite,
                      const QString &language);

    // The state the catalog refresh drives.
    OperationQueue *queue() const { return m_queue.get(); }
    store::Context *managedObjectContext() const { return m_context; }
    QWidget *parentWindow() const { return m_parentWindow; }
    void setParentWindow(QWidget *window) { m_parentWindow = window; }
    bool regularScan() const { return m_regularScan; }
    void setRegularScan(bool regular) { m_regularScan = regular; }
    qint64 operationsCount() const { return m_operationsCount; }
    void setOperationsCount(qint64 count) { m_operationsCount = count; }
    // (Re)starts the progress timer; there is never more than one.
    void scheduleProgressTimer();
    bool progressTimerIsActive() const;
    // The timer's interval, 2000 ms; tests shorten it.
    void setProgressInterval(int ms);

    Location *currentLocation() const;                   // in the main context; nullptr when none or deleted
    QString securedUrl() const { return m_securedPath; } // the scanned folder's path

    // Handlers.
    void connectionStatusChanged(bool reachable);
    void updateProgressLocationScan();

    // How TMDb values are copied into catalog rows (see QRVScanValues).
    static void setStringValue(const QJsonValue &value, const QString &field, store::ManagedObject *object);
    static void setNumberValue(const QJsonValue &value, const QString &field, store::ManagedObject *object);
    static void setDecimalValue(const QJsonValue &value, const QString &field, store::ManagedObject *object);
    static void setDateValue(const QJsonValue &value, const QString &field, store::ManagedObject *object);
    // The sort title of a show: without its leading "The " or "A ".
    static QString cleanedTitle(const QString &title);

    // The reason shown for a failed save of the scan: "The disk is full", "The catalog could not
    // be written", ...
    static QString saveFailureReason(const store::StoreError &error);

private:
    // Shows a status line and keeps it, to be shown again after a TMDb wait.
    void showStatus(const QString &status);
    // A save of the scan failed: the scan stops and says why; what was saved before stays.
    void scanSaveFailed(const QString &reason);
    // Cancels the running scan or refresh, which then ends as cancelled (main thread).
    void cancelRun();
    void seedCountries();
    void endOfQueue();
    void startAddingLocation(QWidget *parentWindow);
    void storeBookmark(Location *location, const QString &path);
    void runRestore(const store::ObjectID &locationId, QWidget *parentWindow);

    store::Context *m_context = nullptr;
    std::unique_ptr<OperationQueue> m_queue;
    QRVScanDelegate *m_delegate = nullptr;
    WindowPointer m_parentWindow;
    bool m_firstScan = true;
    store::ObjectID m_currentLocation;
    QString m_currentLocationName;
    QString m_securedPath;
    bool m_regularScan = true;
    qint64 m_operationsCount = 0;
    QTimer *m_scanLocationTimer = nullptr;
    QString m_status;          // the last status line of the running scan or refresh
    QString m_saveFailure;     // why the running scan stopped; empty while its saves succeed
    bool m_cancelled = false;  // the running scan or refresh was cancelled
    bool m_cleaningUp = false; // the end-of-scan clean-up is queued or running
    // Set on the saving thread by the running scan's first failed save.
    std::shared_ptr<std::atomic<bool>> m_saveFailed = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<const std::atomic<int>> m_skipped; // what the running scan's folder walk skipped
};
