#pragma once

// Waits that tests must not sit through (rate limits, retry delays) go through the current sleeper.
class Sleeper {
public:
    virtual ~Sleeper();
    virtual void sleep(int ms) = 0;

    // The process-wide sleeper; the real one (QThread::msleep) unless a test set another.
    static Sleeper *current();
    // Not owned; nullptr restores the real sleeper.
    static void setCurrent(Sleeper *sleeper);
};
