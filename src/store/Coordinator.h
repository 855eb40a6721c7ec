#pragma once

#include "store/Context.h"
#include "store/Model.h"

#include <QObject>
#include <QString>

#include <memory>

namespace store {

class CoordinatorPrivate;

// The one SQLite file of the catalog. Each context gets its own connection (WAL, foreign keys on,
// busy timeout, a case- and diacritic-folding function for [cd] comparisons).
class Coordinator : public QObject {
    Q_OBJECT
public:
    explicit Coordinator(std::shared_ptr<const Model> model);
    ~Coordinator() override;

    // Opens or creates the store; an older store gets the missing tables and columns. Never deletes,
    // moves or recreates an existing file. False with the error when the file is not a usable store.
    bool addStore(const QString &path, StoreError *error = nullptr);

    const Model &model() const;
    QString path() const;

signals:
    // Every context's successful save to the store, from the saving context's thread.
    void contextDidSave(store::Context *context, const store::SaveNotification &note);

private:
    friend class Context;
    friend class ContextPrivate;
    std::unique_ptr<CoordinatorPrivate> d;
};

} // namespace store
