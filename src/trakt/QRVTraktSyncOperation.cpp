/*
 * Carries one step of a Trakt sync from the pending rows in the store to an HTTP request and back
 * into the store, and matches Trakt's list items to catalog rows. start() checks for a cancel and
 * a token and calls begin(), which a subclass fills in. pushPending() chains select(), body(),
 * send() and rebaseSent(), then calls the next step. An operation ends through finishOK() or
 * finishWithError(), and the first of them wins. The session shares the token, the run's cancel
 * flag and the unsynced titles between steps. The catalog index holds primary keys rather than
 * rows, so its lookups go back to the context for the object.
 */
#include "trakt/QRVTraktSyncOperation.h"

#include "core/Movie.h"
#include "core/Season.h"
#include "core/Show.h"
#include "platform/Dispatch.h"
#include "platform/Sleeper.h"
#include "store/Context.h"
#include "trakt/QRVTraktLog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

Q_LOGGING_CATEGORY(lcTrakt, "cinetrove.trakt")

namespace {
// Counted per request, not per operation. After three waits a fourth 429 falls through to the end
// of answer() and finishes the operation with that status.
constexpr int kMaxRateLimitRetries = 3;
// Upper bound for one wait, whatever the server asks. With three retries a single request waits at
// most 900 seconds in all.
constexpr int kMaxRetryAfterSeconds = 300;

// Keeps the list in an IN predicate bounded. For example, 1201 values become three queries of 500,
// 500 and 201 values.
constexpr int kValuesPerQuery = 500;

// The answers of `read` for requests of `entity` by a list of values, a bounded number of values
// per query, one after another; a failed query leaves its error and ends the reads.
template <class Row, class Read>
QList<Row> readIn(const QString &entity, const QString &format, const QVariantList &values,
                  store::StoreError *error, Read read)
{
    QList<Row> rows;
    // The error is tested before the first query too, so several reads can share one error object:
    // once one of them fails, the following ones read nothing and the caller checks once at the
    // end. An empty list of values runs no query.
    for (qsizetype i = 0; i < values.size() && error->isNull(); i += kValuesPerQuery) {
        store::FetchRequest request(entity);
        // The slice is wrapped in a second list on purpose. The outer list holds the arguments of
        // the format, the inner one is the single argument for its %@; without the wrapping each
        // value would count as an argument of its own.
        request.predicate =
            store::Predicate::format(format, QVariantList{QVariant(values.mid(i, kValuesPerQuery))});
        rows += read(request);
    }
    return rows;
}

// Rows by a list of values; a failed query leaves its error.
template <class T>
QList<T *> fetchIn(store::Context *context, const QString &entity, const QString &format,
                   const QVariantList &values, store::StoreError *error)
{
    return readIn<T *>(entity, format, values, error,
                       [&](const store::FetchRequest &request) { return context->fetch<T>(request, error); });
}

// The objects with these ids, read with a few queries instead of one each.
template <class T>
QList<T *> fetchIDs(store::Context *context, const QString &entity, const QList<store::ObjectID> &ids,
                    store::StoreError *error)
{
    QVariantList values;
    values.reserve(ids.size());
    for (const auto &id : ids)
        values << QVariant::fromValue(id);
    return fetchIn<T>(context, entity, QStringLiteral("self IN %@"), values, error);
}
} // namespace

// ---- Session ----

QRVOAuthToken QRVTraktSyncSession::token() const
{
    // The token is handed out as a copy under the lock, because refreshes replace it while other
    // steps may be reading it.
    QMutexLocker lock(&m_mutex);
    return m_token;
}

void QRVTraktSyncSession::setToken(const QRVOAuthToken &token)
{
    QMutexLocker lock(&m_mutex);
    m_token = token;
}

void QRVTraktSyncSession::addUnsynced(const QString &title)
{
    QMutexLocker lock(&m_mutex);
    m_unsynced << title;
}

QStringList QRVTraktSyncSession::unsynced() const
{
    QMutexLocker lock(&m_mutex);
    return m_unsynced;
}

// ---- Pending codes ----

int QRVTraktSyncOperation::rebasedStatus(int current, int place, int sent)
{
    // A code holds two independent digits, units for place 1 and tens for any other place, each 0
    // (nothing pending), 1 or 2. Codes that do not fit this pattern, such as -1, 7 or 23, are
    // returned untouched rather than reinterpreted.
    if (current < 0 || current > 22)
        return current;
    int units = current % 10;
    int tens = current / 10;
    if (units > 2 || tens > 2)
        return current;
    int &digit = place == 1 ? units : tens;
    // Only the digit that was sent is changed. If it still holds the sent value it is settled: 12
    // with place 1 and sent 2 gives 10. If it is 0, the change was taken back while the request
    // was out, so the opposite becomes pending: 10 with place 1 and sent 1 gives 12. A digit that
    // already holds the opposite stays as it is.
    if (digit == sent)
        digit = 0;
    else if (digit == 0)
        digit = 3 - sent;
    return tens * 10 + units;
}

// ---- Frame ----

struct QRVTraktSyncOperation::Attempt {
    // An attempt is everything needed to send one request again. It is shared by the callbacks of
    // all its tries, so the refresh flag and the retry count below last from one try to the next.
    QString path;
    QByteArray method;
    QByteArray body;
    QList<int> successStatuses;
    // Called only for an answer whose status is in successStatuses; every other outcome is dealt
    // with in answer(), so this callback needs no status check.
    std::function<void(const UrlResponse &)> done;
    QRVOAuthToken token; // the token the last try carried
    // Allows one second chance after a 401. Without it, a token that Trakt keeps refusing would be
    // refreshed and sent in an endless loop.
    bool refreshed = false;
    int rateLimitRetries = 0;
};

QRVTraktSyncOperation::QRVTraktSyncOperation(int syncType, std::shared_ptr<QRVTraktSyncSession> session,
                                             store::Context *context)
    : m_syncType(syncType), m_session(std::move(session)), m_context(context)
{
}

QRVTraktSyncOperation::~QRVTraktSyncOperation() = default;

QRVTraktError QRVTraktSyncOperation::resultError() const
{
    QMutexLocker lock(&m_mutex);
    return m_resultError;
}

QObject *QRVTraktSyncOperation::startContext() const
{
    return m_context->threadObject();
}

void QRVTraktSyncOperation::start()
{
    // An operation cancelled before its turn still has to finish, and does so without an error.
    if (finishIfCancelled())
        return;
    if (!m_session || m_session->token().isNull()) {
        // Nothing goes to Trakt without a token.
        finishWithError(QRVTraktCommon::notSignedInError());
        return;
    }
    begin();
}

void QRVTraktSyncOperation::cancel()
{
    // The flag is set before the request is aborted. In the other order a send could begin between
    // the two calls, see no cancel and leave a request running.
    Operation::cancel();
    abortRequest();
}

void QRVTraktSyncOperation::abortRequest()
{
    // Waits for a send under way, so its request is either not sent or aborted here.
    QMutexLocker lock(&m_sendMutex);
    // Taking the id and clearing it is one atomic step, so two cancels cannot both abort the same
    // task. Zero means that no request is in flight.
    if (const UrlSession::TaskId task = m_task.exchange(0))
        UrlSession::shared()->cancel(task);
}

bool QRVTraktSyncOperation::isRunCancelled() const
{
    // A stop can come from this operation alone or from the whole run through the session. The
    // session may be null here, since start() asks this before it checks for one.
    return isCancelled() || (m_session && m_session->isCancelled());
}

bool QRVTraktSyncOperation::finishIfCancelled()
{
    if (!isRunCancelled())
        return false;
    finishOK();
    return true;
}

void QRVTraktSyncOperation::finishWithError(const QRVTraktError &error)
{
    // The exchange lets only the first ending through. A cancel on one thread and an answer on
    // another can both get here, and finish() must not run twice.
    if (m_ended.exchange(true))
        return;
    {
        // The error is stored before finish(), so whoever learns of the end from finish() already
        // finds it in resultError().
        QMutexLocker lock(&m_mutex);
        m_resultError = error;
    }
    qCWarning(lcTrakt).noquote() << name() << "ended:" << error.localizedDescription;
    finish();
}

void QRVTraktSyncOperation::finishOK()
{
    if (m_ended.exchange(true))
        return;
    finish();
}

QString QRVTraktSyncOperation::typeClause() const
{
    // Begins with AND because it is meant to be appended to a condition. An episode number is what
    // tells an episode from a movie, as both are Movie rows.
    return m_syncType == QRVTraktSyncTypeMovies ? QStringLiteral(" AND episode_number == nil")
                                                : QStringLiteral(" AND episode_number != nil");
}

QString QRVTraktSyncOperation::typePath(const char *movies, const char *episodes) const
{
    return QString::fromLatin1(m_syncType == QRVTraktSyncTypeMovies ? movies : episodes);
}

QList<Movie *> QRVTraktSyncOperation::select(const QString &predicateFormat)
{
    // The context is reset here and again in write(). Callers therefore carry object ids across a
    // request, not the rows returned from here.
    m_context->reset();
    store::FetchRequest request(Movie::entityName());
    request.predicate = store::Predicate::format(predicateFormat);
    store::StoreError error;
    const QList<Movie *> rows = m_context->fetch<Movie>(request, &error);
    if (!error.isNull())
        qCWarning(lcTrakt).noquote() << "Selecting" << predicateFormat << "failed:" << error.description;
    return rows;
}

QJsonObject QRVTraktSyncOperation::body(const QList<Movie *> &rows, bool watched,
                                        QList<store::ObjectID> *sent) const
{
    if (m_syncType == QRVTraktSyncTypeEpisodes) {
        // The rows' seasons and shows are read with a few queries, not one each.
        QList<store::ObjectID> seasons, shows;
        // Only the ids are gathered in this loop. A row without a season is passed over here and
        // left out again by episodesDictionary().
        for (Movie *row : rows)
            if (Season *season = row->movie_season())
                seasons << season->objectID();
        store::StoreError error;
        for (Season *season : fetchIDs<Season>(m_context, Season::entityName(), seasons, &error))
            if (Show *show = season->season_show())
                shows << show->objectID();
        // The result is dropped deliberately: the read is there to have the shows loaded before
        // episodesDictionary() walks from row to season to show. A failure is only logged, since
        // the body is built from the rows themselves either way.
        fetchIDs<Show>(m_context, Show::entityName(), shows, &error);
        if (!error.isNull())
            qCWarning(lcTrakt).noquote()
                << "Reading the seasons and shows to send failed:" << error.description;
    }
    return m_syncType == QRVTraktSyncTypeMovies ? moviesDictionary(rows, watched, sent)
                                                : episodesDictionary(rows, watched, sent);
}

void QRVTraktSyncOperation::send(const QString &path, const QByteArray &method, const QJsonObject &body,
                                 QList<int> successStatuses, std::function<void(const UrlResponse &)> done)
{
    auto attempt = std::make_shared<Attempt>();
    attempt->path = path;
    attempt->method = method;
    // With an empty object the request carries no body at all, rather than the text "{}".
    if (!body.isEmpty())
        attempt->body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    attempt->successStatuses = std::move(successStatuses);
    attempt->done = std::move(done);
    sendAttempt(attempt);
}

void QRVTraktSyncOperation::sendAttempt(std::shared_ptr<Attempt> attempt)
{
    if (finishIfCancelled())
        return;
    // Read anew for each try, so a repeat after a refresh carries the new token. It is also kept
    // in the attempt, for answer() to tell whether the session's token has changed since.
    attempt->token = m_session->token();
    UrlRequest request =
        QRVTraktCommon::mutableRequestForPath(attempt->path, attempt->token, attempt->method);
    request.body = attempt->body;
    if (m_session->requestBuilt)
        m_session->requestBuilt(request);
    // The callback holds a shared pointer so that the operation lives until its answer arrives,
    // even if its other owners let go of it.
    auto self = std::static_pointer_cast<QRVTraktSyncOperation>(shared_from_this());
    // A cancel either comes before the last look at it here, and nothing is sent, or waits until
    // the request's id is stored, and aborts it.
    QMutexLocker lock(&m_sendMutex);
    if (isRunCancelled()) {
        // The lock is released before finishing, because finish() can set off other code and
        // abortRequest() takes the same lock.
        lock.unlock();
        finishOK();
        return;
    }
    m_task = UrlSession::shared()->send(request, m_context->threadObject(),
                                        [self, attempt](const UrlResponse &r) { self->answer(attempt, r); });
}

void QRVTraktSyncOperation::answer(std::shared_ptr<Attempt> attempt, const UrlResponse &r)
{
    // The task is over, so its id is dropped first; a later cancel then has nothing to abort.
    m_task = 0;
    // Both parts are needed: the transport must have succeeded and the status must be one the
    // caller named. A 200 where only 201 was asked for is not accepted.
    const bool accepted = r.ok() && attempt->successStatuses.contains(r.status);
    // After a cancel no answer is written, but for a change Trakt has taken: it is recorded, so
    // the next sync does not send it again.
    if (isRunCancelled() && !(accepted && attempt->method != "GET")) {
        finishOK();
        return;
    }
    if (!r.ok()) {
        // A change whose connection closed unanswered is not sent again now: Trakt may have it.
        finishWithError(attempt->method != "GET" && r.error == UrlSession::closedBeforeAnswerError()
                            ? QRVTraktCommon::unansweredChangeError()
                            : QRVTraktCommon::transportError(r.error));
        return;
    }
    if (accepted) {
        attempt->done(r);
        return;
    }
    qCInfo(lcTrakt).noquote() << attempt->method << attempt->path << "answered with HTTP status" << r.status;
    // Only the first 401 of a request gets here. A second one passes this block and the 429 block
    // and ends the operation with status 401.
    if (r.status == 401 && !attempt->refreshed) {
        attempt->refreshed = true;
        const QRVOAuthToken current = m_session->token();
        // If the session's token is no longer the one this try carried, the newer one is used as
        // it is. Refreshing again would spend the refresh token of a pair that has only just been
        // issued.
        if (!(current == attempt->token)) { // another step refreshed it meanwhile
            sendAttempt(attempt);
            return;
        }
        auto self = std::static_pointer_cast<QRVTraktSyncOperation>(shared_from_this());
        // One of the run's refreshes: a stop aborts it at once, as it aborts the request in flight.
        QRVTraktCommon::accessTokenFromRefreshToken(
            current.refreshToken(), m_context->threadObject(),
            [self, attempt](const QRVOAuthToken &token, const QRVTraktError &error) {
                // No token means either a stop or a real failure. A stop ends without an error; a
                // failure is reported as a 401, and its own description goes to the log only.
                if (token.isNull()) {
                    if (self->finishIfCancelled())
                        return;
                    qCWarning(lcTrakt).noquote()
                        << "Refreshing the Trakt token failed:" << error.localizedDescription;
                    self->finishWithError(QRVTraktCommon::errorWithStatusCode(401));
                    return;
                }
                // The session must have the new token before sendAttempt(), which reads it from
                // there. The tokenRefreshed callback is optional.
                self->m_session->setToken(token);
                if (self->m_session->tokenRefreshed)
                    self->m_session->tokenRefreshed(token);
                self->sendAttempt(attempt);
            },
            m_session->refreshes());
        return;
    }
    if (r.status == 429 && attempt->rateLimitRetries < kMaxRateLimitRetries) {
        ++attempt->rateLimitRetries;
        bool ok = false;
        // Only a whole number of seconds is understood. A missing header, a date, zero or a
        // negative number all become 1 second; 20 stays 20, and 900 is cut to 300 for the wait
        // while the log and the callback still name 900.
        qint64 asked = QString::fromLatin1(r.header("Retry-After")).trimmed().toLongLong(&ok);
        if (!ok || asked < 1)
            asked = 1;
        const int seconds = int(qMin<qint64>(asked, kMaxRetryAfterSeconds));
        qCInfo(lcTrakt).noquote() << QStringLiteral("Trakt asked %1 %2 to wait %3 s; waiting %4 s")
                                         .arg(QString::fromLatin1(attempt->method), attempt->path,
                                              QString::number(asked), QString::number(seconds));
        // Announces the wait with the seconds asked for and the seconds really waited. The
        // matching call with two zeros marks its end and comes from the pool thread, so a listener
        // has to cope with both threads.
        if (m_session->rateLimitWait)
            m_session->rateLimitWait(asked, seconds);
        auto self = std::static_pointer_cast<QRVTraktSyncOperation>(shared_from_this());
        // The wait blocks a pool thread, never the network thread or the context's thread. A cancel
        // (of the operation or of the run, also at quit) ends it at once, and the operation then
        // finishes from here: the context, whose owner may be about to go, is not touched again.
        dispatchGlobal([self, attempt, seconds] {
            const bool waited = Sleeper::current()->sleepUnlessCancelled(
                seconds * 1000, [self] { return self->isRunCancelled(); });
            // Reported before the cancel check, so the end of the wait is announced for a
            // cancelled wait too.
            if (self->m_session->rateLimitWait)
                self->m_session->rateLimitWait(0, 0);
            if (!waited || self->isRunCancelled()) {
                self->finishOK();
                return;
            }
            // The owner of the context waits for this unfinished operation before it frees it.
            QMetaObject::invokeMethod(
                self->m_context->threadObject(), [self, attempt] { self->sendAttempt(attempt); },
                Qt::QueuedConnection);
        });
        return;
    }
    // The rest ends here: statuses nobody named as success, a 401 after the refresh and a 429
    // after the last retry.
    finishWithError(QRVTraktCommon::errorWithStatusCode(r.status));
}

bool QRVTraktSyncOperation::parseArray(const UrlResponse &response, QJsonArray *out)
{
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(response.body, &parseError);
    // An empty array passes, since it is a proper answer with no items; an empty body, broken JSON
    // or an object does not. When this returns false the operation has already finished, so the
    // caller only has to return.
    if (response.body.isEmpty() || parseError.error != QJsonParseError::NoError || !doc.isArray()) {
        qCWarning(lcTrakt).noquote() << name() << "received an answer that is not a JSON array ("
                                     << response.body.size() << "bytes); nothing is changed";
        finishWithError(QRVTraktCommon::unreadableAnswerError());
        return false;
    }
    *out = doc.array();
    return true;
}

bool QRVTraktSyncOperation::writeBack(const std::function<QString()> &update)
{
    // For recording what Trakt has already taken. A stop does not drop this write, or the next
    // sync would send the same change again.
    return write(update, false);
}

bool QRVTraktSyncOperation::writePulled(const std::function<QString()> &update)
{
    // For data read from Trakt. A stop may drop this write, because the data can simply be pulled
    // again.
    return write(update, true);
}

bool QRVTraktSyncOperation::write(const std::function<QString()> &update, bool pulled)
{
    QString readError;
    store::StoreError error;
    // The empty function used for writeBack() means that there is no condition for giving up, so
    // saveAfter() is handed no cancel check.
    const std::function<bool()> abandoned =
        pulled ? std::function<bool()>([this] { return isRunCancelled(); }) : std::function<bool()>();
    const bool saved = m_context->saveAfter(
        [&] {
            m_context->reset();
            if (m_session->writeBegun)
                m_session->writeBegun(name());
            // The update reports failure through its text: an empty string lets the save go ahead,
            // anything else prevents it and becomes the reported error in place of the store's
            // own.
            readError = update();
            return readError.isEmpty();
        },
        abandoned, &error);
    if (!saved) {
        // Drops the changes the update had already made to rows, so a later save on this context
        // cannot write half of them.
        m_context->rollback();
        if (pulled && finishIfCancelled()) // a stop dropped it: nothing was written
            return false;
        finishWithError(QRVTraktCommon::saveError(readError.isEmpty() ? error.description : readError));
        return false;
    }
    return true;
}

namespace {
// What one "not_found" item names: a whole title or show, or only some seasons and episodes of a
// show (its "seasons" as sent; a season without "episodes" names the whole season).
struct NotFoundScope {
    bool whole = false;
    QSet<qint64> seasons;
    QSet<QPair<qint64, qint64>> episodes; // season, number

    void add(const QJsonValue &item)
    {
        const QJsonArray seasonItems = item[QLatin1String("seasons")].toArray();
        // A movie item has no "seasons" and so counts as whole. For a show, season 2 with episode
        // 5 listed covers (2, 5) but not (2, 6), while season 2 without episodes covers both.
        if (seasonItems.isEmpty())
            whole = true;
        for (const QJsonValue &season : seasonItems) {
            const qint64 number = qint64(season[QLatin1String("number")].toDouble());
            const QJsonArray episodeItems = season[QLatin1String("episodes")].toArray();
            if (episodeItems.isEmpty())
                seasons.insert(number);
            for (const QJsonValue &episode : episodeItems)
                episodes.insert({number, qint64(episode[QLatin1String("number")].toDouble())});
        }
    }
    bool covers(qint64 season, qint64 episode) const
    {
        return whole || seasons.contains(season) || episodes.contains({season, episode});
    }
};

// The items of one kind ("movies" or "shows") that a push's answer names in "not_found", by TMDb
// id (as text) and by IMDb id.
struct NotFoundIds {
    QHash<QString, NotFoundScope> tmdb;
    QHash<QString, NotFoundScope> imdb;
    bool isEmpty() const { return tmdb.isEmpty() && imdb.isEmpty(); }
    // Whether a title, or a show's episode, is among them.
    bool names(const QString &tmdbId, const QString &imdbId, qint64 season = 0, qint64 episode = 0) const
    {
        // An empty id is not looked up, so a title lacking an id cannot match by it. One matching
        // id is enough. Movies use the defaults 0 and 0, which a whole scope covers.
        const auto byTmdb = tmdbId.isEmpty() ? tmdb.cend() : tmdb.constFind(tmdbId);
        const auto byImdb = imdbId.isEmpty() ? imdb.cend() : imdb.constFind(imdbId);
        return (byTmdb != tmdb.cend() && byTmdb->covers(season, episode)) ||
               (byImdb != imdb.cend() && byImdb->covers(season, episode));
    }
};

NotFoundIds notFoundIn(const QByteArray &answer, const QString &kind)
{
    // If the answer is not readable JSON or has no "not_found", the result is empty, and
    // rebaseSent() then treats all the sent rows as taken.
    NotFoundIds ids;
    const QJsonValue items = QJsonDocument::fromJson(answer).object()[QLatin1String("not_found")][kind];
    for (const QJsonValue &item : items.toArray()) {
        const QJsonValue tmdb = item[QLatin1String("ids")][QLatin1String("tmdb")];
        // The id may arrive as a number or as text. Both are brought to the same text, so 1399 and
        // "1399" share one entry, and several items for one show add up in its scope.
        const QString tmdbText = tmdb.isDouble() ? QString::number(qint64(tmdb.toDouble())) : tmdb.toString();
        if (!tmdbText.isEmpty())
            ids.tmdb[tmdbText].add(item);
        const QString imdb = item[QLatin1String("ids")][QLatin1String("imdb")].toString();
        if (!imdb.isEmpty())
            ids.imdb[imdb].add(item);
    }
    return ids;
}
} // namespace

// Settles the sent digit of each row once Trakt has answered. The rows are read again by id and
// the new code is worked out from their present status, not the one at the time of sending, as it
// may have changed while the request was out. Rows Trakt does not know keep their code.
bool QRVTraktSyncOperation::rebaseSent(const QList<store::ObjectID> &rows, int place, int sent,
                                       const QByteArray &answer)
{
    const bool movies = m_syncType == QRVTraktSyncTypeMovies;
    const NotFoundIds notFound =
        notFoundIn(answer, movies ? QStringLiteral("movies") : QStringLiteral("shows"));
    QStringList unknown;
    const bool saved = writeBack([&] {
        // Cleared at the start of the closure, so that running it again would not list a title
        // twice.
        unknown.clear();
        store::StoreError error;
        // Rows deleted meanwhile are not read.
        const QList<Movie *> read = fetchIDs<Movie>(m_context, Movie::entityName(), rows, &error);
        if (!error.isNull())
            return error.description;
        for (Movie *row : read) {
            if (!notFound.isEmpty()) {
                // Trakt did not take what it does not know: the change stays pending.
                if (movies) {
                    // A movie without a TMDb id is looked up with an empty string, which names()
                    // skips; its IMDb id then decides alone.
                    const auto tmdb = row->moviedb_id();
                    if (notFound.names(tmdb ? QString::number(*tmdb) : QString(), row->imdb_id())) {
                        unknown << row->title();
                        continue;
                    }
                } else if (Season *season = row->movie_season()) {
                    const Show *show = season->season_show();
                    // A missing season number counts as 0 here, just as episodesDictionary() sends
                    // it, so the item Trakt echoes back still finds its row.
                    if (show && notFound.names(show->id(), show->imdb_id(), season->number().value_or(0),
                                               row->episode_number().value_or(0))) {
                        unknown << QStringLiteral("%1 %2x%3")
                                       .arg(show->title(), QString::number(season->number().value_or(0)),
                                            QString::number(row->episode_number().value_or(0))
                                                .rightJustified(2, QLatin1Char('0')));
                        continue;
                    }
                }
            }
            const int current = int(row->trakt_sync_status().value_or(0));
            const int next = rebasedStatus(current, place, sent);
            // Set only when the code differs, so that untouched rows are not marked as changed.
            if (next != current)
                row->setTrakt_sync_status(next);
        }
        return QString();
    });
    if (!saved)
        return false;
    // Done after the save, so titles are reported only when the write went through. The session
    // gathers them over all the steps that share it.
    for (const QString &title : std::as_const(unknown)) {
        qCWarning(lcTrakt).noquote()
            << QStringLiteral("Trakt does not know '%1'; its change stays pending").arg(title);
        m_session->addUnsynced(title);
    }
    return true;
}

// Sends the rows of one kind of pending change and goes on to `next` when the answer is recorded
// or when there was nothing to send. If the request or the save fails, `next` is not called,
// because the operation has already finished with its error.
void QRVTraktSyncOperation::pushPending(const QString &selection, bool watched, const QString &path,
                                        int successStatus, int place, int sent, std::function<void()> next)
{
    // The type is told apart here rather than in the query: the pending-change index then answers
    // it, where SQLite would otherwise go through every title or episode in store order.
    QList<Movie *> pending = select(selection);
    const bool episodes = m_syncType == QRVTraktSyncTypeEpisodes;
    pending.removeIf([episodes](Movie *row) { return row->episode_number().has_value() != episodes; });
    QList<store::ObjectID> rows;
    const QJsonObject json = body(pending, watched, &rows);
    // Tests the rows that made it into the body, not the selected ones. Rows that cannot be named
    // to Trakt are left out of `rows`, so they cause no request and keep their pending code.
    if (rows.isEmpty()) {
        next();
        return;
    }
    // The plain `this` is enough here, as the callback in sendAttempt() keeps the operation alive.
    // Only ids are captured, because the write resets the context before the rows are read again.
    send(path, "POST", json, {successStatus}, [this, rows, place, sent, next](const UrlResponse &r) {
        if (rebaseSent(rows, place, sent, r.body))
            next();
    });
}

// ---- Bodies ----

QJsonObject QRVTraktSyncOperation::moviesDictionary(const QList<Movie *> &rows, bool watched,
                                                    QList<store::ObjectID> *sent)
{
    QJsonArray movies;
    for (Movie *row : rows) {
        QJsonObject ids;
        if (const auto tmdb = row->moviedb_id())
            ids.insert(QLatin1String("tmdb"), double(*tmdb));
        const QString imdb = row->imdb_id();
        if (!imdb.isEmpty())
            ids.insert(QLatin1String("imdb"), imdb);
        if (ids.isEmpty())
            continue; // Trakt could not tell which title it is
        QJsonObject item{{QLatin1String("ids"), ids}};
        // A title marked watched without a valid date is still sent, only without "watched_at".
        if (watched && row->trakt_last_watched_at().isValid())
            item.insert(QLatin1String("watched_at"),
                        QRVTraktCommon::jsonStringFromDate(row->trakt_last_watched_at()));
        movies.append(item);
        // Appended only together with an item, so `sent` names exactly the rows in the body.
        // rebaseSent() relies on this: a row listed here without being sent would lose its pending
        // change.
        if (sent)
            sent->append(row->objectID());
    }
    return QJsonObject{{QLatin1String("movies"), movies}};
}

QJsonObject QRVTraktSyncOperation::episodesDictionary(const QList<Movie *> &rows, bool watched,
                                                      QList<store::ObjectID> *sent)
{
    // Trakt expects episodes nested in seasons and seasons nested in shows, so the flat rows are
    // grouped first. Rows for 1x01, 1x02 and 2x01 of one show give one show with two seasons,
    // holding two episodes and one. Shows and seasons are told apart by object pointer and keep
    // the order in which they first appear.
    struct SeasonGroup {
        Season *season;
        QJsonArray episodes;
    };
    struct ShowGroup {
        Show *show;
        QList<SeasonGroup> seasons;
    };
    QList<ShowGroup> shows;
    for (Movie *row : rows) {
        Season *season = row->movie_season();
        Show *show = season ? season->season_show() : nullptr;
        const auto number = row->episode_number();
        if (!show || !number)
            continue; // belongs to no show: cannot be named to Trakt
        auto showIt =
            std::find_if(shows.begin(), shows.end(), [show](const ShowGroup &g) { return g.show == show; });
        // The iterator returned by insert() has to be taken over, since growing the list can
        // invalidate the old one. The season list below is handled the same way.
        if (showIt == shows.end())
            showIt = shows.insert(shows.end(), ShowGroup{show, {}});
        auto seasonIt = std::find_if(showIt->seasons.begin(), showIt->seasons.end(),
                                     [season](const SeasonGroup &g) { return g.season == season; });
        if (seasonIt == showIt->seasons.end())
            seasonIt = showIt->seasons.insert(showIt->seasons.end(), SeasonGroup{season, {}});
        QJsonObject episode{{QLatin1String("number"), double(*number)}};
        if (watched && row->trakt_last_watched_at().isValid())
            episode.insert(QLatin1String("watched_at"),
                           QRVTraktCommon::jsonStringFromDate(row->trakt_last_watched_at()));
        seasonIt->episodes.append(episode);
        if (sent)
            sent->append(row->objectID());
    }
    QJsonArray showArray;
    for (const ShowGroup &g : std::as_const(shows)) {
        // The slug is built from the title, lower case with hyphens for spaces: "The Wire" becomes
        // "the-wire". Other characters stay as they are.
        QJsonObject ids{
            {QLatin1String("tmdb"), g.show->id()},
            {QLatin1String("slug"), g.show->title().toLower().replace(QLatin1Char(' '), QLatin1Char('-'))}};
        if (!g.show->imdb_id().isEmpty())
            ids.insert(QLatin1String("imdb"), g.show->imdb_id());
        QJsonObject showObject{{QLatin1String("title"), g.show->title()}, {QLatin1String("ids"), ids}};
        if (g.show->first_air_date().isValid())
            showObject.insert(QLatin1String("year"), g.show->first_air_date().toLocalTime().date().year());
        QJsonArray seasons;
        for (const SeasonGroup &s : g.seasons)
            seasons.append(QJsonObject{{QLatin1String("number"), double(s.season->number().value_or(0))},
                                       {QLatin1String("episodes"), s.episodes}});
        showObject.insert(QLatin1String("seasons"), seasons);
        showArray.append(showObject);
    }
    return QJsonObject{{QLatin1String("shows"), showArray}};
}

// ---- Catalog index ----

namespace {
// The values of rows by a list of values, a bounded number of values per query, in store order, so
// the first row of a key wins as one fetch would give it.
QList<QVariantList> valuesIn(store::Context *context, const QString &entity, const QString &format,
                             const QVariantList &values, const QStringList &keys, store::StoreError *error)
{
    QList<QVariantList> rows =
        readIn<QVariantList>(entity, format, values, error, [&](const store::FetchRequest &request) {
            return context->fetchValues(request, keys, error);
        });
    // One query already gives store order, but joined batches do not: with 600 values, row 7 from
    // the second query would follow row 12 from the first. The first column is the row's primary
    // key, so sorting by it restores the order that "first row wins" depends on.
    if (values.size() > kValuesPerQuery)
        std::sort(rows.begin(), rows.end(), [](const QVariantList &a, const QVariantList &b) {
            return a.first().toLongLong() < b.first().toLongLong();
        });
    return rows;
}

// The keys of rows named by their primary keys, for a predicate on a to-one relationship.
QVariantList objectIDs(const QString &entity, const QList<qint64> &keys)
{
    QVariantList ids;
    ids.reserve(keys.size());
    for (const qint64 key : keys)
        ids << QVariant::fromValue(store::ObjectID(entity, key, false));
    return ids;
}

} // namespace

QRVTraktCatalogIndex::QRVTraktCatalogIndex(store::Context *context, int syncType, const QJsonArray &items,
                                           const QStringList &extraKeys)
    : m_context(context)
{
    // Without items nothing is read, no error is set and each lookup then finds nothing.
    if (items.isEmpty())
        return;
    if (syncType == QRVTraktSyncTypeMovies)
        loadMovies(items, extraKeys);
    else
        loadEpisodes(items, extraKeys);
}

bool QRVTraktCatalogIndex::readRows(const QString &key, const QVariantList &values,
                                    const QStringList &extraKeys, QList<QVariantList> *rows)
{
    // Fixes the column layout the loaders and addRow() count on: 0 is the primary key, 1 the value
    // matched by `key`, 2 the episode number, 3 the sync status, and from 4 on the extra keys in
    // the order given. A new fixed column would shift all of these.
    store::StoreError error;
    *rows = valuesIn(m_context, Movie::entityName(), key + QLatin1String(" IN %@"), values,
                     QStringList{key, QStringLiteral("episode_number"), QStringLiteral("trakt_sync_status")} +
                         extraKeys,
                     &error);
    if (error.isNull())
        return true;
    m_error = error.description;
    return false;
}

void QRVTraktCatalogIndex::addRow(const QVariantList &row)
{
    const qint64 key = row[0].toLongLong();
    m_status.insert(key, int(row[3].toLongLong()));
    // Extra values are kept only when extra keys were asked for; element 0 of the stored list is
    // then the first extra key.
    if (row.size() > 4)
        m_values.insert(key, row.mid(4));
}

void QRVTraktCatalogIndex::loadMovies(const QJsonArray &items, const QStringList &extraKeys)
{
    QSet<qint64> seen;
    QVariantList ids;
    for (const QJsonValue &item : items) {
        const QJsonValue tmdb = item[QLatin1String("movie")][QLatin1String("ids")][QLatin1String("tmdb")];
        // Ids that are not numbers are skipped, and a title named by several items is asked for
        // once.
        if (tmdb.isDouble() && !seen.contains(qint64(tmdb.toDouble()))) {
            seen.insert(qint64(tmdb.toDouble()));
            ids << qint64(tmdb.toDouble());
        }
    }
    // Episodes are told apart here rather than in the query, so the query reads the named rows
    // through the TMDb id's index instead of going through every title.
    QList<QVariantList> rows;
    if (!readRows(QStringLiteral("moviedb_id"), ids, extraKeys, &rows))
        return;
    m_byTmdb.reserve(rows.size());
    for (const QVariantList &row : rows) {
        if (row[2].isValid()) // an episode
            continue;
        const qint64 key = row[0].toLongLong();
        addRow(row);
        const qint64 tmdb = row[1].toLongLong();
        // With two movies of the same TMDb id the first in store order is found by id. The later
        // one still has its status and values recorded under its own key.
        if (!m_byTmdb.contains(tmdb))
            m_byTmdb.insert(tmdb, key);
    }
}

void QRVTraktCatalogIndex::loadEpisodes(const QJsonArray &items, const QStringList &extraKeys)
{
    // Shared by the show and season reads below and tested once after them; after a failure the
    // remaining reads do nothing.
    store::StoreError error;
    QSet<QString> tmdbSeen, imdbSeen;
    QVariantList tmdbIds, imdbIds;
    for (const QJsonValue &item : items) {
        const QJsonValue ids = item[QLatin1String("show")][QLatin1String("ids")];
        const QJsonValue tmdb = ids[QLatin1String("tmdb")];
        const QString tmdbText = tmdb.isDouble() ? QString::number(qint64(tmdb.toDouble())) : tmdb.toString();
        if (!tmdbText.isEmpty() && !tmdbSeen.contains(tmdbText)) {
            tmdbSeen.insert(tmdbText);
            tmdbIds << tmdbText;
        }
        const QString imdb = ids[QLatin1String("imdb")].toString();
        if (!imdb.isEmpty() && !imdbSeen.contains(imdb)) {
            imdbSeen.insert(imdb);
            imdbIds << imdb;
        }
    }
    // The named shows, their seasons and then their episodes, each read through an index.
    const QStringList showKeys{QStringLiteral("id"), QStringLiteral("imdb_id")};
    QList<QVariantList> shows =
        valuesIn(m_context, Show::entityName(), QStringLiteral("id IN %@"), tmdbIds, showKeys, &error);
    // A show that matches by both ids comes back from both queries; the check on showSlots in the
    // loop below drops the repeat.
    shows +=
        valuesIn(m_context, Show::entityName(), QStringLiteral("imdb_id IN %@"), imdbIds, showKeys, &error);
    // -1 means that the show has no id of that kind, and its episodes are then not entered in that
    // map.
    struct ShowSlots {
        int tmdb = -1;
        int imdb = -1;
    };
    // Gives each id text a small number, 0 for the first, 1 for the next, so that episode keys
    // hold three integers instead of repeating the text for each episode. Shows with the same id
    // share a slot.
    auto slotOf = [](QHash<QString, int> &idSlots, const QString &id) {
        if (id.isEmpty())
            return -1;
        auto slot = idSlots.constFind(id);
        if (slot == idSlots.cend())
            slot = idSlots.insert(id, int(idSlots.size()));
        return *slot;
    };
    QHash<qint64, ShowSlots> showSlots;
    QList<qint64> showKeysList;
    for (const QVariantList &show : std::as_const(shows)) {
        const qint64 key = show[0].toLongLong();
        if (showSlots.contains(key))
            continue;
        showSlots.insert(key,
                         {slotOf(m_tmdbSlots, show[1].toString()), slotOf(m_imdbSlots, show[2].toString())});
        showKeysList << key;
    }
    // What a season's episodes are keyed by: its show's slots and its number.
    struct SeasonKeys {
        ShowSlots show;
        qint64 number = 0;
    };
    QHash<qint64, SeasonKeys> seasonKeys;
    QList<qint64> seasonKeysList;
    const QList<QVariantList> seasons =
        valuesIn(m_context, Season::entityName(), QStringLiteral("season_show IN %@"),
                 objectIDs(Show::entityName(), showKeysList),
                 {QStringLiteral("number"), QStringLiteral("season_show")}, &error);
    for (const QVariantList &season : seasons) {
        seasonKeysList << season[0].toLongLong();
        // A season without a number gets no entry, so its episodes are read but skipped below.
        if (season[1].isValid())
            seasonKeys.insert(season[0].toLongLong(),
                              {showSlots.value(season[2].toLongLong()), season[1].toLongLong()});
    }
    QList<QVariantList> rows;
    if (!error.isNull()) {
        m_error = error.description;
        return;
    }
    if (!readRows(QStringLiteral("movie_season"), objectIDs(Season::entityName(), seasonKeysList), extraKeys,
                  &rows))
        return;
    m_byShowTmdb.reserve(rows.size());
    m_byShowImdb.reserve(rows.size());
    for (const QVariantList &row : rows) {
        // Column 1 holds the primary key of the row's season here, as the rows were read by
        // "movie_season".
        const auto keys = seasonKeys.constFind(row[1].toLongLong());
        if (keys == seasonKeys.cend() || !row[2].isValid())
            continue;
        const qint64 key = row[0].toLongLong();
        const qint64 number = row[2].toLongLong();
        addRow(row);
        // Rows come in store order: the first row of a key keeps it.
        if (keys->show.tmdb >= 0) {
            // The lookup creates a missing entry as 0, which stands for no row; only then is the
            // key stored.
            qint64 &first = m_byShowTmdb[EpisodeKey{keys->show.tmdb, keys->number, number}];
            if (!first)
                first = key;
        }
        if (keys->show.imdb >= 0) {
            qint64 &first = m_byShowImdb[EpisodeKey{keys->show.imdb, keys->number, number}];
            if (!first)
                first = key;
        }
    }
}

qint64 QRVTraktCatalogIndex::episodeIn(const QHash<QString, int> &idSlots,
                                       const QHash<EpisodeKey, qint64> &rows, const QString &showId,
                                       qint64 season, qint64 episode)
{
    // An unknown show has no slot, and a known show without this episode gives the default value,
    // so both cases return 0.
    const auto slot = idSlots.constFind(showId);
    return slot == idSlots.cend() ? 0 : rows.value(EpisodeKey{*slot, season, episode});
}

qint64 QRVTraktCatalogIndex::movieKey(const QJsonObject &movieObject) const
{
    const QJsonValue tmdb = movieObject.value(QLatin1String("ids")).toObject().value(QLatin1String("tmdb"));
    if (!tmdb.isDouble())
        return 0;
    return m_byTmdb.value(qint64(tmdb.toDouble()));
}

// Looks the episode up by each id the show carries and returns 0 when neither matches. If the ids
// lead to different rows, say 40 by TMDb and 12 by IMDb, the lower key 12 wins.
qint64 QRVTraktCatalogIndex::episodeKey(const QJsonObject &showObject, qint64 season, qint64 episode) const
{
    const QJsonObject ids = showObject.value(QLatin1String("ids")).toObject();
    qint64 byTmdb = 0;
    qint64 byImdb = 0;
    const QJsonValue tmdb = ids.value(QLatin1String("tmdb"));
    // The number is turned into text exactly as loadEpisodes() does it; the two must stay alike,
    // or the slot is not found.
    if (tmdb.isDouble())
        byTmdb =
            episodeIn(m_tmdbSlots, m_byShowTmdb, QString::number(qint64(tmdb.toDouble())), season, episode);
    else if (tmdb.isString() && !tmdb.toString().isEmpty())
        byTmdb = episodeIn(m_tmdbSlots, m_byShowTmdb, tmdb.toString(), season, episode);
    const QString imdb = ids.value(QLatin1String("imdb")).toString();
    if (!imdb.isEmpty()) // a show without an IMDb id never matches catalog shows without one
        byImdb = episodeIn(m_imdbSlots, m_byShowImdb, imdb, season, episode);
    if (byTmdb && byImdb) // the first row in store order, as one fetch with both terms would give
        return qMin(byTmdb, byImdb);
    return byTmdb ? byTmdb : byImdb;
}

Movie *QRVTraktCatalogIndex::object(qint64 key) const
{
    // Key 0 is the "not found" of the lookups above and must not reach the context as an id.
    if (!key)
        return nullptr;
    return static_cast<Movie *>(
        m_context->existingObjectWithID(store::ObjectID(Movie::entityName(), key, false)));
}

Movie *QRVTraktCatalogIndex::movie(const QJsonObject &movieObject) const
{
    return object(movieKey(movieObject));
}

Movie *QRVTraktCatalogIndex::episode(const QJsonObject &showObject, qint64 season, qint64 episode) const
{
    return object(episodeKey(showObject, season, episode));
}

// Returns null in two cases: an item that lacks the needed ids or episode is passed over silently,
// while a well-formed one with no catalog row is logged. `notFound` needs a %1, where the title
// goes.
Movie *QRVTraktCatalogIndex::listItem(const QJsonObject &item, int syncType, const QString &notFound) const
{
    QString title;
    Movie *row = nullptr;
    if (syncType == QRVTraktSyncTypeMovies) {
        const QJsonObject movieObject = item.value(QLatin1String("movie")).toObject();
        title = movieObject.value(QLatin1String("title")).toString();
        if (!movieObject.value(QLatin1String("ids")).toObject().contains(QLatin1String("tmdb")))
            return nullptr;
        row = movie(movieObject);
    } else {
        const QJsonObject show = item.value(QLatin1String("show")).toObject();
        title = show.value(QLatin1String("title")).toString();
        if (!show.contains(QLatin1String("ids")) || !item.value(QLatin1String("episode")).isObject())
            return nullptr;
        const QJsonObject ep = item.value(QLatin1String("episode")).toObject();
        // A missing season or number reads as 0, so such an item matches only an episode stored
        // with 0 in that place.
        row = episode(show, qint64(ep.value(QLatin1String("season")).toDouble()),
                      qint64(ep.value(QLatin1String("number")).toDouble()));
    }
    if (!row)
        qCInfo(lcTrakt).noquote() << notFound.arg(title);
    return row;
}
