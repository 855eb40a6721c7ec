#pragma once

#include "platform/Sleeper.h"

#include <QList>
#include <QMutex>

// Records every requested wait and returns at once. Installs itself as the current sleeper while
// it lives. Thread-safe.
class RecordingSleeper : public Sleeper {
public:
    RecordingSleeper();
    ~RecordingSleeper() override;

    void sleep(int ms) override;
    QList<int> waits() const;
    int totalMs() const;
    void clear();

private:
    mutable QMutex m_mutex;
    QList<int> m_waits;
    Sleeper *m_previous = nullptr;
};
