#pragma once

#include "platform/Operation.h"
#include "store/ObjectID.h"

#include <QString>

#include <memory>

namespace store {
class Context;
}

// Keeps, for one TV show or for every show of the catalog, exactly one episode on the watchlist:
// the first one not yet watched (season, then episode order). Offline: it moves the episodes'
// listing dates and their pending watchlist codes, so the next Trakt sync pushes the change.
// Not concurrent: start() (or main()) does the whole update on its own private context, waiting
// for it, then the completion block runs. A failed save changes nothing and is reported. While a
// Trakt sync runs the update is refused (errorText() says so) and nothing changes.
class QRVUpdateShowWatchlistOperation : public Operation {
public:
    // Every show; `context`'s store is used.
    explicit QRVUpdateShowWatchlistOperation(store::Context *context);
    // One show (an object of `context`, saved, so with a permanent id).
    QRVUpdateShowWatchlistOperation(store::Context *context, const store::ObjectID &singleShow);
    ~QRVUpdateShowWatchlistOperation() override;

    void main() override;

    // After main(): empty on success, otherwise why nothing was saved.
    QString errorText() const { return m_error; }

private:
    std::unique_ptr<store::Context> m_context;
    store::ObjectID m_singleShow;
    QString m_error;
};
