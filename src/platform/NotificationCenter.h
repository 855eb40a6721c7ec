#pragma once

#include "platform/Notification.h"

#include <QObject>

#include <functional>
#include <memory>

// Named notices between parts of the program that do not know each other.
// Observers run on the main thread by default: directly when posted there, queued otherwise.
// Thread-safe. An observer is removed automatically when its context object is destroyed.
class NotificationCenter : public QObject {
    Q_OBJECT
public:
    enum class Delivery {
        MainThread,    // on the GUI thread (queued when posted from another thread)
        PostingThread, // synchronously on the thread that posts
    };
    using Callback = std::function<void(const Notification &)>;
    using Token = quint64;

    static NotificationCenter *defaultCenter();

    NotificationCenter();
    ~NotificationCenter() override;

    // Registers `callback` for notices named `name` (an empty name observes every notice).
    // `context` (required) owns the registration: it ends when context is destroyed, and a queued
    // delivery whose context died meanwhile is dropped. Returns a token for removeObserver.
    Token addObserver(const QString &name, QObject *context, Callback callback,
                      Delivery delivery = Delivery::MainThread);
    void removeObserver(Token token);
    // Removes every registration of `context`, or only those for `name` when it is given.
    void removeObserver(QObject *context, const QString &name = QString());

    void post(const QString &name, const QVariant &object = QVariant(),
              const QVariantMap &userInfo = QVariantMap());
    void post(const Notification &notification);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
