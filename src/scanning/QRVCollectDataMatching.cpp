/*
 * Carries the web requests of a match to the operation's context and keeps the File's link to its
 * title consistent when a match fails. A request may be sent early, while the file is still being
 * read; sendRequest() then takes over that answer if the URL is the same, or sends its own.
 * Answers arrive on the network side and are handed to the context, where the checks may sleep and
 * rows may be changed. linkFileToMovie() remembers the earlier title so that
 * dropMovieWithoutDetails() can restore it.
 */
#include "scanning/QRVCollectDataMatching.h"

#include "core/File.h"
#include "core/Location.h"
#include "core/Movie.h"
#include "platform/Sleeper.h"
#include "platform/UrlResponse.h"
#include "platform/UrlSession.h"
#include "scanning/ScanningLog.h"
#include "store/Context.h"
#include "tmdb/QRVCommonTMDb.h"

#include <QMutex>

// Meeting point of the network callback and the match step, which may come in either order.
// Whoever comes first leaves its half here under the mutex, and the second finds it and starts the
// step, so the step runs once.
struct QRVCollectDataMatching::EarlyRequest {
    QMutex mutex;
    QString url;
    std::optional<UrlResponse> answer;                // arrived before anyone asked for it
    std::function<void(const UrlResponse &)> waiting; // asked for before it arrived
};

QRVCollectDataMatching::~QRVCollectDataMatching() = default;

// The result must equal the match step's URL character for character, because sendRequest()
// compares the two as text. Only the first pattern match is used, and a name without one is
// searched as a movie.
QString QRVCollectDataMatching::firstRequestUrl(const QString &name) const
{
    // The match step builds the same search and says when the name gives none.
    using QRVCommon::TMDb::NameLog;
    const QList<QRVCommon::TMDb::ShowMatch> matches = QRVCommon::TMDb::getShowMatches(name);
    if (matches.isEmpty())
        return QRVCommon::TMDb::getMovieRequestString(name, false, secondaryMetadataLanguage(),
                                                      NameLog::Quiet);
    const QString url = QRVCommon::TMDb::getShowRequestString(name, matches.first(),
                                                              secondaryMetadataLanguage(), NameLog::Quiet)
                            .value(QStringLiteral("url"))
                            .toString();
    return url.isEmpty() || QRVCommon::TMDb::getLastTVShowSearchResult(url) ? QString() : url;
}

void QRVCollectDataMatching::sendRequestEarly(const QString &url)
{
    if (url.isEmpty())
        return;
    auto early = std::make_shared<EarlyRequest>();
    early->url = url;
    m_early = early;
    std::shared_ptr<QRVCollectDataMatching> keep = self();
    UrlSession *urlSession = session();
    m_requests.add(
        urlSession,
        urlSession->get(QUrl(url), urlSession->networkContext(), [keep, early](const UrlResponse &response) {
            // Without the lock the answer could be stored just after sendRequest() found none, and
            // the step would then wait for ever.
            QMutexLocker lock(&early->mutex);
            if (!early->waiting) {
                early->answer = response;
                return;
            }
            // Taken out of the shared state before unlocking, so the mutex is not held while the
            // context is called. It also releases the operation that the waiting step keeps alive.
            const auto step = std::move(early->waiting);
            lock.unlock();
            keep->managedObjectContext()->perform([step, response] { step(response); });
        }));
}

void QRVCollectDataMatching::sendRequest(const QString &url, ContextStep step)
{
    // The answer goes straight to the context: the answer check may sleep, which the network
    // thread must never do.
    std::shared_ptr<QRVCollectDataMatching> keep = self();
    if (m_early && m_early->url == url) {
        // Clearing m_early makes the early answer good for one use: a retry of the same URL goes
        // out as a new request. A request for another URL leaves it in place.
        const std::shared_ptr<EarlyRequest> early = std::exchange(m_early, nullptr);
        QMutexLocker lock(&early->mutex);
        if (!early->answer) {
            early->waiting = [keep, step](const UrlResponse &response) { step(response); };
            return;
        }
        // Copied while the lock is held, then passed on through perform(), so the step starts the
        // same way as after an ordinary request.
        const UrlResponse response = *early->answer;
        lock.unlock();
        managedObjectContext()->perform([keep, step, response] { step(response); });
        return;
    }
    UrlSession *urlSession = session();
    m_requests.add(urlSession, urlSession->get(QUrl(url), urlSession->networkContext(),
                                               [keep, step = std::move(step)](const UrlResponse &response) {
                                                   keep->managedObjectContext()->perform(
                                                       [keep, step, response] { step(response); });
                                               }));
}

Location *QRVCollectDataMatching::fileLocation(File *file) const
{
    return file ? file->file_location() : nullptr;
}

// Safe to repeat: the Location is added only when the movie lacks it, and an unchanged link is not
// written again.
void QRVCollectDataMatching::linkFileToMovie(File *file, Movie *movie)
{
    Location *location = fileLocation(file);
    if (location && !movie->movie_locations().contains(location))
        movie->addMovie_locationsObject(location);
    if (file->file_movie() != movie) {
        // Only the first link is remembered. If the File goes from title A to B and then to C, the
        // stored id stays that of A; a null id means it had no title.
        if (!m_hadPreviousTitle) {
            m_hadPreviousTitle = true;
            m_previousTitle = file->file_movie() ? file->file_movie()->objectID() : store::ObjectID();
        }
        file->setFile_movie(movie);
    }
}

// Acts only on the Movie this operation inserted. A title that was in the catalog before is left
// alone, even when its details could not be fetched.
void QRVCollectDataMatching::dropMovieWithoutDetails(Movie *movie)
{
    store::Context *ctx = managedObjectContext();
    if (!movie || m_newMovie.isNull() || movie->objectID() != m_newMovie)
        return;
    // Stays null when the File had no earlier title; the files are then simply unlinked.
    Movie *previous = nullptr;
    if (m_hadPreviousTitle && !m_previousTitle.isNull())
        previous = static_cast<Movie *>(ctx->existingObjectWithID(m_previousTitle));
    // Walks a copy of the list, since relinking a File can change the movie's own list. The files
    // are moved before the delete so that none still points to the deleted row.
    const QList<File *> files = movie->movie_files();
    for (File *file : files)
        file->setFile_movie(previous);
    ctx->deleteObject(movie);
    // Makes a second call for the same movie return at the first check.
    m_newMovie = store::ObjectID();
}

// The cached Job and Person pointers belong to the context's rows and must not outlive the match.
// The loaded flag is reset together with the map, or the empty map would pass for a complete one.
// An early request still under way holds its own reference to the shared state, so its answer can
// arrive after the reset.
void QRVCollectDataMatching::dropMatchCaches()
{
    _genres = {};
    _companies = {};
    _runTimes = {};
    _countries = {};
    _currentJobs.clear();
    _currentJobsLoaded = false;
    _persons.clear();
    m_early.reset();
}

// Call it on the context's thread only, because the check may pause for the rate limit. The
// callback lets a cancel end that pause.
bool QRVCollectDataMatching::answerIsOK(const UrlResponse &response)
{
    const bool ok = QRVCommon::TMDb::responseIsOK(response, [this] { return operationIsCancelled(); });
    if (!ok)
        noteFailedAnswer(response);
    return ok;
}

void QRVCollectDataMatching::noteMatchFailure(const QString &reason)
{
    // Later failures often follow from the first, so the first reason is kept and the others are
    // ignored.
    if (m_matchFailure.isEmpty())
        m_matchFailure = reason;
}

void QRVCollectDataMatching::noteFailedAnswer(const UrlResponse &response)
{
    noteMatchFailure(QRVCommon::TMDb::failedAnswerText(response, QStringLiteral("TMDb")));
}

bool QRVCollectDataMatching::waitUnlessCancelled(int ms)
{
    return Sleeper::current()->sleepUnlessCancelled(ms, [this] { return operationIsCancelled(); });
}

// An empty body gives nullopt without a log line; other text that is not an object is logged. The
// URL is redacted there because the search URLs carry the API key.
std::optional<QJsonObject> QRVCollectDataMatching::jsonAnswer(const UrlResponse &response)
{
    std::optional<QJsonObject> answer = QRVCommon::TMDb::jsonObjectOf(response.body);
    if (!answer && !response.body.isEmpty())
        qCWarning(lcScanning).noquote()
            << "TMDb answer of" << QRVCommon::TMDb::redactedUrlString(response.url) << "is not a JSON object";
    return answer;
}
