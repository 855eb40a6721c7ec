#pragma once

#include <functional>

// Waits that tests must not sit through (rate limits, retry delays) go through the current sleeper.
class Sleeper {
public:
    // Answers whether the waiting work has been cancelled (its operation, its queue, the program).
    using Cancelled = std::function<bool()>;

    virtual ~Sleeper();
    virtual void sleep(int ms) = 0;
    // Waits ms unless cancelled() answers true first: the wait then ends at once, however long it
    // was meant to be. Answers whether the whole wait passed. Every Operation::cancel() wakes the
    // waits to ask their cancelled() again; they also ask it at least every pollMs. The default
    // runs sleep(ms) between two questions (test sleepers return at once).
    virtual bool sleepUnlessCancelled(int ms, const Cancelled &cancelled);

    // Wakes every wait of sleepUnlessCancelled to test its cancelled() again.
    static void wakeWaiters();

    // The process-wide sleeper; the real one (QThread::msleep) unless a test set another.
    static Sleeper *current();
    // Not owned; nullptr restores the real sleeper.
    static void setCurrent(Sleeper *sleeper);
    // The real sleeper, whatever is current (for test sleepers that wait for real).
    static Sleeper *real();

    static constexpr int pollMs = 250;
};
