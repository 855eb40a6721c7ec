#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QObject;
class OperationQueue;

// A unit of background work run by an OperationQueue.
//
// Non-concurrent work: override main(); the operation finishes when main() returns.
// Work that ends later (a network answer, a context's perform): override start(), return
// without finishing and call finish() from wherever the work ends (any thread).
// Cancellation only sets a flag: the queue still starts a cancelled operation, whose default
// start() then finishes at once without running main(). Long work tests isCancelled() between steps.
// Operations are shared: queues and dependants hold std::shared_ptr<Operation>.
class Operation : public std::enable_shared_from_this<Operation> {
public:
    enum Priority { VeryLow = -8, Low = -4, Normal = 0, High = 4, VeryHigh = 8 };

    Operation();
    virtual ~Operation();
    Operation(const Operation &) = delete;
    Operation &operator=(const Operation &) = delete;

    // Called by the queue on one of its worker threads. Default: finish() at once when cancelled,
    // else main() then finish().
    virtual void start();
    // The work of a non-concurrent operation. Default: nothing.
    virtual void main();

    // Marks the operation finished (idempotent, thread-safe): runs the completion callback on the
    // calling thread, wakes waitUntilFinished() and lets queues start what depended on it.
    void finish();

    // Sets the cancelled flag (thread-safe); subclasses may override to react, calling the base.
    virtual void cancel();
    bool isCancelled() const;
    bool isExecuting() const; // started and not yet finished
    bool isFinished() const;
    // Whether every dependency has finished (a cancelled operation is always ready).
    bool isReady() const;

    // The operation is not ready until `op` has finished. Add before queueing.
    void addDependency(const std::shared_ptr<Operation> &op);
    void removeDependency(const std::shared_ptr<Operation> &op);
    QList<std::shared_ptr<Operation>> dependencies() const;

    int queuePriority() const;
    void setQueuePriority(int priority); // any int; Priority values are the usual ones

    QString name() const;
    void setName(const QString &name);

    // Runs once when the operation finishes, on the thread that finished it.
    void setCompletionBlock(std::function<void()> block);

    // Blocks the calling thread until the operation has finished.
    void waitUntilFinished() const;

    // Where a queue calls start(): null (the default) for one of its worker threads, or an object
    // whose thread should run it instead, e.g. the thread all of the operation's work runs on. The
    // operation still takes a slot of the queue until it finishes.
    virtual QObject *startContext() const;

    // While the operation runs on a queue: an object living on its worker thread (which has an
    // event loop), e.g. as the context that UrlSession delivers answers to. Null otherwise.
    QObject *workerContext() const;

    // Registers fn to run (on the finishing thread) when the operation finishes; runs it at once
    // when already finished. Used by queues for dependencies.
    void whenFinished(std::function<void()> fn);

private:
    friend class OperationQueue;
    void markStarted(QObject *workerContext);
    // fn runs (on the cancelling thread) when cancel() makes the operation ready early.
    void onCancel(std::function<void()> fn);
    struct Private;
    std::unique_ptr<Private> d;
};

// An operation whose work is a function.
class BlockOperation : public Operation {
public:
    explicit BlockOperation(std::function<void()> block);
    void main() override;

private:
    std::function<void()> m_block;
};
