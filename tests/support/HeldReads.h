#pragma once

#include "core/CatalogReader.h"

#include <QDeadlineTimer>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <limits>

namespace testsupport {

// Holds each read of every CatalogReader on the reader's thread, before it reads, until the test
// lets it go (each for at most ten seconds); at its end every read goes on unheld. With a limit, only
// the first `limit` reads are held, and those after them go on at once.
class HeldReads {
public:
    explicit HeldReads(int limit = std::numeric_limits<int>::max())
    {
        CatalogReader::setBeforeReadHook([this, limit] {
            if (m_seen.fetch_add(1) >= limit)
                return;
            ++m_inHook;
            ++m_reads;
            m_thread = QThread::currentThread();
            m_entered.release();
            const QDeadlineTimer deadline(10000);
            while (!m_open && !deadline.hasExpired() && !m_released.tryAcquire(1, 10)) {
            }
            --m_inHook;
        });
    }
    ~HeldReads()
    {
        CatalogReader::setBeforeReadHook(nullptr);
        m_open = true;
        while (m_inHook > 0)
            QThread::msleep(1);
    }
    HeldReads(const HeldReads &) = delete;
    HeldReads &operator=(const HeldReads &) = delete;

    // Waits until a read is held; false after ten seconds without one.
    bool waitForRead() { return m_entered.tryAcquire(1, 10000); }
    // Whether a read is held that no call here has answered for yet, without waiting, for a wait
    // that lets the GUI thread go on; a true answer takes that read, so it is asked once per read.
    bool readHeld() { return m_entered.tryAcquire(); }
    // How many reads have been held so far.
    int reads() const { return m_reads; }
    // The thread of the last read held.
    QThread *readingThread() const { return m_thread; }
    // Lets `count` reads go (held ones, or ones still to come).
    void release(int count = 1) { m_released.release(count); }

    // Whether the GUI thread runs a queued call within 50 ms, as it must while a read is held.
    static bool guiThreadAnswers()
    {
        bool answered = false;
        QTimer::singleShot(0, [&answered] { answered = true; });
        QTest::qWait(50);
        return answered;
    }

private:
    QSemaphore m_entered;
    QSemaphore m_released;
    std::atomic<QThread *> m_thread{nullptr};
    std::atomic_bool m_open{false};
    std::atomic_int m_inHook{0};
    std::atomic_int m_reads{0};
    std::atomic_int m_seen{0}; // reads that came to the hook, held or not
};

} // namespace testsupport
