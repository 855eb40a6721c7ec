// A location scan with TMDb matching (300 files: 150 films, 150 episodes) into a catalog of 5,000
// films and 2,000 episodes, with the main window of the program's own views launched over it: on
// screen showing the Movies view, on screen showing the TV Shows view, and hidden (the baseline:
// the same scan, merges and change feed, while nothing on screen refetches). The three sides run in
// turns, each on a fresh copy of the catalog, for five rounds; each counts its medians. Prints per
// side the scan's wall time, the GUI thread's busy (CPU) time during the scan, the longest gap
// between the ticks of a 10 ms timer on the GUI thread, the view's refetches and the sidebar's
// rebuilds; then gui_busy_share=<the larger GUI busy time on screen / that side's scan time> and,
// last, scan_window_ratio=<the larger scan time on screen / the hidden scan time>.
//
// The window on screen fills during the scan, but it must neither hold the GUI thread nor slow the
// scan much: the bars are a GUI busy share of 0.25 (each view reads off the GUI thread and, during
// the scan, about twice a second) and a ratio of 1.35 (on a loaded machine the GUI thread's work
// takes cores from the scan's threads).

#include "bench/support/TmdbScanFolder.h"
#include "bench/support/WindowBench.h"
#include "core/CatalogModel.h"
#include "core/File.h"
#include "core/QRVCatalogStore.h"
#include "mainwindow/QRVAppDelegate.h"
#include "mainwindow/QRVMainFormController.h"
#include "mainwindow/QRVScanProgress.h"
#include "mainwindow/QRVSidebarCells.h"
#include "mainwindow/QRVToolbarWindow.h"
#include "platform/OperationQueue.h"
#include "platform/UserDefaults.h"
#include "resources/Resources.h"
#include "scanning/MediaReader.h"
#include "scanning/QRVScan.h"
#include "store/Context.h"
#include "store/Coordinator.h"
#include "tests/support/TempHome.h"
#include "tests/support/catalog/CatalogBuilder.h"
#include "tests/support/window/MainWindowFixture.h"
#include "tmdb/QRVCommonTMDb.h"
#include "views/controls/QRVPosterQueue.h"
#include "views/movies/QRVMovieViewController.h"
#include "views/tvshows/QRVShowViewController.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>

using testsupport::MediaFixtures;

namespace {

constexpr int kFilms = 5000;
constexpr int kShows = 100;
constexpr int kSeasons = 2;
constexpr int kEpisodes = 10; // 100 x 2 x 10 = 2,000 episodes
constexpr int kRounds = 5;
constexpr int kHeartbeatMs = 10;

enum Side { Hidden, Movies, TVShows, kSides };
const char *const kSideNames[] = {"hidden", "movies", "tvshows"};

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Films, each with a file in one location, and shows of seasons of episodes, each with a file.
bool buildCatalog(const QString &path)
{
    store::Coordinator coordinator(catalogModel());
    if (!coordinator.addStore(path))
        return false;
    store::Context context(store::Context::MainQueue, &coordinator);
    testsupport::CatalogBuilder b(&context);
    Location *location = b.location(QStringLiteral("Library"));
    QList<Genre *> genres;
    for (int g = 0; g < 20; ++g)
        genres << b.genre(QStringLiteral("Genre %1").arg(g), QString::number(g + 1));
    for (int i = 0; i < kFilms; ++i) {
        Movie *m = b.movie(QStringLiteral("Title %1").arg(i, 4, 10, QLatin1Char('0')));
        m->setRating((i % 90) / 10.0 + 1);
        m->setReleased(QDateTime(QDate(1950 + i % 70, 1 + i % 12, 1 + i % 28), QTime(12, 0), Qt::UTC));
        m->addMovie_genresObject(genres[i % genres.size()]);
        b.file(QStringLiteral("Title %1.mkv").arg(i), m, location);
    }
    for (int s = 0; s < kShows; ++s) {
        Show *show = b.show(QStringLiteral("Show %1").arg(s, 3, 10, QLatin1Char('0')));
        for (int n = 1; n <= kSeasons; ++n) {
            Season *season = b.season(show, n);
            for (int e = 1; e <= kEpisodes; ++e)
                b.file(QStringLiteral("Show %1 S%2E%3.mkv").arg(s).arg(n).arg(e),
                       b.episode(season, e, QStringLiteral("Episode %1").arg(e)), location);
        }
    }
    return context.save();
}

struct Run {
    double scanMs = -1;
    double busyMs = 0;
    double longestGapMs = 0;
    int refetches = 0;
    int sidebarRebuilds = 0;
    bool matched = false;
};

// Launches the window over a copy of the catalog, shows `side`, scans `folder` into it and
// measures until the scan has ended.
Run scanWith(Side side, const QString &catalog, const QString &folder, int files)
{
    Run run;
    if (!bench::placeCatalog(catalog))
        return run;
    testsupport::MainWindowFixture window(nullptr);
    window.fakePowerAndBadge();
    QRVAppDelegate *app = window.launch(nullptr);
    if (!app) {
        std::printf("error: the window did not launch\n");
        return run;
    }
    QRVMainFormController *c = window.controller();
    c->window()->resize(1400, 900);
    if (side == TVShows)
        c->showShows();
    else
        c->showMovies();
    if (side == Hidden)
        c->window()->hide();
    QRVContentView *shown = c->currentContentView();
    const auto refetches = [shown] {
        if (auto *movies = dynamic_cast<QRVMovieViewController *>(shown))
            return movies->fetchCount();
        if (auto *shows = dynamic_cast<QRVShowViewController *>(shown))
            return shows->fetchCount();
        return -1;
    };
    if (refetches() < 0) {
        std::printf("error: the window does not show its own view\n");
        return run;
    }
    // Let the launch's fetches and paints settle.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const int fetchesBefore = refetches();
    auto *outline = c->window()->findChild<QRVOutlineView *>();
    if (!outline) {
        std::printf("error: the window has no sidebar\n");
        return run;
    }
    QObject::connect(outline->model(), &QAbstractItemModel::modelReset, [&run] { ++run.sidebarRebuilds; });

    QRVScan scan(app->managedObjectContext());
    scan.setProgressInterval(10);
    scan.setDelegate(c->scanProgress());
    QEventLoop loop;
    QObject::connect(c->scanProgress(), &QRVScanProgress::scanCompleted, &loop, &QEventLoop::quit);
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    QElapsedTimer lastBeat;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        run.longestGapMs = std::max(run.longestGapMs, lastBeat.nsecsElapsed() / 1e6);
        lastBeat.restart();
    });

    QElapsedTimer wall;
    wall.start();
    const double cpuBefore = threadCpuMs();
    lastBeat.start();
    heartbeat.start(kHeartbeatMs);
    scan.addLocationWithURL(folder);
    loop.exec();
    heartbeat.stop();
    const bool ended = !scan.queue()->operationCount();
    run.busyMs = threadCpuMs() - cpuBefore;
    run.scanMs = ended ? wall.nsecsElapsed() / 1e6 : -1;
    run.refetches = refetches() - fetchesBefore;
    scan.setDelegate(nullptr);
    QObject::disconnect(outline->model(), &QAbstractItemModel::modelReset, nullptr, nullptr);

    store::FetchRequest matched(File::entityName());
    matched.predicate = store::Predicate::format(QStringLiteral("file_movie != nil"));
    run.matched = ended && app->managedObjectContext()->countForFetchRequest(matched) ==
                               kFilms + kShows * kSeasons * kEpisodes + files;
    // Every show search of the next round goes out again, as in this one.
    QRVCommon::TMDb::setLastTVShowSearchResult(QJsonObject(), QString());
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    bench::offscreenUnlessAsked();
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    testsupport::TempHome home;
    resources::init();
    if (!MediaFixtures::ffmpegAvailable()) {
        std::printf("ffmpeg missing\n");
        return 1;
    }
    testsupport::FakeHttpServer tmdb;
    bench::addTmdb(tmdb);
    UserDefaults::standard()->setBool(QStringLiteral("omitAVFoundation"), true);
    MediaReader::setProgramPath(QStringLiteral(CINETROVE_MEDIAREADER_BUILD_PATH));
    testsupport::MainWindowFixture::setVersion(QStringLiteral("1.0.0")); // What's New seen
    // No network for posters: missing ones are queued, never fetched.
    QRVPosterQueue::setDefaultFactory([](const QString &, int) { return std::shared_ptr<Operation>(); });

    const QString folder = home.filePath(QStringLiteral("Bench"));
    const int files = int(bench::makeTmdbScanFolder(folder).size());
    const QString catalog = home.filePath(QStringLiteral("catalog.db3"));
    QElapsedTimer made;
    made.start();
    if (!buildCatalog(catalog)) {
        std::printf("error: the catalog could not be made\n");
        return 1;
    }
    std::printf("catalog: %d films, %d episodes made in %lld ms; scan: %d files\n", kFilms,
                kShows * kSeasons * kEpisodes, made.elapsed(), files);

    QList<double> scanMs[kSides], busyMs[kSides], gapMs[kSides], refetches[kSides], rebuilds[kSides];
    bool allMatched = true;
    for (int round = 0; round < kRounds; ++round)
        for (int side = 0; side < kSides; ++side) {
            const Run run = scanWith(Side(side), catalog, folder, files);
            allMatched = allMatched && run.matched;
            scanMs[side] << run.scanMs;
            busyMs[side] << run.busyMs;
            gapMs[side] << run.longestGapMs;
            refetches[side] << run.refetches;
            rebuilds[side] << run.sidebarRebuilds;
            std::printf("round %d %s: scan_ms=%.0f gui_busy_ms=%.0f longest_gap_ms=%.0f refetches=%d "
                        "sidebar_rebuilds=%d\n",
                        round, kSideNames[side], run.scanMs, run.busyMs, run.longestGapMs, run.refetches,
                        run.sidebarRebuilds);
            std::fflush(stdout);
        }

    double worst = 0;
    double longestGap = 0;
    double busyShare = 0;
    const double hidden = median(scanMs[Hidden]);
    for (int side = 0; side < kSides; ++side) {
        std::printf(
            "%s: scan_ms=%.0f gui_busy_ms=%.0f longest_gap_ms=%.0f refetches=%.0f sidebar_rebuilds=%.0f "
            "(medians of %d)\n",
            kSideNames[side], median(scanMs[side]), median(busyMs[side]), median(gapMs[side]),
            median(refetches[side]), median(rebuilds[side]), kRounds);
        if (side != Hidden) {
            worst = std::max(worst, median(scanMs[side]));
            if (median(scanMs[side]) > 0)
                busyShare = std::max(busyShare, median(busyMs[side]) / median(scanMs[side]));
            longestGap = std::max(longestGap, median(gapMs[side]));
            std::printf("%s_gui_busy_ratio=%.2f\n", kSideNames[side],
                        median(busyMs[Hidden]) > 0 ? median(busyMs[side]) / median(busyMs[Hidden]) : 0.0);
        }
    }
    std::printf("longest_gap_on_screen_ms=%.0f\n", longestGap);
    std::printf("gui_busy_share=%.2f\n", busyShare);
    std::printf("scan_window_ratio=%.2f\n", hidden > 0 ? worst / hidden : 0.0);
    if (!allMatched)
        std::printf("error: a round did not match every file\n");
    return allMatched ? 0 : 1;
}
