/*
 * Builds the single emitter on first use and lets the static request() reach it, so callers need
 * no instance.
 */
#include "views/controls/SidekickRequests.h"

#include "platform/Dispatch.h"

SidekickRequests *SidekickRequests::shared()
{
    static SidekickRequests *const instance = onMainThread(new SidekickRequests);
    return instance;
}

void SidekickRequests::request(const store::ObjectID &object, const QString &contentType)
{
    if (!object.isNull())
        emit shared()->showRequested(object, contentType);
}
