#pragma once

#include "store/ObjectID.h"

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace store {
class Context;
}

// Reads a view's list off the GUI thread: each read runs on a private-queue context of the
// reader's own (its own connection, which reads beside the catalog's writers), and only the
// ordered object ids of the list come back to the GUI thread. A new read supersedes the ones
// before it: a read that has not started yet is skipped and the answer of one that has is
// dropped, so only the answer of the newest read lands. Made and used on the GUI thread.
class CatalogReader : public QObject {
    Q_OBJECT
public:
    // Runs on the reader's thread, with the reader's context; answers the ids in the list's order,
    // or sets the error's text. Objects it makes are forgotten after it, and the memory the context
    // kept for them and its page cache are given back: a reader holds nothing between its reads.
    using Read = std::function<QList<store::ObjectID>(store::Context &reader, QString *error)>;

    // Reads the store of `mainContext` (nothing without one: every read answers an empty list).
    explicit CatalogReader(store::Context *mainContext, QObject *parent = nullptr);
    // Waits for a read under way to end; the ones waiting are skipped.
    ~CatalogReader() override;

    // Starts a read and answers its number, counted from 1.
    quint64 read(Read read);
    // A read has been started whose answer has not landed yet.
    bool isReading() const { return m_landed < m_started; }

    // Runs on the reader's thread before each read that is not skipped (null: none).
    static void setBeforeReadHook(std::function<void()> hook);
    // Runs on the reader's thread after each read, with the reader's context once it has let go of
    // what the read made (null: none).
    static void setAfterReadHook(std::function<void(const store::Context &reader)> hook);

signals:
    // The answer of the newest read, `number` as read() answered it; a failed read answers no ids
    // and says why.
    void answered(quint64 number, const QList<store::ObjectID> &ids, const QString &error);

private:
    void land(quint64 number, const QList<store::ObjectID> &ids, const QString &error);

    store::Context *m_mainContext;
    std::unique_ptr<store::Context> m_reader; // made with the first read
    std::shared_ptr<std::atomic<quint64>> m_newest = std::make_shared<std::atomic<quint64>>(0);
    quint64 m_started = 0;
    quint64 m_landed = 0;
};
