/*
 * Refreshes catalog rows from TMDb, one row or one genre list per operation. start() builds the
 * URL from the stored row, sendRequest() sends it, and handleAnswer() checks the reply back on the
 * context's thread before saveData() writes it into the row. The operations of a run share one
 * context, and saveData() leaves its changes unsaved there. setFinished() decides whether to save
 * them now or leave them for a later operation. The paths that skip a row also end in
 * setFinished(), because it counts down the run's pending operations and the last one must save.
 */
#include "scanning/QRVRefreshOperations.h"

#include "core/Genre.h"
#include "core/Movie.h"
#include "core/Season.h"
#include "core/Show.h"
#include "platform/Sleeper.h"
#include "platform/UrlSession.h"
#include "scanning/QRVScanValues.h"
#include "scanning/ScanningLog.h"
#include "store/Context.h"
#include "tmdb/QRVCommonTMDb.h"
#include "tmdb/TMDbValues.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonArray>

namespace {

// Atomic, so it can be set on one thread while sendRequest() reads it on a context's thread.
std::atomic<int> s_requestTimeoutMs{30000};

// Decides what "update missing" may fill: an unset or null value, or an empty text. A number 0 or
// a false counts as a value, so a stored rating of 0.0 is kept when overwrite is off.
bool hasNoValue(const QVariant &value)
{
    return !value.isValid() || value.isNull() ||
           (value.typeId() == QMetaType::QString && value.toString().isEmpty());
}

// The direct rule for numbers: an absent one is 0; a present one is stored only when it is in its
// range (a null or a malformed value keeps the stored one).
void countOrZero(const QJsonValue &value, const QString &field, store::ManagedObject *object)
{
    // Only an absent key takes the plain number setter, which turns it into 0. Anything present,
    // null included, goes to the range-checking setter, which can leave the stored count alone.
    if (value.isUndefined())
        QRVScanValues::setNumberValue(value, field, object);
    else
        QRVScanValues::setCountValue(value, field, object);
}

// The same split as countOrZero(), with the rating's range instead of the count's. Its signature
// matches the QRVScanValues setters, so the write lambdas below can take either kind.
void ratingOrZero(const QJsonValue &value, const QString &field, store::ManagedObject *object)
{
    if (value.isUndefined())
        QRVScanValues::setDecimalValue(value, field, object);
    else
        QRVScanValues::setRatingValue(value, field, object);
}

QString quoted(const QString &text)
{
    return QStringLiteral("\u201C%1\u201D").arg(text);
}

// The answer's id, when it has one, must be the row's.
bool idMatches(const QJsonObject &answer, const QString &id)
{
    // An answer without an id, or with a null one, passes: there is nothing to contradict the row.
    // An id that is present but unreadable fails.
    const QJsonValue value = answer.value(QLatin1String("id"));
    if (value.isUndefined() || value.isNull())
        return true;
    const std::optional<qint64> number = tmdb::readId(value);
    // Compared as decimal text, because a show's id is stored as text: the number 1396 matches
    // "1396" but not "01396".
    return number && QString::number(*number) == id;
}

} // namespace

// ---- Life cycle

QRVRefreshOperation::QRVRefreshOperation(std::shared_ptr<store::Context> context, const QString &language)
    : m_context(std::move(context)), m_metadataLanguage(language)
{
}

QRVRefreshOperation::~QRVRefreshOperation() = default;

void QRVRefreshOperation::setRun(std::shared_ptr<QRVRefreshRun> run)
{
    // Has to be set before the operation finishes, since setFinished() counts down the run's
    // pending operations. Without a run, each operation saves its own changes when it ends.
    m_run = std::move(run);
}

int QRVRefreshOperation::requestTimeoutMs()
{
    return s_requestTimeoutMs.load();
}

void QRVRefreshOperation::setRequestTimeoutMs(int ms)
{
    // Affects only requests built afterwards; one that is already out keeps the timeout it was
    // sent with.
    s_requestTimeoutMs = ms;
}

QObject *QRVRefreshOperation::startContext() const
{
    // Has the operation started on the thread that owns the shared context, so requestUrl() may
    // read its objects directly.
    return m_context->threadObject();
}

void QRVRefreshOperation::start()
{
    // A cancelled operation still goes through setFinished(), so that the run's count reaches 0
    // and the last operation saves what the others left.
    if (isCancelled()) {
        setFinished(true);
        return;
    }
    // start() already runs on the context's thread (startContext), so the block runs at once.
    auto keep = std::static_pointer_cast<QRVRefreshOperation>(shared_from_this());
    m_context->performAndWait([keep] {
        if (keep->isCancelled()) {
            keep->setFinished(true);
            return;
        }
        const QString url = keep->requestUrl();
        // An empty URL means there is nothing to ask for: the row is gone, or it lacks the ids the
        // URL needs (then requestUrl() has logged why). The operation ends normally.
        if (url.isEmpty()) {
            keep->setFinished(true);
            return;
        }
        keep->sendRequest(url);
    });
}

void QRVRefreshOperation::cancel()
{
    Operation::cancel();
    // A request that is out answers at once ("canceled"), so the run ends without waiting for it.
    if (const quint64 task = m_task.load())
        UrlSession::shared()->cancel(task);
}

void QRVRefreshOperation::sendRequest(const QString &url)
{
    // The pause holds the context's thread, which the run's operations share, so it also spaces
    // out their requests. A cancel ends it early, hence the check that follows.
    if (pausesBeforeRequest())
        Sleeper::current()->sleepUnlessCancelled(RequestPauseMs, [this] { return isCancelled(); });
    if (isCancelled()) {
        setFinished(true);
        return;
    }
    UrlRequest request;
    request.url = QUrl(url);
    request.timeoutMs = requestTimeoutMs();
    auto keep = std::static_pointer_cast<QRVRefreshOperation>(shared_from_this());
    UrlSession *session = UrlSession::shared();
    // The callback holds a shared pointer, so the operation stays alive until the answer has come,
    // even if the queue has let go of it.
    m_task = session->send(request, session->networkContext(), [keep](const UrlResponse &response) {
        // The answer check may sleep (rate limit), which the network thread must never do.
        keep->m_context->perform([keep, response] { keep->handleAnswer(response); });
    });
    // Closes a gap: a cancel() that ran after the send but before m_task was stored saw 0 and
    // aborted nothing. Since isCancelled() is already true then, the request is aborted here.
    if (isCancelled())
        session->cancel(m_task);
}

void QRVRefreshOperation::handleAnswer(const UrlResponse &response)
{
    // The request is over, so a later cancel() finds 0 and does not try to abort it. The genre
    // refresh stores a new task here when it sends its second request.
    m_task = 0;
    // Checked before the error, because an aborted request also arrives as a failed one and would
    // be logged as a skipped row.
    if (isCancelled()) {
        setFinished(true);
        return;
    }
    if (!response.ok()) {
        logSkipped(QStringLiteral("no answer (%1)").arg(response.error));
        setFinished(true);
        return;
    }
    // May wait when TMDb limits the rate; the callback lets a cancel end that wait.
    if (!QRVCommon::TMDb::responseIsOK(response, [this] { return isCancelled(); })) {
        logSkipped(response.status == 429 ? QStringLiteral("TMDb asked to slow down (HTTP 429)")
                                          : QStringLiteral("HTTP status %1").arg(response.status));
        setFinished(true);
        return;
    }
    const std::optional<QJsonObject> answer = QRVCommon::TMDb::jsonObjectOf(response.body);
    if (!answer) {
        logSkipped(QStringLiteral("the answer is not a JSON object"));
        setFinished(true);
        return;
    }
    // False means the answer does not fit the row. A row deleted while the request was out gives
    // true instead, so nothing is logged for it.
    if (!saveData(*answer)) {
        logSkipped(QStringLiteral("the answer does not describe it"));
        setFinished(true);
        return;
    }
    // The changes are now in the context but not saved. This hook lets a subclass send a further
    // request before it finishes, as the genre refresh does.
    answerStored();
}

void QRVRefreshOperation::logSkipped(const QString &reason) const
{
    // Both texts go into one arg() call, which fills the places in a single pass. A title that
    // contains "%2" therefore stays as it is; two chained calls would put the reason into it.
    qCWarning(lcScanning).noquote() << QStringLiteral("Refresh of %1 skipped: %2").arg(subject(), reason);
}

void QRVRefreshOperation::setFinished(bool finished)
{
    // The exchange lets only the first call through, so that an operation counts down the run
    // once, whichever paths end it.
    if (!finished || m_finishing.exchange(true))
        return;
    bool saveNow = true;
    if (m_run) {
        // The decrement and the test use one result, so the operation that takes the count from 1
        // to 0 knows it is the last and must save.
        const bool last = --m_run->pending <= 0;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // Otherwise saves are spaced by SaveIntervalMs. An operation that skips its save leaves
        // its changes in the shared context, and the next save of the run carries them.
        saveNow = last || isCancelled() || now - m_run->lastSaveMs.load() >= QRVRefreshRun::SaveIntervalMs;
    }
    store::Context *ctx = m_context.get();
    // Waits for the block, so the save is over before finish() is called, and the captured `this`
    // and `ctx` stay valid while it runs.
    ctx->performAndWait([this, ctx, saveNow] {
        if (!saveNow || !ctx->hasChanges())
            return;
        // Stamped before the save, so a failed save also starts a new interval and the next
        // operation does not retry at once.
        if (m_run)
            m_run->lastSaveMs = QDateTime::currentMSecsSinceEpoch();
        store::StoreError error;
        // The save covers the whole shared context, not only this row. The rollback after a
        // failure therefore also drops what earlier operations of the run had left unsaved.
        if (!ctx->save(&error)) {
            qCWarning(lcScanning).noquote()
                << QStringLiteral("Refresh of %1 could not be saved: %2").arg(subject(), error.description);
            // Unsaved changes would make every later save of the run fail too.
            ctx->rollback();
        }
    });
    m_completed = true;
    finish();
}

// ---- Movie

QRVRefreshMovieDataOperation::QRVRefreshMovieDataOperation(std::shared_ptr<store::Context> context,
                                                           const store::ObjectID &movie,
                                                           const QString &language, bool overwrite)
    : QRVRefreshOperation(std::move(context), language), m_movie(movie), m_overwrite(overwrite)
{
    setName(QStringLiteral("refresh movie"));
}

// Built from the copies requestUrl() took, so a log line needs no access to the row and still
// names it after it has been deleted.
QString QRVRefreshMovieDataOperation::subject() const
{
    return QStringLiteral("movie %1 (TMDb id %2)").arg(quoted(m_title), QString::number(m_tmdbId));
}

QString QRVRefreshMovieDataOperation::requestUrl()
{
    // Looked up by id, since the row may have been deleted between queueing and now. Null ends the
    // operation without a log line.
    auto *movie = static_cast<Movie *>(managedObjectContext()->existingObjectWithID(m_movie));
    if (!movie)
        return QString();
    m_title = movie->title();
    // No id and an id of 0 or less are treated alike: no request can be made for the row.
    m_tmdbId = movie->moviedb_id().value_or(0);
    if (m_tmdbId < 1) {
        logSkipped(QStringLiteral("it has no TMDb id"));
        return QString();
    }
    return QRVCommon::TMDb::tmdbApiUrlString(
        QStringLiteral("movie/%1?api_key=%2&language=%3")
            .arg(QString::number(m_tmdbId), QRVCommon::TMDb::encodeQueryValue(QRVCommon::TMDb::apiKey()),
                 QRVCommon::TMDb::encodeQueryValue(metadataLanguage())));
}

bool QRVRefreshMovieDataOperation::saveData(const QJsonObject &d)
{
    auto *movie = static_cast<Movie *>(managedObjectContext()->existingObjectWithID(m_movie));
    if (!movie)
        return true; // deleted meanwhile: nothing to write
    // Both checks come before the first write, so a refused answer leaves the row untouched.
    if (!tmdb::readTitle(d.value(QLatin1String("title"))) || !idMatches(d, QString::number(m_tmdbId)))
        return false;

    // The direct rule: a null keeps the value, an absent key clears it; "update missing" writes
    // only attributes without a value.
    const auto mayWrite = [&](const char *field) {
        // Asked per attribute, so with overwrite off a movie that lacks only its tagline gets the
        // tagline and keeps its own title.
        return m_overwrite || hasNoValue(movie->value(QLatin1String(field)));
    };
    // Pairs of answer key and row attribute. They differ for the two images, so the "_path" test
    // below has to look at the key.
    static const std::pair<const char *, const char *> strings[] = {
        {"title", "title"},
        {"original_title", "original_title"},
        {"overview", "overview"},
        {"tagline", "tagline"},
        {"homepage", "homepage"},
        {"imdb_id", "imdb_id"},
        {"backdrop_path", "backdrop"},
        {"poster_path", "poster"},
    };
    for (const auto &[key, field] : strings) {
        const QJsonValue value = d.value(QLatin1String(key));
        if (value.isNull() || !mayWrite(field))
            continue;
        // The key is absent, so the attribute is cleared. With overwrite off this changes nothing
        // of substance, as mayWrite() let only an empty attribute through.
        if (value.isUndefined()) {
            movie->setValue(QLatin1String(field), QVariant());
        } else if (QLatin1String(key).endsWith(QLatin1String("_path"))) {
            // An image path that could leave the cache folder is no path: the stored one stays.
            if (const std::optional<QString> path = tmdb::readImagePath(value))
                movie->setValue(QLatin1String(field), *path);
        } else if (value.isString()) {
            movie->setValue(QLatin1String(field),
                            tmdb::cleanText(value.toString(), QString::fromLatin1(key)));
        }
    }
    const QJsonValue adult = d.value(QLatin1String("adult"));
    // Three cases: an absent key clears the flag, a boolean is stored, and a value of another type
    // keeps the old one.
    if (!adult.isNull() && mayWrite("adult")) {
        if (adult.isUndefined())
            movie->setAdult(std::nullopt);
        else if (adult.isBool())
            movie->setAdult(adult.toBool());
    }
    const QJsonValue runtime = d.value(QLatin1String("runtime"));
    if (!runtime.isNull() && mayWrite("length")) {
        // An absent runtime leaves the length empty instead of 0. One that readMinutes() refuses
        // keeps the stored length.
        if (runtime.isUndefined())
            movie->setLength(std::nullopt);
        else if (const std::optional<qint64> minutes = tmdb::readMinutes(runtime))
            movie->setLength(*minutes);
    }
    // budget and rating are always written (an absent key gives 0), but a null keeps them too.
    const QJsonValue budget = d.value(QLatin1String("budget"));
    // mayWrite() applies here too: with overwrite off a stored budget stays, even a 0. An absent
    // key gives 0, not an empty value.
    if (!budget.isNull() && mayWrite("budget")) {
        if (budget.isUndefined())
            movie->setBudget(0);
        else if (const std::optional<qint64> amount = tmdb::readMoney(budget))
            movie->setBudget(*amount);
    }
    const QJsonValue rating = d.value(QLatin1String("vote_average"));
    // As for the budget: absent gives 0.0, and a value that readRating() refuses keeps the stored
    // rating.
    if (!rating.isNull() && mayWrite("rating")) {
        if (rating.isUndefined())
            movie->setRating(0.0);
        else if (const std::optional<double> value = tmdb::readRating(rating))
            movie->setRating(*value);
    }
    return true;
}

// ---- Show

QRVRefreshShowDataOperation::QRVRefreshShowDataOperation(std::shared_ptr<store::Context> context,
                                                         const store::ObjectID &show, const QString &language,
                                                         bool overwrite)
    : QRVRefreshOperation(std::move(context), language), m_show(show), m_overwrite(overwrite)
{
    setName(QStringLiteral("refresh show"));
}

QString QRVRefreshShowDataOperation::subject() const
{
    return QStringLiteral("show %1 (TMDb id %2)").arg(quoted(m_title), m_showId);
}

QString QRVRefreshShowDataOperation::requestUrl()
{
    auto *show = static_cast<Show *>(managedObjectContext()->existingObjectWithID(m_show));
    if (!show)
        return QString();
    m_title = show->title();
    // The show's id is text, so the test is for emptiness, and the id is encoded before it goes
    // into the URL.
    m_showId = show->id();
    if (m_showId.isEmpty()) {
        logSkipped(QStringLiteral("it has no TMDb id"));
        return QString();
    }
    // append_to_response makes TMDb put the external ids into the same answer, so the IMDb and
    // TVDB ids need no second request.
    return QRVCommon::TMDb::tmdbApiUrlString(
        QStringLiteral("tv/%1?api_key=%2&language=%3&append_to_response=external_ids")
            .arg(QRVCommon::TMDb::encodeQueryValue(m_showId),
                 QRVCommon::TMDb::encodeQueryValue(QRVCommon::TMDb::apiKey()),
                 QRVCommon::TMDb::encodeQueryValue(metadataLanguage())));
}

bool QRVRefreshShowDataOperation::saveData(const QJsonObject &d)
{
    auto *show = static_cast<Show *>(managedObjectContext()->existingObjectWithID(m_show));
    if (!show)
        return true;
    if (!tmdb::readTitle(d.value(QLatin1String("name"))) || !idMatches(d, m_showId))
        return false;
    const auto mayWrite = [&](const QString &field) { return m_overwrite || hasNoValue(show->value(field)); };
    using Setter = void (*)(const QJsonValue &, const QString &, store::ManagedObject *);
    // Puts the overwrite rule in front of each setter. The setter then decides what an absent,
    // null or malformed value does to the attribute.
    const auto write = [&](Setter setter, const QJsonValue &value, const char *field) {
        const QString name = QLatin1String(field);
        if (mayWrite(name))
            setter(value, name, show);
    };
    write(QRVScanValues::setTitleValue, d.value(QLatin1String("name")), "title");
    write(QRVScanValues::setTitleValue, d.value(QLatin1String("original_name")), "original_title");
    write(QRVScanValues::setStringValue, d.value(QLatin1String("homepage")), "homepage");
    write(QRVScanValues::setStringValue, d.value(QLatin1String("overview")), "overview");
    write(QRVScanValues::setDateValue, d.value(QLatin1String("last_air_date")), "last_air_date");
    write(countOrZero, d.value(QLatin1String("number_of_episodes")), "number_of_episodes");
    write(countOrZero, d.value(QLatin1String("number_of_seasons")), "number_of_seasons");
    write(QRVScanValues::setImagePathValue, d.value(QLatin1String("backdrop_path")), "backdrop");
    write(QRVScanValues::setImagePathValue, d.value(QLatin1String("poster_path")), "poster");
    write(QRVScanValues::setDateValue, d.value(QLatin1String("first_air_date")), "first_air_date");
    write(ratingOrZero, d.value(QLatin1String("vote_average")), "rating");
    write(countOrZero, d.value(QLatin1String("vote_count")), "votes");
    // Has to follow the title's write, because it is derived from the title the row now holds. It
    // is set whatever the overwrite setting, so the two stay in step.
    show->setClean_title(Movie::cleanTitle(show->title()));
    // Without an "external_ids" object this is an empty one, and both ids below read as absent.
    const QJsonObject externalIds = d.value(QLatin1String("external_ids")).toObject();
    write(QRVScanValues::setStringValue, externalIds.value(QLatin1String("imdb_id")), "imdb_id");
    // A TVDB id of 0 (or none) is no id: the stored one stays.
    const QJsonValue tvdb = externalIds.value(QLatin1String("tvdb_id"));
    write(QRVScanValues::setIdValue, tvdb, "tvdb_id");
    return true;
}

// ---- Season

QRVRefreshSeasonDataOperation::QRVRefreshSeasonDataOperation(std::shared_ptr<store::Context> context,
                                                             const store::ObjectID &season,
                                                             const QString &language, bool overwrite)
    : QRVRefreshOperation(std::move(context), language), m_season(season), m_overwrite(overwrite)
{
    setName(QStringLiteral("refresh season"));
}

QString QRVRefreshSeasonDataOperation::subject() const
{
    return QStringLiteral("season %1 of the show with TMDb id %2").arg(QString::number(m_number), m_showId);
}

QString QRVRefreshSeasonDataOperation::requestUrl()
{
    auto *season = static_cast<Season *>(managedObjectContext()->existingObjectWithID(m_season));
    if (!season)
        return QString();
    m_showId = season->season_show() ? season->season_show()->id() : QString();
    // -1 stands for "no number", because 0 is a real season: TMDb keeps a show's specials there.
    // Season 0 is requested as "season/0", while a missing number ends in the skip below.
    m_number = season->number().value_or(-1);
    if (m_showId.isEmpty() || m_number < 0) {
        logSkipped(QStringLiteral("it has no show or no number"));
        return QString();
    }
    return QRVCommon::TMDb::tmdbApiUrlString(
        QStringLiteral("tv/%1/season/%2?api_key=%3&language=%4")
            .arg(QRVCommon::TMDb::encodeQueryValue(m_showId), QString::number(m_number),
                 QRVCommon::TMDb::encodeQueryValue(QRVCommon::TMDb::apiKey()),
                 QRVCommon::TMDb::encodeQueryValue(metadataLanguage())));
}

bool QRVRefreshSeasonDataOperation::saveData(const QJsonObject &d)
{
    auto *season = static_cast<Season *>(managedObjectContext()->existingObjectWithID(m_season));
    if (!season)
        return true;
    const QJsonValue number = d.value(QLatin1String("season_number"));
    // An absent number passes. A present one must equal the row's: for season 2, a 3 is refused,
    // and so is a null or a text, which reads as no number.
    if (!number.isUndefined() &&
        tmdb::readInteger(number, 0, tmdb::maxCount) != std::optional<qint64>(m_number))
        return false;
    // One of the two keys is enough. With neither, the object is not taken for a season and
    // nothing is written.
    if (!d.contains(QLatin1String("episodes")) && !d.contains(QLatin1String("name")))
        return false;
    using Setter = void (*)(const QJsonValue &, const QString &, store::ManagedObject *);
    // Takes the row as a parameter, since the season and its episodes are written by the same
    // rule, each judged by its own stored values.
    const auto write = [this](store::ManagedObject *row, Setter setter, const QJsonValue &value,
                              const char *field) {
        const QString name = QLatin1String(field);
        if (m_overwrite || hasNoValue(row->value(name)))
            setter(value, name, row);
    };
    write(season, QRVScanValues::setTitleValue, d.value(QLatin1String("name")), "title");
    write(season, QRVScanValues::setImagePathValue, d.value(QLatin1String("poster_path")), "poster");
    write(season, QRVScanValues::setStringValue, d.value(QLatin1String("overview")), "overview");
    write(season, QRVScanValues::setDateValue, d.value(QLatin1String("air_date")), "air_date");

    store::Context *ctx = managedObjectContext();
    // A missing list gives an empty array, so only the season itself is updated. Episodes that the
    // catalog does not hold are passed over, not added.
    for (const QJsonValue &entry : d.value(QLatin1String("episodes")).toArray()) {
        const QJsonObject e = entry.toObject();
        const std::optional<qint64> id = tmdb::readId(e.value(QLatin1String("id")));
        if (!id)
            continue;
        // Movies and episodes share this entity, and TMDb numbers them separately, so a movie can
        // carry the same id as an episode. The episode number tells them apart.
        store::FetchRequest request(Movie::entityName());
        request.predicate =
            store::Predicate::format(QStringLiteral("moviedb_id=%@ AND episode_number != nil"), {*id});
        // Two rows are enough to see that the id is not unique, without fetching more.
        request.fetchLimit = 2;
        const QList<Movie *> episodes = ctx->fetch<Movie>(request);
        if (episodes.size() != 1)
            continue; // none, or two rows of one TMDb episode: which one is meant is unknown
        Movie *episode = episodes.first();
        write(episode, QRVScanValues::setTitleValue, e.value(QLatin1String("name")), "title");
        write(episode, QRVScanValues::setImagePathValue, e.value(QLatin1String("still_path")), "poster");
        write(episode, QRVScanValues::setStringValue, e.value(QLatin1String("overview")), "overview");
        write(episode, QRVScanValues::setDateValue, e.value(QLatin1String("air_date")), "released");
        write(episode, ratingOrZero, e.value(QLatin1String("vote_average")), "rating");
        write(episode, countOrZero, e.value(QLatin1String("vote_count")), "votes");
    }
    return true;
}

// ---- Genres

QRVRefreshGenreDataOperation::QRVRefreshGenreDataOperation(std::shared_ptr<store::Context> context,
                                                           const QString &language)
    : QRVRefreshOperation(std::move(context), language)
{
    setName(QStringLiteral("refresh genres"));
}

QString QRVRefreshGenreDataOperation::subject() const
{
    return QStringLiteral("the %1 genre list").arg(m_kind);
}

QString QRVRefreshGenreDataOperation::requestUrl()
{
    // Depends only on m_kind and reads no catalog row, so it can be built again for the second
    // list.
    return QRVCommon::TMDb::tmdbApiUrlString(
        QStringLiteral("genre/%1/list?api_key=%2&language=%3")
            .arg(m_kind, QRVCommon::TMDb::encodeQueryValue(QRVCommon::TMDb::apiKey()),
                 QRVCommon::TMDb::encodeQueryValue(metadataLanguage())));
}

bool QRVRefreshGenreDataOperation::saveData(const QJsonObject &d)
{
    const QJsonValue list = d.value(QLatin1String("genres"));
    // An empty list is accepted and changes nothing. Genres that the answer leaves out stay in the
    // catalog.
    if (!list.isArray())
        return false;
    store::Context *ctx = managedObjectContext();
    for (const QJsonValue &entry : list.toArray()) {
        const QJsonObject genre = entry.toObject();
        const std::optional<QString> name = tmdb::readTitle(genre.value(QLatin1String("name")), u"name");
        const std::optional<qint64> id = tmdb::readId(genre.value(QLatin1String("id")));
        // An entry needs both a name and an id; one without either is skipped and the rest of the
        // list still counts.
        if (!name || !id)
            continue;
        const QString idText = QString::number(*id);
        store::FetchRequest request(Genre::entityName());
        request.predicate = store::Predicate::format(QStringLiteral("id == %@"), {idText});
        request.fetchLimit = 1;
        const QList<Genre *> found = ctx->fetch<Genre>(request);
        Genre *row = found.isEmpty() ? nullptr : found.first();
        // An unknown id gets a new row. A known one is simply renamed, since this refresh has no
        // overwrite setting and is meant to bring the names in the chosen language.
        if (!row) {
            row = ctx->insert<Genre>();
            row->setId(idText);
        }
        row->setName(*name);
    }
    return true;
}

void QRVRefreshGenreDataOperation::answerStored()
{
    // Two rounds in one operation: after the movie list it asks for the TV list and returns
    // unfinished, so the run still counts it as pending. If the second request fails, the movie
    // genres remain in the context and setFinished() treats them like any other change.
    if (m_kind == QLatin1String("movie")) {
        m_kind = QStringLiteral("tv");
        sendRequest(requestUrl());
        return;
    }
    setFinished(true);
}
