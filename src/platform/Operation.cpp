/*
 * Holds the state of one unit of work and the callbacks tied to it. start() runs main() unless
 * cancelled and then calls finish(), which takes the callbacks out under the mutex, runs them
 * unlocked and finally releases waiting threads. cancel() sets a flag, wakes sleeping waits and
 * tells its observers, so that a queue looks at the operation again. Callbacks run without the
 * mutex because they may call back into the same operation.
 */
#include "platform/Operation.h"

#include "platform/Sleeper.h"

#include <QMutex>
#include <QWaitCondition>

#include <atomic>

struct Operation::Private {
    mutable QMutex mutex;
    mutable QWaitCondition finishedCondition;
    // Atomic, so that work can test it often without taking the mutex.
    std::atomic<bool> cancelled{false};
    bool started = false;
    // Set before the callbacks run, finishDone after them. In between, isFinished() is already
    // true while waitUntilFinished() still blocks, so a callback must not wait for its own
    // operation.
    bool finished = false;
    bool finishDone = false; // completion and observers have run
    QList<std::shared_ptr<Operation>> dependencies;
    int priority = Operation::Normal;
    QString name;
    std::function<void()> completion;
    QList<std::function<void()>> finishObservers;
    QList<std::function<void()>> cancelObservers;
    QObject *workerContext = nullptr;
};

Operation::Operation() : d(std::make_unique<Private>()) {}

Operation::~Operation() = default;

void Operation::start()
{
    {
        QMutexLocker lock(&d->mutex);
        // An operation that was finished before its start does not run its work.
        if (d->finished)
            return;
        d->started = true;
    }
    if (!isCancelled())
        main();
    finish();
}

void Operation::main() {}

void Operation::finish()
{
    std::function<void()> completion;
    QList<std::function<void()>> observers;
    {
        QMutexLocker lock(&d->mutex);
        // Of several calls, from any threads, only the first goes on.
        if (d->finished)
            return;
        d->finished = true;
        // Moved out, so each callback runs once and what it captured is released when this call
        // ends.
        completion = std::move(d->completion);
        d->completion = nullptr;
        observers = std::move(d->finishObservers);
        d->finishObservers.clear();
        d->cancelObservers.clear();
        d->workerContext = nullptr;
    }
    // Keep the operation alive while its completion and observers run, when someone shares it.
    const std::shared_ptr<Operation> self = weak_from_this().lock();
    // The completion comes before the observers. A queue frees its slot in an observer, so the
    // completion has run before that slot is given to another operation.
    if (completion)
        completion();
    for (const auto &fn : std::as_const(observers))
        fn();
    // Changed under the mutex, so a waiter cannot test the flag, miss the wake and then sleep on.
    QMutexLocker lock(&d->mutex);
    d->finishDone = true;
    d->finishedCondition.wakeAll();
}

void Operation::cancel()
{
    // exchange() returns the old value, so only the first cancel goes past this point.
    if (d->cancelled.exchange(true))
        return;
    // A wait of this operation's work (a rate limit, a retry delay) ends now.
    Sleeper::wakeWaiters();
    QList<std::function<void()>> observers;
    {
        QMutexLocker lock(&d->mutex);
        if (d->finished)
            return;
        observers = d->cancelObservers;
    }
    // Run unlocked: a queue's observer calls schedule(), which may call markStarted() on this very
    // operation and lock its mutex.
    for (const auto &fn : std::as_const(observers))
        fn();
}

void Operation::onCancel(std::function<void()> fn)
{
    QMutexLocker lock(&d->mutex);
    // After the finish fn is dropped without being called, unlike in whenFinished().
    if (!d->finished)
        d->cancelObservers.append(std::move(fn));
}

bool Operation::isCancelled() const
{
    return d->cancelled.load();
}

bool Operation::isExecuting() const
{
    QMutexLocker lock(&d->mutex);
    return d->started && !d->finished;
}

bool Operation::isFinished() const
{
    QMutexLocker lock(&d->mutex);
    return d->finished;
}

bool Operation::isReady() const
{
    if (isCancelled())
        return true;
    QList<std::shared_ptr<Operation>> deps;
    {
        QMutexLocker lock(&d->mutex);
        // Copied so that no dependency's mutex is taken while this one is held; two threads
        // checking related operations could otherwise block each other.
        deps = d->dependencies;
    }
    for (const auto &dep : std::as_const(deps))
        if (!dep->isFinished())
            return false;
    return true;
}

void Operation::addDependency(const std::shared_ptr<Operation> &op)
{
    // An operation that depended on itself would never become ready unless cancelled.
    if (!op || op.get() == this)
        return;
    QMutexLocker lock(&d->mutex);
    if (!d->dependencies.contains(op))
        d->dependencies.append(op);
}

void Operation::removeDependency(const std::shared_ptr<Operation> &op)
{
    QMutexLocker lock(&d->mutex);
    d->dependencies.removeAll(op);
}

QList<std::shared_ptr<Operation>> Operation::dependencies() const
{
    QMutexLocker lock(&d->mutex);
    return d->dependencies;
}

int Operation::queuePriority() const
{
    QMutexLocker lock(&d->mutex);
    return d->priority;
}

void Operation::setQueuePriority(int priority)
{
    QMutexLocker lock(&d->mutex);
    d->priority = priority;
}

QString Operation::name() const
{
    QMutexLocker lock(&d->mutex);
    return d->name;
}

void Operation::setName(const QString &name)
{
    QMutexLocker lock(&d->mutex);
    d->name = name;
}

void Operation::setCompletionBlock(std::function<void()> block)
{
    QMutexLocker lock(&d->mutex);
    // There is one block, so a later call replaces the earlier one.
    d->completion = std::move(block);
}

void Operation::waitUntilFinished() const
{
    QMutexLocker lock(&d->mutex);
    // A loop, because a condition wait can return without the flag being set.
    while (!d->finishDone)
        d->finishedCondition.wait(&d->mutex);
}

// The queue calls this before it posts start(), so the operation counts as executing while the
// call still waits in the event loop.
void Operation::markStarted(QObject *workerContext)
{
    QMutexLocker lock(&d->mutex);
    d->started = true;
    d->workerContext = workerContext;
}

QObject *Operation::startContext() const
{
    return nullptr;
}

QObject *Operation::workerContext() const
{
    QMutexLocker lock(&d->mutex);
    return d->workerContext;
}

void Operation::whenFinished(std::function<void()> fn)
{
    {
        QMutexLocker lock(&d->mutex);
        // Tested under the mutex with which finish() takes the list, so fn is either in that list
        // or run below, never lost and never run twice.
        if (!d->finished) {
            d->finishObservers.append(std::move(fn));
            return;
        }
    }
    fn();
}

BlockOperation::BlockOperation(std::function<void()> block) : m_block(std::move(block)) {}

void BlockOperation::main()
{
    // An empty function is allowed; the operation then simply finishes.
    if (m_block)
        m_block();
}
