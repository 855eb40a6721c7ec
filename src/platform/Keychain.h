#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QObject;

// The outcome of one keychain call.
struct KeychainResult {
    enum Status { Ok, NotFound, Failed };
    Status status = Failed;
    QByteArray data; // the item's data after a successful read
    QString error;   // why a call failed (never holds the item's data)
    bool ok() const { return status == Ok; }
};

// Secret items of the desktop's keyring (the Secret Service through qtkeychain), one per service and
// key. Every call is asynchronous: the GUI thread never waits on D-Bus. `done` runs on the thread of
// `context` (null: the main thread); a call whose context was destroyed meanwhile is dropped.
class Keychain {
public:
    using Completion = std::function<void(const KeychainResult &)>;
    virtual ~Keychain();

    virtual void read(const QString &service, const QString &key, QObject *context, Completion done) = 0;
    // Replaces the item.
    virtual void write(const QString &service, const QString &key, const QByteArray &data, QObject *context,
                       Completion done) = 0;
    // A missing item counts as removed (Ok).
    virtual void remove(const QString &service, const QString &key, QObject *context, Completion done) = 0;

    // The process-wide keychain (the Secret Service unless a test set another).
    static Keychain *current();
    // Not owned; nullptr restores the Secret Service.
    static void setCurrent(Keychain *keychain);
};
