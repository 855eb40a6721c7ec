/*
 * Works through three steps in a fixed order, each started by the continuation of the one before:
 * pending additions to the Trakt history, deletion of the playback entries of finished titles,
 * then pending removals from the history.
 */
#include "trakt/QRVTraktSyncHistoryOperation.h"

#include "core/Movie.h"
#include "store/Context.h"

#include <QUrl>

void QRVTraktSyncHistoryOperation::addToHistory()
{
    pushPending(QStringLiteral("trakt_sync_status IN {1, 11, 21}"), true, QStringLiteral("sync/history"), 201,
                1, 1, [this] { removeFromPlayback(); });
}

void QRVTraktSyncHistoryOperation::removeFromPlayback()
{
    QList<QPair<store::ObjectID, QString>> entries;
    // Finished titles and episodes of both kinds that still name a playback entry.
    for (Movie *row : select(QStringLiteral("trakt_progress_id != nil AND trakt_progress == 100")))
        entries.append({row->objectID(), row->trakt_progress_id()});
    removeNextPlayback(entries);
}

// Deletes one entry per call and calls itself with the rest, so two entries make three calls, the
// last with an empty list that moves on to the history removals.
void QRVTraktSyncHistoryOperation::removeNextPlayback(QList<QPair<store::ObjectID, QString>> entries)
{
    if (entries.isEmpty()) {
        removeFromHistory();
        return;
    }
    const auto entry = entries.takeFirst();
    const QString path =
        QStringLiteral("sync/playback/") + QString::fromLatin1(QUrl::toPercentEncoding(entry.second));
    // 404: the entry was already gone.
    send(path, "DELETE", QJsonObject(), {204, 404}, [this, entry, entries](const UrlResponse &) {
        const bool saved = writeBack([&] {
            auto *row = static_cast<Movie *>(context()->existingObjectWithID(entry.first));
            // The row may be gone or name another entry by now; only the id that was just deleted
            // is cleared.
            if (row && row->trakt_progress_id() == entry.second)
                row->setTrakt_progress_id(QString());
            return QString();
        });
        if (saved)
            removeNextPlayback(entries);
    });
}

void QRVTraktSyncHistoryOperation::removeFromHistory()
{
    pushPending(QStringLiteral("trakt_sync_status IN {2, 12, 22}"), false,
                QStringLiteral("sync/history/remove"), 200, 1, 2, [this] { finishOK(); });
}
