// The movie branch: search TMDb for the title in the file name, link the File to the Movie of
// that TMDb id (inserting it when new) and store a new Movie's details with its lists.

#include "scanning/QRVCollectDataMatching.h"
#include "tmdb/QRVCommonTMDb.h"

#include "core/File.h"
#include "core/Movie.h"
#include "mediadata/LoggedName.h"
#include "platform/UrlResponse.h"
#include "scanning/QRVScanValues.h"
#include "scanning/ScanningLog.h"
#include "store/Context.h"
#include "tmdb/TMDbValues.h"

#include <QDateTime>
#include <QUuid>

// Matches a File with a movie in up to three requests' worth of steps: a search by name, one more
// search for a later year when the first finds nothing, then a request for the details.
// searchMovie hands the answer to saveMovieData, which links the File to a stored or new Movie;
// collectAdditionalMovieData and saveAdditionalMovieData then fill it in. Each path ends in
// setFinished(true) or in a further request, and a new path must do the same. The response
// handlers carry object ids rather than pointers and look the rows up again. m_newMovie marks a
// Movie inserted here until its details are stored.
void QRVCollectDataMatching::collectMovieData(File *file, bool tryOneYearLater)
{
    const QString hint = movieTitleHint();
    const QString name = (isHinted() && !hint.isEmpty()) ? hint : file->name();
    const QString url =
        QRVCommon::TMDb::getMovieRequestString(name, tryOneYearLater, secondaryMetadataLanguage());
    if (url.isEmpty()) {
        setFinished(true);
        return;
    }
    searchMovie(file, url, tryOneYearLater);
}

// Sends the search and passes yearIsIncreased through to saveMovieData, which needs it to tell a
// first empty result from a second one.
void QRVCollectDataMatching::searchMovie(File *file, const QString &url, bool yearIsIncreased)
{
    // The File may be gone by the time the answer arrives, so the handler keeps its id and checks
    // the row it gets back.
    const store::ObjectID fileId = file->objectID();
    sendRequest(url, [this, fileId, yearIsIncreased](const UrlResponse &response) {
        if (operationIsCancelled()) {
            setFinished(true);
            return;
        }
        // The body is parsed only when the response passes answerIsOK; a refused response and an
        // unreadable body both end the operation the same way.
        const bool ok = answerIsOK(response);
        const std::optional<QJsonObject> answer = ok ? jsonAnswer(response) : std::nullopt;
        auto *file = static_cast<File *>(managedObjectContext()->existingObjectWithID(fileId));
        if (!answer || !file) {
            setFinished(true);
            return;
        }
        saveMovieData(file, *answer, yearIsIncreased);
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
    // An empty first search starts over with tryOneYearLater set. That flag comes back here as
    // yearIsIncreased, so a second empty result ends the operation instead of searching again.
    if (results.isEmpty()) {
        if (yearIsIncreased) {
            noteMatchFailure(QStringLiteral("TMDb found no movie of that name."));
            setFinished(true);
        } else
            collectMovieData(file, true);
        return;
    }
    // The first result is taken unless a hinted operation selects another. With 5 results, a
    // selectedIndex of 2 takes the third, while 7 is out of range and falls back to the first.
    qsizetype index = 0;
    if (isHinted() && selectedIndex() < quint64(results.size()))
        index = qsizetype(selectedIndex());
    const QJsonObject result = results.at(index).toObject();
    // Checked before anything is inserted or linked, so a result without a usable id leaves the
    // File as it was.
    const std::optional<qint64> id = tmdb::readId(result.value(QLatin1String("id")));
    if (!id) {
        qCWarning(lcScanning).noquote()
            << "TMDb movie search result without a valid id:" << loggedname::escaped(file->name())
            << "stays unmatched";
        noteMatchFailure(QStringLiteral("TMDb gave the movie no valid id."));
        setFinished(true);
        return;
    }
    const qint64 moviedbId = *id;

    store::Context *ctx = managedObjectContext();
    // Episodes are Movie rows too; the condition on episode_number keeps one that carries the same
    // number from being taken for the movie.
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
            // When cancelled before the details were ever stored, the File is linked but the
            // operation does not count as a match.
            m_matchMade = movie->budget().has_value();
            setFinished(true);
            return;
        }
        collectAdditionalMovieData(movie);
        return;
    }

    // From here on the Movie exists without details, so each early way out below has to call
    // dropMovieWithoutDetails before it finishes.
    movie = ctx->insert<Movie>();
    movie->setId(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    movie->setMoviedb_id(moviedbId);
    movie->setCreated(QDateTime::currentDateTime());
    // Set before the details request and cleared by saveAdditionalMovieData once everything is
    // stored. A Movie that was found rather than inserted does not set it.
    m_newMovie = movie->objectID();
    linkFileToMovie(file, movie);

    // Stores the texts of the search result first; the details answer goes through the same method
    // later.
    saveLocalizableMovieData(movie, result);
    // An absent or null rating or vote count stores 0; one that is present but unusable (out of
    // range, of the wrong type) stores nothing.
    const QJsonValue rating = result.value(QLatin1String("vote_average"));
    const QJsonValue votes = result.value(QLatin1String("vote_count"));
    movie->setRating(rating.isUndefined() || rating.isNull() ? std::optional<double>(0.0)
                                                             : tmdb::readRating(rating));
    movie->setVotes(votes.isUndefined() || votes.isNull() ? std::optional<qint64>(0)
                                                          : tmdb::readCount(votes));
    QRVScanValues::setDateValue(result.value(QLatin1String("release_date")), QStringLiteral("released"),
                                movie);

    // Cancellation is tested again before the details request, so that a cancelled operation does
    // not send it.
    if (operationIsCancelled()) {
        dropMovieWithoutDetails(movie);
        setFinished(true);
        return;
    }
    collectAdditionalMovieData(movie);
}

// Runs twice for a new movie, first with the search result and then with the details. The search
// is built with secondaryMetadataLanguage() and the details with metadataLanguage(), so the
// details are applied last. The image keys lose their suffix in the row: "poster_path" goes to
// poster and "backdrop_path" to backdrop.
void QRVCollectDataMatching::saveLocalizableMovieData(Movie *movie, const QJsonObject &data)
{
    QRVScanValues::setTitleValue(data.value(QLatin1String("title")), QStringLiteral("title"), movie);
    QRVScanValues::setTitleValue(data.value(QLatin1String("original_title")),
                                 QStringLiteral("original_title"), movie);
    QRVScanValues::setStringValue(data.value(QLatin1String("overview")), QStringLiteral("overview"), movie);
    QRVScanValues::setImagePathValue(data.value(QLatin1String("backdrop_path")), QStringLiteral("backdrop"),
                                     movie);
    QRVScanValues::setImagePathValue(data.value(QLatin1String("poster_path")), QStringLiteral("poster"),
                                     movie);
    QRVScanValues::setStringValue(data.value(QLatin1String("tagline")), QStringLiteral("tagline"), movie);
}

// Asks for the details, with append_to_response=credits so that cast and crew arrive in the same
// answer under "credits". The three values go into one arg() call, which replaces the markers in a
// single pass; a percent sign followed by a digit in an encoded value is therefore not taken for a
// marker.
void QRVCollectDataMatching::collectAdditionalMovieData(Movie *movie)
{
    const QString url = QRVCommon::TMDb::tmdbApiUrlString(
        QStringLiteral("movie/%1?api_key=%2&append_to_response=credits&language=%3")
            .arg(QString::number(movie->moviedb_id().value_or(0)),
                 QRVCommon::TMDb::encodeQueryValue(QRVCommon::TMDb::apiKey()),
                 QRVCommon::TMDb::encodeQueryValue(metadataLanguage())));
    const store::ObjectID movieId = movie->objectID();
    sendRequest(url, [this, movieId](const UrlResponse &response) {
        // Looked up before the cancel test, because dropping the Movie needs the row.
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
        // A 502 is tried once more, and this test must come before answerIsOK, or the first one
        // would already count as a failure. The flag is set before the new request, so a second
        // 502 falls through to the normal failure path.
        if (response.status == 502 && !retriedAdditionalMovieData) {
            retriedAdditionalMovieData = true;
            // A false result means the wait was cut short by cancellation, so this ends like the
            // cancel branch above.
            if (!waitUnlessCancelled(1000)) {
                dropMovieWithoutDetails(movie);
                setFinished(true);
                return;
            }
            collectAdditionalMovieData(movie);
            return;
        }
        // Only a good answer is the movie's details: an error object must not be stored as them.
        const bool ok = answerIsOK(response);
        const std::optional<QJsonObject> answer = ok ? jsonAnswer(response) : std::nullopt;
        if (!answer) {
            dropMovieWithoutDetails(movie);
            setFinished(true);
            return;
        }
        saveAdditionalMovieData(movie, *answer);
    });
}

// Expects the parsed body of a good answer. Texts come first, since the title decides whether the
// match stands; then the single values, the lists and the credits. The match is declared only at
// the end.
void QRVCollectDataMatching::saveAdditionalMovieData(Movie *movie, const QJsonObject &d)
{
    saveLocalizableMovieData(movie, d);
    if (movie->title().trimmed().isEmpty()) {
        // Neither the search nor the details name the movie: no match rather than a nameless title.
        qCWarning(lcScanning).noquote() << "TMDb movie" << movie->moviedb_id().value_or(0)
                                        << "has no usable title: its file stays unmatched";
        noteMatchFailure(QStringLiteral("TMDb gives the movie no usable title."));
        dropMovieWithoutDetails(movie);
        setFinished(true);
        return;
    }

    // A null or unusable value keeps the stored one; an absent key clears it.
    const QJsonValue adult = d.value(QLatin1String("adult"));
    if (adult.isUndefined())
        movie->setAdult(std::nullopt);
    else if (const std::optional<bool> value = tmdb::readBool(adult))
        movie->setAdult(*value);
    const QJsonValue runtime = d.value(QLatin1String("runtime"));
    if (runtime.isUndefined())
        movie->setLength(std::nullopt);
    else if (const std::optional<qint64> minutes = tmdb::readMinutes(runtime))
        movie->setLength(*minutes);
    // Always written: a missing or unusable budget stores 0, as a null does.
    movie->setBudget(tmdb::readMoney(d.value(QLatin1String("budget"))).value_or(0));
    // The second name of each pair is the row's field, the first the JSON key. Clearing happens
    // only when the key is absent; a null is left to setStringValue.
    for (const auto &[key, field] : {std::pair{"homepage", "homepage"}, std::pair{"imdb_id", "imdb_id"}}) {
        const QJsonValue value = d.value(QLatin1String(key));
        if (value.isUndefined())
            movie->setValue(QLatin1String(field), QVariant());
        else
            QRVScanValues::setStringValue(value, QLatin1String(field), movie);
    }

    // A missing list or one of the wrong type turns into an empty array, so it adds nothing, and
    // links the movie already has are not removed.
    saveGenreData(d.value(QLatin1String("genres")).toArray(), movie);
    saveCompaniesData(d.value(QLatin1String("production_companies")).toArray(), movie);
    saveMovieCountries(d.value(QLatin1String("production_countries")).toArray(), movie);
    saveMovieLanguages(d.value(QLatin1String("spoken_languages")).toArray(), movie);
    const QJsonObject credits = d.value(QLatin1String("credits")).toObject();
    // Cast and crew are inserted without a check for earlier rows, so this must run once per
    // movie; saveMovieData keeps to that by not fetching details for a Movie that has a budget.
    saveCastData(credits, movie, false);
    saveCrewData(credits, movie, false);
    // Cleared only after the lists and credits are stored: from this point the Movie is no longer
    // one without details.
    m_newMovie = store::ObjectID();
    m_matchMade = true;
    setFinished(true);
}
