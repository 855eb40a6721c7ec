// The Movies view over a catalog of 20,000 titles: its refetch once marked out of date, with a
// sidebar predicate, the global filter and a search active, against the same rows fetched through
// the store alone in the same run; and the time from launch to the first painted poster grid.
// Then the Cast view over the same titles with 300,000 cast and crew rows: its person-list refetch
// with a sidebar predicate and the global filter, against the same distinct persons fetched
// through the store alone. Last the TV Shows view over a store of 500 shows and 20,000 episodes:
// its refetch with a sidebar predicate, the global filter and a search, against the same rows
// fetched through the store alone, and the time to build the show tree. Each view reads its rows
// off the GUI thread: a refetch is timed until its answer has landed and shows. Each ratio is
// printed with its goal; the run ends with status 1 only when a view's rows differ from the
// store's or it showed none.
#include "bench/support/WindowBench.h"
#include "core/CatalogModel.h"
#include "core/Entities.h"
#include "core/QRVCommonFilter.h"
#include "core/QRVCommonImages.h"
#include "platform/UserDefaults.h"
#include "store/Context.h"
#include "store/Coordinator.h"
#include "tests/support/TempHome.h"
#include "views/controls/QRVPosterQueue.h"
#include "views/movies/QRVBrowserViewCell.h"
#include "views/movies/QRVMovieBrowserView.h"
#include "views/movies/QRVMovieViewController.h"
#include "views/people/QRVGenericListModel.h"
#include "views/people/QRVGenericSidebarController.h"
#include "views/people/QRVGenericViewController.h"
#include "views/people/QRVGenericViewDelegate.h"
#include "views/tvshows/QRVShowBrowserController.h"
#include "views/tvshows/QRVShowViewController.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QSet>
#include <QSplitter>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace store;

namespace {

constexpr int kTitles = 20000;
constexpr int kEpisodes = 2000;
constexpr int kRounds = 7;
constexpr int kPersons = 40000;
constexpr int kCastRows = 200000;
constexpr int kCrewRows = 100000;
constexpr int kShows = 500;
constexpr int kSeasonsPerShow = 4;
constexpr int kEpisodesPerSeason = 10;
// The goals: a view's refetch against the same rows through the store alone.
constexpr double kMoviesGoal = 3.0;
constexpr double kShowsGoal = 2.0;
constexpr double kPeopleGoal = 2.0;

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

// Turns the event loop until `busy` says the view's read has landed and shows.
void waitWhile(const std::function<bool()> &busy)
{
    while (busy())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The medians, in ms, of kRounds runs of the store-alone `baseline` and of the view's refetch after
// a notice that marks it out of date (`refetch`), taken in turns.
std::pair<double, double> timeRounds(const std::function<void()> &baseline,
                                     const std::function<void()> &refetch)
{
    QList<double> viewMs, baseMs;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer t;
        t.start();
        baseline();
        baseMs << t.nsecsElapsed() / 1e6;

        QRVCommon::Filter::setGlobalFilter(QRVCommon::Filter::globalFilter()); // marks the views out of date
        t.restart();
        refetch();
        viewMs << t.nsecsElapsed() / 1e6;
        QCoreApplication::processEvents();
    }
    return {median(viewMs), median(baseMs)};
}

void buildCatalog(Context *ctx, const QString &posterFolder)
{
    const QStringList words{"Night", "Amélie", "River",  "Dark", "Crème",  "Heat",   "Storm",  "Zoë",
                            "City",  "Glass",  "Winter", "Fire", "Garden", "Island", "Mirror", "Shadow"};
    QList<ManagedObject *> genres;
    for (int g = 0; g < 20; ++g) {
        auto *genre = ctx->insertNewObject(QStringLiteral("Genre"));
        genre->setValue(QStringLiteral("id"), QString::number(g + 1));
        genre->setValue(QStringLiteral("name"), QStringLiteral("Genre %1").arg(g));
        genres << genre;
    }
    auto *location = ctx->insertNewObject(QStringLiteral("Location"));
    location->setValue(QStringLiteral("id"), QStringLiteral("loc-1"));
    location->setValue(QStringLiteral("name"), QStringLiteral("Movies"));

    QImage img(46, 69, QImage::Format_RGB32);
    img.fill(QColor(90, 40, 40));
    QByteArray jpeg;
    QBuffer buf(&jpeg);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPEG", 80);

    for (int i = 0; i < kTitles + kEpisodes; ++i) {
        auto *m = ctx->insert<Movie>();
        m->setId(QStringLiteral("movie-%1").arg(i));
        const QString title = (i % 7 == 0 ? QStringLiteral("The ") : QString()) + words[i % words.size()] +
                              u' ' + words[(i / 16) % words.size()] + u' ' + QString::number(i);
        m->setTitle(title);
        m->setOverview(
            QStringLiteral("Overview of %1, a story of %2.").arg(title, words[(i / 3) % words.size()]));
        m->setRating((i % 90) / 10.0 + 1);
        m->setLength(80 + i % 100);
        m->setDirector_name(QStringLiteral("Director %1").arg(i % 500));
        m->setReleased(QDateTime(QDate(1950 + i % 70, 1 + i % 12, 1 + i % 28), QTime(12, 0), Qt::UTC));
        if (i % 3 == 1)
            m->setTrakt_progress(100);
        else if (i % 3 == 2)
            m->setTrakt_progress(i % 100);
        if (i % 11 == 0)
            m->setTrakt_listed_at(QDateTime::currentDateTimeUtc());
        if (i >= kTitles)
            m->setEpisode_number(1 + i % 20);
        const QString poster = QStringLiteral("/p%1.jpg").arg(i);
        m->setPoster(poster);
        m->addMovie_genresObject(static_cast<Genre *>(genres[i % 20]));
        if (i % 4 == 0)
            m->addMovie_genresObject(static_cast<Genre *>(genres[(i / 4) % 20]));
        auto *f = ctx->insert<File>();
        f->setValue(QStringLiteral("id"), QStringLiteral("file-%1").arg(i));
        f->setValue(QStringLiteral("name"), title + QStringLiteral(".mkv"));
        f->setValue(QStringLiteral("path"), QStringLiteral("file:///srv/movies/%1.mkv").arg(i));
        f->setToOne(QStringLiteral("file_movie"), m);
        f->setToOne(QStringLiteral("file_location"), location);
        QFile out(QRVCommon::Images::cacheFilePathForImagePath(posterFolder, poster));
        if (out.open(QIODevice::WriteOnly))
            out.write(jpeg);
    }
    StoreError error;
    if (!ctx->save(&error))
        qFatal("saving the catalog failed: %s", qPrintable(error.description));
}

// 500 shows of 4 seasons of 10 episodes; every fifth show shares its title with the one before
// (a remake), so equal titles must not interleave.
void buildShows(Context *ctx)
{
    const QStringList words{"Night", "Amélie", "River", "Dark", "Crème", "Heat", "Storm", "Zoë"};
    int episodeId = 0;
    for (int i = 0; i < kShows; ++i) {
        auto *show = ctx->insert<Show>();
        show->setId(QString::number(1000 + i));
        const int titleOf = i % 5 == 4 ? i - 1 : i;
        const QString title = words[titleOf % words.size()] + u' ' + QString::number(titleOf);
        show->setTitle(title);
        show->setClean_title(title);
        show->setRating((i % 90) / 10.0 + 1);
        show->setPoster(QStringLiteral("/show%1.jpg").arg(i));
        for (int s = 1; s <= kSeasonsPerShow; ++s) {
            auto *season = ctx->insert<Season>();
            season->setId(QStringLiteral("%1-%2").arg(i).arg(s));
            season->setNumber(s);
            season->setSeason_show(show);
            for (int e = 1; e <= kEpisodesPerSeason; ++e) {
                auto *m = ctx->insert<Movie>();
                m->setId(QStringLiteral("episode-%1").arg(episodeId));
                m->setTitle(QStringLiteral("Episode %1").arg(e));
                m->setOverview(QStringLiteral("Episode %1 of season %2 of %3.").arg(e).arg(s).arg(title));
                m->setEpisode_number(e);
                m->setRating((episodeId % 90) / 10.0 + 1);
                if (episodeId % 3 == 1)
                    m->setTrakt_progress(100);
                else if (episodeId % 3 == 2)
                    m->setTrakt_progress(episodeId % 100);
                m->setMovie_season(season);
                ++episodeId;
            }
        }
    }
    StoreError error;
    if (!ctx->save(&error))
        qFatal("saving the shows failed: %s", qPrintable(error.description));
}

// Opens the bench's store; a store that cannot be opened ends the run.
void openStore(Coordinator &coordinator, const QString &path)
{
    StoreError error;
    if (!coordinator.addStore(path, &error))
        qFatal("store: %s", qPrintable(error.description));
}

// The TV Shows view's refetch once marked out of date against the same rows through the store
// alone; answers whether both found the same rows.
bool benchShows(const QString &path, const QString &search)
{
    {
        Coordinator coordinator(catalogModel());
        openStore(coordinator, path);
        Context ctx(Context::MainQueue, &coordinator);
        QElapsedTimer t;
        t.start();
        buildShows(&ctx);
        std::printf("shows: %d shows, %d episodes made in %lld ms\n", kShows,
                    kShows * kSeasonsPerShow * kEpisodesPerSeason, t.elapsed());
    }
    Coordinator coordinator(catalogModel());
    openStore(coordinator, path);
    Context ctx(Context::MainQueue, &coordinator);
    QRVCommon::Filter::setGlobalFilter(0);
    QRVShowViewController view(&ctx);
    view.view()->resize(1200, 800);
    view.view()->show();
    const auto fetching = [&view] { return view.isFetching(); };
    view.updateContentIfNeeded();
    waitWhile(fetching);
    QCoreApplication::processEvents();
    QList<double> treeMs;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer t;
        t.start();
        view.updateSeasons(Predicate::truePredicate(), true);
        waitWhile(fetching);
        treeMs << t.nsecsElapsed() / 1e6;
    }
    std::printf("show_tree_ms=%.2f (%lld shows, %d episodes, median of %d)\n", median(treeMs),
                qint64(view.shows().size()), view.showBrowserController()->arrangedObjectCount(), kRounds);

    // The main window's sidebar row, the global filter "unwatched" and a search on the show title.
    QRVCommon::Filter::setGlobalFilter(3);
    view.setFilterPredicate(Predicate::format(QStringLiteral("movie.rating >= 4")));
    view.showBrowserController()->setSearchPredicate(
        Predicate::format(QRVShowViewController::currentSearchPredicate())
            .withSubstitutionVariables({{QStringLiteral("value"), search}}));
    view.updateSeasons(Predicate::format(QStringLiteral("rating >= 4")));
    waitWhile(fetching);
    QCoreApplication::processEvents();

    FetchRequest baseline(QStringLiteral("Movie"));
    baseline.predicate = Predicate::format(
        QStringLiteral(
            "episode_number != nil AND (trakt_progress == nil OR trakt_progress < 100) AND rating >= 4 "
            "AND movie_season.season_show.title CONTAINS[cd] %@"),
        {search});
    baseline.sortDescriptors = QRVShowViewController::sortDescriptors(0, false);

    int rows = 0, baseRows = 0;
    const auto [v, b] = timeRounds([&] { baseRows = int(ctx.fetch<Movie>(baseline).size()); },
                                   [&] {
                                       view.updateContentIfNeeded();
                                       waitWhile(fetching);
                                       rows = view.showBrowserController()->arrangedObjectCount();
                                   });
    QRVCommon::Filter::setGlobalFilter(0);
    std::printf("episodes: view %d, store %d, season groups %lld\n", rows, baseRows,
                qint64(view.seasonItems().size()));
    std::printf("tv_refetch_ms=%.2f tv_baseline_fetch_ms=%.2f (median of %d)\n", v, b, kRounds);
    std::printf("tv_view_ratio=%.2f (goal <= %.1f)\n", b > 0 ? v / b : 0.0, kShowsGoal);
    return rows == baseRows && rows > 0 && !view.shows().isEmpty();
}

// Persons with cast and crew credits spread over the titles (episodes included), written in batches,
// each through a fresh context so no context grows with the whole set.
void buildCredits(Coordinator *coordinator)
{
    QList<ObjectID> movies, persons, jobs;
    QSet<ObjectID> episodes;
    {
        Context ctx(Context::MainQueue, coordinator);
        FetchRequest all(QStringLiteral("Movie"));
        all.sortDescriptors << SortDescriptor{QStringLiteral("id"), true, false};
        for (Movie *m : ctx.fetch<Movie>(all)) {
            movies << m->objectID();
            if (m->episode_number())
                episodes.insert(m->objectID());
        }
        QList<ManagedObject *> made;
        for (int i = 0; i < kPersons; ++i) {
            auto *p = ctx.insert<Person>();
            p->setId(100000 + i);
            p->setName(QStringLiteral("Person %1 %2").arg(QChar(u'A' + i % 26)).arg(i));
            made << p;
        }
        for (const char *name : {"Director", "Producer", "Writer", "Screenplay", "Editor", "Composer"}) {
            auto *job = ctx.insert<Job>();
            job->setName(QString::fromLatin1(name));
            made << job;
        }
        StoreError error;
        if (!ctx.save(&error))
            qFatal("saving the persons failed: %s", qPrintable(error.description));
        for (int i = 0; i < made.size(); ++i)
            (i < kPersons ? persons : jobs) << made[i]->objectID();
    }
    constexpr int kBatch = 20000;
    for (int from = 0; from < kCastRows + kCrewRows; from += kBatch) {
        Context ctx(Context::MainQueue, coordinator);
        for (int i = from; i < std::min(from + kBatch, kCastRows + kCrewRows); ++i) {
            const ObjectID movie = movies[(qint64(i) * 7919) % movies.size()];
            auto *m = static_cast<Movie *>(ctx.objectWithID(movie));
            auto *p = static_cast<Person *>(ctx.objectWithID(persons[(qint64(i) * 104729) % persons.size()]));
            if (i < kCastRows) {
                auto *c = ctx.insert<Cast>();
                c->setCast_person(p);
                c->setCast_movie(m);
                c->setOrder(256 * (i % 12) + 55);
                c->setGuest(episodes.contains(movie) ? 1 : 0);
            } else {
                auto *c = ctx.insert<Crew>();
                c->setCrew_person(p);
                c->setCrew_movie(m);
                c->setCrew_job(static_cast<Job *>(ctx.objectWithID(jobs[i % jobs.size()])));
            }
        }
        StoreError error;
        if (!ctx.save(&error))
            qFatal("saving the credits failed: %s", qPrintable(error.description));
    }
}

} // namespace

int main(int argc, char *argv[])
{
    bench::offscreenUnlessAsked();
    QApplication app(argc, argv);
    testsupport::TempHome home;
    QRVCommon::Images::setQualitySmallMovieImages();
    const QString posters = QRVCommon::Images::getCacheDirectorySmallMovieImages();
    // No network: missing posters would be queued, never fetched.
    QRVPosterQueue::setDefaultFactory([](const QString &, int) { return std::shared_ptr<Operation>(); });

    const QString path = home.filePath(QStringLiteral("bench.db3"));
    {
        Coordinator coordinator(catalogModel());
        openStore(coordinator, path);
        Context ctx(Context::MainQueue, &coordinator);
        QElapsedTimer t;
        t.start();
        buildCatalog(&ctx, posters);
        std::printf("catalog: %d titles, %d episodes, files, genres and posters made in %lld ms\n", kTitles,
                    kEpisodes, t.elapsed());
        t.restart();
        buildCredits(&coordinator);
        std::printf("credits: %d persons, %d cast and %d crew rows made in %lld ms\n", kPersons, kCastRows,
                    kCrewRows, t.elapsed());
    }

    // Launch: a fresh store stack, the view made, fetched and shown until the first poster paints.
    QElapsedTimer launch;
    launch.start();
    Coordinator coordinator(catalogModel());
    openStore(coordinator, path);
    Context ctx(Context::MainQueue, &coordinator);
    QRVMovieViewController view(&ctx);
    view.view()->resize(1200, 800);
    view.view()->show();
    view.updateContentIfNeeded();
    while (view.imageBrowser()->cell()->takePaintedPosterCount() == 0 && launch.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::printf("launch_to_first_poster_grid_ms=%lld (%d titles)\n", launch.elapsed(),
                view.arrangedObjectCount());

    // The sidebar row (one genre), the global filter "unwatched" and a search, as the main window
    // hands them to the view.
    auto *genre = ctx.fetch<ManagedObject>([] {
                         FetchRequest r(QStringLiteral("Genre"));
                         r.predicate =
                             Predicate::format(QStringLiteral("name == %@"), {QStringLiteral("Genre 3")});
                         return r;
                     }())
                      .value(0);
    // A search that keeps many rows (the first argument replaces it).
    const QString search = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("e");
    QRVCommon::Filter::setGlobalFilter(3);
    view.setFilterPredicate(Predicate::format(QStringLiteral("movie.movie_genres CONTAINS %@"),
                                              {QVariant::fromValue<ManagedObject *>(genre)}));
    view.setSearchPredicate(Predicate::format(QRVMovieViewController::currentSearchPredicate())
                                .withSubstitutionVariables({{QStringLiteral("value"), search}}));
    view.updateContentIfNeeded();
    waitWhile([&view] { return view.isFetching(); });
    view.setSelectionIndexes({view.arrangedObjectCount() / 2});
    QCoreApplication::processEvents();

    FetchRequest baseline(QStringLiteral("Movie"));
    baseline.predicate = Predicate::format(
        QStringLiteral("episode_number == nil AND (trakt_progress == nil OR trakt_progress < 100) AND "
                       "movie_genres CONTAINS %@ AND title CONTAINS[cd] %@"),
        {QVariant::fromValue<ManagedObject *>(genre), search});
    baseline.sortDescriptors << SortDescriptor{QStringLiteral("title"), true, false};

    int rows = 0, baseRows = 0;
    const auto [v, b] = timeRounds([&] { baseRows = int(ctx.fetch<Movie>(baseline).size()); },
                                   [&] {
                                       view.updateContentIfNeeded();
                                       waitWhile([&view] { return view.isFetching(); });
                                       rows = view.arrangedObjectCount();
                                   });
    std::printf("rows: view %d, store %d\n", rows, baseRows);
    std::printf("refetch_ms=%.2f baseline_fetch_ms=%.2f (median of %d)\n", v, b, kRounds);
    std::printf("movies_view_ratio=%.2f (goal <= %.1f)\n", b > 0 ? v / b : 0.0, kMoviesGoal);
    const bool moviesOk = rows == baseRows && rows > 0;

    // The Cast view: the sidebar's genre row and the global filter "unwatched", refetched after
    // a notice that marks it out of date, against the same distinct persons through the store alone.
    QRVGenericViewController cast(&ctx, std::make_unique<QRVCastViewController>());
    cast.genericSidebarController()->setSortDescriptors({{QStringLiteral("name"), true, true}});
    const Predicate sidebar =
        Predicate::format(QStringLiteral("cast_movie.movie_genres CONTAINS %@ OR cast_season IN %@"),
                          {QVariant::fromValue<ManagedObject *>(genre), QVariantList()});
    cast.setFilterPredicate(sidebar);
    FetchRequest castRows(QStringLiteral("Cast"));
    castRows.predicate = Predicate::format(
        QStringLiteral("cast_movie.movie_genres CONTAINS %@ AND (cast_movie.trakt_progress == nil OR "
                       "cast_movie.trakt_progress < 100)"),
        {QVariant::fromValue<ManagedObject *>(genre)});
    QList<double> castMs, storeMs;
    int persons = 0, basePersons = 0;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer t;
        t.start();
        const QVariantList ids = ctx.fetchDistinctValues(castRows, QStringLiteral("cast_person.id"));
        FetchRequest people(QStringLiteral("Person"));
        people.predicate = Predicate::format(QStringLiteral("id IN %@"), {QVariant(ids)});
        people.sortDescriptors << SortDescriptor{QStringLiteral("name"), true, true};
        basePersons = int(ctx.fetch<Person>(people).size());
        storeMs << t.nsecsElapsed() / 1e6;

        QRVCommon::Filter::setGlobalFilter(QRVCommon::Filter::globalFilter()); // marks the views out of date
        t.restart();
        cast.updateContentIfNeeded();
        waitWhile([&cast] { return cast.isFetching(); });
        castMs << t.nsecsElapsed() / 1e6;
        persons = cast.genericSidebarController()->arrayController()->rowCount();
        QCoreApplication::processEvents();
    }
    const double pv = median(castMs), pb = median(storeMs);
    std::printf("persons: view %d, store %d\n", persons, basePersons);
    std::printf("people_refetch_ms=%.2f people_baseline_ms=%.2f (median of %d)\n", pv, pb, kRounds);
    std::printf("people_view_ratio=%.2f (goal <= %.1f)\n", pb > 0 ? pv / pb : 0.0, kPeopleGoal);
    const bool showsOk = benchShows(home.filePath(QStringLiteral("shows.db3")), search);
    return moviesOk && persons == basePersons && showsOk ? 0 : 1;
}
