/*
 * Reads, writes and deletes secrets through QtKeychain jobs without blocking the caller. Each
 * operation gives run() a factory; run() queues it to the main thread, starts the job there, turns
 * its outcome into a KeychainResult and passes that to deliver(), which queues the completion. A
 * context object destroyed along the way cancels the completion, and if it is gone before the job
 * is made, the job as well. current() returns the replacement set by setCurrent(), or else the
 * built-in static instance.
 */
#include "platform/Keychain.h"
#include "platform/PlatformLog.h"

#include "platform/Dispatch.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>

#include <qt6keychain/keychain.h>

#include <atomic>

namespace {

// Queues the completion to the context's thread or, without a context, the application's. Because
// the context is the receiver, Qt drops the call if it is destroyed before the event arrives.
void deliver(QObject *context, Keychain::Completion done, KeychainResult result)
{
    if (!done)
        return;
    QObject *target = context ? context : QCoreApplication::instance();
    if (!target)
        return;
    QMetaObject::invokeMethod(
        target, [done = std::move(done), result = std::move(result)] { done(result); }, Qt::QueuedConnection);
}

// Jobs are made and run on the main thread, whose event loop carries their D-Bus answers.
class SecretServiceKeychain : public Keychain {
public:
    void read(const QString &service, const QString &key, QObject *context, Completion done) override
    {
        run(context, std::move(done), [service, key] {
            auto *job = new QKeychain::ReadPasswordJob(service);
            job->setKey(key);
            return job;
        });
    }
    void write(const QString &service, const QString &key, const QByteArray &data, QObject *context,
               Completion done) override
    {
        run(context, std::move(done), [service, key, data] {
            auto *job = new QKeychain::WritePasswordJob(service);
            job->setKey(key);
            job->setBinaryData(data);
            return job;
        });
    }
    void remove(const QString &service, const QString &key, QObject *context, Completion done) override
    {
        run(context, std::move(done), [service, key] {
            auto *job = new QKeychain::DeletePasswordJob(service);
            job->setKey(key);
            return job;
        });
    }

private:
    // Takes a factory instead of a job because the caller may be on another thread, while the job
    // must be made on the main one.
    static void run(QObject *context, Completion done, std::function<QKeychain::Job *()> make)
    {
        QPointer<QObject> guard(context);
        // A null guard alone could mean that no context was given or that it has died; this flag
        // tells them apart, so a dead context is not answered through the application object.
        const bool hasContext = context != nullptr;
        dispatchMain([guard, hasContext, done = std::move(done), make = std::move(make)]() mutable {
            if (hasContext && !guard)
                return;
            QKeychain::Job *job = make();
            job->setAutoDelete(true);
            // With no usable secret store the job then fails instead of falling back to plain-text
            // storage.
            job->setInsecureFallback(false);
            QObject::connect(job, &QKeychain::Job::finished, job,
                             [guard, hasContext, done = std::move(done)](QKeychain::Job *j) mutable {
                                 KeychainResult r;
                                 switch (j->error()) {
                                 case QKeychain::NoError:
                                     r.status = KeychainResult::Ok;
                                     if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(j))
                                         r.data = read->binaryData();
                                     break;
                                 case QKeychain::EntryNotFound:
                                     // Removing what is not there is a success.
                                     r.status = qobject_cast<QKeychain::DeletePasswordJob *>(j)
                                                    ? KeychainResult::Ok
                                                    : KeychainResult::NotFound;
                                     break;
                                 default:
                                     r.status = KeychainResult::Failed;
                                     r.error = j->errorString();
                                     qCWarning(lcPlatform) << "Keychain call failed:" << r.error;
                                     break;
                                 }
                                 // The context may have been destroyed while the job ran; a write
                                 // or removal that succeeded stays in effect, only its answer is
                                 // dropped.
                                 if (hasContext && !guard)
                                     return;
                                 deliver(guard.data(), std::move(done), std::move(r));
                             });
            job->start();
        });
    }
};

SecretServiceKeychain g_secretService;
std::atomic<Keychain *> g_current{nullptr};

} // namespace

Keychain::~Keychain() = default;

Keychain *Keychain::current()
{
    Keychain *k = g_current.load();
    return k ? k : &g_secretService;
}

void Keychain::setCurrent(Keychain *keychain)
{
    g_current.store(keychain);
}
