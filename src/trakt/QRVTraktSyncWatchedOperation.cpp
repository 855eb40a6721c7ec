#include "trakt/QRVTraktSyncWatchedOperation.h"

#include "core/Movie.h"
#include "core/QRVTraktSync.h"
#include "store/Context.h"
#include "trakt/QRVTraktLog.h"

#include <QJsonArray>

namespace {

void markWatched(Movie *row, const QJsonObject &item)
{
    if (QRVTraktSyncStatus::historyChange(row->trakt_sync_status().value_or(0)) != 0)
        return; // the user's newer change waits for the next sync
    row->setTrakt_last_watched_at(
        QRVTraktCommon::dateFromString(item.value(QLatin1String("last_watched_at"))));
    row->setTrakt_plays(qint64(item.value(QLatin1String("plays")).toDouble()));
    row->setTrakt_progress(100.0);
}

} // namespace

void QRVTraktSyncWatchedOperation::getWatched()
{
    send(QStringLiteral("sync/watched/") + typePath("movies", "shows"), "GET", QJsonObject(), {200},
         [this](const UrlResponse &r) {
             QJsonArray items;
             if (!parseArray(r, &items))
                 return;
             const bool saved = writeBack([&] {
                 return syncType() == QRVTraktSyncTypeMovies ? setWatchedMovies(items)
                                                             : setWatchedEpisodes(items);
             });
             if (saved)
                 finishOK();
         });
}

QString QRVTraktSyncWatchedOperation::setWatchedMovies(const QJsonArray &items)
{
    const QRVTraktCatalogIndex index(context(), syncType(), items);
    if (!index.error().isEmpty())
        return index.error();
    for (const QJsonValue &value : items) {
        const QJsonObject item = value.toObject();
        const QJsonObject movie = item.value(QLatin1String("movie")).toObject();
        if (!movie.value(QLatin1String("ids")).toObject().contains(QLatin1String("tmdb")))
            continue;
        if (Movie *row = index.movie(movie))
            markWatched(row, item);
        else
            qCInfo(lcTrakt).noquote()
                << QStringLiteral("Movie '%1' registered in Trakt as 'watched' not found in catalog")
                       .arg(movie.value(QLatin1String("title")).toString());
    }
    return QString();
}

QString QRVTraktSyncWatchedOperation::setWatchedEpisodes(const QJsonArray &items)
{
    const QRVTraktCatalogIndex index(context(), syncType(), items);
    if (!index.error().isEmpty())
        return index.error();
    for (const QJsonValue &value : items) {
        const QJsonObject item = value.toObject();
        const QJsonObject show = item.value(QLatin1String("show")).toObject();
        if (!show.contains(QLatin1String("ids")))
            continue;
        for (const QJsonValue &seasonValue : item.value(QLatin1String("seasons")).toArray()) {
            const QJsonObject season = seasonValue.toObject();
            const qint64 seasonNumber = qint64(season.value(QLatin1String("number")).toDouble());
            for (const QJsonValue &episodeValue : season.value(QLatin1String("episodes")).toArray()) {
                const QJsonObject episode = episodeValue.toObject();
                const qint64 number = qint64(episode.value(QLatin1String("number")).toDouble());
                if (Movie *row = index.episode(show, seasonNumber, number))
                    markWatched(row, episode);
                else
                    qCInfo(lcTrakt).noquote()
                        << QStringLiteral(
                               "Episode from show '%1' registered in Trakt as 'watched' not found in catalog")
                               .arg(show.value(QLatin1String("title")).toString());
            }
        }
    }
    return QString();
}
