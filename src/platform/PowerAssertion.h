#pragma once

#include <QString>

// Keeps the machine from idle sleep while long work runs: a D-Bus inhibit of
// org.freedesktop.login1, else org.freedesktop.ScreenSaver. Without a bus it logs and fails.
// `create` never waits for the bus: the inhibitor answers later, and a failure is logged then.
class PowerAssertion {
public:
    virtual ~PowerAssertion();

    // Returns an assertion id (> 0) or 0 on failure.
    virtual quint32 create(const QString &name, const QString &reason) = 0;
    virtual void release(quint32 id) = 0;

    // The process-wide implementation (D-Bus unless a test set another).
    static PowerAssertion *current();
    // Not owned; nullptr restores the D-Bus implementation.
    static void setCurrent(PowerAssertion *assertion);
};
