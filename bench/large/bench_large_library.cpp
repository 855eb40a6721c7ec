// A large library with the main window on screen (the program's own views): a catalog of 100,000
// files (20,000 films in 200 folders; 400 shows of 8 seasons of 25 episodes), with their people,
// companies and genres, each file a real empty file in the location's folder. A GUI-thread
// heartbeat (a timer every 10 ms) measures stalls: a stall is the time a tick came later than
// expected. The catalog is made once, in a process of its own, and copied for each phase:
//
//  1. The launch (the window opens on the Movies view), then a scan of 1,000 new files (400 films,
//     600 episodes) against a fake TMDb that answers at once, then a visit of every other view:
//     its first open, a key typed in its search and the search cleared, then a global filter
//     choice (Unwatched Files, then All Files), a sort of the Files view by its Title column and
//     the Movies view's search; then, with the library's location, a genre and a country selected
//     in the sidebar in turn, the Files, Movies, TV Shows, Studios, Crew and Cast views opened;
//     then the Files and Cast lists scrolled from top to bottom (the resident memory after each is
//     printed).
//  2. The clean-up, in a session that first opens every view, makes each global filter choice in
//     each (All Files last) and scrolls the Files and Cast lists from top to bottom (the resident
//     memory after each is printed): 10,000 of the catalog's files deleted from disk, then the
//     location rescanned; the stalls from the end of its queue to the window at rest after the
//     clean-up. The catalog must then hold exactly the other 90,000 files and their titles.
//  3. The quit: a process of this program's own (the application delegate, its window over the
//     catalog, the scan controller and the end signals wired as the program does) scans a folder
//     of 100,000 empty media files; once its queue holds them it gets SIGTERM, which takes the
//     Quit path. Measured from here: until its window hides and until it has ended; the catalog
//     must then pass its integrity check and hold what it held before, plus what the scan saved.
//
// Prints per phase and per view, then, one per line at its end, each figure with its goal:
//   longest_stall_ms=  the longest stall through the scan of 1,000 files        (goal <= 150)
//   stall_share=       the share of that scan's time spent in stalls over 50 ms  (goal <= 0.02)
//   cleanup_stall_ms=  the longest stall of the clean-up                         (goal <= 150)
//   quit_ms=           from SIGTERM with 100,000 operations queued to the end    (goal <= 2000)
//   quit_hide_ms=      from SIGTERM until the window is hidden                   (goal <= 200)
//   view_stall_ms=     the longest stall of a view's first open (the Movies view's from the
//                      window on screen at launch), a key in each search, a global filter
//                      choice, a sidebar row's choice and a view opened with it  (goal <= 150)
//   sidebar_view_stall_ms= the longest stall of a sidebar row's choice (a location, a genre, a
//                      country) and of each view opened with it                  (goal <= 100)
//   peak_rss_mb=       the peak resident memory through the launch, the scan, the visit of every
//                      view, the Files view's sort by Title, the lists scrolled, and the clean-up
//                      after every view and each global filter choice in each  (goal <= 600)
// and exits 0 whether or not the goals are met (1 only when a phase could not run at all).
// The scan's stalls are counted from its start until 2.5 s after its end, while the counts and the
// view follow it.
//
//   bench_large_library [scan] [cleanup] [quit]   (the phases to run; every one unless named)

#include "bench/support/PeakMemory.h"
#include "bench/support/TmdbScanFolder.h"
#include "bench/support/WindowBench.h"
#include "core/CatalogModel.h"
#include "core/Entities.h"
#include "core/QRVCatalogStore.h"
#include "mainwindow/QRVAppDelegate.h"
#include "mainwindow/QRVMainFormController.h"
#include "mainwindow/QRVMainSidebar.h"
#include "mainwindow/QRVPopoverMenu.h"
#include "mainwindow/QRVScanControl.h"
#include "mainwindow/QRVScanProgress.h"
#include "mainwindow/QRVSidebarItem.h"
#include "mainwindow/QRVToolbarWindow.h"
#include "platform/AllocatorArenas.h"
#include "platform/NetworkMonitor.h"
#include "platform/TerminationSignals.h"
#include "platform/UserDefaults.h"
#include "resources/Resources.h"
#include "scanning/MediaReader.h"
#include "scanning/QRVScan.h"
#include "store/Context.h"
#include "store/Coordinator.h"
#include "store/StoreFile.h"
#include "tests/support/ScriptedPresenters.h"
#include "tests/support/TempHome.h"
#include "tests/support/catalog/LibraryBuilder.h"
#include "tests/support/window/MainWindowFakes.h"
#include "tests/support/window/MainWindowFixture.h"
#include "views/controls/QRVPosterQueue.h"
#include "views/files/QRVFileTableModel.h"
#include "views/files/QRVFileViewController.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>

#include <signal.h>

using testsupport::MediaFixtures;

namespace {

constexpr int kFilms = 20000;
constexpr int kFilmFolders = 200;
constexpr int kShows = 400;
constexpr int kSeasons = 8;
constexpr int kEpisodes = 25;                                  // 400 x 8 x 25 = 80,000 episodes
constexpr int kFiles = kFilms + kShows * kSeasons * kEpisodes; // 100,000
constexpr int kPeople = 30000;
constexpr int kCompanies = 200;
constexpr int kGenres = 20;
constexpr int kCountries = 10;
constexpr int kNewFilms = 400; // the scan of 1,000 new files: 400 films ...
constexpr int kNewShows = 40;  // ... and 40 shows of 3 seasons of 5 episodes
constexpr int kRemoved = 10000;
constexpr int kQuitFiles = 100000;
constexpr int kHeartbeatMs = 10;
constexpr int kSettleMs = 2500; // how long each step of the visit is watched
constexpr double kLongStallMs = 50;

// The goals.
constexpr double kStallGoalMs = 150;
constexpr double kStallShareGoal = 0.02;
constexpr double kQuitGoalMs = 2000;
constexpr double kQuitHideGoalMs = 200;
constexpr double kPeakRssGoalMb = 600;
constexpr double kSidebarViewGoalMs = 100;

double monotonicMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Serves events until `done` holds; false when `timeoutMs` passed first.
bool runUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        runFor(20);
    }
    return true;
}

// ---- The library

testsupport::LibraryShape libraryShape()
{
    testsupport::LibraryShape shape;
    shape.films = kFilms;
    shape.filmFolders = kFilmFolders;
    shape.shows = kShows;
    shape.seasons = kSeasons;
    shape.episodes = kEpisodes;
    shape.people = kPeople;
    shape.companies = kCompanies;
    shape.genres = kGenres;
    shape.countries = kCountries;
    return shape;
}

// The files the clean-up phase deletes: every tenth (2,000 films, 8,000 episodes; every season
// keeps most of its episodes).
bool removedInCleanup(int index)
{
    return index % 10 == 3;
}

// The library's files and its catalog, made in a process of its own so that its memory is not
// this one's.
int buildLibrary(const QString &catalog, const QString &folder)
{
    const testsupport::LibraryBuilder library(libraryShape());
    if (!library.writeFiles(folder)) {
        std::printf("error: the library's files could not be written\n");
        return 1;
    }
    store::Coordinator coordinator(catalogModel());
    if (!coordinator.addStore(catalog))
        return 1;
    QString error;
    if (!library.buildCatalog(&coordinator, folder, &error)) {
        std::printf("error: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}

// ---- What a catalog holds

struct Counts {
    int files = -1, titles = -1, seasons = -1, shows = -1, people = -1, locations = -1;
    bool operator==(const Counts &) const = default;
};

int countOf(store::Context *context, const QString &entity, const QString &predicate = QString(),
            const QVariantList &args = {})
{
    store::FetchRequest request(entity);
    if (!predicate.isEmpty())
        request.predicate = store::Predicate::format(predicate, args);
    return context->countForFetchRequest(request);
}

Counts countsOf(store::Context *context)
{
    Counts c;
    c.files = countOf(context, File::entityName());
    c.titles = countOf(context, Movie::entityName());
    c.seasons = countOf(context, Season::entityName());
    c.shows = countOf(context, Show::entityName());
    c.people = countOf(context, Person::entityName());
    c.locations = countOf(context, Location::entityName());
    return c;
}

QString describe(const Counts &c)
{
    return QStringLiteral("files=%1 titles=%2 seasons=%3 shows=%4 people=%5 locations=%6")
        .arg(c.files)
        .arg(c.titles)
        .arg(c.seasons)
        .arg(c.shows)
        .arg(c.people)
        .arg(c.locations);
}

// The files of the location at `folder` (with a title when asked).
int filesIn(store::Context *context, const QString &folder, bool matchedOnly = false)
{
    store::FetchRequest request(Location::entityName());
    request.predicate = store::Predicate::format(QStringLiteral("path == %@"), {folder});
    const QList<Location *> locations = context->fetch<Location>(request);
    if (locations.size() != 1)
        return -1;
    const QVariant location = QVariant::fromValue<store::ManagedObject *>(locations.first());
    return countOf(context, File::entityName(),
                   matchedOnly ? QStringLiteral("file_location == %@ AND file_movie != nil")
                               : QStringLiteral("file_location == %@"),
                   {location});
}

// The shown list with the most rows below `view`; null when it shows none.
QAbstractItemView *longestList(QWidget *view)
{
    QAbstractItemView *longest = nullptr;
    for (QAbstractItemView *list :
         view ? view->findChildren<QAbstractItemView *>() : QList<QAbstractItemView *>())
        if (list->isVisible() && list->model() &&
            (!longest || list->model()->rowCount() > longest->model()->rowCount()))
            longest = list;
    return longest;
}

// Scrolls `list` from its top to its bottom a page at a time, painting each page; answers the rows.
int scrollThrough(QAbstractItemView *list)
{
    QScrollBar *bar = list->verticalScrollBar();
    bar->setValue(bar->minimum());
    for (int value = bar->minimum();; value += std::max(1, bar->pageStep())) {
        bar->setValue(std::min(value, bar->maximum()));
        list->viewport()->repaint();
        QCoreApplication::processEvents();
        if (value >= bar->maximum())
            break;
    }
    return list->model()->rowCount();
}

// The global filter's choices, in the order of its popover.
enum GlobalFilterChoice { WatchedFiles, PausedFiles, UnwatchedFiles, Watchlist, AllFiles };
constexpr int kGlobalFilterChoices = AllFiles + 1;

// Chooses `choice` in the global filter's popover as the user does: opens it, moves the highlight
// to the row with the arrow keys and takes it with Return.
void chooseGlobalFilter(QRVMainFormController *c, GlobalFilterChoice choice)
{
    QTest::mouseClick(c->filterButton(), Qt::LeftButton);
    QRVPopoverMenuViewController *menu = c->popoverMenuViewController();
    if (!menu || !menu->isShown()) {
        std::printf("error: the global filter's popover did not open\n");
        return;
    }
    for (int i = 0; i <= choice; ++i)
        QTest::keyClick(menu->menuView(), Qt::Key_Up); // the first press highlights the first row
    QTest::keyClick(menu->menuView(), Qt::Key_Return);
}

// ---- The heartbeat

// A timer on the GUI thread every 10 ms; each tick keeps when it came and how much later than
// expected (its stall).
class Heartbeat {
public:
    Heartbeat()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const double at = now();
            m_beats.push_back({at, std::max(0.0, at - m_last - kHeartbeatMs), m_busy ? m_busy() : false});
            m_last = at;
        });
        m_clock.start();
        m_last = now();
        m_timer.start(kHeartbeatMs);
    }
    double now() const { return m_clock.nsecsElapsed() / 1e6; }
    // Sampled at each tick (the scan queue's work, for the clean-up).
    void setBusyTest(std::function<bool()> busy) { m_busy = std::move(busy); }

    // The longest stall that ended after `from` (and began before `to`).
    double longestStall(double from, double to = 1e300) const
    {
        double longest = 0;
        for (const Beat &b : m_beats)
            if (b.at > from && b.at - b.stall < to)
                longest = std::max(longest, b.stall);
        return longest;
    }
    // The longest stall that began at `from` or later.
    double longestStallBegunAfter(double from) const
    {
        double longest = 0;
        for (const Beat &b : m_beats)
            if (b.at - b.stall >= from)
                longest = std::max(longest, b.stall);
        return longest;
    }
    // The time spent in stalls over `overMs` between `from` and `to`.
    double stalledMs(double from, double to, double overMs) const
    {
        double sum = 0;
        for (const Beat &b : m_beats)
            if (b.at > from && b.at - b.stall < to && b.stall > overMs)
                sum += b.stall;
        return sum;
    }
    // The time of the last tick before `before` at which the busy test held; -1 when none.
    double lastBusy(double before) const
    {
        double last = -1;
        for (const Beat &b : m_beats)
            if (b.busy && b.at < before)
                last = b.at;
        return last;
    }

private:
    struct Beat {
        double at;    // ms since the heartbeat began
        double stall; // how much later than expected it came
        bool busy;
    };
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_last = 0;
    std::function<bool()> m_busy;
    QList<Beat> m_beats;
};

// The window's scan progress as the scan's delegate, with the times of the clean-up's status and
// of the end.
class WatchedDelegate : public QRVScanDelegate {
public:
    WatchedDelegate(QRVScanDelegate *window, const Heartbeat &beat) : m_window(window), m_beat(beat) {}
    bool done = false;
    QRVScanEnd end = QRVScanEnd::Completed;
    double cleaningAt = -1;
    double completedAt = -1;

    void locationScanProgress(const QString &status) override
    {
        if (cleaningAt < 0 && status.startsWith(QLatin1String("Cleaning up")))
            cleaningAt = m_beat.now();
        m_window->locationScanProgress(status);
    }
    void locationScanProgressValue(double value) override { m_window->locationScanProgressValue(value); }
    void locationScanProgressMaxValue(double value) override
    {
        m_window->locationScanProgressMaxValue(value);
    }
    void locationFileScanStarted() override { m_window->locationFileScanStarted(); }
    void locationFileScanCompleted(QRVScanEnd how) override
    {
        m_window->locationFileScanCompleted(how);
        end = how;
        completedAt = m_beat.now();
        done = true;
    }

private:
    QRVScanDelegate *m_window;
    const Heartbeat &m_beat;
};

// ---- The window over a copy of the catalog

struct Session {
    std::unique_ptr<testsupport::MainWindowFixture> window;
    QRVAppDelegate *app = nullptr;
    QRVMainFormController *c = nullptr;
    double launchMs = 0;         // the launch call: the store opened and checked, the window made and shown
    double firstOpenStallMs = 0; // from the window on screen to the window at rest
};

// Launches the window (on the Movies view) over a fresh copy of the catalog and lets it come to
// rest. The launch call opens and checks the store before any window exists, then makes and shows
// the window; the Movies view's first open is what the window on screen does from then on.
bool launch(Session &session, const QString &catalog, const Heartbeat &beat)
{
    if (!bench::placeCatalog(catalog))
        return false;
    session.window = std::make_unique<testsupport::MainWindowFixture>(nullptr);
    session.window->fakePowerAndBadge();
    const double from = beat.now();
    session.app = session.window->launch(nullptr, false); // shown; its events not yet run
    if (!session.app) {
        std::printf("error: the window did not launch\n");
        return false;
    }
    const double shown = beat.now();
    session.launchMs = shown - from;
    session.c = session.window->controller();
    session.c->window()->resize(1400, 900);
    runFor(kSettleMs);
    session.firstOpenStallMs = beat.longestStallBegunAfter(shown);
    return true;
}

// ---- The views with a sidebar row selected

using Step = std::function<void(const QString &name, const std::function<void()> &action)>;
const QString kSidebarStep = QStringLiteral("sidebar_");

// The first row of the kind in the main sidebar; -1 when it shows none.
int firstRowOf(const QRVMainSidebar *sidebar, QRVSidebarItem::Kind kind)
{
    for (int row = 0; row < sidebar->rowCount(); ++row)
        if (const QRVSidebarItem *item = sidebar->itemAtRow(row); item && item->kind == kind)
            return row;
    return -1;
}

// A location (the library's, all its 100,000 files), a genre and a country selected in turn, each
// while the Cast view shows (the first while the Movies view does), then the Files, Movies, TV
// Shows, Studios, Crew and Cast views opened with it; at the end All Files and the Movies view
// again. Each a step of its own, named "sidebar_...". False when a row is missing.
bool visitWithSidebarRows(QRVMainFormController *c, const Step &step)
{
    QRVMainSidebar *sidebar = c->sidebar();
    std::printf("rss_mb=%.0f, peak so far %.0f (before the views with a sidebar row selected)\n",
                double(bench::residentKb()) / 1024.0, double(bench::peakResidentKb()) / 1024.0);
    const QList<std::pair<int, QString>> views{{QRVContentViewFiles, QStringLiteral("files")},
                                               {QRVContentViewMovies, QStringLiteral("movies")},
                                               {QRVContentViewTVShows, QStringLiteral("tvshows")},
                                               {QRVContentViewStudios, QStringLiteral("studios")},
                                               {QRVContentViewCrew, QStringLiteral("crew")},
                                               {QRVContentViewCast, QStringLiteral("cast")}};
    for (const auto &[kind, name] : {std::pair{QRVSidebarItem::Location, QStringLiteral("location")},
                                     std::pair{QRVSidebarItem::Genre, QStringLiteral("genre")},
                                     std::pair{QRVSidebarItem::Country, QStringLiteral("country")}}) {
        const int row = firstRowOf(sidebar, kind);
        if (row < 0) {
            std::printf("error: the sidebar shows no %s row\n", qPrintable(name));
            return false;
        }
        step(kSidebarStep + name + QStringLiteral("_select"), [&] { sidebar->selectRow(row); });
        for (const auto &[tag, view] : views) {
            step(kSidebarStep + name + u'_' + view, [&, tag = tag] { c->switchToView(tag); });
            // The rows the view lists once its read has landed: the step watched that read.
            std::printf("rows_%s_%s=%d\n", qPrintable(name), qPrintable(view),
                        c->currentContentView() ? c->currentContentView()->arrangedObjectCount() : -1);
        }
    }
    const int allFiles = sidebar->rowOf(QStringLiteral("filter:") + QRVSidebarFilters::AllFiles);
    step(kSidebarStep + QStringLiteral("all_files_select"), [&] { sidebar->selectRow(allFiles); });
    step(kSidebarStep + QStringLiteral("movies_return"), [&] { c->showMovies(); });
    std::printf("rss_mb=%.0f, peak so far %.0f (after the views with a sidebar row selected)\n",
                double(bench::residentKb()) / 1024.0, double(bench::peakResidentKb()) / 1024.0);
    return true;
}

// ---- Phase 1: the scan of 1,000 files, then every view

struct ViewFigure {
    QString name;
    double ms;
};

struct ScanAndViews {
    bool ran = false;
    double scanMs = -1;
    double longestStallMs = -1;
    double stallShare = -1;
    int matched = -1;
    QList<ViewFigure> views;
};

bool scrollFilesAndCast(QRVMainFormController *c);

ScanAndViews scanAndVisit(const QString &catalog, const QString &folder, int newFiles)
{
    ScanAndViews out;
    Heartbeat beat;
    Session s;
    if (!launch(s, catalog, beat))
        return out;
    std::printf("launch_ms=%.0f (the store opened and checked, the window made and shown)\n", s.launchMs);
    std::printf("view_movies_open_ms=%.0f (the window on screen opens on the Movies view)\n",
                s.firstOpenStallMs);
    out.views << ViewFigure{QStringLiteral("movies_open"), s.firstOpenStallMs};

    {
        QRVScan scan(s.app->managedObjectContext());
        WatchedDelegate watch(s.c->scanProgress(), beat);
        scan.setDelegate(&watch);
        scan.setParentWindow(s.c->window());
        const double from = beat.now();
        scan.addLocationWithURL(folder);
        if (!runUntil([&] { return watch.done; }, 20 * 60 * 1000)) {
            std::printf("error: the scan of %d files did not end\n", newFiles);
            return out;
        }
        const double ended = beat.now();
        runFor(kSettleMs); // the counts and the view follow the scan's end
        const double to = beat.now();
        out.scanMs = ended - from;
        out.longestStallMs = beat.longestStall(from, to);
        out.stallShare = beat.stalledMs(from, to, kLongStallMs) / (to - from);
        out.matched = filesIn(s.app->managedObjectContext(), QDir::cleanPath(folder), true);
        scan.setDelegate(nullptr);
    }
    runFor(200); // the scan's contexts go
    std::printf("scan: %d files in %.0f ms, %d matched; longest stall %.0f ms, stall share %.3f\n", newFiles,
                out.scanMs, out.matched, out.longestStallMs, out.stallShare);
    std::fflush(stdout);

    auto *search = s.c->window()->findChild<QLineEdit *>(QStringLiteral("searchField"));
    if (!search) {
        std::printf("error: the window has no search field\n");
        return out;
    }
    const auto step = [&](const QString &name, const std::function<void()> &action) {
        const double from = beat.now();
        action();
        runFor(kSettleMs);
        const double ms = beat.longestStall(from);
        out.views << ViewFigure{name, ms};
        std::printf("view_%s_ms=%.0f\n", qPrintable(name), ms);
        std::fflush(stdout);
    };
    const auto searchIn = [&](const QString &view) {
        step(view + QStringLiteral("_search_key"), [&] { QTest::keyClick(search, Qt::Key_E); });
        step(view + QStringLiteral("_search_clear"), [&] { QTest::keyClick(search, Qt::Key_Backspace); });
    };
    const QList<QPair<int, QString>> views{{QRVContentViewTVShows, QStringLiteral("tvshows")},
                                           {QRVContentViewCast, QStringLiteral("cast")},
                                           {QRVContentViewCrew, QStringLiteral("crew")},
                                           {QRVContentViewStudios, QStringLiteral("studios")},
                                           {QRVContentViewFiles, QStringLiteral("files")}};
    for (const auto &[tag, name] : views) {
        step(name + QStringLiteral("_open"), [&, tag = tag] { s.c->switchToView(tag); });
        searchIn(name);
    }
    // The global filter, chosen in its popover as the user does, with the Files view showing.
    step(QStringLiteral("filter_unwatched"), [&] { chooseGlobalFilter(s.c, UnwatchedFiles); });
    step(QStringLiteral("filter_all"), [&] { chooseGlobalFilter(s.c, AllFiles); });
    // A sort by a column the File rows do not store, timed until its answer shows.
    auto *files = dynamic_cast<QRVFileViewController *>(s.c->currentContentView());
    if (!files) {
        std::printf("error: the Files view is not the one shown\n");
        return out;
    }
    std::printf("rss_mb=%.0f, peak so far %.0f (before the sort by Title)\n",
                double(bench::residentKb()) / 1024.0, double(bench::peakResidentKb()) / 1024.0);
    step(QStringLiteral("files_sort_title"), [&] {
        files->filesTableView()->sortByColumn(QRVFileTableModel::TitleColumn, Qt::AscendingOrder);
        if (!runUntil([&] { return !files->isFetching(); }, 5 * 60 * 1000))
            std::printf("error: the sort by Title did not land\n");
    });
    std::printf("rss_mb=%.0f, peak so far %.0f (after the sort by Title)\n",
                double(bench::residentKb()) / 1024.0, double(bench::peakResidentKb()) / 1024.0);
    step(QStringLiteral("movies_return"), [&] { s.c->showMovies(); });
    searchIn(QStringLiteral("movies"));
    if (!visitWithSidebarRows(s.c, step))
        return out;
    std::printf("rss_mb=%.0f, peak so far %.0f (after the visit)\n", double(bench::residentKb()) / 1024.0,
                double(bench::peakResidentKb()) / 1024.0);
    if (!scrollFilesAndCast(s.c))
        return out;
    out.ran = true;
    return out;
}

// The Files and Cast lists scrolled from top to bottom, every row painted once; false when a view
// shows no list.
bool scrollFilesAndCast(QRVMainFormController *c)
{
    for (const auto &[tag, name] :
         {std::pair{int(QRVContentViewFiles), "Files"}, std::pair{int(QRVContentViewCast), "Cast"}}) {
        c->switchToView(tag);
        runFor(kSettleMs);
        QAbstractItemView *list = longestList(c->currentContentView()->view());
        if (!list) {
            std::printf("error: the %s view shows no list\n", name);
            return false;
        }
        const int rows = scrollThrough(list);
        runFor(200);
        std::printf("rss_mb=%.0f, peak so far %.0f (after %s scrolled through its %d rows)\n",
                    double(bench::residentKb()) / 1024.0, double(bench::peakResidentKb()) / 1024.0, name,
                    rows);
        std::fflush(stdout);
    }
    return true;
}

// What the memory a session keeps grows with: every view opened, each global filter choice made
// in each of them (All Files last), then the Files and Cast lists scrolled from top to bottom,
// ending on the Movies view as the launch did. Prints the resident memory after each view.
bool visitEveryViewAndFilter(QRVMainFormController *c)
{
    const QList<QPair<int, QString>> views{{QRVContentViewMovies, QStringLiteral("Movies")},
                                           {QRVContentViewTVShows, QStringLiteral("TV Shows")},
                                           {QRVContentViewCast, QStringLiteral("Cast")},
                                           {QRVContentViewCrew, QStringLiteral("Crew")},
                                           {QRVContentViewStudios, QStringLiteral("Studios")},
                                           {QRVContentViewFiles, QStringLiteral("Files")}};
    for (const auto &[tag, name] : views) {
        c->switchToView(tag);
        runFor(kSettleMs);
        for (int choice = 0; choice < kGlobalFilterChoices; ++choice) {
            chooseGlobalFilter(c, GlobalFilterChoice(choice));
            runFor(kSettleMs);
        }
        std::printf("rss_mb=%.0f, peak so far %.0f (after each global filter choice in the %s view)\n",
                    double(bench::residentKb()) / 1024.0, double(bench::peakResidentKb()) / 1024.0,
                    qPrintable(name));
        std::fflush(stdout);
    }
    if (!scrollFilesAndCast(c))
        return false;
    c->showMovies();
    runFor(kSettleMs);
    return true;
}

// ---- Phase 2: the clean-up after 10,000 files are removed

struct Cleanup {
    bool ran = false;
    double rescanMs = -1;
    double stallMs = -1;
    double rescanStallMs = -1;
    Counts before, after;
    bool exact = false;
};

Cleanup cleanup(const QString &catalog, const QString &library)
{
    Cleanup out;
    Heartbeat beat;
    Session s;
    if (!launch(s, catalog, beat))
        return out;
    // The clean-up comes after a session that opened every view.
    if (!visitEveryViewAndFilter(s.c))
        return out;
    store::Context *context = s.app->managedObjectContext();
    out.before = countsOf(context);
    const QStringList files = testsupport::LibraryBuilder(libraryShape()).files();
    int removed = 0;
    int removedFilms = 0;
    for (int i = 0; i < files.size(); ++i)
        if (removedInCleanup(i) && QFile::remove(library + QLatin1Char('/') + files.at(i))) {
            ++removed;
            removedFilms += i < kFilms ? 1 : 0;
        }
    store::FetchRequest request(Location::entityName());
    const QList<Location *> locations = context->fetch<Location>(request);
    if (removed != kRemoved || locations.size() != 1) {
        std::printf("error: %d files removed, %d locations\n", removed, int(locations.size()));
        return out;
    }
    {
        QRVScan scan(context);
        WatchedDelegate watch(s.c->scanProgress(), beat);
        scan.setDelegate(&watch);
        beat.setBusyTest([&scan] { return scan.operationCount() > 0; });
        runFor(200); // the files' removal and the counts above held the GUI thread: not the rescan's
        const double from = beat.now();
        scan.refreshLocation(locations.first(), s.c->window());
        if (!runUntil([&] { return watch.done; }, 30 * 60 * 1000)) {
            std::printf("error: the rescan did not end\n");
            return out;
        }
        runFor(kSettleMs); // the sidebar and the view follow the clean-up
        beat.setBusyTest({});
        out.rescanMs = watch.completedAt - from;
        // The clean-up: from the end of the scan queue's work (or its status line, whichever
        // comes first) to the window at rest after it.
        double start = beat.lastBusy(watch.completedAt);
        if (watch.cleaningAt >= 0 && (start < 0 || watch.cleaningAt < start))
            start = watch.cleaningAt;
        out.stallMs = beat.longestStall(start < 0 ? from : start);
        out.rescanStallMs = beat.longestStall(from, start < 0 ? from : start);
        scan.setDelegate(nullptr);
    }
    runFor(200);
    std::printf("rss_mb=%.0f, peak so far %.0f (after the clean-up)\n", double(bench::residentKb()) / 1024.0,
                double(bench::peakResidentKb()) / 1024.0);
    out.after = countsOf(context);
    // People whose every credit went with the removed titles go too: not counted here.
    Counts expected = out.before;
    expected.files -= kRemoved;
    expected.titles -= kRemoved;
    expected.people = out.after.people;
    out.exact = out.after == expected;
    std::printf("cleanup: rescan of %d files (%d removed: %d films, %d episodes) in %.0f ms; longest stall "
                "%.0f ms before the clean-up, %.0f ms from it\n",
                kFiles - kRemoved, removed, removedFilms, removed - removedFilms, out.rescanMs,
                out.rescanStallMs, out.stallMs);
    std::printf("cleanup: before %s\ncleanup: after  %s%s\n", qPrintable(describe(out.before)),
                qPrintable(describe(out.after)),
                out.exact ? "" : " (error: not exactly the removed files gone)");
    std::fflush(stdout);
    out.ran = true;
    return out;
}

// ---- Phase 3: the quit with 100,000 operations queued, in a process of its own

// 100,000 empty files with media names, a thousand a folder.
bool writeQuitFolder(const QString &root)
{
    for (int i = 0; i < kQuitFiles; ++i) {
        const QString folder = root + QStringLiteral("/Folder %1").arg(i / 1000, 3, 10, QLatin1Char('0'));
        if (i % 1000 == 0 && !QDir().mkpath(folder))
            return false;
        QFile f(folder + QStringLiteral("/Quit Film %1 (2001).mkv").arg(i, 6, 10, QLatin1Char('0')));
        if (!f.open(QIODevice::WriteOnly))
            return false;
    }
    return true;
}

// Drops the log lines of the child's scan (every empty file is one no reader recognises).
void criticalOnly(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

// The child: the program's delegate and window over the catalog in place, its own scan controller,
// SIGTERM wired to the Quit path as the program does. Adds `folder` as a location through the
// window's scan, prints "queued <n>" once the walk has queued its files, and prints "hidden <ms>"
// (the monotonic clock) when the window hides.
int quitChild(const QString &folder)
{
    qInstallMessageHandler(criticalOnly);
    resources::init();
    testsupport::MainWindowFixture::setVersion(QStringLiteral("1.0.0"));
    UserDefaults::standard()->setBool(QStringLiteral("omitAVFoundation"), true);
    UserDefaults::standard()->setBool(QStringLiteral("subtitlesScanExternalFiles"), false);
    testsupport::FakeHttpServer tmdb;
    bench::addTmdb(tmdb);
    QTimer clearLog;
    QObject::connect(&clearLog, &QTimer::timeout, &clearLog, [&tmdb] { tmdb.clear(); });
    clearLog.start(1000);
    NetworkMonitor::shared()->setForcedReachability(true);
    FakePowerAssertion power;
    FakeDockBadge badge;
    ScriptedAlertPresenter alerts;
    ScriptedFileDialogPresenter dialogs;
    dialogs.enqueueOpenAnswer({folder});

    auto app = std::make_unique<QRVAppDelegate>();
    app->applicationDidFinishLaunching();
    QRVMainFormController *c = app->moviesController();
    if (!c || !QTest::qWaitForWindowExposed(c->window())) {
        std::printf("error: the window did not launch\n");
        return 1;
    }
    TerminationSignals endRequests;
    QObject::connect(&endRequests, &TerminationSignals::received, app.get(),
                     &QRVAppDelegate::terminateWithoutQuestions);
    struct HideWatch : QObject {
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Hide && !told) {
                told = true;
                std::printf("hidden %.3f\n", monotonicMs());
                std::fflush(stdout);
            }
            return false;
        }
        bool told = false;
    } hideWatch;
    c->window()->installEventFilter(&hideWatch);

    c->scan()->addLocation(c->window());
    // The walk queues its files first: once the queue stops growing (or holds them all), the
    // parent sends SIGTERM.
    QTimer poll;
    long highest = 0;
    int flat = 0;
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        const long queued = c->scan()->operationCount();
        flat = highest > 1 && queued <= highest ? flat + 1 : 0;
        highest = std::max(highest, queued);
        if (queued >= kQuitFiles || flat >= 20) {
            poll.stop();
            std::printf("queued %ld\n", queued);
            std::fflush(stdout);
        }
    });
    poll.start(50);
    const int code = QApplication::exec();
    c->window()->removeEventFilter(&hideWatch);
    app.reset();
    return code;
}

struct Quit {
    bool ran = false;
    long queued = -1;
    double quitMs = -1;
    double hideMs = -1;
    int exitCode = -1;
    bool integrity = false;
    bool kept = false;
    int savedFiles = -1;
};

Quit quit(const QString &catalog, const QString &library, const QString &folder, const Counts &before)
{
    Quit out;
    if (!bench::placeCatalog(catalog))
        return out;
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--quit-child"), folder});
    if (!child.waitForStarted()) {
        std::printf("error: the quit process did not start\n");
        return out;
    }
    QByteArray output;
    QElapsedTimer waited;
    waited.start();
    while (!output.contains("queued ") || !output.endsWith('\n')) {
        if (child.state() != QProcess::Running || waited.elapsed() > 20 * 60 * 1000) {
            std::printf("error: the quit process did not queue its files: %s\n", output.constData());
            return out;
        }
        child.waitForReadyRead(100);
        output += child.readAllStandardOutput();
    }
    const qsizetype at = output.indexOf("queued ");
    out.queued = output.mid(at + 7, output.indexOf('\n', at) - at - 7).toLong();
    const double sent = monotonicMs();
    ::kill(pid_t(child.processId()), SIGTERM);
    if (!child.waitForFinished(10 * 60 * 1000)) {
        std::printf("error: the quit process did not end within ten minutes\n");
        child.kill();
        child.waitForFinished();
        return out;
    }
    out.quitMs = monotonicMs() - sent;
    out.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    output += child.readAllStandardOutput();
    const qsizetype hidden = output.indexOf("hidden ");
    if (hidden >= 0)
        out.hideMs = output.mid(hidden + 7, output.indexOf('\n', hidden) - hidden - 7).toDouble() - sent;

    const QString path = QRVCatalogStore::storePath();
    store::StoreError error;
    out.integrity = store::verifyStore(path, catalogModel(), &error);
    if (!out.integrity)
        std::printf("error: the catalog after the quit: %s\n", qPrintable(error.description));
    {
        store::Coordinator coordinator(catalogModel());
        if (coordinator.addStore(path)) {
            store::Context context(store::Context::MainQueue, &coordinator);
            const Counts after = countsOf(&context);
            out.savedFiles = filesIn(&context, QDir::cleanPath(folder));
            const int libraryFilesAfter = filesIn(&context, QDir::cleanPath(library));
            // What was there stays; the quit's scan only added files, their titles and people.
            out.kept = libraryFilesAfter == before.files && after.files == before.files + out.savedFiles &&
                       after.titles >= before.titles && after.seasons >= before.seasons &&
                       after.shows >= before.shows && after.people >= before.people &&
                       after.locations == before.locations + 1;
            std::printf("quit: after %s\n", qPrintable(describe(after)));
        }
    }
    std::printf("quit: %ld operations queued; window hidden after %.0f ms, process ended after %.0f ms "
                "(exit code %d); %d files saved; integrity %s; %s\n",
                out.queued, out.hideMs, out.quitMs, out.exitCode, out.savedFiles,
                out.integrity ? "ok" : "FAILED",
                out.kept ? "nothing lost" : "error: the catalog lost or changed what it held");
    std::fflush(stdout);
    out.ran = true;
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    limitAllocatorArenas(); // as the program's start-up does
    bench::offscreenUnlessAsked();
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList args = application.arguments();
    MediaReader::setProgramPath(QStringLiteral(CINETROVE_MEDIAREADER_BUILD_PATH));
    QRVPosterQueue::setDefaultFactory([](const QString &, int) { return std::shared_ptr<Operation>(); });
    if (args.size() == 4 && args.at(1) == QLatin1String("--build"))
        return buildLibrary(args.at(2), args.at(3));
    if (args.size() == 3 && args.at(1) == QLatin1String("--quit-child"))
        return quitChild(args.at(2));

    const QStringList phases = args.mid(1);
    for (const QString &phase : phases)
        if (phase != QLatin1String("scan") && phase != QLatin1String("cleanup") &&
            phase != QLatin1String("quit")) {
            std::printf("usage: bench_large_library [scan] [cleanup] [quit]\n");
            return 1;
        }
    QElapsedTimer total;
    total.start();
    testsupport::TempHome home;
    resources::init();
    testsupport::MainWindowFixture::setVersion(QStringLiteral("1.0.0")); // What's New seen
    if (!MediaFixtures::ffmpegAvailable()) {
        std::printf("ffmpeg missing\n");
        return 1;
    }
    UserDefaults::standard()->setBool(QStringLiteral("omitAVFoundation"), true);
    UserDefaults::standard()->setBool(QStringLiteral("subtitlesScanExternalFiles"), false);

    const QString catalog = home.filePath(QStringLiteral("library.db3"));
    const QString library = home.filePath(QStringLiteral("Library"));
    const QString newFolder = home.filePath(QStringLiteral("New Files"));
    const QString quitFolder = home.filePath(QStringLiteral("Quit Folder"));
    QProcess builder;
    builder.setProcessChannelMode(QProcess::ForwardedChannels);
    builder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--build"), catalog, library});
    // Meanwhile the folders of the scan and of the quit.
    const int newFiles = int(bench::makeTmdbScanFolder(newFolder, kNewFilms, kNewShows).size());
    if (!writeQuitFolder(quitFolder)) {
        std::printf("error: the quit folder could not be written\n");
        return 1;
    }
    if (!builder.waitForFinished(30 * 60 * 1000) || builder.exitCode() != 0) {
        std::printf("error: the catalog could not be made\n");
        return 1;
    }
    Counts before;
    {
        store::Coordinator coordinator(catalogModel());
        if (!coordinator.addStore(catalog))
            return 1;
        store::Context context(store::Context::MainQueue, &coordinator);
        before = countsOf(&context);
    }
    std::printf("catalog: %s, made in %lld ms; scan: %d new files; quit folder: %d files\n",
                qPrintable(describe(before)), total.elapsed(), newFiles, kQuitFiles);
    std::fflush(stdout);

    testsupport::FakeHttpServer tmdb;
    bench::addTmdb(tmdb);

    const auto runs = [&phases](const char *phase) {
        return phases.isEmpty() || phases.contains(QLatin1String(phase));
    };
    const ScanAndViews scan = runs("scan") ? scanAndVisit(catalog, newFolder, newFiles) : ScanAndViews();
    const Cleanup clean = runs("cleanup") ? cleanup(catalog, library) : Cleanup();
    const double peakRssMb = double(bench::peakResidentKb()) / 1024.0;
    const Quit ended = runs("quit") ? quit(catalog, library, quitFolder, before) : Quit();

    std::printf("total_s=%.0f\n", total.elapsed() / 1e3);
    double viewStall = -1;
    for (const ViewFigure &v : scan.views)
        viewStall = std::max(viewStall, v.ms);
    if (runs("scan") && scan.matched != newFiles)
        std::printf("error: %d of the scan's %d files matched\n", scan.matched, newFiles);
    if (runs("cleanup") && !clean.exact)
        std::printf("error: the clean-up did not remove exactly the %d removed files and their titles\n",
                    kRemoved);
    if (runs("quit") && (!ended.integrity || !ended.kept || ended.exitCode != 0))
        std::printf("error: the quit lost data, failed its integrity check or did not exit 0\n");
    // The figures of the phases that ran, in the order of the header.
    if (runs("scan")) {
        std::printf("longest_stall_ms=%.0f (goal <= %.0f)\n", scan.longestStallMs, kStallGoalMs);
        std::printf("stall_share=%.3f (goal <= %.2f)\n", scan.stallShare, kStallShareGoal);
    }
    if (runs("cleanup"))
        std::printf("cleanup_stall_ms=%.0f (goal <= %.0f)\n", clean.stallMs, kStallGoalMs);
    if (runs("quit")) {
        std::printf("quit_ms=%.0f (goal <= %.0f)\n", ended.quitMs, kQuitGoalMs);
        std::printf("quit_hide_ms=%.0f (goal <= %.0f)\n", ended.hideMs, kQuitHideGoalMs);
    }
    if (runs("scan"))
        std::printf("view_stall_ms=%.0f (goal <= %.0f)\n", viewStall, kStallGoalMs);
    double sidebarViewStall = -1;
    for (const ViewFigure &v : scan.views)
        if (v.name.startsWith(kSidebarStep))
            sidebarViewStall = std::max(sidebarViewStall, v.ms);
    if (runs("scan"))
        std::printf("sidebar_view_stall_ms=%.0f (goal <= %.0f)\n", sidebarViewStall, kSidebarViewGoalMs);
    // This process's peak: the phases that ran here, the scan and the visit, then the clean-up.
    if (runs("scan") || runs("cleanup"))
        std::printf("peak_rss_mb=%.0f (goal <= %.0f)\n", peakRssMb, kPeakRssGoalMb);
    const bool ran =
        (!runs("scan") || scan.ran) && (!runs("cleanup") || clean.ran) && (!runs("quit") || ended.ran);
    return ran ? 0 : 1;
}
