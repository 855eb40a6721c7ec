#pragma once

// The sound played when long work completes.
class SystemSound {
public:
    static void playComplete();
};
