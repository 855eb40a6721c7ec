// A catalog refresh of 2,000 movies against a fake TMDb without delays (the 0.5 s pause before each
// request is skipped by a sleeper that does not sleep), measured against the irreducible work: the
// same requests sent one after another and their answers parsed and read, storing nothing. Each
// round asks in another language, so every round writes every row. The sides take turns; each counts its
// best of three rounds. Prints both times and, last, refresh_ratio=<refresh time / baseline time>.

#include "core/CatalogModel.h"
#include "core/Movie.h"
#include "platform/Sleeper.h"
#include "platform/UrlSession.h"
#include "platform/UserDefaults.h"
#include "resources/Resources.h"
#include "scanning/QRVScan.h"
#include "scanning/QRVScanDelegate.h"
#include "store/Context.h"
#include "store/Coordinator.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/TempHome.h"
#include "tmdb/QRVCommonTMDb.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QThread>

#include <cstdio>

using testsupport::FakeHttpServer;
using testsupport::HttpAnswer;
using testsupport::RecordedRequest;

namespace {

// One request goes out per movie, so this is also the request count that each round must reach.
constexpr int kMovies = 2000;
constexpr int kRounds = 3;
// Indexed by round, so it needs at least kRounds entries. The final count looks for the last
// entry, so both numbers must match: with two rounds the titles would end in "(fr)" while the
// count looks for "(it)".
const QStringList kLanguages{QStringLiteral("de"), QStringLiteral("fr"), QStringLiteral("it")};

class NoSleeper : public Sleeper {
public:
    void sleep(int) override {}
};

// Builds every value from the id, and the texts that should change per round from the language
// too. Id 7 in "it" gives the title "Title 7 (it)", runtime 97, vote average 5.7 and IMDb id
// tt0000007.
QJsonObject movieAnswer(int id, const QString &language)
{
    return QJsonObject{{"id", id},
                       {"title", QStringLiteral("Title %1 (%2)").arg(id).arg(language)},
                       {"original_title", QStringLiteral("Original %1").arg(id)},
                       {"overview", QStringLiteral("An overview of movie %1 in %2, long enough to be a real "
                                                   "overview of a real movie with a plot and people in it.")
                                        .arg(id)
                                        .arg(language)},
                       {"tagline", QStringLiteral("Tagline %1 %2").arg(id).arg(language)},
                       {"adult", false},
                       {"runtime", 90 + id % 60},
                       {"budget", 1000000 + id},
                       {"homepage", QStringLiteral("https://example.org/%1").arg(id)},
                       {"imdb_id", QStringLiteral("tt%1").arg(id, 7, 10, QLatin1Char('0'))},
                       {"backdrop_path", QStringLiteral("/b%1.jpg").arg(id)},
                       {"poster_path", QStringLiteral("/p%1%2.jpg").arg(id).arg(language)},
                       {"vote_average", 5.0 + (id % 50) / 10.0},
                       {"vote_count", id}};
}

// What the movie refresh reads of an answer, values dropped.
qint64 readAnswer(const QJsonObject &d)
{
    // Lengths and numbers go into one sum that is printed at the end, so each read has a visible
    // use.
    qint64 sum = 0;
    for (const char *key : {"title", "original_title", "overview", "tagline", "homepage", "imdb_id",
                            "backdrop_path", "poster_path"})
        sum += d.value(QLatin1String(key)).toString().size();
    // Fractions are dropped, so a vote average of 5.7 adds 5. A missing key adds 0.
    sum += d.value(QLatin1String("adult")).toBool() + qint64(d.value(QLatin1String("runtime")).toDouble()) +
           qint64(d.value(QLatin1String("budget")).toDouble()) +
           qint64(d.value(QLatin1String("vote_average")).toDouble());
    return sum;
}

// Only the end of a scan matters here. The flag stays set until the caller clears it, so it must
// be reset before each start.
struct DoneDelegate : QRVScanDelegate {
    bool done = false;
    void locationScanProgress(const QString &) override {}
    void locationScanProgressValue(double) override {}
    void locationScanProgressMaxValue(double) override {}
    void locationFileScanStarted() override {}
    // Set whatever the end code says, so main checks success separately through the request and
    // row counts.
    void locationFileScanCompleted(QRVScanEnd) override { done = true; }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    testsupport::TempHome home;
    resources::init();
    NoSleeper noSleeper;
    // Hands over the address of a local. It is declared before the scan and so destroyed after it.
    Sleeper::setCurrent(&noSleeper);
    FakeHttpServer tmdb;
    tmdb.addHandler("GET", QStringLiteral("/3/movie/*"), [](const RecordedRequest &r) {
        // "/3/movie/42" split at the slashes gives an empty part, "3", "movie" and "42", so
        // section 3 is the id.
        return HttpAnswer::json(movieAnswer(r.path.section(u'/', 3, 3).toInt(), r.queryValue("language")),
                                200, {{"X-RateLimit-Remaining", "1000"}});
    });
    // Host and key must be in the settings before the first refresh, which otherwise would not
    // reach the fake server.
    UserDefaults::standard()->setObject(QStringLiteral("tmdbApiHost"), tmdb.baseUrl().toString());
    UserDefaults::standard()->setObject(QStringLiteral("tmdbApiKey"),
                                        QStringLiteral("0123456789abcdef0123456789abcdef"));

    store::Coordinator coordinator(catalogModel());
    if (!coordinator.addStore(home.filePath(QStringLiteral("bench-refresh.db3"))))
        return 1;
    store::Context main(store::Context::MainQueue, &coordinator);
    // The id i is what the fake server later finds in the path. The starting title has no language
    // suffix, so a row that no round touched is not counted as refreshed.
    for (int i = 1; i <= kMovies; ++i) {
        auto *movie = main.insert<Movie>();
        movie->setId(QStringLiteral("M-%1").arg(i));
        movie->setMoviedb_id(i);
        movie->setTitle(QStringLiteral("Title %1").arg(i));
    }
    if (!main.save())
        return 1;

    QRVScan scan(&main);
    scan.setProgressInterval(10);
    DoneDelegate delegate;
    scan.setDelegate(&delegate);
    UrlSession session;
    // -1 means no round measured yet, so the first time is taken as it is and later ones only if
    // smaller.
    qint64 refreshMs = -1;
    qint64 bareMs = -1;
    qint64 checksum = 0;
    bool complete = true;
    // The two sides take turns, so a change of load on the machine hits both alike.
    for (int round = 0; round < kRounds; ++round) {
        // The server's log keeps growing, and the baseline below adds its own requests to it, so
        // each round counts from its own start.
        const int before = tmdb.requestCount();
        // Still true from the round before; without the reset the wait loop would end at once.
        delegate.done = false;
        QElapsedTimer timer;
        timer.start();
        scan.startRefresh(true, false, false, true, kLanguages.at(round));
        // Ten minutes in milliseconds. A refresh that hangs ends the wait and makes the round
        // incomplete.
        QDeadlineTimer deadline(600000);
        // Events of this thread must keep running during the wait, and the short sleep keeps the
        // loop from spinning at full load.
        while (!delegate.done && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(1);
        }
        const qint64 ms = timer.elapsed();
        // Needs exactly kMovies requests, so both a skipped movie and a repeated request count as
        // failure. Once false, it stays false for the remaining rounds.
        complete = complete && delegate.done && tmdb.requestCount() - before == kMovies;
        refreshMs = refreshMs < 0 ? ms : qMin(refreshMs, ms);
        // Copied before the baseline starts, so the list holds the refresh requests alone.
        const QList<RecordedRequest> requests = tmdb.requests().mid(before);

        // Baseline: the same requests one after another, each answer parsed and read.
        QElapsedTimer bare;
        bare.start();
        for (const RecordedRequest &r : requests) {
            UrlRequest request;
            request.url = QUrl(tmdb.baseUrl().toString() + QString::fromLatin1(r.target), QUrl::StrictMode);
            const UrlResponse response = session.sendAndWait(request);
            // An answer that is not a JSON object adds nothing to the sum.
            if (const std::optional<QJsonObject> answer = QRVCommon::TMDb::jsonObjectOf(response.body))
                checksum += readAnswer(*answer);
        }
        const qint64 bareRound = bare.elapsed();
        bareMs = bareMs < 0 ? bareRound : qMin(bareMs, bareRound);
    }
    // Runs what is still queued on this thread before the rows are counted.
    QCoreApplication::processEvents();
    store::FetchRequest refreshed(Movie::entityName());
    // Matches titles such as "Title 7 (it)", so a row left over from an earlier language does not
    // count.
    refreshed.predicate = store::Predicate::format(QStringLiteral("title ENDSWITH %@"),
                                                   {QStringLiteral("(%1)").arg(kLanguages.last())});
    const int refreshedCount = main.countForFetchRequest(refreshed);

    std::printf("movies=%d refreshed=%d checksum=%lld rounds=%d\n", kMovies, refreshedCount,
                static_cast<long long>(checksum), kRounds);
    std::printf("baseline_ms=%lld\n", static_cast<long long>(bareMs));
    std::printf("refresh_ms=%lld\n", static_cast<long long>(refreshMs));
    // The two checks cover different things: the first that every request went out, the second
    // that the last answers reached the store.
    if (!complete || refreshedCount != kMovies)
        std::printf("error: a round did not refresh every movie\n");
    // A baseline of 0 ms prints 0.00 instead of dividing by zero. 900 ms against 600 ms prints
    // 1.50. The line appears after a failure too, so the exit code decides whether it counts.
    std::printf("refresh_ratio=%.2f\n", bareMs > 0 ? double(refreshMs) / double(bareMs) : 0.0);
    return complete && refreshedCount == kMovies ? 0 : 1;
}
