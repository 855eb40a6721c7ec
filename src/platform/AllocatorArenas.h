#pragma once

// The C library's allocator gives each thread that allocates while the others' arenas are in use an
// arena of its own (up to eight per core), and an arena keeps what its threads freed for the life
// of the process: every thread that once read a long list (each view's reader, the scans, the
// downloads) would hold its largest read's memory, one such high-water mark per thread. With few
// arenas the threads share them, and what one thread freed serves the next. Call once at start-up,
// before the program's threads begin; the program's own start-up and its benchmarks do.
void limitAllocatorArenas();

// The most arenas the allocator makes after limitAllocatorArenas(): the GUI thread's and one the
// other threads share.
inline constexpr int allocatorArenas = 2;
