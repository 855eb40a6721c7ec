/*
 * Caps glibc's malloc arenas at allocatorArenas through mallopt; with another C library the call
 * does nothing.
 */
#include "platform/AllocatorArenas.h"

#include "platform/PlatformLog.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void limitAllocatorArenas()
{
#if defined(__GLIBC__)
    if (mallopt(M_ARENA_MAX, allocatorArenas) != 1)
        qCWarning(lcPlatform, "The allocator's arenas could not be limited to %d", allocatorArenas);
#endif
}
