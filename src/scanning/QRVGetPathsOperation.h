#pragma once

#include "platform/Operation.h"

#include <QString>
#include <QUrl>

#include <atomic>
#include <memory>

class Location;
class OperationQueue;

namespace store {
class Context;
class Coordinator;
} // namespace store

// The first operation of every location scan: stores the location's folder icon, lists everything
// below the folder (through FolderWalk: hidden files skipped, symbolic links to folders not
// followed, so loops end; what cannot be listed is logged and counted)
// and hands the scan queue one collect operation per listed item, sorted by URL string: the
// AV operation at normal priority for MP4, M4V and MOV (unless omitAVFoundation), the MediaInfoLib
// operation at low priority for everything else. The queue makes them as it drains, in the order it
// runs them (OperationQueue::addOperationSource), at most lookAhead() waiting at a time; they all
// count in its operationCount() from the start. Every collect operation shares its context.
class QRVGetPathsOperation : public Operation {
public:
    // Made on the main thread: reads the Location's id there.
    QRVGetPathsOperation(const QUrl &rootURL, OperationQueue *queue, store::Coordinator *coordinator,
                         Location *currentLocation);
    ~QRVGetPathsOperation() override;

    void main() override;

    QUrl rootURL() const { return m_rootURL; }
    void setRootURL(const QUrl &url) { m_rootURL = url; }
    OperationQueue *queue() const { return m_queue; }
    void setQueue(OperationQueue *queue) { m_queue = queue; }
    QString currentLocationId() const { return m_currentLocationId; }
    std::shared_ptr<store::Context> managedObjectContext() const { return m_context; }
    // How many collect operations wait on the queue at most (256 unless set).
    int lookAhead() const { return m_lookAhead; }
    void setLookAhead(int count) { m_lookAhead = count; }

    // Every item below `folder` as absolute "file://" URL strings, sorted (plain string order).
    // Hidden entries and what lies below them are left out; links are listed but never followed
    // into folders. Stops early (answering what it has) once `cancelled` says so.
    static QStringList listItems(const QString &folder, const std::function<bool()> &cancelled = {});
    // The number of items the scan could not catalogue: what the walk skipped (logged with their
    // reasons: unreadable folders, overlong paths, names that are not valid UTF-8), set once the
    // operation has run, and then every file its collect operations could not read (catalogued
    // without technical data). It outlives the walk.
    std::shared_ptr<const std::atomic<int>> skippedCount() const { return m_skipped; }

private:
    void storeFolderIcon();

    QUrl m_rootURL;
    OperationQueue *m_queue = nullptr;
    QString m_currentLocationId;
    std::shared_ptr<store::Context> m_context;
    std::shared_ptr<std::atomic<int>> m_skipped = std::make_shared<std::atomic<int>>(0);
    int m_lookAhead = 256;
};
