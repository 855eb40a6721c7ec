// The TV branch: find the show on TMDb, keep one Show per TMDb show, fetch its details and the
// season with credits, store the season and the episode and link the File to the episode.
// Consecutive files of one season reuse the answers through the one-entry caches.

#include "scanning/QRVCollectDataMatching.h"
#include "tmdb/QRVCommonTMDb.h"

#include "core/File.h"
#include "core/Movie.h"
#include "core/Season.h"
#include "core/Show.h"
#include "mediadata/LoggedName.h"
#include "platform/UrlResponse.h"
#include "scanning/QRVScanValues.h"
#include "scanning/ScanningLog.h"
#include "store/Context.h"
#include "tmdb/TMDbValues.h"

#include <QDateTime>
#include <QDebug>
#include <QUuid>

namespace {

// A TMDb id as the decimal string the Show and Season rows keep; empty when it is not a valid id.
QString idString(const QJsonValue &id)
{
    const std::optional<qint64> value = tmdb::readId(id);
    return value ? QString::number(*value) : QString();
}

} // namespace

// Entry to the TV branch. route() passes either a chosen episode in specificEpisode with a null
// match, or a match read from the text with an empty map. The chosen episode is used as the
// request as it stands; a match is turned into one here. The match points to a local variable of
// route(), so it may be read during this call but must not be carried into a callback.
void QRVCollectDataMatching::collectTVShowData(File *file, const QRVCommon::TMDb::ShowMatch *match,
                                               const QVariantMap &specificEpisode)
{
    isTVShow = true;
    QVariantMap request = specificEpisode;
    if (request.isEmpty() && match) {
        const QString hint = movieTitleHint();
        // The same choice of text as in route(), so that the match is used with the text it was
        // found in.
        const QString text = (isHinted() && !hint.isEmpty()) ? hint : file->name();
        request = QRVCommon::TMDb::getShowRequestString(text, *match, secondaryMetadataLanguage());
    }
    const QString url = request.value(QStringLiteral("url")).toString();
    if (request.isEmpty() || url.isEmpty()) {
        setFinished(true);
        return;
    }
    // toInt() gives 0 for a key that is missing or not a number, so a request without a season
    // asks for season 0.
    const int season = request.value(QStringLiteral("season")).toInt();
    const int episode = request.value(QStringLiteral("episode")).toInt();
    searchTVShow(file, url, season, episode, specificEpisode);
}

// Gets the answer for url from the cache or from TMDb and hands it to saveTVShowData(). Each way
// out of the callback either takes the next step or calls setFinished(true); a path that did
// neither would leave the operation running for good.
void QRVCollectDataMatching::searchTVShow(File *file, const QString &url, int season, int episode,
                                          const QVariantMap &specificEpisode)
{
    if (const std::optional<QJsonObject> cached = QRVCommon::TMDb::getLastTVShowSearchResult(url)) {
        saveTVShowData(file, *cached, season, episode, specificEpisode);
        return;
    }
    // The callback keeps the id and not the pointer: the row may be gone when the answer comes,
    // and the lookup is then tested for null.
    const store::ObjectID fileId = file->objectID();
    sendRequest(url, [this, fileId, url, season, episode, specificEpisode](const UrlResponse &response) {
        if (operationIsCancelled()) {
            setFinished(true);
            return;
        }
        if (response.body.isEmpty()) {
            qCWarning(lcScanning, "No data received in collectTVShowData");
            noteFailedAnswer(response);
            setFinished(true);
            return;
        }
        const std::optional<QJsonObject> answer = jsonAnswer(response);
        const bool ok = answerIsOK(response);
        auto *file = static_cast<File *>(managedObjectContext()->existingObjectWithID(fileId));
        if (!answer || !ok || !file) {
            setFinished(true);
            return;
        }
        // Stored after the checks, so a failed or unreadable answer is not handed to the next file
        // with the same url.
        QRVCommon::TMDb::setLastTVShowSearchResult(*answer, url);
        saveTVShowData(file, *answer, season, episode, specificEpisode);
    });
}

// Picks the show out of the answer. For a chosen episode the answer is the show object itself; for
// a search it is an object with a results list, whose first entry is taken.
void QRVCollectDataMatching::saveTVShowData(File *file, const QJsonObject &searchResult, int season,
                                            int episode, const QVariantMap &specificEpisode)
{
    QJsonArray shows;
    // Wrapping the single show in an array lets both kinds of answer share the code below. A
    // missing results key gives an empty array and so counts as no show found.
    if (!specificEpisode.isEmpty())
        shows.append(searchResult);
    else
        shows = searchResult.value(QLatin1String("results")).toArray();
    if (shows.isEmpty() || !file) {
        noteMatchFailure(QStringLiteral("TMDb found no show of that name."));
        setFinished(true);
        return;
    }
    const QJsonObject show = shows.first().toObject();
    const store::ObjectID fileId = file->objectID();
    // The step may run after this call has returned, so the lambda holds a shared pointer to the
    // operation and the File's id instead of its pointer.
    std::shared_ptr<QRVCollectDataMatching> keep = self();
    managedObjectContext()->perform(
        [keep, show, fileId, season, episode] { keep->showStep(show, fileId, season, episode); });
}

// Finds or creates the Show row for the TMDb id, then gets the show's details. The values of the
// search are written to a new row alone; saveAdditionalTVShowData() then completes new and
// existing rows alike.
void QRVCollectDataMatching::showStep(const QJsonObject &showObject, const store::ObjectID &fileId,
                                      int season, int episode)
{
    store::Context *ctx = managedObjectContext();
    auto *file = static_cast<File *>(ctx->existingObjectWithID(fileId));
    const QString showId = idString(showObject.value(QLatin1String("id")));
    if (!file) {
        setFinished(true);
        return;
    }
    // The id is the key of the Show rows: with an empty one, shows without an id would share one
    // row.
    if (showId.isEmpty()) {
        qCWarning(lcScanning).noquote()
            << "TMDb show search result without a valid id:" << loggedname::escaped(file->name())
            << "stays unmatched";
        noteMatchFailure(QStringLiteral("TMDb gave the show no valid id."));
        setFinished(true);
        return;
    }
    store::FetchRequest request(Show::entityName());
    request.predicate = store::Predicate::format(QStringLiteral("id=%@"), {showId});
    request.fetchLimit = 1;
    const QList<Show *> found = ctx->fetch<Show>(request);
    Show *show = found.isEmpty() ? nullptr : found.first();
    if (!show) {
        // Tested before insert(), so a show that cannot be named leaves no row behind.
        if (!tmdb::readTitle(showObject.value(QLatin1String("name")))) {
            qCWarning(lcScanning).noquote()
                << "TMDb show" << showId << "has no usable name:" << file->name() << "stays unmatched";
            noteMatchFailure(QStringLiteral("TMDb gives the show no usable name."));
            setFinished(true);
            return;
        }
        show = ctx->insert<Show>();
        show->setId(showId);
        saveLocalizableTVShowData(show, showObject);
        QRVScanValues::setDateValue(showObject.value(QLatin1String("first_air_date")),
                                    QStringLiteral("first_air_date"), show);
        QRVScanValues::setRatingValue(showObject.value(QLatin1String("vote_average")),
                                      QStringLiteral("rating"), show);
        QRVScanValues::setCountValue(showObject.value(QLatin1String("vote_count")), QStringLiteral("votes"),
                                     show);
    }

    // The url is also the key of the cache; as it holds the show id and the language, another show
    // or language misses. The three-argument arg() fills the places in one pass: with chained
    // calls, a %2F in an encoded show id would be taken for place %2.
    const QString url = QRVCommon::TMDb::tmdbApiUrlString(
        QStringLiteral("tv/%1?api_key=%2&language=%3&append_to_response=external_ids")
            .arg(QRVCommon::TMDb::encodeQueryValue(showId),
                 QRVCommon::TMDb::encodeQueryValue(QRVCommon::TMDb::apiKey()),
                 QRVCommon::TMDb::encodeQueryValue(metadataLanguage())));
    if (const std::optional<QJsonObject> cached = QRVCommon::TMDb::getLastTVShowData(url)) {
        saveAdditionalTVShowData(show, *cached, file, season, episode);
        return;
    }
    const store::ObjectID showObjectId = show->objectID();
    sendRequest(url, [this, url, showObjectId, fileId, season, episode](const UrlResponse &response) {
        if (operationIsCancelled()) {
            setFinished(true);
            return;
        }
        if (response.body.isEmpty()) {
            qCWarning(lcScanning, "No data received in saveTVShowData");
            noteFailedAnswer(response);
            setFinished(true);
            return;
        }
        const std::optional<QJsonObject> answer = jsonAnswer(response);
        const bool ok = answerIsOK(response);
        store::Context *ctx = managedObjectContext();
        auto *show = static_cast<Show *>(ctx->existingObjectWithID(showObjectId));
        auto *file = static_cast<File *>(ctx->existingObjectWithID(fileId));
        if (!answer || !ok || !show || !file) {
            setFinished(true);
            return;
        }
        QRVCommon::TMDb::setLastTVShowData(*answer, url);
        saveAdditionalTVShowData(show, *answer, file, season, episode);
    });
}

// Writes the texts and images that depend on the language of the answer. For a new Show it can run
// twice, first with the search result and then with the details.
void QRVCollectDataMatching::saveLocalizableTVShowData(Show *show, const QJsonObject &data)
{
    QRVScanValues::setTitleValue(data.value(QLatin1String("name")), QStringLiteral("title"), show);
    QRVScanValues::setTitleValue(data.value(QLatin1String("original_name")), QStringLiteral("original_title"),
                                 show);
    QRVScanValues::setImagePathValue(data.value(QLatin1String("backdrop_path")), QStringLiteral("backdrop"),
                                     show);
    QRVScanValues::setImagePathValue(data.value(QLatin1String("poster_path")), QStringLiteral("poster"),
                                     show);
    QRVScanValues::setStringValue(data.value(QLatin1String("overview")), QStringLiteral("overview"), show);
    // Derived from the title just set, so it must follow it; otherwise a changed title would keep
    // the clean title of the old one.
    show->setClean_title(Movie::cleanTitle(show->title()));
}

void QRVCollectDataMatching::saveAdditionalTVShowData(Show *show, const QJsonObject &d, File *file,
                                                      int season, int episode)
{
    // The search request is built with the secondary language, the details are asked for in the
    // primary one. With primary de and secondary en, a new Show first gets the values of the en
    // search and here those of the de details. With en for both, the step is left out.
    if (metadataLanguage() != secondaryMetadataLanguage())
        saveLocalizableTVShowData(show, d);
    QRVScanValues::setStringValue(d.value(QLatin1String("homepage")), QStringLiteral("homepage"), show);
    QRVScanValues::setDateValue(d.value(QLatin1String("last_air_date")), QStringLiteral("last_air_date"),
                                show);
    QRVScanValues::setCountValue(d.value(QLatin1String("number_of_episodes")),
                                 QStringLiteral("number_of_episodes"), show);
    QRVScanValues::setCountValue(d.value(QLatin1String("number_of_seasons")),
                                 QStringLiteral("number_of_seasons"), show);
    const QJsonObject externalIds = d.value(QLatin1String("external_ids")).toObject();
    QRVScanValues::setStringValue(externalIds.value(QLatin1String("imdb_id")), QStringLiteral("imdb_id"),
                                  show);
    // A show without a TVDB id keeps none (0 would be taken for an id).
    QRVScanValues::setIdValue(externalIds.value(QLatin1String("tvdb_id")), QStringLiteral("tvdb_id"), show);

    // These lists belong to the show but are written to the episode in saveSeasonData(), which
    // gets just the season answer. They must be set before collectSeasonData(), which goes there
    // at once on a cache hit.
    _genres = d.value(QLatin1String("genres")).toArray();
    _companies = d.value(QLatin1String("production_companies")).toArray();
    _runTimes = d.value(QLatin1String("episode_run_time")).toArray();
    _countries = d.value(QLatin1String("origin_country")).toArray();
    collectSeasonData(show, file, season, episode);
}

// Gets the season with its episodes and credits in one request. The url names show, season and
// language but not the episode, so the next episode of the season has the same url and can be
// answered from the cache.
void QRVCollectDataMatching::collectSeasonData(Show *show, File *file, int season, int episode)
{
    const QString url = QRVCommon::TMDb::tmdbApiUrlString(
        QStringLiteral("tv/%1/season/%2?api_key=%3&language=%4&append_to_response=external_ids,credits")
            .arg(QRVCommon::TMDb::encodeQueryValue(show->id()), QString::number(season),
                 QRVCommon::TMDb::encodeQueryValue(QRVCommon::TMDb::apiKey()),
                 QRVCommon::TMDb::encodeQueryValue(metadataLanguage())));
    if (const std::optional<QJsonObject> cached = QRVCommon::TMDb::getLastSeasonData(url)) {
        saveSeasonData(show, *cached, file, season, episode);
        return;
    }
    const store::ObjectID showId = show->objectID();
    const store::ObjectID fileId = file->objectID();
    sendRequest(url, [this, url, showId, fileId, season, episode](const UrlResponse &response) {
        if (operationIsCancelled()) {
            setFinished(true);
            return;
        }
        if (response.body.isEmpty()) {
            qCWarning(lcScanning, "No data received in collectSeasonData");
            noteFailedAnswer(response);
            setFinished(true);
            return;
        }
        const std::optional<QJsonObject> answer = jsonAnswer(response);
        const bool ok = answerIsOK(response);
        store::Context *ctx = managedObjectContext();
        auto *show = static_cast<Show *>(ctx->existingObjectWithID(showId));
        auto *file = static_cast<File *>(ctx->existingObjectWithID(fileId));
        if (!answer || !ok || !show || !file) {
            setFinished(true);
            return;
        }
        QRVCommon::TMDb::setLastSeasonData(*answer, url);
        saveSeasonData(show, *answer, file, season, episode);
    });
}

// Last step of the branch: it finds or creates the season and the episode, links the File and ends
// the operation. A failure after the season was inserted leaves that row in the context;
// finishHinted() rolls it back, while a scan saves it.
void QRVCollectDataMatching::saveSeasonData(Show *show, const QJsonObject &d, File *file, int seasonNumber,
                                            int episodeNumber)
{
    store::Context *ctx = managedObjectContext();
    const QString seasonId = idString(d.value(QLatin1String("id")));
    if (seasonId.isEmpty()) {
        qCWarning(lcScanning).noquote() << "TMDb season" << seasonNumber << "of show" << show->id()
                                        << "has no valid id:" << file->name() << "stays unmatched";
        noteMatchFailure(QStringLiteral("TMDb gave season %1 no valid id.").arg(seasonNumber));
        setFinished(true);
        return;
    }
    store::FetchRequest seasonRequest(Season::entityName());
    seasonRequest.predicate = store::Predicate::format(QStringLiteral("id=%@"), {seasonId});
    seasonRequest.fetchLimit = 1;
    const QList<Season *> seasons = ctx->fetch<Season>(seasonRequest);
    Season *season = seasons.isEmpty() ? nullptr : seasons.first();
    // A row that exists is left as it is, so cast and crew are stored once per season and not
    // again with each of its files.
    if (!season) {
        season = ctx->insert<Season>();
        season->setId(seasonId);
        season->setNumber(seasonNumber);
        QRVScanValues::setTitleValue(d.value(QLatin1String("name")), QStringLiteral("title"), season);
        if (season->title().isEmpty())
            season->setTitle(QStringLiteral("Season %1").arg(seasonNumber));
        QRVScanValues::setImagePathValue(d.value(QLatin1String("poster_path")), QStringLiteral("poster"),
                                         season);
        QRVScanValues::setStringValue(d.value(QLatin1String("overview")), QStringLiteral("overview"), season);
        QRVScanValues::setDateValue(d.value(QLatin1String("air_date")), QStringLiteral("air_date"), season);
        const QJsonObject credits = d.value(QLatin1String("credits")).toObject();
        saveCastData(credits, season);
        saveCrewData(credits, season);
        season->setSeason_show(show);
    }

    const std::optional<QJsonObject> episodeObject =
        getEpisodeDictionary(d.value(QLatin1String("episodes")).toArray(), episodeNumber);
    if (!episodeObject) {
        qCWarning(lcScanning).noquote() << "TMDb season" << seasonId << "has no episode" << episodeNumber
                                        << ":" << file->name() << "stays unmatched";
        noteMatchFailure(
            QStringLiteral("Season %1 on TMDb has no episode %2.").arg(seasonNumber).arg(episodeNumber));
        setFinished(true);
        return;
    }
    const std::optional<qint64> episodeIdValue = tmdb::readId(episodeObject->value(QLatin1String("id")));
    if (!episodeIdValue) {
        qCWarning(lcScanning).noquote() << "TMDb episode" << episodeNumber << "of season" << seasonId
                                        << "has no valid id:" << file->name() << "stays unmatched";
        noteMatchFailure(QStringLiteral("TMDb gave episode %1 no valid id.").arg(episodeNumber));
        setFinished(true);
        return;
    }
    const qint64 episodeId = *episodeIdValue;
    // An episode is found by its season (of its show) and its number: TMDb has given one id to
    // several episodes, so the id alone would link the files of different episodes to one row.
    store::FetchRequest episodeRequest(Movie::entityName());
    episodeRequest.predicate =
        store::Predicate::format(QStringLiteral("movie_season=%@ AND episode_number=%@"),
                                 {QVariant::fromValue<store::ManagedObject *>(season), episodeNumber});
    episodeRequest.fetchLimit = 1;
    const QList<Movie *> episodes = ctx->fetch<Movie>(episodeRequest);
    Movie *episode = episodes.isEmpty() ? nullptr : episodes.first();
    // A second file of the same episode finds the row above and is just linked to it below; the
    // stored values stay as they are.
    if (!episode) {
        const QJsonObject &e = *episodeObject;
        episode = ctx->insert<Movie>();
        episode->setId(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
        episode->setCreated(QDateTime::currentDateTime());
        // An id that another episode carries too names neither of them: the row keeps none.
        if (episodeIdIsUnique(d.value(QLatin1String("episodes")).toArray(), episodeId))
            episode->setMoviedb_id(episodeId);
        else
            qCWarning(lcScanning).noquote()
                << "TMDb gives episode" << episodeNumber << "of season" << seasonId << "the id" << episodeId
                << "of another episode: it is stored without a TMDb id";
        // Number and season, which is set further down, are the pair the fetch above searches by.
        // Without them the next file of this episode would get a second row.
        episode->setEpisode_number(episodeNumber);
        QRVScanValues::setTitleValue(e.value(QLatin1String("name")), QStringLiteral("title"), episode);
        if (episode->title().isEmpty())
            episode->setTitle(QStringLiteral("Episode %1").arg(episodeNumber));
        // Both titles are read from the same name; a fallback such as "Episode 7" goes to the
        // title alone.
        QRVScanValues::setTitleValue(e.value(QLatin1String("name")), QStringLiteral("original_title"),
                                     episode);
        QRVScanValues::setImagePathValue(e.value(QLatin1String("still_path")), QStringLiteral("poster"),
                                         episode);
        QRVScanValues::setStringValue(e.value(QLatin1String("overview")), QStringLiteral("overview"),
                                      episode);
        QRVScanValues::setDateValue(e.value(QLatin1String("air_date")), QStringLiteral("released"), episode);
        QRVScanValues::setRatingValue(e.value(QLatin1String("vote_average")), QStringLiteral("rating"),
                                      episode);
        QRVScanValues::setCountValue(e.value(QLatin1String("vote_count")), QStringLiteral("votes"), episode);
        // The episode's own running time where the season gives one; else the show's usual one.
        const std::optional<qint64> runtime = tmdb::readMinutes(e.value(QLatin1String("runtime")));
        // A running time of 0 counts as not given. With runtime 0 and a show list of 45 and 60,
        // the episode gets 45; with an empty list no length is set here.
        if (runtime && *runtime > 0)
            episode->setLength(*runtime);
        else if (!_runTimes.isEmpty())
            QRVScanValues::setMinutesValue(_runTimes.first(), QStringLiteral("length"), episode);
        episode->setMovie_season(season);
        // Countries, genres and companies come from the show's details, kept by
        // saveAdditionalTVShowData(); cast and crew come from the episode's own entry.
        saveEpisodeCountries(_countries, episode);
        saveGenreData(_genres, episode);
        saveCompaniesData(_companies, episode);
        saveCastData(e, episode, true);
        saveCrewData(e, episode, true);
    }
    linkFileToMovie(file, episode);
    // Must be set before setFinished(), because finishHinted() rolls back a match that is not
    // marked as made.
    m_matchMade = true;
    setFinished(true);
}

// Tells whether the id can stand for one episode alone. The episode itself accounts for one hit in
// the season answer, so 2 or more mean a clash; after that the stored episodes are searched. The
// new row is already inserted when this runs, but it has no TMDb id yet and so does not count
// itself.
bool QRVCollectDataMatching::episodeIdIsUnique(const QJsonArray &episodes, qint64 episodeId)
{
    int inAnswer = 0;
    for (const QJsonValue &e : episodes) {
        if (tmdb::readId(e.toObject().value(QLatin1String("id"))) == episodeId)
            ++inAnswer;
    }
    if (inAnswer > 1)
        return false;
    store::FetchRequest request(Movie::entityName());
    // The test for an episode number leaves films out: TMDb numbers films and episodes separately,
    // so an equal number there is no clash.
    request.predicate =
        store::Predicate::format(QStringLiteral("moviedb_id=%@ AND episode_number != nil"), {episodeId});
    return managedObjectContext()->countForFetchRequest(request) == 0;
}

// Finds an episode by its number, trying its usual place first. With episodes 1, 2, 4, 5 and 6 in
// the list, episode 5 is expected at index 4, but that entry has number 6; the loop then finds it
// at index 3.
std::optional<QJsonObject> QRVCollectDataMatching::getEpisodeDictionary(const QJsonArray &episodes,
                                                                        int episodeNumber)
{
    // An entry without a usable number becomes -1, which lies outside the range that is read.
    const auto numberOf = [](const QJsonValue &e) {
        return tmdb::readInteger(e.toObject().value(QLatin1String("episode_number")), 0, tmdb::maxCount)
            .value_or(-1);
    };
    // The bounds must be tested before at(), which needs an index inside the array. Episode 0
    // fails the first test and is left to the loop.
    if (episodeNumber >= 1 && episodeNumber <= episodes.size() &&
        numberOf(episodes.at(episodeNumber - 1)) == episodeNumber)
        return episodes.at(episodeNumber - 1).toObject();
    for (const QJsonValue &e : episodes) {
        if (numberOf(e) == episodeNumber)
            return e.toObject();
    }
    return std::nullopt;
}
