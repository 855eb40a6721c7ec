/*
 * Drives the TV Shows view as a user would, with real clicks and key presses, and checks what the
 * tree, the browser and the store hold afterwards. Before a test, init() resets the shared
 * settings and flags, opens the catalog, builds a view on its context and waits until the first
 * fetches are over. A selection in the tree starts a fetch, and its result reaches the browser
 * later, so the tests poll isFetching() or the expected state before comparing. Alerts are
 * answered from a queue that must be filled before the action that raises them. The expected
 * numbers come from nine episodes: Harbour Lights with two specials, three in Season 1 and two in
 * Season 2, and Night Shift with two.
 */
#include "core/CatalogChanges.h"
#include "core/QRVCommonFilter.h"
#include "core/QRVCommonState.h"
#include "platform/UserDefaults.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/FakeTmdb.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/ScriptedPresenters.h"
#include "tests/support/StoreFaults.h"
#include "tests/views/tvshows/ShowCatalog.h"
#include "views/movies/QRVMovieBrowserModel.h"
#include "views/movies/QRVMovieBrowserView.h"
#include "views/movies/QRVMovieItem.h"
#include "views/tvshows/QRVShowBrowserController.h"
#include "views/tvshows/QRVShowOutlineView.h"
#include "views/tvshows/QRVShowSettingsController.h"
#include "views/tvshows/QRVShowSidebarController.h"
#include "views/tvshows/QRVShowTreeModel.h"
#include "views/tvshows/QRVShowViewController.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QToolButton>

// The show sidebar inside the TV Shows view: selection narrowing the browser, the menus' marking and delete,
// the collapsible panel and the arrow keys.
class TestShowSidebar : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once before the tests, while init() and cleanup() run around each test and
    // each of its data rows. Changes that one row makes to the view or its settings are therefore
    // not carried into the next.
    void initTestCase();
    void init();
    void cleanup();

    // Qt Test pairs a function with the one of the same name ending in _data, which must keep that
    // exact name to supply the rows.
    void selectingShowOrSeasonNarrowsTheBrowser_data();
    void selectingShowOrSeasonNarrowsTheBrowser();
    void treeKeepsSelectionAcrossRegrouping();
    void seasonMenuMarksTheSeasonWatched();
    void unwatchedMarkOnlyWithAWatchedEpisode_data();
    void unwatchedMarkOnlyWithAWatchedEpisode();
    void deleteShow_data();
    void deleteShow();
    void deleteRefusedWhileScanning();
    void deleteRolledBackOnFailedSave();
    void arrowKeysMoveFocusBetweenTreeAndBrowser();
    void rightArrowWithAutoExpandCollapsesTheSidebar();
    void showAllClearsTheTreeSelection();
    void outlineScrollerIsLight();
    void menusGoWithTheSidebar();
    void bannerChoiceInViewOptionsAppliesTheNode();

private:
    // Titles in the order the browser shows them, so a comparison checks sorting as well as
    // filtering.
    QStringList arrangedTitles() const;
    // Selects the object's row as a click does.
    void click(const store::ManagedObject *object);
    QRVShowOutlineView *outline() const { return m_view->showSidebarController()->outlineView(); }
    QRVShowBrowserController *browser() const { return m_view->showBrowserController(); }

    // Members are destroyed in reverse order, so the view goes before the catalog whose context it
    // was given, and the catalog before the home directory it was opened in.
    testsupport::TempHome m_home;
    testsupport::FakeHttpServer m_tmdb; // asked for the IMDb ids of the episodes shown
    ShowCatalog m_catalog;
    std::unique_ptr<QRVShowViewController> m_view;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    // Raised by the handler that init() installs on the browser. Tests compare it with 1 to prove
    // a single refresh, or with 0 to prove that a refused or failed action caused none.
    int m_sidebarRefreshes = 0;
};

void TestShowSidebar::initTestCase()
{
    QVERIFY(m_home.isValid());
    testsupport::serveTmdbFrom(m_tmdb, QStringLiteral("0123456789abcdef0123456789abcdef"));
}

void TestShowSidebar::init()
{
    // Defaults outlive the view, so a value set by one test, such as autoExpandShowsSidebar, would
    // otherwise steer the next.
    for (const char *key :
         {"autoExpandShowsSidebar", "autoUpdateWatchlist", "showBanner", "showsSplitViewController"})
        UserDefaults::standard()->removeObject(QLatin1String(key));
    UserDefaults::standard()->setBool(QStringLiteral("showBanner"), false);
    QRVCommon::Filter::setGlobalFilter(0);
    // This flag is global too. A check that fails returns from its test at once and may leave the
    // flag raised, so it is lowered here and not just at the end of the test that raises it.
    QRVCommon::State::setScanningIsBusy(false);
    QVERIFY(m_catalog.open(m_home));
    m_view = std::make_unique<QRVShowViewController>(m_catalog.context());
    m_sidebarRefreshes = 0;
    // Installed before the first fetch but after the counter is zeroed; the tests expect the count
    // to be still 0 when they begin their own action.
    browser()->setSidebarUpdateHandler([this] { ++m_sidebarRefreshes; });
    // Watches the tree model through the whole test. In QtTest mode a broken model rule, such as a
    // wrong parent or row count, is reported as a test failure.
    m_tester =
        std::make_unique<QAbstractItemModelTester>(m_view->showSidebarController()->treeController(),
                                                   QAbstractItemModelTester::FailureReportingMode::QtTest);
    m_view->view()->resize(1000, 600);
    m_view->view()->show();
    // Mouse clicks and keyboard focus need a window that is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_view->view()));
    // Two fetches are started and awaited in turn: the first loads the content, the second applies
    // the tree's current node. A test that began earlier could see the result of a fetch it did
    // not cause.
    m_view->updateContentIfNeeded();
    QTRY_VERIFY(!m_view->isFetching());
    m_view->sidebarNodeSelected();
    QTRY_VERIFY(!m_view->isFetching());
}

void TestShowSidebar::cleanup()
{
    // The tester refers to the view's tree model, so it is dropped first and does not observe the
    // model being torn down.
    m_tester.reset();
    m_view.reset();
}

QStringList TestShowSidebar::arrangedTitles() const
{
    QStringList titles;
    const QRVMovieBrowserModel *model = browser()->arrayController();
    for (int row = 0; row < model->count(); ++row)
        titles << model->itemAt(row)->movie()->title();
    return titles;
}

void TestShowSidebar::click(const store::ManagedObject *object)
{
    // The lookup goes by object and not by row number, so the tests do not depend on how the tree
    // sorts its shows.
    const QModelIndex index = m_view->showSidebarController()->treeController()->indexForObject(object);
    QVERIFY(index.isValid());
    // visualRect() is in viewport coordinates, so the row has to be scrolled into view before its
    // centre is a point the mouse can hit.
    outline()->scrollTo(index);
    QTest::mouseClick(outline()->viewport(), Qt::LeftButton, {}, outline()->visualRect(index).center());
    // Returning only after the fetch lets callers compare the browser's content straight away.
    QTRY_VERIFY(!m_view->isFetching());
}

void TestShowSidebar::selectingShowOrSeasonNarrowsTheBrowser_data()
{
    // "node" is a key into the hash of catalog objects in the test, since a data row is built
    // before init() has opened the catalog and has no objects to point to.
    QTest::addColumn<QString>("node");
    QTest::addColumn<bool>("locationB");
    QTest::addColumn<QStringList>("titles");
    // Episode counts of the season groups in display order. They add up to the number of titles:
    // 2, 3 and 2 for the whole show make its 7 episodes.
    QTest::addColumn<QList<int>>("groups");
    QTest::newRow("a show") << "harbour" << false
                            << QStringList{"Harbour Lights 0x1", "Harbour Lights 0x2", "Harbour Lights 1x1",
                                           "Harbour Lights 1x2", "Harbour Lights 1x3", "Harbour Lights 2x1",
                                           "Harbour Lights 2x2"}
                            << QList<int>{2, 3, 2};
    QTest::newRow("a season") << "harbour1" << false
                              << QStringList{"Harbour Lights 1x1", "Harbour Lights 1x2", "Harbour Lights 1x3"}
                              << QList<int>{3};
    // With the location filter on, the show keeps just its moved Season 2, so one group of 2 is
    // left out of 2, 3 and 2.
    QTest::newRow("a show in a location")
        << "harbour" << true << QStringList{"Harbour Lights 2x1", "Harbour Lights 2x2"} << QList<int>{2};
    QTest::newRow("the other show in its location")
        << "night" << true << QStringList{"Night Shift 1x1", "Night Shift 1x2"} << QList<int>{2};
}

void TestShowSidebar::selectingShowOrSeasonNarrowsTheBrowser()
{
    QFETCH(QString, node);
    QFETCH(bool, locationB);
    QFETCH(QStringList, titles);
    QFETCH(QList<int>, groups);
    // The starting point without a selection: 2 + 3 + 2 episodes of one show and 2 of the other.
    QCOMPARE(browser()->arrangedObjectCount(), 9);
    if (locationB) {
        // Season 2 of Harbour Lights lies in the other show's location.
        for (Movie *episode : m_catalog.harbour2->season_movies()) {
            // An episode can have several locations, so the old one must be removed or it would
            // still match location A. The file has a single location, and setting the new one
            // replaces it.
            episode->removeToMany(QStringLiteral("movie_locations"), m_catalog.locationA);
            episode->addToMany(QStringLiteral("movie_locations"), m_catalog.locationB);
            for (File *file : episode->movie_files())
                file->setToOne(QStringLiteral("file_location"), m_catalog.locationB);
        }
        QVERIFY(m_catalog.context()->save());
        const QVariant where = QVariant::fromValue(m_catalog.locationB->objectID());
        // The same location is expressed twice because the two filters start from different
        // objects: one reaches the episode through its movie key, the other begins at the episode
        // itself.
        m_view->setFilterPredicate(
            store::Predicate::format(QStringLiteral("ANY movie.movie_locations == %@"), {where}));
        m_view->updateSeasons(store::Predicate::format(QStringLiteral("ANY movie_locations == %@"), {where}));
        QTRY_VERIFY(!m_view->isFetching());
        // The two moved episodes of Season 2 and the two of Night Shift; the other five stay in
        // location A.
        QTRY_COMPARE(browser()->arrangedObjectCount(), 4);
    }
    const QHash<QString, store::ManagedObject *> nodes{
        {"harbour", m_catalog.harbour}, {"harbour1", m_catalog.harbour1}, {"night", m_catalog.night}};
    // Season rows lie under their show and are on screen only while it is expanded.
    if (nodes[node]->entityName() == QLatin1String("Season"))
        outline()->expandAll();
    click(nodes[node]);
    QCOMPARE(m_view->showSidebarController()->selectedNode(), nodes[node]);
    QCOMPARE(arrangedTitles(), titles);
    QList<int> counts;
    // Group sizes are compared apart from the titles, because a correct flat list could still be
    // divided wrongly into seasons.
    for (const QRVShowSeasonItem &item : m_view->seasonItems())
        counts << item.count;
    QCOMPARE(counts, groups);

    // No selection: the whole filter again.
    outline()->selectionModel()->clearSelection();
    // Clearing the selection model is followed by an explicit call to apply the now empty node,
    // the same call init() makes.
    m_view->sidebarNodeSelected();
    QTRY_VERIFY(!m_view->isFetching());
    QVERIFY(!m_view->showSidebarController()->selectedNode());
    // Dropping the node must not drop the location filter: 4 episodes remain with it and 9
    // without.
    QCOMPARE(browser()->arrangedObjectCount(), locationB ? 4 : 9);
}

void TestShowSidebar::treeKeepsSelectionAcrossRegrouping()
{
    outline()->expandAll();
    click(m_catalog.harbour2);
    // Marks the content as stale, so that the next line really fetches and regroups instead of
    // finding nothing to do.
    m_view->setUpdateNeeded(true);
    m_view->updateContentIfNeeded();
    QTRY_VERIFY(!m_view->isFetching());
    QCOMPARE(m_view->showSidebarController()->selectedObjects(),
             QList<store::ManagedObject *>{m_catalog.harbour2});
    QVERIFY(outline()->isExpanded(
        m_view->showSidebarController()->treeController()->indexForObject(m_catalog.harbour)));
    // The browser is still narrowed to the two episodes of Season 2, so the selection was kept in
    // effect and not just drawn in the tree.
    QCOMPARE(browser()->arrangedObjectCount(), 2);
}

void TestShowSidebar::seasonMenuMarksTheSeasonWatched()
{
    outline()->expandAll();
    const QModelIndex season =
        m_view->showSidebarController()->treeController()->indexForObject(m_catalog.harbour2);
    // Asking for the menu at a point also selects the row there. No click comes first, yet the
    // browser is expected to narrow to the season's 2 episodes.
    QMenu *menu = outline()->menuForEvent(outline()->visualRect(season).center());
    QCOMPARE(menu, m_view->showSidebarController()->seasonContextMenu());
    QTRY_COMPARE(browser()->arrangedObjectCount(), 2);
    // Polled, because the browser's own selection may settle later than its content.
    QTRY_VERIFY(browser()->selectedMovie());
    QCOMPARE(browser()->selectedMovie()->movie_season(), m_catalog.harbour2);
    menu->actions().first()->trigger(); // "Mark All Episodes as Watched"
    for (Movie *episode : m_catalog.harbour2->season_movies()) {
        QCOMPARE(episode->trakt_progress(), 100.0);
        QCOMPARE(episode->trakt_sync_status(), 1);
    }
    // The status is an optional that must still be empty here: marking one season touches neither
    // the other seasons of its show nor the other show.
    for (const Season *other : {m_catalog.harbour1, m_catalog.specials, m_catalog.night1})
        for (Movie *episode : other->season_movies())
            QVERIFY(!episode->trakt_sync_status().has_value());
    // The menu action has saved its own changes; nothing is left pending in the context.
    QVERIFY(!m_catalog.context()->hasChanges());
    // One refresh for the whole season, although two episodes were changed.
    QCOMPARE(m_sidebarRefreshes, 1);
    // The tree shows the new icons and keeps the season selected.
    const QRVShowTreeModel *tree = m_view->showSidebarController()->treeController();
    QCOMPARE(tree->indexForObject(m_catalog.harbour2).data(QRVShowTreeModel::WatchedStateRole).toInt(),
             int(QRVShowTreeModel::AllWatched));
    // The show is only partly watched: 2 of its 7 episodes.
    QCOMPARE(tree->indexForObject(m_catalog.harbour).data(QRVShowTreeModel::WatchedStateRole).toInt(),
             int(QRVShowTreeModel::SomeWatched));
    QCOMPARE(m_view->showSidebarController()->selectedObjects(),
             QList<store::ManagedObject *>{m_catalog.harbour2});
}

void TestShowSidebar::unwatchedMarkOnlyWithAWatchedEpisode_data()
{
    QTest::addColumn<bool>("season");  // the season row (Season 2) or its show's row
    QTest::addColumn<bool>("watched"); // an episode of Season 2 is at progress 100
    QTest::newRow("show without a watched episode") << false << false;
    QTest::newRow("show with a watched episode") << false << true;
    QTest::newRow("season without a watched episode") << true << false;
    QTest::newRow("season with a watched episode") << true << true;
}

// "Mark All … as Unwatched" is offered only where it has a watched episode to unmark; "Mark All …
// as Watched" always.
void TestShowSidebar::unwatchedMarkOnlyWithAWatchedEpisode()
{
    QFETCH(bool, season);
    QFETCH(bool, watched);
    // An episode at 50 % is not watched.
    m_catalog.harbour2->season_movies().first()->setTrakt_progress(watched ? 100.0 : 50.0);
    QVERIFY(m_catalog.context()->save());
    outline()->expandAll();
    // Season and Show pointers have no common type that the conditional operator could pick, so
    // both branches are cast to the base class.
    const store::ManagedObject *node = season ? static_cast<store::ManagedObject *>(m_catalog.harbour2)
                                              : static_cast<store::ManagedObject *>(m_catalog.harbour);
    const QModelIndex index = m_view->showSidebarController()->treeController()->indexForObject(node);
    QMenu *menu = outline()->menuForEvent(outline()->visualRect(index).center());
    QVERIFY(menu);
    // The menu is never popped up here, so the signal that precedes showing is sent by hand to let
    // the menu bring its actions up to date.
    emit menu->aboutToShow();
    // The wording tells the two menus apart: a season's menu speaks of its episodes, a show's menu
    // of its seasons.
    const QString noun = season ? QStringLiteral("Episodes") : QStringLiteral("Seasons");
    for (QAction *action : menu->actions()) {
        // Only this action may be disabled. At progress 50 it must be, at 100 it must not, and the
        // remaining actions are enabled in both cases.
        if (action->text() == QStringLiteral("Mark All %1 as Unwatched").arg(noun))
            QCOMPARE(action->isEnabled(), watched);
        else if (!action->isSeparator())
            QVERIFY2(action->isEnabled(), qPrintable(action->text()));
    }
}

void TestShowSidebar::deleteShow_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("Delete") << "Delete" << true;
    QTest::newRow("Cancel") << "Cancel" << false;
}

void TestShowSidebar::deleteShow()
{
    QFETCH(QString, button);
    QFETCH(bool, deleted);
    // People and a studio of the show's own, and one person it shares with the other show.
    store::Context *ctx = m_catalog.context();
    // Adds a person with one credit in the given season and returns the person, so that a second
    // credit can be attached to the same one.
    const auto castIn = [ctx](const QString &name, qint64 id, Season *season) {
        auto *person = ctx->insert<Person>();
        person->setId(id);
        person->setName(name);
        auto *cast = ctx->insert<Cast>();
        cast->setCast_person(person);
        cast->setCast_season(season);
        return person;
    };
    castIn(QStringLiteral("Harbour Regular"), 1, m_catalog.harbour1);
    // Credited in a season of Night Shift and, below, in an episode of Harbour Lights. Deleting
    // the latter removes one credit, and the other must keep the person in the catalog.
    Person *both = castIn(QStringLiteral("In Both"), 2, m_catalog.night1);
    auto *guest = ctx->insert<Cast>();
    guest->setCast_person(both);
    guest->setCast_movie(m_catalog.harbour2->season_movies().first());
    auto *studio = ctx->insert<Company>();
    studio->setId(QStringLiteral("77"));
    studio->setName(QStringLiteral("Harbour Studio"));
    // The studio is tied to a single special and to nothing in Night Shift, so it has to disappear
    // with the show.
    m_catalog.specials->season_movies().first()->addMovie_companiesObject(studio);
    QVERIFY(ctx->save());

    ScriptedAlertPresenter alerts;
    // The answer is queued before the delete starts; pendingAnswers() falls to 0 once the alert
    // has taken it.
    alerts.enqueueButton(button);
    QSignalSpy announced(CatalogChanges::of(m_catalog.context()), &CatalogChanges::titleDeleted);
    click(m_catalog.harbour);
    m_view->showSidebarController()->deleteFromCatalog();
    QTRY_COMPARE(alerts.pendingAnswers(), 0);
    QCOMPARE(alerts.shown().first().alert.messageText,
             QStringLiteral("Are you sure you want to delete TV show "
                            "\u201CHarbour Lights\u201D and all related data "
                            "from the catalog?"));
    QCOMPARE(alerts.shown().first().alert.buttons, (QStringList{"Delete", "Cancel"}));
    if (deleted) {
        // Waiting for the announcement comes first, since the alert being answered does not yet
        // mean that the delete is complete.
        QTRY_COMPARE(announced.size(), 1);
        QCOMPARE(m_sidebarRefreshes, 1);
        // Of 2 shows, 4 seasons and 9 episodes, what remains is Night Shift with its 1 season and
        // 2 episodes, while all 9 files are kept.
        QCOMPARE(m_catalog.context()->countForFetchRequest(store::FetchRequest(Show::entityName())), 1);
        // Its seasons and episodes go with it; their files stay, without a title.
        QCOMPARE(m_catalog.context()->countForFetchRequest(store::FetchRequest(Season::entityName())), 1);
        QCOMPARE(m_catalog.context()->countForFetchRequest(store::FetchRequest(Movie::entityName())), 2);
        QCOMPARE(m_catalog.context()->countForFetchRequest(store::FetchRequest(File::entityName())), 9);
        QCOMPARE(m_view->showSidebarController()->treeController()->rowCount(), 1);
        QCOMPARE(browser()->arrangedObjectCount(), 2);
    }
    // Only what the show alone named goes with it, in the same save.
    store::Context fresh(store::Context::MainQueue, m_catalog.coordinator());
    QStringList people;
    for (Person *p : fresh.fetch<Person>(store::FetchRequest(Person::entityName())))
        people << p->name();
    // The fetch asks for no order, so the names are sorted before they are compared.
    people.sort();
    QCOMPARE(people, deleted ? QStringList{"In Both"} : (QStringList{"Harbour Regular", "In Both"}));
    QCOMPARE(fresh.countForFetchRequest(store::FetchRequest(Company::entityName())), deleted ? 0 : 1);
    if (!deleted) {
        // An absent signal cannot be waited for, so the event loop gets a short time in which a
        // wrong one could still arrive.
        QTest::qWait(20);
        QCOMPARE(announced.size(), 0);
        QCOMPARE(m_view->showSidebarController()->treeController()->rowCount(), 2);
    }
    QVERIFY(!m_catalog.context()->hasChanges());
}

void TestShowSidebar::deleteRefusedWhileScanning()
{
    ScriptedAlertPresenter alerts;
    alerts.enqueueButton(QStringLiteral("OK"));
    click(m_catalog.harbour);
    QRVCommon::State::setScanningIsBusy(true);
    m_view->showSidebarController()->deleteFromCatalog();
    QTRY_COMPARE(alerts.pendingAnswers(), 0);
    QCOMPARE(alerts.shown().first().alert.messageText,
             QStringLiteral("Deleting TV shows from the catalog is currently not possible"));
    // A scan that starts while the question is up also refuses.
    QRVCommon::State::setScanningIsBusy(false);
    // Forgets the first alert, so that the count of 2 below covers just the question and the
    // refusal that follows it.
    alerts.clear();
    alerts.enqueueButton(QStringLiteral("Delete"));
    alerts.enqueueButton(QStringLiteral("OK"));
    m_view->showSidebarController()->deleteFromCatalog();
    // The flag is raised after deleteFromCatalog() has returned but before the event loop delivers
    // the answer. The delete must therefore test the flag again once "Delete" is chosen, not just
    // before asking.
    QRVCommon::State::setScanningIsBusy(true);
    QTRY_COMPARE(alerts.pendingAnswers(), 0);
    QCOMPARE(alerts.shown().size(), 2);
    QCOMPARE(alerts.shown().last().alert.messageText,
             QStringLiteral("Deleting TV shows from the catalog is currently not possible"));
    QRVCommon::State::setScanningIsBusy(false);
    // Both refusals left the two shows in place and asked for no refresh.
    QCOMPARE(m_catalog.context()->countForFetchRequest(store::FetchRequest(Show::entityName())), 2);
    QCOMPARE(m_sidebarRefreshes, 0);
}

void TestShowSidebar::deleteRolledBackOnFailedSave()
{
    // The failure is planted in the store, so the delete passes the question and fails only when
    // it is saved.
    QVERIFY(testsupport::refuseDeletes(m_catalog.path(), "Show"));
    ScriptedAlertPresenter alerts;
    alerts.enqueueButton(QStringLiteral("Delete"));
    // The second answer is for the error alert that follows the confirmed question.
    alerts.enqueueButton(QStringLiteral("OK"));
    QSignalSpy announced(CatalogChanges::of(m_catalog.context()), &CatalogChanges::titleDeleted);
    click(m_catalog.night);
    m_view->showSidebarController()->deleteFromCatalog();
    QTRY_COMPARE(alerts.pendingAnswers(), 0);
    QCOMPARE(alerts.shown().size(), 2);
    QCOMPARE(alerts.shown().last().alert.messageText,
             QStringLiteral("The TV show \u201CNight Shift\u201D could not be "
                            "deleted from the catalog."));
    QTest::qWait(20);
    QCOMPARE(announced.size(), 0);
    QCOMPARE(m_sidebarRefreshes, 0);
    // After the rollback the context is unchanged and the same show object is live again with both
    // episodes attached, so pointers held elsewhere stay usable.
    QVERIFY(!m_catalog.context()->hasChanges());
    QVERIFY(!m_catalog.night->isDeleted());
    QCOMPARE(m_catalog.night1->season_movies().size(), 2);
    QCOMPARE(m_catalog.context()->countForFetchRequest(store::FetchRequest(Show::entityName())), 2);
}

void TestShowSidebar::arrowKeysMoveFocusBetweenTreeAndBrowser()
{
    QWidget *browserView = browser()->imageBrowser();
    // With the shows expanded, the row below Season 1 is Season 2; the Down key depends on that.
    outline()->expandAll();
    click(m_catalog.harbour1);
    QTRY_COMPARE(browser()->arrangedObjectCount(), 3);
    // Down in the outline applies the next row: Season 2.
    outline()->setFocus();
    QTest::keyClick(outline(), Qt::Key_Down);
    QTRY_VERIFY(!m_view->isFetching());
    QCOMPARE(m_view->showSidebarController()->selectedNode(), m_catalog.harbour2);
    QCOMPARE(browser()->arrangedObjectCount(), 2);
    // Right on a season: the browser gets the focus, the sidebar stays open.
    QTest::keyClick(outline(), Qt::Key_Right);
    QTRY_VERIFY(browserView->hasFocus());
    // Holds because init() removed autoExpandShowsSidebar; the next test sets it and expects the
    // opposite.
    QVERIFY(!m_view->sidebarCollapsed());

    // At the second episode a left arrow moves to the first and stays in the browser.
    browser()->setSelectionIndexes({1});
    QTest::keyClick(browserView, Qt::Key_Left);
    QCOMPARE(browser()->selectionIndexes(), QList<int>{0});
    QVERIFY(browserView->hasFocus());
    // Another key clears the jump; then the first left arrow at the first item only arms it and the second
    // one jumps.
    QTest::keyClick(browserView, Qt::Key_Home);
    QTest::keyClick(browserView, Qt::Key_Left);
    QVERIFY(browserView->hasFocus());
    QTest::keyClick(browserView, Qt::Key_Left);
    QTRY_VERIFY(outline()->hasFocus());

    // Right on a show does not leave the outline.
    click(m_catalog.night);
    // Focus is set explicitly, so the check after the key press shows that the Right key did not
    // move it.
    outline()->setFocus();
    QTest::keyClick(outline(), Qt::Key_Right);
    QVERIFY(outline()->hasFocus());
}

void TestShowSidebar::rightArrowWithAutoExpandCollapsesTheSidebar()
{
    // Set when the view already exists, so the setting has to take effect without the view being
    // rebuilt.
    UserDefaults::standard()->setBool(QStringLiteral("autoExpandShowsSidebar"), true);
    QString menuTitle;
    // The title is worked out from the collapsed state at the moment of the call, so it comes out
    // right only if the handler runs after the state has changed.
    m_view->setSplitviewMenuHandler([this, &menuTitle] {
        menuTitle = m_view->sidebarCollapsed() ? QStringLiteral("Show") : QStringLiteral("Hide");
    });
    outline()->expandAll();
    click(m_catalog.night1);
    outline()->setFocus();
    QTest::keyClick(outline(), Qt::Key_Right);
    QTRY_VERIFY(browser()->imageBrowser()->hasFocus());
    QVERIFY(m_view->sidebarCollapsed());
    QCOMPARE(menuTitle, QStringLiteral("Show"));
    // With the tree hidden, the browser offers its own button for leaving the narrowed list, as
    // Night Shift's season is still selected.
    QVERIFY(browser()->showAllButton()->isVisibleTo(browser()->view()));
    // At the first episode two left arrows bring the sidebar back with the focus.
    browser()->setSelectionIndexes({0});
    // The first press at the first item arms the jump and the second performs it, which here must
    // also reopen the sidebar.
    QTest::keyClick(browser()->imageBrowser(), Qt::Key_Left);
    QTest::keyClick(browser()->imageBrowser(), Qt::Key_Left);
    QTRY_VERIFY(outline()->hasFocus());
    QVERIFY(!m_view->sidebarCollapsed());
    QCOMPARE(menuTitle, QStringLiteral("Hide"));
    QVERIFY(!browser()->showAllButton()->isVisibleTo(browser()->view()));

    // Collapsed with no selection: neither show-all button.
    outline()->selectionModel()->clearSelection();
    m_view->sidebarNodeSelected();
    QTRY_VERIFY(!m_view->isFetching());
    // Collapsing by the toggle instead of the arrow key also has to hand the focus to the browser,
    // because the outline can no longer hold it.
    m_view->toggleTVSidebar();
    QVERIFY(m_view->sidebarCollapsed());
    QVERIFY(browser()->imageBrowser()->hasFocus());
    QVERIFY(!browser()->showAllButton()->isVisibleTo(browser()->view()));
    // The sidebar is collapsed, so plain isVisible() would be false whatever the button's own
    // state. isVisibleTo() asks whether it would show if its view did.
    QVERIFY(!m_view->showSidebarController()->showAllButton()->isVisibleTo(
        m_view->showSidebarController()->view()));
}

void TestShowSidebar::showAllClearsTheTreeSelection()
{
    click(m_catalog.night);
    QCOMPARE(browser()->arrangedObjectCount(), 2);
    QToolButton *button = m_view->showSidebarController()->showAllButton();
    QVERIFY(button->isVisibleTo(m_view->showSidebarController()->view()));
    button->click();
    // The button starts a new fetch, so the full count of 9 is polled for; the selection is then
    // expected on the first episode.
    QTRY_COMPARE(browser()->arrangedObjectCount(), 9);
    QVERIFY(m_view->showSidebarController()->selectedObjects().isEmpty());
    QCOMPARE(browser()->selectionIndexes(), QList<int>{0});
    QVERIFY(!button->isVisibleTo(m_view->showSidebarController()->view()));
}

// The outline's vertical scroller is drawn at 40 % opacity.
void TestShowSidebar::outlineScrollerIsLight()
{
    QRVShowOutlineView *outline = m_view->showSidebarController()->outlineView();
    // The cast yields null both when there is no effect and when it is of another kind, so the
    // check below covers both.
    auto *alpha = qobject_cast<QGraphicsOpacityEffect *>(outline->verticalScrollBar()->graphicsEffect());
    QVERIFY(alpha);
    QCOMPARE(alpha->opacity(), 0.4);
}

// The show and season menus belong to the sidebar's view and go with the TV Shows view.
void TestShowSidebar::menusGoWithTheSidebar()
{
    // A second view beside the fixture's own, so that it can be destroyed in mid-test while m_view
    // stays whole for cleanup().
    auto view = std::make_unique<QRVShowViewController>(m_catalog.context());
    // QPointer turns null when its object is destroyed, which lets the test see the menus go
    // without touching freed memory.
    const QPointer<QMenu> showMenu = view->showSidebarController()->showContextMenu();
    const QPointer<QMenu> seasonMenu = view->showSidebarController()->seasonContextMenu();
    QVERIFY(showMenu && seasonMenu);
    // A Qt parent deletes its children; this parent is what ties the menus' lifetime to the
    // sidebar's view.
    QCOMPARE(showMenu->parentWidget(), view->showSidebarController()->view());
    QCOMPARE(seasonMenu->parentWidget(), view->showSidebarController()->view());
    view.reset();
    QVERIFY(!showMenu);
    QVERIFY(!seasonMenu);
}

void TestShowSidebar::bannerChoiceInViewOptionsAppliesTheNode()
{
    // The image comes from the fake server, so showing the banner needs no outside network.
    m_tmdb.addBytes(QStringLiteral("/b/harbour.png"),
                    testsupport::encodedImage(Qt::darkBlue, QSize(758, 140)), "image/png");
    m_catalog.harbour->setBanner(m_tmdb.url(QStringLiteral("/b/harbour.png")).toString());
    click(m_catalog.harbour);
    QCOMPARE(m_view->showSidebarController()->selectedNode(), m_catalog.harbour);
    // A selected show with a banner is not enough to open it: init() has set showBanner to false.
    QVERIFY(!browser()->bannerVisible());

    browser()->showViewOptions();
    auto *popover = qobject_cast<QRVShowSettingsController *>(browser()->settingsPopover());
    QVERIFY(popover);
    // Turned on, the selected show's banner opens; turned off, it closes.
    popover->bannerControl()->setChecked(true);
    // The setting is stored as soon as the box changes and is checked at once, while the banner
    // itself may open later and is polled.
    QVERIFY(UserDefaults::standard()->boolForKey(QStringLiteral("showBanner")));
    QTRY_VERIFY(browser()->bannerVisible());
    popover->bannerControl()->setChecked(false);
    QTRY_VERIFY(!browser()->bannerVisible());
    // Switching the banner on and off applies the node again but must not lose the selection.
    QCOMPARE(m_view->showSidebarController()->selectedNode(), m_catalog.harbour);
}

// Supplies main() with a QApplication, which the widgets need. The moc output is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestShowSidebar)
#include "tst_showsidebar.moc"
