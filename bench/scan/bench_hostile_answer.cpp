// A location scan whose TMDb details answers each carry hundreds of crew entries with job names far
// over the text bound that differ from each other only late in the text, measured against the
// irreducible work of the same answers: fetching them one after another, parsing them and reading
// each job text once. Each side counts its best of three rounds. Prints both times, the peak
// resident memory and, last, answer_ratio=<scan time / baseline time>.

#include "bench/support/PeakMemory.h"
#include "bench/support/ScanToEnd.h"
#include "bench/support/TmdbScanFolder.h"
#include "core/CatalogModel.h"
#include "core/File.h"
#include "platform/UrlSession.h"
#include "platform/UserDefaults.h"
#include "resources/Resources.h"
#include "store/Context.h"
#include "store/Coordinator.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <cstdio>

using bench::tmdbscan::numberIn;
using testsupport::FakeHttpServer;
using testsupport::HttpAnswer;
using testsupport::RecordedRequest;

namespace {

constexpr int kRounds = 3;
constexpr int kFiles = 5;
// The job texts of one details answer alone come to 636 * 81,920 = 52,101,120 characters.
constexpr int kCrew = 636;
constexpr int kJobChars = 80 * 1024; // over the 64 KiB text bound
// Lies below 65,536, so texts cut at the bound would still differ, yet comparing two of them has
// to pass 60,000 equal characters first. It must also leave room for the mark within kJobChars.
constexpr int kMarkAt = 60000;       // where two job names first differ

// The "credits" of every details answer, as JSON text.
QByteArray hostileCredits()
{
    QJsonArray crew;
    for (int i = 0; i < kCrew; ++i) {
        QString job(kJobChars, u'j');
        const QString mark = QStringLiteral("-%1-").arg(i);
        // Overwrites as many characters as the mark has, so every text keeps its full length.
        // Entry 12 gets "-12-" at positions 60000 to 60003.
        job.replace(kMarkAt, mark.size(), mark);
        crew.append(QJsonObject{{"id", 500000 + i},
                                {"name", QStringLiteral("Crew Person %1").arg(i)},
                                {"job", job},
                                {"credit_id", QStringLiteral("c%1").arg(i)}});
    }
    // Compact text, ready to be spliced into an answer as a value.
    return QJsonDocument(QJsonObject{{"cast", QJsonArray()}, {"crew", crew}}).toJson(QJsonDocument::Compact);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    testsupport::TempHome home;
    resources::init();

    // Built once, before any timing starts, and shared by all details answers.
    const QByteArray credits = hostileCredits();
    const testsupport::HttpHeaders headers{{"X-RateLimit-Remaining", "1000"}};
    FakeHttpServer tmdb;
    tmdb.addHandler("GET", QStringLiteral("/3/search/movie"), [headers](const RecordedRequest &r) {
        // The number in the query becomes the movie id, so "Film 3" gives 20003. The title repeats
        // the query and the release year equals the one in the file names, so the single result
        // fits the file.
        const int n = numberIn(r.queryValue("query"));
        return HttpAnswer::json(
            QJsonObject{{"page", 1},
                        {"results", QJsonArray{QJsonObject{{"id", 20000 + n},
                                                           {"title", r.queryValue("query")},
                                                           {"release_date", "2001-05-04"}}}}},
            200, headers);
    });
    tmdb.addHandler("GET", QStringLiteral("/3/movie/*"), [headers, credits](const RecordedRequest &r) {
        // "/3/movie/" is nine characters long, so only the id is left and the 3 of the API path
        // cannot be taken for it.
        const int id = numberIn(r.path.mid(9));
        // Joined as text, so the large credits are not serialised again for each request. Id 20003
        // gives back the title "Film 3".
        const QByteArray body = QByteArrayLiteral("{\"id\":") + QByteArray::number(id) +
                                QByteArrayLiteral(",\"title\":\"Film ") + QByteArray::number(id - 20000) +
                                QByteArrayLiteral("\",\"budget\":1000,\"credits\":") + credits + '}';
        return HttpAnswer::json(body, 200, headers);
    });
    UserDefaults::standard()->setObject(QStringLiteral("tmdbApiHost"), tmdb.baseUrl().toString());
    UserDefaults::standard()->setObject(QStringLiteral("tmdbApiKey"), QStringLiteral("benchkey"));

    const QString root = home.filePath(QStringLiteral("Hostile"));
    QDir().mkpath(root);
    for (int i = 0; i < kFiles; ++i) {
        // Names run from "Film 1 (2001).mkv" to "Film 5 (2001).mkv". One byte of content is
        // enough, as title and year stand in the name.
        QFile file(root + QStringLiteral("/Film %1 (2001).mkv").arg(i + 1));
        if (!file.open(QIODevice::WriteOnly) || file.write("x") != 1)
            return 1;
    }

    // Stays -1 until a scan has run to its end.
    qint64 scanMs = -1;
    qint64 peakKb = -1;
    bool allMatched = true;
    QList<RecordedRequest> requests;
    for (int round = 0; round < kRounds; ++round) {
        // Requests logged before this point belong to earlier rounds.
        const int before = tmdb.requestCount();
        store::Coordinator coordinator(catalogModel());
        // A new store file per round, so no round finds the files already catalogued by the one
        // before.
        if (!coordinator.addStore(home.filePath(QStringLiteral("hostile-%1.db3").arg(round))))
            return 1;
        store::Context main(store::Context::MainQueue, &coordinator);
        const double roundMs = bench::scanToEnd(&main, root);
        // A negative time marks a scan that did not finish and must not become the best round.
        if (roundMs >= 0)
            scanMs = scanMs < 0 ? qint64(roundMs) : qMin(scanMs, qint64(roundMs));
        // The peak of a process never falls, so it is read after the first scan, before later
        // rounds or the baseline can raise it. It includes the credits text built above. The
        // requests of this round serve as the list for the baseline.
        if (round == 0) {
            peakKb = bench::peakResidentKb();
            requests = tmdb.requests().mid(before);
        }
        store::FetchRequest matched(File::entityName());
        matched.predicate = store::Predicate::format(QStringLiteral("file_movie != nil"));
        // Every file must be linked to a movie in every round; one miss keeps this false to the
        // end.
        allMatched = allMatched && roundMs >= 0 && main.countForFetchRequest(matched) == kFiles;
    }

    // Baseline: the same answers fetched one after another, parsed, each crew job read once.
    UrlSession session;
    qint64 bareMs = -1;
    qint64 bytes = 0, checksum = 0;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer bare;
        bare.start();
        // Reset per round, so the printed size is that of one round, while the checksum adds up
        // over all of them.
        bytes = 0;
        for (const RecordedRequest &r : requests) {
            UrlRequest request;
            // The recorded target is appended unchanged, and strict parsing rejects a malformed
            // address instead of repairing it.
            request.url = QUrl(tmdb.baseUrl().toString() + QString::fromLatin1(r.target), QUrl::StrictMode);
            const QByteArray body = session.sendAndWait(request).body;
            bytes += body.size();
            const QJsonObject answer = QJsonDocument::fromJson(body).object();
            // Search answers have no credits, so the chained lookups end in an empty array and add
            // nothing. Each details answer adds 52,101,120 to the checksum.
            const QJsonArray crew =
                answer.value(QLatin1String("credits")).toObject().value(QLatin1String("crew")).toArray();
            for (const QJsonValue &entry : crew)
                checksum += entry.toObject().value(QLatin1String("job")).toString().size();
        }
        const qint64 ms = bare.elapsed();
        // The first round is always taken, later ones only when faster.
        if (bareMs < 0 || ms < bareMs)
            bareMs = ms;
    }

    std::printf("files=%d crew=%d job_chars=%d requests=%lld bytes=%lld checksum=%lld rounds=%d\n", kFiles,
                kCrew, kJobChars, static_cast<long long>(requests.size()), static_cast<long long>(bytes),
                static_cast<long long>(checksum), kRounds);
    std::printf("baseline_ms=%lld\n", static_cast<long long>(bareMs));
    std::printf("scan_ms=%lld\n", static_cast<long long>(scanMs));
    std::printf("scan_peak_rss_kb=%lld\n", static_cast<long long>(peakKb));
    // The guard avoids a division by zero when the baseline took less than a millisecond.
    std::printf("answer_ratio=%.2f\n", bareMs > 0 ? double(scanMs) / double(bareMs) : 0.0);
    if (!allMatched)
        std::printf("error: a round did not match every file\n");
    // The figures are printed in either case; only the exit code and the error line tell whether
    // all rounds matched.
    return allMatched ? 0 : 1;
}
