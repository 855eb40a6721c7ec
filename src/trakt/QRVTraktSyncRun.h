#pragma once

#include <QList>

#include <memory>

class QRVTraktSyncOperation;
class QRVTraktSyncSession;
namespace store {
class Context;
}

// The eight operations of one sync run, in the order to queue them: for movies, then episodes, a
// history, a watched, a watchlist and a playback operation, each depending on the one before it in
// its chain. The two chains do not depend on each other. They all work on `context` (a private-queue
// context on the catalog's store).
QList<std::shared_ptr<QRVTraktSyncOperation>>
qrvTraktSyncRun(const std::shared_ptr<QRVTraktSyncSession> &session, store::Context *context);
