// A location scan with TMDb matching (half movies, half episodes) against a fake TMDb without
// delays, measured against the irreducible work over the same files: MediaInfoLib open, the same
// reads and close of each file, plus the same HTTP requests sent one after another, storing
// nothing. Each side counts its best of three rounds. Prints both times, the peak resident memory
// after the first scan and, last, scan_ratio=<scan time / baseline time>.

#include "bench/support/PeakMemory.h"
#include "bench/support/ScanToEnd.h"
#include "core/CatalogModel.h"
#include "core/File.h"
#include "platform/UrlSession.h"
#include "platform/UserDefaults.h"
#include "resources/Resources.h"
#include "scanning/QRVMediaInfoWrapper.h"
#include "store/Context.h"
#include "store/Coordinator.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/TempHome.h"
#include "tmdb/QRVCommonTMDb.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

#include <cstdio>

using testsupport::FakeHttpServer;
using testsupport::HttpAnswer;
using testsupport::MediaFixtures;
using testsupport::RecordedRequest;

namespace {

constexpr int kMovies = 150;
constexpr int kShows = 10;
constexpr int kSeasons = 3;
constexpr int kEpisodes = 5; // 10 x 3 x 5 = 150 episode files
constexpr int kRounds = 3;
const testsupport::HttpHeaders kHeaders{{"X-RateLimit-Remaining", "1000"}};

QJsonArray people(int base, int count, const QString &key, const QStringList &values)
{
    QJsonArray out;
    for (int i = 0; i < count; ++i) {
        QJsonObject o{{"id", base + i},
                      {"name", QStringLiteral("Person %1").arg(base + i)},
                      {"profile_path", QStringLiteral("/p%1.jpg").arg(base + i)},
                      {"credit_id", QStringLiteral("c%1").arg(base + i)},
                      {key, values.at(i % values.size())}};
        if (key == QLatin1String("character"))
            o.insert("order", i);
        out.append(o);
    }
    return out;
}

int numberIn(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("(\\d+)"));
    const auto m = digits.match(text);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

void addTmdb(FakeHttpServer &tmdb)
{
    const QStringList jobs{QStringLiteral("Director"), QStringLiteral("Writer"), QStringLiteral("Producer"),
                           QStringLiteral("Editor")};
    tmdb.addHandler("GET", QStringLiteral("/3/search/movie"), [](const RecordedRequest &r) {
        const int n = numberIn(r.queryValue("query"));
        return HttpAnswer::json(
            QJsonObject{{"page", 1},
                        {"results", QJsonArray{QJsonObject{{"id", 10000 + n},
                                                           {"title", r.queryValue("query")},
                                                           {"poster_path", QStringLiteral("/m%1.jpg").arg(n)},
                                                           {"release_date", "2001-05-04"},
                                                           {"vote_average", 7.1},
                                                           {"vote_count", 1000}}}}},
            200, kHeaders);
    });
    tmdb.addHandler("GET", QStringLiteral("/3/movie/*"), [jobs](const RecordedRequest &r) {
        const int id = numberIn(r.path.mid(9));
        return HttpAnswer::json(
            QJsonObject{
                {"id", id},
                {"title", QStringLiteral("Film %1").arg(id)},
                {"runtime", 120},
                {"budget", 1000000},
                {"imdb_id", QStringLiteral("tt%1").arg(id)},
                {"genres", QJsonArray{QJsonObject{{"id", 18 + id % 5}, {"name", "Genre"}}}},
                {"production_companies", QJsonArray{QJsonObject{{"id", id % 20}, {"name", "Studio"}}}},
                {"production_countries", QJsonArray{QJsonObject{{"iso_3166_1", "US"}, {"name", "USA"}}}},
                {"spoken_languages", QJsonArray{QJsonObject{{"iso_639_1", "en"}, {"name", "English"}}}},
                {"credits", QJsonObject{{"cast", people(id * 100, 15, "character", {"Role"})},
                                        {"crew", people(id * 100 + 50, 8, "job", jobs)}}}},
            200, kHeaders);
    });
    tmdb.addHandler("GET", QStringLiteral("/3/search/tv"), [](const RecordedRequest &r) {
        const int n = numberIn(r.queryValue("query"));
        return HttpAnswer::json(
            QJsonObject{{"page", 1},
                        {"results", QJsonArray{QJsonObject{{"id", 500 + n},
                                                           {"name", r.queryValue("query")},
                                                           {"poster_path", "/show.jpg"}}}}},
            200, kHeaders);
    });
    tmdb.addHandler("GET", QStringLiteral("/3/tv/*"), [](const RecordedRequest &r) {
        const int id = numberIn(r.path.mid(7));
        return HttpAnswer::json(
            QJsonObject{{"id", id},
                        {"name", QStringLiteral("Show %1").arg(id)},
                        {"external_ids", QJsonObject{{"imdb_id", "tt1"}, {"tvdb_id", id}}},
                        {"genres", QJsonArray{QJsonObject{{"id", 18}, {"name", "Drama"}}}},
                        {"production_companies", QJsonArray{QJsonObject{{"id", 7}, {"name", "TV"}}}},
                        {"episode_run_time", QJsonArray{45}},
                        {"origin_country", QJsonArray{"US"}}},
            200, kHeaders);
    });
    tmdb.addHandler("GET", QStringLiteral("/3/tv/*/season/*"), [jobs](const RecordedRequest &r) {
        const QStringList parts = r.path.split(u'/');
        const int show = parts.value(3).toInt();
        const int season = parts.value(5).toInt();
        const int seasonId = show * 100 + season;
        QJsonArray episodes;
        for (int e = 1; e <= kEpisodes; ++e)
            episodes.append(
                QJsonObject{{"id", seasonId * 100 + e},
                            {"episode_number", e},
                            {"name", QStringLiteral("Episode %1").arg(e)},
                            {"still_path", QStringLiteral("/e%1.jpg").arg(seasonId * 100 + e)},
                            {"guest_stars", people(900000 + seasonId * 10, 3, "character", {"Guest"})},
                            {"crew", people(800000 + seasonId * 10 + e, 3, "job", jobs)}});
        return HttpAnswer::json(
            QJsonObject{
                {"id", seasonId},
                {"name", QStringLiteral("Season %1").arg(season)},
                {"credits", QJsonObject{{"cast", people(700000 + show * 20, 10, "character", {"Lead"})},
                                        {"crew", people(600000 + show * 20, 4, "job", jobs)}}},
                {"episodes", episodes}},
            200, kHeaders);
    });
}

// The reads the scan makes of one file, values dropped.
qint64 readAll(QRVMediaInfoWrapper &w)
{
    qint64 sum = w.generalAudioCount() + w.generalDuration() + w.generalStreamSize() + w.videoHeight() +
                 w.videoWidth() + w.videoStreamSize() + w.videoMultiView_Count();
    const QString texts[] = {w.generalEncoded_Date().toString(),
                             w.generalEncoded_Library(),
                             w.generalEncodedBy(),
                             w.generalFormat(),
                             w.generalFormat_Version(),
                             w.generalOverallBitRate__String(),
                             w.generalOverallBitRate_Mode(),
                             w.generalText_Language_List(),
                             w.generalVideo_Format_List(),
                             w.videoBitDepth__String(),
                             w.videoBitRate__String(),
                             w.videoDisplayAspectRatio__String(),
                             w.videoFormat(),
                             w.videoFrameRate__String(),
                             w.videoLanguage(),
                             w.videoMultiView_Layout(),
                             w.generalEncoded_Application()};
    for (const QString &t : texts)
        sum += t.size();
    for (int a = 0; a < w.generalAudioCount(); ++a) {
        sum += w.audioBitDepth__String(a).size() + w.audioBitRate_Mode(a).size() +
               w.audioBitRate__String(a).size() + w.audioChannels__String(a).size() + w.audioCodec(a).size() +
               w.audioFormat(a).size() + w.audioFormat_Profile(a).size() + w.audioID(a) +
               w.audioLanguage__String(a).size() + w.audioSamplingRate__String(a).size();
    }
    return sum;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    testsupport::TempHome home;
    resources::init();
    if (!MediaFixtures::ffmpegAvailable()) {
        std::printf("ffmpeg missing\n");
        return 1;
    }
    FakeHttpServer tmdb;
    addTmdb(tmdb);
    UserDefaults::standard()->setObject(QStringLiteral("tmdbApiHost"), tmdb.baseUrl().toString());
    UserDefaults::standard()->setObject(QStringLiteral("tmdbImageHost"), tmdb.baseUrl().toString());
    UserDefaults::standard()->setBool(QStringLiteral("omitAVFoundation"), true);

    const QString root = home.filePath(QStringLiteral("Bench"));
    QDir().mkpath(root);
    const MediaFixtures::Kind kinds[] = {MediaFixtures::Mkv, MediaFixtures::Mp4, MediaFixtures::Mov};
    const char *extensions[] = {"mkv", "mp4", "mov"};
    QStringList urls;
    for (int i = 0; i < kMovies; ++i) {
        const int k = i % 3;
        const QString name =
            QStringLiteral("Movie %1 (2001).%2").arg(i, 3, 10, QLatin1Char('0')).arg(extensions[k]);
        urls << QUrl::fromLocalFile(MediaFixtures::copy(kinds[k], root, name)).toString(QUrl::FullyEncoded);
    }
    int n = 0;
    for (int s = 1; s <= kShows; ++s)
        for (int season = 1; season <= kSeasons; ++season)
            for (int e = 1; e <= kEpisodes; ++e, ++n) {
                const int k = n % 3;
                const QString name = QStringLiteral("Series %1.S%2E%3.%4")
                                         .arg(s)
                                         .arg(season, 2, 10, QLatin1Char('0'))
                                         .arg(e, 2, 10, QLatin1Char('0'))
                                         .arg(extensions[k]);
                urls << QUrl::fromLocalFile(MediaFixtures::copy(kinds[k], root, name))
                            .toString(QUrl::FullyEncoded);
            }

    // Warm the page cache so that neither side pays for the first read.
    qint64 checksum = 0;
    for (const QString &url : urls) {
        QRVMediaInfoSession media(url);
        if (media.isOpen())
            checksum += media.wrapper().generalAudioCount();
    }

    // Each side runs kRounds times (the scan on a fresh store each time) and counts its best
    // round, so a load spike on the machine does not decide the ratio.
    qint64 scanMs = -1;
    qint64 peakKb = -1;
    bool allMatched = true;
    QList<RecordedRequest> requests;
    for (int round = 0; round < kRounds; ++round) {
        const int before = tmdb.requestCount();
        store::Coordinator coordinator(catalogModel());
        if (!coordinator.addStore(home.filePath(QStringLiteral("bench-%1.db3").arg(round))))
            return 1;
        store::Context main(store::Context::MainQueue, &coordinator);
        const double roundMs = bench::scanToEnd(&main, root);
        const bool done = roundMs >= 0;
        const qint64 ms = qint64(roundMs);
        if (done)
            scanMs = scanMs < 0 ? ms : qMin(scanMs, ms);
        if (round == 0) {
            peakKb = bench::peakResidentKb();
            requests = tmdb.requests().mid(before);
        }
        store::FetchRequest matched(File::entityName());
        matched.predicate = store::Predicate::format(QStringLiteral("file_movie != nil"));
        allMatched = allMatched && done && main.countForFetchRequest(matched) == urls.size();
        // Every show search of the next round goes out again, as in this one.
        QRVCommon::setLastTVShowSearchResult(QJsonObject(), QString());
    }

    // Baseline: the same file reads and the same requests, one after another.
    UrlSession session;
    qint64 bareMs = -1, mediaMs = -1;
    qint64 bytes = 0;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer bare;
        bare.start();
        for (const QString &url : urls) {
            QRVMediaInfoSession media(url);
            if (media.isOpen())
                checksum += readAll(media.wrapper());
        }
        const qint64 roundMediaMs = bare.elapsed();
        bytes = 0;
        for (const RecordedRequest &r : requests) {
            UrlRequest request;
            request.url = QUrl(tmdb.baseUrl().toString() + QString::fromLatin1(r.target), QUrl::StrictMode);
            bytes += session.sendAndWait(request).body.size();
        }
        const qint64 ms = bare.elapsed();
        if (bareMs < 0 || ms < bareMs) {
            bareMs = ms;
            mediaMs = roundMediaMs;
        }
    }

    std::printf("files=%lld requests=%lld bytes=%lld checksum=%lld rounds=%d\n",
                static_cast<long long>(urls.size()), static_cast<long long>(requests.size()),
                static_cast<long long>(bytes), static_cast<long long>(checksum), kRounds);
    std::printf("baseline_ms=%lld (mediainfo %lld, http %lld)\n", static_cast<long long>(bareMs),
                static_cast<long long>(mediaMs), static_cast<long long>(bareMs - mediaMs));
    std::printf("scan_ms=%lld\n", static_cast<long long>(scanMs));
    std::printf("scan_peak_rss_kb=%lld\n", static_cast<long long>(peakKb));
    std::printf("scan_ratio=%.2f\n", bareMs > 0 ? double(scanMs) / double(bareMs) : 0.0);
    if (!allMatched)
        std::printf("error: a round did not match every file\n");
    return allMatched ? 0 : 1;
}
