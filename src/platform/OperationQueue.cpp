#include "platform/OperationQueue.h"
#include "platform/PlatformLog.h"

#include "platform/Operation.h"

#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QMutex>
#include <QRecursiveMutex>
#include <QThread>
#include <QWaitCondition>

#include <algorithm>

namespace {
struct Worker {
    QThread *thread = nullptr;
    QObject *context = nullptr; // lives on thread; operations are started through it
    Operation *busy = nullptr;
};

struct Pending {
    std::shared_ptr<Operation> op;
    quint64 sequence = 0;
    int priority = 0; // the operation's queue priority when it was queued
};

struct Source {
    // Shared, so that a call in progress survives a cancel that drops the source.
    std::shared_ptr<std::function<std::shared_ptr<Operation>()>> next;
    qint64 remaining = 0;
    int lookAhead = 1;
};
} // namespace

struct OperationQueue::Private : std::enable_shared_from_this<OperationQueue::Private> {
    mutable QMutex mutex;
    QWaitCondition emptied;
    int maxConcurrent = 1;
    QString name;
    bool suspended = false;
    quint64 nextSequence = 0;
    QList<Pending> pending;
    QList<std::shared_ptr<Operation>> executing;
    QList<Worker> workers;
    QList<std::function<void()>> emptyWaiters; // whenEmpty() callers
    // Sources of operations, first come first served. Made operations are added under feedMutex
    // (taken before mutex), so that two threads topping up keep a source's order.
    QRecursiveMutex feedMutex;
    QList<Source> sources;
    qint64 sourceRemaining = 0; // under mutex: what the sources have still to make

    bool isEmpty() const { return executing.isEmpty() && pending.isEmpty() && sourceRemaining == 0; }

    // Makes operations of the first source while fewer than its look-ahead wait.
    void topUp()
    {
        QMutexLocker feed(&feedMutex);
        for (;;) {
            std::shared_ptr<std::function<std::shared_ptr<Operation>()>> next;
            {
                QMutexLocker lock(&mutex);
                if (sources.isEmpty() || pending.size() >= sources.first().lookAhead)
                    return;
                next = sources.first().next;
            }
            std::shared_ptr<Operation> op = (*next)();
            QList<std::function<void()>> waiters;
            {
                QMutexLocker lock(&mutex);
                // A cancel on this thread while the operation was made dropped the source.
                if (sources.isEmpty())
                    return;
                Source &source = sources.first();
                --source.remaining;
                --sourceRemaining;
                if (!op) {
                    sourceRemaining -= source.remaining;
                    source.remaining = 0;
                }
                if (source.remaining <= 0)
                    sources.removeFirst();
                if (!op)
                    takeEmptyWaiters(&waiters);
            }
            if (op)
                add(op);
            for (const auto &fn : std::as_const(waiters))
                fn();
        }
    }

    int busyCount() const
    {
        int n = 0;
        for (const Worker &w : workers)
            n += w.busy ? 1 : 0;
        return n;
    }

    // Starts as many ready operations as free slots allow.
    void schedule()
    {
        QMutexLocker lock(&mutex);
        while (!suspended && busyCount() < maxConcurrent) {
            // pending is ordered by priority, then arrival: the first ready one wins. Most of the
            // time that is the first, so a queue of thousands costs one look per start.
            int best = -1;
            for (int i = 0; i < pending.size(); ++i) {
                if (pending.at(i).op->isReady()) {
                    best = i;
                    break;
                }
            }
            if (best < 0)
                return;
            Worker *worker = nullptr;
            for (Worker &w : workers)
                if (!w.busy) {
                    worker = &w;
                    break;
                }
            if (!worker) {
                Worker w;
                w.thread = new QThread;
                w.thread->setObjectName(name.isEmpty() ? QStringLiteral("OperationQueue") : name);
                w.context = new QObject;
                w.context->moveToThread(w.thread);
                w.thread->start();
                workers.append(w);
                worker = &workers.last();
            }
            const std::shared_ptr<Operation> op = pending.takeAt(best).op;
            executing.append(op);
            worker->busy = op.get();
            OperationQueue::markStarted(op.get(), worker->context);
            QObject *target = op->startContext();
            QMetaObject::invokeMethod(
                target ? target : worker->context, [op] { op->start(); }, Qt::QueuedConnection);
        }
    }

    void operationFinished(Operation *op)
    {
        QList<std::function<void()>> waiters;
        {
            QMutexLocker lock(&mutex);
            for (Worker &w : workers)
                if (w.busy == op)
                    w.busy = nullptr;
            executing.removeIf([op](const auto &e) { return e.get() == op; });
            pending.removeIf([op](const Pending &p) { return p.op.get() == op; });
            takeEmptyWaiters(&waiters);
        }
        topUp();
        schedule();
        for (const auto &fn : std::as_const(waiters))
            fn();
    }

    // Under mutex: when the queue is empty, wakes the blocked waits and hands over the whenEmpty()
    // callbacks, to be run once the mutex is released.
    void takeEmptyWaiters(QList<std::function<void()>> *waiters)
    {
        if (!isEmpty())
            return;
        emptied.wakeAll();
        waiters->append(std::move(emptyWaiters));
        emptyWaiters.clear();
    }

    void add(const std::shared_ptr<Operation> &op)
    {
        if (!op)
            return;
        if (op->isFinished() || op->isExecuting()) {
            qCWarning(lcPlatform) << "addOperation: operation already started or finished; ignored";
            return;
        }
        {
            QMutexLocker lock(&mutex);
            for (const Pending &p : std::as_const(pending))
                if (p.op == op)
                    return;
            // Ordered by priority (highest first), then arrival; the search starts at the end, where
            // operations of one priority added one after another belong.
            const int priority = op->queuePriority();
            qsizetype at = pending.size();
            while (at > 0 && pending.at(at - 1).priority < priority)
                --at;
            pending.insert(at, Pending{op, nextSequence++, priority});
        }
        const std::weak_ptr<Private> weak = weak_from_this();
        Operation *raw = op.get();
        op->whenFinished([weak, raw] {
            if (const auto q = weak.lock())
                q->operationFinished(raw);
        });
        op->onCancel([weak] {
            if (const auto q = weak.lock())
                q->schedule();
        });
        for (const auto &dep : op->dependencies())
            dep->whenFinished([weak] {
                if (const auto q = weak.lock())
                    q->schedule();
            });
        schedule();
    }
};

void OperationQueue::markStarted(Operation *op, QObject *workerContext)
{
    op->markStarted(workerContext);
}

OperationQueue::OperationQueue(int maxConcurrentOperationCount, const QString &name)
    : d(std::make_shared<Private>())
{
    d->name = name;
    setMaxConcurrentOperationCount(maxConcurrentOperationCount);
}

OperationQueue::~OperationQueue()
{
    cancelAllOperations();
    setSuspended(false);
    {
        // Cancelled operations finish quickly; one waiting for an answer that never comes must
        // not hold the program at exit forever.
        QDeadlineTimer deadline(10000);
        QMutexLocker lock(&d->mutex);
        while (!d->isEmpty()) {
            if (!d->emptied.wait(&d->mutex, deadline)) {
                qCWarning(lcPlatform).noquote()
                    << "Queue" << d->name << "destroyed with" << d->executing.size() + d->pending.size()
                    << "unfinished operations";
                break;
            }
        }
    }
    QList<Worker> workers;
    {
        QMutexLocker lock(&d->mutex);
        workers = d->workers;
        d->workers.clear();
        d->suspended = true; // late finishes start nothing new
    }
    for (const Worker &w : std::as_const(workers)) {
        w.thread->quit();
        w.thread->wait(); // waits for a start()/main() still running
        delete w.context;
        delete w.thread;
    }
}

int OperationQueue::maxConcurrentOperationCount() const
{
    QMutexLocker lock(&d->mutex);
    return d->maxConcurrent;
}

void OperationQueue::setMaxConcurrentOperationCount(int count)
{
    {
        QMutexLocker lock(&d->mutex);
        d->maxConcurrent = count >= 1 ? count : qMax(2, QThread::idealThreadCount());
    }
    d->schedule();
}

QString OperationQueue::name() const
{
    QMutexLocker lock(&d->mutex);
    return d->name;
}

void OperationQueue::setName(const QString &name)
{
    QMutexLocker lock(&d->mutex);
    d->name = name;
}

void OperationQueue::addOperation(const std::shared_ptr<Operation> &op)
{
    d->add(op);
}

void OperationQueue::addOperationSource(qint64 count, std::function<std::shared_ptr<Operation>()> next,
                                        int lookAhead)
{
    if (count <= 0 || !next)
        return;
    {
        QMutexLocker feed(&d->feedMutex);
        QMutexLocker lock(&d->mutex);
        d->sources.append(
            Source{std::make_shared<std::function<std::shared_ptr<Operation>()>>(std::move(next)), count,
                   qMax(1, lookAhead)});
        d->sourceRemaining += count;
    }
    d->topUp();
}

void OperationQueue::addOperations(const QList<std::shared_ptr<Operation>> &ops, bool waitUntilFinished)
{
    for (const auto &op : ops)
        addOperation(op);
    if (waitUntilFinished)
        for (const auto &op : ops)
            op->waitUntilFinished();
}

std::shared_ptr<Operation> OperationQueue::addOperation(std::function<void()> block)
{
    auto op = std::make_shared<BlockOperation>(std::move(block));
    addOperation(op);
    return op;
}

int OperationQueue::operationCount() const
{
    QMutexLocker lock(&d->mutex);
    return int(d->pending.size() + d->executing.size() + d->sourceRemaining);
}

QList<std::shared_ptr<Operation>> OperationQueue::operations() const
{
    QMutexLocker lock(&d->mutex);
    QList<std::shared_ptr<Operation>> all = d->executing;
    // The waiting ones in the order they were added.
    QList<Pending> sorted = d->pending;
    std::sort(sorted.begin(), sorted.end(),
              [](const Pending &a, const Pending &b) { return a.sequence < b.sequence; });
    for (const Pending &p : std::as_const(sorted))
        all.append(p.op);
    return all;
}

void OperationQueue::cancelAllOperations()
{
    // The waiting ones first, the last added first, and the running ones last: a running operation
    // that ends when cancelled could otherwise start a follower not yet marked cancelled, which
    // would then begin its work.
    QList<std::function<void()>> waiters;
    {
        // What the sources have not made yet is never made.
        QMutexLocker feed(&d->feedMutex);
        QMutexLocker lock(&d->mutex);
        d->sources.clear();
        d->sourceRemaining = 0;
        d->takeEmptyWaiters(&waiters);
    }
    for (const auto &fn : std::as_const(waiters))
        fn();
    const QList<std::shared_ptr<Operation>> all = operations();
    for (auto it = all.crbegin(); it != all.crend(); ++it)
        (*it)->cancel(); // cancelled operations become ready regardless of their dependencies
}

void OperationQueue::waitUntilAllOperationsAreFinished()
{
    QMutexLocker lock(&d->mutex);
    while (!d->isEmpty())
        d->emptied.wait(&d->mutex);
}

void OperationQueue::whenEmpty(std::function<void()> fn)
{
    {
        QMutexLocker lock(&d->mutex);
        if (!d->isEmpty()) {
            d->emptyWaiters.append(std::move(fn));
            return;
        }
    }
    fn();
}

void OperationQueue::setSuspended(bool suspended)
{
    {
        QMutexLocker lock(&d->mutex);
        d->suspended = suspended;
    }
    if (!suspended)
        d->schedule();
}

bool OperationQueue::isSuspended() const
{
    QMutexLocker lock(&d->mutex);
    return d->suspended;
}
