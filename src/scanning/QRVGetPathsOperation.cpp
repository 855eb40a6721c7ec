/*
 * Prepares a location scan and feeds its queue. A run hands the folder icon to the main thread,
 * resets what earlier scans left behind, walks the folder and sorts the items into those for the
 * AV operation and the others. It then registers a source from which the queue draws the collect
 * operations one by one. These share the context, the location id, the languages and the skipped
 * counter, which are captured by value so that the source does not depend on this operation
 * staying alive.
 */
#include "scanning/QRVGetPathsOperation.h"

#include "core/Location.h"
#include "core/QRVCommonImages.h"
#include "core/QRVSubtitleCommon.h"
#include "platform/Dispatch.h"
#include "platform/FolderIcon.h"
#include "platform/OperationQueue.h"
#include "platform/UserDefaults.h"
#include "scanning/FolderWalk.h"
#include "scanning/MediaReader.h"
#include "scanning/QRVCollectAVDataOperation.h"
#include "scanning/QRVCollectDataOperation.h"
#include "scanning/ScanContext.h"
#include "scanning/ScanningLog.h"
#include "tmdb/QRVCommonTMDb.h"

#include <QDebug>
#include <QFileInfo>
#include <QImage>

// Only the location's id is kept, so the run never touches the object itself on another thread.
// Without a location the id is empty.
QRVGetPathsOperation::QRVGetPathsOperation(const QUrl &rootURL, OperationQueue *queue,
                                           store::Coordinator *coordinator, Location *currentLocation)
    : m_rootURL(rootURL), m_queue(queue),
      m_currentLocationId(currentLocation ? currentLocation->id() : QString()),
      m_context(makeSharedPrivateContext(coordinator))
{
    setName(QStringLiteral("walk ") + rootURL.toLocalFile());
}

QRVGetPathsOperation::~QRVGetPathsOperation() = default;

QStringList QRVGetPathsOperation::listItems(const QString &folder, const std::function<bool()> &cancelled)
{
    return FolderWalk(folder, cancelled).items();
}

void QRVGetPathsOperation::storeFolderIcon()
{
    const QString target = QRVCommon::Images::cacheFilePathForLocationIcon(m_currentLocationId);
    if (target.isEmpty() || !FolderIcon::isAvailable())
        return;
    // Folder and target are captured as plain texts, so the block can run after this operation has
    // gone.
    const QString folder = m_rootURL.toLocalFile();
    // Icons belong to the GUI thread.
    dispatchMain([folder, target] {
        const QImage icon = FolderIcon::image(folder, 128);
        if (!icon.isNull() && !icon.save(target, "PNG"))
            qCWarning(lcScanning).noquote() << "Could not store the location icon" << target;
    });
}

void QRVGetPathsOperation::main()
{
    storeFolderIcon();
    // Both resets come before any collect operation of this scan is queued, so none of them starts
    // with the earlier state.
    QRVSubtitleCommon::resetExternalSubtitleStringCache();
    MediaReader::shared().forgetFailures(); // a helper found broken is tried again, and told again

    const QString folder = m_rootURL.toLocalFile();
    // The warning does not end the run: the walk still takes place and supplies the skipped count.
    if (!QFileInfo(folder).isDir())
        qCWarning(lcScanning).noquote() << "Location folder" << folder << "cannot be listed";
    FolderWalk walk(folder, [this] { return isCancelled(); });
    const QStringList items = walk.items();
    // This overwrites the counter, so it must come before the collect operations that share it are
    // queued. It also comes before the cancel test, so a cancelled walk still leaves its count.
    m_skipped->store(walk.skipped());

    if (isCancelled())
        return;

    // The order the serial queue runs them in: the AV operations (normal priority) first, then the
    // others (low priority), each in the walk's order. The queue makes them in that order as it
    // drains, a few hundred ahead, so that a scan of any size holds few operations at a time.
    const bool omitAVFoundation = UserDefaults::standard()->boolForKey(QStringLiteral("omitAVFoundation"));
    // Shared because the source outlives this method; a copy of the closure then copies a pointer
    // and not the whole list.
    auto order = std::make_shared<QList<std::pair<QString, bool>>>();
    order->reserve(items.size());
    QStringList others;
    for (const QString &item : items) {
        const qsizetype dot = item.lastIndexOf(QLatin1Char('.'));
        const QString extension =
            dot > item.lastIndexOf(QLatin1Char('/')) ? item.mid(dot + 1).toUpper() : QString();
        if (!omitAVFoundation && (extension == QLatin1String("MP4") || extension == QLatin1String("M4V") ||
                                  extension == QLatin1String("MOV")))
            order->append({item, true});
        else
            others.append(item);
    }
    // The walk's a.mkv, b.mp4, c.avi, d.mov thus become b.mp4, d.mov, a.mkv, c.avi.
    for (const QString &item : std::as_const(others))
        order->append({item, false});

    // Read once for the whole scan, so a settings change midway does not mix languages.
    const QString primary = QRVCommon::TMDb::getPrimaryLanguage();
    const QString secondary = QRVCommon::TMDb::getSecondaryLanguage();
    const std::shared_ptr<store::Context> context = m_context;
    const QString locationId = m_currentLocationId;
    const std::shared_ptr<std::atomic<int>> skipped = m_skipped;
    // The position lives on in the closure: each call takes one entry and moves on.
    qsizetype next = 0;
    m_queue->addOperationSource(
        order->size(),
        [order, next, context, locationId, primary, secondary,
         skipped]() mutable -> std::shared_ptr<Operation> {
            if (next >= order->size())
                return nullptr;
            const auto &[item, av] = order->at(next++);
            std::shared_ptr<QRVCollectDataOperation> op;
            if (av) {
                op = std::make_shared<QRVCollectAVDataOperation>(item, context, locationId, primary,
                                                                 secondary);
                // The priorities must agree with the order of the list: AV entries come first
                // there and rank higher here.
                op->setQueuePriority(Operation::Normal);
            } else {
                op = std::make_shared<QRVCollectDataOperation>(item, context, locationId, primary, secondary);
                op->setQueuePriority(Operation::Low);
            }
            op->setFailureCount(skipped);
            return op;
        },
        m_lookAhead);
}
