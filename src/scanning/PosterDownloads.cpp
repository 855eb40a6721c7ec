/*
 * Builds the shared instance once, on first use, through onMainThread.
 */
#include "scanning/PosterDownloads.h"

#include "platform/Dispatch.h"

PosterDownloads *PosterDownloads::shared()
{
    static PosterDownloads *const instance = onMainThread(new PosterDownloads);
    return instance;
}
