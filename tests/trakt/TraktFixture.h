// A catalog on a temporary store and a fake Trakt on 127.0.0.1 for the Trakt tests.
#pragma once

#include "core/Entities.h"
#include "platform/Keychain.h"
#include "platform/UserDefaults.h"
#include "store/Context.h"
#include "store/Coordinator.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/catalog/CatalogBuilder.h"
#include "trakt/QRVOAuthToken.h"
#include "trakt/QRVTraktSyncDelegate.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>

#include <sqlite3.h>

namespace traktfixture {

inline const QString kClientId =
    QStringLiteral("c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00");
inline const QString kClientSecret =
    QStringLiteral("5ec7e75ec7e75ec7e75ec7e75ec7e75ec7e75ec7e75ec7e75ec7e75ec7e75ec7");
inline const QString kRedirect = QStringLiteral("https://localhost/cinetrove/trakt-signed-in");
// The first token pair. leakedSecret() also looks for a second pair, access-token-second and
// refresh-token-second, so a test that scripts a token refresh has to answer with exactly those
// strings for a leak of them to be noticed.
inline const QString kAccess = QStringLiteral("access-token-first");
inline const QString kRefresh = QStringLiteral("refresh-token-first");

// The expiry is counted from the moment of the call, so two calls give tokens with slightly
// different expiry times.
inline QRVOAuthToken validToken()
{
    return QRVOAuthToken(kAccess, kRefresh, QDateTime::currentDateTimeUtc().addDays(30));
}

// The hour defaults to noon, which keeps the calendar date the same when the time is shown in a
// zone less than twelve hours away from UTC.
inline QDateTime utc(int y, int m, int d, int h = 12)
{
    return QDateTime(QDate(y, m, d), QTime(h, 0), Qt::UTC);
}

// Which known secret (a token, the client secret, an authorization code) one of the texts holds,
// named without repeating it; empty when none does.
inline QString leakedSecret(const QStringList &texts)
{
    const QList<QPair<QString, QString>> secrets{
        {QStringLiteral("the access token"), kAccess},
        {QStringLiteral("the refresh token"), kRefresh},
        {QStringLiteral("the client secret"), kClientSecret},
        {QStringLiteral("the refreshed access token"), QStringLiteral("access-token-second")},
        {QStringLiteral("the refreshed refresh token"), QStringLiteral("refresh-token-second")},
        {QStringLiteral("the authorization code"), QStringLiteral("the-code")}};
    // Texts are searched in order and the first hit ends the search, so at most one leak is
    // reported. For the texts "ok" and "Bearer access-token-first" the result is "text 1 holds the
    // access token", with the index counted from 0.
    for (int i = 0; i < texts.size(); ++i)
        for (const auto &[name, secret] : secrets)
            if (texts.at(i).contains(secret))
                return QStringLiteral("text %1 holds %2").arg(i).arg(name);
    return QString();
}

// A keyring in memory that can be told to fail.
class MemoryKeychain : public Keychain {
public:
    // Construction makes this the current keychain and destruction leaves none, whatever was set
    // before. Keep one instance alive at a time, and for as long as the code under test needs it.
    MemoryKeychain() { Keychain::setCurrent(this); }
    ~MemoryKeychain() override { Keychain::setCurrent(nullptr); }
    // Keyed by service and key joined without a separator, so token() and setToken() have to join
    // the same two strings in the same order as read() and write() do.
    QHash<QString, QByteArray> items;
    // While set, write() reports an error and leaves the earlier item in place; reads and removals
    // go on working.
    bool failWrites = false;
    bool failDeletes = false;
    // Counts every call of write(), refused ones included. setToken() fills items directly and is
    // not counted.
    int writes = 0;

    void read(const QString &service, const QString &key, QObject *context, Completion done) override
    {
        KeychainResult r;
        // The result is settled here, at the time of the call, though the completion hears of it
        // later. A change to items in between does not alter the answer.
        r.status = items.contains(service + key) ? KeychainResult::Ok : KeychainResult::NotFound;
        r.data = items.value(service + key);
        answer(context, done, r);
    }
    void write(const QString &service, const QString &key, const QByteArray &data, QObject *context,
               Completion done) override
    {
        ++writes;
        KeychainResult r;
        if (failWrites) {
            // Only the error text is set on this path; the status keeps the value a new
            // KeychainResult starts with.
            r.error = QStringLiteral("The keyring is locked");
        } else {
            items.insert(service + key, data);
            r.status = KeychainResult::Ok;
        }
        answer(context, done, r);
    }
    void remove(const QString &service, const QString &key, QObject *context, Completion done) override
    {
        KeychainResult r;
        if (failDeletes) {
            r.error = QStringLiteral("The keyring is locked");
        } else {
            // Removing an item that was never stored also reports Ok, unlike a read of it, which
            // reports NotFound.
            items.remove(service + key);
            r.status = KeychainResult::Ok;
        }
        answer(context, done, r);
    }
    // Looks straight into items, so it needs no event loop and ignores the fail flags. With
    // nothing stored, the token is built from an empty byte array.
    QRVOAuthToken token() const
    {
        return QRVOAuthToken::fromArchivedData(
            items.value(QStringLiteral("quillfen.cinetrove") + QStringLiteral("Trakt OAuth 2 Access Token")));
    }
    // Puts a token in place before a test starts, without a completion and even while failWrites
    // is set.
    void setToken(const QRVOAuthToken &t)
    {
        items.insert(QStringLiteral("quillfen.cinetrove") + QStringLiteral("Trakt OAuth 2 Access Token"),
                     t.archivedData());
    }

private:
    static void answer(QObject *context, Completion done, KeychainResult r)
    {
        // The queued call means the completion never runs inside read(), write() or remove(), but
        // only once the event loop of the context's thread turns. If the context is destroyed
        // first, Qt drops the call. Without a context the application object stands in, so a
        // QCoreApplication has to exist. The completion and the result are captured by copy
        // because this function has returned by then.
        QMetaObject::invokeMethod(
            context ? context : QCoreApplication::instance(), [done, r] { done(r); }, Qt::QueuedConnection);
    }
};

// A sync delegate that records what it is told, in order.
struct Recorder : QRVTraktSyncDelegate {
    // One entry for each callback, with its numbers as text, so a test can compare the whole
    // sequence. Nothing here clears it, so empty it before reusing the recorder for a second sync.
    QStringList events;
    // This and unsynced hold what the latest syncCompleted() brought; a cancelled sync leaves both
    // untouched.
    QRVTraktError error;
    QStringList unsynced;
    void syncStarted() override { events << QStringLiteral("started"); }
    void syncCompleted(const QRVTraktError &e, const QStringList &titles) override
    {
        error = e;
        unsynced = titles;
        events << QStringLiteral("completed");
    }
    void syncCancelled() override { events << QStringLiteral("cancelled"); }
    void syncWaiting(qint64 asked, int seconds) override
    {
        events << QStringLiteral("wait %1 %2").arg(asked).arg(seconds);
    }
    // Whole numbers are written without decimals: 3.0 becomes "value 3" and 0.5 becomes "value
    // 0.5".
    void syncProgressValue(double v) override { events << QStringLiteral("value %1").arg(v); }
    void syncProgressMaxValue(double v) override { events << QStringLiteral("max %1").arg(v); }
    // True after either way a sync can finish, which makes it a fit condition for a wait loop. It
    // stays true until events is cleared.
    bool ended() const
    {
        return events.contains(QLatin1String("completed")) || events.contains(QLatin1String("cancelled"));
    }
};

// Trakt's answers: every list empty and every push accepted unless a test scripts otherwise.
struct FakeTrakt {
    testsupport::FakeHttpServer server;

    FakeTrakt()
    {
        // The settings go into the shared defaults, so build the FakeTrakt before any code that
        // reads them. The API host and the sign-in host are the same server, and its request list
        // therefore holds both kinds of traffic.
        auto *d = UserDefaults::standard();
        d->setObject(QStringLiteral("traktApiHost"), server.baseUrl().toString());
        d->setObject(QStringLiteral("traktSignInHost"), server.baseUrl().toString());
        d->setObject(QStringLiteral("traktClientId"), kClientId);
        d->setObject(QStringLiteral("traktClientSecret"), kClientSecret);
        d->setObject(QStringLiteral("traktRedirectUri"), kRedirect);
        reset();
    }
    // Adds the default answers again after resetting the server. Script a test's own answers after
    // this call, not before it.
    void reset()
    {
        server.reset();
        for (const char *list :
             {"/sync/watched/movies", "/sync/watched/shows", "/sync/watchlist/movies",
              "/sync/watchlist/episodes", "/sync/playback/movies", "/sync/playback/episodes"})
            server.addRoute("GET", QString::fromLatin1(list), testsupport::HttpAnswer::json(QJsonArray()));
        server.addRoute("POST", QStringLiteral("/sync/history"), accepted(201, "added"));
        server.addRoute("POST", QStringLiteral("/sync/history/remove"), accepted(200, "deleted"));
        server.addRoute("POST", QStringLiteral("/sync/watchlist"), accepted(201, "added"));
        server.addRoute("POST", QStringLiteral("/sync/watchlist/remove"), accepted(200, "deleted"));
        // The path ends in a wildcard because each playback item has its own id, and the answer
        // has no body.
        server.addRoute("DELETE", QStringLiteral("/sync/playback/*"), testsupport::HttpAnswer::plain(204));
    }
    // The body is fixed and does not look at what was posted: accepted(201, "added") always
    // reports one movie, no episodes and an empty not_found list. A test that needs items reported
    // as not found has to script its own answer.
    static testsupport::HttpAnswer accepted(int status, const char *what)
    {
        return testsupport::HttpAnswer::json(
            QJsonObject{{QString::fromLatin1(what),
                         QJsonObject{{QStringLiteral("movies"), 1}, {QStringLiteral("episodes"), 0}}},
                        {QStringLiteral("not_found"), QJsonObject{{QStringLiteral("movies"), QJsonArray()}}}},
            status);
    }
    void setList(const QString &path, const QJsonArray &items)
    {
        server.addRoute("GET", path, testsupport::HttpAnswer::json(items));
    }
    // The requests that change something on Trakt.
    QStringList pushes() const
    {
        QStringList out;
        // Anything but a GET counts, so a POST to the sign-in host would be listed too. Entries
        // look like "POST /sync/history", in the order the server returns its requests.
        for (const auto &r : server.requests())
            if (r.method != "GET")
                out << QString::fromLatin1(r.method) + QLatin1Char(' ') + r.path;
        return out;
    }
    QJsonObject lastBody(const QString &path) const
    {
        const auto list = server.requests(path);
        // Searches from the end to find the latest request. The exact comparison keeps a body sent
        // to /sync/history/remove from being returned for /sync/history. An empty object comes
        // back when nothing matches, and also when the body is not a JSON object.
        for (auto it = list.crbegin(); it != list.crend(); ++it)
            if (it->path == path)
                return it->json().toObject();
        return QJsonObject();
    }
};

// Trakt's documented item shapes.
inline QJsonObject movieIds(qint64 tmdb, const QString &title)
{
    // All ids derive from the one number: tmdb 500 gives trakt 7500 and imdb "tt500".
    // Catalog::movie() builds its imdb id the same way, so a local movie and a Trakt item made
    // with the same tmdb number agree on both ids.
    return QJsonObject{
        {QStringLiteral("title"), title},
        {QStringLiteral("year"), 2010},
        {QStringLiteral("ids"), QJsonObject{{QStringLiteral("trakt"), tmdb + 7000},
                                            {QStringLiteral("slug"), title.toLower()},
                                            {QStringLiteral("imdb"), QStringLiteral("tt%1").arg(tmdb)},
                                            {QStringLiteral("tmdb"), tmdb}}}};
}
// The imdb id is a JSON value rather than a string so that a test can pass null for a show that
// has none.
inline QJsonObject showIds(qint64 tmdb, const QString &title, const QJsonValue &imdb)
{
    return QJsonObject{{QStringLiteral("title"), title},
                       {QStringLiteral("year"), 2015},
                       {QStringLiteral("ids"), QJsonObject{{QStringLiteral("trakt"), tmdb + 9000},
                                                           {QStringLiteral("slug"), title.toLower()},
                                                           {QStringLiteral("imdb"), imdb},
                                                           {QStringLiteral("tmdb"), tmdb},
                                                           {QStringLiteral("tvdb"), QJsonValue::Null}}}};
}
inline QJsonObject watchedMovie(qint64 tmdb, const QString &title, int plays, const QString &lastWatched)
{
    return QJsonObject{{QStringLiteral("plays"), plays},
                       {QStringLiteral("last_watched_at"), lastWatched},
                       {QStringLiteral("last_updated_at"), lastWatched},
                       {QStringLiteral("movie"), movieIds(tmdb, title)}};
}
inline QJsonObject watchedShow(const QJsonObject &show,
                               const QList<std::tuple<int, int, int, QString>> &episodes)
{
    QJsonArray seasons;
    QMap<int, QJsonArray> bySeason;
    // Turns the flat list of season, number, plays and time into Trakt's nested form. The map
    // sorts seasons by number, while episodes keep the order given: season 2 episode 1 followed by
    // season 1 episode 3 comes out with season 1 first.
    for (const auto &[season, number, plays, when] : episodes)
        bySeason[season].append(QJsonObject{{QStringLiteral("number"), number},
                                            {QStringLiteral("plays"), plays},
                                            {QStringLiteral("last_watched_at"), when}});
    for (auto it = bySeason.cbegin(); it != bySeason.cend(); ++it)
        seasons.append(
            QJsonObject{{QStringLiteral("number"), it.key()}, {QStringLiteral("episodes"), it.value()}});
    // The show's plays is the number of entries, not the sum of their plays: two episodes with 3
    // and 1 plays give 2. The show's own last_watched_at is fixed, and the times passed in appear
    // only on the episodes.
    return QJsonObject{{QStringLiteral("plays"), int(episodes.size())},
                       {QStringLiteral("last_watched_at"), QStringLiteral("2024-01-01T00:00:00.000Z")},
                       {QStringLiteral("show"), show},
                       {QStringLiteral("seasons"), seasons}};
}
inline QJsonObject listedMovie(qint64 tmdb, const QString &title, const QString &listedAt)
{
    return QJsonObject{{QStringLiteral("rank"), 1},
                       {QStringLiteral("id"), tmdb + 100},
                       {QStringLiteral("listed_at"), listedAt},
                       {QStringLiteral("type"), QStringLiteral("movie")},
                       {QStringLiteral("movie"), movieIds(tmdb, title)}};
}
// The episode carries a season and a number but no ids, so it can be matched only through the ids
// of its show.
inline QJsonObject listedEpisode(const QJsonObject &show, int season, int number, const QString &listedAt)
{
    return QJsonObject{
        {QStringLiteral("rank"), 1},
        {QStringLiteral("listed_at"), listedAt},
        {QStringLiteral("type"), QStringLiteral("episode")},
        {QStringLiteral("episode"), QJsonObject{{QStringLiteral("season"), season},
                                                {QStringLiteral("number"), number},
                                                {QStringLiteral("title"), QStringLiteral("Episode")}}},
        {QStringLiteral("show"), show}};
}
// The caller picks the id of the paused item, separate from the movie's ids, so a test can tell
// which one is deleted, such as /sync/playback/42 for id 42.
inline QJsonObject pausedMovie(qint64 id, double progress, qint64 tmdb, const QString &title,
                               const QString &pausedAt)
{
    return QJsonObject{{QStringLiteral("progress"), progress},
                       {QStringLiteral("paused_at"), pausedAt},
                       {QStringLiteral("id"), id},
                       {QStringLiteral("type"), QStringLiteral("movie")},
                       {QStringLiteral("movie"), movieIds(tmdb, title)}};
}
inline QJsonObject pausedEpisode(qint64 id, double progress, const QJsonObject &show, int season, int number,
                                 const QString &pausedAt)
{
    return QJsonObject{{QStringLiteral("progress"), progress},
                       {QStringLiteral("paused_at"), pausedAt},
                       {QStringLiteral("id"), id},
                       {QStringLiteral("type"), QStringLiteral("episode")},
                       {QStringLiteral("episode"),
                        QJsonObject{{QStringLiteral("season"), season}, {QStringLiteral("number"), number}}},
                       {QStringLiteral("show"), show}};
}

// A store file with a main context and a private context for the sync.
struct Catalog {
    // Declared first so that it is destroyed last: the sync context goes, then the catalog, and
    // only then the directory with the store file.
    QTemporaryDir dir;
    testsupport::TestCatalog db;
    // Borrowed from db and never deleted here.
    store::Context *main = nullptr;
    std::unique_ptr<store::Context> sync;

    Catalog()
    {
        db.open(path());
        main = db.context();
        // Built on the same coordinator as the main context, so both work on one store.
        sync = std::make_unique<store::Context>(store::Context::PrivateQueue, db.coordinator());
    }
    QString path() const { return dir.filePath(QStringLiteral("Cinetrove.db3")); }

    // Inserts into the main context without saving; call save() once the rows are set up. The
    // extra values are applied last, by key, and so override the defaults set above them.
    Movie *movie(const QString &title, qint64 tmdb, const QVariantMap &values = {})
    {
        auto *m = main->insert<Movie>();
        m->setTitle(title);
        m->setMoviedb_id(tmdb);
        m->setImdb_id(QStringLiteral("tt%1").arg(tmdb));
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            m->setValue(it.key(), it.value());
        return m;
    }
    Show *show(const QString &id, const QString &title, const QString &imdb)
    {
        auto *s = main->insert<Show>();
        s->setId(id);
        s->setTitle(title);
        s->setImdb_id(imdb);
        // Falls in 2015, the year that showIds() reports.
        s->setFirst_air_date(utc(2015, 3, 1));
        return s;
    }
    Season *season(Show *show, int number)
    {
        auto *s = main->insert<Season>();
        s->setNumber(number);
        s->setSeason_show(show);
        return s;
    }
    // An episode is a Movie row with a season and an episode number. It gets no imdb id unless
    // values brings one. Titles repeat across seasons, so pass a distinct title in values when
    // value() or code() has to find this row.
    Movie *episode(Season *season, int number, qint64 tmdb, const QVariantMap &values = {})
    {
        auto *m = main->insert<Movie>();
        m->setTitle(QStringLiteral("Episode %1").arg(number));
        m->setMoviedb_id(tmdb);
        m->setEpisode_number(number);
        m->setMovie_season(season);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            m->setValue(it.key(), it.value());
        return m;
    }
    bool save() { return main->save(); }
    // From now on the store refuses every change of a Movie row, as a failing disk would.
    bool refuseMovieChanges()
    {
        // Uses its own connection to the store file. The trigger is not temporary, so it becomes
        // part of the file's schema and binds the store's connections too. It fires on updates
        // only: inserts and deletes of Movie rows still pass, as do changes to other tables. The
        // Movie table has to exist already, and a second call returns false because the trigger's
        // name is taken.
        sqlite3 *db = nullptr;
        bool ok = sqlite3_open(path().toUtf8().constData(), &db) == SQLITE_OK &&
                  sqlite3_exec(db,
                               "CREATE TRIGGER refuse BEFORE UPDATE ON \"Movie\" BEGIN SELECT RAISE(ABORT, "
                               "'disk I/O error'); END;",
                               nullptr, nullptr, nullptr) == SQLITE_OK;
        // Runs after a failed open as well, since SQLite usually hands out a handle even then, and
        // closing a null one does nothing.
        sqlite3_close(db);
        return ok;
    }

    // A fresh read of one row's value.
    QVariant value(const QString &title, const QString &key)
    {
        // Resets the main context before fetching, so save pending changes first.
        main->reset();
        store::FetchRequest r(Movie::entityName());
        r.predicate = store::Predicate::format(QStringLiteral("title == %@"), {title});
        const auto rows = main->executeFetchRequest(r);
        // The marker text tells a row that is not there from one whose value is null. If several
        // rows share the title, the first one fetched answers.
        return rows.isEmpty() ? QVariant(QStringLiteral("<missing>")) : rows.first()->value(key);
    }
    // Gives 0 for a missing row or a null status as well as for a stored 0; use value() where the
    // difference matters.
    int code(const QString &title) { return value(title, QStringLiteral("trakt_sync_status")).toInt(); }
};

} // namespace traktfixture
