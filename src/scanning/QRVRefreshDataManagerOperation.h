#pragma once

#include "platform/Operation.h"

#include <QString>

#include <atomic>
#include <memory>

class OperationQueue;
struct QRVRefreshRun;
namespace store {
class Context;
class Coordinator;
} // namespace store

// The start of a catalog refresh, queued on the scan queue: picks the rows to refresh in the run's
// own private-queue context and hands the same queue one refresh operation per row (the genre
// refresh first, then the movies, the shows and the seasons). The queue makes the row operations in
// that order as it drains (OperationQueue::addOperationSource), at most LookAhead waiting at a
// time; they all count in its operationCount() from the start, and a cancel drops those not made
// yet. It saves nothing itself.
//
// With overwrite on every movie, show and season is refreshed; with it off only those with missing
// texts, and then only their attributes without a value are written.
class QRVRefreshDataManagerOperation : public Operation {
public:
    QRVRefreshDataManagerOperation(store::Coordinator *coordinator, OperationQueue *queue, bool updateMovies,
                                   bool updateShows, bool updateGenres, bool overwriteData,
                                   const QString &language);
    ~QRVRefreshDataManagerOperation() override;

    void start() override;
    QObject *startContext() const override;

    // The refresh context every operation of this run shares.
    std::shared_ptr<store::Context> managedObjectContext() const { return m_context; }
    // How many refresh operations this manager queued (known once it has finished).
    int queuedOperations() const { return m_queued.load(); }
    // How many row operations wait on the queue at most.
    static constexpr int LookAhead = 256;

private:
    void queueOperations();

    std::shared_ptr<store::Context> m_context;
    std::shared_ptr<QRVRefreshRun> m_run;
    OperationQueue *m_queue;
    bool m_updateMovies;
    bool m_updateShows;
    bool m_updateGenres;
    bool m_overwrite;
    QString m_metadataLanguage;
    std::atomic<int> m_queued{0};
};
