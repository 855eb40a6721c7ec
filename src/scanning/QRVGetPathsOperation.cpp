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
    QRVSubtitleCommon::resetExternalSubtitleStringCache();
    MediaReader::shared().forgetFailures(); // a helper found broken is tried again, and told again

    const QString folder = m_rootURL.toLocalFile();
    if (!QFileInfo(folder).isDir())
        qCWarning(lcScanning).noquote() << "Location folder" << folder << "cannot be listed";
    FolderWalk walk(folder, [this] { return isCancelled(); });
    const QStringList items = walk.items();
    m_skipped->store(walk.skipped());

    const bool omitAVFoundation = UserDefaults::standard()->boolForKey(QStringLiteral("omitAVFoundation"));
    for (const QString &item : items) {
        if (isCancelled())
            break;
        const QString primary = QRVCommon::TMDb::getPrimaryLanguage();
        const QString secondary = QRVCommon::TMDb::getSecondaryLanguage();
        const qsizetype dot = item.lastIndexOf(QLatin1Char('.'));
        const QString extension =
            dot > item.lastIndexOf(QLatin1Char('/')) ? item.mid(dot + 1).toUpper() : QString();
        std::shared_ptr<QRVCollectDataOperation> op;
        if (!omitAVFoundation && (extension == QLatin1String("MP4") || extension == QLatin1String("M4V") ||
                                  extension == QLatin1String("MOV"))) {
            op = std::make_shared<QRVCollectAVDataOperation>(item, m_context, m_currentLocationId, primary,
                                                             secondary);
            op->setQueuePriority(Operation::Normal);
        } else {
            op = std::make_shared<QRVCollectDataOperation>(item, m_context, m_currentLocationId, primary,
                                                           secondary);
            op->setQueuePriority(Operation::Low);
        }
        op->setFailureCount(m_skipped);
        m_queue->addOperation(op);
    }
}
