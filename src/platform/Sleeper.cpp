/*
 * Provides waits that can be cut short. The real sleeper waits on one condition shared by the
 * whole process, so wakeWaiters() rouses every cancellable wait, and each then asks its own
 * question again.
 */
#include "platform/Sleeper.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <algorithm>
#include <atomic>

namespace {

QMutex g_waitMutex;
QWaitCondition g_wake;

class RealSleeper : public Sleeper {
public:
    void sleep(int ms) override
    {
        if (ms > 0)
            QThread::msleep(static_cast<unsigned long>(ms));
    }

    // `cancelled` runs with g_waitMutex held, so it must not call wakeWaiters(), which would
    // deadlock.
    bool sleepUnlessCancelled(int ms, const Cancelled &cancelled) override
    {
        if (!cancelled) {
            sleep(ms);
            return true;
        }
        // A negative time is raised to 0, because -1 would make a deadline that never expires.
        const QDeadlineTimer deadline(std::max(ms, 0));
        QMutexLocker lock(&g_waitMutex);
        // Asked under the lock that wakeWaiters() takes: a cancel between the question and the
        // wait still wakes it.
        while (!cancelled()) {
            const qint64 left = deadline.remainingTime();
            if (left <= 0)
                return true;
            // A wait of 600 ms with no wake-ups runs in slices of about 250, 250 and 100 ms.
            g_wake.wait(&g_waitMutex, QDeadlineTimer(std::min<qint64>(left, pollMs)));
        }
        return false;
    }
};

RealSleeper g_realSleeper;
std::atomic<Sleeper *> g_current{nullptr};

} // namespace

Sleeper::~Sleeper() = default;

// A cancel that arrives during the sleep does not shorten it, but still makes the answer false.
bool Sleeper::sleepUnlessCancelled(int ms, const Cancelled &cancelled)
{
    if (cancelled && cancelled())
        return false;
    sleep(ms);
    return !(cancelled && cancelled());
}

void Sleeper::wakeWaiters()
{
    QMutexLocker lock(&g_waitMutex);
    g_wake.wakeAll();
}

Sleeper *Sleeper::current()
{
    Sleeper *s = g_current.load();
    return s ? s : &g_realSleeper;
}

void Sleeper::setCurrent(Sleeper *sleeper)
{
    g_current.store(sleeper);
}

Sleeper *Sleeper::real()
{
    return &g_realSleeper;
}
