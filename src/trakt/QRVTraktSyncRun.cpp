/*
 * Builds the operations of a run, names them and links them into one chain per type. Nothing is
 * started here: the caller queues the returned list, and all operations share the session and
 * context passed in.
 */
#include "trakt/QRVTraktSyncRun.h"

#include "trakt/QRVTraktSyncHistoryOperation.h"
#include "trakt/QRVTraktSyncPlaybackOperation.h"
#include "trakt/QRVTraktSyncWatchedOperation.h"
#include "trakt/QRVTraktSyncWatchlistOperation.h"

QList<std::shared_ptr<QRVTraktSyncOperation>>
qrvTraktSyncRun(const std::shared_ptr<QRVTraktSyncSession> &session, store::Context *context)
{
    QList<std::shared_ptr<QRVTraktSyncOperation>> ops;
    for (int type : {int(QRVTraktSyncTypeMovies), int(QRVTraktSyncTypeEpisodes)}) {
        const QString kind =
            type == QRVTraktSyncTypeMovies ? QStringLiteral("movies") : QStringLiteral("episodes");
        QList<std::shared_ptr<QRVTraktSyncOperation>> chain{
            std::make_shared<QRVTraktSyncHistoryOperation>(type, session, context),
            std::make_shared<QRVTraktSyncWatchedOperation>(type, session, context),
            std::make_shared<QRVTraktSyncWatchlistOperation>(type, session, context),
            std::make_shared<QRVTraktSyncPlaybackOperation>(type, session, context)};
        // Matched to chain by position, so both lists must keep the same order; the first movies
        // entry becomes "Trakt movies history sync".
        const QStringList names{QStringLiteral("history"), QStringLiteral("watched"),
                                QStringLiteral("watchlist"), QStringLiteral("playback")};
        for (int i = 0; i < chain.size(); ++i) {
            chain[i]->setName(QStringLiteral("Trakt %1 %2 sync").arg(kind, names[i]));
            // The playback operation reads the plays and progress that the watched one writes, so
            // it has to come later.
            if (i > 0)
                chain[i]->addDependency(chain[i - 1]);
        }
        ops += chain;
    }
    return ops;
}
