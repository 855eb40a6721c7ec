#pragma once

#include "mainwindow/QRVSidebarContent.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QTimer;
namespace store {
class Context;
class Coordinator;
} // namespace store

// Reads the sidebar's rows and counters off the GUI thread, on a private-queue context of its own
// over the catalog (its own connection, which reads beside the writers), and hands the plain
// content to the GUI thread. One read at a time: what is asked for while a read runs waits for it
// and is read once after it, however often it was asked for, so the last content shown is that of
// the last request. Each read is one read transaction that begins after the request, so it sees
// every save committed before it. After a read, a waiting one starts once as much time as that
// read took has passed, and half a second at least, so that while a scan keeps changing the catalog
// the reads take at most about half of one core and the GUI thread makes the rows anew at most
// about twice a second.
class QRVSidebarReader : public QObject {
    Q_OBJECT
public:
    explicit QRVSidebarReader(store::Coordinator *coordinator, QObject *parent = nullptr);
    ~QRVSidebarReader() override; // a read in progress stops after its current query

    void read(const QRVSidebarQuery &query);
    // A read runs or waits.
    bool isReading() const;

    // Reads `query`'s content on `context`, on its thread; gives up early (the content then is
    // incomplete) once `stop` is set.
    static QRVSidebarContent readContent(store::Context *context, const QRVSidebarQuery &query,
                                         const std::atomic<bool> &stop);

    // For tests: runs on the reading thread at the start of each read (none: nothing).
    static void setReadHook(std::function<void()> hook);

signals:
    // The content of a read, on the GUI thread.
    void contentRead(const QRVSidebarContent &content);
    // From the reading thread, queued to the GUI thread.
    void readFinished(const QRVSidebarContent &content, qint64 elapsedMs, QPrivateSignal);

private:
    void startWaitingRead();
    void finish(const QRVSidebarContent &content, qint64 elapsedMs);

    std::unique_ptr<store::Context> m_context;
    std::atomic<bool> m_stop{false};
    bool m_running = false;
    std::optional<QRVSidebarQuery> m_waiting;
    QTimer *m_pause;
};
