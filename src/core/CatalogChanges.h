#pragma once

#include "core/CatalogChange.h"

#include <QObject>

namespace store {
class Context;
}

// The one path of a change to the main context: merges the save of every other context on the
// store (neither the main context nor a child of one) into the main context on the GUI thread,
// and after each merge, and after each save of the main context itself, emits `changed` naming
// what changed. One per main context, made on first request as the context's child, so that the
// catalog's owner (QRVCatalogStore) and whatever else works on that context share it.
class CatalogChanges : public QObject {
    Q_OBJECT
public:
    // The feed of a main-queue context; made (and merging) from the first call on the context's
    // thread; elsewhere only the one already made, or nullptr.
    static CatalogChanges *of(store::Context *mainContext);

    store::Context *context() const { return m_context; }

    // Emits titleDeleted(title) on the feed of `mainContext` on a later turn of the GUI thread's
    // event loop, so after what the deleting code does next (nothing when the context is gone).
    // Call on the GUI thread.
    static void titleDeletedLater(store::Context *mainContext, const store::ObjectID &title);

signals:
    // On the GUI thread, once the change is in the main context.
    void changed(const CatalogChange &change);
    // The user deleted a title (`title`), or a show or a location (a null id): what holds on to
    // deleted titles lets them go (the main window's person and studio views, the Sidekick's
    // history). A scan's clean-up of titles without files is only a `changed`.
    void titleDeleted(const store::ObjectID &title);

private:
    explicit CatalogChanges(store::Context *mainContext);
    void merge(const CatalogChange &change, const store::SaveNotification &note);

    store::Context *m_context = nullptr;
};
