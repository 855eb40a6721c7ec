/*
 * Plays the completion sound through a replaceable implementation: playComplete() asks current(),
 * which gives the sound last set or, while none is set, a static bell that beeps only under a
 * QApplication.
 */
#include "desktop/SystemSound.h"

#include <QApplication>

#include <atomic>

namespace {
class BellSound : public SystemSound {
public:
    void play() override
    {
        if (qobject_cast<QApplication *>(QCoreApplication::instance()))
            QApplication::beep();
    }
};

std::atomic<SystemSound *> g_current{nullptr};
} // namespace

SystemSound::~SystemSound() = default;

void SystemSound::playComplete()
{
    current()->play();
}

SystemSound *SystemSound::current()
{
    static BellSound bell;
    SystemSound *sound = g_current.load();
    return sound ? sound : &bell;
}

void SystemSound::setCurrent(SystemSound *sound)
{
    g_current.store(sound);
}
