/*
 * Pulls Trakt's watched list for one type and turns it into column values written in bulk.
 * getWatched() fetches the list and, inside the write transaction, hands it to the method for
 * movies or for shows. That method finds each entry's primary key in a catalog index, lets
 * WatchedRows collect the rows that need a change and writes them together at the end. An error
 * text returned on the way makes the transaction write nothing.
 */
#include "trakt/QRVTraktSyncWatchedOperation.h"

#include "core/Movie.h"
#include "core/QRVTraktSync.h"
#include "store/Context.h"
#include "trakt/QRVTraktLog.h"

#include <QJsonArray>

namespace {

// What a pull writes to each watched row.
const QStringList &watchedKeys()
{
    // The order matters: mark() compares the stored values by position and builds the new ones in
    // the same order, so a change here needs both places changed.
    static const QStringList keys{QStringLiteral("trakt_last_watched_at"), QStringLiteral("trakt_plays"),
                                  QStringLiteral("trakt_progress")};
    return keys;
}

// The rows a pull marks watched, written straight to the store: a pull may name thousands.
class WatchedRows {
public:
    explicit WatchedRows(const QRVTraktCatalogIndex &index) : m_index(index) {}

    // Marks a row watched with the item's date and plays, unless the user's newer change waits for
    // the next sync or the row says so already. A row named twice takes the later item.
    void mark(qint64 key, const QJsonObject &item)
    {
        if (QRVTraktSyncStatus::historyChange(m_index.syncStatus(key)) != 0)
            return;
        const QDateTime watched =
            QRVTraktCommon::dateFromString(item.value(QLatin1String("last_watched_at")));
        const qint64 plays = qint64(item.value(QLatin1String("plays")).toDouble());
        const QVariantList now = m_index.values(key);
        // An unset plays converts to 0, so isValid() keeps it from passing for an answer of 0
        // plays. With the same date and progress 100, stored plays of 3 against 3 queue nothing,
        // while 4 queues the row.
        if (now.size() == 3 && now[0].toDateTime() == watched && now[1].isValid() &&
            now[1].toLongLong() == plays && now[2].isValid() && now[2].toDouble() == 100.0)
            return;
        // An unreadable date is written as null, which clears the stored one. Progress 100 with
        // plays above 0 is what the playback operation later takes for watched.
        const store::Context::RowValues row{
            key, {watched.isValid() ? QVariant(watched) : QVariant(), QVariant::fromValue(plays), 100.0}};
        // m_at maps a key to its position in m_rows, so a further item for a queued row overwrites
        // its values instead of queuing the key twice.
        const auto at = m_at.constFind(key);
        if (at != m_at.cend()) {
            m_rows[*at] = row;
            return;
        }
        m_at.insert(key, m_rows.size());
        m_rows.append(row);
    }
    // Why the rows could not be written; empty when they were.
    QString write(store::Context *context) const
    {
        store::StoreError error;
        if (!context->updateValues(Movie::entityName(), watchedKeys(), m_rows, &error))
            return error.description;
        return QString();
    }

private:
    // Held by reference, so the index has to outlive this object.
    const QRVTraktCatalogIndex &m_index;
    QList<store::Context::RowValues> m_rows;
    QHash<qint64, qsizetype> m_at;
};

} // namespace

void QRVTraktSyncWatchedOperation::getWatched()
{
    // For episodes the path ends in "shows", and the answer nests them under show and season.
    send(QStringLiteral("sync/watched/") + typePath("movies", "shows"), "GET", QJsonObject(), {200},
         [this](const UrlResponse &r) {
             QJsonArray items;
             if (!parseArray(r, &items))
                 return;
             const bool saved = writePulled([&] {
                 return syncType() == QRVTraktSyncTypeMovies ? setWatchedMovies(items)
                                                             : setWatchedEpisodes(items);
             });
             if (saved)
                 finishOK();
         });
}

QString QRVTraktSyncWatchedOperation::setWatchedMovies(const QJsonArray &items)
{
    const QRVTraktCatalogIndex index(context(), syncType(), items, watchedKeys());
    if (!index.error().isEmpty())
        return index.error();
    WatchedRows rows(index);
    for (const QJsonValue &value : items) {
        const QJsonObject item = value.toObject();
        const QJsonObject movie = item.value(QLatin1String("movie")).toObject();
        // Without a TMDb id there is nothing to look up, so the entry is passed over without a log
        // line.
        if (!movie.value(QLatin1String("ids")).toObject().contains(QLatin1String("tmdb")))
            continue;
        if (const qint64 key = index.movieKey(movie))
            rows.mark(key, item);
        else
            qCInfo(lcTrakt).noquote()
                << QStringLiteral("Movie '%1' registered in Trakt as 'watched' not found in catalog")
                       .arg(movie.value(QLatin1String("title")).toString());
    }
    return rows.write(context());
}

QString QRVTraktSyncWatchedOperation::setWatchedEpisodes(const QJsonArray &items)
{
    const QRVTraktCatalogIndex index(context(), syncType(), items, watchedKeys());
    if (!index.error().isEmpty())
        return index.error();
    WatchedRows rows(index);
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
                // Date and plays come from the episode entry, not from the show around it. A show
                // with episodes 1 and 3 in season 2 gives two lookups, (2, 1) and (2, 3); key 0
                // means the catalog has no such row.
                if (const qint64 key = index.episodeKey(show, seasonNumber, number))
                    rows.mark(key, episode);
                else
                    qCInfo(lcTrakt).noquote()
                        << QStringLiteral(
                               "Episode from show '%1' registered in Trakt as 'watched' not found in catalog")
                               .arg(show.value(QLatin1String("title")).toString());
            }
        }
    }
    return rows.write(context());
}
