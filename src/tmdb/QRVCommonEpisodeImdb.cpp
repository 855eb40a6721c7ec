// Kept apart from the rest of the TMDb family: it is the only member that needs a store context.
#include "tmdb/QRVCommonTMDb.h"

#include "platform/UrlSession.h"
#include "tmdb/TMDbLog.h"

#include "store/Context.h"
#include "store/ManagedObject.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace QRVCommon::TMDb {

// Asks TMDb for the episode's external ids and stores the IMDb id when the answer arrives. The
// completion runs only once an id has been set; every earlier return, including the null check,
// skips it.
void updateEpisodeWithImdbData(store::ManagedObject *episode, store::Context *context,
                               std::function<void()> completion)
{
    if (!episode || !context)
        return;
    // All four values go into one arg() call because encoded text can hold sequences such as
    // "%2F", which a chained arg() would take for placeholder %2. Show 1399, season 1, episode 2
    // gives "tv/1399/season/1/episode/2/external_ids".
    const QString path =
        QStringLiteral("tv/%1/season/%2/episode/%3/external_ids?api_key=%4")
            .arg(encodeQueryValue(episode->valueForKeyPath("movie_season.season_show.id").toString()),
                 encodeQueryValue(episode->valueForKeyPath("movie_season.number").toString()),
                 encodeQueryValue(episode->value("episode_number").toString()), encodeQueryValue(apiKey()));
    // The answer comes back later: hold the id, not the object, which may be gone by then.
    const store::ObjectID id = episode->objectID();
    // Turns null if the context is destroyed before the answer comes.
    QPointer<store::Context> guard(context);
    UrlSession::shared()->get(
        QUrl(tmdbApiUrlString(path)), context,
        [id, guard, completion = std::move(completion)](const UrlResponse &response) {
            if (response.body.isEmpty()) {
                qCWarning(lcTMDb).noquote() << "No data received in updateEpisodeWithImdbData";
                return;
            }
            if (!guard)
                return;
            // Unreadable JSON yields an empty object, so it ends at the next check like a missing
            // or null imdb_id.
            const QJsonValue imdbId = QJsonDocument::fromJson(response.body).object().value("imdb_id");
            if (!imdbId.isString() || imdbId.toString().isEmpty())
                return;
            store::ManagedObject *episode = guard->existingObjectWithID(id);
            if (!episode || episode->isDeleted())
                return;
            episode->setValue(QStringLiteral("imdb_id"), imdbId.toString());
            store::StoreError error;
            // A failed save is only logged; the completion still runs.
            if (!guard->save(&error))
                qCWarning(lcTMDb).noquote() << "Error in updateEpisodeWithImdbData" << error.description;
            if (completion)
                completion();
        });
}

} // namespace QRVCommon::TMDb
