/*
 * Turns saves into `changed` signals along two paths. The main context's own save is reported
 * straight from didSave, while a save of another root context arrives on that context's thread,
 * hops to the GUI thread, is merged and is then reported.
 */
#include "core/CatalogChanges.h"

#include "platform/Dispatch.h"
#include "store/Context.h"
#include "store/Coordinator.h"

#include <QPointer>
#include <QThread>

CatalogChanges *CatalogChanges::of(store::Context *mainContext)
{
    if (!mainContext)
        return nullptr;
    auto *existing = mainContext->findChild<CatalogChanges *>(QString(), Qt::FindDirectChildrenOnly);
    // A QObject has to be created in its parent's thread, so elsewhere the result stays null until
    // a feed exists.
    if (existing || QThread::currentThread() != mainContext->thread())
        return existing;
    return new CatalogChanges(mainContext);
}

void CatalogChanges::titleDeletedLater(store::Context *mainContext, const store::ObjectID &title)
{
    QPointer<CatalogChanges> feed(of(mainContext));
    if (!feed)
        return;
    dispatchMain([feed, title] {
        if (feed)
            emit feed->titleDeleted(title);
    });
}

CatalogChanges::CatalogChanges(store::Context *mainContext) : QObject(mainContext), m_context(mainContext)
{
    // The main context's own saves are in it already.
    connect(mainContext, &store::Context::didSave, this, [this](const store::SaveNotification &note) {
        if (!note.isEmpty())
            emit changed(CatalogChange(note));
    });
    store::Coordinator *coordinator = mainContext->coordinator();
    if (!coordinator)
        return;
    // Delivered on the saving context's thread; the merge itself runs on the GUI thread.
    QPointer<CatalogChanges> self(this);
    connect(
        coordinator, &store::Coordinator::contextDidSave, this,
        [self, mainContext](store::Context *context, const store::SaveNotification &note) {
            // didSave already reports the main context's own save; letting it through here would
            // report it twice.
            if (!context || context == mainContext || context->parentContext() || note.isEmpty())
                return;
            // The note is captured by copy, and `self` is tested on arrival because the feed may
            // be destroyed while the call is queued.
            dispatchMain([self, note] {
                if (!self)
                    return;
                CatalogChange change(note);
                change.merged = true;
                self->merge(change, note);
            });
        },
        Qt::DirectConnection);
}

void CatalogChanges::merge(const CatalogChange &change, const store::SaveNotification &note)
{
    // Merged before the signal, so that a listener that refetches in its slot reads the new state.
    m_context->mergeChangesFromContextDidSave(note);
    emit changed(change);
}
