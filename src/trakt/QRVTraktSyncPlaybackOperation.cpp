#include "trakt/QRVTraktSyncPlaybackOperation.h"

#include "core/Movie.h"
#include "core/QRVTraktSync.h"
#include "store/Context.h"
#include "trakt/QRVTraktLog.h"

#include <QJsonArray>

void QRVTraktSyncPlaybackOperation::getPlayed()
{
    send(QStringLiteral("sync/playback/") + typePath("movies", "episodes"), "GET", QJsonObject(), {200},
         [this](const UrlResponse &r) {
             QJsonArray items;
             if (!parseArray(r, &items))
                 return;
             if (writePulled([&] { return setPlayed(items); }))
                 finishOK();
         });
}

QString QRVTraktSyncPlaybackOperation::setPlayed(const QJsonArray &items)
{
    const QRVTraktCatalogIndex index(context(), syncType(), items);
    if (!index.error().isEmpty())
        return index.error();
    const bool movies = syncType() == QRVTraktSyncTypeMovies;
    const QString notFound =
        movies ? QStringLiteral("Movie '%1' registered in Trakt as 'playing' not found in catalog")
               : QStringLiteral("Episode '%1' registered in Trakt as 'playing' not found in catalog");
    for (const QJsonValue &value : items) {
        const QJsonObject item = value.toObject();
        Movie *row = index.listItem(item, syncType(), notFound);
        if (!row)
            continue;
        if (QRVTraktSyncStatus::historyChange(row->trakt_sync_status().value_or(0)) != 0)
            continue; // the user's newer change waits for the next sync
        if (row->trakt_plays().value_or(0) > 0 && row->trakt_progress().value_or(0) >= 100) {
            // Watched before (a pause of another viewing): progress is what makes it watched, so
            // the pause does not lower it; its entry is not kept either, or the history step would
            // take the title for finished and delete the pause on Trakt.
            continue;
        }
        const QJsonValue id = item.value(QLatin1String("id"));
        row->setTrakt_paused_at(QRVTraktCommon::dateFromString(item.value(QLatin1String("paused_at"))));
        row->setTrakt_progress(item.value(QLatin1String("progress")).toDouble());
        row->setTrakt_progress_id(id.isDouble() ? QString::number(qint64(id.toDouble())) : id.toString());
    }
    return QString();
}
