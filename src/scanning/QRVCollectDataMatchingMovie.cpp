// The movie branch: search TMDb for the title in the file name, link the File to the Movie of
// that TMDb id (inserting it when new) and store a new Movie's details with its lists.

#include "scanning/QRVCollectDataMatching.h"

#include "core/File.h"
#include "core/Movie.h"
#include "platform/Sleeper.h"
#include "platform/UrlResponse.h"
#include "scanning/QRVScanValues.h"
#include "store/Context.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QUuid>

namespace {

std::optional<QJsonObject> jsonObjectOf(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

// adult, runtime, homepage, imdb_id: a null keeps the stored value, an absent key clears it.
enum class Presence { Null, Absent, Value };
Presence presence(const QJsonValue &v)
{
    if (v.isUndefined())
        return Presence::Absent;
    if (v.isNull())
        return Presence::Null;
    return Presence::Value;
}

} // namespace

void QRVCollectDataMatching::collectMovieData(File *file, bool tryOneYearLater)
{
    const QString hint = movieTitleHint();
    const QString name = (isHinted() && !hint.isEmpty()) ? hint : file->name();
    const QString url = QRVCommon::getMovieRequestString(name, tryOneYearLater, secondaryMetadataLanguage());
    if (url.isEmpty()) {
        setFinished(true);
        return;
    }
    const store::ObjectID fileId = file->objectID();
    sendRequest(url, [this, fileId, tryOneYearLater](const UrlResponse &response) {
        if (operationIsCancelled()) {
            setFinished(true);
            return;
        }
        const bool ok = QRVCommon::responseIsOK(response);
        const std::optional<QJsonObject> answer = ok ? jsonObjectOf(response.body) : std::nullopt;
        auto *file = static_cast<File *>(managedObjectContext()->existingObjectWithID(fileId));
        if (!answer || !file) {
            setFinished(true);
            return;
        }
        saveMovieData(file, *answer, tryOneYearLater);
    });
}

void QRVCollectDataMatching::saveMovieData(File *file, const QJsonObject &collectedData, bool yearIsIncreased)
{
    // A hinted operation keeps the File's old title until the new one is linked.
    if (!file || (file->file_movie() && !isHinted())) {
        setFinished(true);
        return;
    }
    const QJsonArray results = collectedData.value(QLatin1String("results")).toArray();
    if (results.isEmpty()) {
        if (yearIsIncreased)
            setFinished(true);
        else
            collectMovieData(file, true);
        return;
    }
    qsizetype index = 0;
    if (isHinted() && selectedIndex() < quint64(results.size()))
        index = qsizetype(selectedIndex());
    const QJsonObject result = results.at(index).toObject();
    const QJsonValue idValue = result.value(QLatin1String("id"));
    if (!idValue.isDouble()) {
        setFinished(true);
        return;
    }
    const qint64 moviedbId = qint64(idValue.toDouble());

    store::Context *ctx = managedObjectContext();
    store::FetchRequest request(Movie::entityName());
    request.predicate =
        store::Predicate::format(QStringLiteral("moviedb_id=%@ AND episode_number == nil"), {moviedbId});
    request.fetchLimit = 1;
    const QList<Movie *> found = ctx->fetch<Movie>(request);
    Movie *movie = found.isEmpty() ? nullptr : found.first();
    if (movie) {
        linkFileToMovie(file, movie);
        // budget is written by every details storage: a Movie without it never got its details
        // (an earlier failure), so this match fetches them.
        if (movie->budget() || operationIsCancelled()) {
            setFinished(true);
            return;
        }
        collectAdditionalMovieData(movie);
        return;
    }

    movie = ctx->insert<Movie>();
    movie->setId(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    movie->setMoviedb_id(qint32(moviedbId));
    movie->setCreated(QDateTime::currentDateTime());
    m_newMovie = movie->objectID();
    linkFileToMovie(file, movie);

    saveLocalizableMovieData(movie, result);
    movie->setRating(result.value(QLatin1String("vote_average")).toDouble());
    movie->setVotes(qint64(qint32(result.value(QLatin1String("vote_count")).toDouble())));
    QRVScanValues::setDateValue(result.value(QLatin1String("release_date")), QStringLiteral("released"),
                                movie);

    if (operationIsCancelled()) {
        dropMovieWithoutDetails(movie);
        setFinished(true);
        return;
    }
    collectAdditionalMovieData(movie);
}

void QRVCollectDataMatching::saveLocalizableMovieData(Movie *movie, const QJsonObject &data)
{
    static const std::pair<const char *, const char *> pairs[] = {
        {"title", "title"},        {"original_title", "original_title"},
        {"overview", "overview"},  {"backdrop_path", "backdrop"},
        {"poster_path", "poster"}, {"tagline", "tagline"},
    };
    for (const auto &[key, field] : pairs)
        QRVScanValues::setStringValue(data.value(QLatin1String(key)), QLatin1String(field), movie);
}

void QRVCollectDataMatching::collectAdditionalMovieData(Movie *movie)
{
    const QString url = QRVCommon::tmdbApiUrlString(
        QStringLiteral("movie/%1?api_key=%2&append_to_response=credits&language=%3")
            .arg(QString::number(movie->moviedb_id().value_or(0)),
                 QRVCommon::encodeQueryValue(QRVCommon::apiKey()),
                 QRVCommon::encodeQueryValue(metadataLanguage())));
    const store::ObjectID movieId = movie->objectID();
    sendRequest(url, [this, movieId](const UrlResponse &response) {
        auto *movie = static_cast<Movie *>(managedObjectContext()->existingObjectWithID(movieId));
        if (!movie) {
            setFinished(true);
            return;
        }
        if (operationIsCancelled()) {
            dropMovieWithoutDetails(movie);
            setFinished(true);
            return;
        }
        if (response.status == 502 && !retriedAdditionalMovieData) {
            retriedAdditionalMovieData = true;
            Sleeper::current()->sleep(1000);
            collectAdditionalMovieData(movie);
            return;
        }
        // Only a good answer is the movie's details: an error object must not be stored as them.
        const bool ok = QRVCommon::responseIsOK(response);
        const std::optional<QJsonObject> answer = ok ? jsonObjectOf(response.body) : std::nullopt;
        if (!answer) {
            dropMovieWithoutDetails(movie);
            setFinished(true);
            return;
        }
        saveAdditionalMovieData(movie, *answer);
    });
}

void QRVCollectDataMatching::saveAdditionalMovieData(Movie *movie, const QJsonObject &d)
{
    saveLocalizableMovieData(movie, d);

    const QJsonValue adult = d.value(QLatin1String("adult"));
    switch (presence(adult)) {
    case Presence::Absent:
        movie->setAdult(std::nullopt);
        break;
    case Presence::Value:
        movie->setAdult(adult.toBool());
        break;
    case Presence::Null:
        break;
    }
    const QJsonValue runtime = d.value(QLatin1String("runtime"));
    switch (presence(runtime)) {
    case Presence::Absent:
        movie->setLength(std::nullopt);
        break;
    case Presence::Value:
        movie->setLength(qint64(runtime.toDouble()));
        break;
    case Presence::Null:
        break;
    }
    movie->setBudget(qint64(d.value(QLatin1String("budget")).toDouble()));
    const QJsonValue homepage = d.value(QLatin1String("homepage"));
    switch (presence(homepage)) {
    case Presence::Absent:
        movie->setHomepage(QString());
        break;
    case Presence::Value:
        movie->setHomepage(homepage.toString());
        break;
    case Presence::Null:
        break;
    }
    const QJsonValue imdb = d.value(QLatin1String("imdb_id"));
    switch (presence(imdb)) {
    case Presence::Absent:
        movie->setImdb_id(QString());
        break;
    case Presence::Value:
        movie->setImdb_id(imdb.toString());
        break;
    case Presence::Null:
        break;
    }

    saveGenreData(d.value(QLatin1String("genres")).toArray(), movie);
    saveCompaniesData(d.value(QLatin1String("production_companies")).toArray(), movie);
    saveMovieCountries(d.value(QLatin1String("production_countries")).toArray(), movie);
    saveMovieLanguages(d.value(QLatin1String("spoken_languages")).toArray(), movie);
    const QJsonObject credits = d.value(QLatin1String("credits")).toObject();
    saveCastData(credits, movie, false);
    saveCrewData(credits, movie, false);
    m_newMovie = store::ObjectID();
    setFinished(true);
}
