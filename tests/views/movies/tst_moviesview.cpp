/*
 * Runs the movie browser's controller, model, view and cell against a small catalog in a temporary
 * home. Before a test, init() fills the catalog with five films and one episode, clears the
 * defaults the tests write and empties the poster cache. A typical test sets defaults or
 * predicates, calls updateContentIfNeeded(), waits until isFetching() is false and then compares
 * titles, selection or painted pixels. Poster downloads are replaced by operations kept in
 * m_downloads, which end only when a test or cleanup() finishes or cancels them. Order matters:
 * changes must be saved before a background read can see them, and a poster is asked for only once
 * its cell is drawn.
 */
#include "core/Entities.h"
#include "core/QRVCommonFilter.h"
#include "core/QRVCommonImages.h"
#include "core/ThumbnailChanges.h"
#include "platform/Operation.h"
#include "platform/UserDefaults.h"
#include "scanning/PosterDownloads.h"
#include "store/Context.h"
#include "tests/support/HeldReads.h"
#include "tests/support/TempHome.h"
#include "tests/support/catalog/CatalogBuilder.h"
#include "views/controls/QRVPosterQueue.h"
#include "views/movies/QRVBrowserViewCell.h"
#include "views/movies/QRVMovieBrowserModel.h"
#include "views/movies/QRVMovieBrowserView.h"
#include "views/movies/QRVMovieItem.h"
#include "views/movies/QRVMovieViewController.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QtTest>

#include <memory>
#include <thread>

using namespace store;

namespace {

// A poster download that never touches the network: it finishes when the test says so.
class FakePosterOperation : public Operation {
public:
    explicit FakePosterOperation(QString image) : image(std::move(image)) {}
    void start() override {} // stays pending until finish() or cancel()
    // start() does nothing that could notice a cancellation, so the operation has to be finished
    // here or it would stay pending for good.
    void cancel() override
    {
        Operation::cancel();
        finish();
    }
    // The poster path the queue asked for, such as "/heat.jpg". Tests find an operation by it.
    QString image;
};

// Noon keeps the calendar date the same in time zones up to almost twelve hours either side of
// UTC.
QDateTime day(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(12, 0), Qt::UTC);
}

// A poster: a solid colour with a white bar at the top, so "upside down" shows.
void writePoster(const QString &path, const QColor &colour, const QString &label = QString(),
                 const QSize &size = QSize(154, 231))
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(colour);
    QPainter p(&img);
    // The bar takes an eighth of the height: 231 / 8 gives 28 rows at the default size.
    p.fillRect(QRect(0, 0, size.width(), size.height() / 8), Qt::white);
    if (!label.isEmpty()) {
        QFont f = p.font();
        f.setPixelSize(size.height() / 4);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        // The label's box starts at a quarter of the height and is half as high, rows 57 to 171 at
        // the default size, so it stays clear of the white bar.
        p.drawText(QRect(0, size.height() / 4, size.width(), size.height() / 2), Qt::AlignCenter, label);
    }
    // Ended by hand, since the painter's destructor would run only after the image has been saved
    // below.
    p.end();
    // The format follows the file's suffix. A failed save marks the test as failed, but QVERIFY
    // returns from this helper only and the test goes on.
    QVERIFY(img.save(path, path.endsWith(QLatin1String(".png")) ? "PNG" : "JPEG", 92));
}

} // namespace

// Qt Test runs the private slots in the order they are declared and pairs each test with the slot
// of the same name ending in _data. The plain private methods further down are helpers and are not
// run as tests.
class TestMoviesView : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void fetchCombinesSidebarGlobalFilterAndSearch_data();
    void fetchCombinesSidebarGlobalFilterAndSearch();
    void sidebarPredicateForms_data();
    void sidebarPredicateForms();
    void fetchLoadsNoTitle_data();
    void fetchLoadsNoTitle();
    void sortsByEachField_data();
    void sortsByEachField();
    void refetchAfterContentUpdateNeededKeepsSelectionByIdentity();
    void unchangedListKeepsItsLayoutAndShowsNewTitles();
    void heldReadLeavesTheWindowFreeAndTheNewestSearchLands_data();
    void heldReadLeavesTheWindowFreeAndTheNewestSearchLands();
    void unsavedChangesAreReadByTheMainContext();
    void emptyCatalogShowsNoDataText_data();
    void emptyCatalogShowsNoDataText();
    void noDataTextReadsOnBackground();
    void largestThumbnailFitsTheView_data();
    void largestThumbnailFitsTheView();
    void unreadableCatalogIsNotShownAsEmpty();
    void matchedFileSelectsItsTitle();
    void matchWithoutTitleKeepsTheSelection_data();
    void matchWithoutTitleKeepsTheSelection();
    void keysAskForActions_data();
    void keysAskForActions();
    void cornerClickOpensViewOptions_data();
    void cornerClickOpensViewOptions();
    void groupHeaderHoldsGearAboveCells();
    void ratingSubtitle_data();
    void ratingSubtitle();
    void cornerMarkColours_data();
    void cornerMarkColours();
    void missingPostersQueueOneDownloadPerImage();
    void brokenCacheFilesAreDownloadedAgain();
    void thumbnailArrivingInCacheRepaintsCell();
    void refreshTimerStopsWhenQueueIsEmpty();
    void refreshAllThumbnailsCancelsAndRenewsIdentity();
    void tooltipsShowOverviewAfterRebuild();
    void screenshotWithPosters();

private:
    Movie *addMovie(const QString &title, double rating, const QString &poster = QString());
    QStringList arrangedTitles(QRVMovieViewController &c) const;
    // Narrows the view as the main window does: to the titles of a genre (the sidebar row) and to a
    // search; an empty one leaves that narrowing out.
    void narrow(QRVMovieViewController &c, const QString &genre, const QString &search);
    std::unique_ptr<QRVMovieViewController> makeController();
    // A controller whose view shows every cell and has been drawn once; null when it never showed.
    std::unique_ptr<QRVMovieViewController> shownController();
    // The image paths of the downloads queued so far, sorted.
    QStringList queuedImages() const;
    QColor colourAtPosterOf(QRVMovieViewController &c, int row);

    // Made once and kept for the whole run. Declared before m_catalog, so it is destroyed after
    // the catalog that was opened in it.
    std::unique_ptr<testsupport::TempHome> m_home;
    // Opened by init() and closed by cleanup(), so each test and each data row has its own
    // filling.
    testsupport::TestCatalog m_catalog;
    // Borrowed from m_catalog. Set by init() and null again after cleanup().
    Context *m_ctx = nullptr; // the catalog's main context
    // Keyed by the title given to addMovie(). A later setTitle() leaves the key as it was, and
    // adding a second movie with the same title replaces the entry.
    QHash<QString, Movie *> m_movies;
    // The genres made by init(), by name. They are held as ManagedObject because that is the type
    // in which they are put into a predicate's arguments.
    QHash<QString, ManagedObject *> m_genres;
    // The operations handed out since init(), in the order asked for. Finished ones stay in the
    // list, so its size counts requests and not pending downloads.
    QList<std::shared_ptr<FakePosterOperation>> m_downloads;
    // The directory of the small posters. A poster path names a file in it: "/heat.jpg" is
    // heat.jpg here.
    QString m_cache;
};

// Runs once, before the first test. The cache path read here is kept for the whole run, while
// init() empties the directory itself again and again.
void TestMoviesView::initTestCase()
{
    m_home = std::make_unique<testsupport::TempHome>();
    QVERIFY(m_home->isValid());
    QRVCommon::Images::setQualitySmallMovieImages();
    m_cache = QRVCommon::Images::getCacheDirectorySmallMovieImages();
    QVERIFY(!m_cache.isEmpty());
}

// Leaves the new movie unsaved: the caller must save before a background read can find it. An
// empty poster leaves the attribute unset, which is how a title without a poster is made.
Movie *TestMoviesView::addMovie(const QString &title, double rating, const QString &poster)
{
    Movie *m = m_catalog.movie(title);
    m->setRating(rating);
    if (!poster.isEmpty())
        m->setPoster(poster);
    m_movies.insert(title, m);
    return m;
}

// Qt Test calls this before each test function, and again before each row of a data-driven one, so
// a row never sees what the row before it changed.
void TestMoviesView::init()
{
    // The defaults outlive a test. Each key that a test here writes must be in this list, or its
    // value would leak into the tests that follow.
    auto *d = UserDefaults::standard();
    for (const char *key :
         {"showRatings", "thumbnailBorders", "showNumericRatings", "showUnwatchedMark", "searchTitleAndPlot",
          "movieSortField", "movieSortDescending", "moviesThumbnailSize"})
        d->removeObject(QLatin1String(key));
    QRVCommon::Filter::setGlobalFilter(0);
    // A poster file left by an earlier test would be painted from the cache, and the download
    // tests would then count too few requests.
    QDir(m_cache).removeRecursively();
    QDir().mkpath(m_cache);

    QVERIFY2(m_catalog.openIn(*m_home), qPrintable(m_catalog.error()));
    m_ctx = m_catalog.context();
    // These pointers belong to the catalog of the test before, so they are dropped before the new
    // objects are entered.
    m_movies.clear();
    m_genres.clear();
    m_downloads.clear();

    // The genres come first because the films below are linked to them by name.
    for (const char *g : {"Comedy", "Crime", "Drama"})
        m_genres.insert(QString::fromLatin1(g), m_catalog.genre(QString::fromLatin1(g)));
    // Five films and one episode.
    struct Film {
        const char *title;
        double rating;
        const char *poster;
        const char *director;
        int length;
        QDateTime released;
        QDateTime lastWatched;
        // No value leaves the progress unset, which the filter and corner mark tests treat as
        // unwatched. In the filter tests 100 is watched and 50 is in progress.
        std::optional<double> progress;
        // Valid for Heat alone, so the watchlist filter has exactly one title to find.
        QDateTime listed;
        const char *genre;
        const char *overview;
    };
    // No two films share a value in a field the sort tests use, so each expected order is the only
    // right one. The overviews of the first and the last film hold words their titles lack, which
    // tells a plot search from a title search.
    const Film films[] = {{"Amélie", 8.0, "/amelie.jpg", "Jean-Pierre Jeunet", 122, day(2001, 4, 25),
                           day(2020, 1, 1), std::nullopt, QDateTime(), "Comedy",
                           "A shy waitress in Paris decides to change the lives of others."},
                          {"A Beautiful Mind", 7.9, "/mind.jpg", "Ron Howard", 135, day(2001, 12, 21),
                           day(2021, 1, 1), std::nullopt, QDateTime(), "Drama", nullptr},
                          {"Heat", 8.3, "/heat.jpg", "Michael Mann", 170, day(1995, 12, 15), day(2019, 1, 1),
                           50, day(2022, 5, 5), "Crime", nullptr},
                          {"The Matrix", 8.7, "/matrix.jpg", "Lana Wachowski", 136, day(1999, 3, 31),
                           day(2023, 1, 1), 100, QDateTime(), "Crime", nullptr},
                          {"Zodiac", 7.7, "/zodiac.jpg", "David Fincher", 157, day(2007, 3, 2),
                           day(2018, 1, 1), std::nullopt, QDateTime(), "Crime",
                           "A cartoonist becomes obsessed with a killer."}};
    for (const Film &film : films) {
        Movie *m = addMovie(QString::fromUtf8(film.title), film.rating, QString::fromLatin1(film.poster));
        // A missing overview stays unset. The tooltip test relies on Heat having none.
        if (film.overview)
            m->setOverview(QString::fromLatin1(film.overview));
        m->setDirector_name(QString::fromUtf8(film.director));
        m->setLength(film.length);
        m->setReleased(film.released);
        m->setTrakt_last_watched_at(film.lastWatched);
        if (film.progress)
            m->setTrakt_progress(film.progress);
        if (film.listed.isValid())
            m->setTrakt_listed_at(film.listed);
        m->addMovie_genresObject(static_cast<Genre *>(m_genres[QString::fromLatin1(film.genre)]));
    }

    // The episode number is what keeps this title out of the browser. It has a poster, a genre and
    // a rating above all the films, so if it slipped in it would show up in the sort, sidebar and
    // download tests.
    Movie *pilot = addMovie(QStringLiteral("Pilot"), 9.0, QStringLiteral("/pilot.jpg"));
    pilot->setEpisode_number(1);
    pilot->addMovie_genresObject(static_cast<Genre *>(m_genres["Crime"]));
    // Saved before a controller exists, because the thread that reads the list sees saved rows
    // only.
    QVERIFY2(m_catalog.save(), qPrintable(m_catalog.error()));

    // Both the queue and m_downloads hold the operation, so a test can finish it long after the
    // queue asked for it. The factory captures this object, so cleanup() has to take it out again.
    QRVPosterQueue::setDefaultFactory([this](const QString &image, int) {
        auto op = std::make_shared<FakePosterOperation>(image);
        m_downloads << op;
        return op;
    });
}

// Runs after each test or row, when the controller, a local of the test, is already gone.
// Operations that were finished or cancelled before are finished once more here, so finish() has
// to bear a second call.
void TestMoviesView::cleanup()
{
    for (const auto &op : std::as_const(m_downloads))
        op->finish();
    m_downloads.clear();
    QRVPosterQueue::setDefaultFactory({});
    QRVCommon::Filter::setGlobalFilter(0);
    // Cleared before the catalog closes, since the context belongs to it.
    m_ctx = nullptr;
    m_catalog.close();
}

// The view is given a size but not shown. Tests that never draw it therefore queue no poster
// downloads, which refreshTimerStopsWhenQueueIsEmpty() depends on.
std::unique_ptr<QRVMovieViewController> TestMoviesView::makeController()
{
    auto c = std::make_unique<QRVMovieViewController>(m_ctx);
    c->view()->resize(800, 600);
    // Every fetch, sort and refresh of every test goes through the model checker.
    new QAbstractItemModelTester(c->arrayController(), QAbstractItemModelTester::FailureReportingMode::QtTest,
                                 c.get());
    return c;
}

// Reads each item's title as it is now, in row order. Reading a title loads its row, so
// fetchLoadsNoTitle() must count the loaded objects before it calls this.
QStringList TestMoviesView::arrangedTitles(QRVMovieViewController &c) const
{
    QStringList titles;
    for (int row = 0; row < c.arrayController()->count(); ++row)
        titles << c.arrayController()->itemAt(row)->imageTitle();
    return titles;
}

// An empty argument leaves the predicate set earlier in place and does not clear it; clearing
// takes a default Predicate. The genre must be one that init() made, as the lookup would yield a
// null object for another name.
void TestMoviesView::narrow(QRVMovieViewController &c, const QString &genre, const QString &search)
{
    // As the main window hands them over: predicates over the browser item's "movie".
    if (!genre.isEmpty())
        c.setFilterPredicate(Predicate::format(QStringLiteral("movie.movie_genres CONTAINS %@"),
                                               {QVariant::fromValue<ManagedObject *>(m_genres[genre])}));
    // The search format carries a variable named "value", which is replaced by the search text
    // here. The text is never pasted into the format, so it needs no quoting.
    if (!search.isEmpty())
        c.setSearchPredicate(Predicate::format(QRVMovieViewController::currentSearchPredicate())
                                 .withSubstitutionVariables({{QStringLiteral("value"), search}}));
}

void TestMoviesView::fetchCombinesSidebarGlobalFilterAndSearch_data()
{
    QTest::addColumn<QString>("genre"); // the sidebar row: titles of one genre
    // As the rows below use the numbers: 0 is no filter, 1 watched, 2 in progress, 3 unwatched and
    // 4 the watchlist.
    QTest::addColumn<int>("globalFilter");
    QTest::addColumn<QString>("search");
    QTest::addColumn<bool>("titleAndPlot");
    QTest::addColumn<QStringList>("expected");

    // The order of cleaned titles, in which a leading article does not count: "A Beautiful Mind"
    // sorts under B, after "Amélie". A plain sort would put it first.
    const QStringList all{"Amélie", "A Beautiful Mind", "Heat", "The Matrix", "Zodiac"};
    QTest::newRow("everything, no episodes") << QString() << 0 << QString() << false << all;
    QTest::newRow("search folds diacritics") << QString() << 0 << "amelie" << false << QStringList{"Amélie"};
    QTest::newRow("search folds case") << QString() << 0 << "AMÉLIE" << false << QStringList{"Amélie"};
    // "Paris" stands only in the overview of "Amélie", so the same search finds nothing here and
    // one title in the next row.
    QTest::newRow("plot not searched") << QString() << 0 << "paris" << false << QStringList{};
    QTest::newRow("plot searched") << QString() << 0 << "paris" << true << QStringList{"Amélie"};
    QTest::newRow("watchlist") << QString() << 4 << QString() << false << QStringList{"Heat"};
    QTest::newRow("watched") << QString() << 1 << QString() << false << QStringList{"The Matrix"};
    QTest::newRow("sidebar") << "Crime" << 0 << QString() << false
                             << QStringList{"Heat", "The Matrix", "Zodiac"};
    // All three Crime films have an "a" in the title. Heat at 50 and Zodiac without progress both
    // count as unwatched; The Matrix at 100 drops out.
    QTest::newRow("sidebar + unwatched + search")
        << "Crime" << 3 << "A" << false << QStringList{"Heat", "Zodiac"};
    // The one Crime film in progress is Heat, and it has no overview to hold "killer".
    QTest::newRow("sidebar + in progress + plot search") << "Crime" << 2 << "killer" << true << QStringList{};
    QTest::newRow("sidebar + unwatched + plot search")
        << "Crime" << 3 << "KILLER" << true << QStringList{"Zodiac"};
}

void TestMoviesView::fetchCombinesSidebarGlobalFilterAndSearch()
{
    QFETCH(QString, genre);
    QFETCH(int, globalFilter);
    QFETCH(QString, search);
    QFETCH(bool, titleAndPlot);
    QFETCH(QStringList, expected);

    // The default and the global filter are set before the controller is made and narrow() builds
    // its predicates, so the first fetch already works with them.
    UserDefaults::standard()->setBool(QStringLiteral("searchTitleAndPlot"), titleAndPlot);
    QRVCommon::Filter::setGlobalFilter(globalFilter);
    auto c = makeController();
    QVariantList counts;
    connect(c.get(), &QRVMovieViewController::itemCountChanged, c.get(), [&counts](int n) { counts << n; });
    narrow(*c, genre, search);
    // Before the first update the predicates only mark the content as out of date. After that a
    // new search starts a fetch by itself, as the held read test shows.
    QVERIFY(c->isUpdateNeeded());
    c->updateContentIfNeeded();
    QTRY_VERIFY(!c->isFetching());
    QCOMPARE(arrangedTitles(*c), expected);
    QCOMPARE(c->arrangedObjectCount(), expected.size());
    // The count may be reported more than once on the way; the last report has to match the list.
    QCOMPARE(counts.value(counts.size() - 1).toInt(), int(expected.size()));
    QVERIFY(c->imageBrowser()->foregroundText().isEmpty()); // the catalog is not empty

    // Changing the search rearranges at once, with the other filters still applied.
    c->setSearchPredicate(Predicate());
    QTRY_VERIFY(!c->isFetching());
    // Only a lower bound, because the other filters stay. Without its search "plot not searched"
    // goes from 0 to 5 titles, while the "watchlist" row had no search and stays at 1.
    QVERIFY(c->arrangedObjectCount() >= expected.size());
}

void TestMoviesView::sidebarPredicateForms_data()
{
    // The forms the main window's sidebar rows hand over, with key paths from the browser item.
    QTest::addColumn<QString>("format");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QStringList>("expected");
    // The range is open at its lower end: Amélie at exactly 8.0 is left out, The Matrix at 8.7
    // lies above 8.5, and Heat at 8.3 remains.
    QTest::newRow("rating range") << "movie.rating <= %@ AND movie.rating > %@" << QVariantList{8.5, 8.0}
                                  << QStringList{"Heat"};
    // The argument is a placeholder. Qt Test calls this function before init() has run for the
    // first row, so the movies of the coming run do not exist yet; the test fills in the real
    // values.
    QTest::newRow("ids") << "movie.id IN %@" << QVariantList{QVariant()} << QStringList{"Amélie", "Zodiac"};
    QTest::newRow("genre name") << "ANY movie.movie_genres.name == %@" << QVariantList{"Drama"}
                                << QStringList{"A Beautiful Mind"};
    // Each film has one genre, so all five pass. The episode has one too but is still not listed.
    QTest::newRow("count") << "movie.movie_genres.@count > 0" << QVariantList{}
                           << QStringList{"Amélie", "A Beautiful Mind", "Heat", "The Matrix", "Zodiac"};
    QTest::newRow("the row itself") << "movie IN %@" << QVariantList{QVariant()}
                                    << QStringList{"Amélie", "Zodiac"};
}

void TestMoviesView::sidebarPredicateForms()
{
    QFETCH(QString, format);
    QFETCH(QVariantList, args);
    QFETCH(QStringList, expected);
    // By now init() has filled m_movies, so the two IN rows can get the ids or the objects of this
    // run.
    if (format.contains(QLatin1String("id IN")))
        args = {QVariantList{m_movies["Amélie"]->id(), m_movies["Zodiac"]->id()}};
    else if (format.contains(QLatin1String("movie IN")))
        args = {QVariantList{QVariant::fromValue<ManagedObject *>(m_movies["Amélie"]),
                             QVariant::fromValue<ManagedObject *>(m_movies["Zodiac"])}};
    auto c = makeController();
    const Predicate p = Predicate::format(format, args);
    // Checked first, so that a format that cannot be parsed is reported with its error text and
    // not as a wrong list of titles.
    QVERIFY2(p.isValid(), qPrintable(p.errorString()));
    c->setFilterPredicate(p);
    c->updateContentIfNeeded();
    QTRY_VERIFY(!c->isFetching());
    QCOMPARE(arrangedTitles(*c), expected);
}

void TestMoviesView::sortsByEachField_data()
{
    // The values of "movieSortField" as the rows use them: 0 cleaned title, 1 director, 2 rating,
    // 3 length, 4 released, 5 last watched. Field 7 stands for a value outside the known ones.
    QTest::addColumn<int>("field");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<QStringList>("expected");

    const QStringList byTitle{"Amélie", "A Beautiful Mind", "Heat", "The Matrix", "Zodiac"};
    QStringList reversed = byTitle;
    std::reverse(reversed.begin(), reversed.end());
    QTest::newRow("cleaned title") << 0 << false << byTitle;
    QTest::newRow("cleaned title, descending") << 0 << true << reversed;
    QTest::newRow("unknown field sorts by title") << 7 << false << byTitle;
    QTest::newRow("director") << 1 << false
                              << QStringList{"Zodiac", "Amélie", "The Matrix", "Heat", "A Beautiful Mind"};
    QTest::newRow("rating") << 2 << false
                            << QStringList{"Zodiac", "A Beautiful Mind", "Amélie", "Heat", "The Matrix"};
    QTest::newRow("rating, descending")
        << 2 << true << QStringList{"The Matrix", "Heat", "Amélie", "A Beautiful Mind", "Zodiac"};
    QTest::newRow("length") << 3 << false
                            << QStringList{"Amélie", "A Beautiful Mind", "The Matrix", "Zodiac", "Heat"};
    QTest::newRow("released") << 4 << false
                              << QStringList{"Heat", "The Matrix", "Amélie", "A Beautiful Mind", "Zodiac"};
    // Checked newest first: the dates run from 2023 for The Matrix down to 2018 for Zodiac.
    QTest::newRow("last watched") << 5 << true
                                  << QStringList{"The Matrix", "A Beautiful Mind", "Amélie", "Heat",
                                                 "Zodiac"};
}

void TestMoviesView::sortsByEachField()
{
    QFETCH(int, field);
    QFETCH(bool, descending);
    QFETCH(QStringList, expected);

    // The first fetch runs with the defaults cleared. What follows tests the change of an existing
    // list, not the first loading.
    auto c = makeController();
    c->updateContentIfNeeded();
    QTRY_VERIFY(!c->isFetching());
    // A change of the sort defaults rearranges without waiting for a refetch.
    UserDefaults::standard()->setInteger(QStringLiteral("movieSortField"), field);
    UserDefaults::standard()->setBool(QStringLiteral("movieSortDescending"), descending);
    // This wait passes at once when no fetch is under way. The test thus relies on the controller
    // reacting within the two setter calls above, without a call of updateContentIfNeeded().
    QTRY_VERIFY(!c->isFetching());
    QCOMPARE(arrangedTitles(*c), expected);
    // One descriptor, for the unknown field as well.
    QCOMPARE(c->sortDescriptors().size(), 1);
    QCOMPARE(c->sortDescriptors().first().ascending, !descending);
}

void TestMoviesView::fetchLoadsNoTitle_data()
{
    // One order that needs the titles and one that can do without them.
    QTest::addColumn<int>("field");
    QTest::newRow("cleaned title") << 0;
    QTest::newRow("rating") << 2;
}

// A fetch reads the titles' ids (and their titles for the cleaned-title order) without loading a
// row: a title is loaded once something of it is read, and the list is the same.
void TestMoviesView::fetchLoadsNoTitle()
{
    QFETCH(int, field);
    UserDefaults::standard()->setInteger(QStringLiteral("movieSortField"), field);
    // The first controller lives in a block of its own, so it is gone before the context is reset
    // below.
    QStringList expected;
    {
        auto c = makeController();
        c->updateContentIfNeeded();
        QTRY_VERIFY(!c->isFetching());
        expected = arrangedTitles(*c);
    }
    QCOMPARE(expected.size(), 5);
    // Drops what the first pass loaded, so that the next fetch starts from nothing. The movies and
    // genres kept in the members are not used after this.
    m_ctx->reset();
    // Made directly and not by makeController(): the model tester reads the data of rows, and that
    // alone could load a title.
    QRVMovieViewController c(m_ctx);
    // Only until the answer shows: the default selection that follows it reads its title.
    QSignalSpy fetched(&c, &QRVMovieViewController::fetched);
    c.updateContentIfNeeded();
    QVERIFY(fetched.wait());
    QCOMPARE(c.arrangedObjectCount(), expected.size());
    int loaded = 0;
    // An object that is still a fault is known by its id only. One that is no fault has had its
    // row read.
    for (const ManagedObject *o : m_ctx->registeredObjects())
        if (o->entityName() == Movie::entityName() && !o->isFault())
            ++loaded;
    QCOMPARE(loaded, 0);
    // Comes last, as reading the titles loads them.
    QCOMPARE(arrangedTitles(c), expected);
}

void TestMoviesView::refetchAfterContentUpdateNeededKeepsSelectionByIdentity()
{
    // A remake with the same title, sorting after the original.
    Movie *remake = addMovie(QStringLiteral("Heat"), 5.0);
    // The latest release date of all, so the remake sorts last by release date while the first
    // "Heat", from 1995, sorts first. A selection restored by title or by row could not pass for
    // one restored by identity.
    remake->setReleased(day(2030, 1, 1));
    QVERIFY(m_ctx->save());
    UserDefaults::standard()->setInteger(QStringLiteral("movieSortField"), 4); // released
    auto c = makeController();
    c->updateContentIfNeeded();
    QTRY_VERIFY(!c->isFetching());
    QCOMPARE(arrangedTitles(*c).last(), QStringLiteral("Heat"));
    // Six titles are listed now, so this is row 5.
    const int remakeRow = c->arrangedObjectCount() - 1;
    c->setSelectionIndexes({remakeRow});
    QCOMPARE(c->currentSelectedObjectID(), remake->objectID());

    // Notices only mark the content out of date: many of them cost one fetch, when asked for.
    const int fetches = c->fetchCount();
    // The filter is set to the value it already has. That is still a notice, and nothing about the
    // result changes.
    for (int i = 0; i < 5; ++i)
        QRVCommon::Filter::setGlobalFilter(QRVCommon::Filter::globalFilter());
    // Delivers whatever is queued, so that a fetch started by a late notice would show in the
    // count below.
    QCoreApplication::processEvents();
    QVERIFY(c->isUpdateNeeded());
    QCOMPARE(c->fetchCount(), fetches);

    // A new title lands before the selected one.
    Movie *newer = addMovie(QStringLiteral("Alien"), 8.4);
    // The earliest date of all, so the new title takes row 0 and pushes the remake from row 5 to
    // row 6.
    newer->setReleased(day(1979, 5, 25));
    QVERIFY(m_ctx->save());
    c->updateContentIfNeeded();
    // The second call comes while the first fetch may still be running and must not start another:
    // the count below goes up by one.
    c->updateContentIfNeeded();
    QTRY_VERIFY(!c->isFetching());
    QCOMPARE(c->fetchCount(), fetches + 1);
    QCOMPARE(c->arrangedObjectCount(), 7);
    // Lets queued selection work run before the selection is read. Other tests here do the same.
    QCoreApplication::processEvents();
    QCOMPARE(c->selectionIndexes(), QList<int>{6});
    QCOMPARE(c->arrayController()->itemAt(6)->movie(), remake); // the remake, not the first "Heat"
    QCOMPARE(c->currentSelectedObjectID(), remake->objectID());

    // A selected title that no longer matches: the default selection takes the first item.
    c->setSearchPredicate(Predicate::format(QRVMovieViewController::currentSearchPredicate())
                              .withSubstitutionVariables({{QStringLiteral("value"), QStringLiteral("a")}}));
    QTRY_VERIFY(!c->isFetching());
    QCoreApplication::processEvents();
    QVERIFY(!c->selectionIndexes().isEmpty());
}

void TestMoviesView::unchangedListKeepsItsLayoutAndShowsNewTitles()
{
    auto c = makeController();
    c->updateContentIfNeeded();
    QTRY_VERIFY(!c->isFetching());
    const QStringList before = arrangedTitles(*c);
    QCOMPARE(before.last(), QStringLiteral("Zodiac"));
    const int zodiac = int(before.size()) - 1;
    // Row 4, the last of the five. It must still be selected after the refetch.
    c->setSelectionIndexes({zodiac});
    QCoreApplication::processEvents();
    // Kept to show later that a new poster path gives the item a new identity.
    const QString poster = c->arrayController()->itemAt(zodiac)->imageUID();

    // A save that changes what a title shows but not which titles are listed, nor their order: the
    // browser keeps its items and its layout (no reset: a user scrolled through a long list stays
    // where they were while a scan saves), and shows the new title and picture.
    QSignalSpy resets(c->arrayController(), &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy fetched(c.get(), &QRVMovieViewController::fetched);
    QSignalSpy counts(c.get(), &QRVMovieViewController::itemCountChanged);
    // Saves, marks the list as out of date and waits for the refetch. The result is false when the
    // save fails or the fetch does not end in time, so the caller can check it with one QVERIFY.
    const auto savedAndRead = [&] {
        if (!m_ctx->save())
            return false;
        c->prepareContentUpdate();
        c->updateContentIfNeeded();
        return QTest::qWaitFor([&] { return !c->isFetching(); });
    };
    // The longer title still sorts last, so neither the set of titles nor their order changes.
    m_movies[QStringLiteral("Zodiac")]->setTitle(QStringLiteral("Zodiac, the Director's Cut"));
    m_movies[QStringLiteral("Zodiac")]->setPoster(QStringLiteral("/zodiac-cut.jpg"));
    QVERIFY(savedAndRead());
    QCOMPARE(fetched.count(), 1);
    QCOMPARE(resets.count(), 0);
    // The count is reported even though the model was not reset.
    QCOMPARE(counts.count(), 1);
    QCOMPARE(counts.first().first().toInt(), before.size());
    QStringList expected = before;
    expected.last() = QStringLiteral("Zodiac, the Director's Cut");
    QCOMPARE(arrangedTitles(*c), expected);
    QVERIFY(c->arrayController()->itemAt(zodiac)->imageUID() != poster);
    QCOMPARE(c->selectionIndexes(), QList<int>{zodiac});
    QCOMPARE(c->currentSelectedObjectID(), m_movies[QStringLiteral("Zodiac")]->objectID());

    // A change of the list itself still shows the new list.
    m_movies[QStringLiteral("Heat")]->setTitle(QStringLiteral("Zz Heat"));
    // "Zz" sorts after "Zo", so Heat moves from row 2 to the end. This time the model resets once,
    // and the selected Zodiac goes from row 4 to row 3.
    QVERIFY(savedAndRead());
    QCOMPARE(resets.count(), 1);
    QCOMPARE(arrangedTitles(*c).last(), QStringLiteral("Zz Heat"));
    QCOMPARE(c->currentSelectedObjectID(), m_movies[QStringLiteral("Zodiac")]->objectID());
}

void TestMoviesView::heldReadLeavesTheWindowFreeAndTheNewestSearchLands_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<QString>("search"); // the newest search; an older one finds nothing
    QTest::addColumn<QStringList>("expected");

    // "heat" and "The Zodiac" tie with "Heat" and "Zodiac" in the cleaned-title order; ties keep
    // the order the rows are read in.
    QTest::newRow("cleaned title") << 0 << false << "a"
                                   << QStringList{"Amélie",     "A Beautiful Mind", "Heat",      "heat",
                                                  "The Matrix", "Zodiac",           "The Zodiac"};
    // Not the ascending list turned round: "Zodiac" still comes before "The Zodiac" and "Heat"
    // before "heat", because ties keep their reading order in both directions.
    QTest::newRow("cleaned title, descending")
        << 0 << true << "a"
        << QStringList{"Zodiac", "The Zodiac", "The Matrix", "Heat", "heat", "A Beautiful Mind", "Amélie"};
    // The search looks at the full title, the order at the cleaned one. "The Zodiac" matches
    // through the "e" of its article, while "Zodiac" has no "e" and drops out.
    QTest::newRow("cleaned title, narrowed")
        << 0 << false << "e"
        << QStringList{"Amélie", "A Beautiful Mind", "Heat", "heat", "The Matrix", "The Zodiac"};
    // Neither spelling of "Heat" has an "i". "The Zodiac", added with a rating of 2.0, comes last.
    QTest::newRow("rating, descending")
        << 2 << true << "i"
        << QStringList{"The Matrix", "Amélie", "A Beautiful Mind", "Zodiac", "The Zodiac"};
}

// The rows are read on a thread of the view's own: while a read is held there, the GUI thread goes
// on answering and the browser keeps the titles it had; a newer search supersedes the held one, and
// only its answer shows, in the view's order.
void TestMoviesView::heldReadLeavesTheWindowFreeAndTheNewestSearchLands()
{
    QFETCH(int, field);
    QFETCH(bool, descending);
    QFETCH(QString, search);
    QFETCH(QStringList, expected);
    addMovie(QStringLiteral("heat"), 1.0);
    addMovie(QStringLiteral("The Zodiac"), 2.0);
    // Needed because reads on the other thread see saved rows only. With unsaved changes the main
    // context would read the list itself and nothing would be held.
    QVERIFY(m_ctx->save());
    UserDefaults::standard()->setInteger(QStringLiteral("movieSortField"), field);
    UserDefaults::standard()->setBool(QStringLiteral("movieSortDescending"), descending);
    auto c = makeController();
    c->updateContentIfNeeded();
    QTRY_VERIFY(!c->isFetching());
    const QStringList before = arrangedTitles(*c);
    QCOMPARE(before.size(), 7);

    // Created after the first fetch has ended, so that only the searches below are held.
    testsupport::HeldReads held;
    QList<QStringList> shown;
    QList<int> counts;
    // Records the list at each answer. An answer of the superseded search would show up as an
    // extra, empty list.
    connect(c.get(), &QRVMovieViewController::fetched, c.get(), [&] { shown << arrangedTitles(*c); });
    connect(c.get(), &QRVMovieViewController::itemCountChanged, c.get(), [&counts](int n) { counts << n; });

    narrow(*c, QString(), QStringLiteral("zzz"));
    QVERIFY(held.waitForRead()); // the first read is under way
    QVERIFY(held.readingThread() != QThread::currentThread());
    // The first read is still held here, so this search has to supersede one that has not
    // answered.
    narrow(*c, QString(), search);
    QVERIFY(testsupport::HeldReads::guiThreadAnswers());
    QVERIFY(c->isFetching());
    // The old titles stay in place until an answer comes; the view is not emptied while it waits.
    QCOMPARE(arrangedTitles(*c), before);

    // Two reads are let go: the superseded one and the newest.
    held.release(2);
    QTRY_VERIFY(!c->isFetching());
    QCOMPARE(shown, QList<QStringList>{expected});
    // Gives a late answer of the first read time to arrive and be counted below.
    QTest::qWait(20);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(counts, QList<int>{int(expected.size())});
    QCOMPARE(arrangedTitles(*c), expected);
}

// A private reader does not see the main context's unsaved changes: with such changes the main
// context reads the list itself, and the answer of a read still under way is dropped.
void TestMoviesView::unsavedChangesAreReadByTheMainContext()
{
    auto c = makeController();
    c->updateContentIfNeeded();
    QTRY_VERIFY(!c->isFetching());
    // As above, the first fetch must be over before reads are held.
    testsupport::HeldReads held;
    narrow(*c, QString(), QStringLiteral("zzz"));
    QVERIFY(held.waitForRead());
    QVERIFY(c->isFetching());

    addMovie(QStringLiteral("Alien"), 8.4); // not saved
    m_movies[QStringLiteral("Heat")]->setTitle(QStringLiteral("Heat Wave"));
    QVERIFY(m_ctx->hasChanges());
    // "a" is in all six titles, so both the unsaved film and the unsaved name must appear.
    narrow(*c, QString(), QStringLiteral("a"));
    // No waiting here: the main context reads at once, so the list is ready when narrow() returns.
    QVERIFY(!c->isFetching());
    const QStringList expected{"Alien", "Amélie", "A Beautiful Mind", "Heat Wave", "The Matrix", "Zodiac"};
    QCOMPARE(arrangedTitles(*c), expected);
    // Lets the held "zzz" read finish. Its empty answer would wipe the list if it were still
    // taken.
    held.release();
    QTest::qWait(50);
    QCOMPARE(arrangedTitles(*c), expected);
}

void TestMoviesView::emptyCatalogShowsNoDataText_data()
{
    QTest::addColumn<bool>("withoutFilms"); // the catalog holds only the episode
    QTest::addColumn<int>("globalFilter");
    QTest::addColumn<QString>("genre");
    QTest::addColumn<QString>("search");
    // Whether the text about adding files is expected. In the rows it depends on the catalog
    // having neither films nor a location, and not on the narrowing.
    QTest::addColumn<bool>("hint");
    QTest::addColumn<bool>("location"); // a location holds the catalog's files (or a scan adds them)
    QTest::newRow("empty catalog") << true << 0 << QString() << QString() << true << false;
    QTest::newRow("empty catalog, searched") << true << 0 << QString() << "zzz" << true << false;
    QTest::newRow("empty catalog, sidebar row") << true << 0 << "Crime" << QString() << true << false;
    QTest::newRow("search finds nothing") << false << 0 << QString() << "zzz" << false << false;
    // The watchlist does hold a title, Heat, so the empty result comes from the search.
    QTest::newRow("search finds nothing on the watchlist")
        << false << 4 << QString() << "zzz" << false << false;
    // The one Comedy title is not on the watchlist, so the two filters together leave nothing
    // although the catalog has films.
    QTest::newRow("sidebar row finds nothing on the watchlist")
        << false << 4 << "Comedy" << QString() << false << false;
    QTest::newRow("titles found") << false << 0 << QString() << QString() << false << false;
    QTest::newRow("only episodes, in a location") << true << 0 << QString() << QString() << false << true;
    QTest::newRow("only episodes, in a location, searched")
        << true << 0 << QString() << "zzz" << false << true;
}

void TestMoviesView::emptyCatalogShowsNoDataText()
{
    QFETCH(bool, withoutFilms);
    QFETCH(int, globalFilter);
    QFETCH(QString, genre);
    QFETCH(QString, search);
    QFETCH(bool, hint);
    QFETCH(bool, location);
    if (location) {
        m_ctx->insert<Location>()->setName(QStringLiteral("Films"));
        QVERIFY(m_ctx->save());
    }
    // The episode is kept: a catalog that holds nothing but episodes has no title for this
    // browser.
    if (withoutFilms) {
        for (Movie *m : std::as_const(m_movies))
            if (m->title() != QLatin1String("Pilot"))
                m_ctx->deleteObject(m);
        QVERIFY(m_ctx->save());
    }
    QRVCommon::Filter::setGlobalFilter(globalFilter);
    auto c = makeController();
    // No count is ever -1, so a signal that never came cannot pass for a count of 0.
    int lastStatus = -1;
    connect(c.get(), &QRVMovieViewController::itemCountChanged, c.get(), [&](int n) { lastStatus = n; });
    narrow(*c, genre, search);
    c->updateContentIfNeeded();
    QTRY_VERIFY(!c->isFetching());
    const QString text = c->imageBrowser()->foregroundText();
    if (hint)
        QCOMPARE(text, QStringLiteral("Use the + button in the toolbar to add new files to your catalog"));
    else
        QVERIFY2(text.isEmpty(), qPrintable(text));
    // Nothing was narrowed in these rows, so there is nothing to clear.
    if (search.isEmpty() && genre.isEmpty())
        return;
    // Clearing the narrowing shows what there is, and the hint only for an empty catalog.
    c->setSearchPredicate(Predicate());
    c->setFilterPredicate(Predicate());
    c->updateContentIfNeeded();
    QTRY_VERIFY(!c->isFetching());
    // Without narrowing there are 0 titles when the films are deleted, 1 on the watchlist and 5
    // otherwise.
    QCOMPARE(lastStatus, withoutFilms ? 0 : globalFilter == 4 ? 1 : 5);
    // The text may stay only when there are no films and no location; a film or a location is
    // enough to leave it out.
    QCOMPARE(c->imageBrowser()->foregroundText().isEmpty(), !withoutFilms || location);
}

void TestMoviesView::noDataTextReadsOnBackground()
{
    for (Movie *m : std::as_const(m_movies))
        m_ctx->deleteObject(m);
    QVERIFY(m_ctx->save());
    // Inside a parent with a style sheet of its own, as the main window's split view has.
    QWidget parent;
    parent.setStyleSheet(QStringLiteral("QSplitter::handle { background: palette(mid); }"));
    auto c = makeController();
    // Locals are destroyed in reverse order, so the controller goes before the parent widget that
    // now holds its view.
    c->view()->setParent(&parent);
    parent.resize(800, 600);
    c->view()->resize(800, 600);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    c->updateContentIfNeeded();
    QTRY_VERIFY(!c->isFetching());
    QVERIFY(!c->imageBrowser()->foregroundText().isEmpty());
    const QImage image = c->imageBrowser()->viewport()->grab().toImage();
    // The relative luminance of WCAG, from 0 for black to 1 for white: each channel is made linear
    // and then weighted, green counting most.
    auto luminance = [](QRgb rgb) {
        auto lin = [](int v) {
            const double c = v / 255.0;
            return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * lin(qRed(rgb)) + 0.7152 * lin(qGreen(rgb)) + 0.0722 * lin(qBlue(rgb));
    };
    const double background = luminance(QRVBrowserViewHelper::backgroundColor().rgb());
    // 1 is the contrast of a colour with itself, the lowest there can be.
    double best = 1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const double l = luminance(image.pixel(x, y));
            // The contrast ratio, lighter over darker with 0.05 added to both; black on white
            // gives 1.05 / 0.05 = 21. The best pixel is kept because the smoothed edges of the
            // glyphs mix text and background and score lower.
            best = std::max(best, (std::max(l, background) + 0.05) / (std::min(l, background) + 0.05));
        }
    // The glyphs' cores reach the text colour: it must read on the background.
    QVERIFY2(best >= 4.5, qPrintable(QStringLiteral("contrast %1:1").arg(best)));
}

void TestMoviesView::largestThumbnailFitsTheView_data()
{
    QTest::addColumn<int>("viewWidth");
    // At the largest setting a cell wants to be 1120 wide. The first two views are narrower than
    // that and force it to shrink; the third has room for it.
    QTest::newRow("narrow view") << 500;
    QTest::newRow("default view") << 800;
    QTest::newRow("wide view") << 1600;
}

void TestMoviesView::largestThumbnailFitsTheView()
{
    QFETCH(int, viewWidth);
    UserDefaults::standard()->setDouble(QStringLiteral("moviesThumbnailSize"), 400); // the slider's top
    auto c = makeController();
    c->view()->resize(viewWidth, 700);
    c->view()->show();
    QVERIFY(QTest::qWaitForWindowExposed(c->view()));
    c->updateSettings();
    c->updateContentIfNeeded();
    QTRY_VERIFY(!c->isFetching());
    QCoreApplication::processEvents();
    QRVMovieBrowserView *browser = c->imageBrowser();
    // The viewport's width and not the view's, as a vertical scroll bar takes its share.
    const int cells = browser->viewport()->width();
    for (int row = 0; row < c->arrayController()->count(); ++row) {
        const QRect r = browser->visualRect(c->arrayController()->index(row));
        QVERIFY2(r.width() <= cells,
                 qPrintable(QStringLiteral("cell %1 px in %2 px").arg(r.width()).arg(cells)));
    }
    QVERIFY(!browser->horizontalScrollBar()->isVisible());
    // The poster keeps its proportions when narrowed, and a wide view keeps the asked size.
    const QSizeF cell = browser->cellSize();
    QVERIFY(qAbs(cell.height() / cell.width() - 4.0 / 2.8) < 0.01);
    // The setting of 400 gives 400 × 2.8 = 1120 wide and 400 × 4 = 1600 high, the same proportions
    // as checked above.
    if (viewWidth == 1600)
        QCOMPARE(cell, QSizeF(1120, 1600));
}

void TestMoviesView::unreadableCatalogIsNotShownAsEmpty()
{
    auto c = makeController();
    c->setFilterPredicate(Predicate::format(QStringLiteral("movie.no_such_field == 1")));
    // Has to be announced before the fetch. Qt Test also fails the test if the warning never
    // comes, so this checks that the failure is logged.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Fetching the movies failed")));
    c->updateContentIfNeeded();
    QTRY_VERIFY(!c->isFetching());
    QCOMPARE(c->arrangedObjectCount(), 0);
    // A failed read and an empty catalog both leave 0 titles; the text is what tells them apart.
    QVERIFY(c->imageBrowser()->foregroundText().startsWith(QStringLiteral("The catalog could not be read")));
}

void TestMoviesView::matchedFileSelectsItsTitle()
{
    auto *file = m_ctx->insert<File>();
    file->setValue(QStringLiteral("id"), QStringLiteral("file-1"));
    file->setValue(QStringLiteral("name"), QStringLiteral("zodiac.mkv"));
    // The link through which the browser can find the title that belongs to the file.
    file->setToOne(QStringLiteral("file_movie"), m_movies["Zodiac"]);
    QVERIFY(m_ctx->save());
    auto c = makeController();
    int sidebarUpdates = 0;
    c->setSidebarUpdateHandler([&sidebarUpdates] { ++sidebarUpdates; });
    c->updateContentIfNeeded();
    QTRY_VERIFY(!c->isFetching());
    QCoreApplication::processEvents();
    QCOMPARE(c->selectionIndexes(), QList<int>{0}); // the default selection

    c->setMatchingFile(file);
    // Nothing else has marked the list as out of date, so without this the update below would have
    // nothing to do.
    c->prepareContentUpdate();
    c->updateContentIfNeeded();
    QTRY_VERIFY(!c->isFetching());
    QCoreApplication::processEvents();
    // Row 4 is Zodiac in title order. The match moves the selection away from the default in row
    // 0.
    QCOMPARE(c->selectionIndexes(), QList<int>{4});
    QCOMPARE(c->currentSelectedObjectID(), m_movies["Zodiac"]->objectID());
    // The sidebar is updated with a delay, so right after the selection it must not have been
    // called yet.
    QCOMPARE(sidebarUpdates, 0);
    QTRY_COMPARE_WITH_TIMEOUT(sidebarUpdates, 1, 6000); // 3 s later
}

void TestMoviesView::matchWithoutTitleKeepsTheSelection_data()
{
    QTest::addColumn<int>("selected"); // -1: nothing selected when the match ends
    QTest::newRow("a title selected") << 2;
    QTest::newRow("nothing selected") << -1;
}

// A match whose file got no title leaves the selection as it was: no title is chosen for the user,
// and with nothing selected the inspector's poster is cleared.
void TestMoviesView::matchWithoutTitleKeepsTheSelection()
{
    QFETCH(int, selected);
    auto *file = m_ctx->insert<File>();
    file->setValue(QStringLiteral("id"), QStringLiteral("file-untitled"));
    file->setValue(QStringLiteral("name"), QStringLiteral("untitled.mkv"));
    // The file is saved without a link to a title, which is what a match without a result leaves
    // behind.
    QVERIFY(m_ctx->save());
    auto c = makeController();
    c->updateContentIfNeeded();
    QTRY_VERIFY(!c->isFetching());
    QCoreApplication::processEvents();
    QCOMPARE(c->selectionIndexes(), QList<int>{0}); // the default selection
    // Moves off the default selection, so that a fallback to row 0 would be noticed.
    c->setSelectionIndexes(selected >= 0 ? QList<int>{selected} : QList<int>{});
    QCoreApplication::processEvents();
    // Connected after the selection was made, so the list holds only the posters sent from the
    // match on.
    QList<QImage> posters;
    connect(c.get(), &QRVMovieViewController::inspectorPosterChanged, this,
            [&posters](const QImage &poster) { posters << poster; });

    c->setMatchingFile(file);
    c->prepareContentUpdate();
    c->updateContentIfNeeded();
    QTRY_VERIFY(!c->isFetching());
    QCoreApplication::processEvents();
    QCOMPARE(c->selectionIndexes(), selected >= 0 ? QList<int>{selected} : QList<int>{});
    if (selected < 0) {
        // A null image is how the controller clears the inspector.
        QVERIFY(!posters.isEmpty());
        QVERIFY(posters.last().isNull());
        QVERIFY(c->currentSelectedObjectID().isNull());
    }
}

void TestMoviesView::keysAskForActions_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("autoRepeat");
    QTest::addColumn<int>("expected"); // -1: no action

    using B = QRVMovieBrowserView;
    QTest::newRow("i") << int(Qt::Key_I) << 0 << "i" << false << int(B::OpenInfo);
    QTest::newRow("G") << int(Qt::Key_G) << int(Qt::ShiftModifier) << "G" << false << int(B::OpenGallery);
    QTest::newRow("space") << int(Qt::Key_Space) << 0 << " " << false << int(B::OpenInfo);
    QTest::newRow("w") << int(Qt::Key_W) << 0 << "w" << false << int(B::SetWatched);
    // A key held down must not set the title as watched again and again.
    QTest::newRow("w repeated") << int(Qt::Key_W) << 0 << "w" << true << -1;
    QTest::newRow("u") << int(Qt::Key_U) << 0 << "u" << false << int(B::SetUnwatched);
    QTest::newRow("l") << int(Qt::Key_L) << 0 << "l" << false << int(B::AddToWatchlist);
    QTest::newRow("r") << int(Qt::Key_R) << 0 << "r" << false << int(B::RemoveFromWatchlist);
    QTest::newRow("d") << int(Qt::Key_D) << 0 << "d" << false << int(B::OpenIMDb);
    QTest::newRow("shift d") << int(Qt::Key_D) << int(Qt::ShiftModifier) << "D" << false << int(B::OpenTMDb);
    // Offscreen: Ctrl+D arrives with the text "d"; Caps Lock gives "D" without a modifier.
    QTest::newRow("ctrl d") << int(Qt::Key_D) << int(Qt::ControlModifier) << "d" << false << int(B::OpenTMDb);
    QTest::newRow("caps lock D") << int(Qt::Key_D) << 0 << "D" << false << int(B::OpenTMDb);
    QTest::newRow("backspace") << int(Qt::Key_Backspace) << 0 << "" << false << int(B::DeleteMovie);
    QTest::newRow("return") << int(Qt::Key_Return) << 0 << "\r" << false << int(B::HandleDoubleClick);
    // A key without a meaning here must ask for nothing.
    QTest::newRow("x") << int(Qt::Key_X) << 0 << "x" << false << -1;
}

void TestMoviesView::keysAskForActions()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(bool, autoRepeat);
    QFETCH(int, expected);
    // The view alone, without controller or catalog: a key press only emits a request, and
    // carrying it out is left to others.
    QRVMovieBrowserView browser;
    QList<int> actions;
    connect(&browser, &QRVMovieBrowserView::actionRequested, this, [&actions](int a) { actions << a; });
    // Built by hand so that key, text and auto-repeat can be set independently, as the Caps Lock
    // and Ctrl rows need.
    QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text, autoRepeat);
    // Delivered directly, so the list of actions is complete when the call returns.
    QApplication::sendEvent(&browser, &event);
    QCOMPARE(actions, expected < 0 ? QList<int>{} : QList<int>{expected});
}

void TestMoviesView::cornerClickOpensViewOptions_data()
{
    QTest::addColumn<int>("fromRight");
    QTest::addColumn<int>("fromTop");
    QTest::addColumn<bool>("opens");
    // This row and the next two mark the limit: 29 from both edges opens the options, and 30 on
    // either one does not.
    QTest::newRow("cells, 29, 29") << 29 << 29 << true;
    QTest::newRow("cells, 30, 29") << 30 << 29 << false;
    QTest::newRow("cells, 29, 30") << 29 << 30 << false;
    // The middle of the gear: it is 14 wide and ends 9 from the right, so 9 + 7 = 16; it starts 10
    // from the top, so 10 + 7 = 17.
    QTest::newRow("on the gear") << 16 << 17 << true;
    QTest::newRow("header, 29, 2") << 29 << 2 << true;
    QTest::newRow("header, 30, 2") << 30 << 2 << false;
    QTest::newRow("header far left") << 300 << 10 << false;
}

void TestMoviesView::cornerClickOpensViewOptions()
{
    QFETCH(int, fromRight);
    QFETCH(int, fromTop);
    QFETCH(bool, opens);
    auto c = makeController();
    c->view()->resize(400, 300);
    c->view()->show();
    QVERIFY(QTest::qWaitForWindowExposed(c->view()));
    QRVMovieBrowserView *browser = c->imageBrowser();
    QSignalSpy spy(browser, &QRVMovieBrowserView::settingsPopoverRequested);
    // Clicks go to whatever is there: the header strip above the cells or the cells' viewport.
    const QPoint inBrowser(browser->viewport()->geometry().right() + 1 - fromRight, fromTop);
    // QRect::right() is the last column inside the rectangle. With the 1 added above, fromRight
    // counts from the edge, and 1 means the last column.
    QWidget *target = browser->childAt(inBrowser);
    QVERIFY(target);
    // The click takes positions within the widget it goes to, so the point is mapped from the
    // browser's coordinates first.
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(browser, inBrowser));
    QCOMPARE(spy.count(), opens ? 1 : 0);
}

// The single group's header: the gear in the top-right corner, the cells below it, the header
// over the cells' width only, also when the scroll bar takes its column.
void TestMoviesView::groupHeaderHoldsGearAboveCells()
{
    QVERIFY(!QRVBrowserViewHelper::gearImage(2.0).isNull());
    QVERIFY2(QFile::exists(QStringLiteral(":/gear.svg")), "the gear image is not in the resources");

    auto c = makeController();
    c->view()->resize(260, 300); // one column: the five titles need the scroll bar
    c->view()->show();
    QVERIFY(QTest::qWaitForWindowExposed(c->view()));
    c->updateContentIfNeeded();
    QTRY_VERIFY(!c->isFetching());
    QCoreApplication::processEvents();
    QRVMovieBrowserView *browser = c->imageBrowser();
    QWidget *header = browser->groupHeader();
    QVERIFY(header);
    QVERIFY(header->isVisible());
    QVERIFY(browser->verticalScrollBar()->isVisible());
    // In the browser's coordinates, like the header's geometry, so the two can be compared
    // directly.
    const QRect vp = browser->viewport()->geometry();
    QCOMPARE(vp.top(), QRVBrowserViewHelper::GroupHeaderHeight);
    QCOMPARE(header->geometry().left(), vp.left());
    QCOMPARE(header->width(), vp.width());

    auto *gear = header->findChild<QLabel *>(QStringLiteral("gear"));
    QVERIFY(gear);
    QVERIFY(gear->isVisible());
    QVERIFY(!gear->pixmap().isNull());
    // The gear's place within the browser; its own position is relative to the widget around it.
    const QRect g(gear->mapTo(browser, QPoint(0, 0)), gear->size());
    QCOMPARE(g.size(), QSize(14, 14));
    QCOMPARE(g.top(), 10);
    // The gap between the two right edges. It is measured to the cells' edge, so the scroll bar's
    // column is not part of it.
    QCOMPARE(vp.right() + 1 - (g.right() + 1), 9);

    // The first cell starts below the header.
    const QRect first = browser->visualRect(c->arrayController()->index(0));
    QVERIFY(browser->viewport()->mapTo(browser, first.topLeft()).y() >=
            QRVBrowserViewHelper::GroupHeaderHeight);

    // The gear opens the view options, with the scroll bar beside it.
    QSignalSpy spy(browser, &QRVMovieBrowserView::settingsPopoverRequested);
    QTest::mouseClick(header, Qt::LeftButton, {}, header->mapFrom(browser, g.center()));
    QCOMPARE(spy.count(), 1);

    // The header stays put while the cells scroll under it.
    browser->verticalScrollBar()->setValue(browser->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    // The header is not part of the scrolled viewport, so scrolling to the very end leaves it at
    // the top.
    QCOMPARE(header->geometry().top(), 0);
    QVERIFY(header->isVisible());
}

void TestMoviesView::ratingSubtitle_data()
{
    QTest::addColumn<QVariant>("rating");
    QTest::addColumn<bool>("numeric");
    QTest::addColumn<QString>("expected");
    const QString star(QChar(0x2605)), dot(QChar(0x30FB));
    // A star that is begun counts as a whole one: 7.3 gives eight stars and two dots, ten
    // characters in all.
    QTest::newRow("7.3 stars") << QVariant(7.3) << false << star.repeated(8) + dot.repeated(2);
    QTest::newRow("7.3 numeric") << QVariant(7.3) << true << QStringLiteral("7.3");
    // Below 1 there is no subtitle at all, not a row of ten dots.
    QTest::newRow("0.9") << QVariant(0.9) << false << QString();
    QTest::newRow("nil") << QVariant() << true << QString();
    QTest::newRow("10") << QVariant(10.0) << false << star.repeated(10);
    QTest::newRow("1") << QVariant(1.0) << false << star + dot.repeated(9);
    // The stars stop at ten, so a rating out of range cannot make the line longer.
    QTest::newRow("above 10") << QVariant(12.0) << false << star.repeated(10);
}

void TestMoviesView::ratingSubtitle()
{
    QFETCH(QVariant, rating);
    QFETCH(bool, numeric);
    QFETCH(QString, expected);
    // An invalid variant converts to 0, so the value alone cannot tell "no rating" from a rating
    // of 0. The null pointer below makes that difference.
    const double v = rating.toDouble();
    QCOMPARE(QRVMovieItem::subtitleForRating(rating.isValid() ? &v : nullptr, numeric), expected);
    // Through the item and the user default.
    UserDefaults::standard()->setBool(QStringLiteral("showNumericRatings"), numeric);
    Movie *m = m_movies["Heat"];
    // Left unsaved on purpose of the check: the item built below reads the movie object itself, so
    // no fetch is needed.
    m->setRating(rating.isValid() ? std::optional<double>(v) : std::nullopt);
    QCOMPARE(QRVMovieItem(m, nullptr).imageSubtitle(), expected);
}

void TestMoviesView::cornerMarkColours_data()
{
    QTest::addColumn<bool>("listed");
    QTest::addColumn<QVariant>("progress");
    QTest::addColumn<QColor>("expected");
    const QColor purple = QColor::fromRgbF(0.65f, 0.15f, 0.95f, 0.8f);
    const QColor blue = QColor::fromRgbF(0.14f, 0.47f, 0.95f, 0.8f);
    // Being on the watchlist outranks the progress: a listed title has the same colour whether
    // watched or not.
    QTest::newRow("listed, watched") << true << QVariant(100.0) << purple;
    QTest::newRow("listed, unwatched") << true << QVariant() << purple;
    QTest::newRow("unwatched nil") << false << QVariant() << blue;
    // A trace of progress still counts as unwatched; 42 in the next row counts as in progress.
    QTest::newRow("unwatched 0.5") << false << QVariant(0.5) << blue;
    QTest::newRow("in progress") << false << QVariant(42.0) << QColor::fromRgbF(0.6f, 0.6f, 0.6f, 0.8f);
    // An invalid colour means that no mark is drawn.
    QTest::newRow("watched") << false << QVariant(100.0) << QColor();
}

void TestMoviesView::cornerMarkColours()
{
    QFETCH(bool, listed);
    QFETCH(QVariant, progress);
    QFETCH(QColor, expected);
    const double v = progress.toDouble();
    QCOMPARE(QRVBrowserViewCell::cornerMarkColor(listed, progress.isValid() ? &v : nullptr), expected);
}

void TestMoviesView::missingPostersQueueOneDownloadPerImage()
{
    // Three more titles share one poster; one has an unsafe path, one none.
    for (int i = 0; i < 3; ++i)
        addMovie(QStringLiteral("Shared %1").arg(i), 6.0, QStringLiteral("/shared.jpg"));
    addMovie(QStringLiteral("Sneaky"), 6.0, QStringLiteral("/../escape.jpg"));
    addMovie(QStringLiteral("No Poster"), 6.0);
    QVERIFY(m_ctx->save());
    auto c = shownController();
    QVERIFY(c);
    // Six images for ten listed titles: the three that share a poster make one request, and the
    // path with ".." and the missing poster make none. The episode's poster is absent because its
    // cell is not in the browser.
    QCOMPARE(queuedImages(), (QStringList{"/amelie.jpg", "/heat.jpg", "/matrix.jpg", "/mind.jpg",
                                          "/shared.jpg", "/zodiac.jpg"}));
    QCOMPARE(c->queue()->maxConcurrentOperationCount(), 10);
    // Painting again while they are pending queues nothing more.
    c->refreshView();
    c->view()->grab();
    // Still one request per image, although each cell has been drawn once more.
    QCOMPARE(m_downloads.size(), 6);
    // A download that ended without a file is asked for again at the next drawing.
    m_downloads.first()->finish();
    c->refreshView();
    c->view()->grab();
    // One more than before: only the download that ended is asked for again, while the other five
    // are still pending.
    QCOMPARE(m_downloads.size(), 7);
}

// A cache file left empty or holding no image counts as missing, so the poster is not lost for good.
void TestMoviesView::brokenCacheFilesAreDownloadedAgain()
{
    writePoster(m_cache + QStringLiteral("/amelie.jpg"), Qt::darkGreen);
    QFile empty(m_cache + QStringLiteral("/heat.jpg"));
    // Opening for writing and closing at once leaves a file of zero bytes.
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    QFile page(m_cache + QStringLiteral("/matrix.jpg"));
    QVERIFY(page.open(QIODevice::WriteOnly));
    // An error page saved under a picture's name: the file exists and is not empty, but it cannot
    // be read as an image.
    page.write("<html><body>Service Unavailable</body></html>");
    page.close();
    auto c = shownController();
    QVERIFY(c);
    // Amélie is missing from the list because its file holds a real picture.
    QCOMPARE(queuedImages(), (QStringList{"/heat.jpg", "/matrix.jpg", "/mind.jpg", "/zodiac.jpg"}));
}

// Returns null on failure and leaves the check to the caller, as QVERIFY cannot be used in a
// function that returns a value.
std::unique_ptr<QRVMovieViewController> TestMoviesView::shownController()
{
    auto c = makeController();
    c->view()->resize(1400, 1200); // every cell visible
    c->view()->show();
    c->updateContentIfNeeded();
    if (!QTest::qWaitFor([&c] { return !c->isFetching(); }) || !QTest::qWaitForWindowExposed(c->view()))
        return nullptr;
    // Drawing is what makes the cells ask for their posters, so the queue is filled when this
    // returns.
    c->view()->grab();
    return c;
}

// Sorted because the order in which cells are drawn is not what the tests check. Duplicates are
// kept, so an image requested twice would show.
QStringList TestMoviesView::queuedImages() const
{
    QStringList images;
    for (const auto &op : std::as_const(m_downloads))
        images << op->image;
    images.sort();
    return images;
}

QColor TestMoviesView::colourAtPosterOf(QRVMovieViewController &c, int row)
{
    QRVMovieBrowserView *b = c.imageBrowser();
    const QRect item = b->visualRect(c.arrayController()->index(row));
    const QRectF F = b->cell()->cellFrame(item);
    // Takes a new picture on each call, so waiting on the colour sees the latest drawing. Like any
    // drawing, it also makes cells ask for missing posters.
    const QImage shot = b->viewport()->grab().toImage();
    // The middle of the poster area, below the white top bar.
    const QPointF p(F.center().x(), F.top() + F.height() * 0.45);
    // The grabbed image is in device pixels: at a ratio of 2 the point (100, 50) lies at (200,
    // 100).
    return shot.pixelColor((p * shot.devicePixelRatio()).toPoint());
}

void TestMoviesView::thumbnailArrivingInCacheRepaintsCell()
{
    auto c = makeController();
    c->view()->show();
    QVERIFY(QTest::qWaitForWindowExposed(c->view()));
    c->updateContentIfNeeded();
    QTRY_VERIFY(!c->isFetching());
    const int row = arrangedTitles(*c).indexOf(QStringLiteral("Heat"));
    QVERIFY(row >= 0);
    c->imageBrowser()->cell()->takePaintedPosterCount();
    QCOMPARE(colourAtPosterOf(*c, row), QRVBrowserViewHelper::placeholderColor()); // not the poster yet
    QVERIFY(c->queue()->isQueued(QStringLiteral("/heat.jpg")));

    // The download lands: file in the cache, then the notice from the download's thread.
    writePoster(QDir(m_cache).filePath(QStringLiteral("heat.jpg")), QColor(200, 30, 30));
    // Ends only Heat's operation; the others stay pending and keep the queue busy.
    for (const auto &op : std::as_const(m_downloads))
        if (op->image == QLatin1String("/heat.jpg"))
            op->finish();
    // Sent from another thread after the file is in place. The wait below runs the event loop,
    // through which a notice from another thread arrives.
    std::thread([] { emit PosterDownloads::shared()->posterStored(); }).join();
    QTRY_VERIFY(c->isRefreshTimerRunning());
    QCOMPARE(c->refreshInterval(), 2);
    // The timer's tick reloads the browser, and the cell paints the poster.
    QTRY_VERIFY_WITH_TIMEOUT(colourAtPosterOf(*c, row).red() > 150, 5000);
    // Loose limits on both channels: the poster was written with red 200 and green 30, and JPEG
    // shifts the values a little.
    QVERIFY(colourAtPosterOf(*c, row).green() < 80);

    // A changed thumbnail (the Sidekick's new picture) replaces the old one.
    writePoster(QDir(m_cache).filePath(QStringLiteral("heat.jpg")), QColor(30, 30, 200), QString(),
                QSize(160, 240));
    // Green, unlike the blue file just written. This tells the two ways apart: the cell paints the
    // file from the cache, and the inspector gets the picture that comes with the signal.
    QImage picture(10, 10, QImage::Format_RGB32);
    picture.fill(Qt::green);
    // The inspector follows the selected title, so Heat must be selected before the signal is
    // sent.
    c->setSelectionIndexes({row});
    QImage inspector;
    connect(c.get(), &QRVMovieViewController::inspectorPosterChanged, this,
            [&inspector](const QImage &i) { inspector = i; });
    emit ThumbnailChanges::shared()->thumbnailChanged(m_movies["Heat"]->objectID(), picture);
    QTRY_VERIFY(colourAtPosterOf(*c, row).blue() > 150);
    QCOMPARE(inspector.pixelColor(0, 0), QColor(Qt::green));

    // Another title's new picture does not reach the inspector of the selected one.
    inspector = QImage();
    emit ThumbnailChanges::shared()->thumbnailChanged(m_movies["Zodiac"]->objectID(), picture);
    QVERIFY(inspector.isNull());
}

void TestMoviesView::refreshTimerStopsWhenQueueIsEmpty()
{
    auto c = makeController();
    c->updateContentIfNeeded(); // nothing painted: no downloads
    QTRY_VERIFY(!c->isFetching());
    // Another view's poster: the timer starts and its first tick stops it.
    emit PosterDownloads::shared()->posterStored();
    QTRY_VERIFY(c->isRefreshTimerRunning());
    emit PosterDownloads::shared()->posterStored();
    // Delivers the second notice in case it was queued, so that the interval is checked after it
    // has arrived.
    QCoreApplication::processEvents();
    QCOMPARE(c->refreshInterval(), 2); // a running timer is not started again
    // Called directly in place of waiting for the timer: with an empty queue this is the tick that
    // stops it.
    c->refreshView();
    QVERIFY(!c->isRefreshTimerRunning());
    QCOMPARE(c->refreshInterval(), 1);

    // With downloads pending the tick keeps the timer.
    c->view()->show();
    QVERIFY(QTest::qWaitForWindowExposed(c->view()));
    // Shown and drawn now, so the missing posters are queued and the same call must reach the
    // other outcome below.
    c->view()->grab();
    QVERIFY(c->queue()->operationCount() > 0);
    c->startRefreshTimer();
    QTRY_VERIFY(c->isRefreshTimerRunning());
    c->refreshView();
    QVERIFY(c->isRefreshTimerRunning());
}

void TestMoviesView::refreshAllThumbnailsCancelsAndRenewsIdentity()
{
    auto c = makeController();
    c->view()->show();
    QVERIFY(QTest::qWaitForWindowExposed(c->view()));
    c->updateContentIfNeeded();
    QTRY_VERIFY(!c->isFetching());
    c->view()->grab();
    QVERIFY(!m_downloads.isEmpty());
    const QString before = c->arrayController()->itemAt(0)->imageUID();
    // A copy, because m_downloads grows as soon as the cells are drawn again.
    const auto pending = m_downloads;
    emit ThumbnailChanges::shared()->allThumbnailsChanged();
    for (const auto &op : pending)
        QVERIFY(op->isCancelled());
    // Each item asks again, under its new identity, at its next drawing.
    c->view()->grab();
    // Compared with the earlier number and not with a fixed one, as it depends on how many cells
    // fit the view. Each cancelled request must have been made once more.
    QCOMPARE(m_downloads.size(), pending.size() * 2);
    QVERIFY(c->arrayController()->itemAt(0)->imageUID() != before);
    // The identity starts with the poster's path, so it can be renewed without changing which
    // image is asked for.
    QVERIFY(c->arrayController()->itemAt(0)->imageUID().startsWith(c->arrayController()->itemAt(0)->image()));
    QTRY_VERIFY(c->isRefreshTimerRunning());
}

void TestMoviesView::tooltipsShowOverviewAfterRebuild()
{
    auto c = makeController();
    c->updateContentIfNeeded();
    QTRY_VERIFY(!c->isFetching());
    const int row = arrangedTitles(*c).indexOf(QStringLiteral("Amélie"));
    const QModelIndex index = c->arrayController()->index(row);
    // The first question only starts the loading of the overview and gets a placeholder for now.
    QCOMPARE(index.data(Qt::ToolTipRole).toString(), QStringLiteral("Loading…"));
    // The overviews are gathered later in the event loop; until that is done the placeholder would
    // be returned again.
    QTRY_VERIFY(!c->isTooltipUpdateRequested());
    QCOMPARE(index.data(Qt::ToolTipRole).toString(), m_movies["Amélie"]->overview());
    // No overview, no tooltip; an index past the end is still loading.
    const int heat = arrangedTitles(*c).indexOf(QStringLiteral("Heat"));
    // An invalid value, not an empty text, is what says that there is no tooltip.
    QVERIFY(!c->arrayController()->index(heat).data(Qt::ToolTipRole).isValid());
    QCOMPARE(c->toolTipForRow(99).toString(), QStringLiteral("Still loading…"));
}

void TestMoviesView::screenshotWithPosters()
{
    auto *d = UserDefaults::standard();
    d->setBool(QStringLiteral("showRatings"), true);
    d->setBool(QStringLiteral("thumbnailBorders"), true);
    d->setBool(QStringLiteral("showUnwatchedMark"), true);
    d->setDouble(QStringLiteral("moviesThumbnailSize"), 50);
    const QList<QPair<QString, QColor>> posters{{"amelie.jpg", QColor(40, 120, 60)},
                                                {"mind.png", QColor(60, 60, 150)},
                                                {"heat.jpg", QColor(170, 80, 20)},
                                                {"matrix.jpg", QColor(20, 90, 30)},
                                                {"zodiac.jpg", QColor(120, 40, 110)}};
    // One poster is a PNG, so the view is drawn with both formats. The long title next to it shows
    // what happens to a name wider than its cell.
    m_movies["A Beautiful Mind"]->setPoster(QStringLiteral("/mind.png"));
    m_movies["A Beautiful Mind"]->setTitle(QStringLiteral("A Beautiful Mind With A Very Long Title Indeed"));
    QVERIFY(m_ctx->save());
    for (const auto &p : posters)
        writePoster(QDir(m_cache).filePath(p.first), p.second, p.first.left(1).toUpper());
    // No file is written for this one, so its cell is drawn without a poster among the others.
    addMovie(QStringLiteral("Waiting For Its Poster"), 6.4, QStringLiteral("/later.jpg"));
    QVERIFY(m_ctx->save());

    auto c = makeController();
    c->view()->resize(760, 560);
    c->view()->show();
    QVERIFY(QTest::qWaitForWindowExposed(c->view()));
    c->updateContentIfNeeded();
    QTRY_VERIFY(!c->isFetching());
    QCoreApplication::processEvents();
    // Row 2 is Heat, so the picture also shows a selected cell.
    c->setSelectionIndexes({2});
    const QImage shot = c->view()->grab().toImage();
    // The picture is written only when this variable names a directory; the checks below run
    // either way.
    const QByteArray dir = qgetenv("CINETROVE_TEST_ARTIFACTS");
    if (!dir.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(dir));
        QVERIFY(shot.save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("movies_view.png"))));
    }
    // Every poster painted, the right way up (white bar at the top of each).
    for (const char *name : {"Amélie", "Heat", "The Matrix", "Zodiac"}) {
        const QString title = QString::fromUtf8(name);
        const int row = arrangedTitles(*c).indexOf(title);
        QVERIFY(row >= 0);
        QRect item = c->imageBrowser()->visualRect(c->arrayController()->index(row));
        // The rectangle is relative to the viewport, while the picture shows the whole view with
        // the header above it.
        item.moveTopLeft(c->imageBrowser()->viewport()->mapTo(c->view(), item.topLeft()));
        const QRectF F = c->imageBrowser()->cell()->cellFrame(item);
        const QColor top = shot.pixelColor(QPointF(F.center().x(), F.top() + 4).toPoint());
        const QColor bottom = shot.pixelColor(QPointF(F.center().x(), F.top() + F.height() * 0.6).toPoint());
        // Four rows down lies within the white bar. A poster drawn upside down would show its dark
        // colour here instead.
        QVERIFY2(top.lightness() > 200, qPrintable(title + top.name()));
        QVERIFY2(bottom.lightness() < 180, qPrintable(title + bottom.name()));
    }
    // The gear is drawn in the header: light pixels over the dark background.
    auto *gear = c->imageBrowser()->groupHeader()->findChild<QWidget *>(QStringLiteral("gear"));
    QVERIFY(gear);
    const QRect g(gear->mapTo(c->view(), QPoint(0, 0)), gear->size());
    int light = 0;
    // The gear covers 14 × 14 = 196 pixels. Each light one adds 1, and more than 40 are enough to
    // show that it was drawn, whatever its exact edges.
    for (int y = g.top(); y <= g.bottom(); ++y)
        for (int x = g.left(); x <= g.right(); ++x)
            light += shot.pixelColor(x, y).lightness() > 150;
    QVERIFY2(light > 40, qPrintable(QString::number(light)));
}

// Provides main() with a QApplication, which the widgets here need. The include after it brings in
// the meta-object code, as the test class is declared in a source file and not in a header.
QTEST_MAIN(TestMoviesView)
#include "tst_moviesview.moc"
