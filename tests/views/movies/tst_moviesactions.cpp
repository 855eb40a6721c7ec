// The Movies view's actions on the selected title: watched and watchlist marks with their pending
// Trakt codes, the title delete, the Sidekick requests, the web pages, the menus and the
// view-options popover.

#include "core/CatalogChanges.h"
#include "core/Entities.h"
#include "core/QRVCommonFilter.h"
#include "core/QRVCommonImages.h"
#include "core/QRVCommonState.h"
#include "core/QRVTraktSync.h"
#include "core/ThumbnailChanges.h"
#include "platform/UserDefaults.h"
#include "store/Context.h"
#include "tests/support/ScriptedPresenters.h"
#include "tests/support/StoreFaults.h"
#include "tests/support/TempHome.h"
#include "tests/support/catalog/CatalogBuilder.h"
#include "views/controls/SidekickRequests.h"
#include "views/movies/QRVMovieBrowserModel.h"
#include "views/movies/QRVMovieBrowserView.h"
#include "views/movies/QRVMovieInspector.h"
#include "views/movies/QRVMovieItem.h"
#include "views/movies/QRVMovieSettingsController.h"
#include "views/movies/QRVMovieViewController.h"
#include "views/movies/QRVTitleActions.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace store;

namespace {

// A fixed moment well in the past. A test can then tell a kept date, equal to this one, from a
// fresh stamp, which is not earlier than the time read just before the key press.
const QDateTime kWatchedBefore(QDate(2020, 1, 2), QTime(10, 0), Qt::UTC);

// Records the addresses the program asks the desktop to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Desktop URL handlers are registered for the whole process and per scheme. Both schemes are
    // taken because a homepage typed without one is opened as http. The slot is looked up by its
    // name "open", so renaming it breaks the recording without a compile error.
    UrlRecorder()
    {
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
    }
    // Hands both schemes back, so that Qt does not keep a pointer to a recorder that went out of
    // scope at the end of a test.
    ~UrlRecorder() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    }
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls << url; }
};

} // namespace

// Qt Test calls each private slot as a test, in the order declared here, with init() and cleanup()
// around every data row. A slot ending in _data fills the table for the test of the same name.
// Tests therefore start from the same two saved titles, Heat and Zodiac, and add what they need
// themselves.
class TestMoviesActions : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void keysAtEachSyncCode_data();
    void keysAtEachSyncCode();
    void secondWatchedBeforeSyncCountsOnce();
    void unwatchedUnderWatchedFilterLeavesView();
    void actionsNeedExactlyOneTitle();
    void deleteTitle_data();
    void deleteTitle();
    void deleteRefusedWhileScanning();
    void deleteRolledBackOnFailedSave();
    void deleteTakesThePeopleAndStudiosOnlyTheTitleNamed_data();
    void deleteTakesThePeopleAndStudiosOnlyTheTitleNamed();
    void sidekickRequestSavesNewTitleFirst();
    void directorOpensOnlyOnePerson_data();
    void directorOpensOnlyOnePerson();
    void webPages();
    void homepageLink_data();
    void homepageLink();
    void contextMenuItems();
    void undoingItemsNeedTheirMark_data();
    void undoingItemsNeedTheirMark();
    void viewOptionsStoreSortAndQuality();

private:
    std::unique_ptr<QRVMovieViewController> makeController(const QString &select = QString());
    void press(QRVMovieViewController &c, Qt::Key key);

    // Declared before the catalog, so it is destroyed after it: the catalog's store lives in this
    // folder.
    std::unique_ptr<testsupport::TempHome> m_home;
    testsupport::TestCatalog m_catalog;
    Context *m_ctx = nullptr; // the catalog's main context
    // Path of the open store, needed by the tests that make the store refuse deletes in one table.
    QString m_storePath;
};

// Runs once, before the first init(), which dereferences m_home to open the catalog there. A
// failed check here keeps the tests from running at all.
void TestMoviesActions::initTestCase()
{
    m_home = std::make_unique<testsupport::TempHome>();
    QVERIFY(m_home->isValid());
    QRVCommon::Images::setQualitySmallMovieImages();
}

// Puts the process-wide state back before building the catalog: stored sort and quality choices,
// the global filter and the scanning flag would otherwise carry over from the test before. The two
// titles get no sync status, which tests read as 0.
void TestMoviesActions::init()
{
    auto *d = UserDefaults::standard();
    for (const char *key : {"movieSortField", "movieSortDescending", "moviesThumbnailQuality"})
        d->removeObject(QLatin1String(key));
    QRVCommon::Filter::setGlobalFilter(0);
    QRVCommon::State::setScanningIsBusy(false);
    QVERIFY2(m_catalog.openIn(*m_home), qPrintable(m_catalog.error()));
    m_ctx = m_catalog.context();
    m_storePath = m_catalog.path();
    m_catalog.movie(QStringLiteral("Heat"));
    m_catalog.movie(QStringLiteral("Zodiac"));
    QVERIFY2(m_catalog.save(), qPrintable(m_catalog.error()));
}

// Qt Test calls this after a failed test too, so a check that returns early cannot leave the
// filter or the busy flag set. The context belongs to the catalog, so the pointer is dropped
// before the catalog closes.
void TestMoviesActions::cleanup()
{
    QRVCommon::Filter::setGlobalFilter(0);
    QRVCommon::State::setScanningIsBusy(false);
    m_ctx = nullptr;
    m_catalog.close();
}

// Builds a controller on the catalog's main context and waits for its first list, because rows
// exist only once the fetch has landed. The title to select is found by name, since its row
// depends on the sort order. The default empty name matches none of the test titles, so nothing is
// selected here.
std::unique_ptr<QRVMovieViewController> TestMoviesActions::makeController(const QString &select)
{
    auto c = std::make_unique<QRVMovieViewController>(m_ctx);
    c->view()->resize(800, 600);
    c->updateContentIfNeeded();
    // A timeout is recorded as a failure, but qFail() does not leave this function; the caller
    // still gets its controller.
    if (!QTest::qWaitFor([&c] { return !c->isFetching(); }))
        QTest::qFail("the list of titles did not land", __FILE__, __LINE__);
    for (int row = 0; row < c->arrayController()->count(); ++row)
        if (c->arrayController()->itemAt(row)->movie()->title() == select)
            c->setSelectionIndexes({row});
    return c;
}

// Keys go to the image browser, the widget that has to turn them into actions, so the tests cover
// the key handling as well as the action.
void TestMoviesActions::press(QRVMovieViewController &c, Qt::Key key)
{
    QTest::keyClick(c.imageBrowser(), key);
}

// The codes are two digits. The units hold the watched mark: 0 nothing pending, 1 watched, 2
// unwatched. The tens hold the watchlist: 0 nothing, 1 add, 2 remove. A mark opposite to the
// pending one cancels it, so W takes 2 to 0 and L takes 21 to 1. -1 stays -1 whatever key is
// pressed, though the title's other fields still change.
void TestMoviesActions::keysAtEachSyncCode_data()
{
    QTest::addColumn<qint64>("status");
    QTest::addColumn<int>("key");
    QTest::addColumn<qint64>("expectedStatus");
    QTest::addColumn<int>("expectedPlays"); // from 2: 3 marked watched, 1 unwatched, 2 untouched
    QTest::addColumn<bool>("expectedListed");

    // The title is on the watchlist when an add is pending, and for the transient mark.
    const struct {
        // The code the title has before the key.
        qint64 status;
        // W also drops a pending add, as watching takes the title off the watchlist: 10 becomes 1
        // and 12 becomes 0. A pending removal is kept: 20 becomes 21 and 22 becomes 20.
        qint64 w, u, l, r; // status after W, U, L, R
    } rows[] = {
        {0, 1, 2, 10, 20},   {1, 1, 0, 11, 21},    {2, 0, 2, 12, 22},   {10, 1, 12, 10, 0},
        {11, 11, 10, 11, 1}, {12, 0, 12, 12, 2},   {20, 21, 22, 0, 20}, {21, 21, 20, 1, 21},
        {22, 20, 22, 2, 22}, {-1, -1, -1, -1, -1},
    };
    for (const auto &r : rows) {
        // Tens digit 1 means a pending add: 12 / 10 is 1, while 22 / 10 is 2. -1 / 10 is 0 in C++,
        // so the transient mark has to be named separately.
        const bool listed = r.status == -1 || (r.status / 10) % 10 == 1;
        // These two tell when W or U is guarded: the same mark is already waiting for a sync, so a
        // repeat must not count again. At 21, W leaves the code and the 2 plays alone.
        const bool watchedPending = r.status >= 0 && r.status % 10 == 1;
        const bool unwatchedPending = r.status >= 0 && r.status % 10 == 2;
        // W adds a play and clears the listing date, unless it is guarded. Code 11 is the one row
        // where the title stays listed after W: the key does nothing there, so the date is left as
        // well.
        QTest::addRow("%lld W", r.status)
            << r.status << int(Qt::Key_W) << r.w << (watchedPending ? 2 : 3) << (watchedPending && listed);
        // U takes one play away unless it is guarded. It leaves the watchlist alone in either
        // case, so the title is listed afterwards exactly when it was before.
        QTest::addRow("%lld U", r.status)
            << r.status << int(Qt::Key_U) << r.u << (unwatchedPending ? 2 : 1) << listed;
        // L and R are not guarded and do not touch the plays. L leaves the title listed and R
        // unlisted even where the code stays the same, as with L at 10 or R at 20.
        QTest::addRow("%lld L", r.status) << r.status << int(Qt::Key_L) << r.l << 2 << true;
        QTest::addRow("%lld R", r.status) << r.status << int(Qt::Key_R) << r.r << 2 << false;
    }
}

// Sets one title to the row's code, presses one key, and checks the fields in memory, the save,
// the sidebar call and finally the stored row.
void TestMoviesActions::keysAtEachSyncCode()
{
    QFETCH(qint64, status);
    QFETCH(int, key);
    QFETCH(qint64, expectedStatus);
    QFETCH(int, expectedPlays);
    QFETCH(bool, expectedListed);

    FetchRequest byTitle(Movie::entityName());
    byTitle.predicate = Predicate::format(QStringLiteral("title == 'Heat'"));
    // The controller works on the same context, so this object shows what the key press changed.
    // value(0) gives null when nothing was found, which the next check catches.
    Movie *heat = m_ctx->fetch<Movie>(byTitle).value(0);
    QVERIFY(heat);
    const bool listed = status == -1 || (status / 10) % 10 == 1;
    heat->setTrakt_sync_status(status);
    // Two plays and full progress leave room to move either way: W gives 3, U gives 1 and progress
    // 0, and an untouched title keeps 2.
    heat->setTrakt_plays(2);
    heat->setTrakt_progress(100);
    heat->setTrakt_last_watched_at(kWatchedBefore);
    heat->setTrakt_listed_at(listed ? kWatchedBefore : QDateTime());
    QVERIFY(m_ctx->save());
    int sidebarRefreshes = 0;
    auto c = makeController(QStringLiteral("Heat"));
    // Installed after the first list has landed, so the count holds only the calls caused by the
    // key.
    c->setSidebarUpdateHandler([&sidebarRefreshes] { ++sidebarRefreshes; });

    const QDateTime before = QDateTime::currentDateTimeUtc();
    press(*c, Qt::Key(key));

    // A status never set and a stored 0 both mean nothing pending, so they compare as equal.
    QCOMPARE(heat->trakt_sync_status().value_or(0), expectedStatus);
    QCOMPARE(heat->trakt_plays().value_or(0), qint64(expectedPlays));
    QCOMPARE(heat->trakt_listed_at().isValid(), expectedListed);
    // L renews the date even if the title was already listed. With kWatchedBefore still in place
    // this check would fail.
    if (key == Qt::Key_L)
        QVERIFY(heat->trakt_listed_at() >= before);
    if (expectedPlays == 3) {
        QVERIFY(heat->trakt_last_watched_at() >= before);
        QCOMPARE(heat->trakt_progress().value_or(0), 100.0);
    } else if (expectedPlays == 1) {
        QVERIFY(!heat->trakt_last_watched_at().isValid());
        // The fallback is -1 so that an unset progress fails: U has to store a real 0.
        QCOMPARE(heat->trakt_progress().value_or(-1), 0.0);
    } else {
        // L, R and a guarded W or U end here, and none of them may move the date of the last
        // watch.
        QCOMPARE(heat->trakt_last_watched_at(), kWatchedBefore);
    }
    // A change is saved at once and the sidebar counts follow; a guarded key changes nothing.
    QVERIFY(!m_ctx->hasChanges());
    // L and R expect 2 plays as well, so the play count alone does not mark a guarded key; the key
    // itself has to be W or U.
    const bool guarded = (key == Qt::Key_W || key == Qt::Key_U) && expectedPlays == 2;
    QCOMPARE(sidebarRefreshes, guarded ? 0 : 1);

    // What was saved is what the next sync reads.
    Context reader(Context::MainQueue, m_catalog.coordinator());
    FetchRequest request(Movie::entityName());
    request.predicate = Predicate::format(QStringLiteral("title == 'Heat'"));
    Movie *stored = reader.fetch<Movie>(request).value(0);
    QVERIFY(stored);
    QCOMPARE(stored->trakt_sync_status().value_or(0), expectedStatus);
    QCOMPARE(stored->trakt_plays().value_or(0), qint64(expectedPlays));
}

// Follows one title through a chain of keys, where the table test starts afresh for each. Plays go
// 4, 3, 4, 5, 5 and 5 while the code goes 0, 2, 0, 1, 1 and 11: a mark counts once between syncs,
// and a mark with its undo leaves no trace.
void TestMoviesActions::secondWatchedBeforeSyncCountsOnce()
{
    auto c = makeController(QStringLiteral("Zodiac"));
    Movie *zodiac = c->selectedMovie();
    QVERIFY(zodiac);
    // Unwatched, then watched before a sync: nothing pending, plays back where they were.
    zodiac->setTrakt_plays(4);
    press(*c, Qt::Key_U);
    QCOMPARE(zodiac->trakt_sync_status().value_or(0), 2);
    QCOMPARE(zodiac->trakt_plays().value_or(0), 3);
    press(*c, Qt::Key_W);
    QCOMPARE(zodiac->trakt_sync_status().value_or(0), 0);
    QCOMPARE(zodiac->trakt_plays().value_or(0), 4);
    // With nothing pending the next W records a new play; the one after it does nothing.
    press(*c, Qt::Key_W);
    QCOMPARE(zodiac->trakt_sync_status().value_or(0), 1);
    QCOMPARE(zodiac->trakt_plays().value_or(0), 5);
    press(*c, Qt::Key_W);
    QCOMPARE(zodiac->trakt_sync_status().value_or(0), 1);
    QCOMPARE(zodiac->trakt_plays().value_or(0), 5);
    // Added to the watchlist meanwhile (11): W still counts once.
    press(*c, Qt::Key_L);
    QCOMPARE(zodiac->trakt_sync_status().value_or(0), 11);
    press(*c, Qt::Key_W);
    // The guard looks at the units digit alone, so the pending add in the tens neither allows
    // another play nor gets lost.
    QCOMPARE(zodiac->trakt_sync_status().value_or(0), 11);
    QCOMPARE(zodiac->trakt_plays().value_or(0), 5);
}

// Both titles pass the filter through their progress of 100, with no watch date set. U sets Heat's
// progress to 0, so it no longer belongs in the list and only Zodiac remains.
void TestMoviesActions::unwatchedUnderWatchedFilterLeavesView()
{
    for (Movie *m : m_ctx->fetch<Movie>(FetchRequest(Movie::entityName())))
        m->setTrakt_progress(100);
    QVERIFY(m_ctx->save());
    // Set before the controller exists, so that its first fetch is already filtered.
    QRVCommon::Filter::setGlobalFilter(QRVGlobalFilterWatched);
    auto c = makeController(QStringLiteral("Heat"));
    QCOMPARE(c->arrangedObjectCount(), 2);
    press(*c, Qt::Key_U);
    // The list is fetched anew off the key press, so the count is read once that fetch has ended.
    QTRY_VERIFY(!c->isFetching());
    QCOMPARE(c->arrangedObjectCount(), 1);
    QCOMPARE(c->arrayController()->itemAt(0)->movie()->title(), QStringLiteral("Zodiac"));
}

// With two titles selected selectedMovie() is null, and each key has to do nothing: no edit, no
// question, no Sidekick request.
void TestMoviesActions::actionsNeedExactlyOneTitle()
{
    ScriptedAlertPresenter alerts;
    auto c = makeController();
    c->setSelectionIndexes({0, 1});
    QVERIFY(!c->selectedMovie());
    QSignalSpy sidekickRequests(SidekickRequests::shared(), &SidekickRequests::showRequested);
    for (Qt::Key key :
         {Qt::Key_W, Qt::Key_U, Qt::Key_L, Qt::Key_R, Qt::Key_I, Qt::Key_G, Qt::Key_Delete, Qt::Key_Return})
        press(*c, key);
    // Lets anything queued by the keys run, so that a late alert or request would still be seen.
    QCoreApplication::processEvents();
    // Looking for unsaved edits is not enough, because a mark is saved at once and leaves none.
    // The loop below therefore also checks that neither title received a sync status.
    QVERIFY(!m_ctx->hasChanges());
    for (Movie *m : m_ctx->fetch<Movie>(FetchRequest(Movie::entityName())))
        QVERIFY(!m->trakt_sync_status().has_value());
    QVERIFY(alerts.shown().isEmpty());
    QCOMPARE(sidekickRequests.size(), 0);
    // Every item of the action menu is disabled.
    for (QAction *a : c->actionMenu()->actions())
        QVERIFY2(a->isSeparator() || a->menu() || !a->isEnabled(), qPrintable(a->text()));
}

void TestMoviesActions::deleteTitle_data()
{
    // The button the script presses; it has to match a button title of the alert.
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("delete") << "Delete" << true;
    QTest::newRow("cancel") << "Cancel" << false;
}

// Runs the delete with either answer. After Delete the sidebar has to be updated before
// titleDeleted is announced, and the list is fetched exactly once more. After Cancel neither call
// comes and both titles stay.
void TestMoviesActions::deleteTitle()
{
    QFETCH(QString, button);
    QFETCH(bool, deleted);
    ScriptedAlertPresenter alerts;
    alerts.enqueueButton(button);
    auto c = makeController(QStringLiteral("Heat"));
    // Taken before the delete, because the object is not to be used once its title is gone.
    const ObjectID heatId = c->selectedMovie()->objectID();
    QStringList order;
    ObjectID deletedId;
    c->setSidebarUpdateHandler([&order] { order << QStringLiteral("sidebar"); });
    // Receiver for the lambda below, which holds references to locals. Declared after them, it is
    // destroyed first and takes the connection with it.
    QObject observer;
    QObject::connect(CatalogChanges::of(m_ctx), &CatalogChanges::titleDeleted, &observer,
                     [&](const ObjectID &id) {
                         order << QStringLiteral("titleDeleted");
                         deletedId = id;
                     });
    const int fetches = c->fetchCount();
    press(*c, Qt::Key_Delete);
    // The question is answered on a later turn of the event loop, so the test waits until the
    // scripted answer has been used up.
    QTRY_COMPARE(alerts.pendingAnswers(), 0);
    QCOMPARE(alerts.shown().size(), 1);
    QCOMPARE(alerts.shown().first().alert.messageText,
             QStringLiteral("Are you sure you want to delete title \u201CHeat\u201D from the catalog?"));
    QCOMPARE(alerts.shown().first().alert.buttons, (QStringList{"Delete", "Cancel"}));
    if (deleted) {
        QTRY_COMPARE(order, (QStringList{"sidebar", "titleDeleted"}));
        QCOMPARE(deletedId, heatId);
        QTRY_VERIFY(!c->isFetching());
        QCOMPARE(c->fetchCount(), fetches + 1);
        QCOMPARE(c->arrangedObjectCount(), 1);
        QCOMPARE(m_ctx->countForFetchRequest(FetchRequest(Movie::entityName())), 1);
    } else {
        // Something that must not happen cannot be waited for, so events get a short while in
        // which a wrong delete would show itself.
        QTest::qWait(20);
        QVERIFY(order.isEmpty());
        QCOMPARE(c->arrangedObjectCount(), 2);
    }
    QVERIFY(!m_ctx->hasChanges());
}

// The busy flag has to be looked at twice: before the question is asked, and again once it is
// answered. The first half sees only the refusal, the second sees the question and then the
// refusal.
void TestMoviesActions::deleteRefusedWhileScanning()
{
    ScriptedAlertPresenter alerts;
    alerts.enqueueButton(QStringLiteral("OK"));
    auto c = makeController(QStringLiteral("Heat"));
    QRVCommon::State::setScanningIsBusy(true);
    press(*c, Qt::Key_Delete);
    QTRY_COMPARE(alerts.pendingAnswers(), 0);
    QCOMPARE(alerts.shown().first().alert.messageText,
             QStringLiteral("Deleting titles from the catalog is currently not possible"));
    QCOMPARE(m_ctx->countForFetchRequest(FetchRequest(Movie::entityName())), 2);

    // A scan that starts while the question is up also refuses.
    QRVCommon::State::setScanningIsBusy(false);
    // Drops the first refusal, so the count of two below covers the second attempt alone.
    alerts.clear();
    alerts.enqueueButton(QStringLiteral("Delete"));
    alerts.enqueueButton(QStringLiteral("OK"));
    press(*c, Qt::Key_Delete);
    // The key press returns with the question still unanswered, so the flag changes between the
    // question and its scripted Delete. Setting it before the press would only repeat the first
    // half.
    QRVCommon::State::setScanningIsBusy(true);
    QTRY_COMPARE(alerts.pendingAnswers(), 0);
    QCOMPARE(alerts.shown().size(), 2);
    QCOMPARE(alerts.shown().last().alert.messageText,
             QStringLiteral("Deleting titles from the catalog is currently not possible"));
    QCOMPARE(m_ctx->countForFetchRequest(FetchRequest(Movie::entityName())), 2);
    QCOMPARE(c->arrangedObjectCount(), 2);
}

// The store refuses the delete, so the save fails after the user has agreed. The pending delete
// must be undone in the context, the user told, and nobody informed of a deletion that did not
// take place.
void TestMoviesActions::deleteRolledBackOnFailedSave()
{
    QVERIFY(testsupport::refuseDeletes(m_storePath, "Movie"));
    ScriptedAlertPresenter alerts;
    alerts.enqueueButton(QStringLiteral("Delete"));
    alerts.enqueueButton(QStringLiteral("OK"));
    auto c = makeController(QStringLiteral("Heat"));
    Movie *heat = c->selectedMovie();
    QSignalSpy announced(CatalogChanges::of(m_ctx), &CatalogChanges::titleDeleted);
    int sidebarRefreshes = 0;
    c->setSidebarUpdateHandler([&sidebarRefreshes] { ++sidebarRefreshes; });
    press(*c, Qt::Key_Delete);
    QTRY_COMPARE(alerts.pendingAnswers(), 0);
    QCoreApplication::processEvents();
    QCOMPARE(alerts.shown().size(), 2);
    QCOMPARE(alerts.shown().last().alert.messageText,
             QStringLiteral("The title \u201CHeat\u201D could not be deleted from the catalog."));
    // The rollback has to bring the same object back to life, not merely keep the row: the view
    // still shows it. With no pending changes left, a later save cannot try the delete again.
    QVERIFY(!heat->isDeleted());
    QVERIFY(!m_ctx->hasChanges());
    QCOMPARE(m_ctx->countForFetchRequest(FetchRequest(Movie::entityName())), 2);
    QCOMPARE(announced.size(), 0);
    QCOMPARE(sidebarRefreshes, 0);
}

// Expected names are what remains after the delete, in sorted order. When a person or a company
// cannot be deleted, the title and all the others must stay too, as everything goes in one save.
void TestMoviesActions::deleteTakesThePeopleAndStudiosOnlyTheTitleNamed_data()
{
    QTest::addColumn<QString>("refusedTable"); // a table whose deletes fail; empty: none
    QTest::addColumn<QStringList>("people");
    QTest::addColumn<QStringList>("companies");
    QTest::newRow("saved") << QString() << QStringList{"Both"} << QStringList{"Both Studio"};
    QTest::newRow("person delete refused: nothing goes")
        << "Person" << QStringList{"Both", "Cast Only", "Crew Only"}
        << QStringList{"Both Studio", "Heat Studio"};
    QTest::newRow("company delete refused: nothing goes")
        << "Company" << QStringList{"Both", "Cast Only", "Crew Only"}
        << QStringList{"Both Studio", "Heat Studio"};
}

// Heat shares one person and one studio with Zodiac and has a cast member, a crew member and a
// studio to itself. Deleting it takes those three along and leaves the shared ones, since Zodiac
// still names them.
void TestMoviesActions::deleteTakesThePeopleAndStudiosOnlyTheTitleNamed()
{
    QFETCH(QString, refusedTable);
    QFETCH(QStringList, people);
    QFETCH(QStringList, companies);
    Movie *heat = nullptr, *zodiac = nullptr;
    for (Movie *m : m_ctx->fetch<Movie>(FetchRequest(Movie::entityName())))
        (m->title() == QLatin1String("Heat") ? heat : zodiac) = m;
    QVERIFY(heat && zodiac);
    // One counter serves people and companies: the people get 1 to 3, the studios 4 and 5.
    qint64 id = 0;
    const auto person = [&](const QString &name) { return m_catalog.person(++id, name); };
    Person *both = person(QStringLiteral("Both"));
    m_catalog.cast(both, heat);
    m_catalog.cast(both, zodiac);
    m_catalog.cast(person(QStringLiteral("Cast Only")), heat);
    // A crew link is a row of its own between person and title. It is covered apart from the cast,
    // since a person named only as crew has to go as well.
    auto *crew = m_ctx->insert<Crew>();
    crew->setCrew_person(person(QStringLiteral("Crew Only")));
    crew->setCrew_movie(heat);
    for (const auto &[name, titles] : {std::pair{"Heat Studio", QList<Movie *>{heat}},
                                       std::pair{"Both Studio", QList<Movie *>{heat, zodiac}}})
        m_catalog.company(QString::number(++id), QLatin1String(name), titles);
    // The rows must be in the store before the refusal is set up and the delete is tried.
    QVERIFY(m_ctx->save());
    if (!refusedTable.isEmpty())
        QVERIFY(testsupport::refuseDeletes(m_storePath, refusedTable.toLatin1().constData()));

    ScriptedAlertPresenter alerts;
    alerts.enqueueButton(QStringLiteral("Delete"));
    if (!refusedTable.isEmpty())
        alerts.enqueueButton(QStringLiteral("OK"));
    auto c = makeController(QStringLiteral("Heat"));
    press(*c, Qt::Key_Delete);
    QTRY_COMPARE(alerts.pendingAnswers(), 0);
    QCoreApplication::processEvents();
    QVERIFY(!m_ctx->hasChanges());
    // A new context reads the people and studios from the store, so the result does not depend on
    // what m_ctx still holds.
    Context fresh(Context::MainQueue, m_catalog.coordinator());
    const auto names = [&fresh](const QString &entity) {
        QStringList out;
        for (store::ManagedObject *row : fresh.executeFetchRequest(FetchRequest(entity)))
            out << row->value(QStringLiteral("name")).toString();
        // Fetched without a sort order, so the names are sorted to compare with the expected
        // lists.
        out.sort();
        return out;
    };
    QCOMPARE(names(Person::entityName()), people);
    QCOMPARE(names(Company::entityName()), companies);
    QCOMPARE(fresh.countForFetchRequest(FetchRequest(Movie::entityName())), refusedTable.isEmpty() ? 1 : 2);
}

// An object not yet saved has a temporary ID, which is replaced on saving. The title must be saved
// before the request goes out, or the Sidekick would be handed an ID that no longer fits.
void TestMoviesActions::sidekickRequestSavesNewTitleFirst()
{
    Movie *fresh = m_catalog.movie(QStringLiteral("Alien"));
    QVERIFY(fresh->objectID().isTemporaryID());
    auto c = makeController(QStringLiteral("Alien"));
    QSignalSpy requests(SidekickRequests::shared(), &SidekickRequests::showRequested);
    press(*c, Qt::Key_I);
    press(*c, Qt::Key_G);
    // No wait is needed: both requests are sent while the keys are handled.
    QCOMPARE(requests.size(), 2);
    const ObjectID id = requests.first().at(0).value<ObjectID>();
    QVERIFY(!id.isTemporaryID());
    // The first request already carries the permanent ID, so the save came before it and not
    // between the two.
    QCOMPARE(id, fresh->objectID());
    QVERIFY(!m_ctx->hasChanges());
    QCOMPARE(requests.first().at(1).toString(), QStringLiteral("Info"));
    QCOMPARE(requests.last().at(1).toString(), QStringLiteral("Gallery"));
}

void TestMoviesActions::directorOpensOnlyOnePerson_data()
{
    QTest::addColumn<int>("people"); // Person rows with the director's id
    QTest::newRow("none") << 0;
    QTest::newRow("one") << 1;
    QTest::newRow("two") << 2;
}

// The movie holds the director's number, not a link to a Person, so the row has to be looked up.
// Zero matches give nothing to open and two leave it open which is meant; only a single match
// sends a request.
void TestMoviesActions::directorOpensOnlyOnePerson()
{
    QFETCH(int, people);
    auto c = makeController(QStringLiteral("Heat"));
    Movie *heat = c->selectedMovie();
    heat->setDirector_name(QStringLiteral("Michael Mann"));
    heat->setDirector_id(638);
    QList<ObjectID> persons;
    for (int i = 0; i < people; ++i) {
        auto *p = m_ctx->insert<Person>();
        p->setId(638);
        persons << p->objectID();
    }
    QVERIFY(m_ctx->save());
    QSignalSpy requests(SidekickRequests::shared(), &SidekickRequests::showRequested);
    c->titleActions()->openDirector();
    QCOMPARE(requests.size(), people == 1 ? 1 : 0);
    if (people == 1) {
        // Just one Person row exists in this case, so the first ID fetched after the save is the
        // one expected.
        QCOMPARE(requests.first().at(0).value<ObjectID>(),
                 m_ctx->fetchObjectIDs(FetchRequest(Person::entityName())).first());
        QCOMPARE(requests.first().at(1).toString(), QStringLiteral("Info"));
    }
}

// Shift+D opens the TMDb page and D the IMDb page, each built from the stored host and the title's
// own id. Test hosts in the defaults show that the addresses follow the settings.
void TestMoviesActions::webPages()
{
    UserDefaults::standard()->setString(QStringLiteral("tmdbSiteHost"),
                                        QStringLiteral("https://tmdb.example"));
    UserDefaults::standard()->setString(QStringLiteral("imdbHost"), QStringLiteral("https://imdb.example"));
    UrlRecorder recorder;
    auto c = makeController(QStringLiteral("Heat"));
    Movie *heat = c->selectedMovie();
    heat->setMoviedb_id(949);
    heat->setImdb_id(QStringLiteral("tt0113277"));
    QTest::keyClick(c->imageBrowser(), Qt::Key_D, Qt::ShiftModifier);
    QTest::keyClick(c->imageBrowser(), Qt::Key_D);
    QCOMPARE(recorder.urls, (QList<QUrl>{QUrl(QStringLiteral("https://tmdb.example/movie/949")),
                                         QUrl(QStringLiteral("https://imdb.example/title/tt0113277/"))}));
    // init() does not reset these two keys, so the test removes them itself.
    UserDefaults::standard()->removeObject(QStringLiteral("tmdbSiteHost"));
    UserDefaults::standard()->removeObject(QStringLiteral("imdbHost"));
}

void TestMoviesActions::homepageLink_data()
{
    QTest::addColumn<QString>("homepage");
    QTest::addColumn<QString>("opened"); // empty: no link
    QTest::newRow("address") << "https://heat.example/"
                             << "https://heat.example/";
    QTest::newRow("without scheme") << "www.heat.example"
                                    << "http://www.heat.example";
    QTest::newRow("none") << ""
                          << "";
}

// The Specifications section links the title's homepage; a click opens it in the web browser.
void TestMoviesActions::homepageLink()
{
    QFETCH(QString, homepage);
    QFETCH(QString, opened);
    UrlRecorder recorder;
    auto c = makeController(QStringLiteral("Zodiac"));
    // The list has two rows, so 1 - zodiac is the other title: 1 gives 0 and 0 gives 1.
    const int zodiac = c->selectionIndexes().value(0);
    c->selectedMovie()->setHomepage(homepage);
    // The homepage was set on a title already selected. Going to the other title and back makes
    // the inspector fill itself again with the new value.
    c->setSelectionIndexes({1 - zodiac});
    c->setSelectionIndexes({zodiac});
    QPushButton *link = c->inspector()->homepageButton();
    QVERIFY(link);
    // isHidden() tells the button's own state. isVisible() would also depend on whether its
    // parents are on screen.
    QCOMPARE(link->isHidden(), opened.isEmpty());
    if (opened.isEmpty())
        return;
    QCOMPARE(link->text(), homepage);
    link->click();
    QCOMPARE(recorder.urls, QList<QUrl>{QUrl(opened)});
    // Another title without a homepage hides the link.
    c->setSelectionIndexes({1 - zodiac});
    QVERIFY(link->isHidden());
}

void TestMoviesActions::contextMenuItems()
{
    auto c = makeController(QStringLiteral("Heat"));
    // Watched and listed: the marks can be undone.
    c->selectedMovie()->setTrakt_last_watched_at(QDateTime::currentDateTimeUtc());
    c->selectedMovie()->setTrakt_listed_at(QDateTime::currentDateTimeUtc());
    // Asking for the menu brings its items up to date with the selected title, so the dates are
    // set first.
    QMenu *menu = c->actionMenu();
    QVERIFY(menu);
    // Items are found by their text, so a renamed item makes this test fail.
    auto item = [menu](const QString &text) -> QAction * {
        for (QAction *a : menu->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    };
    for (const char *text :
         {"Play", "Info", "Gallery", "Mark as Watched", "Mark as Unwatched", "Add to Watchlist",
          "Remove from Watchlist", "Find in iTunes Store", "Delete from Catalog…"}) {
        // The names are decoded as UTF-8 because the last one ends in an ellipsis character.
        QAction *a = item(QString::fromUtf8(text));
        QVERIFY2(a && a->isEnabled(), text);
    }
    // Pages and people the title has no id for stay disabled.
    QVERIFY(!item(QStringLiteral("Show on IMDb"))->isEnabled());
    QVERIFY(!item(QStringLiteral("Show on TMDb"))->isEnabled());
    QVERIFY(!item(QStringLiteral("Director Info"))->isEnabled());
    c->selectedMovie()->setImdb_id(QStringLiteral("tt1"));
    // The id was set after the menu was last prepared. This call refreshes the same menu object in
    // place, so the items found through the earlier pointer show the new state.
    c->actionMenu();
    QVERIFY(item(QStringLiteral("Show on IMDb"))->isEnabled());

    // The menu's watchlist item acts like L.
    item(QStringLiteral("Add to Watchlist"))->trigger();
    // From nothing pending to a pending add, as with L at 0 in the table of sync codes.
    QCOMPARE(c->selectedMovie()->trakt_sync_status().value_or(0), 10);
    // The Open With submenu is filled on a later turn (a title without files says so).
    QTRY_COMPARE(c->titleActions()->playMovieWithMenu()->actions().size(), 1);
    // The single entry is a notice, not a player to choose, so it must not be clickable.
    QVERIFY(!c->titleActions()->playMovieWithMenu()->actions().first()->isEnabled());
}

// Progress of 100 counts as watched even without a date, while 40 does not. A date alone is enough
// too, as contextMenuItems() shows. The watchlist item depends on the listing date only.
void TestMoviesActions::undoingItemsNeedTheirMark_data()
{
    QTest::addColumn<QDateTime>("watchedAt");
    QTest::addColumn<int>("progress");
    QTest::addColumn<QDateTime>("listedAt");
    QTest::addColumn<bool>("unwatchEnabled");
    QTest::addColumn<bool>("unlistEnabled");
    const QDateTime at = QDateTime::currentDateTimeUtc();
    QTest::newRow("unwatched, not listed") << QDateTime() << 0 << QDateTime() << false << false;
    QTest::newRow("half seen") << QDateTime() << 40 << QDateTime() << false << false;
    QTest::newRow("watched") << at << 100 << QDateTime() << true << false;
    QTest::newRow("seen to the end") << QDateTime() << 100 << QDateTime() << true << false;
    QTest::newRow("listed") << QDateTime() << 0 << at << false << true;
    QTest::newRow("watched and listed") << at << 100 << at << true << true;
}

// Undoing needs a mark to undo, but setting one does not need its absence: a title can be watched
// again or listed anew, so those two items stay enabled in each row.
void TestMoviesActions::undoingItemsNeedTheirMark()
{
    QFETCH(QDateTime, watchedAt);
    QFETCH(int, progress);
    QFETCH(QDateTime, listedAt);
    QFETCH(bool, unwatchEnabled);
    QFETCH(bool, unlistEnabled);
    auto c = makeController(QStringLiteral("Heat"));
    Movie *heat = c->selectedMovie();
    heat->setTrakt_last_watched_at(watchedAt);
    heat->setTrakt_progress(progress);
    heat->setTrakt_listed_at(listedAt);
    QMenu *menu = c->actionMenu();
    auto enabled = [menu](const QString &text) {
        for (QAction *a : menu->actions())
            if (a->text() == text)
                return a->isEnabled();
        return false;
    };
    QCOMPARE(enabled(QStringLiteral("Mark as Unwatched")), unwatchEnabled);
    QCOMPARE(enabled(QStringLiteral("Remove from Watchlist")), unlistEnabled);
    QVERIFY(enabled(QStringLiteral("Mark as Watched")));
    QVERIFY(enabled(QStringLiteral("Add to Watchlist")));
}

// Drives the popover's handlers directly and checks three effects of each choice: the stored
// default, the controls and the list or thumbnails. One handler takes both kinds of sort choice:
// negative numbers set the direction, positive ones the field.
void TestMoviesActions::viewOptionsStoreSortAndQuality()
{
    auto c = makeController(QStringLiteral("Heat"));
    c->showViewOptions();
    QRVMovieSettingsController *popover = c->settingsPopover();
    QVERIFY(popover);
    // init() removed the stored sort choices, so this is the default field.
    QCOMPARE(popover->sortingPopupButton()->text(), QStringLiteral("Title"));
    auto *d = UserDefaults::standard();

    // The descending item stores YES, marks itself, and the button still shows the field.
    popover->handleSortingSetting(-2);
    QVERIFY(d->boolForKey(QStringLiteral("movieSortDescending")));
    QTRY_VERIFY(popover->descendingSortMenuItem()->isChecked());
    QVERIFY(!popover->ascendingSortMenuItem()->isChecked());
    QCOMPARE(popover->sortingPopupButton()->text(), QStringLiteral("Title"));
    // The new order arrives with another fetch. Descending by title puts Zodiac before Heat.
    QTRY_VERIFY(!c->isFetching());
    QCOMPARE(c->arrayController()->itemAt(0)->movie()->title(), QStringLiteral("Zodiac"));

    // The rating item stores 2; the order stays.
    popover->handleSortingSetting(2);
    QCOMPARE(d->integerForKey(QStringLiteral("movieSortField")), 2);
    // Field and direction are stored apart, so choosing a field must not reset the direction.
    QVERIFY(d->boolForKey(QStringLiteral("movieSortDescending")));
    QCOMPARE(popover->sortingPopupButton()->text(), QStringLiteral("Rating"));

    // A quality change switches the cache folder and reloads every thumbnail.
    int refreshes = 0;
    // Ends the connection when the test returns, before the counter it refers to goes away.
    QObject thumbnailsCounter;
    connect(ThumbnailChanges::shared(), &ThumbnailChanges::allThumbnailsChanged, &thumbnailsCounter,
            [&refreshes] { ++refreshes; });
    popover->handleThumbnailQualitySetting(2);
    QCOMPARE(d->integerForKey(QStringLiteral("moviesThumbnailQuality")), 2);
    QCOMPARE(QRVCommon::Images::getQualityStringSmallMovieImages(), QStringLiteral("w342"));
    // One announcement for the whole change, not one per title, already sent when the handler
    // returns.
    QCOMPARE(refreshes, 1);
    // Goes back to the first quality, as the cache folder's name is shared by the whole process
    // and init() removes only the stored number.
    popover->handleThumbnailQualitySetting(0);
}

// The views are widgets and need the application object that this macro creates. Both Q_OBJECT
// classes are declared in a .cpp, so their moc output has to be included below, after the
// declarations.
QTEST_MAIN(TestMoviesActions)
#include "tst_moviesactions.moc"
