/*
 * Starts poster downloads on an operation queue and remembers, per image path, a weak pointer to
 * the operation last added. addDownload consults that table through isQueued before it has the
 * factory make an operation; the table has no lock of its own. The default factory is shared by
 * the whole process behind a mutex and copied into a queue at construction, so a later change
 * reaches only queues made afterwards.
 */
#include "views/controls/QRVPosterQueue.h"

#include "platform/Operation.h"
#include "platform/OperationQueue.h"
#include "scanning/QRVMoviePosterOperation.h"

#include <QMutex>

namespace {

QMutex s_factoryLock;
QRVPosterQueue::Factory &sharedFactory()
{
    static QRVPosterQueue::Factory f;
    return f;
}

} // namespace

QRVPosterQueue::QRVPosterQueue(int maxConcurrentOperationCount)
    : m_queue(std::make_unique<OperationQueue>(maxConcurrentOperationCount, QStringLiteral("posters"))),
      m_factory(defaultFactory())
{
}

QRVPosterQueue::~QRVPosterQueue() = default;

void QRVPosterQueue::setDefaultFactory(Factory factory)
{
    QMutexLocker lock(&s_factoryLock);
    sharedFactory() = std::move(factory);
}

QRVPosterQueue::Factory QRVPosterQueue::defaultFactory()
{
    QMutexLocker lock(&s_factoryLock);
    // The returned copy is made before the locker is destroyed, so a concurrent setDefaultFactory
    // cannot replace the function halfway through copying.
    if (sharedFactory())
        return sharedFactory();
    return [](const QString &image, int type) -> std::shared_ptr<Operation> {
        return std::make_shared<QRVMoviePosterOperation>(image, type);
    };
}

void QRVPosterQueue::setFactory(Factory factory)
{
    m_factory = std::move(factory);
}

bool QRVPosterQueue::isQueued(const QString &image) const
{
    const auto it = m_pending.constFind(image);
    if (it == m_pending.constEnd())
        return false;
    // Locking keeps the operation alive while it is questioned; an expired pointer counts as not
    // queued, which lets the image be downloaded again.
    const std::shared_ptr<Operation> op = it->lock();
    return op && !op->isFinished();
}

bool QRVPosterQueue::addDownload(const QString &image, int type)
{
    if (image.isEmpty() || !m_factory || isQueued(image))
        return false;
    std::shared_ptr<Operation> op = m_factory(image, type);
    if (!op)
        return false;
    // Forget finished entries now and then, so the table stays as small as the queue.
    if (m_pending.size() > 256)
        for (auto it = m_pending.begin(); it != m_pending.end();) {
            const auto p = it->lock();
            it = (!p || p->isFinished()) ? m_pending.erase(it) : std::next(it);
        }
    // Overwrites a finished entry of the same image.
    m_pending.insert(image, op);
    m_queue->addOperation(op);
    return true;
}

int QRVPosterQueue::operationCount() const
{
    return m_queue->operationCount();
}

void QRVPosterQueue::cancelAllOperations()
{
    m_queue->cancelAllOperations();
}

int QRVPosterQueue::maxConcurrentOperationCount() const
{
    return m_queue->maxConcurrentOperationCount();
}
