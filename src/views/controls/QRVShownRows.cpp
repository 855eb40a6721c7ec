/*
 * Looks rows up in a child context that is emptied after the event loop turns, or when the main
 * context changes or saves. Pointers handed out by object() must therefore not be stored.
 */
#include "views/controls/QRVShownRows.h"

#include "store/Context.h"

QRVShownRows::QRVShownRows(store::Context *mainContext, QObject *parent)
    : QObject(parent), m_main(mainContext)
{
    if (!m_main)
        return;
    m_shown = std::make_unique<store::Context>(store::Context::MainQueue, m_main);
    // What changed in the main context shows from the next read of a row on.
    connect(m_main, &store::Context::objectsDidChange, this, &QRVShownRows::forget);
    connect(m_main, &store::Context::didSave, this, &QRVShownRows::forget);
}

QRVShownRows::~QRVShownRows() = default;

store::ManagedObject *QRVShownRows::object(const store::ObjectID &id)
{
    if (!m_main || id.isNull())
        return nullptr;
    if (m_main->hasChanges())
        return m_main->existingObjectWithID(id);
    // A hundred reads in one turn queue a single call. The flag drops before forget() runs, so the
    // next read queues a new one.
    if (!m_forgetQueued) {
        m_forgetQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_forgetQueued = false;
                forget();
            },
            Qt::QueuedConnection);
    }
    return m_shown->existingObjectWithID(id);
}

void QRVShownRows::forget()
{
    if (m_shown && !m_shown->registeredObjects().isEmpty())
        m_shown->releaseMemory();
}
