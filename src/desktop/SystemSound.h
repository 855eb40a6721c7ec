#pragma once

// The sound played when long work completes: the desktop's bell unless a test set another.
class SystemSound {
public:
    virtual ~SystemSound();

    virtual void play() = 0;

    // Plays the completion sound through the current implementation.
    static void playComplete();
    // The process-wide implementation.
    static SystemSound *current();
    // Not owned; nullptr restores the bell.
    static void setCurrent(SystemSound *sound);
};
