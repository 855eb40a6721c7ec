/*
 * Creates the one shared ThumbnailChanges on first use, then returns that same pointer.
 */
#include "core/ThumbnailChanges.h"

#include "platform/Dispatch.h"

ThumbnailChanges *ThumbnailChanges::shared()
{
    static ThumbnailChanges *const instance = onMainThread(new ThumbnailChanges);
    return instance;
}
