#include "core/CatalogModel.h"
#include "core/Entities.h"
#include "core/Movie.h"
#include "core/QRVCommon.h"
#include "platform/Alert.h"
#include "platform/Bookmark.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "store/Context.h"
#include "store/Coordinator.h"
#include "tests/support/ScriptedPresenters.h"
#include "tests/support/TempHome.h"
#include "views/files/QRVFileInspector.h"
#include "views/files/QRVFileTableModel.h"
#include "views/files/QRVFileViewController.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

using namespace store;

// A small catalog: a watched, an unwatched, an in-progress and a watchlisted film, one TV episode,
// and a file without a title.
class TestFilesView : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void globalFilterSidebarAndSearchCombine_data();
    void globalFilterSidebarAndSearchCombine();
    void globalFilterChangeRefetchesAtOnce();
    void sortsByTechnicalColumns_data();
    void sortsByTechnicalColumns();
    void selectionAndMenuFollowTheRows();
    void infoAndGalleryKeysOpenTheFilesTitle();
    void deleteAndTrashWithLocationFolderGone();
    void subtitleRows_data();
    void subtitleRows();
    void inspectorFollowsTheSelection();

private:
    Movie *movie(const QString &title, double progress, bool listed = false);
    File *file(const QString &name, Movie *m, qint64 size, qint64 durationMs, qint64 width);
    QStringList listed(const QRVFileViewController &c) const;

    std::unique_ptr<testsupport::TempHome> m_home;
    std::unique_ptr<Coordinator> m_coordinator;
    std::unique_ptr<Context> m_ctx;
};

void TestFilesView::initTestCase()
{
    m_home = std::make_unique<testsupport::TempHome>();
    QVERIFY(m_home->isValid());
    QRVCommon::setConnected(false);
}

Movie *TestFilesView::movie(const QString &title, double progress, bool listed)
{
    auto *m = m_ctx->insert<Movie>();
    m->setId(QUuid::createUuid().toString(QUuid::WithoutBraces));
    m->setTitle(title);
    if (progress >= 0)
        m->setTrakt_progress(progress);
    if (listed)
        m->setTrakt_listed_at(QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC));
    return m;
}

File *TestFilesView::file(const QString &name, Movie *m, qint64 size, qint64 durationMs, qint64 width)
{
    auto *f = m_ctx->insert<File>();
    f->setId(QUuid::createUuid().toString(QUuid::WithoutBraces));
    f->setName(name);
    f->setPath(QStringLiteral("/films/") + name);
    f->setSize(size);
    f->setGeneralDuration(durationMs);
    if (width > 0) {
        f->setVideoWidth(width);
        f->setVideoHeight(width * 9 / 16);
    }
    if (m)
        f->setFile_movie(m);
    return f;
}

void TestFilesView::init()
{
    QRVCommon::setGlobalFilter(0);
    m_coordinator = std::make_unique<Coordinator>(catalogModel());
    StoreError err;
    QVERIFY2(m_coordinator->addStore(
                 m_home->filePath(
                     QStringLiteral("catalog-%1.db3").arg(QUuid::createUuid().toString(QUuid::Id128))),
                 &err),
             qPrintable(err.description));
    m_ctx = std::make_unique<Context>(Context::MainQueue, m_coordinator.get());

    file(QStringLiteral("heat.mkv"), movie(QStringLiteral("Heat"), 100), 4000, 10'200'000, 1920);
    file(QStringLiteral("Amelie.mp4"), movie(QStringLiteral("Amélie"), -1), 2000, 7'300'000, 1280);
    file(QStringLiteral("matrix.avi"), movie(QStringLiteral("The Matrix"), 40), 700, 8'100'000, 720);
    file(QStringLiteral("dune.mkv"), movie(QStringLiteral("Dune"), -1, true), 9000, 9'300'000, 3840);
    auto *show = m_ctx->insert<Show>();
    show->setTitle(QStringLiteral("Night Shift"));
    auto *season = m_ctx->insert<Season>();
    season->setId(QStringLiteral("s1"));
    season->setNumber(1);
    season->setSeason_show(show);
    Movie *pilot = movie(QStringLiteral("Pilot"), 100);
    pilot->setEpisode_number(1);
    pilot->setMovie_season(season);
    file(QStringLiteral("night.shift.s01e01.mkv"), pilot, 1500, 2'700'000, 1920);
    file(QStringLiteral("loose.mov"), nullptr, 100, 0, 0);
    QVERIFY(m_ctx->save(&err));
}

void TestFilesView::cleanup()
{
    QRVCommon::setGlobalFilter(0);
    m_ctx.reset();
    m_coordinator.reset();
}

QStringList TestFilesView::listed(const QRVFileViewController &c) const
{
    QStringList names;
    for (File *f : c.model()->files())
        names << f->name();
    return names;
}

void TestFilesView::globalFilterSidebarAndSearchCombine_data()
{
    QTest::addColumn<int>("globalFilter");
    QTest::addColumn<QString>("sidebar");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("expected");

    const QString none;
    QTest::newRow("all") << 0 << none << none
                         << QStringList{"Amelie.mp4", "dune.mkv",   "heat.mkv",
                                        "loose.mov",  "matrix.avi", "night.shift.s01e01.mkv"};
    QTest::newRow("watched") << 1 << none << none << QStringList{"heat.mkv", "night.shift.s01e01.mkv"};
    QTest::newRow("in progress") << 2 << none << none << QStringList{"matrix.avi"};
    QTest::newRow("watchlist") << 4 << none << none << QStringList{"dune.mkv"};
    QTest::newRow("watched, sidebar HD") << 1 << QStringLiteral("videoWidth > 1000") << none
                                         << QStringList{"heat.mkv", "night.shift.s01e01.mkv"};
    QTest::newRow("watched, sidebar HD, search")
        << 1 << QStringLiteral("videoWidth > 1000") << QStringLiteral("NIGHT")
        << QStringList{"night.shift.s01e01.mkv"};
    QTest::newRow("all, search folds case and accents")
        << 0 << none << QStringLiteral("amélie") << QStringList{"Amelie.mp4"};
    QTest::newRow("watchlist, search without hit") << 4 << none << QStringLiteral("heat") << QStringList{};
}

void TestFilesView::globalFilterSidebarAndSearchCombine()
{
    QFETCH(int, globalFilter);
    QFETCH(QString, sidebar);
    QFETCH(QString, search);
    QFETCH(QStringList, expected);

    QRVFileViewController c(m_ctx.get());
    QAbstractItemModelTester tester(c.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    c.setSortDescriptors({{QStringLiteral("name"), true, true}});
    QRVCommon::setGlobalFilter(globalFilter);
    if (!sidebar.isEmpty())
        c.setFilterPredicate(Predicate::format(sidebar));
    if (!search.isEmpty())
        c.setSearchPredicate(Predicate::format(QStringLiteral("name CONTAINS[CD] %@"), {search}));
    QCOMPARE(listed(c), expected);
    QCOMPARE(c.selectedFiles().size(), expected.isEmpty() ? 0 : 1);
}

void TestFilesView::globalFilterChangeRefetchesAtOnce()
{
    QRVFileViewController c(m_ctx.get());
    QAbstractItemModelTester tester(c.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    c.setSortDescriptors({{QStringLiteral("name"), true, true}});
    QCOMPARE(c.model()->rowCount(), 6);

    // Unwatched, then back to all: the list follows each change without any other fetch.
    QRVCommon::setGlobalFilter(3);
    QCOMPARE(c.currentGlobalFilter(), 3);
    QVERIFY(!c.fetchPredicate().isNull());
    const QStringList unwatched = listed(c);
    QVERIFY(unwatched.contains(QStringLiteral("Amelie.mp4")));
    QVERIFY(!unwatched.contains(QStringLiteral("heat.mkv")));
    QRVCommon::setGlobalFilter(0);
    QVERIFY(c.fetchPredicate().isNull());
    QCOMPARE(c.model()->rowCount(), 6);

    // A repeated notification with the same filter leaves the rows and selection alone.
    c.filesTableView()->selectRow(2);
    File *selected = c.selectedFiles().value(0);
    QRVCommon::setGlobalFilter(0);
    QCOMPARE(c.selectedFiles().value(0), selected);

    // A file added to the catalog shows on the next refetch, keeping the selected file.
    file(QStringLiteral("aaa.mkv"), movie(QStringLiteral("Alien"), 100), 1, 1, 640);
    QRVCommon::setGlobalFilter(1);
    QCOMPARE(listed(c), (QStringList{"aaa.mkv", "heat.mkv", "night.shift.s01e01.mkv"}));
}

void TestFilesView::sortsByTechnicalColumns_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("order");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("size ascending") << int(QRVFileTableModel::SizeColumn) << int(Qt::AscendingOrder)
                                    << QStringList{"loose.mov",  "matrix.avi", "night.shift.s01e01.mkv",
                                                   "Amelie.mp4", "heat.mkv",   "dune.mkv"};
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

    QRVFileViewController c(m_ctx.get());
    QAbstractItemModelTester tester(c.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    c.setSortDescriptors({{QStringLiteral("name"), true, true}});
    c.filesTableView()->selectRow(0);
    File *selected = c.selectedFiles().value(0);
    c.filesTableView()->sortByColumn(column, Qt::SortOrder(order));
    QCOMPARE(listed(c), expected);
    // The selection stays on the same file, and the order holds across a refetch.
    QCOMPARE(c.selectedFiles().value(0), selected);
    c.setSearchPredicate(Predicate());
    QCOMPARE(listed(c), expected);
}

void TestFilesView::selectionAndMenuFollowTheRows()
{
    QRVFileViewController c(m_ctx.get());
    c.setSortDescriptors({{QStringLiteral("name"), true, true}});
    const QList<QAction *> actions = c.actionMenu()->actions();
    QCOMPARE(actions.size(), 9);
    for (QAction *a : actions)
        QVERIFY2(a->isSeparator() || a->isEnabled(), qPrintable(a->text()));

    c.filesTableView()->selectAll();
    QCOMPARE(c.selectedFiles().size(), 6);
    for (QAction *a : actions)
        QVERIFY2(a->isSeparator() || !a->isEnabled(), qPrintable(a->text()));

    c.setSearchPredicate(
        Predicate::format(QStringLiteral("name CONTAINS[CD] %@"), {QStringLiteral("nothing")}));
    QCOMPARE(c.model()->rowCount(), 0);
    QVERIFY(c.selectedFiles().isEmpty());
    for (QAction *a : actions)
        QVERIFY2(a->isSeparator() || !a->isEnabled(), qPrintable(a->text()));
}

// I and G ask the Sidekick for the selected file's title; an unmatched file asks for nothing.
void TestFilesView::infoAndGalleryKeysOpenTheFilesTitle()
{
    QRVFileViewController c(m_ctx.get());
    c.setSortDescriptors({{QStringLiteral("name"), true, true}});
    QList<QPair<QVariant, QString>> posted;
    NotificationCenter::defaultCenter()->addObserver(
        QStringLiteral("SetSideBuddyContext"), this, [&posted](const Notification &n) {
            posted.append({n.object, n.userInfo.value(QStringLiteral("ContentType")).toString()});
        });
    int matched = -1, unmatched = -1;
    for (int row = 0; row < c.model()->rowCount(); ++row)
        (c.model()->fileAt(row)->file_movie() ? matched : unmatched) = row;
    QVERIFY(matched >= 0);
    c.filesTableView()->selectRow(matched);
    QTest::keyClick(c.filesTableView(), Qt::Key_I);
    QTest::keyClick(c.filesTableView(), Qt::Key_G);
    QCOMPARE(posted.size(), 2);
    const store::ObjectID title = c.model()->fileAt(matched)->file_movie()->objectID();
    QCOMPARE(posted.at(0).first.value<store::ObjectID>(), title);
    QCOMPARE(posted.at(0).second, QStringLiteral("Info"));
    QCOMPARE(posted.at(1).second, QStringLiteral("Gallery"));
    if (unmatched >= 0) {
        c.filesTableView()->selectRow(unmatched);
        QTest::keyClick(c.filesTableView(), Qt::Key_I);
        QCOMPARE(posted.size(), 2);
    }
    NotificationCenter::defaultCenter()->removeObserver(this);
}

// The folder of the files' location vanished: moving one to the Trash fails, says why and keeps
// the row; deleting one from the catalog removes it and the list follows at once.
void TestFilesView::deleteAndTrashWithLocationFolderGone()
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    UserDefaults::standard()->setBool(QStringLiteral("SuppressTrashConfirmation"), false);
    const QString folder =
        m_home->filePath(QStringLiteral("Gone-%1").arg(QUuid::createUuid().toString(QUuid::Id128)));
    QVERIFY(QDir().mkpath(folder));
    auto *location = m_ctx->insert<Location>();
    location->setId(QStringLiteral("loc-gone"));
    location->setPath(folder);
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

    QWidget window;
    QRVFileViewController c(m_ctx.get());
    c.view()->setParent(&window);
    int sidebarUpdates = 0;
    c.setSidebarUpdateHandler([&] { ++sidebarUpdates; });
    c.setSortDescriptors({{QStringLiteral("name"), true, true}});
    c.filesTableView()->selectRow(1); // dune.mkv
    QCOMPARE(c.selectedFiles().value(0)->name(), QStringLiteral("dune.mkv"));

    ScriptedAlertPresenter presenter;
    presenter.enqueueAnswer(Alert::FirstButtonReturn); // the confirmation
    presenter.enqueueAnswer(Alert::FirstButtonReturn); // the failure
    c.moveToTrash();
    QTRY_COMPARE(presenter.shown().size(), 2);
    QTRY_COMPARE(sidebarUpdates, 1);
    QCOMPARE(c.model()->rowCount(), 6);
    QVERIFY(listed(c).contains(QStringLiteral("dune.mkv")));

    presenter.clear();
    c.filesTableView()->selectRow(c.model()->rowOf(c.model()->files().value(1)));
    presenter.enqueueAnswer(Alert::FirstButtonReturn);
    c.deleteFile();
    QTRY_COMPARE(sidebarUpdates, 2);
    QCOMPARE(presenter.shown().size(), 1);
    QVERIFY(!listed(c).contains(QStringLiteral("dune.mkv")));
    QCOMPARE(c.model()->rowCount(), 5);
    QCOMPARE(m_ctx->countForFetchRequest(FetchRequest(File::entityName())), 5);
    QCOMPARE(c.selectedFiles().size(), 1);
}

void TestFilesView::subtitleRows_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<bool>("onlyPreferred");
    QTest::addColumn<QStringList>("expected"); // "language/type"

    QTest::newRow("empty") << QString() << false << QStringList{};
    QTest::newRow("embedded only, sorted, once each") << QStringLiteral("German / English / German") << false
                                                      << QStringList{"English/Embedded", "German/Embedded"};
    QTest::newRow("embedded and external keep their repeats apart")
        << QStringLiteral("English / French|English") << false
        << QStringList{"English/Embedded", "French/Embedded", "English/External"};
    QTest::newRow("empty names dropped")
        << QStringLiteral(" / French|") << false << QStringList{"French/Embedded"};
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
    for (const QRVFileSubtitleRow &r : QRVFileInspector::subtitleRows(list, settings))
        rows << r.language + QLatin1Char('/') + r.type;
    QCOMPARE(rows, expected);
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
    auto *stale = new QLabel(QStringLiteral("stale"));
    layout->addWidget(stale);

    QRVFileViewController c(m_ctx.get());
    c.setSortDescriptors({{QStringLiteral("name"), true, true}});
    c.setStackView(&stack);
    QCOMPARE(layout->count(), 6); // the header and five sections; the old section is gone
    QVERIFY(stale->isHidden());

    c.filesTableView()->selectRow(2); // heat.mkv
    QRVFileInspector *inspector = c.inspector();
    QCOMPARE(inspector->valueText(QStringLiteral("File/Name")), QStringLiteral("heat.mkv"));
    QCOMPARE(inspector->valueText(QStringLiteral("Video/Resolution")), QStringLiteral("1920 × 1080"));
    QCOMPARE(inspector->valueText(QStringLiteral("Video/Format")), QStringLiteral("HEVC"));
    QCOMPARE(inspector->valueText(QStringLiteral("General/Duration")), QStringLiteral("2:50:00"));
    QCOMPARE(inspector->subtitleList()->count(), 3);

    // Two files selected: the sections and the subtitle list empty.
    c.filesTableView()->selectAll();
    QVERIFY(inspector->valueText(QStringLiteral("File/Name")).isEmpty());
    QCOMPARE(inspector->subtitleList()->count(), 0);
    delete stale;
}

QTEST_MAIN(TestFilesView)
#include "tst_filesview.moc"
