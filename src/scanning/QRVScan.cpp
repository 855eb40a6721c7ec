/*
 * Runs one job at a time against the catalog: the scan of a single location, or a refresh of its
 * movie, show and genre data. The adding, refreshing and restoring of a location each set the
 * current location and the secured folder, then meet in scanLocation; startRefresh is the other
 * entry. Both put a first operation on the shared queue and start a timer, whose ticks report
 * progress and, once the queue is empty, end the run through endOfQueue. For a scan that end adds
 * a clean-up operation before the delegate is told. Work reported from other threads comes back
 * through dispatchMain, with a guarded pointer in case this object is gone by then.
 */
#include "scanning/QRVScan.h"

#include "core/CatalogChanges.h"
#include "core/Country.h"
#include "core/File.h"
#include "core/Location.h"
#include "core/Movie.h"
#include "core/QRVCommonAlerts.h"
#include "core/QRVCommonState.h"
#include "platform/AlertPresenter.h"
#include "platform/Bookmark.h"
#include "platform/Dispatch.h"
#include "platform/FileDialogPresenter.h"
#include "platform/NetworkMonitor.h"
#include "platform/NotificationCenter.h"
#include "platform/OperationQueue.h"
#include "platform/UserDefaults.h"
#include "platform/WindowPointer.h"
#include "scanning/QRVCommonDelete.h"
#include "scanning/QRVGetPathsOperation.h"
#include "scanning/QRVRefreshDataManagerOperation.h"
#include "scanning/QRVScanDelegate.h"
#include "scanning/QRVScanValues.h"
#include "scanning/ScanCleanUp.h"
#include "scanning/ScanContext.h"
#include "scanning/ScanningLog.h"
#include "store/Context.h"
#include "store/Coordinator.h"
#include "store/FetchRequest.h"
#include "tmdb/TMDbWaits.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QUuid>

namespace {

// In milliseconds. The tick also notices the end of a run, so a queue that empties just after one
// tick is reported up to two seconds later, unless a cancel asks for the end at once.
constexpr int defaultProgressInterval = 2000;
// How long the end of the scan controller waits for the callbacks still holding a scan context
// (answers of requests the cancel aborted) to let it go.
constexpr int contextReleaseWaitMs = 2000;

// Gives a folder one spelling, so that paths can be compared and looked up as plain strings:
// "/Volumes/Films//" and "/Volumes/Films/" both become "/Volumes/Films".
QString cleanFolderPath(const QString &path)
{
    QString clean = QDir::cleanPath(path);
    // The size check keeps the root folder "/" from being cut down to an empty string.
    while (clean.size() > 1 && clean.endsWith(QLatin1Char('/')))
        clean.chop(1);
    return clean;
}

// Why a location is not walked although its bookmark resolves: the bookmark points to another
// folder than the location's own (a damaged catalog, or one restored from a crafted backup), and a
// scan walks where the bookmark points. Empty when it names the location's folder.
QString bookmarkElsewhere(const Location *location, const QString &resolvedPath)
{
    // A location without a stored path counts as a mismatch too, so it is refused rather than
    // walked wherever its bookmark leads.
    const QString folder = location->path();
    if (!folder.isEmpty() && cleanFolderPath(resolvedPath) == cleanFolderPath(folder))
        return QString();
    // All three texts go into one arg() call, which replaces the markers in a single pass; a
    // folder or location name that itself contains "%2" is therefore left as it is.
    return QStringLiteral("The bookmark of location \u201C%1\u201D points to \u201C%2\u201D, not to its "
                          "folder \u201C%3\u201D. Nothing was scanned.")
        .arg(location->name(), resolvedPath, folder);
}

// The folder as a "file://" URL string ending in "/", the prefix of its files' paths.
QString absoluteUrlString(const QString &folder)
{
    return QUrl::fromLocalFile(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'))
        .toString(QUrl::FullyEncoded);
}

} // namespace

// Sets up the queue, the timer and the listeners, but starts nothing: the timer first runs when a
// scan or a refresh has queued its work.
QRVScan::QRVScan(store::Context *mainContext, QObject *parent)
    : QObject(parent), m_context(mainContext), m_queue(std::make_unique<OperationQueue>(1)),
      m_scanLocationTimer(new QTimer(this))
{
    m_scanLocationTimer->setInterval(defaultProgressInterval);
    m_scanLocationTimer->setSingleShot(false);
    connect(m_scanLocationTimer, &QTimer::timeout, this, &QRVScan::updateProgressLocationScan);

    NotificationCenter::defaultCenter()->addObserver(
        QString::fromLatin1(NetworkMonitor::ChangedNotification), this, [this](const Notification &note) {
            // The notification may carry the new state itself; without one the monitor is asked
            // for the current state.
            const bool reachable =
                note.object.isValid() ? note.object.toBool() : NetworkMonitor::shared()->isReachable();
            connectionStatusChanged(reachable);
        });

    // A TMDb wait shows in the status line while it lasts.
    connect(
        TMDbWaits::shared(), &TMDbWaits::waitStarted, this,
        [this](qint64 asked, int seconds) {
            // Goes straight to the delegate instead of through showStatus, so that m_status still
            // holds the run's own line for when the wait is over.
            if (m_delegate && m_queue->operationCount() > 0)
                m_delegate->locationScanProgress(TMDbWaits::statusText(asked, seconds));
        },
        Qt::QueuedConnection);
    connect(
        TMDbWaits::shared(), &TMDbWaits::waitEnded, this,
        [this] {
            // Puts back the line that the wait text covered. An idle queue is skipped, since the
            // run's last status may already be showing.
            if (m_delegate && m_queue->operationCount() > 0 && !m_status.isEmpty())
                m_delegate->locationScanProgress(m_status);
        },
        Qt::QueuedConnection);

    // The scan's saves reach the main context, and the views, through the context's change feed.
    CatalogChanges::of(m_context);
}

// The order matters: notifications stop first so that none arrives half-way, then the queue goes
// with the operations that share ownership of their contexts, and only then can the contexts be
// let go.
QRVScan::~QRVScan()
{
    NotificationCenter::defaultCenter()->removeObserver(this);
    m_queue->cancelAllOperations();
    m_queue.reset();
    releaseSharedPrivateContexts(contextReleaseWaitMs);
}

long QRVScan::operationCount() const
{
    return m_queue->operationCount();
}

// May be called while other work is under way: the decision is taken later on the main thread,
// where the flags that cancelRun reads are also changed.
void QRVScan::cancelFileScan()
{
    QPointer<QRVScan> self(this);
    dispatchMain([self] {
        if (self)
            self->cancelRun();
    });
}

// The first cancel of a run marks it, shows a status and asks to be told when the queue is empty.
// A second one finds m_cancelled set and only cancels the queue again, which catches operations
// added in between.
void QRVScan::cancelRun()
{
    // The clean-up of a finished run is not a part that a stop cancels: the run has completed.
    if (m_cleaningUp)
        return;
    // A queue that emptied meanwhile has completed its run: its end is not a cancel.
    if (m_queue->operationCount() > 0 && !m_cancelled) {
        // Set before the queue is cancelled, because endOfQueue reads this flag to tell a
        // cancelled run from a completed one.
        m_cancelled = true;
        // The stop shows at once, and the run ends as soon as its queue is empty (each operation
        // aborts its requests in flight), not at the next progress tick.
        if (m_scanLocationTimer->isActive() && !m_regularScan) {
            // An active timer means that the run has been announced. Before that there is no
            // status to replace, so an early cancel stays silent.
            showStatus(QStringLiteral("Cancelling the update\u2026"));
        } else if (m_scanLocationTimer->isActive()) {
            // The row may have been deleted during the scan; the name remembered at its start then
            // stands in.
            Location *location = currentLocation();
            showStatus(QStringLiteral("Cancelling the scan of location \u201C%1\u201D\u2026")
                           .arg(location ? location->name() : m_currentLocationName));
        }
        // Both this block and an ordinary tick can find the queue empty. Whichever comes first
        // stops the timer, and the check for an active timer keeps the other from ending the run a
        // second time.
        QPointer<QRVScan> self(this);
        m_queue->whenEmpty([self] {
            dispatchMain([self] {
                if (self && self->m_scanLocationTimer->isActive())
                    self->updateProgressLocationScan();
            });
        });
    }
    m_queue->cancelAllOperations();
}

void QRVScan::cancelAndWaitUntilFinished()
{
    // Blocks the caller until the queue is idle. It neither sets m_cancelled nor shows a status,
    // unlike cancelRun. The contexts are released after the wait, because a running operation
    // still uses its own.
    m_queue->cancelAllOperations();
    m_queue->waitUntilAllOperationsAreFinished();
    // The event loop may not turn again: the scan's contexts close their connections now, before
    // the store closes, so that the last close takes the write-ahead log with it.
    releaseSharedPrivateContexts(contextReleaseWaitMs);
}

void QRVScan::stopForReplacement(std::function<void()> stopped)
{
    // Without the timer, the clean-up after the last operation never runs on this catalog.
    m_scanLocationTimer->stop();
    // Returns at once; stopped is called on the main thread when the queue has emptied, and not at
    // all if this object is gone by then. With the timer off, the delegate hears of no end for
    // this run.
    m_queue->cancelAllOperations();
    QPointer<QRVScan> self(this);
    m_queue->whenEmpty([self, stopped = std::move(stopped)] {
        dispatchMain([self, stopped] {
            if (self)
                stopped();
        });
    });
}

// ---- Progress

void QRVScan::setProgressInterval(int ms)
{
    m_scanLocationTimer->setInterval(ms);
}

void QRVScan::scheduleProgressTimer()
{
    // One timer object: starting it again replaces the running schedule, so two never run.
    m_scanLocationTimer->start();
}

bool QRVScan::progressTimerIsActive() const
{
    // True from the start of a run until the tick that finds the queue empty. The clean-up after a
    // scan runs with the timer already stopped, so false does not mean that the queue is idle.
    return m_scanLocationTimer->isActive();
}

// The maximum is the highest queue length seen in this run, and the value is how far the queue is
// below it. With 5 operations the bar shows 0 of 5, with 3 left it shows 2 of 5; if the queue then
// grows to 12 it shows 0 of 12, so the bar can move back.
void QRVScan::updateProgressLocationScan()
{
    const qint64 count = m_queue->operationCount();
    if (count > 0) {
        // Without a delegate the maximum is not tracked either, but the end of the run is still
        // noticed below.
        if (!m_delegate)
            return;
        QPointer<QRVScan> self(this);
        // The maximum only grows within a run; scanLocation and startRefresh set it back to 0.
        if (m_operationsCount < count) {
            m_operationsCount = count;
            const qint64 maximum = m_operationsCount;
            dispatchMain([self, maximum] {
                if (self && self->m_delegate)
                    self->m_delegate->locationScanProgressMaxValue(double(maximum));
            });
        }
        const qint64 value = m_operationsCount - count;
        dispatchMain([self, value] {
            if (self && self->m_delegate)
                self->m_delegate->locationScanProgressValue(double(value));
        });
        return;
    }
    // Stopped before the end is handled, since endOfQueue queues the clean-up: a timer still
    // running would count that as progress and then end the run again once it was done.
    m_scanLocationTimer->stop();
    endOfQueue();
}

// A run ends in one of three ways: a refresh is just reported, a scan whose save failed gives up
// its folder and is reported as stopped, and any other scan, cancelled or not, is cleaned up first
// and reported afterwards.
void QRVScan::endOfQueue()
{
    QPointer<QRVScan> self(this);
    // The maximum and the kind of end are copied now, because the blocks below run later, when a
    // new run may already have reset the members.
    const qint64 maximum = m_operationsCount;
    const QRVScanEnd end = m_cancelled ? QRVScanEnd::Cancelled : QRVScanEnd::Completed;
    // A refresh opened no folder and walked no files, so there is no access to give back and
    // nothing to clean up.
    if (!m_regularScan) {
        if (m_delegate) {
            dispatchMain([self, maximum, end] {
                if (!self || !self->m_delegate)
                    return;
                self->m_delegate->locationScanProgressValue(double(maximum));
                self->showStatus(end == QRVScanEnd::Cancelled ? QStringLiteral("Update cancelled")
                                                              : QStringLiteral("Update completed"));
                self->m_delegate->locationFileScanCompleted(end);
            });
        }
        return;
    }

    // The flag is asked rather than m_saveFailure: the saving thread sets it at once, while the
    // reason arrives through the main thread and may still be on its way.
    if (m_saveFailed->load()) {
        // The store cannot be written: no clean-up, whose deletes would fail as well; the status
        // line keeps saying why the scan stopped.
        if (!m_securedPath.isEmpty())
            Bookmark::stopAccessing(m_securedPath);
        dispatchMain([self, maximum] {
            if (!self || !self->m_delegate)
                return;
            self->m_delegate->locationScanProgressValue(double(maximum));
            self->m_delegate->locationFileScanCompleted(QRVScanEnd::Stopped);
        });
        return;
    }

    Location *location = currentLocation();
    const QString name = location ? location->name() : m_currentLocationName;
    if (m_delegate) {
        showStatus(QStringLiteral("Cleaning up \u201C%1\u201D").arg(name));
        m_delegate->locationScanProgressValue(double(maximum));
    }
    if (!m_securedPath.isEmpty())
        Bookmark::stopAccessing(m_securedPath);

    // The disk checks and deletes run on the scan queue while the window answers; the run ends once
    // they are done. Until then the queue is busy, so no other scan starts.
    auto cleanUp = std::make_shared<ScanCleanUp>(
        m_context->coordinator(), location ? location->objectID() : store::ObjectID(), m_securedPath);
    // Set before the operation is queued. From here until the clean-up has finished, a cancel or a
    // lost connection leaves the queue alone.
    m_cleaningUp = true;
    // The counter is shared and kept by this copy, so that the number belongs to this scan even
    // when a new one has reset m_skipped.
    const std::shared_ptr<const std::atomic<int>> skippedCount = m_skipped;
    m_queue->addOperation(cleanUp);
    // After the queue has let go of it, so that whoever the end is told sees an idle queue.
    cleanUp->whenFinished([self, name, skippedCount, end] {
        const int skipped = skippedCount ? skippedCount->load() : 0;
        dispatchMain([self, name, skipped, end] {
            if (!self)
                return;
            // Cleared even without a delegate; otherwise later cancels would be ignored for good.
            self->m_cleaningUp = false;
            if (!self->m_delegate)
                return;
            QString status = end == QRVScanEnd::Cancelled
                                 ? QStringLiteral("Scanning of location \u201C%1\u201D cancelled").arg(name)
                                 : QStringLiteral("Completed scanning of location \u201C%1\u201D").arg(name);
            // With no skipped item the line stays plain; 1 takes the singular text and 3 gives ";
            // 3 items could not be catalogued (see the log)".
            if (skipped > 0)
                status +=
                    (skipped == 1
                         ? QStringLiteral("; 1 item could not be catalogued (see the log)")
                         : QStringLiteral("; %1 items could not be catalogued (see the log)").arg(skipped));
            self->showStatus(status);
            self->m_delegate->locationFileScanCompleted(end);
        });
    });
}

void QRVScan::showStatus(const QString &status)
{
    // Kept even when no delegate listens, since the end of a TMDb wait shows this text again.
    m_status = status;
    if (m_delegate)
        m_delegate->locationScanProgress(status);
}

QString QRVScan::saveFailureReason(const store::StoreError &error)
{
    // There is no default label, so a compiler can point out a cause that was added to the enum
    // but not here. Other leaves the switch and gets the general text below.
    switch (error.cause) {
    case store::StoreError::Cause::DiskFull:
        return QStringLiteral("The disk is full");
    case store::StoreError::Cause::ReadOnly:
        return QStringLiteral("The catalog is read-only");
    case store::StoreError::Cause::Damaged:
        return QStringLiteral("The catalog is damaged");
    case store::StoreError::Cause::Other:
        break;
    }
    return QStringLiteral("The catalog could not be written");
}

void QRVScan::scanSaveFailed(const QString &reason)
{
    // The first reason is kept until scanLocation clears it. Operations that were already saving
    // can still report failures of their own, and those end here.
    if (!m_saveFailure.isEmpty() || !m_regularScan)
        return; // one alert per scan
    m_saveFailure = reason;
    // m_cancelled is left alone: the run is reported as stopped through m_saveFailed, not as
    // cancelled by the user.
    m_queue->cancelAllOperations();
    const QString name = m_currentLocationName;
    showStatus(QStringLiteral("Scanning of location \u201C%1\u201D stopped: %2").arg(name, reason));
    Alert alert = QRVCommon::Alerts::alertWithMessageText(
        reason, QStringLiteral("OK"), QString(), QString(),
        QStringLiteral("The scan of location \u201C%1\u201D has been stopped. The files catalogued before "
                       "are kept.")
            .arg(name));
    alert.style = Alert::Style::Critical;
    AlertPresenter::current()->runSheet(alert, m_parentWindow, {});
}

// ---- Network

void QRVScan::connectionStatusChanged(bool reachable)
{
    // The clean-up of a finished scan needs no network.
    if (!m_parentWindow || m_queue->operationCount() == 0 || reachable || m_cleaningUp)
        return;
    // The warning and the cancel are separate blocks because they depend on different things: the
    // warning is dropped when the window is gone, while the cancel needs only this object. The run
    // then ends as cancelled, for a refresh as well as for a scan.
    WindowPointer window(m_parentWindow);
    dispatchMain([window] {
        if (window)
            QRVCommon::Alerts::showLostNetworkConnectionWarning(window);
    });
    QPointer<QRVScan> self(this);
    dispatchMain([self] {
        if (self)
            self->cancelRun();
    });
}

// ---- Locations

Location *QRVScan::currentLocation() const
{
    if (m_currentLocation.isNull())
        return nullptr;
    // The row is looked up by its id on each call instead of keeping a pointer, as it can be
    // deleted while a scan runs. Callers must expect null. The cast holds because only ids of
    // Location rows are put into m_currentLocation.
    auto *object = m_context->existingObjectWithID(m_currentLocation);
    if (!object || object->isDeleted())
        return nullptr;
    return static_cast<Location *>(object);
}

void QRVScan::showScanOperationIsStillRunningErrorAlert()
{
    const Alert alert = QRVCommon::Alerts::alertWithMessageText(
        QStringLiteral("A scan operation is still running with %1 items in the queue. Please retry later.")
            .arg(m_queue->operationCount()),
        QStringLiteral("OK"), QString(), QString(),
        QStringLiteral("Concurrent scan operations are currently not supported."));
    AlertPresenter::current()->runSheet(alert, m_parentWindow, {});
}

void QRVScan::addLocation(QWidget *parentWindow)
{
    m_parentWindow = parentWindow;
    // Refresh and clean-up operations count as well, so a new location is also refused while the
    // previous scan is still being cleaned up.
    if (m_queue->operationCount() > 0) {
        showScanOperationIsStillRunningErrorAlert();
        return;
    }
    startAddingLocation(parentWindow);
}

void QRVScan::startAddingLocation(QWidget *parentWindow)
{
    OpenPanelOptions options;
    options.prompt = QStringLiteral("Scan location");
    options.message = QStringLiteral("Select a directory, drive or network share to scan for movie %1files")
                          .arg(QStringLiteral("and tv show "));
    options.title = QStringLiteral("Scan for media files");
    options.canChooseFiles = false;
    options.canChooseDirectories = true;
    options.allowsMultipleSelection = false;
    // Only the first panel opened by this object gets a start folder; later ones leave the choice
    // to the panel.
    if (m_firstScan) {
        // The videos folder when the user has one, else the home folder: a panel opened on a
        // missing folder would leave the user nowhere.
        const QStringList movies = QStandardPaths::standardLocations(QStandardPaths::MoviesLocation);
        options.directory =
            movies.size() == 1 && QFileInfo(movies.first()).isDir() ? movies.first() : QDir::homePath();
        m_firstScan = false;
    }
    QPointer<QRVScan> self(this);
    WindowPointer window(parentWindow);
    FileDialogPresenter::current()->runOpenSheet(
        options, parentWindow, [self, window](const QStringList &paths) {
            if (!self || paths.isEmpty() || paths.first().isEmpty())
                return;
            // The queue was checked before the panel opened. Whatever has been queued while the
            // user was choosing is cancelled before the folder changes.
            self->m_queue->cancelAllOperations();
            self->m_securedPath = cleanFolderPath(paths.first());
            store::FetchRequest request(Location::entityName());
            // An exact comparison is enough, because addLocationWithURL and runRestore store their
            // paths cleaned in the same way.
            request.predicate = store::Predicate::format(QStringLiteral("path==%@"), {self->m_securedPath});
            const QList<Location *> existing = self->m_context->fetch<Location>(request);
            if (existing.isEmpty()) {
                self->addLocationWithURL(self->m_securedPath);
                return;
            }
            const Alert alert = QRVCommon::Alerts::alertWithMessageText(
                QStringLiteral(
                    "The catalog already contains a location \u201C%1\u201D that points to the same source.")
                    .arg(existing.first()->name()),
                QStringLiteral("Cancel"), QStringLiteral("Proceed anyway"), QString(),
                QStringLiteral(
                    "Select the location and choose context menu item 'Refresh' to perform a rescan."));
            // The second button adds another Location row for the same folder; any other answer
            // leaves the catalog unchanged.
            AlertPresenter::current()->runSheet(alert, window, [self](int answer) {
                if (self && answer == Alert::SecondButtonReturn)
                    self->addLocationWithURL(self->m_securedPath);
            });
        });
}

// Only sets the attribute; the caller has to save. When no bookmark can be made, the error is
// logged and an empty one replaces any earlier bookmark. The scan about to start uses the path and
// does not need it, but refreshLocation does.
void QRVScan::storeBookmark(Location *location, const QString &path)
{
    QString error;
    const QByteArray bookmark = Bookmark::create(path, &error);
    if (bookmark.isEmpty())
        qCWarning(lcScanning).noquote() << "Error addLocation" << error;
    location->setBookmark(bookmark.isEmpty() ? QByteArray() : bookmark);
}

void QRVScan::addLocationWithURL(const QString &folderPath)
{
    // Cleaned before the name is taken from it: fileName() is empty for a path ending in "/", so
    // "/Volumes/Films/" would give no name instead of "Films".
    const QString path = cleanFolderPath(folderPath);
    m_securedPath = path;
    auto *location = m_context->insert<Location>();
    const QString name = QFileInfo(path).fileName();
    location->setId(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    location->setOriginal_name(name);
    location->setName(name);
    location->setPath(path);
    location->setAbsolute(absoluteUrlString(path));
    location->setCreated(QDateTime::currentDateTime());
    // Access starts before the bookmark is made. From here each way out has to give it back: the
    // failed save below does so itself, otherwise the scan does when it ends.
    Bookmark::startAccessing(path);
    storeBookmark(location, path);
    store::StoreError error;
    if (!m_context->save(&error)) {
        // Without its Location the scan would store files nobody can reach: undo and say so.
        qCWarning(lcScanning).noquote() << "Error addLocation" << error.description;
        m_context->rollback();
        Bookmark::stopAccessing(path);
        m_securedPath.clear();
        Alert alert = QRVCommon::Alerts::alertWithMessageText(
            QStringLiteral("The location could not be added."), QStringLiteral("OK"), QString(), QString(),
            error.description);
        alert.style = Alert::Style::Critical;
        AlertPresenter::current()->runSheet(alert, m_parentWindow, {});
        return;
    }
    // Set only after a successful save, so a failed attempt does not change which location is
    // current.
    m_currentLocation = location->objectID();
    m_currentLocationName = name;
    scanLocation();
}

void QRVScan::refreshLocation(store::ManagedObject *item, QWidget *parentWindow)
{
    // Callers may pass whatever row is selected; anything but a Location is ignored without a
    // message.
    if (!item || item->entityName() != Location::entityName())
        return;
    m_parentWindow = parentWindow;
    if (m_queue->operationCount() > 0) {
        showScanOperationIsStillRunningErrorAlert();
        return;
    }
    auto *location = static_cast<Location *>(item);
    m_currentLocation = location->objectID();
    m_currentLocationName = location->name();
    // A location is refused when its bookmark does not resolve, and also when it resolves to
    // another folder. Both cases share the alert below and differ only in its text.
    const Bookmark::Resolution resolved = Bookmark::resolve(location->bookmark());
    QString refusal;
    if (!resolved.ok) {
        qCWarning(lcScanning).noquote() << "Cannot open location" << location->name() << resolved.error;
        refusal =
            QStringLiteral("Location \u201C%1\u201D has probably been disconnnected, moved or is temporarily "
                           "not accessible.")
                .arg(location->name());
    } else {
        refusal = bookmarkElsewhere(location, resolved.path);
        if (!refusal.isEmpty())
            qCWarning(lcScanning).noquote() << "Cannot open location" << location->name() << refusal;
    }
    if (!refusal.isEmpty()) {
        Alert alert = QRVCommon::Alerts::alertWithMessageText(
            QStringLiteral("Cannot open location"), QStringLiteral("OK"), QString(), QString(), refusal);
        alert.style = Alert::Style::Critical;
        AlertPresenter::current()->runSheet(alert, m_parentWindow, {});
        return;
    }
    m_securedPath = cleanFolderPath(resolved.path);
    // Access starts after both checks have passed, so a refusal has nothing to give back.
    Bookmark::startAccessing(m_securedPath);
    scanLocation();
}

void QRVScan::restoreLocation(store::ManagedObject *location, QWidget *parentWindow)
{
    if (!location || location->entityName() != Location::entityName())
        return;
    m_parentWindow = parentWindow;
    // The id is handed on instead of the pointer, because the row may be gone by the time the
    // block runs. runRestore looks it up again.
    const store::ObjectID id = location->objectID();
    QPointer<QRVScan> self(this);
    WindowPointer window(parentWindow);
    dispatchMain([self, id, window] {
        if (self)
            self->runRestore(id, window);
    });
}

void QRVScan::runRestore(const store::ObjectID &locationId, QWidget *parentWindow)
{
    if (m_queue->operationCount() > 0) {
        showScanOperationIsStillRunningErrorAlert();
        return;
    }
    auto *location = static_cast<Location *>(m_context->existingObjectWithID(locationId));
    if (!location)
        return;
    OpenPanelOptions options;
    options.prompt = QStringLiteral("Restore location");
    options.message =
        QStringLiteral(
            "Confirm or reselect the path to location \u201C%1\u201D.\nMake sure it's exactly the same path "
            "containing the same subfolders and files as when you added this location,\notherwise you may "
            "lose data like custom movie mappings.")
            .arg(location->name());
    options.canChooseFiles = false;
    options.canChooseDirectories = true;
    options.allowsMultipleSelection = false;
    options.directory = location->path();
    QPointer<QRVScan> self(this);
    WindowPointer window(parentWindow);
    FileDialogPresenter::current()->runOpenSheet(
        options, parentWindow, [self, window, locationId](const QStringList &paths) {
            if (!self || paths.isEmpty() || paths.first().isEmpty())
                return;
            // Looked up once more, since the row can be deleted while the panel is open.
            auto *location = static_cast<Location *>(self->m_context->existingObjectWithID(locationId));
            if (!location)
                return;
            const QString chosen = cleanFolderPath(paths.first());
            // Both sides are cleaned first, so "/Films/" and "/Films" count as the same folder.
            // Any other difference is refused before the row is touched.
            if (chosen != cleanFolderPath(location->path())) {
                const Alert alert = QRVCommon::Alerts::alertWithMessageText(
                    QStringLiteral(
                        "You selected a different path then the orignal path. This cannot be restored."),
                    QStringLiteral("OK"), QString(), QString(),
                    QStringLiteral("Original path: %1\nSelected path: %2").arg(location->path(), chosen));
                AlertPresenter::current()->runSheet(alert, self->m_parentWindow, {});
                return;
            }
            self->m_queue->cancelAllOperations();
            self->m_securedPath = chosen;
            const QString name = QFileInfo(chosen).fileName();
            // The name goes back to the folder's own, so a name given to the location since it was
            // added is replaced.
            location->setOriginal_name(name);
            location->setName(name);
            location->setPath(chosen);
            location->setAbsolute(absoluteUrlString(chosen));
            Bookmark::startAccessing(chosen);
            self->storeBookmark(location, chosen);
            store::StoreError error;
            if (!self->m_context->save(&error))
                qCWarning(lcScanning).noquote() << "Error addLocation" << error.description;
            self->m_currentLocation = location->objectID();
            self->m_currentLocationName = name;
            self->scanLocation();
        });
}

void QRVScan::seedCountries()
{
    // Adds the countries of the built-in list that the catalog lacks. A list that cannot be opened
    // ends this quietly, and one that cannot be parsed gives an empty array, so the scan goes on
    // either way.
    QFile resource(QStringLiteral(":/defaultCountries.json"));
    if (!resource.open(QIODevice::ReadOnly))
        return;
    const QJsonArray countries = QJsonDocument::fromJson(resource.readAll()).array();
    // One look-up and one save for the whole list: this runs on the GUI thread before every scan.
    QSet<QString> known;
    for (const QVariant &code : m_context->fetchDistinctValues(store::FetchRequest(Country::entityName()),
                                                               QStringLiteral("iso_3166_1")))
        known.insert(code.toString());
    bool inserted = false;
    for (const QJsonValue &entry : countries) {
        const QString code = entry.toObject().value(QStringLiteral("iso_3166_1")).toString();
        if (code.isEmpty() || known.contains(code))
            continue;
        // Remembered at once, so that a code listed twice is inserted only once.
        known.insert(code);
        auto *country = m_context->insert<Country>();
        country->setIso_3166_1(code);
        country->setName(entry.toObject().value(QStringLiteral("name")).toString());
        inserted = true;
    }
    // When each country is already known nothing is written, which spares later scans the save.
    if (inserted) {
        store::StoreError error;
        if (!m_context->save(&error))
            qCWarning(lcScanning).noquote() << "Error seedCountries" << error.description;
    }
}

void QRVScan::scanLocation()
{
    // Callers must have set the current location and the secured folder, with access started.
    // Everything left over from the previous run is reset here before the new walk is built.
    m_queue->cancelAllOperations();
    m_operationsCount = 0;
    m_regularScan = true;
    m_cancelled = false;
    m_saveFailure.clear();
    // A new flag rather than the old one set back to false: the save handler of an earlier scan
    // still holds its own flag, so a late failure there cannot mark this scan as failed.
    m_saveFailed = std::make_shared<std::atomic<bool>>(false);
    m_skipped.reset();
    seedCountries();

    QPointer<QRVScan> self(this);
    dispatchMain([self] {
        if (!self)
            return;
        const QString folder = self->m_securedPath;
        Location *location = self->currentLocation();
        // The folder or the row can have gone since the caller checked them. Neither the timer nor
        // the delegate has been started yet, so giving back the access is all there is to undo.
        if (folder.isEmpty() || !location || !QFileInfo::exists(folder)) {
            qCWarning(lcScanning).noquote()
                << "Location folder" << folder << "does not exist: nothing is scanned";
            if (!folder.isEmpty())
                Bookmark::stopAccessing(folder);
            return;
        }
        auto walk = std::make_shared<QRVGetPathsOperation>(QUrl::fromLocalFile(folder), self->m_queue.get(),
                                                           self->m_context->coordinator(), location);
        // Every collect operation saves through the walk's context: its first failed save stops the
        // scan.
        QPointer<QRVScan> scan(self);
        // The handler below is called directly on the saving thread. There it uses only this queue
        // pointer and the shared flag; whatever concerns the scan object itself goes through
        // dispatchMain.
        OperationQueue *queue = self->m_queue.get();
        const std::shared_ptr<std::atomic<bool>> saveFailed = self->m_saveFailed;
        connect(
            walk->managedObjectContext().get(), &store::Context::saveFailed, self,
            [scan, queue, saveFailed](const store::StoreError &error) {
                qCWarning(lcScanning).noquote() << "A save of the scan failed:" << error.description;
                // At once, on the saving thread, so that no later file of the scan is stored.
                saveFailed->store(true);
                // Cancelled after the flag is set, not before: the cancel can empty the queue, and
                // an end of the run that did not see the flag would start the clean-up on a store
                // that cannot be written.
                queue->cancelAllOperations();
                const QString reason = saveFailureReason(error);
                dispatchMain([scan, reason] {
                    if (scan)
                        scan->scanSaveFailed(reason);
                });
            },
            Qt::DirectConnection);
        // Fetched before the walk is queued. The counter is shared, so it can still be read after
        // the walk itself has been released.
        self->m_skipped = walk->skippedCount();
        self->m_queue->addOperation(walk);
        if (self->m_delegate) {
            self->m_delegate->locationFileScanStarted();
            self->showStatus(QStringLiteral("Scanning location \u201C%1\u201D\u2026").arg(location->name()));
        }
        // The walk may already be done by now. That does no harm, as the first tick then finds an
        // empty queue and ends the run.
        self->scheduleProgressTimer();
    });
}

// ---- Catalog refresh

void QRVScan::startRefresh(bool updateMovies, bool updateShows, bool updateGenres, bool overwrite,
                           const QString &language)
{
    m_queue->cancelAllOperations();
    m_operationsCount = 0;
    // Sends the end of this run down the short branch of endOfQueue, without a clean-up, and keeps
    // scanSaveFailed from reporting it as a scan.
    m_regularScan = false;
    m_cancelled = false;
    auto manager = std::make_shared<QRVRefreshDataManagerOperation>(m_context->coordinator(), m_queue.get(),
                                                                    updateMovies, updateShows, updateGenres,
                                                                    overwrite, language);
    QPointer<QRVScan> self(this);
    // The block is stored in the manager itself, so a shared pointer in it would keep the manager
    // alive for ever.
    std::weak_ptr<QRVRefreshDataManagerOperation> weak = manager;
    manager->setCompletionBlock([self, weak] {
        const auto run = weak.lock();
        // A refresh that finds nothing to refresh shows nothing.
        if (!run || run->queuedOperations() == 0)
            return;
        dispatchMain([self] {
            if (!self)
                return;
            QRVCommon::State::setScanningIsBusy(true);
            if (self->m_delegate) {
                self->m_delegate->locationFileScanStarted();
                // Still 0 as set above unless a tick has come in between; the first tick of the
                // timer started below announces the real maximum.
                self->m_delegate->locationScanProgressMaxValue(double(self->m_operationsCount));
                self->m_delegate->locationScanProgressValue(0);
                self->showStatus(QStringLiteral("Updating localized data\u2026"));
            }
            self->scheduleProgressTimer();
        });
    });
    m_queue->addOperation(manager);
}

// ---- Value setters

void QRVScan::setStringValue(const QJsonValue &value, const QString &field, store::ManagedObject *object)
{
    // This and the three setters below only forward, so callers that go through the scan get the
    // same treatment of values as those that use QRVScanValues directly.
    QRVScanValues::setStringValue(value, field, object);
}

void QRVScan::setNumberValue(const QJsonValue &value, const QString &field, store::ManagedObject *object)
{
    QRVScanValues::setNumberValue(value, field, object);
}

void QRVScan::setDecimalValue(const QJsonValue &value, const QString &field, store::ManagedObject *object)
{
    QRVScanValues::setDecimalValue(value, field, object);
}

void QRVScan::setDateValue(const QJsonValue &value, const QString &field, store::ManagedObject *object)
{
    QRVScanValues::setDateValue(value, field, object);
}

QString QRVScan::cleanedTitle(const QString &title)
{
    return Movie::cleanTitle(title);
}
