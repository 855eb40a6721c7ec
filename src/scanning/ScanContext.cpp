#include "scanning/ScanContext.h"

#include "platform/Dispatch.h"
#include "scanning/ScanningLog.h"
#include "store/Context.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QList>
#include <QMutex>
#include <QWaitCondition>

namespace {

// The shared private contexts not yet deleted, and those let go elsewhere that wait for the main
// thread.
QMutex s_mutex;
QWaitCondition s_released;
int s_owned = 0;
QList<store::Context *> s_waiting;

void deleteWaiting()
{
    QList<store::Context *> waiting;
    {
        QMutexLocker lock(&s_mutex);
        waiting.swap(s_waiting);
    }
    qDeleteAll(waiting);
}

void deletePrivateContext(store::Context *context)
{
    if (isMainThread()) {
        delete context;
        QMutexLocker lock(&s_mutex);
        --s_owned;
        return;
    }
    {
        QMutexLocker lock(&s_mutex);
        --s_owned;
        s_waiting.append(context);
    }
    s_released.wakeAll();
    dispatchMain(deleteWaiting);
}

void deleteChildContext(store::Context *context)
{
    if (isMainThread())
        delete context;
    else
        dispatchMain([context] { delete context; });
}

} // namespace

std::shared_ptr<store::Context> makeSharedPrivateContext(store::Coordinator *coordinator)
{
    {
        QMutexLocker lock(&s_mutex);
        ++s_owned;
    }
    return std::shared_ptr<store::Context>(new store::Context(store::Context::PrivateQueue, coordinator),
                                           deletePrivateContext);
}

std::shared_ptr<store::Context> makeSharedChildContext(store::Context *parent)
{
    return std::shared_ptr<store::Context>(new store::Context(store::Context::PrivateQueue, parent),
                                           deleteChildContext);
}

bool releaseSharedPrivateContexts(int waitMs)
{
    QDeadlineTimer deadline(waitMs);
    int owned = 0;
    {
        QMutexLocker lock(&s_mutex);
        while (s_owned > 0 && s_released.wait(&s_mutex, deadline)) {
        }
        owned = s_owned;
    }
    deleteWaiting();
    if (owned > 0)
        qCWarning(lcScanning) << owned << "scan contexts are still held as the catalog closes";
    return owned == 0;
}
