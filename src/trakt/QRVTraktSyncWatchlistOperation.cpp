/*
 * Brings the watchlist in step with Trakt in three stages, each started by the one before: push
 * pending additions, push pending removals, then pull the list. The pull treats Trakt's list as
 * complete, so it both dates the rows named there and takes settled rows that are missing from it
 * off the watchlist.
 */
#include "trakt/QRVTraktSyncWatchlistOperation.h"

#include "core/Movie.h"
#include "core/QRVTraktSync.h"
#include "store/Context.h"
#include "trakt/QRVTraktLog.h"

#include <QJsonArray>
#include <QSet>

void QRVTraktSyncWatchlistOperation::addToWatchlist()
{
    // The tens digit holds the watchlist change. Once 10 is accepted it becomes 0; if the user
    // cancelled the addition meanwhile, the stored 0 becomes 20, which the removal stage can still
    // pick up.
    pushPending(QStringLiteral("trakt_sync_status == 10 AND trakt_listed_at != nil"), false,
                QStringLiteral("sync/watchlist"), 201, 10, 1, [this] { removeFromWatchlist(); });
}

void QRVTraktSyncWatchlistOperation::removeFromWatchlist()
{
    // The mirror case: an accepted 20 becomes 0, but a removal cancelled meanwhile turns 0 into
    // 10, which waits for the next sync because the additions are already done.
    pushPending(QStringLiteral("trakt_sync_status == 20 AND trakt_listed_at == nil"), false,
                QStringLiteral("sync/watchlist/remove"), 200, 10, 2, [this] { getWatchlisted(); });
}

void QRVTraktSyncWatchlistOperation::getWatchlisted()
{
    send(QStringLiteral("sync/watchlist/") + typePath("movies", "episodes"), "GET", QJsonObject(), {200},
         [this](const UrlResponse &r) {
             QJsonArray items;
             if (!parseArray(r, &items))
                 return; // nothing changes: an unreadable list never empties the watchlist
             int orphans = 0;
             if (!writePulled([&] { return setWatchlisted(items, &orphans); }))
                 return;
             // Only a committed write has taken the orphans off the watchlist.
             qCInfo(lcTrakt).noquote() << QStringLiteral("%1 orphan watchlist items removed").arg(orphans);
             finishOK();
         });
}

QString QRVTraktSyncWatchlistOperation::setWatchlisted(const QJsonArray &items, int *orphans)
{
    // Listed and in step: each one Trakt does not list is an orphan.
    store::FetchRequest listed(Movie::entityName());
    // Rows with a pending code stay out, or an addition Trakt has not taken yet would count as an
    // orphan.
    listed.predicate = store::Predicate::format(
        QStringLiteral("trakt_listed_at != nil AND trakt_sync_status == 0") + typeClause());
    store::StoreError error;
    const QList<Movie *> inStep = context()->fetch<Movie>(listed, &error);
    if (!error.isNull())
        return error.description;
    // Compared by pointer, so this relies on the context giving the same object for a row here and
    // in listItem().
    QSet<Movie *> unconfirmed(inStep.cbegin(), inStep.cend());
    // An incomplete index would take listed titles for orphans.
    const QRVTraktCatalogIndex index(context(), syncType(), items);
    if (!index.error().isEmpty())
        return index.error();
    const QString notFound =
        syncType() == QRVTraktSyncTypeMovies
            ? QStringLiteral("Movie '%1' registered in Trakt as 'watchlisted' not found in catalog")
            : QStringLiteral(
                  "Episode from show '%1' registered in Trakt as 'watchlisted' not found in catalog");
    for (const QJsonValue &value : items) {
        const QJsonObject item = value.toObject();
        Movie *row = index.listItem(item, syncType(), notFound);
        if (!row)
            continue;
        unconfirmed.remove(row);
        if (QRVTraktSyncStatus::watchlistChange(row->trakt_sync_status().value_or(0)) != 0)
            continue; // the user's newer change waits for the next sync
        // A null date means not on the watchlist, so a listed row needs some date: Trakt's, else
        // the stored one, else the current time.
        QDateTime listed = QRVTraktCommon::dateFromString(item.value(QLatin1String("listed_at")));
        if (!listed.isValid())
            listed =
                row->trakt_listed_at().isValid() ? row->trakt_listed_at() : QDateTime::currentDateTimeUtc();
        row->setTrakt_listed_at(listed);
    }
    // With three settled rows and two of them named, one is cleared here; a valid but empty list
    // clears all three.
    for (Movie *row : std::as_const(unconfirmed)) {
        row->setTrakt_listed_at(QDateTime());
        row->setTrakt_sync_status(0);
    }
    *orphans = int(unconfirmed.size());
    return QString();
}
