/*
 * Checks the order, concurrency, cancellation, dependencies and waiting of OperationQueue, using
 * small operations that a test can hold at a known point. An operation is started by the queue and
 * keeps its slot until it finishes, which for some of them happens on another thread after start()
 * has returned. Semaphores tell the test that an operation has started, or let it go on, so that
 * cancelling and checking come at the intended moment; some short sleeps give wrong behaviour time
 * to show. Operations write to locals of the test, so the work has to end before those locals go.
 */
#include "platform/Operation.h"
#include "platform/OperationQueue.h"
#include "platform/Sleeper.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <atomic>
#include <thread>

namespace {
// Appends its tag to a shared log when its work runs.
class RecordingOperation : public Operation {
public:
    // The log and the mutex are borrowed, not owned, and must outlive the operation's run.
    RecordingOperation(QString tag, QStringList *log, QMutex *mutex)
        : m_tag(std::move(tag)), m_log(log), m_mutex(mutex)
    {
    }
    // Not reached when the operation was cancelled before its start, so a tag missing from the log
    // means the work was skipped.
    void main() override
    {
        QMutexLocker lock(m_mutex);
        m_log->append(m_tag);
    }

private:
    QString m_tag;
    QStringList *m_log;
    QMutex *m_mutex;
};

// Finishes later, from another thread, the way an operation waiting for a network answer does.
class LateFinishingOperation : public Operation {
public:
    QSemaphore startedSignal;
    QSemaphore release;
    std::atomic<bool> mainRan{false};
    // Written before startedSignal is released, so a test that has acquired that semaphore can
    // read this plain pointer without a lock.
    QThread *startThread = nullptr;

    // Replaces start() rather than main(), so returning from it does not finish the operation; it
    // stays executing until finish() is called.
    void start() override
    {
        startThread = QThread::currentThread();
        startedSignal.release();
        // The detached thread holds a bare this pointer, so the operation has to outlive the call
        // to finish(). A test must also release the semaphore, or the operation never ends.
        std::thread([this] {
            release.acquire();
            mainRan = true;
            finish();
        }).detach();
    }
};

// Runs until cancelled.
class LoopingOperation : public Operation {
public:
    // Released from inside main(), so a test that acquires it knows it will cancel running work
    // and not a pending operation.
    QSemaphore running;
    std::atomic<bool> sawCancel{false};
    void main() override
    {
        running.release();
        while (!isCancelled())
            QThread::msleep(1);
        sawCancel = true;
    }
};
// Ends as soon as it is cancelled, the way an operation whose request is aborted does, and then
// gives the queue time to start whatever comes next.
class EndsWhenCancelledOperation : public Operation {
public:
    QSemaphore startedSignal;
    void start() override { startedSignal.release(); }
    // The order matters: the flag is set first, then finish() frees the slot while the caller is
    // still inside cancel(). The sleep keeps the caller there for 100 ms, long enough for a worker
    // to pick up a follower that has not been marked yet.
    void cancel() override
    {
        Operation::cancel();
        finish();
        QThread::msleep(100);
    }
};
// Waits an hour for real, unless cancelled.
class LongWaitOperation : public Operation {
public:
    QSemaphore running;
    // Holds -1 until the wait returns, then 0 if it was cut short or 1 if the full time passed.
    std::atomic<int> waitPassed{-1};
    void main() override
    {
        running.release();
        waitPassed = Sleeper::current()->sleepUnlessCancelled(3600 * 1000, [this] { return isCancelled(); });
    }
};
} // namespace

class TestOperationQueue : public QObject {
    Q_OBJECT
private slots:
    void priorityThenArrival_data();
    void priorityThenArrival();
    void concurrencyLimit_data();
    void concurrencyLimit();
    void cancelBeforeRunStillStartsAndFinishes();
    void cancelDuringRun();
    void cancelReachesFollowersBeforeTheRunningOne();
    void cancelEndsASleeperWait();
    void dependenciesWaitAcrossQueues();
    void cancelledOperationIgnoresDependencies();
    void finishFromAnotherThread();
    void startsOnTheThreadTheOperationNames();
    void completionBlockRunsOnceBeforeWaitReturns();
    void destroyingQueueFinishesPendingWork();
    void blockOperation();
    void whenEmptyWaitsForTheLastOperation();
};

// Each row lists priorities in the order the operations are added; the expected strings are the
// indexes of those operations in the order they run.
void TestOperationQueue::priorityThenArrival_data()
{
    QTest::addColumn<QList<int>>("priorities");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("same priority keeps arrival") << QList<int>{0, 0, 0, 0} << QStringList{"0", "1", "2", "3"};
    // Operations 1 and 3 are Normal and run first in arrival order, then the Low ones, 0 and 2.
    QTest::newRow("low after normal")
        << QList<int>{Operation::Low, Operation::Normal, Operation::Low, Operation::Normal}
        << QStringList{"1", "3", "0", "2"};
    QTest::newRow("all levels") << QList<int>{Operation::VeryLow, Operation::Low, Operation::Normal,
                                              Operation::High, Operation::VeryHigh}
                                << QStringList{"4", "3", "2", "1", "0"};
    // The High ones 0 and 2 come first, then Normal 3, then the Low ones 1 and 4.
    QTest::newRow("mixed") << QList<int>{Operation::High, Operation::Low, Operation::High, Operation::Normal,
                                         Operation::Low}
                           << QStringList{"0", "2", "3", "1", "4"};
}

void TestOperationQueue::priorityThenArrival()
{
    QFETCH(QList<int>, priorities);
    QFETCH(QStringList, expected);
    QStringList log;
    QMutex mutex;
    OperationQueue queue(1);
    // Nothing may start until every operation is in; otherwise the first one added would run at
    // once, whatever its priority.
    queue.setSuspended(true);
    for (int i = 0; i < priorities.size(); ++i) {
        auto op = std::make_shared<RecordingOperation>(QString::number(i), &log, &mutex);
        op->setQueuePriority(priorities.at(i));
        queue.addOperation(op);
    }
    QCOMPARE(queue.operationCount(), priorities.size());
    queue.setSuspended(false);
    queue.waitUntilAllOperationsAreFinished();
    QCOMPARE(log, expected);
    QCOMPARE(queue.operationCount(), 0);
}

void TestOperationQueue::concurrencyLimit_data()
{
    QTest::addColumn<int>("maxConcurrent");
    QTest::newRow("serial") << 1;
    QTest::newRow("three") << 3;
}

void TestOperationQueue::concurrencyLimit()
{
    QFETCH(int, maxConcurrent);
    OperationQueue queue(maxConcurrent);
    std::atomic<int> running{0};
    std::atomic<int> peak{0};
    QMutex mutex;
    QSet<QThread *> threads;
    for (int i = 0; i < 24; ++i) {
        queue.addOperation([&] {
            const int now = ++running;
            int seen = peak.load();
            // Raises peak to now unless it is already as high. A failed exchange reloads seen:
            // with now 3 and seen 1, if another thread stores 2 first, seen becomes 2 and the loop
            // tries again; if that thread stores 3, the loop ends.
            while (now > seen && !peak.compare_exchange_weak(seen, now)) {
            }
            {
                QMutexLocker lock(&mutex);
                threads.insert(QThread::currentThread());
            }
            // Keeps each block running for a moment so that blocks can overlap and a broken limit
            // shows up in peak.
            QThread::msleep(2);
            --running;
        });
    }
    queue.waitUntilAllOperationsAreFinished();
    QVERIFY(peak.load() <= maxConcurrent);
    // Only 1 is demanded here, because the scheduler does not promise that three blocks ever
    // overlap.
    QVERIFY(peak.load() >= 1);
    // Over 24 blocks this also shows that worker threads are reused and not created for each
    // block.
    QVERIFY(threads.size() <= maxConcurrent);
    QVERIFY(!threads.contains(QThread::currentThread()));
    if (maxConcurrent == 1)
        QCOMPARE(threads.size(), 1);
}

void TestOperationQueue::cancelBeforeRunStillStartsAndFinishes()
{
    QStringList log;
    QMutex mutex;
    OperationQueue queue(1);
    queue.setSuspended(true);
    QList<std::shared_ptr<Operation>> ops;
    std::atomic<int> completions{0};
    for (int i = 0; i < 5; ++i) {
        auto op = std::make_shared<RecordingOperation>(QString::number(i), &log, &mutex);
        // Runs for cancelled operations too, which is why the count reaches 5 although no work is
        // done.
        op->setCompletionBlock([&] { ++completions; });
        ops.append(op);
        queue.addOperation(op);
    }
    queue.cancelAllOperations();
    // Cancelling only marks: nothing leaves the queue until it has started and finished.
    QCOMPARE(queue.operationCount(), 5);
    for (const auto &op : ops)
        QVERIFY(op->isCancelled() && !op->isFinished());
    queue.setSuspended(false);
    queue.waitUntilAllOperationsAreFinished();
    QVERIFY(log.isEmpty());
    QCOMPARE(completions.load(), 5);
    for (const auto &op : ops)
        QVERIFY(op->isFinished());
}

void TestOperationQueue::cancelDuringRun()
{
    OperationQueue queue(1);
    auto looping = std::make_shared<LoopingOperation>();
    // Declared after the queue, so the log and mutex are destroyed before it; the waits below make
    // sure no operation still uses them by then.
    QStringList log;
    QMutex mutex;
    auto after = std::make_shared<RecordingOperation>("after", &log, &mutex);
    queue.addOperation(looping);
    queue.addOperation(after);
    // Without this the cancel could arrive before main() has begun, and sawCancel would stay
    // false.
    looping->running.acquire();
    QVERIFY(looping->isExecuting());
    // The running operation counts as well as the waiting one.
    QCOMPARE(queue.operationCount(), 2);
    queue.cancelAllOperations();
    queue.waitUntilAllOperationsAreFinished();
    QVERIFY(looping->sawCancel.load());
    QVERIFY(looping->isFinished());
    QVERIFY(after->isFinished());
    QVERIFY(log.isEmpty());

    // A queue is usable again after a cancellation.
    auto fresh = std::make_shared<RecordingOperation>("fresh", &log, &mutex);
    queue.addOperation(fresh);
    queue.waitUntilAllOperationsAreFinished();
    QCOMPARE(log, QStringList{"fresh"});
}

// Cancelling a queue whose running operation ends at once when cancelled starts no follower's work.
void TestOperationQueue::cancelReachesFollowersBeforeTheRunningOne()
{
    OperationQueue queue(1);
    auto running = std::make_shared<EndsWhenCancelledOperation>();
    QStringList log;
    QMutex mutex;
    auto second = std::make_shared<RecordingOperation>("second", &log, &mutex);
    auto third = std::make_shared<RecordingOperation>("third", &log, &mutex);
    queue.addOperation(running);
    queue.addOperation(second);
    queue.addOperation(third);
    running->startedSignal.acquire();
    // Has to mark the two followers before it calls cancel() on the running operation, since that
    // call frees the only slot.
    queue.cancelAllOperations();
    queue.waitUntilAllOperationsAreFinished();
    QVERIFY(second->isFinished() && third->isFinished());
    QCOMPARE(log, QStringList());
}

// A wait of an hour (TMDb's Retry-After) ends when its operation is cancelled, so a queue that is
// cancelled and waited for at quit is done at once.
void TestOperationQueue::cancelEndsASleeperWait()
{
    // The result is true when the whole time has passed and false when the callback reports a
    // cancellation, which the next line shows without waiting the hour.
    QVERIFY(Sleeper::real()->sleepUnlessCancelled(20, [] { return false; }));
    QVERIFY(!Sleeper::real()->sleepUnlessCancelled(3600 * 1000, [] { return true; }));

    OperationQueue queue(1);
    auto waiting = std::make_shared<LongWaitOperation>();
    queue.addOperation(waiting);
    waiting->running.acquire();
    QTest::qWait(50); // inside the wait
    QElapsedTimer elapsed;
    elapsed.start();
    queue.cancelAllOperations();
    queue.waitUntilAllOperationsAreFinished();
    QCOMPARE(waiting->waitPassed.load(), 0);
    // The limit is generous for a slow machine, yet far below the hour that an uncancelled wait
    // would take. On failure the measured milliseconds are printed.
    QVERIFY2(elapsed.elapsed() < 10000, qPrintable(QString::number(elapsed.elapsed())));
}

void TestOperationQueue::dependenciesWaitAcrossQueues()
{
    QStringList log;
    QMutex mutex;
    // The second queue has four slots for two operations, so only the dependencies can hold them
    // back.
    OperationQueue first(1), second(4);
    auto a = std::make_shared<LateFinishingOperation>();
    auto b = std::make_shared<RecordingOperation>("b", &log, &mutex);
    auto c = std::make_shared<RecordingOperation>("c", &log, &mutex);
    b->addDependency(a);
    c->addDependency(b);
    // c is added first and has the highest priority, yet must still run after b: priority does not
    // override a dependency.
    c->setQueuePriority(Operation::VeryHigh);
    second.addOperation(c);
    second.addOperation(b);
    first.addOperation(a);
    a->startedSignal.acquire();
    QVERIFY(!b->isReady());
    QCOMPARE(second.operationCount(), 2);
    QVERIFY(log.isEmpty());
    a->release.release();
    // Waiting for this queue is enough to know that a has finished, because b cannot start before
    // that.
    second.waitUntilAllOperationsAreFinished();
    QCOMPARE(log, (QStringList{"b", "c"}));
    QVERIFY(a->isFinished());
}

void TestOperationQueue::cancelledOperationIgnoresDependencies()
{
    // Two slots are needed: the blocker keeps one, and the dependent must find the other free.
    OperationQueue queue(2);
    auto blocker = std::make_shared<LateFinishingOperation>();
    QStringList log;
    QMutex mutex;
    auto dependent = std::make_shared<RecordingOperation>("dependent", &log, &mutex);
    dependent->addDependency(blocker);
    queue.addOperation(blocker);
    queue.addOperation(dependent);
    blocker->startedSignal.acquire();
    dependent->cancel();
    dependent->waitUntilFinished(); // started although its dependency has not finished
    QVERIFY(!blocker->isFinished());
    QVERIFY(log.isEmpty());
    // The blocker must be let go, or the wait on the next line would not return.
    blocker->release.release();
    queue.waitUntilAllOperationsAreFinished();
}

void TestOperationQueue::finishFromAnotherThread()
{
    OperationQueue queue(1);
    auto late = std::make_shared<LateFinishingOperation>();
    QStringList log;
    QMutex mutex;
    auto next = std::make_shared<RecordingOperation>("next", &log, &mutex);
    queue.addOperation(late);
    queue.addOperation(next);
    late->startedSignal.acquire();
    // start() has returned on the worker thread, yet the serial queue waits for finish().
    QTRY_VERIFY(late->startThread != nullptr);
    QVERIFY(late->startThread != QThread::currentThread());
    // Gives the next operation time to write to the log if the queue wrongly freed the slot when
    // start() returned.
    QThread::msleep(20);
    QVERIFY(late->isExecuting());
    QVERIFY(log.isEmpty());
    QCOMPARE(queue.operationCount(), 2);
    late->release.release();
    queue.waitUntilAllOperationsAreFinished();
    QVERIFY(late->mainRan.load());
    QCOMPARE(log, QStringList{"next"});
    QCOMPARE(queue.operationCount(), 0);
}

// An operation that names a thread for start() starts there, and still holds the serial queue's
// only slot until it finishes.
void TestOperationQueue::startsOnTheThreadTheOperationNames()
{
    class Placed : public LateFinishingOperation {
    public:
        QObject *place = nullptr;
        // The queue runs start() on the thread this object belongs to, and that thread needs a
        // running event loop.
        QObject *startContext() const override { return place; }
    };
    QThread thread;
    QObject place;
    place.moveToThread(&thread);
    thread.start();
    OperationQueue queue(1);
    QStringList log;
    QMutex mutex;
    auto first = std::make_shared<Placed>();
    first->place = &place;
    auto second = std::make_shared<Placed>();
    second->place = &place;
    auto plain = std::make_shared<RecordingOperation>("plain", &log, &mutex);
    queue.addOperation(first);
    queue.addOperation(second);
    queue.addOperation(plain);
    // The timed acquire makes a start that never comes fail the test instead of hanging it.
    QVERIFY(first->startedSignal.tryAcquire(1, 10000));
    QCOMPARE(first->startThread, &thread);
    QThread::msleep(20);
    QVERIFY(second->startThread == nullptr);
    first->release.release();
    QVERIFY(second->startedSignal.tryAcquire(1, 10000));
    QCOMPARE(second->startThread, &thread);
    QVERIFY(log.isEmpty());
    second->release.release();
    queue.waitUntilAllOperationsAreFinished();
    QCOMPARE(log, QStringList{"plain"});
    // The thread must have stopped before its QThread object goes out of scope, since Qt aborts
    // when a running one is destroyed.
    thread.quit();
    thread.wait();
}

void TestOperationQueue::completionBlockRunsOnceBeforeWaitReturns()
{
    auto op = std::make_shared<BlockOperation>([] {});
    std::atomic<int> runs{0};
    op->setCompletionBlock([&] {
        // Slows the block down so that a wait which returned before the block was done would read
        // 0 in runs.
        QThread::msleep(10);
        ++runs;
    });
    OperationQueue queue(1);
    queue.addOperation(op);
    op->waitUntilFinished();
    QCOMPARE(runs.load(), 1);
    op->finish(); // finishing twice does nothing
    QCOMPARE(runs.load(), 1);
    // A finished operation cannot be queued again.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("already started or finished"));
    queue.addOperation(op);
    QCOMPARE(queue.operationCount(), 0);
}

void TestOperationQueue::destroyingQueueFinishesPendingWork()
{
    QList<std::shared_ptr<Operation>> ops;
    std::shared_ptr<LoopingOperation> looping = std::make_shared<LoopingOperation>();
    {
        OperationQueue queue(1);
        queue.addOperation(looping);
        // The returned pointers keep these operations alive after the queue is gone, so their
        // final state can be checked.
        for (int i = 0; i < 10; ++i)
            ops.append(queue.addOperation([] {}));
        // Leaving the scope now destroys the queue with one operation running and ten pending. The
        // looping one ends only on a cancel, so the destructor has to cancel before it waits.
        looping->running.acquire();
    }
    QVERIFY(looping->isFinished());
    for (const auto &op : ops) {
        QVERIFY(op->isFinished());
        QVERIFY(op->isCancelled());
    }
}

void TestOperationQueue::blockOperation()
{
    OperationQueue queue;
    QVERIFY(queue.maxConcurrentOperationCount() >= 1);
    std::atomic<int> sum{0};
    QList<std::shared_ptr<Operation>> ops;
    // i is captured by value because the loop variable changes before the block runs.
    for (int i = 1; i <= 10; ++i)
        ops.append(std::make_shared<BlockOperation>([&sum, i] { sum += i; }));
    // The second argument makes the call wait for all the operations, so sum can be read right
    // after it: 1 + 2 + ... + 10 = 55.
    queue.addOperations(ops, true);
    QCOMPARE(sum.load(), 55);
}

// whenEmpty answers at once on an empty queue; otherwise once the last operation has finished, also
// one added while it waited, on the thread that finished it.
void TestOperationQueue::whenEmptyWaitsForTheLastOperation()
{
    OperationQueue queue(1);
    std::atomic<int> calls{0};
    // The queue is empty, so the callback has already run when this call returns.
    queue.whenEmpty([&] { ++calls; });
    QCOMPARE(calls.load(), 1);

    auto first = std::make_shared<LateFinishingOperation>();
    auto second = std::make_shared<LateFinishingOperation>();
    queue.addOperation(first);
    QVERIFY(first->startedSignal.tryAcquire(1, 30000));
    QSemaphore emptied;
    QThread *caller = nullptr;
    queue.whenEmpty([&] {
        caller = QThread::currentThread();
        ++calls;
        emptied.release();
    });
    QCOMPARE(calls.load(), 1);
    // Added while the callback is waiting and before the first operation is let go, so the queue
    // never becomes empty between the two.
    queue.addOperation(second);
    first->release.release();
    // With a single slot, the second operation can start only once the first has finished, so an
    // unchanged count below shows that this finish alone did not trigger the callback.
    QVERIFY(second->startedSignal.tryAcquire(1, 30000));
    QCOMPARE(calls.load(), 1); // the second one still runs
    second->release.release();
    // The callback stores caller and raises calls before it releases this semaphore, so both can
    // be read after the acquire.
    QVERIFY(emptied.tryAcquire(1, 30000));
    QCOMPARE(calls.load(), 2);
    QVERIFY(caller != QThread::currentThread());
    QCOMPARE(queue.operationCount(), 0);
}

QTEST_GUILESS_MAIN(TestOperationQueue)
#include "tst_operationqueue.moc"
