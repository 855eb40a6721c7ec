/*
 * Runs each read as a block on the reader context's queue and sends its ids back through land().
 * Whether a read is still the newest is tested twice: on the queue against the shared atomic, and
 * at landing against m_started. The two hooks are shared by all instances and guarded by hookLock.
 */
#include "core/CatalogReader.h"

#include "store/Context.h"

#include <QMutex>

namespace {

QMutex hookLock;
std::function<void()> &beforeReadHook()
{
    static std::function<void()> hook;
    return hook;
}
std::function<void(const store::Context &)> &afterReadHook()
{
    static std::function<void(const store::Context &)> hook;
    return hook;
}

} // namespace

CatalogReader::CatalogReader(store::Context *mainContext, QObject *parent)
    : QObject(parent), m_mainContext(mainContext)
{
}

CatalogReader::~CatalogReader()
{
    // The reads still waiting are skipped; the context's end waits for the one under way.
    m_newest->store(0);
    // Ended here, while the other members still exist, since its blocks use this object. Reads
    // count from 1, so the 0 just stored matches none of them.
    m_reader.reset();
}

void CatalogReader::setBeforeReadHook(std::function<void()> hook)
{
    QMutexLocker locker(&hookLock);
    beforeReadHook() = std::move(hook);
}

void CatalogReader::setAfterReadHook(std::function<void(const store::Context &)> hook)
{
    QMutexLocker locker(&hookLock);
    afterReadHook() = std::move(hook);
}

quint64 CatalogReader::read(Read read)
{
    // With 1 running and 2 waiting, starting 3 makes 2 skip itself and the answer of 1 fail the
    // test in land().
    const quint64 number = ++m_started;
    m_newest->store(number);
    if (!m_mainContext || !m_mainContext->coordinator()) {
        // Queued even without a store, so the caller has the number before answered() carries it.
        QMetaObject::invokeMethod(
            this, [this, number] { land(number, {}, QString()); }, Qt::QueuedConnection);
        return number;
    }
    if (!m_reader)
        m_reader =
            std::make_unique<store::Context>(store::Context::PrivateQueue, m_mainContext->coordinator());
    store::Context *reader = m_reader.get();
    m_reader->perform([this, reader, number, newest = m_newest, read = std::move(read)] {
        if (newest->load() != number)
            return; // a newer read came meanwhile
        std::function<void()> hook;
        {
            // Copied under the lock and called outside it, so a hook may itself set a hook without
            // deadlock.
            QMutexLocker locker(&hookLock);
            hook = beforeReadHook();
        }
        if (hook)
            hook();
        QString error;
        const QList<store::ObjectID> ids = read(*reader, &error);
        reader->releaseMemory();
        std::function<void(const store::Context &)> after;
        {
            QMutexLocker locker(&hookLock);
            after = afterReadHook();
        }
        if (after)
            after(*reader);
        // Queued to the GUI thread; dropped there if the reader is gone by then.
        QMetaObject::invokeMethod(
            this, [this, number, ids, error] { land(number, ids, error); }, Qt::QueuedConnection);
    });
    return number;
}

void CatalogReader::land(quint64 number, const QList<store::ObjectID> &ids, const QString &error)
{
    if (number != m_started)
        return; // superseded
    m_landed = number;
    emit answered(number, ids, error);
}
