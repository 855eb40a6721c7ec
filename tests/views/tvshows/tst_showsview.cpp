/*
 * Tests the TV shows view from the catalog up to the screen: the rows and season groups of its
 * browser, the sidebar tree, the inspector, and how much it loads on the way. Before each data row
 * init builds a catalog of three shows with eight episodes; a test of the view then makes one on
 * the catalog's context, starts a read and waits for it to land before looking at rows. Helpers
 * turn rows, groups and tree into short strings to compare. Sort settings, global filter,
 * thumbnail type and poster factory outlive a view, so init and cleanup between them reset these.
 */
#include "core/Entities.h"
#include "core/QRVCommonFilter.h"
#include "core/QRVCommonImages.h"
#include "core/QRVCommonState.h"
#include "platform/Operation.h"
#include "platform/UserDefaults.h"
#include "store/Context.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/FakeTmdb.h"
#include "tests/support/HeldReads.h"
#include "tests/support/InspectorColumn.h"
#include "tests/support/StoreFaults.h"
#include "tests/support/TempHome.h"
#include "tests/support/catalog/CatalogBuilder.h"
#include "tests/support/catalog/TextCatalog.h"
#include "tests/support/measured/MeasuredText.h"
#include "trakt/QRVUpdateShowWatchlistOperation.h"
#include "views/controls/QRVDisclosureViewController.h"
#include "views/controls/QRVInspectorStyle.h"
#include "views/controls/QRVPosterQueue.h"
#include "views/controls/QRVTextField.h"
#include "views/movies/QRVMovieBrowserModel.h"
#include "views/movies/QRVMovieItem.h"
#include "views/tvshows/QRVShowBrowserController.h"
#include "views/tvshows/QRVShowBrowserView.h"
#include "views/tvshows/QRVShowInspector.h"
#include "views/tvshows/QRVShowItem.h"
#include "views/tvshows/QRVShowSidebarController.h"
#include "views/tvshows/QRVShowTreeModel.h"
#include "views/tvshows/QRVShowViewController.h"

#include <QAbstractItemModelTester>
#include <QJsonObject>
#include <QLabel>
#include <QScrollBar>
#include <QSplitter>
#include <QtTest>

#include <memory>

using namespace store;

namespace {

// A poster download that never gets going: start leaves it neither done nor failed, so a queued
// picture stays in its queue while a test looks at it, and no poster is fetched over a network.
class FakePosterOperation : public Operation {
public:
    void start() override {}
    void cancel() override
    {
        Operation::cancel();
        // Since start never finishes the operation, cancel has to.
        // thumbnailsGoThroughTheViewsQueue cancels a pending download and then waits for the queue
        // to count 0 operations.
        finish();
    }
};

QDateTime day(int y, int m, int d)
{
    // Noon in UTC keeps the date the same whatever the time zone of the machine that runs the
    // tests.
    return QDateTime(QDate(y, m, d), QTime(12, 0), Qt::UTC);
}

// "Show Title|S|E" per item, in browser order.
QStringList arranged(const QRVShowBrowserController *b)
{
    QStringList out;
    const QRVMovieBrowserModel *m = b->arrayController();
    for (int row = 0; row < m->count(); ++row) {
        const Movie *e = m->itemAt(row)->movie();
        const Season *s = e->movie_season();
        // The first field is the show's id, because two shows share the title Cosmos and only the
        // id tells them apart: "100|1|2" is episode 2 of season 1 of show 100. A missing number is
        // written as -1. Season and show are followed unchecked, so each row has to be an episode;
        // the film in the catalog has no season.
        out << QStringLiteral("%1|%2|%3")
                   .arg(s->season_show()->id())
                   .arg(s->number().value_or(-1))
                   .arg(e->episode_number().value_or(-1));
    }
    return out;
}

// Gives `season` a regular: Carl Sagan as himself.
void addRegular(Context *context, Season *season)
{
    auto *person = context->insert<Person>();
    person->setName(QStringLiteral("Carl Sagan"));
    auto *cast = context->insert<Cast>();
    cast->setCharacter(QStringLiteral("Himself"));
    cast->setCast_person(person);
    // The regular belongs to the season, and the inspector finds it there for the season's
    // episodes. Nothing is saved here; a caller that needs the cast in the store saves afterwards.
    season->addSeason_castsObject(cast);
}

// The browser's row of `episode`, -1 when it lists none.
int rowOf(const QRVShowBrowserController *browser, const Movie *episode)
{
    // Episodes are compared by pointer, so `episode` has to come from the context the view was
    // made with. Looking at a row makes its item, so keep this helper out of tests that count made
    // items.
    const QRVMovieBrowserModel *model = browser->arrayController();
    for (int row = 0; row < model->count(); ++row)
        if (model->itemAt(row)->movie() == episode)
            return row;
    return -1;
}

// Waits until the view has shown the rows it reads and run what waits for them.
bool settled(const QRVShowViewController *v)
{
    // qWaitFor runs the event loop, which the reader's answer needs to get back to the GUI thread.
    // It gives up after five seconds and returns false, so call this inside QVERIFY; otherwise a
    // read that never lands shows up later as a puzzling row count.
    return QTest::qWaitFor([v] { return !v->isFetching(); }, 5000);
}

// The shows of the sidebar's tree, in order, with their seasons' numbers.
QStringList tree(const QRVShowViewController *v)
{
    QStringList out;
    // The casts rest on the tree having two levels: rows without a parent are shows, and the rows
    // below them are seasons. A show comes out as its id and season numbers, so "100:0,1" is show
    // 100 with its specials and season 1.
    const QRVShowTreeModel *model = v->showSidebarController()->treeController();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex show = model->index(row, 0);
        QStringList seasons;
        for (int s = 0; s < model->rowCount(show); ++s)
            seasons << QString::number(static_cast<Season *>(model->objectForIndex(model->index(s, 0, show)))
                                           ->number()
                                           .value_or(-1));
        out << QStringLiteral("%1:%2").arg(static_cast<Show *>(model->objectForIndex(show))->id(),
                                           seasons.join(QLatin1Char(',')));
    }
    return out;
}

// Waits for a read to be held while the GUI thread goes on.
bool readHeld(testsupport::HeldReads &held)
{
    // Events are handled while polling, so a posted answer can still start the next read. After a
    // release, a second call therefore waits for the read that follows.
    return QTest::qWaitFor([&held] { return held.readHeld(); }, 5000);
}

// "show id|season number x count" per group.
QStringList groups(const QRVShowBrowserController *b)
{
    QStringList out;
    for (int i = 0; i < b->numberOfGroupsInImageBrowser(); ++i) {
        const QRVShowBrowserGroup g = b->imageBrowserGroupAtIndex(i);
        // The watchlist case comes first because its group is not tied to one season, so `season`
        // must not be followed there. Otherwise "300|1@0x2" means season 1 of show 300, starting
        // at row 0 with 2 episodes.
        if (g.watchlist)
            out << QStringLiteral("watchlist@%1x%2").arg(g.start).arg(g.length);
        else
            out << QStringLiteral("%1|%2@%3x%4")
                       .arg(g.season->season_show()->id())
                       .arg(g.season->number().value_or(-1))
                       .arg(g.start)
                       .arg(g.length);
    }
    return out;
}

} // namespace

// Qt Test calls the private slots itself, in the order they are declared. A slot ending in _data
// runs once, before init has filled the catalog for its first row, so data rows name episodes and
// seasons by id and the test looks the objects up in the two hashes.
class TestShowsView : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void sortKeepsShowsAndSeasonsTogether_data();
    void sortKeepsShowsAndSeasonsTogether();
    void seasonGroupsFollowSearchAndGlobalFilter_data();
    void seasonGroupsFollowSearchAndGlobalFilter();
    void watchlistIsOneGroup();
    void watchlistUpdateReachesTheView();
    void showChosenInWatchlistHasSeasonHeaders();
    void sameFilterTwiceDoesNothing();
    void searchModeDropsFilter();
    void treeListsShowsOfArrangedEpisodes();
    void episodesAreReadOffTheGuiThread_data();
    void episodesAreReadOffTheGuiThread();
    void newerSearchSupersedesOlderReads();
    void fetchLoadsNoEpisode();
    void firstOpenWorkGrowsNotWithTheEpisodes_data();
    void firstOpenWorkGrowsNotWithTheEpisodes();
    void regroupingReadsTheWatchedStatesAgain();
    void refetchShowsCatalogChanges_data();
    void refetchShowsCatalogChanges();
    void headerTexts_data();
    void headerTexts();
    void groupLayoutMapsPointsToItems();
    void thumbnailFallsBackToSeasonAndShow_data();
    void thumbnailFallsBackToSeasonAndShow();
    void markColours_data();
    void markColours();
    void inspectorTakesSeasonPeopleAndPoster();
    void emptyCatalogShowsNoDataText();
    void bannerSitsFlushOnTheBrowser();
    void thumbnailsGoThroughTheViewsQueue();
    void textWrapsWhenItsTabShows_data();
    void textWrapsWhenItsTabShows();
    void inspectorAsksTheMissingImdbIdOfAnEpisode();
    void pickingAnEpisodeLaysOutItsShowOnce_data();
    void pickingAnEpisodeLaysOutItsShowOnce();

private:
    Show *addShow(const QString &id, const QString &title, const QString &poster = QString());
    Season *addSeason(Show *show, int number, const QString &title = QString(),
                      const QString &poster = QString());
    Movie *addEpisode(Season *season, int number, const QString &title, const QString &still = QString());
    std::unique_ptr<QRVShowViewController> makeView();
    std::unique_ptr<QRVShowViewController> viewInColumn(testsupport::InspectorColumn &column, int tab = -1);

    // Lives for the whole run, while the catalog inside it is opened and closed for each data row.
    std::unique_ptr<testsupport::TempHome> m_home;
    testsupport::FakeHttpServer m_tmdb; // asked for the IMDb ids of the episodes shown
    testsupport::TestCatalog m_catalog;
    Context *m_ctx = nullptr; // the catalog's main context
    // Both hashes borrow their objects from m_ctx and are keyed by ids such as "100-s1-e1" and
    // "100-s1". After a reset of the context or a close of the catalog the pointers must not be
    // used; init clears and refills them.
    QHash<QString, Movie *> m_episodes;
    QHash<QString, Season *> m_seasons;
};

void TestShowsView::initTestCase()
{
    m_home = std::make_unique<testsupport::TempHome>();
    QVERIFY(m_home->isValid());
    // Points the TMDb requests at the local server, once for all tests. A test that expects a
    // request registers its answer there first.
    testsupport::serveTmdbFrom(m_tmdb, QStringLiteral("0123456789abcdef0123456789abcdef"));
    // Fixes the size of the show pictures for the run, since the cache directory that
    // thumbnailFallsBackToSeasonAndShow checks is the one for small show images.
    QRVCommon::Images::setQualitySmallShowImages();
}

// Adds a show whose id the expected strings rely on. The clean title is set along with the title,
// and the rename in refetchShowsCatalogChanges changes both as well. Without a poster argument the
// poster is left unset, not set to an empty text.
Show *TestShowsView::addShow(const QString &id, const QString &title, const QString &poster)
{
    Show *s = m_catalog.show(title);
    s->setId(id);
    s->setClean_title(title);
    if (!poster.isEmpty())
        s->setPoster(poster);
    return s;
}

// Builds the season's id from the show's, so the show must already have its own: show "100" and
// number 1 give "100-s1". That id is also the key in m_seasons.
Season *TestShowsView::addSeason(Show *show, int number, const QString &title, const QString &poster)
{
    Season *s = m_catalog.season(show, number, QStringLiteral("%1-s%2").arg(show->id()).arg(number));
    s->setTitle(title);
    if (!poster.isEmpty())
        s->setPoster(poster);
    m_seasons.insert(s->id(), s);
    return s;
}

// Extends the season's id in the same way, so "100-s1" and number 2 give "100-s1-e2". The id is
// set before the insert because it is the key in m_episodes. `still` is the episode's own picture,
// kept in its poster field.
Movie *TestShowsView::addEpisode(Season *season, int number, const QString &title, const QString &still)
{
    Movie *m = m_catalog.episode(season, number, title);
    m->setId(QStringLiteral("%1-e%2").arg(season->id()).arg(number));
    if (!still.isEmpty())
        m->setPoster(still);
    m_episodes.insert(m->id(), m);
    return m;
}

void TestShowsView::init()
{
    auto *d = UserDefaults::standard();
    // Settings written by an earlier data row would otherwise decide the sort order, the search
    // fields or the thumbnail of the next one. Removing the keys brings back the defaults, whereas
    // writing values would test with settings of its own.
    for (const char *key : {"showSortField", "showSortDescending", "searchTitleAndPlot", "thumbnailType",
                            "showUnwatchedMark", "showsThumbnailSize"})
        d->removeObject(QLatin1String(key));
    QRVCommon::Filter::setGlobalFilter(0);
    QRVCommon::State::setThumbnailType(0);
    QVERIFY2(m_catalog.openIn(*m_home, QStringLiteral("shows")), qPrintable(m_catalog.error()));
    m_ctx = m_catalog.context();
    // These still hold objects of the catalog that the last cleanup closed.
    m_episodes.clear();
    m_seasons.clear();

    // Two shows with the same title (an original and its remake), and a third one. Rows are
    // inserted out of order so that only the sort puts them in place.
    Show *remake = addShow(QStringLiteral("200"), QStringLiteral("Cosmos"), QStringLiteral("/cosmos2.jpg"));
    Show *original = addShow(QStringLiteral("100"), QStringLiteral("Cosmos"), QStringLiteral("/cosmos1.jpg"));
    Show *other = addShow(QStringLiteral("300"), QStringLiteral("Borgen"), QStringLiteral("/borgen.jpg"));
    // The ratings give an order that differs from the titles': 200, 300, 100 from the highest
    // down, against 300, 100, 200 by title. A sort by the wrong field cannot pass unnoticed.
    remake->setRating(9.0);
    original->setRating(8.0);
    other->setRating(8.5);
    // The only season with a poster. Together with the single still below, on episode 2, this
    // gives the thumbnail tests each step of the fallback: 200-s1-e2 has its own picture,
    // 200-s1-e1 has only its season's, and 100-s1-e1 has only its show's.
    Season *r1 = addSeason(remake, 1, QStringLiteral("A Spacetime Odyssey"), QStringLiteral("/r1.jpg"));
    Season *o1 = addSeason(original, 1);
    Season *o0 = addSeason(original, 0, QStringLiteral("Specials"));
    Season *b2 = addSeason(other, 2);
    Season *b1 = addSeason(other, 1);
    addEpisode(r1, 2, QStringLiteral("Some of the Things That Molecules Do"), QStringLiteral("/r1e2.jpg"));
    addEpisode(o1, 2, QStringLiteral("One Voice in the Cosmic Fugue"));
    addEpisode(r1, 1, QStringLiteral("Standing Up in the Milky Way"));
    addEpisode(o1, 1, QStringLiteral("The Shores of the Cosmic Ocean"));
    addEpisode(o0, 1, QStringLiteral("Cosmos Update"));
    addEpisode(b2, 1, QStringLiteral("In Brussels"));
    addEpisode(b1, 2, QStringLiteral("Count the Votes"));
    addEpisode(b1, 1, QStringLiteral("Decency, Dignity"));
    // Watched and listed marks.
    m_episodes[QStringLiteral("100-s1-e1")]->setTrakt_progress(100);
    m_episodes[QStringLiteral("300-s1-e1")]->setTrakt_progress(100);
    // Borgen's first season thus has one episode watched to the end and one begun, and its second
    // season has none. Episodes without a progress count as unwatched, as does this one at 40,
    // which leaves six of the eight for the unwatched filter.
    m_episodes[QStringLiteral("300-s1-e2")]->setTrakt_progress(40);
    m_episodes[QStringLiteral("200-s1-e2")]->setTrakt_listed_at(day(2024, 1, 1));
    m_episodes[QStringLiteral("300-s2-e1")]->setTrakt_listed_at(day(2024, 1, 2));
    // A film is no episode.
    m_ctx->insert<Movie>()->setTitle(QStringLiteral("Cosmos: The Film"));
    // The view's reads run on another thread against the store, so the rows have to be saved
    // before a view can list them.
    QVERIFY2(m_catalog.save(), qPrintable(m_catalog.error()));

    // From here on a queue without a factory of its own makes downloads that stay pending. cleanup
    // takes the factory away again.
    QRVPosterQueue::setDefaultFactory(
        [](const QString &, int) { return std::make_shared<FakePosterOperation>(); });
}

void TestShowsView::cleanup()
{
    QRVPosterQueue::setDefaultFactory({});
    QRVCommon::Filter::setGlobalFilter(0);
    QRVCommon::State::setThumbnailType(0);
    // Dropped before the catalog that owns the context is closed.
    m_ctx = nullptr;
    m_catalog.close();
}

std::unique_ptr<QRVShowViewController> TestShowsView::makeView()
{
    auto v = std::make_unique<QRVShowViewController>(m_ctx);
    v->view()->resize(1000, 700);
    // The tester checks the model after each change it signals and reports a broken rule as a
    // failure of the running test. It is a child of the view, so it goes when the view does. It
    // also reads rows itself, so tests that count loaded objects or made items construct the view
    // directly.
    new QAbstractItemModelTester(v->showBrowserController()->arrayController(),
                                 QAbstractItemModelTester::FailureReportingMode::QtTest, v.get());
    return v;
}

// A view whose rows have landed, its browser's inspector in `column`, shown, at `tab` (-1: the tab
// it opens on); null when the column or the rows do not show.
std::unique_ptr<QRVShowViewController> TestShowsView::viewInColumn(testsupport::InspectorColumn &column,
                                                                   int tab)
{
    // The column is on screen before the view fills it, so that sections get real widths and are
    // laid out. Failures come back as null because QVERIFY returns without a value and cannot be
    // used in a function that returns a pointer; callers check the result with QVERIFY.
    column.area.show();
    if (!QTest::qWaitForWindowExposed(&column.area))
        return nullptr;
    auto v = makeView();
    v->updateContentIfNeeded();
    if (!settled(v.get()))
        return nullptr;
    // The tab is chosen before the stack is handed over, so the column starts out with that tab's
    // sections.
    if (tab >= 0)
        v->showBrowserController()->setSelectedInspectorTabBarItem(tab);
    v->showBrowserController()->setStackView(column.stack);
    return v;
}

void TestShowsView::sortKeepsShowsAndSeasonsTogether_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<QStringList>("expected");
    // Rows within a show run by season and then by episode, with the specials, season 0, first.
    // The data rows below only change the order of these three blocks.
    const QStringList borgen{"300|1|1", "300|1|2", "300|2|1"};
    const QStringList original{"100|0|1", "100|1|1", "100|1|2"};
    const QStringList remake{"200|1|1", "200|1|2"};
    QTest::newRow("title ascending") << 0 << false << borgen + original + remake;
    // Descending turns the shows round, but not the seasons and episodes within them. The two
    // Cosmos shows also keep 100 before 200, so the result is not simply the first row read
    // backwards.
    QTest::newRow("title descending: equal titles still apart") << 0 << true << original + remake + borgen;
    QTest::newRow("unknown field sorts like the title") << 9 << false << borgen + original + remake;
    // Ratings of 9.0, 8.5 and 8.0 put the remake first, then Borgen, then the original.
    QTest::newRow("rating descending") << 1 << true << remake + borgen + original;
    QTest::newRow("rating ascending") << 1 << false << original + borgen + remake;
}

void TestShowsView::sortKeepsShowsAndSeasonsTogether()
{
    QFETCH(int, field);
    QFETCH(bool, descending);
    QFETCH(QStringList, expected);
    // Both settings are in place before the view exists, so its first read already sorts by them.
    UserDefaults::standard()->setInteger(QStringLiteral("showSortField"), field);
    UserDefaults::standard()->setBool(QStringLiteral("showSortDescending"), descending);
    auto v = makeView();
    v->updateContentIfNeeded();
    QVERIFY(settled(v.get()));
    QCOMPARE(arranged(v->showBrowserController()), expected);
    // Each season is one group, however the shows are ordered.
    const QList<QRVShowSeasonItem> seasons = v->seasonItems();
    // The catalog has five seasons. Were the rows of the two Cosmos shows mixed, a season would be
    // split into several runs and the count would go above five, while a lost row would make the
    // total fall short of eight.
    QCOMPARE(seasons.size(), 5);
    int total = 0;
    for (const QRVShowSeasonItem &s : seasons)
        total += s.count;
    QCOMPARE(total, expected.size());
}

void TestShowsView::seasonGroupsFollowSearchAndGlobalFilter_data()
{
    QTest::addColumn<int>("globalFilter");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("sidebar");
    QTest::addColumn<QStringList>("expectedGroups");
    // The lengths 2, 1, 1, 2 and 2 add up to the eight episodes, and each start is the previous
    // start plus the previous length: 0, 2, 3, 4, 6.
    QTest::newRow("everything") << 0 << QString() << QString()
                                << QStringList{"300|1@0x2", "300|2@2x1", "100|0@3x1", "100|1@4x2",
                                               "200|1@6x2"};
    // The search looks at show titles too. "Standing Up in the Milky Way" does not contain the
    // word, yet it is one of the two rows of 200|1 because its show is called Cosmos.
    QTest::newRow("search") << 0 << "cosmos" << QString()
                            << QStringList{"100|0@0x1", "100|1@1x2", "200|1@3x2"};
    // Only 300-s1-e1 and 100-s1-e1 have a progress of 100. Seasons without a watched episode get
    // no group at all, not one of length 0.
    QTest::newRow("watched") << 1 << QString() << QString() << QStringList{"300|1@0x1", "100|1@1x1"};
    QTest::newRow("watched and search") << 1 << "cos" << QString() << QStringList{"100|1@0x1"};
    // Three conditions meet here. Of the six unwatched episodes, "In Brussels" and "Standing Up in
    // the Milky Way" have no "o" in their titles and fall to the sidebar filter, although their
    // shows' titles would satisfy the search. Four rows in four seasons remain.
    QTest::newRow("unwatched, search, location-like sidebar filter")
        << 3 << "o"
        << "movie.title CONTAINS[cd] 'o'" << QStringList{"300|1@0x1", "100|0@1x1", "100|1@2x1", "200|1@3x1"};
}

void TestShowsView::seasonGroupsFollowSearchAndGlobalFilter()
{
    QFETCH(int, globalFilter);
    QFETCH(QString, search);
    QFETCH(QString, sidebar);
    QFETCH(QStringList, expectedGroups);
    // The global filter is shared by the whole process, and setting it before the view is made
    // lets the first read apply it.
    QRVCommon::Filter::setGlobalFilter(globalFilter);
    auto v = makeView();
    QRVShowBrowserController *b = v->showBrowserController();
    if (!sidebar.isEmpty())
        v->setFilterPredicate(Predicate::format(sidebar));
    // With a sidebar filter a read may already be under way. Waiting here keeps the update below
    // from overlapping with it.
    QVERIFY(settled(v.get()));
    v->updateContentIfNeeded();
    QVERIFY(settled(v.get()));
    if (!search.isEmpty()) {
        // Typing into the search field starts the search mode unless a sidebar filter stays on.
        if (sidebar.isEmpty())
            v->setSearchModus(true);
        // The search format leaves a variable called value open, and the typed text is put in its
        // place. Building the predicate this way keeps the test on the same search fields as the
        // view.
        b->setSearchPredicate(Predicate::format(QRVShowViewController::currentSearchPredicate())
                                  .withSubstitutionVariables({{QStringLiteral("value"), search}}));
        QVERIFY(settled(v.get()));
        // The true predicate leaves no season out, so the groups depend on the arranged rows
        // alone.
        v->updateSeasons(Predicate::truePredicate());
        QVERIFY(settled(v.get()));
    }
    QCOMPARE(groups(b), expectedGroups);
    // The groups cover every arranged item exactly once, in order.
    const QList<QRVShowBrowserGroup> laid = b->browserView()->groups();
    // `next` is the row at which the next group has to start. For the first data row it goes 0, 2,
    // 3, 4, 6 and ends at 8, so a gap, an overlap or a missing tail would each be caught.
    int next = 0;
    for (const QRVShowBrowserGroup &g : laid) {
        QCOMPARE(g.start, next);
        next += g.length;
    }
    QCOMPARE(next, b->arrangedObjectCount());
}

void TestShowsView::watchlistIsOneGroup()
{
    auto v = makeView();
    v->updateContentIfNeeded();
    QVERIFY(settled(v.get()));
    v->setFilterPredicate(Predicate::format(QStringLiteral("movie.trakt_listed_at != nil")));
    QVERIFY(settled(v.get()));
    // The same condition needs two spellings. The view's filter is put to browser items and
    // reaches the episode through `movie`, while the season predicate is put to the episode
    // itself.
    v->updateSeasons(Predicate::format(QStringLiteral("trakt_listed_at != nil")));
    QVERIFY(settled(v.get()));
    QRVShowBrowserController *b = v->showBrowserController();
    QVERIFY(v->watchlistModus());
    QVERIFY(b->watchlistModus());
    QCOMPARE(b->arrangedObjectCount(), 2);
    // The two listed episodes belong to different shows, 200 and 300. Grouped by season they would
    // make two groups of one; in watchlist mode they share a single group.
    QCOMPARE(groups(b), QStringList{"watchlist@0x2"});
    QCOMPARE(QRVShowBrowserView::headerText(b->imageBrowserGroupAtIndex(0), 2).rest,
             QStringLiteral("2 episodes"));
}

// The show watchlist update saves from a context of its own; its change reaches the view in
// watchlist mode through the change feed, and the refetch lists each show's next episode.
void TestShowsView::watchlistUpdateReachesTheView()
{
    auto v = makeView();
    v->updateContentIfNeeded();
    QVERIFY(settled(v.get()));
    v->setFilterPredicate(Predicate::format(QStringLiteral("movie.trakt_listed_at != nil")));
    QVERIFY(settled(v.get()));
    v->updateSeasons(Predicate::format(QStringLiteral("trakt_listed_at != nil")));
    QVERIFY(settled(v.get()));
    QRVShowBrowserController *b = v->showBrowserController();
    // Collects the listed ids in sorted order, because this test is about which episodes are
    // listed and not how they are arranged.
    const auto listed = [b] {
        QStringList ids;
        for (int row = 0; row < b->arrangedObjectCount(); ++row)
            ids << b->arrayController()->itemAt(row)->movie()->id();
        ids.sort();
        return ids;
    };
    QCOMPARE(listed(), (QStringList{"200-s1-e2", "300-s2-e1"}));

    QRVUpdateShowWatchlistOperation update(m_ctx);
    update.start();
    QVERIFY(update.errorText().isEmpty());
    // Each show's first episode not watched to the end: Borgen's half-seen one, the original's
    // special, the remake's first.
    const QStringList next{"100-s0-e1", "200-s1-e1", "300-s1-e2"};
    // The comma expression asks for an update on every try and then compares. The change may reach
    // the view only after a few turns of the event loop, and a single call made too early would
    // find nothing to update.
    QTRY_COMPARE((v->updateContentIfNeeded(), listed()), next);
    QCOMPARE(groups(b), QStringList{"watchlist@0x3"});
}

void TestShowsView::showChosenInWatchlistHasSeasonHeaders()
{
    auto v = makeView();
    v->updateContentIfNeeded();
    QVERIFY(settled(v.get()));
    v->setFilterPredicate(Predicate::format(QStringLiteral("movie.trakt_listed_at != nil")));
    QVERIFY(settled(v.get()));
    QRVShowBrowserController *b = v->showBrowserController();
    // The sidebar narrows to one show within the view's filter: a compound predicate.
    Show *borgen = m_seasons[QStringLiteral("300-s1")]->season_show();
    // The show is matched by its object id rather than its title. Keeping the view's own filter as
    // the second part means only listed episodes of that show remain.
    b->setFilterPredicate(
        Predicate::andPredicate({Predicate::format(QStringLiteral("movie.movie_season.season_show == %@"),
                                                   {QVariant::fromValue(borgen->objectID())}),
                                 v->filterPredicate()}));
    QVERIFY(settled(v.get()));
    // The second argument leaves the sidebar's tree alone, so choosing one show does not shrink
    // the list it was chosen from.
    v->updateSeasons(Predicate::truePredicate(), false);
    QVERIFY(settled(v.get()));
    // Borgen's only listed episode is 300-s2-e1, so there is one group, for season 2. The browser
    // shows a season header here although the view's filter is still the watchlist one.
    QCOMPARE(groups(b), QStringList{"300|2@0x1"});
}

void TestShowsView::sameFilterTwiceDoesNothing()
{
    auto v = makeView();
    v->updateContentIfNeeded();
    QVERIFY(settled(v.get()));
    QRVShowBrowserController *b = v->showBrowserController();
    const Predicate f = Predicate::format(QStringLiteral("movie.title CONTAINS[cd] 'cosmic'"));
    v->setFilterPredicate(f);
    QVERIFY(settled(v.get()));
    // "One Voice in the Cosmic Fugue" and "The Shores of the Cosmic Ocean"; the [cd] lets the
    // lower-case text match the capital letter.
    QCOMPARE(b->arrangedObjectCount(), 2);
    // The fetch count is what tells a skipped change from a repeated read, since both leave the
    // same two rows.
    const int fetches = v->fetchCount();
    v->setSearchModus(true);
    // The predicate is built anew from the same text each time, so the view has to recognise an
    // equal filter by its content and not by its identity.
    v->setFilterPredicate(Predicate::format(QStringLiteral("movie.title CONTAINS[cd] 'cosmic'")));
    QVERIFY(settled(v.get()));
    QVERIFY(!v->searchModus()); // the search mode dropped the filter: it applies again
    QCOMPARE(b->arrangedObjectCount(), 2);
    const int again = v->fetchCount();
    QVERIFY(again > fetches);
    v->setFilterPredicate(Predicate::format(QStringLiteral("movie.title CONTAINS[cd] 'cosmic'")));
    QVERIFY(settled(v.get()));
    QCOMPARE(v->fetchCount(), again);
    // Nil twice runs the whole change both times: the second one also ends a search.
    v->setFilterPredicate(Predicate());
    QVERIFY(settled(v.get()));
    // All eight episodes, without the film, which the view leaves out even when no filter is set.
    QCOMPARE(b->arrangedObjectCount(), 8);
    v->setSearchModus(true);
    v->setFilterPredicate(Predicate());
    QVERIFY(settled(v.get()));
    QVERIFY(!v->searchModus());
    // A filter mentioning the watchlist anywhere turns watchlist mode on.
    v->setFilterPredicate(
        Predicate::format(QStringLiteral("movie.title != nil AND movie.trakt_listed_at != nil")));
    QVERIFY(settled(v.get()));
    QVERIFY(v->watchlistModus());
    v->setFilterPredicate(Predicate());
    QVERIFY(settled(v.get()));
    QVERIFY(!v->watchlistModus());
}

void TestShowsView::searchModeDropsFilter()
{
    auto v = makeView();
    v->updateContentIfNeeded();
    QVERIFY(settled(v.get()));
    v->setFilterPredicate(Predicate::format(QStringLiteral("movie.trakt_listed_at != nil")));
    QVERIFY(settled(v.get()));
    QVERIFY(v->watchlistModus());
    // Entering the search mode has to undo the watchlist in three places: the view's filter, the
    // view's watchlist flag and the browser's own copy of that flag. The eight rows then show that
    // the list was really read again without the filter.
    v->setSearchModus(true);
    QVERIFY(settled(v.get()));
    QVERIFY(v->searchModus());
    QVERIFY(!v->watchlistModus());
    QVERIFY(!v->showBrowserController()->watchlistModus());
    QVERIFY(v->filterPredicate().isNull());
    QCOMPARE(v->showBrowserController()->arrangedObjectCount(), 8);
}

void TestShowsView::treeListsShowsOfArrangedEpisodes()
{
    auto v = makeView();
    v->updateContentIfNeeded();
    QVERIFY(settled(v.get()));
    QStringList ids;
    for (const Show *s : v->shows())
        ids << s->id();
    // shows() follows the browser's order, with 100 before 200. The sidebar's tree orders shows of
    // the same title differently, as episodesAreReadOffTheGuiThread expects, so the two lists are
    // not interchangeable.
    QCOMPARE(ids, (QStringList{"300", "100", "200"}));
    QVERIFY(v->lastSeasonPredicate().isValid());
    // Without grouping the tree keeps its shows while the groups follow the browser.
    v->showBrowserController()->setFilterPredicate(
        Predicate::format(QStringLiteral("movie.movie_season.season_show.id == '200'")));
    QVERIFY(settled(v.get()));
    // With false as the second argument only the browser's groups are rebuilt: the tree keeps its
    // three shows while the browser lists the two episodes of show 200.
    v->updateSeasons(Predicate::format(QStringLiteral("movie_season.season_show.id == '200'")), false);
    QVERIFY(settled(v.get()));
    QCOMPARE(v->shows().size(), 3);
    QCOMPARE(groups(v->showBrowserController()), QStringList{"200|1@0x2"});
}

void TestShowsView::episodesAreReadOffTheGuiThread_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<int>("globalFilter");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("expectedGroups");
    QTest::addColumn<QStringList>("expectedTree");
    // The tree lists shows of the same title by their identity: the remake was catalogued first.
    const QStringList everyShow{"300:1,2", "200:1", "100:0,1"};
    QTest::newRow("title") << 0 << false << 0 << QString()
                           << QStringList{"300|1@0x2", "300|2@2x1", "100|0@3x1", "100|1@4x2", "200|1@6x2"}
                           << everyShow;
    // The rating moves the browser's groups but not the tree, which stays in title order.
    QTest::newRow("rating descending")
        << 1 << true << 0 << QString()
        << QStringList{"200|1@0x2", "300|1@2x2", "300|2@4x1", "100|0@5x1", "100|1@6x2"} << everyShow;
    QTest::newRow("unwatched") << 0 << false << 3 << QString()
                               << QStringList{"300|1@0x1", "300|2@1x1", "100|0@2x1", "100|1@3x1", "200|1@4x2"}
                               << everyShow;
    // Borgen has no matching row, so it leaves the tree as well. The tree follows the rows that
    // were read, not the whole catalog.
    QTest::newRow("search") << 0 << false << 0 << "cosmos"
                            << QStringList{"100|0@0x1", "100|1@1x2", "200|1@3x2"}
                            << QStringList{"200:1", "100:0,1"};
}

// The view's read runs on the reader's thread: while it is held there the GUI thread goes on with
// the view still empty, and the answer then shows the episodes in order with their season groups
// and the tree of their shows.
void TestShowsView::episodesAreReadOffTheGuiThread()
{
    QFETCH(int, field);
    QFETCH(bool, descending);
    QFETCH(int, globalFilter);
    QFETCH(QString, search);
    QFETCH(QStringList, expectedGroups);
    QFETCH(QStringList, expectedTree);
    UserDefaults::standard()->setInteger(QStringLiteral("showSortField"), field);
    UserDefaults::standard()->setBool(QStringLiteral("showSortDescending"), descending);
    QRVCommon::Filter::setGlobalFilter(globalFilter);
    auto v = makeView();
    // The tree gets a tester of its own, because the one from makeView watches only the browser's
    // rows.
    new QAbstractItemModelTester(v->showSidebarController()->treeController(),
                                 QAbstractItemModelTester::FailureReportingMode::QtTest, v.get());
    QRVShowBrowserController *b = v->showBrowserController();
    // The search is set before the first update, so this test covers a first read that already
    // carries a search.
    if (!search.isEmpty())
        b->setSearchPredicate(Predicate::format(QRVShowViewController::currentSearchPredicate())
                                  .withSubstitutionVariables({{QStringLiteral("value"), search}}));
    // The spy and the hold both have to exist before the update starts, or the first read could
    // slip through unseen.
    QSignalSpy fetched(v.get(), &QRVShowViewController::fetched);
    testsupport::HeldReads held;
    v->updateContentIfNeeded();
    QVERIFY(readHeld(held));
    bool ticked = false;
    // A timer of zero fires on the next turn of the event loop. If the update blocked the GUI
    // thread while its read is held, this would never run and the wait below would time out.
    QTimer::singleShot(0, [&ticked] { ticked = true; });
    QTRY_VERIFY(ticked); // the GUI thread answers while the read is held
    QVERIFY(v->isFetching());
    QCOMPARE(b->arrangedObjectCount(), 0);
    QVERIFY(v->shows().isEmpty());
    QCOMPARE(fetched.size(), 0);

    held.release();
    QTRY_VERIFY(!v->isFetching());
    // One signal for one update: rows, groups and tree are announced together, so at this point
    // all of them can be checked without further waiting.
    QCOMPARE(fetched.size(), 1);
    QCOMPARE(groups(b), expectedGroups);
    QCOMPARE(tree(v.get()), expectedTree);
    int next = 0;
    for (const QRVShowBrowserGroup &g : b->browserView()->groups()) {
        QCOMPARE(g.start, next);
        next += g.length;
    }
    QCOMPARE(next, b->arrangedObjectCount());
}

// Keys typed while the view reads: a read that nothing waits for yet gives way to the newest
// search, one under way is not shown, and the tree comes from the update's own read.
void TestShowsView::newerSearchSupersedesOlderReads()
{
    auto v = makeView();
    QRVShowBrowserController *b = v->showBrowserController();
    const auto search = [b](const QString &text) {
        b->setSearchPredicate(Predicate::format(QRVShowViewController::currentSearchPredicate())
                                  .withSubstitutionVariables({{QStringLiteral("value"), text}}));
    };
    // Records each row count the browser announces, which also reveals rows that were shown for a
    // moment and then replaced.
    QSignalSpy counts(b, &QRVMovieViewController::itemCountChanged);
    {
        testsupport::HeldReads held;
        v->updateContentIfNeeded();
        QVERIFY(readHeld(held));
        // The update's read is held: the searches wait behind it, and only the last one is read.
        search(QStringLiteral("cosmos"));
        search(QStringLiteral("borgen"));
        held.release();
        QVERIFY(readHeld(held));
        held.release();
        QTRY_VERIFY(!v->isFetching());
        // Two reads for three requests: the update's own and the one for "borgen". The search for
        // "cosmos" was replaced while it still waited.
        QCOMPARE(held.reads(), 2);
    }
    QCOMPARE(groups(b), (QStringList{"300|1@0x2", "300|2@2x1"}));
    // The tree still lists all three shows although the browser is down to Borgen, because a
    // search typed later does not rebuild it.
    QCOMPARE(tree(v.get()), (QStringList{"300:1,2", "200:1", "100:0,1"}));
    QCOMPARE(counts.first().first().toInt(), 8); // the update's rows, then the last search's
    QCOMPARE(counts.last().first().toInt(), 3);

    counts.clear();
    {
        // A new hold starts its count from zero, so the two reads below are only those of this
        // block.
        testsupport::HeldReads held;
        search(QStringLiteral("cosmos"));
        QVERIFY(readHeld(held));
        // A read under way that nothing waits for: the next one starts at once, and only its rows
        // are shown.
        search(QStringLiteral("o"));
        held.release();
        QVERIFY(readHeld(held));
        held.release();
        QTRY_VERIFY(!v->isFetching());
        QCOMPARE(held.reads(), 2);
    }
    // A single announcement proves that the superseded rows were never shown. Had the "cosmos"
    // read landed, its five rows would have been counted first.
    QCOMPARE(counts.size(), 1);
    // Every row matches, since both Cosmos and Borgen contain an "o"; even "In Brussels" is found
    // through its show's title.
    QCOMPARE(counts.first().first().toInt(), 8);
    QCOMPARE(groups(b), (QStringList{"300|1@0x2", "300|2@2x1", "100|0@3x1", "100|1@4x2", "200|1@6x2"}));
}

// A fetch reads the episodes' ids and seasons without loading an episode: the groups and the
// tree are the same, and an episode is loaded once something of it is read.
void TestShowsView::fetchLoadsNoEpisode()
{
    QStringList expectedGroups;
    {
        // This block ends the first view before the context is reset, so no view is left holding
        // objects of the old state. It only supplies the groups to compare with.
        auto v = makeView();
        v->updateContentIfNeeded();
        QVERIFY(settled(v.get()));
        expectedGroups = groups(v->showBrowserController());
    }
    m_ctx->reset();
    QRVShowViewController v(m_ctx);
    v.updateContentIfNeeded();
    QVERIFY(settled(&v));
    QCOMPARE(v.arrangedObjectCount(), 8);
    // A registered object may be a fault, an entry known by its id whose values have not been
    // read. Only episodes whose values are there count as loaded. The count is taken before
    // groups() runs, because the helper reads seasons and shows.
    int loaded = 0;
    for (const ManagedObject *o : m_ctx->registeredObjects())
        if (o->entityName() == Movie::entityName() && !o->isFault())
            ++loaded;
    QCOMPARE(loaded, 0);
    QCOMPARE(groups(v.showBrowserController()), expectedGroups);
    QStringList ids;
    for (const Show *s : v.shows())
        ids << s->id();
    // This is checked last on purpose: asking a show for its id is allowed to load it.
    QCOMPARE(ids, (QStringList{"300", "100", "200"}));
}

void TestShowsView::firstOpenWorkGrowsNotWithTheEpisodes_data()
{
    QTest::addColumn<int>("episodes"); // per season of a long-running show
    // Both sizes run through the same checks with the same expected counts of loaded objects and
    // made items, so work that grew with the number of episodes would fail here without any
    // timing.
    QTest::newRow("few episodes") << 2;
    QTest::newRow("many episodes") << 150;
}

// The first open of the view over a show of many episodes: the GUI thread makes no episode's item
// until its row is read, loads no episode, season or show to group the rows or to build the tree,
// and reads no watched state of its own, whatever the number of episodes; the groups, the tree and
// its watched states are as the catalog says.
void TestShowsView::firstOpenWorkGrowsNotWithTheEpisodes()
{
    QFETCH(int, episodes);
    Show *longRun = addShow(QStringLiteral("400"), QStringLiteral("Along the Line"));
    Season *first = addSeason(longRun, 1);
    Season *second = addSeason(longRun, 2);
    for (int e = 1; e <= episodes; ++e) {
        addEpisode(first, e, QStringLiteral("Part %1").arg(e))->setTrakt_progress(100);
        // The values sit close to either side of 100. 100.5 still counts as watched and 99.9 does
        // not, so season 2 is partly watched however many episodes it gets.
        addEpisode(second, e, QStringLiteral("Part %1").arg(e))->setTrakt_progress(e == 1 ? 100.5 : 99.9);
    }
    QVERIFY2(m_catalog.save(), qPrintable(m_catalog.error()));
    // The id is taken before the reset, since the objects in m_episodes must not be used after it.
    // It identifies the row at the end of the test.
    const ObjectID borgen1 = m_episodes[QStringLiteral("300-s1-e1")]->objectID();
    m_ctx->reset(); // the main context holds no row of the catalog

    // No model tester here: it would read rows of its own.
    auto v = std::make_unique<QRVShowViewController>(m_ctx);
    QRVShowTreeModel *treeModel = v->showSidebarController()->treeController();
    v->updateContentIfNeeded();
    QVERIFY(settled(v.get()));
    QRVShowBrowserController *b = v->showBrowserController();
    // Two new seasons of `episodes` rows each come on top of the eight: 12 rows for the small show
    // and 308 for the large one.
    QCOMPARE(b->arrangedObjectCount(), 8 + 2 * episodes);
    QCOMPARE(b->arrayController()->madeItemCount(), 0);
    // Lists ids rather than a number, so a failure tells which rows were loaded.
    const auto loaded = [this] {
        QStringList rows;
        for (const ManagedObject *o : m_ctx->registeredObjects())
            if (!o->isFault())
                rows << o->objectID().toString();
        return rows;
    };
    QCOMPARE(loaded(), QStringList());

    // The store can no longer answer a read of the watched states: the tree's come with the rows.
    QVERIFY(testsupport::renameColumn(m_catalog.path(), "Movie", "trakt_progress", "progress_moved"));
    QStringList states;
    for (int row = 0; row < treeModel->rowCount(); ++row) {
        const QModelIndex show = treeModel->index(row, 0);
        QStringList seasons;
        // In the tree's states 2 stands for all watched, 1 for some and 0 for none. A show's state
        // sums up its seasons, so "1:2,1" is a partly watched show with one finished and one
        // partly watched season.
        for (int s = 0; s < treeModel->rowCount(show); ++s)
            seasons << treeModel->index(s, 0, show).data(QRVShowTreeModel::WatchedStateRole).toString();
        states << QStringLiteral("%1:%2").arg(show.data(QRVShowTreeModel::WatchedStateRole).toString(),
                                              seasons.join(QLatin1Char(',')));
    }
    // Along the Line (all; one of the rest, at 100.5), Borgen (1 of 2 watched; none), the Cosmos
    // remake (none), the original (none; 1 of 2).
    QCOMPARE(states, (QStringList{"1:2,1", "1:1,0", "0:0", "1:0,1"}));
    QCOMPARE(loaded(), QStringList());
    // Reading the tree must not have touched the browser's items. The helpers groups() and tree()
    // come after this point because they follow seasons and shows and so load them.
    QCOMPARE(b->arrayController()->madeItemCount(), 0);

    // The starts are written with placeholders because they move with the size of the new show.
    // For two episodes per season the list is 400|1@0x2, 400|2@2x2, 300|1@4x2, 300|2@6x1,
    // 100|0@7x1, 100|1@8x2, 200|1@10x2.
    QCOMPARE(groups(b), (QStringList{"400|1@0x%1", "400|2@%1x%1", "300|1@%2x2", "300|2@%3x1", "100|0@%4x1",
                                     "100|1@%5x2", "200|1@%6x2"})
                            .replaceInStrings(QStringLiteral("%1"), QString::number(episodes))
                            .replaceInStrings(QStringLiteral("%2"), QString::number(2 * episodes))
                            .replaceInStrings(QStringLiteral("%3"), QString::number(2 * episodes + 2))
                            .replaceInStrings(QStringLiteral("%4"), QString::number(2 * episodes + 3))
                            .replaceInStrings(QStringLiteral("%5"), QString::number(2 * episodes + 4))
                            .replaceInStrings(QStringLiteral("%6"), QString::number(2 * episodes + 6)));
    QStringList ids;
    for (const Show *show : v->shows())
        ids << show->id();
    QCOMPARE(ids, (QStringList{"400", "300", "100", "200"}));
    QCOMPARE(tree(v.get()), (QStringList{"400:1,2", "300:1,2", "200:1", "100:0,1"}));
    // A row read makes its item, and only that one.
    QCOMPARE(b->arrayController()->itemAt(2 * episodes)->objectID(), borgen1);
    QCOMPARE(b->arrayController()->madeItemCount(), 1);
}

// The watched states the tree takes from the rows' read hold for the grouping that follows the read;
// a later grouping without a new read reads them again.
void TestShowsView::regroupingReadsTheWatchedStatesAgain()
{
    auto v = makeView();
    QRVShowTreeModel *treeModel = v->showSidebarController()->treeController();
    new QAbstractItemModelTester(treeModel, QAbstractItemModelTester::FailureReportingMode::QtTest, v.get());
    v->updateContentIfNeeded();
    QVERIFY(settled(v.get()));
    // Joins the id to the state, so the check also proves that row 0 is still Borgen.
    const auto borgen = [treeModel] {
        const QModelIndex show = treeModel->index(0, 0);
        return static_cast<Show *>(treeModel->objectForIndex(show))->id() + QLatin1Char('=') +
               show.data(QRVShowTreeModel::WatchedStateRole).toString();
    };
    QCOMPARE(borgen(), QStringLiteral("300=1"));
    // With these two at 100 all three Borgen episodes are watched, so the show should go from 1,
    // some, to 2, all. The change is saved because the states are read from the store.
    m_episodes[QStringLiteral("300-s1-e2")]->setTrakt_progress(100);
    m_episodes[QStringLiteral("300-s2-e1")]->setTrakt_progress(100);
    QVERIFY2(m_catalog.save(), qPrintable(m_catalog.error()));
    // Only the grouping is asked for, with the predicate used last and the tree included. Calling
    // updateContentIfNeeded instead would bring a new read of the rows and hide a stale state.
    v->updateSeasons(v->lastSeasonPredicate(), true);
    QVERIFY(settled(v.get()));
    QCOMPARE(borgen(), QStringLiteral("300=2"));
}

void TestShowsView::refetchShowsCatalogChanges_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("expectedGroups");
    QTest::addColumn<QStringList>("expectedShows");
    QTest::addColumn<QString>("expectedPicture"); // of the first episode, season posters shown
    // The six unwatched episodes. Borgen's first season has only episode 2 here and the original's
    // only episode 2, because the first episode of each is watched.
    const QStringList before{"300|1@0x1", "300|2@1x1", "100|0@2x1", "100|1@3x1", "200|1@4x2"};
    QTest::newRow("nothing") << "" << before << QStringList{"300", "100", "200"} << "/borgen.jpg";
    QTest::newRow("episode marked watched")
        << "watched" << QStringList{"300|1@0x1", "300|2@1x1", "100|0@2x1", "100|1@3x1", "200|1@4x1"}
        << QStringList{"300", "100", "200"} << "/borgen.jpg";
    // The new title sorts after Cosmos, so Borgen's groups move behind the others and the first
    // picture becomes that of show 100.
    QTest::newRow("show renamed") << "renamed"
                                  << QStringList{"100|0@0x1", "100|1@1x1", "200|1@2x2", "300|1@4x1",
                                                 "300|2@5x1"}
                                  << QStringList{"100", "200", "300"} << "/cosmos1.jpg";
    QTest::newRow("episode added in a new season")
        << "added"
        << QStringList{"300|1@0x1", "300|2@1x1", "300|3@2x1", "100|0@3x1", "100|1@4x1", "200|1@5x2"}
        << QStringList{"300", "100", "200"} << "/borgen.jpg";
    // Borgen still has an episode in the catalog, but it is watched. The unwatched filter hides
    // it, so the show disappears from the groups and the tree.
    QTest::newRow("last episodes of a show deleted")
        << "deleted" << QStringList{"100|0@0x1", "100|1@1x1", "200|1@2x2"} << QStringList{"100", "200"}
        << "/cosmos1.jpg";
    QTest::newRow("season poster set") << "poster" << before << QStringList{"300", "100", "200"} << "/b1.jpg";
}

// A refetch after "contentUpdateNeeded" shows the catalog as it is now: rows, groups, the tree's
// shows and the pictures.
void TestShowsView::refetchShowsCatalogChanges()
{
    QFETCH(QString, change);
    QFETCH(QStringList, expectedGroups);
    QFETCH(QStringList, expectedShows);
    QFETCH(QString, expectedPicture);
    QRVCommon::Filter::setGlobalFilter(3); // unwatched
    // Type 1 asks for season posters. Borgen's seasons have none, so the first row starts out with
    // the show's poster, and a poster set on the season later has something to replace.
    QRVCommon::State::setThumbnailType(1);
    auto v = makeView();
    v->updateContentIfNeeded();
    QVERIFY(settled(v.get()));
    QRVShowBrowserController *b = v->showBrowserController();
    QCOMPARE(b->arrayController()->itemAt(0)->image(), QStringLiteral("/borgen.jpg"));

    if (change == QLatin1String("watched")) {
        m_episodes[QStringLiteral("200-s1-e2")]->setTrakt_progress(100);
    } else if (change == QLatin1String("renamed")) {
        Show *show = m_seasons[QStringLiteral("300-s1")]->season_show();
        show->setTitle(QStringLiteral("Xanadu"));
        show->setClean_title(QStringLiteral("Xanadu"));
    } else if (change == QLatin1String("added")) {
        addEpisode(addSeason(m_seasons[QStringLiteral("300-s1")]->season_show(), 3), 1,
                   QStringLiteral("Pilot"));
    } else if (change == QLatin1String("deleted")) {
        for (const char *id : {"300-s1-e2", "300-s2-e1"})
            m_ctx->deleteObject(m_episodes.take(QLatin1String(id)));
    } else if (change == QLatin1String("poster")) {
        m_seasons[QStringLiteral("300-s1")]->setPoster(QStringLiteral("/b1.jpg"));
    }
    StoreError err;
    QVERIFY2(m_ctx->save(&err), qPrintable(err.description));
    // No new view is made: the save has to have marked this one as out of date, or the update
    // would leave the old rows in place.
    v->updateContentIfNeeded();
    QVERIFY(settled(v.get()));

    QCOMPARE(groups(b), expectedGroups);
    QStringList shows;
    for (const Show *s : v->shows())
        shows << s->id();
    QCOMPARE(shows, expectedShows);
    QCOMPARE(b->arrayController()->itemAt(0)->image(), expectedPicture);
}

void TestShowsView::headerTexts_data()
{
    QTest::addColumn<QString>("seasonId");
    QTest::addColumn<bool>("watchlist");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("expected");
    // An untitled season is named after its number, and a titled one by its title alone. The
    // specials get their text from the title the catalog gives them.
    QTest::newRow("season without a title") << "100-s1" << false << 0 << "Cosmos ▸ Season 1";
    QTest::newRow("season with a title") << "200-s1" << false << 0 << "Cosmos ▸ A Spacetime Odyssey";
    QTest::newRow("specials") << "100-s0" << false << 0 << "Cosmos ▸ Specials";
    QTest::newRow("no season") << QString() << false << 0 << "No Selection";
    // The singular is used for zero as well as for one; only counts above one take the plural.
    QTest::newRow("watchlist of none") << QString() << true << 0 << "Watchlist ▸ 0 episode";
    QTest::newRow("watchlist of one") << QString() << true << 1 << "Watchlist ▸ 1 episode";
    QTest::newRow("watchlist of two") << QString() << true << 2 << "Watchlist ▸ 2 episodes";
}

void TestShowsView::headerTexts()
{
    QFETCH(QString, seasonId);
    QFETCH(bool, watchlist);
    QFETCH(int, count);
    QFETCH(QString, expected);
    QRVShowBrowserGroup g;
    // An empty id finds nothing in the hash and gives a null season, which is how the "No
    // Selection" row is made.
    g.season = m_seasons.value(seasonId);
    g.watchlist = watchlist;
    const QRVShowBrowserView::HeaderText t = QRVShowBrowserView::headerText(g, count);
    // The text comes in two parts that the view can draw differently. When the second part is
    // empty no separator is added, so "No Selection" stands alone.
    QCOMPARE(t.rest.isEmpty() ? t.lead : t.lead + QStringLiteral(" ▸ ") + t.rest, expected);
    // The controller's title for a season has to agree with the header. It knows nothing of the
    // watchlist, so those rows are left out.
    if (!watchlist)
        QCOMPARE(QRVShowBrowserController::seasonTitle(g.season), expected);
}

void TestShowsView::groupLayoutMapsPointsToItems()
{
    auto v = makeView();
    // The view is shown because positions and scrolling need a real viewport; before that there is
    // no final layout to check.
    v->view()->show();
    QVERIFY(QTest::qWaitForWindowExposed(v->view()));
    v->updateContentIfNeeded();
    QVERIFY(settled(v.get()));
    QRVShowBrowserView *view = v->showBrowserController()->browserView();
    QCoreApplication::processEvents();
    const int n = v->showBrowserController()->arrangedObjectCount();
    QCOMPARE(n, 8);
    // Every item's rectangle maps back to the item, lies below its group's header, and no two overlap.
    QList<QRect> rects;
    for (int row = 0; row < n; ++row) {
        const QModelIndex idx = view->model()->index(row, 0);
        // visualRect counts from the top of the viewport, which moves as the loop scrolls. Adding
        // the scroll position turns it into a place in the whole content, so rectangles taken at
        // different positions can be compared for overlap.
        const QRect r = view->visualRect(idx).translated(0, view->verticalScrollBar()->value());
        QVERIFY(!r.isEmpty());
        // A point can only be mapped back while it is visible, so each item is scrolled into view
        // and its rectangle asked for again.
        view->scrollTo(idx);
        const QRect shown = view->visualRect(idx);
        QVERIFY2(view->viewport()->rect().contains(shown.center()), qPrintable(QString::number(row)));
        QCOMPARE(view->indexAt(shown.center()).row(), row);
        for (const QRect &o : std::as_const(rects))
            QVERIFY(!o.intersects(r));
        rects << r;
    }
    view->verticalScrollBar()->setValue(0);
    // Five season groups: five headers, each above its first item; a click on a header hits nothing.
    for (int i = 0; i < 5; ++i) {
        const QRect h = view->headerRect(i);
        QCOMPARE(h.height(), 40);
        QVERIFY(!view->indexAt(h.center()).isValid());
    }
    QVERIFY(view->headerRect(5).isNull());
    // Group 1 starts at row 2, Borgen's season 2. QRect::bottom is the last line inside the
    // rectangle, so adding 1 gives the first line below it, where the item has to begin.
    QCOMPARE(view->headerRect(1).bottom() + 1, view->visualRect(view->model()->index(2, 0)).top());
    // Down from the last item of a season goes to the next season's first row.
    view->setCurrentIndex(view->model()->index(2, 0));
    // Row 2 is the only episode of its season and row 3 is the original's special, so one key
    // press has to step over a header in either direction.
    QTest::keyClick(view, Qt::Key_Down);
    QCOMPARE(view->currentIndex().row(), 3);
    QTest::keyClick(view, Qt::Key_Up);
    QCOMPARE(view->currentIndex().row(), 2);
}

void TestShowsView::thumbnailFallsBackToSeasonAndShow_data()
{
    QTest::addColumn<QString>("episode");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("expected");
    // The three episodes and the types combine into a chain: type 0 tries the still, then the
    // season's poster, then the show's; type 1 starts at the season; any other number goes
    // straight to the show.
    QTest::newRow("still") << "200-s1-e2" << 0 << "/r1e2.jpg";
    QTest::newRow("no still: season poster") << "200-s1-e1" << 0 << "/r1.jpg";
    QTest::newRow("no still nor season poster: show poster") << "100-s1-e1" << 0 << "/cosmos1.jpg";
    QTest::newRow("season poster") << "200-s1-e2" << 1 << "/r1.jpg";
    QTest::newRow("season without poster: show poster") << "100-s1-e1" << 1 << "/cosmos1.jpg";
    QTest::newRow("show poster") << "200-s1-e2" << 2 << "/cosmos2.jpg";
    QTest::newRow("other type: show poster") << "200-s1-e2" << 7 << "/cosmos2.jpg";
}

void TestShowsView::thumbnailFallsBackToSeasonAndShow()
{
    QFETCH(QString, episode);
    QFETCH(int, type);
    QFETCH(QString, expected);
    QRVCommon::State::setThumbnailType(type);
    QRVPosterQueue queue(1);
    QRVShowItem item(m_episodes.value(episode), &queue);
    QCOMPARE(item.image(), expected);
    QVERIFY(item.imagePath().startsWith(QRVCommon::Images::getCacheDirectorySmallShowImages()));
    // The type is part of the picture's id, so pictures of different types are not taken for one
    // another when they are cached.
    QVERIFY(item.imageUID().contains(QStringLiteral("-%1-").arg(type)));
    const QString before = item.imageUID();
    // Switches to a different type whatever the row uses: 0 becomes 1 and the rest become 0.
    // Refreshing must change the id even where the picture itself stays the same, as for
    // 100-s1-e1, which falls back to its show's poster both times.
    QRVCommon::State::setThumbnailType(type == 0 ? 1 : 0);
    item.refreshImage();
    QVERIFY(item.imageUID() != before);
    // A missing thumbnail is downloaded once as a TV picture.
    QVERIFY(item.imageRepresentation().isEmpty());
    // The request for the picture itself put the download in the queue, and the fake operation
    // keeps it there for this check.
    QVERIFY(queue.isQueued(item.image()));
}

void TestShowsView::markColours_data()
{
    QTest::addColumn<QString>("episode");
    QTest::addColumn<QColor>("expected");
    // This episode has not been started either, so the row shows that a listing takes precedence
    // over the colour for not started.
    QTest::newRow("listed") << "200-s1-e2" << QColor::fromRgbF(0.65f, 0.15f, 0.95f, 0.8f);
    QTest::newRow("not started") << "200-s1-e1" << QColor::fromRgbF(0.14f, 0.47f, 0.95f, 0.8f);
    QTest::newRow("partly watched") << "300-s1-e2" << QColor::fromRgbF(0.6f, 0.6f, 0.6f, 0.8f);
    // An invalid colour stands for no mark at all.
    QTest::newRow("watched") << "300-s1-e1" << QColor();
}

void TestShowsView::markColours()
{
    QFETCH(QString, episode);
    QFETCH(QColor, expected);
    QCOMPARE(QRVShowBrowserViewCell::markColor(m_episodes.value(episode)), expected);
}

void TestShowsView::inspectorTakesSeasonPeopleAndPoster()
{
    // Only this season gets a regular. Moving on to an episode of show 200 then proves that the
    // people section is hidden again and does not keep the last season's cast.
    Season *o1 = m_seasons[QStringLiteral("100-s1")];
    addRegular(m_ctx, o1);
    QRVShowInspector inspector(nullptr, nullptr);
    inspector.sectionsForTab(0);
    inspector.setMovie(m_episodes[QStringLiteral("100-s1-e1")]);
    QVERIFY(inspector.castShown());
    QVERIFY(!inspector.crewShown());
    QCOMPARE(inspector.castTableView()->model()->rowCount(), 1);
    // The season has no poster: the show's.
    QCOMPARE(inspector.movieInfoPoster()->posterFileName(), QStringLiteral("/cosmos1.jpg"));
    QVERIFY(inspector.subHeader()->text().contains(QStringLiteral("Season 1")));
    QCOMPARE(inspector.movieInfoDescription()->title(), QStringLiteral("Episode"));
    inspector.setMovie(m_episodes[QStringLiteral("200-s1-e1")]);
    QVERIFY(!inspector.castShown());
    QCOMPARE(inspector.movieInfoPoster()->posterFileName(), QStringLiteral("/r1.jpg"));
    // A null episode is an ordinary case: the inspector goes back to its empty state, and the
    // table must hold no people from before.
    inspector.setMovie(nullptr);
    QVERIFY(inspector.subHeader()->text().contains(QStringLiteral("No Selection")));
    QCOMPARE(inspector.castTableView()->model()->rowCount(), 0);
    // The tabs: everything, the text and people, the files.
    QCOMPARE(inspector.sectionsForTab(0).size(), 11);
    QCOMPARE(inspector.sectionsForTab(1).size(), 9);
    QCOMPARE(inspector.sectionsForTab(2).size(), 2);
}

void TestShowsView::emptyCatalogShowsNoDataText()
{
    QRVCommon::Filter::setGlobalFilter(0);
    auto v = makeView();
    v->updateContentIfNeeded();
    QVERIFY(settled(v.get()));
    QVERIFY(v->showBrowserController()->browserView()->foregroundText().isEmpty());
    // A search that finds nothing is quiet; an empty catalog says how to add files.
    v->showBrowserController()->setSearchPredicate(
        Predicate::format(QStringLiteral("movie.title == 'nothing'")));
    QVERIFY(settled(v.get()));
    QCOMPARE(v->showBrowserController()->arrangedObjectCount(), 0);
    QVERIFY(v->showBrowserController()->browserView()->foregroundText().isEmpty());
    QVERIFY(v->seasonItems().isEmpty());
    // The film stays in the catalog, so "empty" here means without episodes. The hash is walked
    // through as_const so that the loop does not make a copy of it.
    for (Movie *m : std::as_const(m_episodes))
        m_ctx->deleteObject(m);
    StoreError err;
    QVERIFY(m_ctx->save(&err));
    // Clearing the search starts the read that notices the deletion.
    v->showBrowserController()->setSearchPredicate(Predicate());
    QVERIFY(settled(v.get()));
    QCOMPARE(v->showBrowserController()->browserView()->foregroundText(), QRVBrowserViewHelper::noDataText());
}

void TestShowsView::bannerSitsFlushOnTheBrowser()
{
    auto v = makeView();
    QRVShowBrowserController *browser = v->showBrowserController();
    // The banner has a fixed height, so the place of its lower edge does not depend on the space
    // the layout has to give.
    auto *banner = new QWidget;
    banner->setFixedHeight(80);
    browser->setBannerView(banner);
    browser->setBannerVisible(true);
    v->view()->show();
    QVERIFY(QTest::qWaitForWindowExposed(v->view()));
    // No strip of the window's background between the banner and the browser's header.
    QTRY_VERIFY(banner->isVisible());
    // Both points are mapped into the browser's own view, because the two widgets may have
    // different parents and their y values could not be compared directly.
    QCOMPARE(banner->mapTo(browser->view(), QPoint(0, banner->height())).y(),
             browser->browserView()->mapTo(browser->view(), QPoint(0, 0)).y());
}

// The episode browser downloads through the TV Shows view's queue; a new thumbnail type cancels
// what that queue still holds.
void TestShowsView::thumbnailsGoThroughTheViewsQueue()
{
    auto v = makeView();
    QRVShowBrowserController *browser = v->showBrowserController();
    QVERIFY(v->queue());
    QCOMPARE(browser->queue(), v->queue());
    UserDefaults::standard()->setInteger(QStringLiteral("thumbnailType"), 0);
    // Makes type 0 the known starting point, so that the second call to updateSettings sees a real
    // change from 0 to 2.
    browser->updateSettings();
    QVERIFY(v->queue()->addDownload(QStringLiteral("/pending.jpg"), 1));
    QCOMPARE(v->queue()->operationCount(), 1);
    UserDefaults::standard()->setInteger(QStringLiteral("thumbnailType"), 2);
    browser->updateSettings();
    // Polled, as the cancelled operation may leave the queue only once the event loop has run.
    QTRY_COMPARE(v->queue()->operationCount(), 0);
    UserDefaults::standard()->removeObject(QStringLiteral("thumbnailType"));
}

void TestShowsView::textWrapsWhenItsTabShows_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<int>("width"); // of the inspector column
    QTest::newRow("episode") << "Episode" << 300;
    QTest::newRow("season") << "Season" << 300;
    QTest::newRow("overview") << "Overview" << 300;
    QTest::newRow("overview, narrow") << "Overview" << 220;
    QTest::newRow("episode, wide") << "Episode" << 420;
}

// An episode picked while its text sections are under the files tab: showing the info tab wraps
// each text to the height it needs at the column's width.
void TestShowsView::textWrapsWhenItsTabShows()
{
    QFETCH(QString, section);
    QFETCH(int, width);
    // Twelve sentences are long enough to wrap over many lines at each of the widths. The same
    // text goes to episode, season and show, so whichever section a row names has it.
    QString story;
    for (int i = 0; i < 12; ++i)
        story += QStringLiteral("An astronomer walks through the history of the universe, part %1. ").arg(i);
    Movie *episode = m_episodes[QStringLiteral("100-s1-e1")];
    episode->setOverview(story);
    episode->movie_season()->setOverview(story);
    episode->movie_season()->season_show()->setOverview(story);
    QVERIFY(m_ctx->save());
    // The main window's inspector column: the stack in a scroll area.
    testsupport::InspectorColumn column(QSize(width, 700));
    QWidget *stack = column.stack;
    column.area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&column.area));

    auto v = makeView();
    v->updateContentIfNeeded();
    QVERIFY(settled(v.get()));
    QRVShowBrowserController *browser = v->showBrowserController();
    browser->setSelectedInspectorTabBarItem(2);
    browser->setStackView(stack);
    // The stack is filled by now with the files tab, so the text sections exist only out of sight
    // when the episode is picked.
    QTRY_VERIFY(column.layout->count() > 1);
    const auto select = [browser](const QString &id) {
        const QRVMovieBrowserModel *model = browser->arrayController();
        for (int row = 0; row < model->count(); ++row)
            if (model->itemAt(row)->movie()->id() == id)
                browser->setSelectionIndexes({row});
    };
    // Another episode is picked first, so that choosing the second one is a change between two
    // episodes and not a first pick.
    select(QStringLiteral("100-s1-e2"));
    select(QStringLiteral("100-s1-e1"));
    auto *inspector = qobject_cast<QRVShowInspector *>(browser->inspector());
    QVERIFY(inspector);
    QCOMPARE(inspector->descriptionField()->text(), story);

    browser->setSelectedInspectorTabBarItem(0);
    browser->setStackViewItems();
    QRVDisclosureViewController *shown = nullptr;
    for (QRVDisclosureViewController *s :
         {inspector->movieInfoDescription(), inspector->movieInfoSeason(), inspector->movieInfoOverview()})
        if (s->title() == section)
            shown = s;
    QVERIFY(shown);
    QWidget *field = shown->disclosedView();
    QVERIFY(field->isVisible());
    QVERIFY(qobject_cast<QLabel *>(field)->text().contains(story));
    QTRY_COMPARE(shown->width(), stack->width() - stack->layout()->contentsMargins().left() -
                                     stack->layout()->contentsMargins().right());
    QTRY_COMPARE(field->width(), shown->width());
    // The label itself says what height the text needs at the width it was given, so the check
    // does not depend on the font.
    const int needed = field->heightForWidth(field->width());
    // Guards the comparison that follows: a field left at one line, or a text that never arrived,
    // must not pass by needing hardly any height.
    QVERIFY(needed > 5 * field->fontMetrics().lineSpacing());
    QTRY_COMPARE(field->height(), needed);
    // The section holds all of it under its header.
    QVERIFY(shown->height() >= needed + QRVInspectorStyle::headerHeight);
}

void TestShowsView::pickingAnEpisodeLaysOutItsShowOnce_data()
{
    QTest::addColumn<int>("length"); // of the show's and the season's texts
    QTest::newRow("20,000") << 20000;
    QTest::newRow("65,536") << 65536;
}

// The first episode picked in the info tab brings up its people sections: that happens before the
// season's, the show's and the overview's texts are set, so those are laid out by the column's
// layout that follows at its width, not also within the pick.
void TestShowsView::pickingAnEpisodeLaysOutItsShowOnce()
{
    QFETCH(int, length);
    // Each text begins with a lead of its own and is padded to the same length, so the four differ
    // although they are equally long.
    const auto text = [length](const QString &lead) { return testsupport::wordsText(lead, length); };
    Movie *episode = m_episodes[QStringLiteral("100-s1-e1")];
    Season *season = episode->movie_season();
    Show *show = season->season_show();
    show->setTitle(text(QStringLiteral("Show")));
    show->setOverview(text(QStringLiteral("Show overview")));
    season->setTitle(text(QStringLiteral("Season")));
    season->setOverview(text(QStringLiteral("Season overview")));
    // Gives the pick a people section to bring up. Without a regular castShown would stay false,
    // and the order this test is about would not come into play.
    addRegular(m_ctx, season);
    QVERIFY(m_ctx->save());
    testsupport::InspectorColumn column(QSize(300, 700));
    const auto v = viewInColumn(column, 0);
    QVERIFY(v);
    QRVShowBrowserController *browser = v->showBrowserController();
    QTRY_VERIFY(column.layout->count() > 1);
    auto *inspector = qobject_cast<QRVShowInspector *>(browser->inspector());
    QVERIFY(inspector);
    QVERIFY(!inspector->castShown());
    const int row = rowOf(browser, episode);
    QVERIFY(row >= 0);

    // The field shows only part of a long overview. Its length is the measure here: layouts below
    // it are harmless, and one that reaches it means a long text was laid out.
    const qsizetype shown = QRVTextField::shownText(show->overview(), QRVTextField::OverviewLines).size();
    // Clears what building the view has measured, so that the longest text recorded belongs to the
    // pick alone.
    MeasuredText::reset();
    browser->setSelectionIndexes({row});
    QVERIFY(inspector->castShown());
    // Has to be read straight after the pick, before the event loop runs, because the column's own
    // layout then measures the same texts.
    QVERIFY2(MeasuredText::longest() < shown,
             qPrintable(QStringLiteral("a text of %1 characters was laid out within the pick")
                            .arg(MeasuredText::longest())));
    // The column lays them out, as much of each as its field shows.
    QTRY_COMPARE(MeasuredText::longest(), shown);
    QCOMPARE(inspector->overviewText(),
             QRVTextField::shownText(show->overview(), QRVTextField::OverviewLines));
}

// An episode shown without its IMDb id asks the catalog's TMDb for it, and keeps the answer.
void TestShowsView::inspectorAsksTheMissingImdbIdOfAnEpisode()
{
    m_tmdb.reset();
    const QString asked = QStringLiteral("/3/tv/100/season/1/episode/1/external_ids");
    // The answer is in place before the episode is shown, since the request goes out as a result
    // of the selection. The path is made of the show's id, the season's number and the episode's
    // number.
    m_tmdb.addJson(asked, QJsonObject{{"id", 1001}, {"imdb_id", "tt0760437"}});
    testsupport::InspectorColumn column(QSize(400, 700));
    const auto v = viewInColumn(column);
    QVERIFY(v);
    QRVShowBrowserController *browser = v->showBrowserController();
    Movie *episode = m_episodes[QStringLiteral("100-s1-e1")];
    const int row = rowOf(browser, episode);
    QVERIFY(row >= 0);
    browser->setSelectionIndexes({row});
    QVERIFY(m_tmdb.waitForRequests(asked, 1));
    // The server having been asked does not mean the answer is stored yet, so this is polled.
    QTRY_COMPARE(episode->imdb_id(), QStringLiteral("tt0760437"));
    // The id must be saved and not just set: an unsaved value would leave the context with
    // changes.
    QVERIFY(!m_ctx->hasChanges());
}

// Provides main with an application object and runs the slots above. The class is declared in a
// source file, so its generated meta-object code has to be included after it.
QTEST_MAIN(TestShowsView)
#include "tst_showsview.moc"
