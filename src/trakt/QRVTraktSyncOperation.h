#pragma once

#include "platform/Operation.h"
#include "platform/UrlSession.h"
#include "store/ObjectID.h"
#include "trakt/QRVOAuthToken.h"
#include "trakt/QRVTraktCommon.h"

#include <QHash>
#include <QJsonObject>
#include <QMutex>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class Movie;
namespace store {
class Context;
}

// QRVTraktSyncType: which rows one sync operation treats.
enum QRVTraktSyncType : int {
    QRVTraktSyncTypeMovies = 0,   // Movie rows without an episode number
    QRVTraktSyncTypeEpisodes = 1, // Movie rows with an episode number
};

// The token of one sync run, shared by its operations. A refresh during the run replaces it for every
// later request and is handed to `tokenRefreshed` (called on the refreshing operation's thread).
class QRVTraktSyncSession {
public:
    explicit QRVTraktSyncSession(const QRVOAuthToken &token) : m_token(token) {}
    QRVOAuthToken token() const;
    void setToken(const QRVOAuthToken &token);
    std::function<void(const QRVOAuthToken &)> tokenRefreshed;
    // Called on an operation's thread with each request it has built, before it looks at a cancel
    // for the last time and sends it.
    std::function<void(const UrlRequest &)> requestBuilt;
    // Called on any thread when Trakt makes the run wait (an answer 429): with the
    // seconds Trakt asked for and the seconds it waits, then with two zeros when the wait ends.
    std::function<void(qint64 askedSeconds, int waitSeconds)> rateLimitWait;
    // Called on an operation's thread when a write-back has begun, inside its transaction and
    // before it reads the catalog, with the operation's name.
    std::function<void(const QString &operation)> writeBegun;
    // Ends the run: no operation of it starts a step or sends a request any more, the token
    // refresh in flight is aborted, and a pulled answer being written is dropped. Called before
    // the queue's operations are cancelled, so none of them can start in between.
    void cancel()
    {
        m_cancelled = true;
        m_refreshes.cancelAll();
    }
    bool isCancelled() const { return m_cancelled; }
    // The run's token refreshes, which its cancel aborts (one sent after it is aborted as it joins).
    UrlTaskList *refreshes() { return &m_refreshes; }
    // The titles whose change Trakt did not take because it does not know them (any thread).
    void addUnsynced(const QString &title);
    QStringList unsynced() const;

private:
    mutable QMutex m_mutex;
    QRVOAuthToken m_token;
    QStringList m_unsynced;
    std::atomic<bool> m_cancelled{false};
    UrlTaskList m_refreshes;
};

// The frame of the four sync operations: made for one QRVTraktSyncType, it runs its steps on the
// thread of the store context it is given (one at a time on the manager's serial queue), sends each
// request with the run's token and ends through finish() with or without resultError().
//
// Answers: a transport error or an unexpected status ends the operation with the error; 401 is
// answered by one token refresh (sent as one of the run's refreshes, which its cancel aborts) and
// one retry; 429 waits for Retry-After (through Sleeper, off the network thread; a cancel ends the
// wait and the operation at once) and retries up to three times.
// Write-backs run in one store transaction that re-reads the rows first, so a change the user made while the
// request travelled is kept; a failed save ends the operation with an error.
//
// cancel() sends no further request and aborts the one in flight; the operation finishes as soon as
// no step of it runs any more. A pulled answer being written is dropped at the write's next look at
// the cancel; what Trakt accepted is still recorded.
class QRVTraktSyncOperation : public Operation {
public:
    QRVTraktSyncOperation(int syncType, std::shared_ptr<QRVTraktSyncSession> session,
                          store::Context *context);
    ~QRVTraktSyncOperation() override;

    int syncType() const { return m_syncType; }
    QRVTraktError resultError() const;

    void start() override;
    void cancel() override;
    QObject *startContext() const override;

    // The pending code after Trakt accepted `sent` (1 add, 2 remove) of one digit (`place` 1: the
    // history digit, 10: the watchlist digit), given the code now stored: the sent digit goes to 0;
    // a digit the user cancelled meanwhile (0) now needs the opposite change; any other digit stays.
    // Codes that are no two-digit code of 0, 1 and 2 stay as they are.
    static int rebasedStatus(int current, int place, int sent);

    // Request bodies: {"movies": [...]} and {"shows": [...]}. Only rows that can be named to Trakt go
    // in; their ids are appended to `sent`. `watched`: with "watched_at" where a watch date is set.
    static QJsonObject moviesDictionary(const QList<Movie *> &rows, bool watched,
                                        QList<store::ObjectID> *sent);
    static QJsonObject episodesDictionary(const QList<Movie *> &rows, bool watched,
                                          QList<store::ObjectID> *sent);

protected:
    // The first step.
    virtual void begin() = 0;

    store::Context *context() const { return m_context; }
    // " AND episode_number == nil" for movies, " AND episode_number != nil" for episodes.
    QString typeClause() const;
    QString typePath(const char *movies, const char *episodes) const;
    // The selected rows of a predicate of this type, in store order.
    QList<Movie *> select(const QString &predicateFormat);
    // The rows' body for this type.
    QJsonObject body(const QList<Movie *> &rows, bool watched, QList<store::ObjectID> *sent) const;

    // Sends one request; `done` runs on the context's thread with an answer of one of the success
    // statuses. Every other outcome finishes the operation.
    void send(const QString &path, const QByteArray &method, const QJsonObject &body,
              QList<int> successStatuses, std::function<void(const UrlResponse &)> done);
    // A JSON array answer; an answer that is not one finishes the operation with an error (false).
    bool parseArray(const UrlResponse &response, QJsonArray *out);
    // Runs `update` on the context's thread inside one store transaction (the context is reset
    // first, so every row is read anew) and saves. `update` answers the error of a catalog read it
    // could not do; then, as after a failed save, nothing is written and the operation finishes
    // with the error (false). For what Trakt accepted: it is written also after a stop.
    bool writeBack(const std::function<QString()> &update);
    // writeBack() for a pulled answer, which a stop drops: the transaction looks at the cancel
    // before `update` runs, between the rows it writes and before it commits, and once the run is
    // cancelled it ends without writing anything and the operation finishes (false).
    bool writePulled(const std::function<QString()> &update);
    // Rebases the code of every sent row after Trakt accepted `sent` on the digit `place`, except
    // the rows whose title (or show; when the show's entry names seasons or episodes, only those)
    // Trakt's `answer` names in "not_found": those keep their code, are logged and counted in the
    // session as not synced.
    bool rebaseSent(const QList<store::ObjectID> &rows, int place, int sent, const QByteArray &answer);
    // Pushes the rows of this type in a pending selection to `path`; after the
    // success status rebases the digit `place` of the rows sent by `sent` and goes on with `next`.
    // Without a row to send it goes on at once.
    void pushPending(const QString &selection, bool watched, const QString &path, int successStatus,
                     int place, int sent, std::function<void()> next);

    // Ends the operation (once): with an error, or without one.
    void finishWithError(const QRVTraktError &error);
    void finishOK();
    // Ends a cancelled operation (or one of a cancelled run); true when it was cancelled (the caller
    // then stops).
    bool finishIfCancelled();
    // The operation or its run was cancelled (any thread).
    bool isRunCancelled() const;

private:
    struct Attempt;
    void sendAttempt(std::shared_ptr<Attempt> attempt);
    void answer(std::shared_ptr<Attempt> attempt, const UrlResponse &response);
    // Aborts the request in flight, if any.
    void abortRequest();
    bool write(const std::function<QString()> &update, bool pulled);

    const int m_syncType;
    std::shared_ptr<QRVTraktSyncSession> m_session;
    store::Context *m_context;
    mutable QMutex m_mutex;
    QRVTraktError m_resultError;
    QMutex m_sendMutex; // held from the last look at a cancel until the request's id is stored
    std::atomic<UrlSession::TaskId> m_task{0};
    std::atomic<bool> m_ended{false};
};

// Catalog rows by the ids Trakt names them with, for one pull: built inside the pull's transaction
// from the rows the answer's items can name (titles by their TMDb ids, episodes of the shows named
// by TMDb or IMDb id), so a pull reads no more of the catalog than it may write. The rows are read as
// keys and pending codes; objects are made only for the rows asked for by object.
class QRVTraktCatalogIndex {
public:
    // `extraKeys`: attributes of the rows read with them, for values().
    QRVTraktCatalogIndex(store::Context *context, int syncType, const QJsonArray &items,
                         const QStringList &extraKeys = {});
    // The row a Trakt item names, or nullptr. Movies: the item's "movie"."ids"."tmdb". Episodes: the
    // show's "ids" ("tmdb" or, when set, "imdb") with the season and episode numbers.
    Movie *movie(const QJsonObject &movieObject) const;
    Movie *episode(const QJsonObject &showObject, qint64 season, qint64 episode) const;
    // The same rows by primary key, 0 when there is none.
    qint64 movieKey(const QJsonObject &movieObject) const;
    qint64 episodeKey(const QJsonObject &showObject, qint64 season, qint64 episode) const;
    // The `trakt_sync_status` of a row found by key, as read with the index.
    int syncStatus(qint64 key) const { return m_status.value(key); }
    // The values of the extra keys of a row found by key.
    QVariantList values(qint64 key) const { return m_values.value(key); }
    // The row of a watchlist or playback item: its "movie", or its "show" with the "season" and
    // "number" of its "episode"; nullptr when it names nothing to look for or a row the catalog
    // lacks. The latter is logged with `notFound`, whose "%1" is the movie's or show's title.
    Movie *listItem(const QJsonObject &item, int syncType, const QString &notFound) const;
    // Why the catalog could not be read; the index is then incomplete and must not be used.
    const QString &error() const { return m_error; }

private:
    void loadMovies(const QJsonArray &items, const QStringList &extraKeys);
    void loadEpisodes(const QJsonArray &items, const QStringList &extraKeys);
    // Reads the Movie rows whose `key` is one of `values`, each as its primary key, `key`,
    // episode_number, trakt_sync_status and the extra keys, in store order; false (and error()) when
    // the catalog could not be read.
    bool readRows(const QString &key, const QVariantList &values, const QStringList &extraKeys,
                  QList<QVariantList> *rows);
    // Takes in a row read by readRows().
    void addRow(const QVariantList &row);
    Movie *object(qint64 key) const;

    // An episode by its show's id (as a slot of m_tmdbSlots or m_imdbSlots), season and number.
    struct EpisodeKey {
        int show;
        qint64 season;
        qint64 episode;
        friend bool operator==(const EpisodeKey &a, const EpisodeKey &b)
        {
            return a.show == b.show && a.season == b.season && a.episode == b.episode;
        }
        friend size_t qHash(const EpisodeKey &k, size_t seed = 0) noexcept
        {
            return qHashMulti(seed, k.show, k.season, k.episode);
        }
    };
    static qint64 episodeIn(const QHash<QString, int> &idSlots, const QHash<EpisodeKey, qint64> &rows,
                            const QString &showId, qint64 season, qint64 episode);

    store::Context *m_context;
    QHash<qint64, qint64> m_byTmdb;  // TMDb id -> row
    QHash<QString, int> m_tmdbSlots; // show TMDb id -> slot
    QHash<QString, int> m_imdbSlots; // show IMDb id -> slot
    QHash<EpisodeKey, qint64> m_byShowTmdb;
    QHash<EpisodeKey, qint64> m_byShowImdb;
    QHash<qint64, int> m_status;          // row -> trakt_sync_status
    QHash<qint64, QVariantList> m_values; // row -> values of the extra keys
    QString m_error;
};
