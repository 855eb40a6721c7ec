// The title actions held by a view: what they ask of the view after a change, the marks and TMDb
// page a view gives them in place of their own, and the menu's items for no single title.

#include "core/CatalogModel.h"
#include "core/Entities.h"
#include "core/QRVCommonFilter.h"
#include "core/QRVTraktSync.h"
#include "platform/UserDefaults.h"
#include "store/Context.h"
#include "store/Coordinator.h"
#include "tests/support/TempHome.h"
#include "tests/support/UrlRecorder.h"
#include "views/movies/QRVTitleActions.h"

#include <QMenu>
#include <QWidget>
#include <QtTest>

#include <memory>

using namespace store;

// Qt Test runs init and cleanup around every test function and data row, so each starts with a new
// store, one saved movie and an empty log of requests, while the temporary home is shared by the
// whole run.
class TestTitleActions : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void markAsksTheViewToFollow_data();
    void markAsksTheViewToFollow();
    void viewsMarksReplaceTheTitlesOwn();
    void viewsTmdbPageReplacesTheMoviePage();
    void menuNeedsOneTitle();

private:
    std::unique_ptr<QRVTitleActions> makeActions();

    std::unique_ptr<testsupport::TempHome> m_home;
    std::unique_ptr<Coordinator> m_coordinator;
    std::unique_ptr<Context> m_ctx;
    std::unique_ptr<QWidget> m_window;
    // Owned by m_ctx and gone with it. The actions read it through a callback at the time they
    // need it, so setting it to null is how a test clears the selection.
    Movie *m_selected = nullptr;
    QStringList m_asked; // what the actions asked of the view, in order
};

void TestTitleActions::initTestCase()
{
    m_home = std::make_unique<testsupport::TempHome>();
    QVERIFY(m_home->isValid());
}

void TestTitleActions::init()
{
    // The filter is global to the process. It is set back here and in cleanup, so the row that
    // sets it to 1 can't change what another test sees.
    QRVCommon::Filter::setGlobalFilter(0);
    m_coordinator = std::make_unique<Coordinator>(catalogModel());
    StoreError err;
    // The home folder outlives the test, so a random name keeps each store apart from the rows of
    // earlier ones.
    const QString path =
        m_home->filePath(QStringLiteral("catalog-%1.db3").arg(QUuid::createUuid().toString(QUuid::Id128)));
    QVERIFY2(m_coordinator->addStore(path, &err), qPrintable(err.description));
    m_ctx = std::make_unique<Context>(Context::MainQueue, m_coordinator.get());
    m_selected = m_ctx->insert<Movie>();
    m_selected->setId(QStringLiteral("heat"));
    m_selected->setTitle(QStringLiteral("Heat"));
    m_selected->setMoviedb_id(949);
    // Saving here leaves the context without changes, so a later check that nothing is pending
    // speaks of the action's own save.
    QVERIFY(m_ctx->save(&err));
    m_window = std::make_unique<QWidget>();
    m_asked.clear();
}

void TestTitleActions::cleanup()
{
    QRVCommon::Filter::setGlobalFilter(0);
    // The context holds a raw pointer to the coordinator and therefore goes before it. The tests
    // keep their actions in local variables, which are already destroyed by now.
    m_window.reset();
    m_ctx.reset();
    m_coordinator.reset();
}

std::unique_ptr<QRVTitleActions> TestTitleActions::makeActions()
{
    QRVTitleActions::View view;
    // The callbacks capture this and look up the members when called, so they follow changes made
    // after the actions were built.
    view.selectedTitle = [this] { return m_selected; };
    view.window = [this] { return m_window.get(); };
    view.menuParent = m_window.get();
    view.refreshSidebar = [this] { m_asked << QStringLiteral("sidebar"); };
    view.refetch = [this] { m_asked << QStringLiteral("refetch"); };
    view.redraw = [this] { m_asked << QStringLiteral("redraw"); };
    view.showWatchedState = [this] { m_asked << QStringLiteral("inspector"); };
    return std::make_unique<QRVTitleActions>(m_ctx.get(), std::move(view));
}

void TestTitleActions::markAsksTheViewToFollow_data()
{
    QTest::addColumn<int>("globalFilter");
    QTest::addColumn<QStringList>("asked");
    // Under a watch filter the title may leave the view, so the view fetches again.
    QTest::newRow("no filter") << 0 << QStringList{"sidebar", "redraw", "inspector"};
    QTest::newRow("watch filter") << 1 << QStringList{"sidebar", "refetch", "inspector"};
}

void TestTitleActions::markAsksTheViewToFollow()
{
    QFETCH(int, globalFilter);
    QFETCH(QStringList, asked);
    QRVCommon::Filter::setGlobalFilter(globalFilter);
    auto actions = makeActions();
    actions->setWatched();
    QCOMPARE(m_asked, asked);
    // An unset progress reads as 0 here and fails the comparison, so the mark must really have
    // written 100.
    QCOMPARE(m_selected->trakt_progress().value_or(0), 100.0);
    QCOMPARE(m_selected->trakt_sync_status().value_or(0), qint64(QRVTraktSyncChangeWatched));
    QVERIFY(!m_ctx->hasChanges()); // saved
}

// The episode browser marks through its show's marks: the title itself is left to them.
void TestTitleActions::viewsMarksReplaceTheTitlesOwn()
{
    auto actions = makeActions();
    int watched = 0, unwatched = 0;
    actions->setWatchedMarks([&watched] { ++watched; }, [&unwatched] { ++unwatched; });
    actions->setWatched();
    // With the argument 1 the toggle goes to the second callback, so each counter ends at 1. The
    // title's progress stays unset and the view is asked for nothing.
    actions->toggleWatched(1);
    QCOMPARE(watched, 1);
    QCOMPARE(unwatched, 1);
    QVERIFY(!m_selected->trakt_progress().has_value());
    QVERIFY(m_asked.isEmpty());
}

void TestTitleActions::viewsTmdbPageReplacesTheMoviePage()
{
    testsupport::UrlRecorder recorder;
    auto actions = makeActions();
    QUrl page(QStringLiteral("https://tmdb.example/tv/1/season/2/episode/3"));
    // The page is captured by reference, so emptying it below changes the answer to the next call
    // without setting a new callback.
    actions->setTmdbPage([&page](const Movie *) { return page; });
    actions->openTMDb();
    page = QUrl(); // no page: nothing opens, not even the movie page
    actions->openTMDb();
    // Two calls leave one address. The second adds none even though the movie has a TMDb id, 949,
    // of its own.
    QCOMPARE(recorder.opened,
             QList<QUrl>{QUrl(QStringLiteral("https://tmdb.example/tv/1/season/2/episode/3"))});
}

void TestTitleActions::menuNeedsOneTitle()
{
    auto actions = makeActions();
    QMenu *menu = actions->actionMenu();
    QVERIFY(menu);
    QCOMPARE(menu->parent(), m_window.get());
    bool anyEnabled = false;
    for (const QAction *a : menu->actions())
        anyEnabled = anyEnabled || (!a->isSeparator() && a->isEnabled());
    // At least one item must be enabled while a title is selected, or the check below would pass
    // on a menu that is always disabled.
    QVERIFY(anyEnabled);
    m_selected = nullptr;
    // The menu was built with a title selected, so its items are brought up to date before they
    // are checked again.
    actions->updateActionMenuItems();
    for (const QAction *a : menu->actions())
        QVERIFY2(a->isSeparator() || !a->isEnabled(), qPrintable(a->text()));
}

QTEST_MAIN(TestTitleActions)
#include "tst_titleactions.moc"
