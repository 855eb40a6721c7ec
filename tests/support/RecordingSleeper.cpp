/*
 * Swaps itself in as the current Sleeper and logs each wait under a mutex instead of blocking, so
 * tests can check what was asked for.
 */
#include "RecordingSleeper.h"

RecordingSleeper::RecordingSleeper() : m_previous(Sleeper::current())
{
    Sleeper::setCurrent(this);
}

RecordingSleeper::~RecordingSleeper()
{
    // A sleeper installed later stays in place.
    if (Sleeper::current() == this)
        Sleeper::setCurrent(m_previous);
}

void RecordingSleeper::sleep(int ms)
{
    QMutexLocker lock(&m_mutex);
    m_waits.append(ms);
}

QList<int> RecordingSleeper::waits() const
{
    QMutexLocker lock(&m_mutex);
    return m_waits;
}

int RecordingSleeper::totalMs() const
{
    QMutexLocker lock(&m_mutex);
    int total = 0;
    for (int w : m_waits)
        total += w;
    return total;
}

void RecordingSleeper::clear()
{
    QMutexLocker lock(&m_mutex);
    m_waits.clear();
}
