// A whole location scan against a bare MediaInfoLib loop (open, the same reads, close) over the
// same files. Prints both times and, last, scan_ratio=<scan time / bare loop time>.

#include "bench/support/ScanToEnd.h"
#include "core/CatalogModel.h"
#include "mediaread/QRVMediaInfoWrapper.h"
#include "platform/UserDefaults.h"
#include "resources/Resources.h"
#include "store/Context.h"
#include "store/Coordinator.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QUrl>

#include <cstdio>

using testsupport::MediaFixtures;

namespace {

constexpr int kFiles = 200;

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
    testsupport::FakeHttpServer tmdb; // every search answers 404: no title, no real network
    // Set before the scan starts, so that title lookups using this setting go to the local server
    // from the first file on.
    UserDefaults::standard()->setObject(QStringLiteral("tmdbApiHost"), tmdb.baseUrl().toString());

    const QString root = home.filePath(QStringLiteral("Bench"));
    QDir().mkpath(root);
    QStringList urls;
    for (int i = 0; i < kFiles; ++i) {
        // The files differ in name: i = 7 gives "Film 0007.mkv", so the scan meets 200 separate
        // paths.
        const QString path = MediaFixtures::copy(
            MediaFixtures::Mkv, root, QStringLiteral("Film %1.mkv").arg(i, 4, 10, QLatin1Char('0')));
        urls << QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    }

    QElapsedTimer bare;
    bare.start();
    // Summing what the reads return, and printing the sum at the end, keeps the compiler from
    // dropping them. A file that does not open adds nothing to it.
    qint64 checksum = 0;
    for (const QString &url : urls) {
        QRVMediaInfoSession media(url);
        if (!media.isOpen())
            continue;
        QRVMediaInfoWrapper &w = media.wrapper();
        checksum += w.generalAudioCount() + w.videoWidth() + w.generalDuration();
        for (int a = 0; a < w.generalAudioCount(); ++a)
            checksum += w.audioFormat(a).size() + w.audioChannels__String(a).size();
    }
    // Taken before the store is opened, so the bare time holds no database work.
    const double bareMs = bare.nsecsElapsed() / 1e6;

    store::Coordinator coordinator(catalogModel());
    if (!coordinator.addStore(home.filePath(QStringLiteral("bench.db3"))))
        return 1;
    store::Context main(store::Context::MainQueue, &coordinator);
    // Gives -1.0 when the scan has not ended within the default ten minutes; the ratio then comes
    // out negative and the exit code is 1.
    const double scanMs = bench::scanToEnd(&main, root);

    std::printf("files=%d checksum=%lld\n", kFiles, static_cast<long long>(checksum));
    std::printf("bare_mediainfo_ms=%.1f\n", bareMs);
    std::printf("scan_ms=%.1f\n", scanMs);
    // A scan of 3000 ms over a bare loop of 1500 ms prints 2.00. The 0.0 avoids a division by
    // zero.
    std::printf("scan_ratio=%.2f\n", bareMs > 0 ? scanMs / bareMs : 0.0);
    return scanMs >= 0 ? 0 : 1;
}
