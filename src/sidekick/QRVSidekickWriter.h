#pragma once

#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>

class QWidget;
namespace store {
class Context;
class Coordinator;
} // namespace store

// What the Sidekick's network writers share: their own private-queue context on the store
// coordinator, whose saves go to the store at once (the did-save merge brings them to the main
// context) and are merged, on the GUI thread, into the view context when one is set; and the window
// their lost-network sheet goes on. Destroying the writer waits for a block under way; queued
// blocks and answers are dropped with the context.
// writeContext() is null once stopped.
class QRVSidekickWriter : public QObject {
    Q_OBJECT
public:
    explicit QRVSidekickWriter(store::Coordinator *coordinator, QObject *parent = nullptr);
    ~QRVSidekickWriter() override;

    // A main-queue context whose objects should see what is stored (the Sidekick's own).
    void setViewContext(store::Context *context);
    void setParentWindow(QWidget *window);

    store::Context *writeContext() const { return m_context; }

protected:
    // Shows the side window's lost-network sheet. Any thread.
    void showLostNetwork();
    // Ends the context (waiting for a block under way, dropping queued ones). Every subclass calls
    // it first in its destructor, so that no block runs on a half-destroyed writer.
    void stopWriting();
    // Runs fn on the write context's thread unless the writer is stopping by then. Any thread.
    void perform(std::function<void()> fn);

private:
    std::unique_ptr<store::Context> m_owned;
    store::Context *m_context; // stays set while the context ends, for blocks that test m_stopping
    std::atomic<bool> m_stopping{false};
    QPointer<store::Context> m_viewContext;
    QPointer<QWidget> m_window;
};
