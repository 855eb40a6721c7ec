/*
 * Moves each handled show's watchlist entry to its next episode to watch. main() makes two passes
 * per show inside one saveAfter() call: it first takes the listing date off every episode that has
 * one, then gives a date to the first episode below 100 percent progress. Both passes feed the old
 * sync status through QRVTraktSyncStatus::afterChange(). The work runs on a context of the
 * operation's own while main() waits, and the notice is posted only once the save has succeeded.
 */
#include "trakt/QRVUpdateShowWatchlistOperation.h"

#include "core/Movie.h"
#include "core/QRVTraktSync.h"
#include "core/Show.h"
#include "platform/NotificationCenter.h"
#include "store/Context.h"
#include "store/Coordinator.h"
#include "trakt/QRVTraktLog.h"
#include "trakt/QRVTraktManager.h"

namespace {

const QString kContentUpdateNeeded = QStringLiteral("contentUpdateNeeded");

} // namespace

QRVUpdateShowWatchlistOperation::QRVUpdateShowWatchlistOperation(store::Context *context)
    : m_context(std::make_unique<store::Context>(store::Context::PrivateQueue, context->coordinator()))
{
}

QRVUpdateShowWatchlistOperation::QRVUpdateShowWatchlistOperation(store::Context *context,
                                                                 const store::ObjectID &singleShow)
    : QRVUpdateShowWatchlistOperation(context)
{
    // Only a non-null id narrows the update; with a null one main() takes every show.
    m_singleShow = singleShow;
}

// Defined here, where store::Context is a complete type, because the unique_ptr's deleter needs it
// and the header only declares the class.
QRVUpdateShowWatchlistOperation::~QRVUpdateShowWatchlistOperation() = default;

void QRVUpdateShowWatchlistOperation::main()
{
    if (QRVTraktManager::isAnySyncRunning()) {
        // The sync writes back the codes this update would move.
        m_error = QStringLiteral(
            "Cinetrove is currently syncing with Trakt. Wait until this is done and try again.");
        qCInfo(lcTrakt).noquote() << "The show watchlist update is refused while a Trakt sync runs";
        return;
    }
    bool saved = false;
    m_context->performAndWait([this, &saved] {
        store::StoreError error;
        // One transaction: a change saved meanwhile by another context is read, not overwritten.
        saved = m_context->saveAfter(
            [this] {
                QList<store::ManagedObject *> shows;
                if (!m_singleShow.isNull()) {
                    // A show that can no longer be found leaves the list empty, so nothing is
                    // moved and no error is set for it.
                    if (auto *show = m_context->existingObjectWithID(m_singleShow))
                        shows << show;
                } else {
                    shows = m_context->executeFetchRequest(store::FetchRequest(Show::entityName()));
                }
                store::FetchRequest request(Movie::entityName());
                request.sortDescriptors = {{QStringLiteral("movie_season.number"), true},
                                           {QStringLiteral("episode_number"), true}};
                for (store::ManagedObject *show : std::as_const(shows)) {
                    const QVariant showArg = QVariant::fromValue(show);
                    // The request is reused, and the search below left its limit at 1 for the
                    // previous show; without this reset only one listed episode would be cleared.
                    request.fetchLimit = 0;
                    request.predicate = store::Predicate::format(
                        QStringLiteral("movie_season.season_show == %@ AND trakt_listed_at != nil"),
                        {showArg});
                    for (Movie *episode : m_context->fetch<Movie>(request)) {
                        episode->setTrakt_listed_at(QDateTime());
                        episode->setTrakt_sync_status(
                            QRVTraktSyncStatus::afterChange(episode->trakt_sync_status().value_or(0),
                                                            QRVTraktSyncChangeRemovedFromWatchlist));
                    }
                    request.fetchLimit = 1;
                    // Unset progress counts as unwatched. With episodes 1 and 2 at 100 and episode
                    // 3 at 40, the sort order and the limit of 1 yield episode 3.
                    request.predicate = store::Predicate::format(
                        QStringLiteral("movie_season.season_show == %@ AND (trakt_progress == nil OR "
                                       "trakt_progress < 100)"),
                        {showArg});
                    const QList<Movie *> next = m_context->fetch<Movie>(request);
                    // When every episode is at 100 nothing is fetched, and the show ends with no
                    // listed episode.
                    if (next.size() == 1 && !next.first()->trakt_listed_at().isValid()) {
                        next.first()->setTrakt_listed_at(QDateTime::currentDateTimeUtc());
                        next.first()->setTrakt_sync_status(
                            QRVTraktSyncStatus::afterChange(next.first()->trakt_sync_status().value_or(0),
                                                            QRVTraktSyncChangeAddedToWatchlist));
                    }
                }
                return true;
            },
            &error);
        if (!saved) {
            m_error = error.description;
            // Drops the edits still held by the context, so a later run does not save them.
            m_context->rollback();
        }
    });
    if (!saved) {
        qCWarning(lcTrakt).noquote() << "The watchlist update could not be saved:" << m_error;
        return;
    }
    // No view listens to this notice: the views follow the change feed.
    NotificationCenter::defaultCenter()->post(kContentUpdateNeeded);
}
