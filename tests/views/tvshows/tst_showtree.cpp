/*
 * Tests a tree model of shows and their seasons, the outline view drawn from it, and the marker
 * that sets episodes watched or unwatched. Before a test runs, a catalogue of two shows is opened
 * afresh and the model is filled from it; the tests then change progress on the catalogue's
 * episodes and compare states, icons or stored fields. The model answers from states it has
 * already read, so a test that changes progress later must call refreshWatchedStates() to see it.
 * Some tests open further contexts on the same coordinator, which see only what was saved and need
 * their own objects, looked up by object ID.
 */
#include "core/QRVTraktSync.h"
#include "platform/UserDefaults.h"
#include "tests/views/tvshows/ShowCatalog.h"
#include "views/tvshows/QRVShowOutlineView.h"
#include "views/tvshows/QRVShowRows.h"
#include "views/tvshows/QRVShowTreeModel.h"
#include "views/tvshows/QRVShowViewController.h"
#include "views/tvshows/QRVShowWatchMarker.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QIcon>
#include <QMenu>

// The show tree's order and watched icons, and marking episodes, seasons and shows watched.
class TestShowTree : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test calls this before each test function and again before each row of a data-driven one,
    // so no row sees the progress left by the row before it.
    void init();

    void treeListsShowsAndSeasonsInOrder();
    void showsOfTheSameTitleKeepTheirOwnSeasons();
    void watchedIcons_data();
    void watchedIcons();
    void watchedStatesOfStoredEpisodes_data();
    void watchedStatesOfStoredEpisodes();
    void showAndSeasonStatesComeFromOneRead();
    void showsReadWithTheRowsMakeTheSameTree_data();
    void showsReadWithTheRowsMakeTheSameTree();
    void nodeWithoutEpisodesHasNoIcon();
    void refreshWatchedStatesFollowsChanges();
    void rightClickSelectsTheRowAndPicksItsMenu();

    void markingSeasonWatchedChangesOnlyItsEpisodes();
    void markingSeasonWatchedTwiceAddsNoPlays();
    void seasonUnwatchedResetsEveryWatchedEpisode();
    void episodeMarkIsGuardedByThePendingHistoryDigit_data();
    void episodeMarkIsGuardedByThePendingHistoryDigit();
    void showWatchedMarksEverySeasonWithoutWatchlistUpdate();
    void showUnwatchedRunsTheWatchlistUpdateWhenAsked();
    void nothingSelectedDoesNothing();

private:
    // progress per episode of a season, in episode order (-1: nil).
    void setProgress(const Season *season, const QList<double> &progress);
    // The specials and season 2 of Harbour watched, its season 1 at `season1`.
    void setHarbourProgress(const QList<double> &season1);
    QRVShowWatchMarker &marker();

    // Members are destroyed in reverse order of declaration: the marker, the tester and the model
    // go before the catalogue whose objects they work on, and the catalogue before the directory
    // it was opened in. Keep that order when adding a field.
    testsupport::TempHome m_home;
    ShowCatalog m_catalog;
    std::unique_ptr<QRVShowTreeModel> m_model;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    std::unique_ptr<QRVShowWatchMarker> m_marker;
    // Counts calls of the marker's view refresh since init(). It tells a mark that acted from one
    // that was refused, and an immediate refresh from one that comes later.
    int m_refreshes = 0;
    int m_sidebarRefreshes = 0;
};

void TestShowTree::initTestCase()
{
    // A failure here makes Qt Test skip the test functions, since init() could not open a
    // catalogue without the directory.
    QVERIFY(m_home.isValid());
}

void TestShowTree::init()
{
    // The defaults object is shared by the whole process and two tests set this key to true
    // without clearing it, so it is removed here rather than left to affect the next test.
    UserDefaults::standard()->removeObject(QStringLiteral("autoUpdateWatchlist"));
    // These go before the catalogue is reopened: the marker was built on the old context, the
    // tester watches the model, and the model was filled with the old catalogue's shows. The
    // tester goes before the model it checks.
    m_marker.reset();
    m_tester.reset();
    m_model.reset();
    QVERIFY(m_catalog.open(m_home));
    m_model = std::make_unique<QRVShowTreeModel>();
    // The tester stays attached for the whole test and checks the model's indexes, parents and
    // signals whenever it changes; an inconsistency is reported as a test failure even if no
    // assertion of the test looks at it.
    m_tester = std::make_unique<QAbstractItemModelTester>(
        m_model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Given in the reverse of the expected order, so that the order test passes only if the model
    // does the sorting.
    m_model->setShows({m_catalog.night, m_catalog.harbour});
    m_refreshes = m_sidebarRefreshes = 0;
}

void TestShowTree::setProgress(const Season *season, const QList<double> &progress)
{
    // Positions in `progress` match positions in this list, so it has to come in episode order.
    // Nothing is saved here: a test that reads through another context must save first.
    const QList<Movie *> episodes = ShowCatalog::episodes(season);
    // On a size mismatch this records the failure and leaves only this helper; the calling test
    // goes on, with no episode changed.
    QCOMPARE(episodes.size(), progress.size());
    for (int i = 0; i < episodes.size(); ++i)
        episodes[i]->setTrakt_progress(progress[i] < 0 ? std::nullopt : std::optional<double>(progress[i]));
}

void TestShowTree::setHarbourProgress(const QList<double> &season1)
{
    // With these four episodes at 100, the show's state varies with season 1 alone. It can never
    // be NoneWatched: {50, 0, -1} leaves season 1 at none, but the show still has four of seven
    // watched and so is at some.
    setProgress(m_catalog.specials, {100, 100});
    setProgress(m_catalog.harbour1, season1);
    setProgress(m_catalog.harbour2, {100, 100});
}

QRVShowWatchMarker &TestShowTree::marker()
{
    // Built on first use, so that tests which mark nothing have no marker. init() drops it because
    // it holds the context of the catalogue open at that time. Later calls within a test return
    // the same marker, so the counters add up over several marks.
    if (!m_marker) {
        m_marker = std::make_unique<QRVShowWatchMarker>(m_catalog.context());
        m_marker->setSidebarRefresh([this] { ++m_sidebarRefreshes; });
        m_marker->setViewRefresh([this] { ++m_refreshes; });
    }
    return *m_marker;
}

void TestShowTree::treeListsShowsAndSeasonsInOrder()
{
    QCOMPARE(m_model->rowCount(), 2);
    const QModelIndex harbour = m_model->index(0, 0);
    QCOMPARE(harbour.data().toString(), QStringLiteral("Harbour Lights"));
    QCOMPARE(m_model->index(1, 0).data().toString(), QStringLiteral("Night Shift"));
    QStringList seasons;
    for (int r = 0; r < m_model->rowCount(harbour); ++r)
        seasons << m_model->index(r, 0, harbour).data().toString();
    // The specials are expected ahead of season 1, so rows 0, 1 and 2 below are the specials,
    // season 1 and season 2.
    QCOMPARE(seasons, QStringList({"Specials", "Season 1", "Season 2"}));
    // The two lookups are checked against each other's direction: from index to object, and from
    // object back to the index at the same row and parent. A null object gives an invalid index
    // rather than some row.
    QCOMPARE(m_model->objectForIndex(m_model->index(1, 0, harbour)), m_catalog.harbour1);
    QCOMPARE(m_model->indexForObject(m_catalog.harbour2), m_model->index(2, 0, harbour));
    QCOMPARE(m_model->indexForObject(m_catalog.night), m_model->index(1, 0));
    QVERIFY(!m_model->indexForObject(nullptr).isValid());
}

void TestShowTree::showsOfTheSameTitleKeepTheirOwnSeasons()
{
    // A remake under the same title: two rows, each with its own seasons.
    Show *remake = m_catalog.show(QStringLiteral("Night Shift"), 0);
    Season *remake1 = m_catalog.season(remake, 1, QStringLiteral("Season 1"), 1, m_catalog.locationA);
    Season *remake2 = m_catalog.season(remake, 2, QStringLiteral("Season 2"), 1, m_catalog.locationA);
    QVERIFY(m_catalog.context()->save());
    // The remake is passed first but expected after the original, so neither the title, which is
    // equal, nor the order of the list decides between the two.
    m_model->setShows({remake, m_catalog.night, m_catalog.harbour});
    QCOMPARE(m_model->rowCount(), 3);
    const QModelIndex first = m_model->index(1, 0), second = m_model->index(2, 0);
    QCOMPARE(m_model->objectForIndex(first), m_catalog.night);
    // The row counts differ on purpose, one season against two. If the seasons were grouped by
    // title, both rows would show the same count or a single row would hold all three.
    QCOMPARE(m_model->rowCount(first), 1);
    QCOMPARE(m_model->objectForIndex(second), remake);
    QCOMPARE(m_model->rowCount(second), 2);
    QCOMPARE(m_model->objectForIndex(m_model->index(0, 0, second)), remake1);
    QCOMPARE(m_model->objectForIndex(m_model->index(1, 0, second)), remake2);
}

void TestShowTree::watchedIcons_data()
{
    // Two other tests call this function for their rows, so a row added here also runs against
    // saved progress and against rows read ahead of the tree. The states travel as int, and the
    // tests compare them with the role's value as int.
    QTest::addColumn<QList<double>>("season1");
    QTest::addColumn<int>("seasonState");
    QTest::addColumn<int>("showState");
    using M = QRVShowTreeModel;
    // The show also has its specials and season 2, all at 100 here.
    QTest::newRow("all watched") << QList<double>{100, 100, 100} << int(M::AllWatched) << int(M::AllWatched);
    // One of three episodes counts as watched: 50 is only in progress and -1 stands for no
    // progress at all. The show then has five of seven watched, which is some as well.
    QTest::newRow("one at 100, one at 50")
        << QList<double>{100, 50, -1} << int(M::SomeWatched) << int(M::SomeWatched);
    QTest::newRow("at 50 only") << QList<double>{50, 0, -1} << int(M::NoneWatched) << int(M::SomeWatched);
    QTest::newRow("fraction above 100 counts")
        << QList<double>{100.4, 100, 100} << int(M::AllWatched) << int(M::AllWatched);
}

void TestShowTree::watchedIcons()
{
    QFETCH(QList<double>, season1);
    QFETCH(int, seasonState);
    QFETCH(int, showState);
    setHarbourProgress(season1);
    // The model was filled in init(), before this progress was set. The test makes no save, so the
    // states have to come from the unsaved values of the context.
    m_model->refreshWatchedStates();
    const QModelIndex show = m_model->indexForObject(m_catalog.harbour);
    const QModelIndex season = m_model->indexForObject(m_catalog.harbour1);
    QCOMPARE(season.data(QRVShowTreeModel::WatchedStateRole).toInt(), seasonState);
    QCOMPARE(show.data(QRVShowTreeModel::WatchedStateRole).toInt(), showState);
    // The icon drawn is the one of the state.
    const QIcon icon = season.data(Qt::DecorationRole).value<QIcon>();
    QVERIFY(!icon.isNull());
    // QIcon has no equality operator, so both icons are drawn at the same size and their images
    // compared.
    QCOMPARE(
        icon.pixmap(16).toImage(),
        QRVShowTreeModel::iconForState(QRVShowTreeModel::WatchedState(seasonState)).pixmap(16).toImage());
    // Without these two checks the comparison above would also pass if the states shared one
    // picture.
    QVERIFY(QRVShowTreeModel::iconForState(QRVShowTreeModel::AllWatched).pixmap(16).toImage() !=
            QRVShowTreeModel::iconForState(QRVShowTreeModel::SomeWatched).pixmap(16).toImage());
    QVERIFY(QRVShowTreeModel::iconForState(QRVShowTreeModel::SomeWatched).pixmap(16).toImage() !=
            QRVShowTreeModel::iconForState(QRVShowTreeModel::NoneWatched).pixmap(16).toImage());
}

void TestShowTree::watchedStatesOfStoredEpisodes_data()
{
    watchedIcons_data();
}

// Saved progress: a window's context that has loaded no episode gives each node the same state, and
// still has loaded no episode.
void TestShowTree::watchedStatesOfStoredEpisodes()
{
    QFETCH(QList<double>, season1);
    QFETCH(int, seasonState);
    QFETCH(int, showState);
    setHarbourProgress(season1);
    // The second context reads through the coordinator and would not see progress that is only set
    // in the catalogue's context.
    QVERIFY(m_catalog.context()->save());

    // Declared before the model and the tester, so it is destroyed after them and the rows the
    // model holds outlive it.
    store::Context window(store::Context::MainQueue, m_catalog.coordinator());
    const auto harbour = static_cast<Show *>(window.objectWithID(m_catalog.harbour->objectID()));
    const auto harbour1 = static_cast<Season *>(window.objectWithID(m_catalog.harbour1->objectID()));
    QRVShowTreeModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setShows({harbour});
    QCOMPARE(model.indexForObject(harbour1).data(QRVShowTreeModel::WatchedStateRole).toInt(), seasonState);
    QCOMPARE(model.indexForObject(harbour).data(QRVShowTreeModel::WatchedStateRole).toInt(), showState);
    int loaded = 0;
    // An episode may be registered here as a fault, which is a placeholder without its values;
    // only one whose values were loaded counts. A model that walked the episodes to work out a
    // state would fail this.
    for (const store::ManagedObject *o : window.registeredObjects())
        if (o->entityName() == Movie::entityName() && !o->isFault())
            ++loaded;
    QCOMPARE(loaded, 0);
}

// A show's icon and its seasons' icons come from one read of the stored progress: a save that
// lands after the first row was read changes none of them until the states are read again.
void TestShowTree::showAndSeasonStatesComeFromOneRead()
{
    setHarbourProgress({100, 100, 100});
    QVERIFY(m_catalog.context()->save());

    store::Context window(store::Context::MainQueue, m_catalog.coordinator());
    const auto harbour = static_cast<Show *>(window.objectWithID(m_catalog.harbour->objectID()));
    QRVShowTreeModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setShows({harbour});
    // The catalogue's objects belong to another context, so a row is found by its ID in the
    // window's context before the model is asked for it.
    const auto stateOf = [&](const store::ManagedObject *row) {
        return model.indexForObject(window.objectWithID(row->objectID()))
            .data(QRVShowTreeModel::WatchedStateRole)
            .toInt();
    };
    // By this call at the latest the model has read the stored progress, which is what the save
    // below must not disturb.
    QCOMPARE(stateOf(m_catalog.harbour1), int(QRVShowTreeModel::AllWatched));

    setProgress(m_catalog.harbour2, {100, 0});
    QVERIFY(m_catalog.context()->save());
    // The store now holds 100 and 0 for season 2, yet its state and the show's are still those of
    // the earlier read. Were each row read when first asked for, season 2 would give some beside a
    // season 1 from before the save.
    QCOMPARE(stateOf(m_catalog.harbour2), int(QRVShowTreeModel::AllWatched));
    QCOMPARE(stateOf(m_catalog.harbour), int(QRVShowTreeModel::AllWatched));

    model.refreshWatchedStates();
    // After the new read, season 2 has one of two watched and the show six of seven, so both are
    // at some, while season 1 stays at all.
    QCOMPARE(stateOf(m_catalog.harbour2), int(QRVShowTreeModel::SomeWatched));
    QCOMPARE(stateOf(m_catalog.harbour), int(QRVShowTreeModel::SomeWatched));
    QCOMPARE(stateOf(m_catalog.harbour1), int(QRVShowTreeModel::AllWatched));
}

void TestShowTree::showsReadWithTheRowsMakeTheSameTree_data()
{
    watchedIcons_data();
}

// The shows read with the episodes off the GUI thread (QRVShowRows) fill the tree as the shows
// themselves do, in the same order with the same watched states, loading no row of the window's
// context; the states are those of the read until they are read again.
void TestShowTree::showsReadWithTheRowsMakeTheSameTree()
{
    QFETCH(QList<double>, season1);
    QFETCH(int, seasonState);
    QFETCH(int, showState);
    setHarbourProgress(season1);
    // A remake under the same title, its seasons catalogued out of order.
    Show *remake = m_catalog.show(QStringLiteral("Night Shift"), 0);
    // Season 2 is created before season 1, so a tree that kept the order of creation would differ
    // from the expected one.
    m_catalog.season(remake, 2, QStringLiteral("Season 2"), 1, m_catalog.locationB);
    m_catalog.season(remake, 1, QStringLiteral("Season 1"), 2, m_catalog.locationB);
    QVERIFY(m_catalog.context()->save());

    // The read gets a context of its own, so the episodes it loads do not count against the
    // window's context, which is checked further down for loaded rows.
    store::Context reader(store::Context::MainQueue, m_catalog.coordinator());
    store::FetchRequest request(Movie::entityName());
    request.predicate = store::Predicate::format(QStringLiteral("episode_number != nil"));
    request.sortDescriptors = QRVShowViewController::sortDescriptors(0, false);
    store::StoreError error;
    const QRVShowRows rows = QRVShowRows::read(reader, request, &error);
    QVERIFY2(error.isNull(), qPrintable(error.description));
    QVERIFY(rows.grouped);
    // Seven episodes of Harbour Lights (2 + 3 + 2), two of Night Shift and three of the remake (1
    // + 2) make 12.
    QCOMPARE(rows.ids.size(), 12);
    QCOMPARE(rows.shows.size(), 3);

    // Flattens a tree into one "ID=state" text per node, a show followed by its seasons. Object
    // IDs let trees of different contexts be compared, and the list covers order, nesting and
    // states in one comparison.
    const auto nodes = [](const QRVShowTreeModel &tree) {
        QStringList out;
        for (int row = 0; row < tree.rowCount(); ++row) {
            const QModelIndex show = tree.index(row, 0);
            out << tree.objectForIndex(show)->objectID().toString() + QLatin1Char('=') +
                       show.data(QRVShowTreeModel::WatchedStateRole).toString();
            for (int s = 0; s < tree.rowCount(show); ++s)
                out << tree.objectForIndex(tree.index(s, 0, show))->objectID().toString() + QLatin1Char('=') +
                           tree.index(s, 0, show).data(QRVShowTreeModel::WatchedStateRole).toString();
        }
        return out;
    };
    m_model->setShows({remake, m_catalog.night, m_catalog.harbour});
    // Taken before season 2 is changed below, because this model works on the very objects that
    // the change is made to.
    const QStringList expected = nodes(*m_model);

    store::Context window(store::Context::MainQueue, m_catalog.coordinator());
    QRVShowTreeModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setShows(rows.tree, &window, true);
    // A save after the read: the states are those read with the rows until they are read again.
    setProgress(m_catalog.harbour2, {-1, -1});
    QVERIFY(m_catalog.context()->save());
    QCOMPARE(nodes(model), expected);
    // The comparison above only shows that the two trees agree; checking against the table's
    // states as well catches the case where both are wrong in the same way.
    QCOMPARE(model.indexForObject(window.objectWithID(m_catalog.harbour1->objectID()))
                 .data(QRVShowTreeModel::WatchedStateRole)
                 .toInt(),
             seasonState);
    QCOMPARE(model.indexForObject(window.objectWithID(m_catalog.harbour->objectID()))
                 .data(QRVShowTreeModel::WatchedStateRole)
                 .toInt(),
             showState);
    // No season or episode was loaded to order the tree or to know its states (the model tester
    // reads the first show's title).
    for (const store::ManagedObject *o : window.registeredObjects())
        QVERIFY2(o->isFault() || o->entityName() == Show::entityName(), qPrintable(o->objectID().toString()));

    // This index is used again after the refresh, so the refresh has to change states in place;
    // resetting the model would leave the index invalid.
    const QModelIndex harbour2 = model.indexForObject(window.objectWithID(m_catalog.harbour2->objectID()));
    QCOMPARE(harbour2.data(QRVShowTreeModel::WatchedStateRole).toInt(), int(QRVShowTreeModel::AllWatched));
    model.refreshWatchedStates();
    QCOMPARE(harbour2.data(QRVShowTreeModel::WatchedStateRole).toInt(), int(QRVShowTreeModel::NoneWatched));
}

void TestShowTree::nodeWithoutEpisodesHasNoIcon()
{
    // A season whose episodes are gone: no icon at all, never one left from another row.
    Season *empty = m_catalog.season(m_catalog.night, 2, QStringLiteral("Season 2"), 0, m_catalog.locationB);
    // Gives the neighbouring season a real icon, so that an icon carried over from another row
    // would show up on the empty one.
    setProgress(m_catalog.night1, {100, 100});
    m_model->setShows({m_catalog.night});
    const QModelIndex full = m_model->indexForObject(m_catalog.night1);
    const QModelIndex none = m_model->indexForObject(empty);
    QVERIFY(full.data(Qt::DecorationRole).isValid());
    QVERIFY(!none.data(Qt::DecorationRole).isValid());
    QCOMPARE(none.data(QRVShowTreeModel::WatchedStateRole).toInt(), int(QRVShowTreeModel::NoEpisodes));
}

void TestShowTree::refreshWatchedStatesFollowsChanges()
{
    const QModelIndex season = m_model->indexForObject(m_catalog.night1);
    // Asking before the change makes the model settle on a state, so the later answer proves that
    // the refresh replaces one already read.
    QCOMPARE(season.data(QRVShowTreeModel::WatchedStateRole).toInt(), int(QRVShowTreeModel::NoneWatched));
    setProgress(m_catalog.night1, {100, 100});
    // The spy starts after the progress is set, so what it records comes from the refresh. A view
    // repaints its rows on this signal and would keep the old icons without it.
    QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
    m_model->refreshWatchedStates();
    QVERIFY(!changed.isEmpty());
    QCOMPARE(season.data(QRVShowTreeModel::WatchedStateRole).toInt(), int(QRVShowTreeModel::AllWatched));
}

void TestShowTree::rightClickSelectsTheRowAndPicksItsMenu()
{
    QRVShowOutlineView outline;
    QMenu showMenu, seasonMenu;
    outline.setShowContextMenu(&showMenu);
    outline.setSeasonContextMenu(&seasonMenu);
    outline.setModel(m_model.get());
    outline.resize(240, 400);
    // A season under a collapsed show has no visual rectangle, and the click position below would
    // then miss its row.
    outline.expandAll();
    outline.show();
    QVERIFY(QTest::qWaitForWindowExposed(&outline));
    // Created once the window is up, so a request sent while the view was being set up would not
    // be counted.
    QSignalSpy applied(&outline, &QRVShowOutlineView::nodeSelectionRequested);

    const QPoint season = outline.visualRect(m_model->indexForObject(m_catalog.harbour1)).center();
    // The right press itself selects nothing: the menu's own selection applies the row.
    QTest::mousePress(outline.viewport(), Qt::RightButton, {}, season);
    QTest::mouseRelease(outline.viewport(), Qt::RightButton, {}, season);
    QVERIFY(outline.selectedObjects().isEmpty());
    QCOMPARE(outline.menuForEvent(season), &seasonMenu);
    // Asking for the menu both selects the row and requests it, once. The same row again leaves
    // the count at 1, and the show row below brings it to 2.
    QCOMPARE(applied.size(), 1);
    QCOMPARE(outline.selectedObjects(), QList<store::ManagedObject *>{m_catalog.harbour1});
    // The selected row again: nothing to apply.
    QCOMPARE(outline.menuForEvent(season), &seasonMenu);
    QCOMPARE(applied.size(), 1);

    const QPoint show = outline.visualRect(m_model->indexForObject(m_catalog.night)).center();
    QCOMPARE(outline.menuForEvent(show), &showMenu);
    QCOMPARE(applied.size(), 2);
    QCOMPARE(outline.selectedObjects(), QList<store::ManagedObject *>{m_catalog.night});

    // Empty space: no menu, the selection stays.
    QCOMPARE(outline.menuForEvent(QPoint(20, outline.viewport()->height() - 4)), nullptr);
    QCOMPARE(applied.size(), 2);
    QCOMPARE(outline.selectedObjects(), QList<store::ManagedObject *>{m_catalog.night});
}

void TestShowTree::markingSeasonWatchedChangesOnlyItsEpisodes()
{
    const QList<Movie *> season = ShowCatalog::episodes(m_catalog.harbour1);
    Movie *selected = season[1];
    selected->setTrakt_listed_at(QDateTime::currentDateTimeUtc());
    selected->setTrakt_sync_status(10); // added to the watchlist, not synced yet
    season[2]->setTrakt_listed_at(QDateTime::currentDateTimeUtc());
    season[2]->setTrakt_progress(100); // watched before, no date
    season[2]->setTrakt_plays(1);
    Movie *other = ShowCatalog::episodes(m_catalog.harbour2)[0];
    Movie *special = ShowCatalog::episodes(m_catalog.specials)[0];
    // Saved so that the context is clean before the mark; the hasChanges() check at the end then
    // proves that the marker saved its own work.
    QVERIFY(m_catalog.context()->save());

    // The marker takes an episode, not a season: the episode names the season to mark, and it
    // alone also leaves the watchlist.
    QVERIFY(marker().setSeasonWatched(selected));

    // Season 1: every episode at 100; those not watched before get a play, a date and code 1.
    QCOMPARE(season[0]->trakt_progress(), 100.0);
    QCOMPARE(season[0]->trakt_plays(), 1);
    QVERIFY(season[0]->trakt_last_watched_at().isValid());
    QCOMPARE(season[0]->trakt_sync_status(), 1);
    // The selected one also leaves the watchlist: its added-then-removed listing cancels out.
    QCOMPARE(selected->trakt_progress(), 100.0);
    QVERIFY(!selected->trakt_listed_at().isValid());
    // The code holds two digits, tens for the watchlist and units for the history. From 10 the
    // pending listing is dropped and a pending watch is added, which gives 1 and not 11.
    QCOMPARE(selected->trakt_sync_status(), 1);
    // The one already watched keeps its play count, its listing and its (empty) pending code.
    QCOMPARE(season[2]->trakt_plays(), 1);
    QVERIFY(season[2]->trakt_listed_at().isValid());
    // Accepts a code that is either unset or 0; both mean that nothing is pending.
    QCOMPARE(season[2]->trakt_sync_status().value_or(0), 0);
    // No other season changes.
    QVERIFY(!other->trakt_progress().has_value());
    QVERIFY(!other->trakt_sync_status().has_value());
    QVERIFY(!special->trakt_progress().has_value());
    // Saved and refreshed once.
    QVERIFY(!m_catalog.context()->hasChanges());
    QCOMPARE(m_refreshes, 1);
    QCOMPARE(m_sidebarRefreshes, 1);
}

void TestShowTree::markingSeasonWatchedTwiceAddsNoPlays()
{
    Movie *selected = ShowCatalog::episodes(m_catalog.night1)[0];
    QVERIFY(marker().setSeasonWatched(selected));
    // The second mark finds the episodes at 100 and adds nothing to them, yet it still returns
    // true and refreshes, hence two refreshes below with one play per episode.
    QVERIFY(marker().setSeasonWatched(selected));
    for (Movie *episode : m_catalog.night1->season_movies()) {
        QCOMPARE(episode->trakt_plays(), 1);
        QCOMPARE(episode->trakt_sync_status(), 1);
    }
    QCOMPARE(m_refreshes, 2);
}

void TestShowTree::seasonUnwatchedResetsEveryWatchedEpisode()
{
    const QList<Movie *> season = ShowCatalog::episodes(m_catalog.harbour1);
    // Watched by a pull that brought no date, watched here, and in progress.
    season[0]->setTrakt_progress(100);
    season[0]->setTrakt_plays(2);
    season[1]->setTrakt_progress(100);
    season[1]->setTrakt_last_watched_at(QDateTime::currentDateTimeUtc());
    season[1]->setTrakt_plays(1);
    season[2]->setTrakt_progress(40);
    QVERIFY(m_catalog.context()->save());
    // The episode passed in is the one in progress, so it only selects the season and is itself
    // left alone.
    QVERIFY(marker().setSeasonUnwatched(season[2]));
    QCOMPARE(season[0]->trakt_progress(), 0.0);
    // One play is taken off, from 2 to 1; the count is not cleared although the progress goes to
    // 0.
    QCOMPARE(season[0]->trakt_plays(), 1);
    QCOMPARE(season[0]->trakt_sync_status(), 2);
    QCOMPARE(season[1]->trakt_progress(), 0.0);
    QVERIFY(!season[1]->trakt_last_watched_at().isValid());
    QCOMPARE(season[1]->trakt_sync_status(), 2);
    // Not watched: left as it is.
    QCOMPARE(season[2]->trakt_progress(), 40.0);
    QVERIFY(!season[2]->trakt_sync_status().has_value());
    m_model->refreshWatchedStates();
    QCOMPARE(m_model->indexForObject(m_catalog.harbour1).data(QRVShowTreeModel::WatchedStateRole).toInt(),
             int(QRVShowTreeModel::NoneWatched));
}

void TestShowTree::episodeMarkIsGuardedByThePendingHistoryDigit_data()
{
    // `status` is the pending code before the mark and `statusAfter` the one expected after it.
    // Only the units digit decides: 1 is a pending watch, 2 a pending unwatch, and a mark that
    // repeats it is refused, so 11 and 22 stay as they are. The opposite mark cancels it, so
    // watching at 2 gives 0.
    QTest::addColumn<bool>("watched");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("acts");
    QTest::addColumn<int>("statusAfter");
    QTest::newRow("watched, nothing pending") << true << 0 << true << 1;
    QTest::newRow("watched, watched pending") << true << 1 << false << 1;
    QTest::newRow("watched, watched pending beside a listing") << true << 11 << false << 11;
    QTest::newRow("watched, unwatched pending") << true << 2 << true << 0;
    QTest::newRow("unwatched, unwatched pending") << false << 2 << false << 2;
    QTest::newRow("unwatched, unwatched pending beside a removal") << false << 22 << false << 22;
    QTest::newRow("unwatched, nothing pending") << false << 0 << true << 2;
}

void TestShowTree::episodeMarkIsGuardedByThePendingHistoryDigit()
{
    QFETCH(bool, watched);
    QFETCH(int, status);
    QFETCH(bool, acts);
    QFETCH(int, statusAfter);
    Movie *episode = ShowCatalog::episodes(m_catalog.night1)[1];
    episode->setTrakt_sync_status(status);
    // The episode starts in the opposite state of the mark, so a refusal can come only from the
    // pending digit and not from progress already being where the mark would put it.
    episode->setTrakt_progress(watched ? 0 : 100);
    episode->setTrakt_plays(watched ? 0 : 1);
    // Watched before (with a date): an explicit mark counts another play.
    if (watched)
        episode->setTrakt_last_watched_at(QDateTime::currentDateTimeUtc().addDays(-3));
    QVERIFY(m_catalog.context()->save());
    const bool done = watched ? marker().setEpisodeWatched(episode) : marker().setEpisodeUnwatched(episode);
    QCOMPARE(done, acts);
    QCOMPARE(episode->trakt_sync_status(), statusAfter);
    // A refused mark must not refresh the view either.
    QCOMPARE(m_refreshes, acts ? 1 : 0);
    if (acts) {
        QCOMPARE(episode->trakt_progress(), watched ? 100.0 : 0.0);
        QCOMPARE(episode->trakt_plays(), watched ? 1 : 0);
    }
}

void TestShowTree::showWatchedMarksEverySeasonWithoutWatchlistUpdate()
{
    UserDefaults::standard()->setBool(QStringLiteral("autoUpdateWatchlist"), true);
    Movie *selected = ShowCatalog::episodes(m_catalog.harbour2)[0];
    QVERIFY(marker().setShowWatched(selected));
    for (const Season *season : {m_catalog.specials, m_catalog.harbour1, m_catalog.harbour2})
        for (Movie *episode : season->season_movies()) {
            QCOMPARE(episode->trakt_progress(), 100.0);
            // The watchlist update would have listed nothing anyway, but it does not run at all.
            QVERIFY(!episode->trakt_listed_at().isValid());
        }
    for (Movie *episode : m_catalog.night1->season_movies())
        QVERIFY(!episode->trakt_progress().has_value());
    QVERIFY(!m_catalog.context()->hasChanges());
    // Checked at once, without waiting: with the watchlist update left out, the refresh happens
    // within the call even though the preference is on.
    QCOMPARE(m_refreshes, 1);
}

void TestShowTree::showUnwatchedRunsTheWatchlistUpdateWhenAsked()
{
    UserDefaults::standard()->setBool(QStringLiteral("autoUpdateWatchlist"), true);
    for (const Season *season : {m_catalog.specials, m_catalog.harbour1, m_catalog.harbour2})
        setProgress(season, QList<double>(season->season_movies().size(), 100));
    QVERIFY(m_catalog.context()->save());
    Movie *selected = ShowCatalog::episodes(m_catalog.harbour1)[0];
    // The season chosen through the episode does not limit the mark: the specials and both
    // numbered seasons go from 100 to 0.
    QVERIFY(marker().setShowUnwatched(selected));
    for (const Season *season : {m_catalog.specials, m_catalog.harbour1, m_catalog.harbour2})
        for (Movie *episode : season->season_movies())
            QCOMPARE(episode->trakt_progress(), 0.0);
    // The refresh follows the update, on the next turn of the main queue.
    QTRY_COMPARE(m_refreshes, 1);
    // The update listed the show's first unwatched episode (in its own context, merged here).
    int listed = 0;
    for (const Season *season : {m_catalog.specials, m_catalog.harbour1, m_catalog.harbour2})
        for (Movie *episode : season->season_movies()) {
            // The listing was written in another context, so each episode is refreshed before it
            // is read here; an old value would count as not listed.
            m_catalog.context()->refreshObject(episode, false);
            listed += episode->trakt_listed_at().isValid() ? 1 : 0;
        }
    QCOMPARE(listed, 1);
}

void TestShowTree::nothingSelectedDoesNothing()
{
    // Without an episode there is no season or show to mark: the calls return false and no refresh
    // is made.
    QVERIFY(!marker().setEpisodeWatched(nullptr));
    QVERIFY(!marker().setSeasonWatched(nullptr));
    QVERIFY(!marker().setShowUnwatched(nullptr));
    QCOMPARE(m_refreshes, 0);
}

// Supplies main() with the application object that the outline view and the menus need. The moc
// file is included after it because the Q_OBJECT class is declared in this source file and not in
// a header.
QTEST_MAIN(TestShowTree)
#include "tst_showtree.moc"
