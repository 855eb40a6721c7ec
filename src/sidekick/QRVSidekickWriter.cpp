/*
 * Gives subclasses a private-queue context to write on and moves to the GUI thread for the merge
 * into the view context and for the lost-network sheet. Each of those hops carries a QPointer, so
 * one that arrives after the writer is gone does nothing. perform() tests m_stopping when the
 * block runs, not when it is queued.
 */
#include "sidekick/QRVSidekickWriter.h"

#include "core/QRVCommonAlerts.h"
#include "platform/Dispatch.h"
#include "store/Context.h"

#include <QWidget>

QRVSidekickWriter::QRVSidekickWriter(store::Coordinator *coordinator, QObject *parent)
    : QObject(parent), m_owned(std::make_unique<store::Context>(store::Context::PrivateQueue, coordinator)),
      m_context(m_owned.get())
{
    // Each save reaches the view context before anything queued after it on the GUI thread.
    QPointer<QRVSidekickWriter> self(this);
    // The direct connection runs the lambda on the saving thread, within the save, so the merge is
    // queued before the saving block goes on.
    connect(
        m_context, &store::Context::didSave, m_context,
        [self](const store::SaveNotification &note) {
            dispatchMain([self, note] {
                if (self && self->m_viewContext)
                    self->m_viewContext->mergeChangesFromContextDidSave(note);
            });
        },
        Qt::DirectConnection);
}

QRVSidekickWriter::~QRVSidekickWriter()
{
    stopWriting();
}

// A second call finds the context already gone and does nothing, so the destructor may follow a
// subclass's own call.
void QRVSidekickWriter::stopWriting()
{
    // Blocks queued before the context's own end still run: they find m_stopping set.
    m_stopping = true;
    m_owned.reset();
}

void QRVSidekickWriter::perform(std::function<void()> fn)
{
    m_context->perform([this, fn = std::move(fn)] {
        if (!m_stopping)
            fn();
    });
}

void QRVSidekickWriter::setViewContext(store::Context *context)
{
    m_viewContext = context;
}

void QRVSidekickWriter::setParentWindow(QWidget *window)
{
    m_window = window;
}

void QRVSidekickWriter::showLostNetwork()
{
    QPointer<QRVSidekickWriter> self(this);
    dispatchMain([self] {
        if (self)
            QRVCommon::Alerts::showLostNetworkConnectionWarningForSideWindow(self->m_window);
    });
}
