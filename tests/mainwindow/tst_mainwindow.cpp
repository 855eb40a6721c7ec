// The main window over a fixture catalog: start-up, sidebar rows and counters, the predicate a
// selected row hands to the current view, view switching, scan progress, location actions, the
// Sidekick's requests and a screenshot.
#include "CatalogFixture.h"
#include "ScreenWork.h"
#include "core/File.h"
#include "core/GlobalFilter.h"
#include "core/Movie.h"
#include "core/QRVCommonFilter.h"
#include "core/QRVCommonImages.h"
#include "core/QRVCommonState.h"
#include "mainwindow/QRVAppDelegate.h"
#include "mainwindow/QRVLocationActions.h"
#include "mainwindow/QRVMainFormController.h"
#include "mainwindow/QRVMainSidebar.h"
#include "mainwindow/QRVMainWindowHooks.h"
#include "mainwindow/QRVPopoverMenu.h"
#include "mainwindow/QRVScanProgress.h"
#include "mainwindow/QRVSegmentedControl.h"
#include "mainwindow/QRVSidebarCells.h"
#include "mainwindow/QRVStatusArea.h"
#include "mainwindow/QRVToolbarWindow.h"
#include "mainwindow/QRVTraktCommands.h"
#include "platform/NetworkMonitor.h"
#include "platform/NotificationCenter.h"
#include "platform/OperationQueue.h"
#include "platform/UserDefaults.h"
#include "scanning/MediaReader.h"
#include "scanning/QRVCommonDelete.h"
#include "scanning/QRVScan.h"
#include "store/Context.h"
#include "store/Coordinator.h"
#include "store/FetchRequest.h"
#include "tests/support/ScriptedPresenters.h"
#include "tests/support/StoreFaults.h"
#include "tests/support/TempHome.h"
#include "tests/support/window/MainWindowFakes.h"
#include "tests/support/window/MainWindowFixture.h"
#include "tmdb/QRVCommonTMDb.h"
#include "views/controls/SidekickRequests.h"

#include <sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProgressBar>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <memory>
#include <thread>

Q_DECLARE_METATYPE(QRVScanEnd)

namespace {

// A Trakt manager whose show watchlist update saves `genre` into the catalog from a context of its
// own, as the update saves its rows.
class WatchlistSavingTrakt : public QRVTraktHook {
public:
    explicit WatchlistSavingTrakt(store::Context *context) : m_context(context) {}
    static inline QString genre;
    bool isSyncing() const override { return false; }
    void syncWithTrakt(QWidget *) override {}
    void showTraktInfo(QWidget *) override {}
    void signOutFromTrakt(QWidget *) override {}
    void updateShowWatchlist() override
    {
        store::Context background(store::Context::PrivateQueue, m_context->coordinator());
        background.performAndWait([&background] {
            background.insertNewObject(QStringLiteral("Genre"))->setValue(QStringLiteral("name"), genre);
            background.save();
        });
    }

private:
    store::Context *m_context;
};

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TempHome> m_home;
    std::unique_ptr<testsupport::MainWindowFixture> m_window;
    // The window's parts.
    FakeScan *m_scan = nullptr;
    FakePowerAssertion *m_power = nullptr;
    FakeDockBadge *m_badge = nullptr;
    ScriptedAlertPresenter *m_alerts = nullptr;
    QRVAppDelegate *m_app = nullptr;
    CatalogFixture m_fx;
    QStringList m_usageEvents;
    RecordingSidekick *m_sidekick = nullptr; // made by the window on the first request

    QRVMainFormController *c() const { return m_app->moviesController(); }
    RecordingView *view(int tag) const { return static_cast<RecordingView *>(c()->contentView(tag)); }
    int rowOf(const QString &title) const
    {
        for (int r = 0; r < c()->sidebar()->rowCount(); ++r)
            if (c()->sidebar()->itemAtRow(r)->title == title)
                return r;
        return -1;
    }
    QList<int> checkedViewMenuTags() const
    {
        QList<int> tags;
        for (const QAction *a : m_app->viewMenu()->actions())
            if (a->isChecked())
                tags << a->data().toInt();
        return tags;
    }
    QStringList rowTitles() const
    {
        QStringList out;
        for (int r = 0; r < c()->sidebar()->rowCount(); ++r) {
            const QRVSidebarItem *i = c()->sidebar()->itemAtRow(r);
            out << (i->kind == QRVSidebarItem::MoreLess ? QStringLiteral("<more>")
                    : i->kind == QRVSidebarItem::Rating ? QStringLiteral("*%1").arg(i->stars)
                                                        : i->title);
        }
        return out;
    }

private slots:
    void initTestCase()
    {
        m_home = std::make_unique<testsupport::TempHome>();
        m_window = std::make_unique<testsupport::MainWindowFixture>();
        m_window->fakePowerAndBadge();
        m_scan = &m_window->scan;
        m_power = &*m_window->power;
        m_badge = &*m_window->badge;
        m_alerts = &m_window->alerts;

        auto *d = UserDefaults::standard();
        for (const char *key :
             {"recentlyAddedVisible", "watchlistVisible", "notSyncedVisible", "stereoScopicVisible",
              "hdVideoVisible", "hdAudioVisible", "duplicateFilesVisible", "genresVisible",
              "countriesVisible", "ratingVisible", "countriesShowWithColors"})
            d->setBool(QLatin1String(key), true);
        d->setInteger(QStringLiteral("recentlyAddedDays"), 30);
        testsupport::MainWindowFixture::setVersion(QStringLiteral("1.0.0")); // What's New seen
        d->setInteger(QStringLiteral("selectedTabItem"), 1); // the inspector opens on Cast & Crew

        d->setBool(QStringLiteral("showBanner"), true);
        d->setBool(QStringLiteral("showBannerInGrayscale"), false);
        m_window->hooks.usageEvent = [this](const QString &e) { m_usageEvents << e; };
        m_window->hooks.makeSidekick = [this](store::Context *) {
            auto sidekick = std::make_unique<RecordingSidekick>();
            m_sidekick = sidekick.get();
            return std::unique_ptr<QRVSidekickHook>(std::move(sidekick));
        };
        m_window->hooks.makeTraktManager = [](QRVTraktSyncDelegate *, QWidget *, store::Context *context) {
            return std::unique_ptr<QRVTraktHook>(std::make_unique<WatchlistSavingTrakt>(context));
        };

        m_app = m_window->launch([this](store::Context *ctx) {
            m_fx.build(ctx);
            return true;
        });
        QVERIFY(m_app);
    }

    void cleanupTestCase()
    {
        m_app = nullptr;
        m_window.reset();
    }

    void startUp()
    {
        // Movies shows first; 1 s later "All Files" is selected and its (empty) predicate handed over.
        QCOMPARE(c()->currentViewTag(), 1);
        QTRY_COMPARE(c()->sidebar()->selectedRow(), 1);
        QVERIFY(c()->allFilesNodeSelected());
        QVERIFY(view(1)->filterCalls > 0);
        QVERIFY(view(1)->filter.isNull());
        // The catalog has files and What's New was seen: no dialog opened.
        QTRY_VERIFY(c()->isConnected());
        QCOMPARE(m_scan->addCalls, 0);
        QCOMPARE(c()->connectionStatusText(), QString());
        QVERIFY(m_alerts->shown().isEmpty());
        // The toolbar holds "TV Shows" right after "Movies".
        const QStringList ids = c()->window()->itemIdentifiers();
        QCOMPARE(ids.indexOf(QStringLiteral("TV Shows")), ids.indexOf(QStringLiteral("Movies")) + 1);
        // The View menu ticks the view and the inspector tab shown from the start.
        QCOMPARE(checkedViewMenuTags(), (QList<int>{1, 11}));
    }

    void inspectorTabItemFollowsTheTab_data()
    {
        QTest::addColumn<bool>("fromMenu");
        QTest::addColumn<int>("tab");
        for (const bool fromMenu : {false, true})
            for (int tab : {2, 0, 1, 1})
                QTest::addRow("%s %d", fromMenu ? "menu" : "button", tab) << fromMenu << tab;
    }

    void inspectorTabItemFollowsTheTab()
    {
        QFETCH(bool, fromMenu);
        QFETCH(int, tab);
        if (fromMenu) {
            for (QAction *a : m_app->viewMenu()->actions())
                if (a->data().toInt() == 10 + tab)
                    a->trigger(); // a ticked item triggered again stays ticked
        } else {
            QToolButton *button = nullptr;
            for (QToolButton *b : c()->window()->findChildren<QToolButton *>())
                if (b->objectName().startsWith(QLatin1String("inspector")) && b->property("tag") == tab)
                    button = b;
            QVERIFY(button);
            button->click();
        }
        QCOMPARE(UserDefaults::standard()->integerForKey(QStringLiteral("selectedTabItem")), tab);
        QCOMPARE(checkedViewMenuTags(), (QList<int>{1, 10 + tab}));
    }

    void controlsFollowWhatTheViewOffers()
    {
        // The recording views offer no toolbar actions and no view options: all of it is disabled.
        QRVSegmentedControl *actions = c()->actionsControl();
        QCOMPARE(actions->segmentCount(), 4);
        for (int i = 0; i < 4; ++i)
            QVERIFY(!actions->segment(i)->isEnabled());
        QVERIFY(!c()->offersViewOptions());
        QVERIFY(!c()->offersCatalogRefresh()); // the fake scan has none
    }

    void idleWindowDoesNoWork()
    {
        // Once started, nothing moves on screen while the user does nothing: a window that keeps
        // laying itself out costs a core for nothing.
        const QString work = ScreenWork::settles();
        QVERIFY2(work.isEmpty(), qPrintable(work));
    }

    void sidebarRowsAndCounters()
    {
        QTRY_VERIFY(!c()->sidebar()->isUpdating());
        QCOMPARE(rowTitles(),
                 QStringList({"Filters",      "All Files", "Recently Added", "Watchlist",       "Not Synced",
                              "Stereoscopic", "HD Video",  "HD Audio",       "Duplicate Files", "Locations",
                              "Alpha",        "Beta",      "Genres",         "Drama",           "Comedy",
                              "Countries",    "France",    "United States",  "Rating",          "*9",
                              "*7",           "*0"}));
        auto counter = [this](const QString &title) { return c()->sidebar()->counterAtRow(rowOf(title)); };
        QCOMPARE(counter(QStringLiteral("All Files")), QStringLiteral("5"));
        QCOMPARE(counter(QStringLiteral("Recently Added")), QStringLiteral("3"));
        QCOMPARE(counter(QStringLiteral("Watchlist")), QStringLiteral("2"));
        QCOMPARE(counter(QStringLiteral("HD Video")), QStringLiteral("2"));
        QCOMPARE(counter(QStringLiteral("Duplicate Files")), QStringLiteral("1"));
        QCOMPARE(counter(QStringLiteral("Alpha")), QStringLiteral("3"));
        QCOMPARE(counter(QStringLiteral("Drama")), QStringLiteral("2"));
        QCOMPARE(c()->sidebar()->counterAtRow(rowTitles().indexOf(QStringLiteral("*0"))),
                 QStringLiteral("1"));
        // Every file is unwatched: the badge counts them all.
        QCOMPARE(m_badge->labels.last(), QStringLiteral("5"));
    }

    void countersHiddenAndLimitedSections()
    {
        auto *d = UserDefaults::standard();
        d->setBool(QStringLiteral("hideSidebarCounters"), true);
        d->setBool(QStringLiteral("ratingLimited"), true);
        d->setInteger(QStringLiteral("ratingLimitedNumber"), 2);
        d->setBool(QStringLiteral("hideUnwatchedDockCount"), true);
        c()->sidebar()->update();
        QTRY_VERIFY(!c()->sidebar()->isUpdating());
        QCOMPARE(c()->sidebar()->counterAtRow(rowOf(QStringLiteral("All Files"))), QString());
        QCOMPARE(rowTitles().mid(rowTitles().indexOf(QStringLiteral("Rating"))),
                 QStringList({"Rating", "*9", "*7", "<more>"}));
        QCOMPARE(m_badge->labels.last(), QString());
        c()->sidebar()->showMoreLess(4, true);
        QTRY_COMPARE(rowTitles().mid(rowTitles().indexOf(QStringLiteral("Rating"))),
                     QStringList({"Rating", "*9", "*7", "*0", "<more>"}));
        c()->sidebar()->showMoreLess(4, false);
        d->removeObject(QStringLiteral("hideSidebarCounters"));
        d->removeObject(QStringLiteral("ratingLimited"));
        d->removeObject(QStringLiteral("hideUnwatchedDockCount"));
        QTRY_COMPARE(rowTitles().mid(rowTitles().indexOf(QStringLiteral("Rating"))),
                     QStringList({"Rating", "*9", "*7", "*0"}));
    }

    void selectingARowFiltersTheCurrentView()
    {
        c()->showFiles();
        QCOMPARE(c()->currentViewTag(), 5);
        c()->sidebar()->selectRow(rowOf(QStringLiteral("Drama")));
        QVERIFY(!c()->allFilesNodeSelected());
        QVERIFY(view(5)->filter.toString().contains(QStringLiteral("file_movie.movie_genres")));
        // A view installed later gets the selected row's predicate at once.
        c()->showShows();
        QVERIFY(view(6)->filter.toString().contains(QStringLiteral("movie.movie_genres")));
        QVERIFY(view(6)->seasons.toString().contains(QStringLiteral("movie_genres")));
        QCOMPARE(m_app->viewMenu()->actions().at(1)->isChecked(), true); // "TV Shows", the second item
        c()->showMovies();
    }

    void selectionFollowsItsRowAcrossRebuilds()
    {
        const int beta = rowOf(QStringLiteral("Beta"));
        c()->sidebar()->selectRow(beta);
        const int callsBefore = view(1)->filterCalls;
        // A new location sorted above "Beta" moves its row down by one.
        store::Context *ctx = m_app->managedObjectContext();
        auto *l = ctx->insertNewObject(QStringLiteral("Location"));
        l->setValue(QStringLiteral("id"), QStringLiteral("loc-0"));
        l->setValue(QStringLiteral("name"), QStringLiteral("Aardvark"));
        QVERIFY(ctx->save());
        c()->sidebar()->update();
        QTRY_VERIFY(!c()->sidebar()->isUpdating());
        QCOMPARE(c()->sidebar()->selectedRow(), beta + 1);
        QCOMPARE(c()->sidebar()->itemAtRow(c()->sidebar()->selectedRow())->title, QStringLiteral("Beta"));
        QCOMPARE(view(1)->filterCalls, callsBefore); // same row, same predicate
        // The selected row vanishes: "All Files" is selected and its predicate handed over.
        c()->sidebar()->selectRow(rowOf(QStringLiteral("Aardvark")));
        ctx->deleteObject(l);
        QVERIFY(ctx->save());
        c()->sidebar()->update();
        QTRY_VERIFY(!c()->sidebar()->isUpdating());
        QCOMPARE(c()->sidebar()->selectedRow(), 1);
        QVERIFY(view(1)->filter.isNull());
        QVERIFY(c()->allFilesNodeSelected());
    }

    // A row whose query cannot be read says so: a log line, and a note in the status line.
    void failedRowQueryIsSaid()
    {
        c()->showMovies();
        const QString store = m_app->managedObjectContext()->coordinator()->path();
        QVERIFY(testsupport::renameColumn(store, "File", "videoWidth", "hiddenWidth"));
        const auto mend =
            qScopeGuard([&store] { testsupport::renameColumn(store, "File", "hiddenWidth", "videoWidth"); });
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^Error in filesWithFilePredicate ")));
        c()->sidebar()->selectRow(rowOf(QRVSidebarFilters::HDVideo));
        QCOMPARE(c()->statusText(), QStringLiteral("The catalog could not be filtered by “HD Video”."));
    }

    void searchTextCarriesAcrossViews()
    {
        c()->sidebar()->selectRow(rowOf(QStringLiteral("Alpha")));
        c()->searchTextChanged(QStringLiteral("heat"));
        QCOMPARE(c()->sidebar()->selectedRow(), 1); // typing moves the selection to "All Files"
        QVERIFY(view(1)->search.toString().contains(QStringLiteral("heat")));
        c()->showFiles();
        QVERIFY(view(5)->search.toString().contains(QStringLiteral("heat")));
        c()->showShows();
        QTRY_VERIFY(view(6)->searchModus);
        c()->searchTextChanged(QString());
        QVERIFY(view(6)->search.isNull());
        c()->showMovies();
        QVERIFY(view(1)->search.isNull());
    }

    void panelsAndViewMenu()
    {
        QAction *inspectorItem = m_app->inspectorMenuItem();
        QVERIFY(!c()->inspectorIsHidden());
        m_app->updateViewMenuTitles();
        QCOMPARE(inspectorItem->text(), QStringLiteral("Hide Inspector"));
        c()->showInspector(inspectorItem);
        QTRY_VERIFY(c()->inspectorIsHidden());
        QCOMPARE(inspectorItem->text(), QStringLiteral("Show Inspector"));
        QVERIFY(!m_app->inspectorBarMenuItem()->isVisible());
        for (QAction *a : m_app->viewMenu()->actions())
            if (a->data().toInt() >= 10 && a->data().toInt() <= 13)
                QVERIFY(!a->isVisible());
        c()->showInspector(inspectorItem);
        QTRY_VERIFY(!c()->inspectorIsHidden());
        QCOMPARE(inspectorItem->text(), QStringLiteral("Hide Inspector"));
        QVERIFY(m_app->inspectorBarMenuItem()->isVisible());

        // The inspector's stack view is taller than the window by the view's factor.
        c()->window()->resize(1200, 800);
        c()->showMovies();
        QCOMPARE(c()->stackView()->minimumHeight(), 1250);
        c()->showShows();
        QCOMPARE(c()->stackView()->minimumHeight(), 2050);

        // View-menu tags outside 1...6 switch nothing.
        m_app->switchView(0);
        m_app->switchView(7);
        QCOMPARE(c()->currentViewTag(), 6);
        // The inspector tab tagged 12 from the menu selects tab 2 and checks only item 12.
        c()->handleInspectorMenuSelection(12);
        QCOMPARE(UserDefaults::standard()->integerForKey(QStringLiteral("selectedTabItem")), 2);
        for (QAction *a : m_app->viewMenu()->actions())
            if (a->data().toInt() >= 10 && a->data().toInt() <= 12)
                QCOMPARE(a->isChecked(), a->data().toInt() == 12);
        c()->showMovies();
    }

    void catalogSizeEventName_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("bucket");
        QTest::newRow("1") << 1 << "LessThen_500";
        QTest::newRow("499") << 499 << "LessThen_500";
        QTest::newRow("500") << 500 << "Between_500_and_1000";
        QTest::newRow("999") << 999 << "Between_500_and_1000";
        QTest::newRow("1000") << 1000 << "Between_1000_and_2000";
        QTest::newRow("1999") << 1999 << "Between_1000_and_2000";
        QTest::newRow("2000") << 2000 << "Between_2000_and_3000";
        QTest::newRow("3000") << 3000 << "Between_3000_and_4000";
        QTest::newRow("3999") << 3999 << "Between_3000_and_4000";
        QTest::newRow("4000") << 4000 << "Between_4000_and_5000";
        QTest::newRow("4999") << 4999 << "Between_4000_and_5000";
        QTest::newRow("5000") << 5000 << "MoreThen_4999";
        QTest::newRow("250000") << 250000 << "MoreThen_4999";
    }

    void catalogSizeEventName()
    {
        QFETCH(int, count);
        QFETCH(QString, bucket);
        QCOMPARE(QRVMainFormController::catalogSizeEventName(QStringLiteral("movies"), count),
                 QStringLiteral("movies_") + bucket);
        QCOMPARE(QRVMainFormController::catalogSizeEventName(QStringLiteral("tvShows"), count),
                 QStringLiteral("tvShows_") + bucket);
    }

    // The first non-zero count per view kind is reported once per launch, after the current event.
    void catalogSizeUsageEvents()
    {
        m_usageEvents.clear();
        c()->showMovies(); // 0 items: nothing
        c()->showFiles();
        static_cast<RecordingView *>(c()->currentContentView())->count = 700;
        c()->showFiles(); // another view: nothing
        QCoreApplication::processEvents();
        QCOMPARE(m_usageEvents, QStringList());

        view(1)->count = 1200;
        c()->showMovies();
        QCOMPARE(m_usageEvents, QStringList()); // not yet: on the next turn
        QCoreApplication::processEvents();
        const QStringList movies{QStringLiteral("movies_Between_1000_and_2000"),
                                 QSysInfo::prettyProductName(),
                                 QStringLiteral("primaryLanguage_") + QRVCommon::TMDb::getPrimaryLanguage(),
                                 QStringLiteral("showBanner_1"), QStringLiteral("showBannerInGrayscale_0")};
        QCOMPARE(m_usageEvents, movies);
        view(1)->count = 6000;
        c()->showMovies();
        QCoreApplication::processEvents();
        QCOMPARE(m_usageEvents, movies);

        c()->showShows();
        view(6)->count = 30;
        c()->showShows();
        c()->showShows();
        QCoreApplication::processEvents();
        QCOMPARE(m_usageEvents, movies + QStringList{QStringLiteral("tvShows_LessThen_500")});

        view(1)->count = 0;
        view(6)->count = 0;
        view(5)->count = 0;
        c()->showMovies();
        QCoreApplication::processEvents();
    }

    // A new display scale reaches QRVCommon, redraws the sidebar with its selection kept and
    // refreshes the poster views.
    void displayScaleChange()
    {
        c()->showShows();
        c()->showMovies();
        const int genre = rowOf(QStringLiteral("Drama"));
        QVERIFY(genre > 0);
        c()->sidebar()->selectRow(genre);
        const QString identity = c()->sidebar()->itemAtRow(genre)->identity();
        const QString filter = view(1)->filter.toString();
        QVERIFY(!filter.isEmpty());
        const int moviesRefreshes = view(1)->refreshes, showsRefreshes = view(6)->refreshes;
        QRVCommon::Images::updateDisplayScale(3.0);

        QVERIFY(c()->window()->didChangeBackingProperties);
        c()->window()->didChangeBackingProperties();
        QCOMPARE(QRVCommon::Images::displayScale(), c()->window()->devicePixelRatioF());
        QCOMPARE(view(1)->refreshes, moviesRefreshes + 1);
        QCOMPARE(view(6)->refreshes, showsRefreshes + 1);
        QCOMPARE(c()->sidebar()->selectedRow(), genre);
        QCOMPARE(c()->sidebar()->itemAtRow(c()->sidebar()->selectedRow())->identity(), identity);
        QCOMPARE(view(1)->filter.toString(), filter);
        c()->sidebar()->selectRow(1);
    }

    void statusLine()
    {
        view(1)->count = 1;
        c()->showMovies();
        QCOMPARE(c()->statusText(), QStringLiteral("1 item"));
        view(1)->count = 0;
        c()->showMovies();
        QCOMPARE(c()->statusText(), QStringLiteral("0 items"));
        view(1)->count = 12;
        c()->showMovies();
        QCOMPARE(c()->statusText(), QStringLiteral("12 items"));
    }

    void scanProgress()
    {
        QScopedValueRollback<bool> fail(m_power->fail, false);
        const int updatesBefore = view(1)->updates;
        c()->scanProgress()->locationFileScanStarted();
        QVERIFY(c()->statusArea()->progressShown());
        QVERIFY(QRVCommon::State::scanningIsBusy());
        QCOMPARE(m_power->held.size(), 1);
        QCOMPARE(m_power->lastReason, QStringLiteral("Cinetrove is busy with indexing"));
        c()->scanProgress()->locationFileScanStarted(); // an assertion held stays; no second one
        QCOMPARE(m_power->held.size(), 1);
        c()->scanProgress()->locationScanProgress(QStringLiteral("Scanning location “Alpha”…"));
        c()->scanProgress()->locationScanProgressMaxValue(13);
        for (int v = 1; v <= 13; ++v)
            c()->scanProgress()->locationScanProgressValue(v);
        // A progress value refetches nothing: the views follow the catalog's changes.
        QCOMPARE(view(1)->updates - updatesBefore, 0);
        // While the progress shows, a view's item count leaves the scan's text alone.
        c()->showMovies();
        QCOMPARE(c()->statusText(), QStringLiteral("Scanning location “Alpha”…"));
        c()->scanProgress()->locationScanProgress(QStringLiteral("Completed scanning of location “Alpha”"));
        c()->scanProgress()->locationFileScanCompleted(QRVScanEnd::Completed);
        QVERIFY(!c()->statusArea()->progressShown());
        QVERIFY(!QRVCommon::State::scanningIsBusy());
        QVERIFY(m_power->held.isEmpty());
        QCOMPARE(c()->scanProgress()->assertionID(), 0u);
        QCOMPARE(c()->statusText(), QStringLiteral("Completed scanning of location “Alpha”"));
        // The view shows what the scan saved on the next turn, not seconds later.
        const int updatesAtEnd = view(1)->updates;
        QTRY_VERIFY_WITH_TIMEOUT(view(1)->updates > updatesAtEnd, 500);
    }

    // The sound after a scan says that it completed: never after a cancel or a failed save.
    void soundOnlyAfterACompletedScan_data()
    {
        QTest::addColumn<QRVScanEnd>("end");
        QTest::addColumn<bool>("soundOn");
        QTest::addColumn<int>("played");
        QTest::newRow("completed") << QRVScanEnd::Completed << true << 1;
        QTest::newRow("completed, sound off") << QRVScanEnd::Completed << false << 0;
        QTest::newRow("cancelled") << QRVScanEnd::Cancelled << true << 0;
        QTest::newRow("stopped by a failed save") << QRVScanEnd::Stopped << true << 0;
    }

    void soundOnlyAfterACompletedScan()
    {
        QFETCH(QRVScanEnd, end);
        QFETCH(bool, soundOn);
        QFETCH(int, played);
        FakeSystemSound sound;
        const QString key = QStringLiteral("playSoundAfterScan");
        const bool before = UserDefaults::standard()->boolForKey(key);
        const auto restore = qScopeGuard([&] { UserDefaults::standard()->setBool(key, before); });
        UserDefaults::standard()->setBool(key, soundOn);
        c()->scanProgress()->locationFileScanStarted();
        c()->scanProgress()->locationFileScanCompleted(end);
        QVERIFY(!c()->statusArea()->progressShown());
        QVERIFY(!QRVCommon::State::scanningIsBusy());
        QCOMPARE(sound.played, played);
    }

    // A real scan queue that works for 2.5 s, reporting progress all along, without saving:
    // no view is refetched and the sidebar is not rebuilt.
    void scanProgressWithoutSavesRefetchesNothing()
    {
        c()->showMovies();
        QRVScan scan(m_app->managedObjectContext());
        scan.setDelegate(c()->scanProgress());
        scan.setRegularScan(false);
        scan.setProgressInterval(100);
        QSemaphore release;
        scan.queue()->addOperation([&release] { release.tryAcquire(1, 10000); });
        auto *progress = c()->window()->findChild<QProgressBar *>(QStringLiteral("scanProgressIndicator"));
        auto *outline = c()->window()->findChild<QRVOutlineView *>();
        QVERIFY(progress && outline);
        QTest::qWait(50); // what earlier tests left for the next turns
        QTRY_VERIFY(!c()->sidebar()->isUpdating());
        const int updatesBefore = view(1)->updates;
        QTreeWidgetItem *firstRow = outline->topLevelItem(0);
        c()->scanProgress()->locationFileScanStarted();
        const auto end = qScopeGuard([&] {
            scan.setDelegate(nullptr);
            release.release();
            scan.cancelAndWaitUntilFinished();
            c()->scanProgress()->locationFileScanCompleted(QRVScanEnd::Cancelled);
        });
        scan.scheduleProgressTimer();
        QTRY_COMPARE(progress->maximum(), 1); // the ticks reach the window
        QTest::qWait(2500);
        QCOMPARE(view(1)->updates, updatesBefore);
        QCOMPARE(outline->topLevelItem(0), firstRow);
    }

    // Whatever asks for the sidebar in one turn (a save, the scan's end, a sync's end, a view's
    // request) rebuilds it once on the next turn while the window shows; a hidden window rebuilds
    // it once when it shows again.
    void sidebarRebuildsOncePerChange_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<bool>("hidden");
        for (const char *event : {"save", "scan end", "scan's last save and its end",
                                  "save and a view's request", "sync end", "show watchlist update"})
            for (const bool hidden : {false, true})
                QTest::addRow("%s, window %s", event, hidden ? "hidden" : "shown")
                    << QString::fromLatin1(event) << hidden;
    }

    void sidebarRebuildsOncePerChange()
    {
        QFETCH(QString, event);
        QFETCH(bool, hidden);
        store::Context *ctx = m_app->managedObjectContext();
        c()->showMovies();
        QTest::qWait(50); // what earlier tests left for the next turns
        QTRY_VERIFY(!c()->sidebar()->isUpdating());
        const auto shown = qScopeGuard([this] { c()->showWindow(); });
        if (hidden)
            c()->window()->hide();
        QSignalSpy rebuilds(c()->sidebar()->outlineView()->model(), &QAbstractItemModel::modelReset);

        // A new genre, which the sidebar follows.
        const QString genreName = QStringLiteral("Rebuild %1").arg(QTest::currentDataTag());
        const auto insertGenre = [&genreName](store::Context *in) {
            in->insertNewObject(QStringLiteral("Genre"))->setValue(QStringLiteral("name"), genreName);
            return in->save();
        };
        if (event == QLatin1String("save")) {
            QVERIFY(insertGenre(ctx));
        } else if (event == QLatin1String("scan end")) {
            c()->scanProgress()->locationFileScanStarted();
            c()->scanProgress()->locationFileScanCompleted(QRVScanEnd::Completed);
        } else if (event == QLatin1String("scan's last save and its end")) {
            c()->scanProgress()->locationFileScanStarted();
            // The merge of the scan's last save waits in the queue ahead of the scan's report.
            store::Context background(store::Context::PrivateQueue, ctx->coordinator());
            bool saved = false;
            background.performAndWait([&] { saved = insertGenre(&background); });
            QVERIFY(saved);
            c()->scanProgress()->locationFileScanCompleted(QRVScanEnd::Completed);
        } else if (event == QLatin1String("save and a view's request")) {
            QVERIFY(insertGenre(ctx));
            m_app->refreshSidebarMainForm();
        } else if (event == QLatin1String("sync end")) {
            c()->trakt()->syncCompleted(QRVTraktError(), {});
        } else if (event == QLatin1String("show watchlist update")) {
            WatchlistSavingTrakt::genre = genreName;
            c()->trakt()->updateShowWatchlist();
        }

        if (hidden) {
            QTest::qWait(100);
            QCOMPARE(rebuilds.count(), 0);
            c()->showWindow();
        }
        QTRY_COMPARE(rebuilds.count(), 1);
        QTest::qWait(100); // time for a second rebuild
        QCOMPARE(rebuilds.count(), 1);

        store::FetchRequest genres(QStringLiteral("Genre"));
        genres.predicate = store::Predicate::format(QStringLiteral("name == %@"), {genreName});
        for (store::ManagedObject *genre : ctx->executeFetchRequest(genres))
            ctx->deleteObject(genre);
        QVERIFY(ctx->save());
    }

    void deleteRefusedWhileScanningWithoutAssertion()
    {
        m_power->fail = true; // the inhibitor is not available
        c()->scanProgress()->locationFileScanStarted();
        QCOMPARE(c()->scanProgress()->assertionID(), 0u);
        m_scan->queued = 4;
        c()->sidebar()->selectRow(rowOf(QStringLiteral("Alpha")));
        m_alerts->enqueueAnswer(1000);
        c()->locations()->deleteLocation();
        QTRY_COMPARE(m_alerts->shown().size(), 1);
        QCOMPARE(m_alerts->shown()[0].alert.messageText,
                 QStringLiteral("Deleting locations currently not possible"));
        m_scan->queued = 0;
        c()->scanProgress()->locationFileScanCompleted(QRVScanEnd::Completed);
        m_power->fail = false;
        m_alerts->clear();
        QCOMPARE(rowOf(QStringLiteral("Alpha")) > 0, true);
    }

    void mediaReaderThatCannotWorkIsShownInASheet()
    {
        // The reader's notice (posted from its reading thread) becomes a sheet on the window.
        m_alerts->enqueueAnswer(1000);
        std::thread([] {
            NotificationCenter::defaultCenter()->post(
                QLatin1String(MediaReader::notWorkingNotification), QVariant(),
                {{QStringLiteral("message"), QStringLiteral("The media reader could not be started.")},
                 {QStringLiteral("reason"),
                  QStringLiteral("cinetrove-mediareader was not found beside the program.")}});
        }).join();
        QTRY_COMPARE(m_alerts->shown().size(), 1);
        const Alert alert = m_alerts->shown()[0].alert;
        m_alerts->clear();
        QCOMPARE(alert.messageText, QStringLiteral("The media reader could not be started."));
        QVERIFY(alert.informativeText.startsWith(QStringLiteral("cinetrove-mediareader was not found")));
        QVERIFY(alert.informativeText.contains(QStringLiteral("without technical data")));
    }

    void locationActionsNeedALocation()
    {
        c()->sidebar()->selectRow(rowOf(QStringLiteral("Drama")));
        m_alerts->enqueueAnswer(1000);
        c()->locations()->refreshLocation();
        QTRY_COMPARE(m_alerts->shown().size(), 1);
        QCOMPARE(m_alerts->shown()[0].alert.messageText, QStringLiteral("Please select a location…"));
        QCOMPARE(m_scan->refreshCalls, 0);
        c()->locations()->restoreLocation(); // nothing and no message
        QCOMPARE(m_alerts->shown().size(), 1);
        QVERIFY(!c()->validateMenuItem(3));
        QVERIFY(c()->validateMenuItem(0));
        c()->sidebar()->selectRow(rowOf(QStringLiteral("Beta")));
        QVERIFY(c()->validateMenuItem(3));
        c()->locations()->refreshLocation();
        QCOMPARE(m_scan->refreshCalls, 1);
        // Offline: the lost-network sheet instead of the scan.
        c()->networkUnreachable();
        QCOMPARE(c()->connectionStatusText(), QStringLiteral("No network connection"));
        m_alerts->enqueueAnswer(1000);
        c()->locations()->addLocation();
        QTRY_COMPARE(m_alerts->shown().size(), 2);
        QCOMPARE(m_alerts->shown()[1].alert.messageText, QStringLiteral("No network connection available"));
        QCOMPARE(m_scan->addCalls, 0);
        c()->networkReachable();
        QCOMPARE(c()->connectionStatusText(), QString());
        c()->locations()->handleLocationAction(0);
        QCOMPARE(m_scan->addCalls, 1);
        c()->locations()->handleLocationAction(3); // no such segment: nothing
        QCOMPARE(m_scan->addCalls, 1);
        m_alerts->clear();
    }

    void renameKeepsTheOriginalName()
    {
        c()->sidebar()->selectRow(rowOf(QStringLiteral("Beta")));
        store::ManagedObject *beta = c()->locations()->selectedLocation();
        QVERIFY(beta);
        auto rename = [this](const QString &text) {
            c()->locations()->renameLocation();
            auto *cell = qobject_cast<SidebarTableCellView *>(c()->sidebar()->outlineView()->itemWidget(
                c()->sidebar()->outlineView()->itemAtRow(c()->sidebar()->selectedRow()), 0));
            QVERIFY(cell);
            QVERIFY(!cell->textField()->isReadOnly());
            cell->textField()->setText(text);
            emit cell->textField()->editingFinished();
            QVERIFY(cell->textField()->isReadOnly());
        };
        rename(QStringLiteral("Gamma"));
        QCOMPARE(beta->value(QStringLiteral("name")).toString(), QStringLiteral("Gamma"));
        QCOMPARE(beta->value(QStringLiteral("original_name")).toString(), QStringLiteral("Beta"));
        rename(QStringLiteral("Delta"));
        QCOMPARE(beta->value(QStringLiteral("original_name")).toString(), QStringLiteral("Beta"));
        rename(QStringLiteral("   ")); // a blank name is refused
        QCOMPARE(beta->value(QStringLiteral("name")).toString(), QStringLiteral("Delta"));
        QVERIFY(!m_app->managedObjectContext()->hasChanges());
    }

    // Choosing in the popover sets the global filter and the button's look; reopening and closing
    // without another choice posts nothing.
    void globalFilterPopover()
    {
        int posts = 0;
        QObject counter;
        connect(GlobalFilter::shared(), &GlobalFilter::changed, &counter, [&] { ++posts; });
        QRVFilterButton *button = c()->filterButton();
        auto choose = [&](int upPresses) {
            QTest::mouseClick(button, Qt::LeftButton);
            QRVPopoverMenuViewController *menu = c()->popoverMenuViewController();
            QVERIFY(menu && menu->isShown());
            for (int i = 0; i < upPresses; ++i)
                QTest::keyClick(menu->menuView(), Qt::Key_Up);
            QTest::keyClick(menu->menuView(), Qt::Key_Return);
            QVERIFY(!menu->isShown());
        };
        choose(3); // Watched, Paused, Unwatched
        QTRY_COMPARE(QRVCommon::Filter::globalFilter(), 3);
        QVERIFY(button->isChecked());
        QCOMPARE(button->toolTip(), QStringLiteral("Unwatched Files"));
        QCOMPARE(posts, 1);
        // Reopened and closed with Escape: nothing changes.
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::keyClick(c()->popoverMenuViewController()->menuView(), Qt::Key_Escape);
        QTest::qWait(20);
        QCOMPARE(QRVCommon::Filter::globalFilter(), 3);
        QCOMPARE(posts, 1);
        // A click on the button itself never toggles it.
        QVERIFY(button->isChecked());
        choose(5); // back to "All Files", the top row
        QTRY_COMPARE(QRVCommon::Filter::globalFilter(), 0);
        QVERIFY(!button->isChecked());
        QCOMPARE(button->toolTip(), QStringLiteral("All Files"));
        NotificationCenter::defaultCenter()->removeObserver(this);
    }

    // Closing the popover while no row is selected hands an empty choice: the filter stays.
    void globalFilterPopoverWithoutChoiceKeepsTheFilter()
    {
        QRVFilterButton *button = c()->filterButton();
        QTest::mouseClick(button, Qt::LeftButton);
        QRVPopoverMenuViewController *menu = c()->popoverMenuViewController();
        QVERIFY(menu && menu->isShown());
        QTest::keyClick(menu->menuView(), Qt::Key_Up);
        QTest::keyClick(menu->menuView(), Qt::Key_Return);
        QTRY_COMPARE(QRVCommon::Filter::globalFilter(), 1);
        // The same rows, none of them selected.
        QVariantList rows;
        for (const QVariant &row : QRVMainFormController::globalFilterMenuItems()) {
            QVariantMap item = row.toMap();
            item.remove(QRVPopoverMenuKey::Selected);
            rows << item;
        }
        menu->setMenuItems(rows);
        QVERIFY(menu->selectedMenuItem().isEmpty());
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(menu->isShown());
        QTest::keyClick(menu->menuView(), Qt::Key_Return);
        QVERIFY(!menu->isShown());
        QTest::qWait(20);
        QCOMPARE(QRVCommon::Filter::globalFilter(), 1);
        QVERIFY(button->isChecked());
        menu->setMenuItems(QRVMainFormController::globalFilterMenuItems());
        QTest::mouseClick(button, Qt::LeftButton);
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(menu->menuView(), Qt::Key_Up);
        QTest::keyClick(menu->menuView(), Qt::Key_Return);
        QTRY_COMPARE(QRVCommon::Filter::globalFilter(), 0);
        QVERIFY(!button->isChecked());
    }

    // Play from the actions control asks the view at once, on the GUI thread, which reads its
    // selection there.
    void playRunsOnTheGuiThread()
    {
        auto *v = static_cast<RecordingView *>(c()->currentContentView());
        QVERIFY(v);
        v->playThreads.clear();
        c()->handleActionsAction(3);
        QCOMPARE(v->playThreads, QList<QThread *>{qApp->thread()});
        QTest::qWait(20);
        QCOMPARE(v->playThreads.size(), 1);
    }

    // The window's grab shows what the window shows: the sidebar's selected row in the selection
    // colour and the others not. The grab is left in $CINETROVE_TEST_ARTIFACTS (else the temporary
    // folder) for a person to look at.
    void screenshot()
    {
        c()->sidebar()->selectRow(1);
        c()->window()->resize(1200, 760);
        QTest::qWait(50);
        const QImage shot = c()->window()->grab().toImage();
        QVERIFY(!shot.isNull());
        QCOMPARE(shot.size(), c()->window()->size() * c()->window()->devicePixelRatio());
        QRVOutlineView *outline = c()->sidebar()->outlineView();
        const QColor selection = outline->palette().color(QPalette::Active, QPalette::Highlight);
        const auto near = [&selection](const QColor &c) {
            return qAbs(c.red() - selection.red()) + qAbs(c.green() - selection.green()) +
                       qAbs(c.blue() - selection.blue()) <
                   40;
        };
        // The share of a row's pixels in the selection colour, as the grab shows them.
        const auto selectedShare = [&](int row) {
            const QRect rect = outline->visualItemRect(outline->itemAtRow(row));
            const QPoint topLeft = outline->viewport()->mapTo(c()->window(), rect.topLeft());
            const QRect inShot =
                QRect(topLeft * shot.devicePixelRatio(), rect.size() * shot.devicePixelRatio());
            int hits = 0, all = 0;
            for (int y = inShot.top(); y <= inShot.bottom(); y += 2)
                for (int x = inShot.left(); x <= inShot.right(); x += 2, ++all)
                    hits += near(shot.pixelColor(x, y));
            return all ? double(hits) / all : 0.0;
        };
        QVERIFY2(selectedShare(1) > 0.5, qPrintable(QString::number(selectedShare(1))));
        for (const int other : {2, 3})
            QVERIFY2(selectedShare(other) < 0.05, qPrintable(QString::number(selectedShare(other))));
        QString dir = qEnvironmentVariable("CINETROVE_TEST_ARTIFACTS");
        if (dir.isEmpty())
            dir = QDir::tempPath();
        QDir().mkpath(dir);
        QVERIFY(shot.save(dir + QStringLiteral("/mainwindow.png")));
    }

    // Runs SQL on the store file from another connection (a trigger that makes a save fail).
    bool execInStore(const char *sql)
    {
        sqlite3 *db = nullptr;
        const QByteArray path = m_app->managedObjectContext()->coordinator()->path().toUtf8();
        if (sqlite3_open(path.constData(), &db) != SQLITE_OK)
            return false;
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return rc == SQLITE_OK;
    }

    void failedLocationSavesAreUndoneAndSaid()
    {
        QVERIFY(execInStore("CREATE TRIGGER refuseRename BEFORE UPDATE ON \"Location\" "
                            "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
        QVERIFY(execInStore("CREATE TRIGGER refuseDelete BEFORE DELETE ON \"Location\" "
                            "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
        c()->sidebar()->selectRow(rowOf(QStringLiteral("Alpha")));
        store::ManagedObject *alpha = c()->locations()->selectedLocation();
        QVERIFY(alpha);

        // A rename the store refuses: the old name stays, in the row and in the catalog.
        m_alerts->enqueueButton(QStringLiteral("OK"));
        c()->locations()->renameLocation();
        auto *cell = qobject_cast<SidebarTableCellView *>(c()->sidebar()->outlineView()->itemWidget(
            c()->sidebar()->outlineView()->itemAtRow(c()->sidebar()->selectedRow()), 0));
        QVERIFY(cell);
        cell->textField()->setText(QStringLiteral("Omega"));
        emit cell->textField()->editingFinished();
        QTRY_COMPARE(m_alerts->shown().size(), 1);
        QCOMPARE(m_alerts->shown().last().alert.messageText,
                 QStringLiteral("The location could not be renamed."));
        QCOMPARE(alpha->value(QStringLiteral("name")).toString(), QStringLiteral("Alpha"));
        QCOMPARE(cell->textField()->text(), QStringLiteral("Alpha"));
        QVERIFY(!m_app->managedObjectContext()->hasChanges());

        // A delete the store refuses: the location and its files stay, and the user is told.
        store::FetchRequest files(QStringLiteral("File"));
        const int fileCount = m_app->managedObjectContext()->countForFetchRequest(files);
        m_alerts->enqueueButton(QStringLiteral("Yes"));
        m_alerts->enqueueButton(QStringLiteral("OK"));
        c()->locations()->deleteLocation();
        QTRY_COMPARE_WITH_TIMEOUT(m_alerts->shown().size(), 3, 5000);
        QCOMPARE(m_alerts->shown().last().alert.messageText,
                 QStringLiteral("The location could not be deleted."));
        QVERIFY(rowOf(QStringLiteral("Alpha")) >= 0);
        QCOMPARE(m_app->managedObjectContext()->countForFetchRequest(files), fileCount);

        QVERIFY(execInStore("DROP TRIGGER refuseRename; DROP TRIGGER refuseDelete;"));
        m_alerts->clear();
    }

    void deleteALocation()
    {
        c()->showFiles();
        c()->showMovies();
        c()->showShows();
        c()->showCast();
        QVERIFY(view(1) && view(6) && view(2));
        c()->sidebar()->selectRow(rowOf(QStringLiteral("Alpha")));
        QTest::qWait(50); // what earlier tests left for the next turns
        QTRY_VERIFY(!c()->sidebar()->isUpdating());
        // When the sidebar is rebuilt and when the delete is reported (a second after its saves).
        QElapsedTimer clock;
        clock.start();
        QList<qint64> rebuilds;
        const auto rebuilt = connect(c()->sidebar()->outlineView()->model(), &QAbstractItemModel::modelReset,
                                     this, [&] { rebuilds << clock.elapsed(); });
        const auto stopRecording = qScopeGuard([rebuilt] { disconnect(rebuilt); });
        qint64 reported = -1;
        connect(
            c()->locations(), &QRVLocationActions::locationDeleted, this, [&] { reported = clock.elapsed(); },
            Qt::SingleShotConnection);
        m_alerts->enqueueButton(QStringLiteral("Yes"));
        c()->locations()->deleteLocation();
        QTRY_COMPARE(m_alerts->shown().size(), 1);
        QCOMPARE(m_alerts->shown()[0].alert.messageText,
                 QStringLiteral("Are your sure you want to delete location “Alpha”?"));
        // With the Cast view current and both browsers made, the Movies controller is dropped.
        QTRY_VERIFY(!view(1));
        QVERIFY(view(6));
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(QStringLiteral("Alpha")) < 0, 5000);
        QCOMPARE(c()->sidebar()->selectedRow(), 1);
        // The location's delete dropped the Cast, Crew and Studios views; the current one is made anew.
        QTRY_VERIFY(view(2));
        QVERIFY(view(2)->filter.isNull());
        store::FetchRequest files(QStringLiteral("File"));
        QTRY_COMPARE(m_app->managedObjectContext()->countForFetchRequest(files), 2);
        // The delete's saves rebuilt the sidebar; their report a second later rebuilds nothing more.
        QTRY_VERIFY(reported >= 0);
        QTest::qWait(100);
        QVERIFY(!rebuilds.isEmpty());
        for (const qint64 at : std::as_const(rebuilds))
            QVERIFY2(at < reported - 100,
                     qPrintable(QStringLiteral("rebuilt at %1 ms, reported at %2 ms").arg(at).arg(reported)));
        m_alerts->clear();
    }

    // Deleting a watch-listed, unsynced title takes it out of the Watchlist and Not Synced
    // counters at once: through the file delete and through the title delete of a view.
    void deletesRefreshTheCounters()
    {
        store::Context *ctx = m_app->managedObjectContext();
        auto titled = [ctx](const QString &title) {
            store::FetchRequest request(QStringLiteral("Movie"));
            request.predicate = store::Predicate::format(QStringLiteral("title == %@"), {title});
            const auto rows = ctx->executeFetchRequest(request);
            return rows.size() == 1 ? rows.first() : nullptr;
        };
        store::ManagedObject *amelie = titled(QStringLiteral("Amelie"));
        store::ManagedObject *episode = titled(QStringLiteral("The Night Lands"));
        QVERIFY(amelie && episode);
        for (store::ManagedObject *m : {amelie, episode}) {
            m->setValue(QStringLiteral("trakt_listed_at"), QDateTime::currentDateTimeUtc());
            m->setValue(QStringLiteral("trakt_sync_status"), 11);
        }
        QVERIFY(ctx->save());
        c()->sidebar()->update();
        QTRY_VERIFY(!c()->sidebar()->isUpdating());
        auto counter = [this](const QString &title) { return c()->sidebar()->counterAtRow(rowOf(title)); };
        QCOMPARE(counter(QStringLiteral("Watchlist")), QStringLiteral("2"));
        QCOMPARE(counter(QStringLiteral("Not Synced")), QStringLiteral("2"));

        // The file of a title: the title goes with it.
        store::FetchRequest fileOf(QStringLiteral("File"));
        fileOf.predicate = store::Predicate::format(QStringLiteral("file_movie == %@"),
                                                    {QVariant::fromValue(amelie->objectID())});
        const auto amelieFiles = ctx->executeFetchRequest(fileOf);
        QCOMPARE(amelieFiles.size(), 1);
        m_alerts->enqueueButton(QStringLiteral("Delete"));
        bool deleted = false;
        QRVCommon::Delete::deleteFileFromCatalog(static_cast<File *>(amelieFiles.first()), c()->window(), ctx,
                                                 [&](bool ok, const QString &) { deleted = ok; });
        QTRY_VERIFY(deleted);
        QTRY_COMPARE(counter(QStringLiteral("Watchlist")), QStringLiteral("1"));
        QCOMPARE(counter(QStringLiteral("Not Synced")), QStringLiteral("1"));

        // A title deleted by a view, which then asks for the sidebar as the views do.
        ctx->deleteObject(episode);
        QVERIFY(ctx->save());
        m_app->refreshSidebarMainForm();
        QTRY_COMPARE(counter(QStringLiteral("Watchlist")), QString());
        QCOMPARE(counter(QStringLiteral("Not Synced")), QString());
        m_alerts->clear();
    }

    // A view's request opens the Sidekick on the object, in the tab asked for; a request without an
    // object opens none. Deleting the last file of a title drops the Cast, Crew and Studios views,
    // and the current one is made anew.
    void sidekickRequestsAndTitleDeletes()
    {
        SidekickRequests::request(store::ObjectID(), QStringLiteral("Info"));
        QVERIFY(!m_sidekick);
        store::Context *ctx = m_app->managedObjectContext();
        auto *title = ctx->insert<Movie>();
        title->setTitle(QStringLiteral("Lone Title"));
        auto *file = ctx->insert<File>();
        file->setName(QStringLiteral("lone.mkv"));
        file->setFile_movie(title);
        QVERIFY(ctx->save());

        SidekickRequests::request(title->objectID(), QStringLiteral("Gallery"));
        QVERIFY(m_sidekick);
        QCOMPARE(m_sidekick->shown, QList<store::ObjectID>{title->objectID()});
        QCOMPARE(m_sidekick->contentTypes, QStringList{QStringLiteral("Gallery")});
        QVERIFY(m_sidekick->frame.isVisible());
        QVERIFY(UserDefaults::standard()->boolForKey(QStringLiteral("sidekickInitialized")));
        m_sidekick->frame.hide();

        c()->showCast();
        QVERIFY(view(2));
        const int castViews = RecordingView::made[2];
        m_alerts->enqueueButton(QStringLiteral("Delete"));
        bool deleted = false;
        QRVCommon::Delete::deleteFileFromCatalog(file, c()->window(), ctx,
                                                 [&](bool ok, const QString &) { deleted = ok; });
        QTRY_VERIFY(deleted);
        QTRY_COMPARE(RecordingView::made[2], castViews + 1);
        QVERIFY(view(2));
        c()->showMovies();
        m_alerts->clear();
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
