#include "scanning/ScanContext.h"

#include "platform/Dispatch.h"
#include "scanning/ScanningLog.h"
#include "store/Context.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QList>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

namespace {

// The shared private contexts not yet deleted, and those let go elsewhere that wait for the main
// thread.
QMutex s_mutex;
QWaitCondition s_released;
int s_owned = 0;
QList<store::Context *> s_waiting;

std::function<void(store::Context &)> &mainThreadDeleteHook()
{
    static std::function<void(store::Context &)> hook;
    return hook;
}

void deleteWaiting()
{
    QList<store::Context *> waiting;
    {
        QMutexLocker lock(&s_mutex);
        waiting.swap(s_waiting);
    }
    if (const auto &hook = mainThreadDeleteHook())
        for (store::Context *context : std::as_const(waiting))
            hook(*context);
    qDeleteAll(waiting);
}

// Frees the context's objects, and what its saves noted, on the context's own thread.
void releaseObjects(store::Context *context)
{
    if (context->threadObject()->thread() == QThread::currentThread())
        context->reset();
    else
        context->performAndWait([context] { context->reset(); });
}

void deletePrivateContext(store::Context *context)
{
    if (isMainThread()) {
        delete context;
        QMutexLocker lock(&s_mutex);
        --s_owned;
        return;
    }
    // What it holds goes here, off the GUI thread (a clean-up's context holds every object it
    // deleted), so that the main thread only stops its thread and closes its connection.
    releaseObjects(context);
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

void setMainThreadDeleteHook(std::function<void(store::Context &)> hook)
{
    mainThreadDeleteHook() = std::move(hook);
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
