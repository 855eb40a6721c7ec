// One Trakt sync of a catalog of 10,000 titles and 20,000 episodes with 2,000 pending changes,
// against a fake Trakt whose answers list 15,000 watched items; the baseline, measured in the same
// run, sends the same requests in the same order and parses the same answers without the store.
#include "TraktFixture.h"

#include "platform/OperationQueue.h"
#include "platform/UrlSession.h"
#include "tests/support/TempHome.h"
#include "trakt/QRVTraktSyncOperation.h"
#include "trakt/QRVTraktSyncRun.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>

#include <cstdio>

using namespace traktfixture;
using testsupport::HttpAnswer;

namespace {

constexpr int kTitles = 10000;
constexpr int kShows = 200;
constexpr int kSeasons = 5;
constexpr int kEpisodesPerSeason = 20; // 200 x 5 x 20 = 20,000 episodes
constexpr int kWatchedMovies = 7000;
constexpr int kWatchedEpisodes = 8000;
constexpr int kRounds = 3;

// Dates repeat after 1,000 days: date(0) and date(1000) are both 2020-01-01 at 20:00 UTC, and the
// latest is 2022-09-26. The quoted T and Z in the format are literal characters.
QString date(int i)
{
    return QDateTime(QDate(2020, 1, 1).addDays(i % 1000), QTime(20, 0), Qt::UTC)
        .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

// The catalog with 2,000 pending changes: 1,000 on titles, 1,000 on episodes.
void buildCatalog(Catalog &c)
{
    // Dealt out in turn, so each code lands on 200 of the first 1,000 titles. Titles with 1 or 11
    // also get a watched date and those with 10 or 11 a listed date; 2 and 20 go without either.
    const int codes[] = {1, 2, 10, 20, 11};
    for (int i = 0; i < kTitles; ++i) {
        QVariantMap values;
        if (i < 1000) {
            const int code = codes[i % 5];
            values.insert(QStringLiteral("trakt_sync_status"), code);
            if (code == 1 || code == 11)
                values.insert(QStringLiteral("trakt_last_watched_at"), utc(2024, 1, 1 + i % 28));
            if (code >= 10 && code < 20)
                values.insert(QStringLiteral("trakt_listed_at"), utc(2024, 2, 1));
        }
        c.movie(QStringLiteral("Title %1").arg(i), 100000 + i, values);
    }
    // Numbers the episodes across all shows, from 0 to 19,999, which keeps the ids from 700000
    // upwards unique.
    int n = 0;
    for (int s = 0; s < kShows; ++s) {
        Show *show = c.show(QString::number(50000 + s), QStringLiteral("Show %1").arg(s),
                            QStringLiteral("tt9%1").arg(s));
        for (int se = 1; se <= kSeasons; ++se) {
            Season *season = c.season(show, se);
            for (int e = 1; e <= kEpisodesPerSeason; ++e, ++n) {
                QVariantMap values{
                    {QStringLiteral("title"), QStringLiteral("S%1 %2x%3").arg(s).arg(se).arg(e)}};
                // A season has 20 episodes, so this picks the first of each season. With five
                // seasons per show and five codes, n / 20 % 5 equals se - 1: season 1 gets code 1
                // and season 5 gets code 11, in every show.
                if (n % 20 == 0) { // 1,000 pending episode changes
                    const int code = codes[(n / 20) % 5];
                    values.insert(QStringLiteral("trakt_sync_status"), code);
                    if (code >= 10 && code < 20)
                        values.insert(QStringLiteral("trakt_listed_at"), utc(2024, 2, 1));
                }
                c.episode(season, e, 700000 + n, values);
            }
        }
    }
    c.save();
}

// Ids have to follow the numbering in buildCatalog, since that is what lets the answers meet the
// catalog's own titles and shows.
void scriptTrakt(FakeTrakt &t)
{
    QJsonArray movies;
    // The step of 7 shares no factor with 10,000, so the 7,000 ids are distinct and spread over
    // the whole catalog: i = 1 gives 100007, and i = 1429 wraps round to 100003.
    for (int i = 0; i < kWatchedMovies; ++i)
        movies.append(
            watchedMovie(100000 + (i * 7) % kTitles, QStringLiteral("Title %1").arg(i), 1 + i % 3, date(i)));
    t.setList(QStringLiteral("/sync/watched/movies"), movies);
    QJsonArray shows;
    // Counts down over the three nested loops and stops them together. A full show takes 100
    // episodes, so 8,000 fill the first 80 shows and leave the rest unwatched.
    int left = kWatchedEpisodes;
    for (int s = 0; s < kShows && left > 0; ++s) {
        QList<std::tuple<int, int, int, QString>> eps;
        for (int se = 1; se <= kSeasons && left > 0; ++se)
            for (int e = 1; e <= kEpisodesPerSeason && left > 0; ++e, --left)
                eps.append({se, e, 1, date(left)});
        shows.append(watchedShow(
            showIds(50000 + s, QStringLiteral("Show %1").arg(s), QStringLiteral("tt9%1").arg(s)), eps));
    }
    t.setList(QStringLiteral("/sync/watched/shows"), shows);
    QJsonArray listed;
    // Every third title from 0 to 897, so these lie among the first 1,000 titles, the ones with
    // pending changes.
    for (int i = 0; i < 300; ++i)
        listed.append(listedMovie(100000 + i * 3, QStringLiteral("Title %1").arg(i * 3), date(i)));
    t.setList(QStringLiteral("/sync/watchlist/movies"), listed);
    QJsonArray paused;
    // Titles 5000 to 5199, clear of those with pending changes, with progress values from 10 to
    // 89.
    for (int i = 0; i < 200; ++i)
        paused.append(
            pausedMovie(900000 + i, 10 + i % 80, 100000 + 5000 + i, QStringLiteral("P%1").arg(i), date(i)));
    t.setList(QStringLiteral("/sync/playback/movies"), paused);
}

qint64 runSync(Catalog &c, QString *breakdown)
{
    // The breakdown below takes the time between one end and the next as an operation's own, which
    // holds only while the operations run singly and in list order.
    OperationQueue queue(1, QStringLiteral("Trakt bench"));
    auto session = std::make_shared<QRVTraktSyncSession>(validToken());
    const auto ops = qrvTraktSyncRun(session, c.sync.get());
    QElapsedTimer timer;
    // When each operation ended, for the breakdown printed with the round.
    QList<qint64> ended(ops.size(), 0);
    // The list already has its full size, so each block writes its own slot and nothing moves
    // while operations finish. The blocks hold references to locals of this function, which is why
    // it must not return before the queue is done.
    for (int i = 0; i < ops.size(); ++i)
        ops[i]->setCompletionBlock([&ended, &timer, i] { ended[i] = timer.elapsed(); });
    timer.start();
    for (const auto &op : ops)
        queue.addOperation(op);
    queue.waitUntilAllOperationsAreFinished();
    const qint64 ms = timer.elapsed();
    QStringList steps;
    qint64 before = 0;
    for (int i = 0; i < ops.size(); ++i) {
        // Takes the second and third words of the operation's name as a label; the number is the
        // milliseconds since the previous operation ended. Ends at 40 and 100 ms print as 40 and
        // 60.
        steps << QStringLiteral("%1 %2").arg(ops[i]->name().section(u' ', 1, 2)).arg(ended[i] - before);
        before = ended[i];
        // An operation that failed is reported, but the round's time still counts towards the
        // best.
        if (!ops[i]->resultError().isNull())
            std::printf("error: %s\n", qPrintable(ops[i]->resultError().localizedDescription));
    }
    *breakdown = steps.join(QStringLiteral(", "));
    return ms;
}

// The same requests, one after another, and a parse of every answer's items.
qint64 runBaseline(const QList<testsupport::RecordedRequest> &requests, const QUrl &base, int *items)
{
    QElapsedTimer timer;
    timer.start();
    *items = 0;
    for (const auto &r : requests) {
        UrlRequest request;
        request.url = QUrl(base.toString() + r.path);
        request.method = r.method;
        // These three headers describe the recorded connection and body transfer; the client sets
        // its own for the new request.
        for (auto it = r.headers.cbegin(); it != r.headers.cend(); ++it)
            if (it.key() != "host" && it.key() != "content-length" && it.key() != "connection")
                request.headers.append({it.key(), it.value()});
        request.body = r.body;
        const UrlResponse answer = UrlSession::shared()->sendAndWait(request);
        const QJsonDocument doc = QJsonDocument::fromJson(answer.body);
        // An answer that is not a JSON array, or does not parse, yields an empty array here and
        // adds no items, though its transfer and parsing are still timed.
        for (const QJsonValue &v : doc.array()) {
            const QJsonObject o = v.toObject();
            *items +=
                o.value(QLatin1String("movie")).toObject().value(QLatin1String("ids")).toObject().size() > 0;
            // A show counts by its episodes: five seasons of 20 add 100. Walking down to them
            // makes the baseline visit the nested data too.
            for (const QJsonValue &s : o.value(QLatin1String("seasons")).toArray())
                *items += int(s.toObject().value(QLatin1String("episodes")).toArray().size());
        }
    }
    return timer.elapsed();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Keeps the sync's info messages out of the output and their cost out of the timing.
    QLoggingCategory::setFilterRules(QStringLiteral("cinetrove.trakt.info=false"));
    testsupport::TempHome home;
    FakeTrakt trakt;
    scriptTrakt(trakt);

    qint64 bestSync = -1;
    qint64 bestBase = -1;
    int pushes = 0;
    for (int round = 0; round < kRounds; ++round) {
        // A new catalog for each round, because a sync works off pending changes; reusing one
        // would give later rounds less to do.
        Catalog catalog;
        QElapsedTimer build;
        build.start();
        buildCatalog(catalog);
        if (round == 0)
            std::printf("catalog: %d titles, %d episodes, 2000 pending changes, made in %lld ms\n", kTitles,
                        kShows * kSeasons * kEpisodesPerSeason, build.elapsed());
        // Drops what the server has recorded so far, so that the list read after the sync holds
        // this round's requests.
        trakt.server.clear();
        QString breakdown;
        const qint64 sync = runSync(catalog, &breakdown);
        // Requests and pushes are read before the baseline runs, as it sends to the same server
        // and would be recorded there as well.
        const auto requests = trakt.server.requests();
        pushes = int(trakt.pushes().size());
        trakt.server.clear();
        int items = 0;
        const qint64 base = runBaseline(requests, trakt.server.baseUrl(), &items);
        std::printf("round %d: sync %lld ms, baseline %lld ms (%lld requests, %d pushes, %d items parsed)\n",
                    round + 1, sync, base, qint64(requests.size()), pushes, items);
        std::printf("  ms per operation: %s\n", qPrintable(breakdown));
        // -1 means no round has been measured yet. The two bests are kept separately and may come
        // from different rounds.
        bestSync = bestSync < 0 ? sync : qMin(bestSync, sync);
        bestBase = bestBase < 0 ? base : qMin(bestBase, base);
    }
    std::printf("sync_ms=%lld baseline_ms=%lld (best of %d)\n", bestSync, bestBase, kRounds);
    // Best sync 900 ms against best baseline 300 ms prints 3.00. A baseline of 0 ms, possible with
    // whole milliseconds, prints 0.00 instead of dividing by zero.
    std::printf("trakt_sync_ratio=%.2f\n", bestBase > 0 ? double(bestSync) / double(bestBase) : 0.0);
    return 0;
}
