/*
 * Runs the files view against a real catalog in a temporary home folder. A typical test makes a
 * controller on the catalog's main context, changes its order, filter or selection, and compares
 * rows, menu, inspector or outside effects with what the catalog holds. Row reads are
 * asynchronous, so a test makes its change, waits with fetched() and looks at the rows after that.
 * init() builds the same six files before each run, and the names, sizes and row numbers used in
 * the tests rest on them. The global filter and the user defaults are process-wide, so what one
 * test sets can reach the next.
 */
#include "core/CatalogReader.h"
#include "core/Entities.h"
#include "core/Movie.h"
#include "core/QRVCommonFilter.h"
#include "core/QRVCommonState.h"
#include "desktop/QRVTableColumns.h"
#include "platform/Alert.h"
#include "platform/Bookmark.h"
#include "platform/UserDefaults.h"
#include "store/Context.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/HeldReads.h"
#include "tests/support/InspectorColumn.h"
#include "tests/support/ScriptedPresenters.h"
#include "tests/support/TempHome.h"
#include "tests/support/UrlRecorder.h"
#include "tests/support/catalog/CatalogBuilder.h"
#include "views/controls/QRVDisclosureViewController.h"
#include "views/controls/QRVTextField.h"
#include "views/controls/SidekickRequests.h"
#include "views/files/QRVFileCopy.h"
#include "views/files/QRVFileInspector.h"
#include "views/files/QRVFileTableModel.h"
#include "views/files/QRVFileViewController.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

#include <signal.h>
#include <sys/resource.h>

using namespace store;

using testsupport::UrlRecorder;

// A small catalog: a watched, an unwatched, an in-progress and a watchlisted film, one TV episode,
// and a file without a title.
class TestFilesView : public QObject {
    Q_OBJECT

private slots:
    // Qt Test finds these slots by name: initTestCase() runs once, init() and cleanup() run around
    // each test and each of its data rows, and a slot ending in _data is not a test but fills the
    // table for the slot it is named after. Renaming a test therefore means renaming its _data
    // slot as well.
    void initTestCase();
    void init();
    void cleanup();

    void globalFilterSidebarAndSearchCombine_data();
    void globalFilterSidebarAndSearchCombine();
    void globalFilterChangeRefetchesAtOnce();
    void readsOffTheGuiThread();
    void supersededAnswerIsDropped();
    void orderAndRowsAsTheMainContextReadsThem_data();
    void orderAndRowsAsTheMainContextReadsThem();
    void columnSortsReadNoObject_data();
    void columnSortsReadNoObject();
    void readerKeepsNoMemoryBetweenReads();
    void rowsScrolledPastAreNotKept();
    void sortsByTechnicalColumns_data();
    void sortsByTechnicalColumns();
    void selectedFilesStayThroughASort();
    void scrollStaysWhenARowReadLands_data();
    void scrollStaysWhenARowReadLands();
    void selectionAndMenuFollowTheRows();
    void infoAndGalleryKeysOpenTheFilesTitle();
    void deleteAndTrashWithLocationFolderGone();
    void subtitleRows_data();
    void subtitleRows();
    void inspectorFollowsTheSelection();
    void longValuesWrapOnTheFirstDisplay();
    void newFileShowsFromTheTop();
    void menuItemsFollowTheFilesTitle();
    void longPathsShowTheirFolderAndType_data();
    void longPathsShowTheirFolderAndType();
    void sidekickGetsASavedTitle();
    void copyNamePutsItOnTheClipboard();
    void copyToFolder_data();
    void copyToFolder();
    void copyFailingMidwayLeavesNothing();
    void copyKeepsALongName();
    void tvColumnsShownOnceAndColumnChoiceKept();
    void subtitleMarks_data();
    void subtitleMarks();
    void selectedEpisodeGetsItsImdbId();
    void keysDoNothingWithTwoFiles_data();
    void keysDoNothingWithTwoFiles();
    void everyMenuItemActs();

private:
    Movie *movie(const QString &title, double progress, bool listed = false);
    File *file(const QString &name, Movie *m, qint64 size, qint64 durationMs, qint64 width);
    QStringList listed(const QRVFileViewController &c) const;
    // Files that tie and miss values in the title, TV show, season and episode columns.
    void addTiesAndGaps();
    // The ids of the files `request` reads, ordered then by a column (none below 0) as the table
    // orders rows, from the main context's objects.
    QList<ObjectID> orderedByColumn(const FetchRequest &request, int column, Qt::SortOrder order);
    // Waits until the view shows the answer of its newest read of the rows.
    static bool fetched(const QRVFileViewController &c);
    File *fileNamed(const QString &name);
    // Gives every file a real file (of `size` bytes) in a new folder, their Location's.
    QString placeFilesInFolder(qint64 size = 64);
    void selectFile(QRVFileViewController &c, const QString &name);
    static QStringList entries(const QString &folder);

    // Members are destroyed in reverse order, so the catalog goes before the temporary home in
    // which init() opened it. Keep m_home declared first.
    std::unique_ptr<testsupport::TempHome> m_home;
    testsupport::TestCatalog m_catalog;
    Context *m_ctx = nullptr; // the catalog's main context
};

void TestFilesView::initTestCase()
{
    m_home = std::make_unique<testsupport::TempHome>();
    QVERIFY(m_home->isValid());
    // The connected state is global to the process. The run starts with it off, and
    // keysDoNothingWithTwoFiles() turns it on for its own key press and off again.
    QRVCommon::State::setConnected(false);
}

Movie *TestFilesView::movie(const QString &title, double progress, bool listed)
{
    Movie *m = m_catalog.movie(title);
    // A negative progress means "leave it unset", which is different from storing 0. Callers pass
    // -1 for a title that was not started, such as Amélie, 40 for one in progress and 100 for a
    // watched one.
    if (progress >= 0)
        m->setTrakt_progress(progress);
    if (listed)
        m->setTrakt_listed_at(QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC));
    // The title is returned unsaved; the caller saves the catalog once it has set everything it
    // needs.
    return m;
}

File *TestFilesView::file(const QString &name, Movie *m, qint64 size, qint64 durationMs, qint64 width)
{
    File *f = m_catalog.file(name, m);
    // The default path only gives the file a plausible place; nothing is written to disk here.
    // Tests that need real bytes call placeFilesInFolder(), which replaces the path of each file
    // in the catalog.
    f->setPath(QStringLiteral("/films/") + name);
    f->setSize(size);
    f->setGeneralDuration(durationMs);
    // A width of 0 leaves both dimensions unset, which makes a file without a resolution for the
    // sorting tests. Otherwise the height follows as 16:9 in whole numbers: 1920 gives 1080, 1280
    // gives 720 and 720 gives 405.
    if (width > 0) {
        f->setVideoWidth(width);
        f->setVideoHeight(width * 9 / 16);
    }
    return f;
}

void TestFilesView::init()
{
    // The filter is reset before the catalog opens, so a value left by something else cannot hide
    // rows from the first read of a test.
    QRVCommon::Filter::setGlobalFilter(0);
    // A failed check in init() makes Qt Test skip the test function, so the tests can use m_ctx
    // without checking it for null.
    QVERIFY2(m_catalog.openIn(*m_home), qPrintable(m_catalog.error()));
    m_ctx = m_catalog.context();

    // By name the rows come out as 0 Amelie.mp4, 1 dune.mkv, 2 heat.mkv, 3 loose.mov, 4
    // matrix.avi, 5 night.shift.s01e01.mkv, and several tests select by these numbers. The sizes
    // and durations differ from file to file, so sorting by either gives one possible order.
    // heat.mkv and the episode share the width 1920 to leave one tie.
    file(QStringLiteral("heat.mkv"), movie(QStringLiteral("Heat"), 100), 4000, 10'200'000, 1920);
    file(QStringLiteral("Amelie.mp4"), movie(QStringLiteral("Amélie"), -1), 2000, 7'300'000, 1280);
    file(QStringLiteral("matrix.avi"), movie(QStringLiteral("The Matrix"), 40), 700, 8'100'000, 720);
    file(QStringLiteral("dune.mkv"), movie(QStringLiteral("Dune"), -1, true), 9000, 9'300'000, 3840);
    // An episode is an ordinary title that also has a season and an episode number. With progress
    // 100 it counts as watched, so the watched filter has to find it beside heat.mkv.
    Season *season = m_catalog.season(m_catalog.show(QStringLiteral("Night Shift")), 1, QStringLiteral("s1"));
    Movie *pilot = movie(QStringLiteral("Pilot"), 100);
    pilot->setEpisode_number(1);
    pilot->setMovie_season(season);
    file(QStringLiteral("night.shift.s01e01.mkv"), pilot, 1500, 2'700'000, 1920);
    // The null title makes this the unmatched file. Code that walks the rows must check
    // file_movie() before using it.
    file(QStringLiteral("loose.mov"), nullptr, 100, 0, 0);
    QVERIFY2(m_catalog.save(), qPrintable(m_catalog.error()));
}

void TestFilesView::cleanup()
{
    // cleanup() also runs after a test that failed halfway, so the global filter is put back here
    // and not at the end of the tests that change it.
    QRVCommon::Filter::setGlobalFilter(0);
    // The context belongs to the catalog, so the pointer is dropped before close() can leave it
    // dangling.
    m_ctx = nullptr;
    m_catalog.close();
}

QStringList TestFilesView::listed(const QRVFileViewController &c) const
{
    QStringList names;
    // Goes through the model's own rows from top to bottom, so the result shows the order on
    // screen and not merely which files are present. After a change, call fetched() first, or
    // these are still the old rows.
    for (int row = 0; row < c.model()->rowCount(); ++row)
        names << c.model()->fileAt(row)->name();
    return names;
}

void TestFilesView::addTiesAndGaps()
{
    // A second title called "Heat" beside the one from init(), so title sorts meet two different
    // titles that compare equal.
    Movie *twin = movie(QStringLiteral("Heat"), 100);
    // Size 4000 ties with the first heat.mkv, and the name differs from it only in case. The
    // creation date is set here and on Zulu.mkv alone, so the Created column has two values and
    // otherwise gaps.
    file(QStringLiteral("HEAT.mkv"), twin, 4000, 1, 1920)
        ->setCreated(QDateTime(QDate(2024, 1, 1), QTime(), Qt::UTC));
    // This name is now in the catalog twice, so a test that uses these files has to compare object
    // ids; a list of names could not tell the two apart. Size 700 ties with matrix.avi, and the
    // width 0 leaves the resolution out.
    file(QStringLiteral("heat.mkv"), twin, 700, 2, 0);
    file(QStringLiteral("Zulu.mkv"), nullptr, 2000, 3, 640)
        ->setCreated(QDateTime(QDate(2023, 1, 1), QTime(), Qt::UTC));
    // Equal to Amelie.mp4 but for case, both in the file name and in the title, and with the same
    // size of 2000.
    file(QStringLiteral("amelie.MP4"), movie(QStringLiteral("amélie"), -1), 2000, 4, 1280);
    // Shows equal but for case or an accent, a season without a number, one without a show, an
    // episode without a number, and a title without a title.
    Season *second = m_catalog.season(m_catalog.show(QStringLiteral("night shift")), 2, QStringLiteral("s2"));
    file(QStringLiteral("night.shift.s02e01.mkv"), m_catalog.episode(second, 1, QStringLiteral("pilot")),
         1500, 5, 1920);
    Season *unnumbered =
        m_catalog.season(m_catalog.show(QStringLiteral("Níght Shift")), 1, QStringLiteral("n1"));
    // The season is made with number 1 and then loses it, which gives a row with a show but no
    // season number.
    unnumbered->setNumber(std::nullopt);
    file(QStringLiteral("unnumbered.mkv"), m_catalog.episode(unnumbered, 1, QStringLiteral("Pilot")), 800, 6,
         0);
    // A season without a show, whose one episode has no number either, so the show and episode
    // columns both have to place a missing value for this file.
    Season *showless = m_catalog.season(nullptr, 1, QStringLiteral("x1"));
    Movie *noNumber = m_catalog.episode(showless, 1, QStringLiteral("Dune"));
    noNumber->setEpisode_number(std::nullopt);
    file(QStringLiteral("showless.mkv"), noNumber, 900, 7, 0);
    // The title object exists but its text is empty, a different case from Zulu.mkv, which has no
    // title object. With the six from init() the catalog now holds 14 files; nothing is saved yet,
    // which is left to the caller.
    file(QStringLiteral("untitled.mkv"), movie(QString(), -1), 900, 8, 0);
}

QList<ObjectID> TestFilesView::orderedByColumn(const FetchRequest &request, int column, Qt::SortOrder order)
{
    // This is the reference result: the main context fetches the objects in the request's own
    // order, and the column sort is then applied to them in memory.
    QList<File *> files = m_ctx->fetch<File>(request);
    if (column >= 0)
        std::stable_sort(files.begin(), files.end(), [&](const File *a, const File *b) {
            // Uses the table's own value and comparison functions, so the expected order changes
            // together with the rules for case, accents and gaps. What is tested is that the
            // view's read reaches the same order by its own way.
            const int c = QRVFileTableModel::compareSortValues(QRVFileTableModel::sortValue(a, column),
                                                               QRVFileTableModel::sortValue(b, column));
            // Descending asks for c > 0 and does not reverse an ascending result. With the stable
            // sort, equal files keep the fetch order in both directions: two files of size 4000
            // fetched as A, B stay A, B either way, where a reversal would give B, A.
            return order == Qt::DescendingOrder ? c > 0 : c < 0;
        });
    QList<ObjectID> ids;
    for (const File *f : std::as_const(files))
        ids << f->objectID();
    return ids;
}

bool TestFilesView::fetched(const QRVFileViewController &c)
{
    // Runs the event loop for up to ten seconds, which the answer needs in order to land. The wait
    // ends at once when no read is under way, so it relies on the controller reporting
    // isFetching() as soon as a filter or sort was changed. Call it after the last change of a
    // series, since it waits for the newest read.
    return QTest::qWaitFor([&c] { return !c.isFetching(); }, 10000);
}

void TestFilesView::globalFilterSidebarAndSearchCombine_data()
{
    QTest::addColumn<int>("globalFilter");
    QTest::addColumn<QString>("sidebar");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("expected");

    // An empty sidebar or search text tells the test not to set that predicate at all.
    const QString none;
    QTest::newRow("all") << 0 << none << none
                         << QStringList{"Amelie.mp4", "dune.mkv",   "heat.mkv",
                                        "loose.mov",  "matrix.avi", "night.shift.s01e01.mkv"};
    // The numbers are the global filter's values as these rows show them: 0 lists everything, 1
    // watched, 2 in progress and 4 the watchlist. The value 3, unwatched, is used in
    // globalFilterChangeRefetchesAtOnce().
    QTest::newRow("watched") << 1 << none << none << QStringList{"heat.mkv", "night.shift.s01e01.mkv"};
    QTest::newRow("in progress") << 2 << none << none << QStringList{"matrix.avi"};
    QTest::newRow("watchlist") << 4 << none << none << QStringList{"dune.mkv"};
    // Amelie.mp4 (1280) and dune.mkv (3840) pass the width test too but are not watched, so they
    // would show up here if the sidebar replaced the global filter instead of narrowing it.
    QTest::newRow("watched, sidebar HD") << 1 << QStringLiteral("videoWidth > 1000") << none
                                         << QStringList{"heat.mkv", "night.shift.s01e01.mkv"};
    // Three conditions at once: heat.mkv passes the first two and only the search removes it.
    QTest::newRow("watched, sidebar HD, search")
        << 1 << QStringLiteral("videoWidth > 1000") << QStringLiteral("NIGHT")
        << QStringList{"night.shift.s01e01.mkv"};
    QTest::newRow("all, search folds case and accents")
        << 0 << none << QStringLiteral("amélie") << QStringList{"Amelie.mp4"};
    // heat.mkv matches the search but is not on the watchlist, so the result is empty and the row
    // also covers an empty table.
    QTest::newRow("watchlist, search without hit") << 4 << none << QStringLiteral("heat") << QStringList{};
}

void TestFilesView::globalFilterSidebarAndSearchCombine()
{
    QFETCH(int, globalFilter);
    QFETCH(QString, sidebar);
    QFETCH(QString, search);
    QFETCH(QStringList, expected);

    QRVFileViewController c(m_ctx);
    // The tester follows the model's signals and reports a broken model contract, such as rows
    // changed without notice, as a failure of the running test. It has to exist before the changes
    // it is meant to watch.
    QAbstractItemModelTester tester(c.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    c.setSortDescriptors({{QStringLiteral("name"), true, true}});
    QVERIFY(fetched(c));
    // The filter, sidebar and search are set one after the other without waiting, so up to three
    // reads are asked for in a row. The final wait must end with the answer that combines them.
    QRVCommon::Filter::setGlobalFilter(globalFilter);
    if (!sidebar.isEmpty())
        c.setFilterPredicate(Predicate::format(sidebar));
    if (!search.isEmpty())
        c.setSearchPredicate(Predicate::format(QStringLiteral("name CONTAINS[CD] %@"), {search}));
    QVERIFY(fetched(c));
    QCOMPARE(listed(c), expected);
    // The view selects one file by itself once rows arrive; with no rows there is nothing to
    // select.
    QCOMPARE(c.selectedFiles().size(), expected.isEmpty() ? 0 : 1);
}

void TestFilesView::globalFilterChangeRefetchesAtOnce()
{
    QRVFileViewController c(m_ctx);
    QAbstractItemModelTester tester(c.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    c.setSortDescriptors({{QStringLiteral("name"), true, true}});
    QVERIFY(fetched(c));
    QCOMPARE(c.model()->rowCount(), 6);

    // Unwatched, then back to all: the list follows each change without any other fetch.
    QRVCommon::Filter::setGlobalFilter(3);
    // The filter value and the predicate follow within the same call, before the read is done; the
    // rows come later, which is why fetched() stands between this and the list.
    QCOMPARE(c.currentGlobalFilter(), 3);
    QVERIFY(!c.fetchPredicate().isNull());
    QVERIFY(fetched(c));
    const QStringList unwatched = listed(c);
    QVERIFY(unwatched.contains(QStringLiteral("Amelie.mp4")));
    QVERIFY(!unwatched.contains(QStringLiteral("heat.mkv")));
    QRVCommon::Filter::setGlobalFilter(0);
    // Filter 0 removes the predicate instead of installing one that matches everything.
    QVERIFY(c.fetchPredicate().isNull());
    QVERIFY(fetched(c));
    QCOMPARE(c.model()->rowCount(), 6);

    // A repeated notification with the same filter leaves the rows and selection alone.
    c.filesTableView()->selectRow(2);
    File *selected = c.selectedFiles().value(0);
    // Checked right after the call and without a wait: an unchanged filter must not reset the
    // model, because a reset would drop the selected row 2, heat.mkv.
    QRVCommon::Filter::setGlobalFilter(0);
    QCOMPARE(c.selectedFiles().value(0), selected);

    // A file added to the catalog shows on the next refetch, keeping the selected file.
    file(QStringLiteral("aaa.mkv"), movie(QStringLiteral("Alien"), 100), 1, 1, 640);
    // The save puts the new file into the store, from which the view's reader takes the rows. It
    // is watched, so filter 1 lists it ahead of the two watched files from init().
    QVERIFY2(m_catalog.save(), qPrintable(m_catalog.error()));
    QRVCommon::Filter::setGlobalFilter(1);
    QVERIFY(fetched(c));
    QCOMPARE(listed(c), (QStringList{"aaa.mkv", "heat.mkv", "night.shift.s01e01.mkv"}));
}

// The rows are read on a thread of the view's own: while a read is held there, the GUI thread goes
// on answering and the table keeps the rows it had; the answer shows when the read ends.
void TestFilesView::readsOffTheGuiThread()
{
    QRVFileViewController c(m_ctx);
    QAbstractItemModelTester tester(c.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    c.setSortDescriptors({{QStringLiteral("name"), true, true}});
    QVERIFY(fetched(c));
    // Reads are held from here on. Installed before the first fetched(), it would stop the initial
    // load, and there would be no six rows to keep.
    testsupport::HeldReads held;

    c.setSearchPredicate(Predicate::format(QStringLiteral("name CONTAINS[CD] %@"), {QStringLiteral("heat")}));
    // Returns once the reader has reached the hold, so the checks below run while a read is really
    // in progress and not before it started.
    QVERIFY(held.waitForRead());
    QVERIFY(held.readingThread() != QThread::currentThread());
    QVERIFY(testsupport::HeldReads::guiThreadAnswers());
    QVERIFY(c.isFetching());
    // The six old rows stay until the answer lands; the table is not emptied while it waits.
    QCOMPARE(c.model()->rowCount(), 6);
    held.release();
    QVERIFY(fetched(c));
    QCOMPARE(listed(c), QStringList{"heat.mkv"});
    QCOMPARE(c.selectedFiles().size(), 1);
}

// Two searches in quick succession: the answer of the first, which lands after the second was
// asked for, is never shown; the list shows the last search's rows.
void TestFilesView::supersededAnswerIsDropped()
{
    QRVFileViewController c(m_ctx);
    QAbstractItemModelTester tester(c.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    c.setSortDescriptors({{QStringLiteral("name"), true, true}});
    QVERIFY(fetched(c));
    testsupport::HeldReads held;
    QList<QStringList> shown;
    // Notes what the list holds at the moment each answer is shown. If the heat answer were
    // applied even for an instant, it would leave its own entry here, which the final list alone
    // could not reveal.
    connect(&c, &QRVFileViewController::fetched, &c, [&] { shown << listed(c); });

    const auto search = [](const char *text) {
        return Predicate::format(QStringLiteral("name CONTAINS[CD] %@"), {QString::fromLatin1(text)});
    };
    c.setSearchPredicate(search("heat"));
    QVERIFY(held.waitForRead()); // the first read is under way
    c.setSearchPredicate(search("dune"));
    // Lets two reads go: the one for "heat", already replaced, and the one for "dune" that follows
    // it. Releasing one alone would leave the second held and the wait below would time out.
    held.release(2);
    QVERIFY(fetched(c));
    QCOMPARE(shown, QList<QStringList>{QStringList{"dune.mkv"}});
    // A late answer gets some more turns of the event loop in which to arrive, so that the count
    // of one also holds after the view reports that it is done.
    QTest::qWait(20);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(listed(c), QStringList{"dune.mkv"});
}

void TestFilesView::orderAndRowsAsTheMainContextReadsThem_data()
{
    // keyPath and ascending give the order of the fetch, which decides between equal rows; column
    // and order give the sort of the table on top of it. With column -1 there is no table sort and
    // order is not used.
    QTest::addColumn<QString>("keyPath");
    QTest::addColumn<bool>("ascending");
    QTest::addColumn<QString>("predicate");
    QTest::addColumn<int>("column"); // -1: the fetch order
    QTest::addColumn<int>("order");

    const int none = -1;
    QTest::newRow("name") << "name" << true << QString() << none << 0;
    QTest::newRow("name descending") << "name" << false << QString() << none << 0;
    QTest::newRow("size, ties") << "size" << true << QString() << none << 0;
    // Follows a key path through a relationship, so files without a title have no value to sort
    // by. The predicate leaves out dune.mkv, whose size is 9000.
    QTest::newRow("title through the file's title")
        << "file_movie.title" << true << QStringLiteral("size < 5000") << none << 0;
    QTest::newRow("size column, ties")
        << "name" << true << QString() << int(QRVFileTableModel::SizeColumn) << int(Qt::AscendingOrder);
    QTest::newRow("title column descending")
        << "name" << true << QString() << int(QRVFileTableModel::TitleColumn) << int(Qt::DescendingOrder);
    QTest::newRow("name column, names equal but for case")
        << "size" << true << QString() << int(QRVFileTableModel::NameColumn) << int(Qt::DescendingOrder);
    QTest::newRow("resolution column, some without")
        << "name" << false << QString() << int(QRVFileTableModel::ResolutionColumn)
        << int(Qt::AscendingOrder);
    QTest::newRow("created column, some set")
        << "name" << true << QString() << int(QRVFileTableModel::CreatedColumn) << int(Qt::AscendingOrder);
    // The icon column sorts by the file's type, taken from its name, so many .mkv files tie and
    // the fetch by name orders them.
    QTest::newRow("icon column") << "name" << true << QString() << int(QRVFileTableModel::IconColumn)
                                 << int(Qt::DescendingOrder);
    // No file has a format, so the eight files wider than 700 all tie and must come out in the
    // fetch order, by size descending. A sort that is not stable would show here.
    QTest::newRow("format column, none set")
        << "size" << false << QStringLiteral("videoWidth > 700") << int(QRVFileTableModel::FormatColumn)
        << int(Qt::AscendingOrder);
    QTest::newRow("title column, ties and gaps")
        << "size" << false << QString() << int(QRVFileTableModel::TitleColumn) << int(Qt::AscendingOrder);
    QTest::newRow("show column") << "name" << true << QString() << int(QRVFileTableModel::ShowColumn)
                                 << int(Qt::AscendingOrder);
    QTest::newRow("show column descending")
        << "size" << true << QString() << int(QRVFileTableModel::ShowColumn) << int(Qt::DescendingOrder);
    QTest::newRow("season column") << "name" << false << QString() << int(QRVFileTableModel::SeasonColumn)
                                   << int(Qt::AscendingOrder);
    QTest::newRow("season column descending")
        << "name" << true << QString() << int(QRVFileTableModel::SeasonColumn) << int(Qt::DescendingOrder);
    QTest::newRow("episode column") << "size" << true << QStringLiteral("size < 5000")
                                    << int(QRVFileTableModel::EpisodeColumn) << int(Qt::AscendingOrder);
    QTest::newRow("episode column descending")
        << "name" << true << QString() << int(QRVFileTableModel::EpisodeColumn) << int(Qt::DescendingOrder);
}

// Files with equal names, sizes and titles: the view lists the rows the main context's own fetch
// finds, in the same order, ties included, then ordered by a column as the table orders rows.
void TestFilesView::orderAndRowsAsTheMainContextReadsThem()
{
    QFETCH(QString, keyPath);
    QFETCH(bool, ascending);
    QFETCH(QString, predicate);
    QFETCH(int, column);
    QFETCH(int, order);
    addTiesAndGaps();
    QVERIFY2(m_catalog.save(), qPrintable(m_catalog.error()));

    FetchRequest request(File::entityName());
    const QList<SortDescriptor> sort{{keyPath, ascending, true}};
    request.sortDescriptors = sort;
    if (!predicate.isEmpty())
        request.predicate = Predicate::format(predicate);
    // Worked out before the view exists, so the reference cannot be influenced by anything the
    // controller does to the context.
    const QList<ObjectID> expectedIDs = orderedByColumn(request, column, Qt::SortOrder(order));

    QRVFileViewController c(m_ctx);
    QAbstractItemModelTester tester(c.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Each of the next calls may start a read with the settings so far. Their order does not
    // matter to the result, because fetched() waits for the newest read, which has them all.
    c.setSortDescriptors(sort);
    if (!predicate.isEmpty())
        c.setFilterPredicate(Predicate::format(predicate));
    if (column >= 0)
        c.filesTableView()->sortByColumn(column, Qt::SortOrder(order));
    QVERIFY(fetched(c));
    // Guards the comparison below: two empty or very short lists would match without showing
    // anything about the order.
    QVERIFY(expectedIDs.size() >= 4);
    // Compares ids, because names repeat in this catalog. Two files called heat.mkv swapped in a
    // tie would look the same in a list of names.
    QCOMPARE(c.model()->fileIDs(), expectedIDs);
}

void TestFilesView::columnSortsReadNoObject_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("order");
    // Gives eight rows, each of the four columns in both directions. These are the columns whose
    // values lie beyond the file itself, in its title, season or show.
    for (const auto &[name, column] : {std::pair{"title", QRVFileTableModel::TitleColumn},
                                       std::pair{"show", QRVFileTableModel::ShowColumn},
                                       std::pair{"season", QRVFileTableModel::SeasonColumn},
                                       std::pair{"episode", QRVFileTableModel::EpisodeColumn}}) {
        QTest::addRow("%s", name) << int(column) << int(Qt::AscendingOrder);
        QTest::addRow("%s descending", name) << int(column) << int(Qt::DescendingOrder);
    }
}

// A sort by the title, show, season or episode column reads the order from the store without
// making an object on the reader, in the order the table's sort of the objects gives.
void TestFilesView::columnSortsReadNoObject()
{
    QFETCH(int, column);
    QFETCH(int, order);
    addTiesAndGaps();
    QVERIFY2(m_catalog.save(), qPrintable(m_catalog.error()));
    FetchRequest request(File::entityName());
    request.sortDescriptors = {{QStringLiteral("name"), true, true}};
    // Leaves unsaved changes out of the read. The catalog was saved just before, so the same
    // request gives the same rows when the main context runs it for the comparison below.
    request.includesPendingChanges = false;

    // A context of its own on the same store, so that what is registered in it afterwards can only
    // come from this one read.
    Context reader(Context::PrivateQueue, m_catalog.coordinator());
    QList<ObjectID> ids;
    QString failure;
    // Starts at -1, so the check for 0 also fails if the block below did not run.
    qsizetype registered = -1;
    // A private-queue context may be used only inside its own block. The results are copied into
    // plain locals there and checked outside, because a failing QVERIFY in the lambda would return
    // from the lambda and not from the test.
    reader.performAndWait([&] {
        ids = QRVFileViewController::readFileIDs(reader, request, column, Qt::SortOrder(order), &failure);
        registered = reader.registeredObjects().size();
    });
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // No object at all may be left: the order has to come from values read from the store, not
    // from File objects made in order to be sorted.
    QCOMPARE(registered, 0);
    QCOMPARE(ids, orderedByColumn(request, column, Qt::SortOrder(order)));
}

// The reader lets go of what a read made, and of the memory kept for it, before its answer lands.
void TestFilesView::readerKeepsNoMemoryBetweenReads()
{
    for (int i = 0; i < 3000; ++i)
        file(QStringLiteral("extra %1.mkv").arg(i), nullptr, i, i, 0);
    QVERIFY2(m_catalog.save(), qPrintable(m_catalog.error()));
    // Atomic because the hook runs where the view reads its rows, on the reader's thread, while
    // the test reads the values on the GUI thread. The -1 marks a hook that was not called.
    std::atomic<qint64> held{-1};
    std::atomic<qsizetype> registered{-1};
    CatalogReader::setAfterReadHook([&](const store::Context &reader) {
        held = reader.heldMemory();
        registered = reader.registeredObjects().size();
    });
    // The hook is static and refers to two locals, so it has to be removed on every way out,
    // including a failed check. The controller is declared later and so is destroyed first, then
    // the guard removes the hook, and the two values go last.
    const auto unhook = qScopeGuard([] { CatalogReader::setAfterReadHook(nullptr); });

    QRVFileViewController c(m_ctx);
    // The channels column's order is read from the File objects of the reader.
    c.filesTableView()->sortByColumn(QRVFileTableModel::ChannelsColumn, Qt::AscendingOrder);
    QVERIFY(fetched(c));
    QCOMPARE(c.model()->rowCount(), 3006);
    QCOMPARE(registered.load(), 0);
    // The limit is 262,144, about 87 for each of the 3006 rows, too little for the reader to have
    // kept the objects. The lower bound turns an uncalled hook, still at -1, into a failure.
    QVERIFY2(held.load() >= 0 && held.load() < 256 * 1024, qPrintable(QString::number(held.load())));
}

// A table scrolled from top to bottom keeps in the main context only the file it selects, not one
// File and title for every row it showed; each row shows what the main context holds, its unsaved
// changes at once.
void TestFilesView::rowsScrolledPastAreNotKept()
{
    // Four-digit numbers keep the order by name equal to the order by number. Each file gets its
    // own title, so a table that kept what it showed would hold thousands of objects of both
    // kinds.
    for (int i = 0; i < 3000; ++i)
        file(QStringLiteral("extra %1.mkv").arg(i, 4, 10, QLatin1Char('0')),
             movie(QStringLiteral("Extra %1").arg(i), -1), i, i, 0);
    QVERIFY2(m_catalog.save(), qPrintable(m_catalog.error()));
    // A fresh main context for the view. m_ctx made all these files itself, so a count there would
    // include objects the view did not ask for. It is declared before the controller and therefore
    // outlives it.
    Context main(Context::MainQueue, m_catalog.coordinator());
    QRVFileViewController c(&main);
    QAbstractItemModelTester tester(c.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    c.setSortDescriptors({{QStringLiteral("name"), true, true}});
    QVERIFY(fetched(c));
    QCOMPARE(c.model()->rowCount(), 3006);
    // Counts File and Movie objects registered in the view's context; other entities are not
    // counted.
    const auto registered = [&main] {
        qsizetype files = 0, titles = 0;
        for (ManagedObject *object : main.registeredObjects()) {
            files += dynamic_cast<File *>(object) ? 1 : 0;
            titles += dynamic_cast<Movie *>(object) ? 1 : 0;
        }
        return files + titles;
    };
    // Taken after the first read, when the view has already selected a file. This is the number
    // that scrolling must not raise.
    const qsizetype before = registered();
    QStringList names, titles;
    for (int row = 0; row < c.model()->rowCount(); ++row) {
        // Asking the model for the two cells is what painting a row would do, so this loop stands
        // for scrolling through the whole table.
        names << c.model()->index(row, QRVFileTableModel::NameColumn).data().toString();
        titles << c.model()->index(row, QRVFileTableModel::TitleColumn).data().toString();
        // Happens at rows 0, 500 and so on up to 3000, seven times in all, so that work the model
        // left for a later turn of the event loop gets done.
        if (row % 500 == 0)
            QTest::qWait(0); // the event loop turns as the rows scroll by
    }
    QTest::qWait(0);
    QVERIFY2(registered() <= before, qPrintable(QString::number(registered())));
    QVERIFY(before <= 4); // the selected file and its title
    // The rows showed what the catalog holds.
    QStringList expectedNames, expectedTitles;
    // The expected texts come from m_ctx by object id, independent of the view's context.
    // loose.mov has no title and must show as empty text.
    for (const ObjectID &id : c.model()->fileIDs()) {
        auto *f = static_cast<File *>(m_ctx->existingObjectWithID(id));
        expectedNames << f->name();
        expectedTitles << (f->file_movie() ? f->file_movie()->title() : QString());
    }
    QCOMPARE(names, expectedNames);
    QCOMPARE(titles, expectedTitles);
    // An unsaved change of the main context shows at once.
    const QModelIndex first = c.model()->index(0, QRVFileTableModel::TitleColumn);
    static_cast<File *>(main.existingObjectWithID(c.model()->fileIDs().first()))
        ->file_movie()
        ->setTitle(QStringLiteral("Renamed"));
    // Read straight after the change, without a save or a wait: cells take their text from the
    // main context and not from a copy made when the rows were read. The rollback must show in the
    // same direct way.
    QCOMPARE(first.data().toString(), QStringLiteral("Renamed"));
    main.rollback();
    QCOMPARE(first.data().toString(), expectedTitles.first());
}

void TestFilesView::sortsByTechnicalColumns_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("order");
    QTest::addColumn<QStringList>("expected");

    // From init() the sizes are 100, 700, 1500, 2000, 4000 and 9000, in the order listed.
    QTest::newRow("size ascending") << int(QRVFileTableModel::SizeColumn) << int(Qt::AscendingOrder)
                                    << QStringList{"loose.mov",  "matrix.avi", "night.shift.s01e01.mkv",
                                                   "Amelie.mp4", "heat.mkv",   "dune.mkv"};
    // In milliseconds: 10,200,000, then 9,300,000, 8,100,000, 7,300,000, 2,700,000 and 0 for
    // loose.mov.
    QTest::newRow("duration descending")
        << int(QRVFileTableModel::DurationColumn) << int(Qt::DescendingOrder)
        << QStringList{"heat.mkv", "dune.mkv", "matrix.avi", "Amelie.mp4", "night.shift.s01e01.mkv",
                       "loose.mov"};
    // Files without a resolution come first ascending.
    QTest::newRow("resolution ascending")
        << int(QRVFileTableModel::ResolutionColumn) << int(Qt::AscendingOrder)
        << QStringList{"loose.mov", "matrix.avi", "Amelie.mp4", "heat.mkv", "night.shift.s01e01.mkv",
                       "dune.mkv"};
}

void TestFilesView::sortsByTechnicalColumns()
{
    QFETCH(int, column);
    QFETCH(int, order);
    QFETCH(QStringList, expected);

    QRVFileViewController c(m_ctx);
    QAbstractItemModelTester tester(c.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    c.setSortDescriptors({{QStringLiteral("name"), true, true}});
    QVERIFY(fetched(c));
    c.filesTableView()->selectRow(0);
    // Amelie.mp4, the first by name. Sorted by ascending size it moves to row 3, so a selection
    // kept by row number would end on loose.mov instead.
    File *selected = c.selectedFiles().value(0);
    c.filesTableView()->sortByColumn(column, Qt::SortOrder(order));
    QVERIFY(fetched(c));
    QCOMPARE(listed(c), expected);
    // The selection stays on the same file, and the order holds across a refetch.
    QCOMPARE(c.selectedFiles().value(0), selected);
    c.setSearchPredicate(Predicate());
    QVERIFY(fetched(c));
    QCOMPARE(listed(c), expected);
}

// A sort by a column reads the rows anew: every selected file stays selected, in its new row, and
// no other; the inspector, which shows one file, stays empty.
void TestFilesView::selectedFilesStayThroughASort()
{
    QRVFileViewController c(m_ctx);
    QAbstractItemModelTester tester(c.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    c.setSortDescriptors({{QStringLiteral("name"), true, true}});
    QVERIFY(fetched(c));
    QItemSelectionModel *selection = c.filesTableView()->selectionModel();
    // The view has selected row 0 by itself, so that row is taken out again after these two are
    // added. Working on the selection model keeps what is selected, while selectRow() would
    // replace it.
    for (const QString &name : {QStringLiteral("dune.mkv"), QStringLiteral("matrix.avi")})
        selection->select(c.model()->index(c.model()->rowOf(fileNamed(name)), 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection->select(c.model()->index(0, 0), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    QCOMPARE(c.selectedFiles().size(), 2);
    QVERIFY(c.inspector()->valueText(QStringLiteral("File/Name")).isEmpty());

    // By descending size dune.mkv moves from row 1 to row 0, while matrix.avi keeps row 4. One
    // selected file changes its row and one does not.
    c.filesTableView()->sortByColumn(QRVFileTableModel::SizeColumn, Qt::DescendingOrder);
    QVERIFY(fetched(c));
    QCOMPARE(listed(c).first(), QStringLiteral("dune.mkv"));
    QStringList selected;
    for (const File *f : c.selectedFiles())
        selected << f->name();
    // The order of selectedFiles() is no part of what is tested, so the names are sorted before
    // they are compared.
    selected.sort();
    QCOMPARE(selected, (QStringList{"dune.mkv", "matrix.avi"}));
    QVERIFY(c.inspector()->valueText(QStringLiteral("File/Name")).isEmpty());
}

void TestFilesView::scrollStaysWhenARowReadLands_data()
{
    QTest::addColumn<bool>("sort");
    QTest::newRow("a sort by the Created column") << true;
    QTest::newRow("a file added by a save of another context, as a scan adds one") << false;
}

// The table on screen, scrolled to its right edge, where the Created column and its sort mark
// show, and some rows down, past the selected first row: when the rows read anew land, it stays
// there, and the selected file stays selected.
void TestFilesView::scrollStaysWhenARowReadLands()
{
    QFETCH(bool, sort);
    for (int i = 0; i < 200; ++i)
        file(QStringLiteral("extra %1.mkv").arg(i, 3, 10, QLatin1Char('0')), nullptr, i, i, 0);
    QVERIFY2(m_catalog.save(), qPrintable(m_catalog.error()));
    QRVFileViewController c(m_ctx);
    QAbstractItemModelTester tester(c.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    c.setSortDescriptors({{QStringLiteral("name"), true, true}});
    QVERIFY(fetched(c));
    // Small enough that 206 rows and the columns overflow in both directions. The window must
    // really be shown, since the scroll bars get their range from the layout.
    c.view()->resize(480, 300);
    c.view()->show();
    QVERIFY(QTest::qWaitForWindowExposed(c.view()));
    QTableView *table = c.filesTableView();
    QScrollBar *across = table->horizontalScrollBar();
    QScrollBar *down = table->verticalScrollBar();
    QTRY_VERIFY(across->maximum() > 0 && down->maximum() > 20);
    // Kept as File pointers, so the last check asks for the same object and not merely for a file
    // with the same name.
    const QList<File *> selected = c.selectedFiles();
    QCOMPARE(selected.size(), 1);
    across->setValue(across->maximum());
    down->setValue(down->maximum() / 2);
    const int right = across->value(), scrolledDown = down->value();

    // Made after the first read, so the signal waited for below belongs to the new one.
    QSignalSpy landed(&c, &QRVFileViewController::fetched);
    if (sort) {
        table->sortByColumn(QRVFileTableModel::CreatedColumn, Qt::DescendingOrder);
    } else {
        Context background(Context::PrivateQueue, m_catalog.coordinator());
        bool saved = false;
        background.performAndWait([&] {
            // The file is added through another context, so the main context learns of it from the
            // save alone. The name sorts ahead of dune.mkv, which puts the new row above the
            // visible part, where an insertion would most easily push the view.
            testsupport::CatalogBuilder(&background).file(QStringLiteral("added.mkv"), nullptr);
            saved = background.save();
        });
        QVERIFY(saved);
    }
    QVERIFY(landed.wait(10000));
    QCOMPARE(c.model()->rowCount(), sort ? 206 : 207);
    // Changes of the layout can come after the rows have landed, so the positions are read a
    // little later; a jump that follows the signal would otherwise be missed.
    QTest::qWait(50); // the table's layout after the new rows
    QCOMPARE(across->value(), right);
    QCOMPARE(down->value(), scrolledDown);
    QCOMPARE(c.selectedFiles(), selected);
}

void TestFilesView::selectionAndMenuFollowTheRows()
{
    // The first row's title has an IMDb id, so every item applies to it.
    fileNamed(QStringLiteral("Amelie.mp4"))->file_movie()->setImdb_id(QStringLiteral("tt0211915"));
    QRVFileViewController c(m_ctx);
    c.setSortDescriptors({{QStringLiteral("name"), true, true}});
    QVERIFY(fetched(c));
    const QList<QAction *> actions = c.actionMenu()->actions();
    // Separators count among the 18, which is why the loops skip them. Adding or removing a menu
    // item means changing this number.
    QCOMPARE(actions.size(), 18);
    for (QAction *a : actions)
        QVERIFY2(a->isSeparator() || a->isEnabled(), qPrintable(a->text()));

    // With six files selected no item applies, since the actions work on exactly one file. The
    // same must hold below, where the search leaves no rows and so no selection.
    c.filesTableView()->selectAll();
    QCOMPARE(c.selectedFiles().size(), 6);
    for (QAction *a : actions)
        QVERIFY2(a->isSeparator() || !a->isEnabled(), qPrintable(a->text()));

    c.setSearchPredicate(
        Predicate::format(QStringLiteral("name CONTAINS[CD] %@"), {QStringLiteral("nothing")}));
    QVERIFY(fetched(c));
    QCOMPARE(c.model()->rowCount(), 0);
    QVERIFY(c.selectedFiles().isEmpty());
    for (QAction *a : actions)
        QVERIFY2(a->isSeparator() || !a->isEnabled(), qPrintable(a->text()));
}

// I and G ask the Sidekick for the selected file's title; an unmatched file asks for nothing.
void TestFilesView::infoAndGalleryKeysOpenTheFilesTitle()
{
    QRVFileViewController c(m_ctx);
    c.setSortDescriptors({{QStringLiteral("name"), true, true}});
    QVERIFY(fetched(c));
    QSignalSpy posted(SidekickRequests::shared(), &SidekickRequests::showRequested);
    int matched = -1, unmatched = -1;
    // Keeps the last row of each kind: in the order by name, matched ends as 5, the episode, and
    // unmatched as 3, loose.mov.
    for (int row = 0; row < c.model()->rowCount(); ++row)
        (c.model()->fileAt(row)->file_movie() ? matched : unmatched) = row;
    QVERIFY(matched >= 0);
    c.filesTableView()->selectRow(matched);
    QTest::keyClick(c.filesTableView(), Qt::Key_I);
    QTest::keyClick(c.filesTableView(), Qt::Key_G);
    // Compared without a wait, so the key presses must post their requests within the same call.
    // The arguments are the title's id and the name of the page to open.
    QCOMPARE(posted.size(), 2);
    const store::ObjectID title = c.model()->fileAt(matched)->file_movie()->objectID();
    QCOMPARE(posted.at(0).at(0).value<store::ObjectID>(), title);
    QCOMPARE(posted.at(0).at(1).toString(), QStringLiteral("Info"));
    QCOMPARE(posted.at(1).at(1).toString(), QStringLiteral("Gallery"));
    if (unmatched >= 0) {
        c.filesTableView()->selectRow(unmatched);
        // Pressing the key on a file without a title leaves the count at the 2 from before.
        QTest::keyClick(c.filesTableView(), Qt::Key_I);
        QCOMPARE(posted.size(), 2);
    }
}

// The folder of the files' location vanished: moving one to the Trash fails, says why and keeps
// the row; deleting one from the catalog removes it and the list follows at once.
void TestFilesView::deleteAndTrashWithLocationFolderGone()
{
    // Points the session bus at a socket that does not exist, so no desktop service can take part
    // in the result. The variable stays set for the rest of the process.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    // The confirmation must appear, because the scripted answers below count on it as the first
    // alert.
    UserDefaults::standard()->setBool(QStringLiteral("SuppressTrashConfirmation"), false);
    const QString folder =
        m_home->filePath(QStringLiteral("Gone-%1").arg(QUuid::createUuid().toString(QUuid::Id128)));
    QVERIFY(QDir().mkpath(folder));
    auto *location = m_ctx->insert<Location>();
    location->setId(QStringLiteral("loc-gone"));
    location->setPath(folder);
    // The bookmark is made while the folder still exists; the folder is removed further down,
    // after the save. The catalog then describes a location that was once valid.
    location->setBookmark(Bookmark::create(folder));
    for (File *f : m_ctx->fetch<File>(FetchRequest(File::entityName()))) {
        f->setFile_location(location);
        f->setPath(QUrl::fromLocalFile(folder + QLatin1Char('/') + f->name()).toString());
        QFile data(folder + QLatin1Char('/') + f->name());
        QVERIFY(data.open(QIODevice::WriteOnly));
    }
    StoreError err;
    QVERIFY(m_ctx->save(&err));
    QVERIFY(QDir(folder).removeRecursively());

    // Declared before the controller so that it outlives it; the view becomes a child of this
    // window.
    QWidget window;
    QRVFileViewController c(m_ctx);
    c.view()->setParent(&window);
    int sidebarUpdates = 0;
    c.setSidebarUpdateHandler([&] { ++sidebarUpdates; });
    c.setSortDescriptors({{QStringLiteral("name"), true, true}});
    QVERIFY(fetched(c));
    c.filesTableView()->selectRow(1); // dune.mkv
    QCOMPARE(c.selectedFiles().value(0)->name(), QStringLiteral("dune.mkv"));

    ScriptedAlertPresenter presenter;
    presenter.enqueueAnswer(Alert::FirstButtonReturn); // the confirmation
    presenter.enqueueAnswer(Alert::FirstButtonReturn); // the failure
    c.moveToTrash();
    QTRY_COMPARE(presenter.shown().size(), 2);
    // The sidebar is updated once even though the move failed, so the next count to expect after
    // the deletion is 2.
    QTRY_COMPARE(sidebarUpdates, 1);
    QVERIFY(fetched(c));
    QCOMPARE(c.model()->rowCount(), 6);
    QVERIFY(listed(c).contains(QStringLiteral("dune.mkv")));

    presenter.clear();
    // Row 1 is still dune.mkv, as the failed move kept it. The presenter was cleared, so its count
    // starts at zero for the deletion.
    c.filesTableView()->selectRow(c.model()->rowOf(c.model()->fileAt(1)));
    presenter.enqueueAnswer(Alert::FirstButtonReturn);
    c.deleteFile();
    QTRY_COMPARE(sidebarUpdates, 2);
    QVERIFY(fetched(c));
    // The confirmation alone: deleting from the catalog must not report the missing folder as an
    // error.
    QCOMPARE(presenter.shown().size(), 1);
    QVERIFY(!listed(c).contains(QStringLiteral("dune.mkv")));
    QCOMPARE(c.model()->rowCount(), 5);
    QCOMPARE(m_ctx->countForFetchRequest(FetchRequest(File::entityName())), 5);
    // The selected file is gone, and the view has chosen another one by itself.
    QCOMPARE(c.selectedFiles().size(), 1);
}

void TestFilesView::subtitleRows_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<bool>("onlyPreferred");
    // The list text has the embedded languages before the "|" and the external ones after it, with
    // names in each part separated by " / ". Without a "|" the whole text is embedded.
    QTest::addColumn<QStringList>("expected"); // "language/type"

    QTest::newRow("empty") << QString() << false << QStringList{};
    QTest::newRow("embedded only, sorted, once each") << QStringLiteral("German / English / German") << false
                                                      << QStringList{"English/Embedded", "German/Embedded"};
    // Repeats are removed within a part and not across the two: English is in both and gives one
    // row for each.
    QTest::newRow("embedded and external keep their repeats apart")
        << QStringLiteral("English / French|English") << false
        << QStringList{"English/Embedded", "French/Embedded", "English/External"};
    QTest::newRow("empty names dropped")
        << QStringLiteral(" / French|") << false << QStringList{"French/Embedded"};
    // English and German are the two preferred languages, so French and Italian drop out. German
    // stays twice, once for each part.
    QTest::newRow("only preferred") << QStringLiteral("English / French / German|German / Italian") << true
                                    << QStringList{"English/Embedded", "German/Embedded", "German/External"};
}

void TestFilesView::subtitleRows()
{
    QFETCH(QString, list);
    QFETCH(bool, onlyPreferred);
    QFETCH(QStringList, expected);

    QRVSubtitleSettings settings;
    settings.primaryLanguage = QStringLiteral("English");
    settings.secondaryLanguage = QStringLiteral("German");
    settings.showOnlyPreferredLanguages = onlyPreferred;
    QStringList rows;
    // A static function that needs no view or catalog; the language and type are joined so that
    // one list shows both the rows and their order.
    for (const QRVFileSubtitleRow &r : QRVFileInspector::subtitleRows(list, settings))
        rows << r.language + QLatin1Char('/') + r.type;
    QCOMPARE(rows, expected);
}

// The first display of a file wraps long values (name, folder) to their full height, in the
// main window's inspector column.
void TestFilesView::longValuesWrapOnTheFirstDisplay()
{
    File *heat = fileNamed(QStringLiteral("heat.mkv"));
    QVERIFY(heat);
    heat->setName(QStringLiteral(
        "Heat.1995.Directors.Definitive.Edition.Remastered.From.The.Original.Negative.2160p.mkv"));
    QVERIFY(m_ctx->save());
    // The column is 280 wide, far too narrow for this name on one line, so the section's height
    // depends on the wrapping.
    testsupport::InspectorColumn column(QSize(280, 900));
    QRVFileViewController c(m_ctx);
    c.setSortDescriptors({{QStringLiteral("name"), true, true}});
    QVERIFY(fetched(c));
    c.setStackView(column.stack);
    column.area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&column.area));
    QRVFileInspector *inspector = c.inspector();
    // Selects row after row until the inspector shows the long name. The check after the loop
    // catches the case that no row did.
    for (int row = 0; row < c.filesTableView()->model()->rowCount(); ++row) {
        c.filesTableView()->selectRow(row);
        if (inspector->valueText(QStringLiteral("File/Name")).startsWith(QStringLiteral("Heat.1995")))
            break;
    }
    QVERIFY(inspector->valueText(QStringLiteral("File/Name")).startsWith(QStringLiteral("Heat.1995")));
    auto *section = qobject_cast<QRVDisclosureViewController *>(inspector->sections().at(1));
    QVERIFY(section);
    QCOMPARE(section->title(), QStringLiteral("File"));
    QWidget *content = section->disclosedView();
    // The layout settles over several turns of the event loop, so both comparisons are retried.
    // The height must be the one that fits the actual width, not the width the section had before
    // it was shown.
    QTRY_COMPARE(content->width(), section->width());
    QTRY_COMPARE(section->height(), content->heightForWidth(section->width()) + 26);
    QVERIFY(content->height() >= content->heightForWidth(content->width()));
}

// Another file is read from the top of the inspector, whatever was scrolled before.
void TestFilesView::newFileShowsFromTheTop()
{
    testsupport::InspectorColumn column(QSize(280, 300));
    column.area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&column.area));
    QRVFileViewController c(m_ctx);
    c.setSortDescriptors({{QStringLiteral("name"), true, true}});
    QVERIFY(fetched(c));
    c.setStackView(column.stack);
    QRVFileInspector *inspector = c.inspector();
    selectFile(c, QStringLiteral("heat.mkv"));
    QCOMPARE(inspector->valueText(QStringLiteral("File/Name")), QStringLiteral("heat.mkv"));
    QScrollBar *scroll = column.area.verticalScrollBar();
    // At a height of 300 the sections do not fit, and the range must exceed 100 for the next line
    // to scroll that far without being cut off.
    QTRY_VERIFY(scroll->maximum() > 100);
    scroll->setValue(100);
    selectFile(c, QStringLiteral("heat.mkv")); // the same file keeps its place
    QCOMPARE(scroll->value(), 100);
    selectFile(c, QStringLiteral("dune.mkv"));
    QCOMPARE(inspector->valueText(QStringLiteral("File/Name")), QStringLiteral("dune.mkv"));
    // Read without a wait, so the jump to the top has to happen as part of showing the other file.
    QCOMPARE(scroll->value(), 0);
}

void TestFilesView::inspectorFollowsTheSelection()
{
    for (File *f : m_ctx->fetch<File>(FetchRequest(File::entityName())))
        if (f->name() == QLatin1String("heat.mkv")) {
            f->setGeneralText_Language_List(QStringLiteral("English / French|English"));
            f->setVideoFormat(QStringLiteral("HEVC"));
        }
    QWidget stack;
    auto *layout = new QVBoxLayout(&stack);
    // Stands for a section left in the column by another view; setStackView() has to take it out
    // before it adds its own.
    auto *stale = new QLabel(QStringLiteral("stale"));
    layout->addWidget(stale);

    QRVFileViewController c(m_ctx);
    c.setSortDescriptors({{QStringLiteral("name"), true, true}});
    QVERIFY(fetched(c));
    c.setStackView(&stack);
    QCOMPARE(layout->count(), 6); // the header and five sections; the old section is gone
    QVERIFY(stale->isHidden());

    c.filesTableView()->selectRow(2); // heat.mkv
    QRVFileInspector *inspector = c.inspector();
    QCOMPARE(inspector->valueText(QStringLiteral("File/Name")), QStringLiteral("heat.mkv"));
    QCOMPARE(inspector->valueText(QStringLiteral("Video/Resolution")), QStringLiteral("1920 × 1080"));
    QCOMPARE(inspector->valueText(QStringLiteral("Video/Format")), QStringLiteral("HEVC"));
    // 10,200,000 ms are 10,200 seconds, or 170 minutes. The height of 1080 above comes from
    // file(), which takes 9/16 of 1920.
    QCOMPARE(inspector->valueText(QStringLiteral("General/Duration")), QStringLiteral("2:50:00"));
    // English and French embedded plus English external make three entries.
    QCOMPARE(inspector->subtitleList()->count(), 3);

    // Two files selected: the sections and the subtitle list empty.
    c.filesTableView()->selectAll();
    QVERIFY(inspector->valueText(QStringLiteral("File/Name")).isEmpty());
    QCOMPARE(inspector->subtitleList()->count(), 0);
    // The label was hidden and taken out of the layout but still exists, so the test deletes it.
    // Deleting a child widget also removes it from its parent, so the stack will not delete it
    // again.
    delete stale;
}

File *TestFilesView::fileNamed(const QString &name)
{
    // Looks through all files of the main context and returns the first with exactly this name, or
    // null. With the files of addTiesAndGaps() some names are not unique, so there it could return
    // either one.
    for (File *f : m_ctx->fetch<File>(FetchRequest(File::entityName())))
        if (f->name() == name)
            return f;
    return nullptr;
}

QString TestFilesView::placeFilesInFolder(qint64 size)
{
    // The random part gives each call a folder of its own, so leftovers of an earlier test cannot
    // be there. An empty result means that a step failed; callers check for it first.
    const QString folder =
        m_home->filePath(QStringLiteral("Films-%1").arg(QUuid::createUuid().toString(QUuid::Id128)));
    if (!QDir().mkpath(folder))
        return QString();
    auto *location = m_ctx->insert<Location>();
    location->setId(QUuid::createUuid().toString(QUuid::WithoutBraces));
    location->setPath(folder);
    location->setBookmark(Bookmark::create(folder));
    QByteArray data(size, Qt::Uninitialized);
    // The bytes run 3, 10, 17 and so on. Since 7 is odd, a block of 256 holds each value once, so
    // a copy with a part missing or shifted differs from the original, which a file of equal bytes
    // would not show.
    for (qint64 i = 0; i < size; ++i)
        data[i] = char(i * 7 + 3);
    for (File *f : m_ctx->fetch<File>(FetchRequest(File::entityName()))) {
        f->setFile_location(location);
        f->setPath(QUrl::fromLocalFile(folder + QLatin1Char('/') + f->name()).toString());
        QFile out(folder + QLatin1Char('/') + f->name());
        if (!out.open(QIODevice::WriteOnly) || out.write(data) != size)
            return QString();
    }
    StoreError err;
    // Saves the whole context, including changes the caller made before the call.
    return m_ctx->save(&err) ? folder : QString();
}

void TestFilesView::selectFile(QRVFileViewController &c, const QString &name)
{
    // An unknown name selects nothing and leaves the selection as it was. Callers that depend on
    // the file compare the selected name or what the inspector shows.
    for (int row = 0; row < c.model()->rowCount(); ++row)
        if (c.model()->fileAt(row)->name() == name)
            c.filesTableView()->selectRow(row);
}

QStringList TestFilesView::entries(const QString &folder)
{
    // Hidden entries are included on purpose: a temporary file left by a copy may have a name that
    // starts with a dot. Sorting by name makes two listings comparable.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// The items that need a title follow the selected file's title; IMDb also needs its id.
void TestFilesView::menuItemsFollowTheFilesTitle()
{
    fileNamed(QStringLiteral("heat.mkv"))->file_movie()->setImdb_id(QStringLiteral("tt0113277"));
    QRVFileViewController c(m_ctx);
    c.setSortDescriptors({{QStringLiteral("name"), true, true}});
    QVERIFY(fetched(c));
    // Finds an item by its visible text. An unknown text counts as disabled and leaves a warning
    // with its name in the log.
    auto enabled = [&c](const QString &text) {
        for (QAction *a : c.actionMenu()->actions())
            if (a->text() == text)
                return a->isEnabled();
        qWarning() << "no item" << text;
        return false;
    };
    const QStringList fileItems{"Play",          "Open With",       "Show in Folder", "File Info",
                                "Copy Name",     "Copy to Folder…", "Match…",         "Delete from Catalog…",
                                "Move to Trash…"};
    const QStringList titleItems{"Info", "Gallery", "Find in iTunes Store"};

    selectFile(c, QStringLiteral("heat.mkv"));
    // heat.mkv has a title and an IMDb id, so all 13 items must be enabled. This also shows that
    // the texts exist, so the checks for disabled items further down cannot be met by a misspelt
    // one.
    for (const QString &item : fileItems + titleItems + QStringList{"Show on IMDb"})
        QVERIFY2(enabled(item), qPrintable(item));
    // The Open With submenu lists what opens the file's type (filled on a later turn).
    QMenu *openWith = c.actionMenu()->findChild<QMenu *>(QStringLiteral("playMovieWithMenu"));
    QVERIFY(openWith);
    QTRY_VERIFY(!openWith->actions().isEmpty());
    selectFile(c, QStringLiteral("dune.mkv")); // a title without IMDb id
    QVERIFY(enabled(QStringLiteral("Info")));
    QVERIFY(!enabled(QStringLiteral("Show on IMDb")));
    selectFile(c, QStringLiteral("loose.mov")); // no title
    for (const QString &item : fileItems)
        QVERIFY2(enabled(item), qPrintable(item));
    for (const QString &item : titleItems + QStringList{"Show on IMDb"})
        QVERIFY2(!enabled(item), qPrintable(item));
}

void TestFilesView::longPathsShowTheirFolderAndType_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    const QString films = QStringLiteral("/media/Films ");
    // As long as a restored catalog's path may be, its file URL 65,536 characters.
    QTest::newRow("longest folder stored")
        << films + QString(65529 - films.size() - 11, u'f') << QStringLiteral("File 0.mkv");
    // Longer than a restore accepts (a damaged catalog), its last "/" the 65,536th character.
    QTest::newRow("folder of 65,535 characters")
        << films + QString(65535 - films.size(), u'f') << QStringLiteral("File 0.mkv");
    QTest::newRow("name of 40,004 characters")
        << QStringLiteral("/media/Films") << QString(40000, u'n') + QStringLiteral(".mkv");
}

// A file whose folder or name is longer than QFileInfo reads right: the inspector shows its folder,
// Open With offers the applications for its type, and the type column sorts by its type.
void TestFilesView::longPathsShowTheirFolderAndType()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    File *f = file(name, nullptr, 100, 0, 0);
    // Replaces the path that file() set. No such file exists on disk, so the folder and type have
    // to come from the text of the path and the name.
    f->setPath(QStringLiteral("file://") + folder + QLatin1Char('/') + name);
    QVERIFY2(m_catalog.save(), qPrintable(m_catalog.error()));
    QCOMPARE(QRVFileTableModel::sortValue(f, QRVFileTableModel::IconColumn).toString(),
             QStringLiteral("mkv"));
    // The same value worked out from the stored name, without a File object. Both functions have
    // to agree, or the order read from the store would differ from the order of the objects.
    QCOMPARE(QRVFileTableModel::sortValueOfStored(QRVFileTableModel::IconColumn, {name}).toString(),
             QStringLiteral("mkv"));

    QRVFileViewController c(m_ctx);
    c.setSortDescriptors({{QStringLiteral("name"), true, true}});
    QVERIFY(fetched(c));
    selectFile(c, name);
    // The field may show a very long text in a shortened form, so the expected value goes through
    // the same function as the shown one.
    QCOMPARE(c.inspector()->valueText(QStringLiteral("File/Name")),
             QRVTextField::shownText(name, QRVTextField::NameLines));
    QCOMPARE(c.inspector()->valueText(QStringLiteral("File/Folder")),
             QRVTextField::shownText(folder, QRVTextField::NameLines));
    QMenu *openWith = c.actionMenu()->findChild<QMenu *>(QStringLiteral("playMovieWithMenu"));
    QVERIFY(openWith);
    // The submenu keeps the type it was made for in this property, so the test does not depend on
    // which applications are installed.
    QCOMPARE(openWith->property("extension").toString(), QStringLiteral("mkv"));
}

// A title made moments ago is saved before the Sidekick is asked for it, so it gets a lasting id.
void TestFilesView::sidekickGetsASavedTitle()
{
    QRVFileViewController c(m_ctx);
    c.setSortDescriptors({{QStringLiteral("name"), true, true}});
    QVERIFY(fetched(c));
    selectFile(c, QStringLiteral("loose.mov"));
    Movie *fresh = movie(QStringLiteral("Loose"), -1);
    // Changes the selected file's title behind the view's back. The gallery must therefore look up
    // the title when asked and not use what it knew at the time of the selection.
    c.selectedFiles().value(0)->setFile_movie(fresh);
    QVERIFY(fresh->objectID().isTemporaryID());
    QSignalSpy posted(SidekickRequests::shared(), &SidekickRequests::showRequested);
    c.openGallery();
    QCOMPARE(posted.size(), 1);
    const auto id = posted.first().at(0).value<store::ObjectID>();
    QVERIFY(!id.isTemporaryID());
    // The save replaces the temporary id in the object itself, so the posted id has to equal the
    // one the title has now. A receiver in another context could not find a title by a temporary
    // id.
    QCOMPARE(id, fresh->objectID());
    // The save covers the whole context, including the file's new link to the title.
    QVERIFY(!m_ctx->hasChanges());
}

void TestFilesView::copyNamePutsItOnTheClipboard()
{
    QRVFileViewController c(m_ctx);
    c.setSortDescriptors({{QStringLiteral("name"), true, true}});
    QVERIFY(fetched(c));
    selectFile(c, QStringLiteral("night.shift.s01e01.mkv"));
    c.copyFilename();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("night.shift.s01e01.mkv"));
    // Two files: nothing is copied.
    QGuiApplication::clipboard()->clear();
    c.filesTableView()->selectAll();
    c.copyFilename();
    QVERIFY(QGuiApplication::clipboard()->text().isEmpty());
}

// A copy succeeds into an empty folder; into the file's own folder, a folder removed meanwhile or
// from a file that vanished it fails with a sheet saying why and leaves the folder as it was.
void TestFilesView::copyToFolder_data()
{
    QTest::addColumn<QString>("target"); // "other", "same", "removed", "cancelled"
    QTest::addColumn<bool>("sourceVanished");
    // The reason steers the test as well: it decides whether an answer for an alert is queued and
    // which checks follow. The texts use the typographic apostrophe and have to match it exactly.
    QTest::addColumn<QString>("reason"); // a part of the sheet's informative text; empty: success

    QTest::newRow("into another folder") << "other" << false << QString();
    QTest::newRow("into the file's own folder") << "same" << false << QStringLiteral("already exists");
    QTest::newRow("into a removed folder") << "removed" << false << QStringLiteral("doesn\u2019t exist");
    QTest::newRow("of a vanished file") << "other" << true << QStringLiteral("doesn\u2019t exist");
    QTest::newRow("cancelled") << "cancelled" << false << QString();
}

void TestFilesView::copyToFolder()
{
    QFETCH(QString, target);
    QFETCH(bool, sourceVanished);
    QFETCH(QString, reason);

    const QString folder = placeFilesInFolder(300'000);
    QVERIFY(!folder.isEmpty());
    const QString other =
        m_home->filePath(QStringLiteral("Copies-%1").arg(QUuid::createUuid().toString(QUuid::Id128)));
    QVERIFY(QDir().mkpath(other));
    QString chosen = target == QLatin1String("same") ? folder : other;
    if (target == QLatin1String("removed")) {
        // A folder below the existing one that was never made, which stands for one removed after
        // it was chosen.
        chosen = other + QStringLiteral("/gone");
    }
    // Listed and read before the source is deleted, so the later checks have the original state to
    // compare with.
    const QStringList folderBefore = entries(folder);
    QFile original(folder + QStringLiteral("/heat.mkv"));
    QVERIFY(original.open(QIODevice::ReadOnly));
    const QByteArray data = original.readAll();
    original.close();
    if (sourceVanished)
        QVERIFY(QFile::remove(original.fileName()));

    QWidget window;
    QRVFileViewController c(m_ctx);
    c.view()->setParent(&window);
    c.setSortDescriptors({{QStringLiteral("name"), true, true}});
    QVERIFY(fetched(c));
    selectFile(c, QStringLiteral("heat.mkv"));
    ScriptedFileDialogPresenter dialogs;
    ScriptedAlertPresenter alerts;
    // An empty answer stands for a dialog that was cancelled.
    dialogs.enqueueOpenAnswer(target == QLatin1String("cancelled") ? QStringList{} : QStringList{chosen});
    if (!reason.isEmpty())
        alerts.enqueueAnswer(Alert::FirstButtonReturn);
    c.copyToFolder();
    QTRY_COMPARE(dialogs.openShown().size(), 1);
    const OpenPanelOptions shown = dialogs.openShown().first();
    QCOMPARE(shown.prompt, QStringLiteral("Copy file"));
    QVERIFY(shown.canChooseDirectories && !shown.canChooseFiles && !shown.allowsMultipleSelection);
    // The number of running copies is also 0 before a copy has begun. This turn of the event loop
    // lets it begin, so that the wait below is for its end.
    QTest::qWait(0);
    QTRY_COMPARE(c.runningCopies(), 0);

    if (reason.isEmpty()) {
        QCOMPARE(alerts.shown().size(), 0);
        if (target == QLatin1String("cancelled")) {
            QVERIFY(entries(other).isEmpty());
        } else {
            QCOMPARE(entries(other), QStringList{QStringLiteral("heat.mkv")});
            QFile copy(other + QStringLiteral("/heat.mkv"));
            QVERIFY(copy.open(QIODevice::ReadOnly));
            QCOMPARE(copy.readAll(), data);
        }
    } else {
        QCOMPARE(alerts.shown().size(), 1);
        const Alert alert = alerts.shown().first().alert;
        QCOMPARE(alert.style, Alert::Style::Critical);
        QVERIFY2(alert.messageText.contains(QStringLiteral("heat.mkv")), qPrintable(alert.messageText));
        QVERIFY2(alert.informativeText.contains(reason), qPrintable(alert.informativeText));
        QVERIFY(entries(other).isEmpty());
    }
    // The file's own folder is never touched (no partial or hidden file is left).
    QStringList expectedFolder = folderBefore;
    if (sourceVanished)
        expectedFolder.removeAll(QStringLiteral("heat.mkv"));
    QCOMPARE(entries(folder), expectedFolder);
    // Copying a file onto itself could truncate it, so its content is compared too and not just
    // its name.
    if (target == QLatin1String("same")) {
        QFile kept(folder + QStringLiteral("/heat.mkv"));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), data);
    }
}

// The disk fills up while the copy is written: the sheet says why, and the folder holds neither
// a truncated file under the file's name nor the temporary file.
void TestFilesView::copyFailingMidwayLeavesNothing()
{
    // Each file is 3 MiB, twice the limit set below. They are written before the limit applies,
    // since it would stop these writes as well.
    const QString folder = placeFilesInFolder(3 * 1024 * 1024);
    QVERIFY(!folder.isEmpty());
    const QString target =
        m_home->filePath(QStringLiteral("Full-%1").arg(QUuid::createUuid().toString(QUuid::Id128)));
    QVERIFY(QDir().mkpath(target));

    QWidget window;
    QRVFileViewController c(m_ctx);
    c.view()->setParent(&window);
    c.setSortDescriptors({{QStringLiteral("name"), true, true}});
    QVERIFY(fetched(c));
    selectFile(c, QStringLiteral("dune.mkv"));
    ScriptedFileDialogPresenter dialogs;
    ScriptedAlertPresenter alerts;
    dialogs.enqueueOpenAnswer({target});
    alerts.enqueueAnswer(Alert::FirstButtonReturn);

    // No file of this process may grow past 1.5 MiB for now: the second megabyte fails to write.
    struct rlimit before {};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &before), 0);
    // The default action of this signal ends the process. Ignored, it makes the write fail with an
    // error that the copy can report, so it has to be set before the limit is lowered.
    auto *previousHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = before;
    // Lowers the soft limit alone. Without privileges a lowered hard limit could not be raised
    // again, and the rest of the run would keep it.
    limited.rlim_cur = 1536 * 1024;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
    c.copyToFolder();
    QTRY_COMPARE(alerts.shown().size(), 1);
    // Put back as soon as the alert is there, and before the signal handler, so there is no moment
    // with the limit in force and the signal deadly again.
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, previousHandler);

    QTRY_COMPARE(c.runningCopies(), 0);
    const Alert alert = alerts.shown().first().alert;
    QVERIFY2(alert.messageText.contains(QStringLiteral("dune.mkv")), qPrintable(alert.messageText));
    QVERIFY2(alert.informativeText.contains(QStringLiteral("could not be written")),
             qPrintable(alert.informativeText));
    QCOMPARE(entries(target), QStringList());

    // A cancelled copy (the view went away meanwhile) leaves nothing either.
    const auto cancelled = std::make_shared<std::atomic_bool>(true);
    QVERIFY(!QRVFileCopy::copyFileToFolder(folder + QStringLiteral("/dune.mkv"), target,
                                           QStringLiteral("dune.mkv"), QByteArray(), cancelled)
                 .ok);
    QCOMPARE(entries(target), QStringList());

    // The same copy without the limit succeeds.
    QCOMPARE(QRVFileCopy::copyFileToFolder(folder + QStringLiteral("/dune.mkv"), target,
                                           QStringLiteral("dune.mkv"))
                 .ok,
             true);
    QCOMPARE(QFileInfo(target + QStringLiteral("/dune.mkv")).size(), 3 * 1024 * 1024);
}

// A name close to the file system's limit of 255 bytes still copies (its temporary name is shorter).
void TestFilesView::copyKeepsALongName()
{
    // The character takes three bytes in UTF-8, so 83 of them are 249 and ".mkv" makes 253. A
    // temporary name that added more than two bytes to it would pass the limit and the copy could
    // not even start.
    const QString name = QString(83, QChar(0x6620)) + QStringLiteral(".mkv"); // 253 bytes in UTF-8
    QCOMPARE(name.toUtf8().size(), 253);
    const QString from =
        m_home->filePath(QStringLiteral("Long-%1").arg(QUuid::createUuid().toString(QUuid::Id128)));
    const QString to = from + QStringLiteral("-copy");
    QVERIFY(QDir().mkpath(from) && QDir().mkpath(to));
    QFile source(from + QLatin1Char('/') + name);
    QVERIFY(source.open(QIODevice::WriteOnly));
    source.write(QByteArray(1000, 'x'));
    source.close();
    const QRVFileCopy::Result result = QRVFileCopy::copyFileToFolder(source.fileName(), to, name);
    QVERIFY2(result.ok, qPrintable(result.information));
    QCOMPARE(entries(to), QStringList{name});
    QCOMPARE(QFileInfo(to + QLatin1Char('/') + name).size(), 1000);
}

// The first creation shows the TV columns and records it; later ones keep what the user chose.
void TestFilesView::tvColumnsShownOnceAndColumnChoiceKept()
{
    auto *defaults = UserDefaults::standard();
    // Removing both keys gives the state of a first start. The defaults outlive a single test, so
    // an earlier controller may have written them.
    defaults->removeObject(QStringLiteral("filesViewInitializedForTVShows"));
    defaults->removeObject(QStringLiteral("filesViewHiddenColumns"));
    // The show, season and episode columns lie next to each other from this index on, which is why
    // the loops go up to first + 3.
    const int first = QRVFileTableModel::FirstTVColumn;
    {
        QRVFileViewController c(m_ctx);
        for (int col = first; col < first + 3; ++col)
            QVERIFY(!c.filesTableView()->isColumnHidden(col));
        QVERIFY(defaults->boolForKey(QStringLiteral("filesViewInitializedForTVShows")));
        QCOMPARE(c.model()->headerData(QRVFileTableModel::ChannelsColumn, Qt::Horizontal,
                                       QRVCommon::TableColumns::ColumnIdentifierRole),
                 QVariant(QStringLiteral("channels")));
        // Positions on screen, not column numbers: both columns must stand far enough to the left
        // to be noticed without scrolling to the end.
        QVERIFY(c.filesTableView()->horizontalHeader()->visualIndex(QRVFileTableModel::ChannelsColumn) <= 10);
        QVERIFY(c.filesTableView()->horizontalHeader()->visualIndex(QRVFileTableModel::DurationColumn) <= 7);
        // The user hides the season column and the subtitles column.
        c.filesTableView()->setColumnHidden(first + 1, true);
        c.filesTableView()->setColumnHidden(QRVFileTableModel::SubtitlesColumn, true);
    }
    {
        // The first controller ended with its block, so this one can know the hidden columns from
        // the stored defaults alone.
        QRVFileViewController c(m_ctx);
        QVERIFY(!c.filesTableView()->isColumnHidden(first));
        QVERIFY(c.filesTableView()->isColumnHidden(first + 1));
        QVERIFY(!c.filesTableView()->isColumnHidden(first + 2));
        QVERIFY(c.filesTableView()->isColumnHidden(QRVFileTableModel::SubtitlesColumn));
        QVERIFY(!c.filesTableView()->isColumnHidden(QRVFileTableModel::NameColumn));
        c.filesTableView()->setColumnHidden(QRVFileTableModel::SubtitlesColumn, false);
    }
    // Once recorded, the TV columns are not shown again for the user.
    defaults->setString(QStringLiteral("filesViewHiddenColumns"), QStringLiteral("show,season,episode"));
    QRVFileViewController c(m_ctx);
    for (int col = first; col < first + 3; ++col)
        QVERIFY(c.filesTableView()->isColumnHidden(col));
}

void TestFilesView::subtitleMarks_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("secondary");
    QTest::addColumn<QString>("expected");

    QTest::newRow("none") << QString() << QString() << QString();
    // A text that has the separator and no language counts as no subtitles.
    QTest::newRow("one character") << QStringLiteral("|") << QString() << QString();
    QTest::newRow("primary embedded") << QStringLiteral("French / English") << QString() << "subtitle-green";
    QTest::newRow("primary external") << QStringLiteral("French|English") << QString() << "subtitle-green";
    QTest::newRow("others only") << QStringLiteral("French / Italian") << QString() << "subtitle-black";
    // The same list as in the row above; the secondary language alone turns the mark from black to
    // green.
    QTest::newRow("secondary") << QStringLiteral("French / Italian") << QStringLiteral("Italian")
                               << "subtitle-green";
}

void TestFilesView::subtitleMarks()
{
    QFETCH(QString, list);
    QFETCH(QString, secondary);
    QFETCH(QString, expected);
    QRVSubtitleSettings settings;
    settings.primaryLanguage = QStringLiteral("English");
    settings.secondaryLanguage = secondary;
    QCOMPARE(QRVFileTableModel::subtitleMark(list, settings), expected);

    // The table shows the mark and the languages as its tip; no mark without languages.
    fileNamed(QStringLiteral("heat.mkv"))->setGeneralText_Language_List(list);
    QRVFileViewController c(m_ctx);
    QAbstractItemModelTester tester(c.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    c.setSortDescriptors({{QStringLiteral("name"), true, true}});
    QVERIFY(fetched(c));
    // Set after the read, so the mark has to follow the settings without the rows being read
    // again.
    c.model()->setSubtitleSettings(settings);
    const QModelIndex cell = c.model()->index(c.model()->rowOf(fileNamed(QStringLiteral("heat.mkv"))),
                                              QRVFileTableModel::SubtitlesColumn);
    QCOMPARE(c.model()->data(cell, Qt::DecorationRole).isValid(), !expected.isEmpty());
    const QModelIndex icon = c.model()->index(cell.row(), QRVFileTableModel::IconColumn);
    // The file's own icon must not depend on the subtitles, so it is checked for the rows without
    // a mark as well.
    QVERIFY(!c.model()->data(icon, Qt::DecorationRole).value<QIcon>().isNull());
}

// Selecting an episode without IMDb id asks TMDb for it once and stores it; a film is not asked.
void TestFilesView::selectedEpisodeGetsItsImdbId()
{
    testsupport::FakeHttpServer server;
    // Sends the TMDb requests to the local server, which counts them. The setting is taken out
    // again at the end, because the server is gone after this test.
    UserDefaults::standard()->setString(QStringLiteral("tmdbApiHost"), server.baseUrl().toString());
    UserDefaults::standard()->setString(QStringLiteral("tmdbApiKey"),
                                        QStringLiteral("0123456789abcdef0123456789abcdef"));
    // The path is built from the show's id 77, set below, and from season 1 and episode 1 of
    // init(). A request with other numbers would not meet this route, and the id would stay empty.
    server.addRoute("GET", "/3/tv/77/season/1/episode/1/external_ids",
                    testsupport::HttpAnswer::json(QJsonObject{{"imdb_id", "tt7700101"}}));
    File *episodeFile = fileNamed(QStringLiteral("night.shift.s01e01.mkv"));
    episodeFile->file_movie()->movie_season()->season_show()->setId(QStringLiteral("77"));
    StoreError err;
    QVERIFY(m_ctx->save(&err));

    QRVFileViewController c(m_ctx);
    c.setSortDescriptors({{QStringLiteral("name"), true, true}});
    QVERIFY(fetched(c));
    // heat.mkv has no IMDb id either. The count of one further down therefore also shows that no
    // request was made for a film.
    selectFile(c, QStringLiteral("heat.mkv"));
    selectFile(c, QStringLiteral("night.shift.s01e01.mkv"));
    QTRY_COMPARE(episodeFile->file_movie()->imdb_id(), QStringLiteral("tt7700101"));
    QCOMPARE(server.requestCount(), 1);
    // Selecting it again asks nothing.
    selectFile(c, QStringLiteral("heat.mkv"));
    selectFile(c, QStringLiteral("night.shift.s01e01.mkv"));
    // A second request would need some time to reach the server, so the count is read after a
    // short wait.
    QTest::qWait(50);
    QCOMPARE(server.requestCount(), 1);
    UserDefaults::standard()->removeObject(QStringLiteral("tmdbApiHost"));
}

void TestFilesView::keysDoNothingWithTwoFiles_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("I") << int(Qt::Key_I) << int(Qt::NoModifier);
    QTest::newRow("G") << int(Qt::Key_G) << int(Qt::NoModifier);
    QTest::newRow("D") << int(Qt::Key_D) << int(Qt::NoModifier);
    QTest::newRow("M") << int(Qt::Key_M) << int(Qt::NoModifier);
    QTest::newRow("Delete") << int(Qt::Key_Delete) << int(Qt::NoModifier);
    QTest::newRow("Ctrl+Delete") << int(Qt::Key_Delete) << int(Qt::ControlModifier);
}

// Every file action needs exactly one file: with two selected, the keys neither ask, show,
// open nor post anything, and the catalog keeps its files.
void TestFilesView::keysDoNothingWithTwoFiles()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    // Connected for the key press, so that a key which does nothing does so because of the two
    // selected files.
    QRVCommon::State::setConnected(true);
    QWidget window;
    QRVFileViewController c(m_ctx);
    c.view()->setParent(&window);
    c.setSortDescriptors({{QStringLiteral("name"), true, true}});
    QVERIFY(fetched(c));
    // Rows 1 and 2, dune.mkv and heat.mkv. Both have titles, so a missing title cannot be why a
    // key does nothing.
    c.filesTableView()->selectRow(1);
    c.filesTableView()->selectionModel()->select(c.model()->index(2, 0),
                                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QCOMPARE(c.selectedFiles().size(), 2);
    QSignalSpy posted(SidekickRequests::shared(), &SidekickRequests::showRequested);
    ScriptedAlertPresenter alerts; // an alert would fail the test
    QTest::keyClick(c.filesTableView(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTest::qWait(20);
    // Switched off before the checks, because a failing one returns at once and would leave the
    // state on for later tests.
    QRVCommon::State::setConnected(false);
    QCOMPARE(posted.size(), 0);
    QCOMPARE(alerts.shown().size(), 0);
    // Dialogs opened by the view would be children of its window, so looking there finds one even
    // if it was not brought up through the scripted presenters.
    QVERIFY(!window.findChild<QDialog *>());
    QCOMPARE(m_ctx->countForFetchRequest(FetchRequest(File::entityName())), 6);
}

// Each item the view's menu offers for one selected file does something the user sees: it opens
// something, asks, shows, posts or copies. No item is there only to do nothing, and the table's
// subtitle-search keys reach no operation of the view.
void TestFilesView::everyMenuItemActs()
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"); // no file manager answers
    UserDefaults::standard()->setBool(QStringLiteral("SuppressTrashConfirmation"), false);
    testsupport::FakeHttpServer store;
    store.addJson(
        QStringLiteral("/search"),
        QJsonObject{{"results", QJsonArray{QJsonObject{{"trackName", "Heat"},
                                                       {"trackViewUrl", "http://store.example/1"}}}}});
    UserDefaults::standard()->setString(QStringLiteral("iTunesSearchHost"), store.baseUrl().toString());
    fileNamed(QStringLiteral("heat.mkv"))->file_movie()->setImdb_id(QStringLiteral("tt0113277"));
    // Items that open or show the file need it on disk. This also saves the IMDb id set above.
    QVERIFY(!placeFilesInFolder().isEmpty());
    QWidget window;
    QTest::keyClick(&window, Qt::Key_Shift); // no modifier key is left held by an earlier test
    QCOMPARE(QGuiApplication::keyboardModifiers(), Qt::NoModifier);
    QRVFileViewController c(m_ctx);
    c.view()->setParent(&window);
    c.setSortDescriptors({{QStringLiteral("name"), true, true}});
    QVERIFY(fetched(c));
    c.filesTableView()->selectionModel()->select(
        c.model()->index(c.model()->rowOf(fileNamed(QStringLiteral("heat.mkv"))), 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QCOMPARE(c.selectedFiles().size(), 1);
    // Brings the menu up to date with the selection, as the view would before showing it.
    c.tableViewUpdateContextMenu();

    UrlRecorder urls;
    ScriptedAlertPresenter alerts;
    ScriptedFileDialogPresenter dialogs;
    QSignalSpy posted(SidekickRequests::shared(), &SidekickRequests::showRequested);
    int items = 0;
    for (QAction *a : c.actionMenu()->actions()) {
        // Submenus are left out because triggering the entry itself does not run an action.
        if (a->isSeparator() || a->menu())
            continue; // a submenu's items are the applications that open the file
        QVERIFY2(a->isEnabled(), qPrintable(a->text()));
        // The counts are taken anew for each item, so that an effect of an earlier item cannot
        // pass for one of this item. The alerts and the clipboard are cleared for the same reason.
        const qsizetype urlsBefore = urls.opened.size(), dialogsBefore = dialogs.openShown().size();
        const qsizetype postedBefore = posted.size();
        alerts.clear();
        QGuiApplication::clipboard()->clear();
        // Declining keeps the catalog and the files as they are, so the items after this one still
        // find heat.mkv selected, and the count of six at the end holds.
        alerts.enqueueAnswer(Alert::SecondButtonReturn); // a confirmation is declined
        dialogs.enqueueOpenAnswer({});                   // a folder choice is cancelled
        a->trigger();
        const auto acted = [&] {
            return urls.opened.size() > urlsBefore || !alerts.shown().isEmpty() ||
                   dialogs.openShown().size() > dialogsBefore || posted.size() > postedBefore ||
                   !QGuiApplication::clipboard()->text().isEmpty();
        };
        // Retried, because some effects arrive later: the store search has to get its answer from
        // the local server before a page can open.
        QTRY_VERIFY2(acted(), qPrintable(a->text() + QStringLiteral(" did nothing")));
        QTest::qWait(20); // what else the item does lands before the next one
        ++items;
    }
    UserDefaults::standard()->removeObject(QStringLiteral("iTunesSearchHost"));
    // Without this, a menu with no items would pass, as the loop would have nothing to check.
    QVERIFY(items > 0);
    QVERIFY(!c.tableViewSubtitleSearchAutomatic());
    QVERIFY(!c.tableViewSubtitleSearchManual());
    QCOMPARE(m_ctx->countForFetchRequest(FetchRequest(File::entityName())), 6);
}

// Provides main() with an application object. The class with Q_OBJECT is declared in a .cpp file,
// so its generated moc code has to be included here, after the class.
QTEST_MAIN(TestFilesView)
#include "tst_filesview.moc"
