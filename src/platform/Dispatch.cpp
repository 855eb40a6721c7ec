/*
 * Hands callables to other threads by way of Qt: main-thread work is posted to the
 * QCoreApplication object and runs from its event loop, background work goes to the global thread
 * pool. The delayed and blocking forms first ask isMainThread(), which decides whether they post
 * or act directly.
 */
#include "platform/Dispatch.h"
#include "platform/PlatformLog.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

void dispatchMain(std::function<void()> fn)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        qCWarning(lcPlatform) << "dispatchMain without an application object; dropped";
        return;
    }
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

void dispatchMainAfter(int ms, std::function<void()> fn)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        qCWarning(lcPlatform) << "dispatchMainAfter without an application object; dropped";
        return;
    }
    // A timer needs the event loop of its thread, so it is always made on the main thread.
    if (isMainThread())
        QTimer::singleShot(qMax(0, ms), app, std::move(fn));
    else
        dispatchMain([ms, fn = std::move(fn)]() mutable {
            // The delay starts when this queued call runs, so time spent waiting in the main queue
            // adds to ms.
            QTimer::singleShot(qMax(0, ms), QCoreApplication::instance(), std::move(fn));
        });
}

void dispatchMainSync(const std::function<void()> &fn)
{
    QCoreApplication *app = QCoreApplication::instance();
    // A blocking queued call to the current thread would deadlock, so the main thread runs fn
    // directly; without an application fn runs on the calling thread.
    if (!app || isMainThread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(app, fn, Qt::BlockingQueuedConnection);
}

void dispatchGlobal(std::function<void()> fn)
{
    QThreadPool::globalInstance()->start(std::move(fn));
}

bool isMainThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void moveToMainThread(QObject *object)
{
    if (auto *app = QCoreApplication::instance())
        object->moveToThread(app->thread());
}
