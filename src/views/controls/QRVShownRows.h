#pragma once

#include "store/ObjectID.h"

#include <QObject>

#include <memory>

namespace store {
class Context;
class ManagedObject;
} // namespace store

// The objects of the rows a list shows, as its cells read them: from a child context of the main
// context that holds only the rows asked for since the event loop last turned or the main context
// last changed, and forgets them then, with the memory it kept for them; while the main context
// holds unsaved changes, the main context's own objects, so those changes show at once. A list
// scrolled from top to bottom so keeps no object for every row it showed. The selection and the
// actions take their objects from the main context. Main thread only.
class QRVShownRows : public QObject {
    Q_OBJECT
public:
    explicit QRVShownRows(store::Context *mainContext, QObject *parent = nullptr);
    ~QRVShownRows() override;

    // The object of `id` as a cell shows it, as store::Context::existingObjectWithID answers it (null
    // when its row is gone). Valid until the event loop turns or the main context changes.
    store::ManagedObject *object(const store::ObjectID &id);

private:
    void forget();

    store::Context *m_main;
    std::unique_ptr<store::Context> m_shown; // a child of m_main
    bool m_forgetQueued = false;
};
