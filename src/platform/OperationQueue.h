#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class Operation;
class QObject;

// Runs operations on its own worker threads (as many as the maximum concurrency; a serial queue
// has one). The next operation started is the ready one with the highest queue priority (as it
// was when the operation was queued), first come first served among equals. An operation occupies its slot
// until it finishes, even when its start() has returned and it waits for a callback. Destroying the queue
// cancels what is left, starts the pending operations so they finish themselves, waits for running
// start()/main() calls to return and stops its threads.
class OperationQueue {
public:
    static constexpr int DefaultMaxConcurrentOperationCount = -1; // QThread::idealThreadCount()

    explicit OperationQueue(int maxConcurrentOperationCount = DefaultMaxConcurrentOperationCount,
                            const QString &name = QString());
    ~OperationQueue();
    OperationQueue(const OperationQueue &) = delete;
    OperationQueue &operator=(const OperationQueue &) = delete;

    int maxConcurrentOperationCount() const;
    void setMaxConcurrentOperationCount(int count); // < 1 means the default
    QString name() const;
    void setName(const QString &name);

    void addOperation(const std::shared_ptr<Operation> &op);
    void addOperations(const QList<std::shared_ptr<Operation>> &ops, bool waitUntilFinished);
    std::shared_ptr<Operation> addOperation(std::function<void()> block);

    // Operations made one at a time as the queue drains, for runs too long to queue at once: `next`
    // makes the next one (null when it has no more), `count` says how many it will make. The queue
    // asks for more whenever fewer than `lookAhead` operations wait, on the thread where an
    // operation finished or where this is called, so that the source's operations keep the order in
    // which it makes them. Until it has made them all, they count in operationCount() and the queue
    // is not empty; cancelAllOperations() drops what the source has not made yet.
    void addOperationSource(qint64 count, std::function<std::shared_ptr<Operation>()> next, int lookAhead);

    // Operations queued or executing, not yet finished, and those a source has still to make.
    int operationCount() const;
    QList<std::shared_ptr<Operation>> operations() const;

    // Marks every operation of the queue cancelled; each still starts and finishes itself.
    void cancelAllOperations();
    // Blocks until operationCount() is 0. Do not call from one of the queue's operations.
    void waitUntilAllOperationsAreFinished();
    // Runs fn once operationCount() is 0, without blocking: at once on the calling thread when the
    // queue is empty now, else on the thread that finishes the last operation (operations added
    // meanwhile delay it). A queue destroyed first never runs it.
    void whenEmpty(std::function<void()> fn);

    // A suspended queue starts no new operations.
    void setSuspended(bool suspended);
    bool isSuspended() const;

    struct Private;

private:
    static void markStarted(Operation *op, QObject *workerContext);
    std::shared_ptr<Private> d;
};
