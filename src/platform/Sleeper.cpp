#include "platform/Sleeper.h"

#include <QThread>

#include <atomic>

namespace {
class RealSleeper : public Sleeper {
public:
    void sleep(int ms) override
    {
        if (ms > 0)
            QThread::msleep(static_cast<unsigned long>(ms));
    }
};

RealSleeper g_realSleeper;
std::atomic<Sleeper *> g_current{nullptr};
} // namespace

Sleeper::~Sleeper() = default;

Sleeper *Sleeper::current()
{
    Sleeper *s = g_current.load();
    return s ? s : &g_realSleeper;
}

void Sleeper::setCurrent(Sleeper *sleeper)
{
    g_current.store(sleeper);
}
