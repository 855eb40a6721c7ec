// A location scan with TMDb matching (half movies, half episodes) against a fake TMDb without
// delays, measured against the irreducible work over the same files: MediaInfoLib open, the same
// reads and close of each file, plus the same HTTP requests sent one after another, storing
// nothing. Each side counts its best of three rounds. Prints both times, the peak resident memory
// after the first scan and, last, scan_ratio=<scan time / baseline time>.

#include "bench/support/PeakMemory.h"
#include "bench/support/ScanToEnd.h"
#include "bench/support/TmdbScanFolder.h"
#include "core/CatalogModel.h"
#include "core/File.h"
#include "mediaread/QRVMediaInfoWrapper.h"
#include "platform/UrlSession.h"
#include "platform/UserDefaults.h"
#include "resources/Resources.h"
#include "store/Context.h"
#include "store/Coordinator.h"
#include "tests/support/TempHome.h"
#include "tmdb/QRVCommonTMDb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QUrl>

#include <cstdio>

using testsupport::FakeHttpServer;
using testsupport::MediaFixtures;
using testsupport::RecordedRequest;

namespace {

constexpr int kRounds = 3;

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
    bench::addTmdb(tmdb);
    UserDefaults::standard()->setBool(QStringLiteral("omitAVFoundation"), true);

    const QString root = home.filePath(QStringLiteral("Bench"));
    const QStringList urls = bench::makeTmdbScanFolder(root);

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
        QRVCommon::TMDb::setLastTVShowSearchResult(QJsonObject(), QString());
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
