// Every view that reads its list off the GUI thread keeps its selection when an answer lands: each
// selected row still listed stays selected, and nothing else, whatever keys the user holds then;
// when none is listed, the view selects its first row.
#include "core/Entities.h"
#include "core/QRVCommonFilter.h"
#include "store/Context.h"
#include "tests/support/TempHome.h"
#include "tests/support/catalog/CatalogBuilder.h"
#include "views/files/QRVFileInspector.h"
#include "views/files/QRVFileTableModel.h"
#include "views/files/QRVFileViewController.h"
#include "views/movies/QRVMovieBrowserModel.h"
#include "views/movies/QRVMovieBrowserView.h"
#include "views/movies/QRVMovieItem.h"
#include "views/movies/QRVMovieViewController.h"
#include "views/people/QRVGenericCollectionController.h"
#include "views/people/QRVGenericListModel.h"
#include "views/people/QRVGenericSidebarController.h"
#include "views/people/QRVGenericViewController.h"
#include "views/people/QRVGenericViewDelegate.h"
#include "views/people/QRVStudiosViewController.h"
#include "views/tvshows/QRVShowBrowserController.h"
#include "views/tvshows/QRVShowViewController.h"

#include <QAbstractItemView>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QListView>
#include <QScopeGuard>
#include <QSet>
#include <QTest>

#include <functional>
#include <memory>

using namespace store;

namespace {

// The names are in alphabetical order, so a list sorted by name, a list in episode order and the
// order of creation in init() all agree, and the test can compare a whole list with this constant.
const QStringList kNames{"Alpha", "Bravo", "Charlie", "Delta", "Echo"};

// A content view as the test works it: its list, what a row is called, and what its inspector shows.
struct ListedView {
    // Owns the controller that the plain pointers and the lambdas below reach into, so they hold
    // only as long as this struct does. Moving the struct leaves the controller where it is on the
    // heap.
    std::unique_ptr<QObject> owner;
    QRVContentView *content = nullptr;
    QAbstractItemView *list = nullptr;
    QString key; // the key path the view's search reads a row's name at
    std::function<QString(int row)> nameAt;
    std::function<bool()> fetching;
    std::function<QString()> inspected; // the name of the row the inspector shows; empty for none

    // The rows listed with these names only, once the answer has landed.
    bool narrowTo(const QStringList &names) const
    {
        // qWaitFor tests its condition before it runs any events, so the wait depends on
        // fetching() being true by the time setSearchPredicate returns. After ten seconds without
        // an answer the result is false.
        content->setSearchPredicate(Predicate::format(QStringLiteral("%K IN %@"), {key, names}));
        return QTest::qWaitFor([this] { return !fetching(); }, 10000);
    }
    QStringList listedNames() const
    {
        // Names are read through nameAt, row by row, so the result shows the order of the rows as
        // well as their content.
        QStringList out;
        for (int row = 0; row < list->model()->rowCount(); ++row)
            out << nameAt(row);
        return out;
    }
    QStringList selectedNames() const
    {
        // selectedIndexes() holds one index per selected cell, so a row of a table with several
        // columns comes up several times; the set counts it once.
        QSet<int> rows;
        for (const QModelIndex &index : list->selectionModel()->selectedIndexes())
            rows.insert(index.row());
        QStringList out;
        for (int row : std::as_const(rows))
            out << nameAt(row);
        // A QSet has no fixed order. Sorting lets the result be compared with the expected lists,
        // which are written alphabetically.
        out.sort();
        return out;
    }
    // Gives -1 for a name that isn't listed, and a model index made from that row is invalid.
    int rowOf(const QString &name) const { return int(listedNames().indexOf(name)); }
};

// An empty string stands for no item as well as for an item without a movie, so a view that shows
// nothing compares as empty instead of crashing the test.
QString titleOf(const QRVMovieItem *item)
{
    return item && item->movie() ? item->movie()->title() : QString();
}

QString nameOf(const ManagedObject *object)
{
    return object ? object->value(QStringLiteral("name")).toString() : QString();
}

} // namespace

// One data-driven test covers five views, three key states and three outcomes, 45 rows in all. Qt
// Test runs init() and cleanup() around each row, so every row starts from a new catalog and a new
// view.
class TestKeptSelection : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void selectionKeptWhenTheAnswerLands_data();
    void selectionKeptWhenTheAnswerLands();

private:
    ListedView makeView(const QString &kind);

    std::unique_ptr<testsupport::TempHome> m_home;
    testsupport::TestCatalog m_catalog;
    Context *m_ctx = nullptr;
};

void TestKeptSelection::initTestCase()
{
    m_home = std::make_unique<testsupport::TempHome>();
    QVERIFY(m_home->isValid());
}

// Five films, each with a file, an actor and a studio, and five episodes of one show, each named
// after one of kNames, in that order in every list.
void TestKeptSelection::init()
{
    // The filter is static state outside the catalog, so it is set for each row instead of being
    // taken as the last one left it.
    QRVCommon::Filter::setGlobalFilter(QRVGlobalFilterAllItems);
    QVERIFY2(m_catalog.openIn(*m_home), qPrintable(m_catalog.error()));
    m_ctx = m_catalog.context();
    Location *location = m_catalog.location(QStringLiteral("Films"));
    Season *season = m_catalog.season(m_catalog.show(QStringLiteral("Serial")), 1, QStringLiteral("s1"));
    for (qsizetype i = 0; i < kNames.size(); ++i) {
        const QString &name = kNames.at(i);
        Movie *film = m_catalog.movie(name);
        film->addMovie_locationsObject(location);
        m_catalog.file(name, film, location)->setPath(QStringLiteral("file:///films/") + name);
        // Person ids count from 100 and company ids from 200, so Charlie, at i = 2, is person 102
        // and company "202", and no two rows share an id.
        m_catalog.cast(m_catalog.person(100 + i, name), film, 1);
        m_catalog.company(QString::number(200 + i), name, {film});
        Movie *episode = m_catalog.episode(season, i + 1, name);
        episode->setImdb_id(QStringLiteral("tt000000%1").arg(i)); // nothing to ask TMDb for
        episode->addMovie_locationsObject(location);
        // The suffix keeps episode files apart from film files: "Alpha episode" isn't in kNames,
        // so narrowing the Files view to kNames leaves just the five film files.
        m_catalog.file(name + QStringLiteral(" episode"), episode, location)
            ->setPath(QStringLiteral("file:///films/e") + name);
    }
    QVERIFY2(m_catalog.save(), qPrintable(m_catalog.error()));
}

void TestKeptSelection::cleanup()
{
    // The context belongs to the catalog, so the pointer is dropped before the catalog closes. The
    // view is local to the test function and is already destroyed here, even when a check returned
    // early.
    m_ctx = nullptr;
    m_catalog.close();
}

// Each branch fills the same fields from a different controller, which lets the test run one body
// for every view. A kind that matches none of the names is built as the Studios view.
ListedView TestKeptSelection::makeView(const QString &kind)
{
    ListedView v;
    const QList<SortDescriptor> byName{{QStringLiteral("name"), true, true}};
    // The person and studio lists: rows of objects with a name.
    const auto listedByName = [&v](QRVGenericListPane *pane) {
        v.list = pane->tableView();
        v.key = QStringLiteral("name");
        v.nameAt = [pane](int row) { return nameOf(pane->arrayController()->objectAt(row)); };
    };
    if (kind == QLatin1String("Files")) {
        auto *files = new QRVFileViewController(m_ctx);
        v.owner.reset(files);
        v.content = files;
        v.list = files->filesTableView();
        v.key = QStringLiteral("name");
        v.nameAt = [files](int row) { return nameOf(files->model()->fileAt(row)); };
        v.fetching = [files] { return files->isFetching(); };
        v.inspected = [files] { return files->inspector()->valueText(QStringLiteral("File/Name")); };
        // Without a sort by name the rows need not come in the order of kNames, and the
        // comparisons of whole lists would fail.
        files->setSortDescriptors(byName);
    } else if (kind == QLatin1String("Movies") || kind == QLatin1String("TV Shows")) {
        // Both kinds list their rows in a QRVMovieViewController; the show controller merely
        // contains one. Fetching is still asked of the outer controller, since that is the one
        // that gets the search predicate.
        QRVMovieViewController *browser = nullptr;
        if (kind == QLatin1String("Movies")) {
            browser = new QRVMovieViewController(m_ctx);
            v.owner.reset(browser);
            v.content = browser;
            v.fetching = [browser] { return browser->isFetching(); };
        } else {
            auto *shows = new QRVShowViewController(m_ctx);
            v.owner.reset(shows);
            v.content = shows;
            v.fetching = [shows] { return shows->isFetching(); };
            browser = shows->showBrowserController();
            shows->setSearchModus(true); // the search covers every episode
        }
        v.list = browser->imageBrowser();
        // A row here is an item that wraps a movie, so the key path has to step through the movie
        // to reach the title.
        v.key = QStringLiteral("movie.title");
        v.nameAt = [browser](int row) { return titleOf(browser->arrayController()->itemAt(row)); };
        v.inspected = [browser] { return titleOf(browser->currentSelectedItem()); };
        v.content->updateContentIfNeeded();
    } else if (kind == QLatin1String("Cast")) {
        auto *cast = new QRVGenericViewController(m_ctx, std::make_unique<QRVCastViewController>());
        v.owner.reset(cast);
        v.content = cast;
        listedByName(cast->genericSidebarController());
        v.fetching = [cast] { return cast->isFetching(); };
        v.inspected = [cast] { return nameOf(cast->genericCollectionController()->person()); };
        cast->genericSidebarController()->setSortDescriptors(byName);
        cast->setFilterPredicate(Predicate());
    } else {
        auto *studios = new QRVStudiosViewController(m_ctx);
        v.owner.reset(studios);
        v.content = studios;
        auto *pane = studios->studiosSidebarController();
        listedByName(pane);
        v.fetching = [studios] { return studios->isFetching(); };
        v.inspected = [pane] { return nameOf(pane->selectedCompany()); };
        studios->setSortDescriptors(byName);
        studios->setFilterPredicate(Predicate());
    }
    // The test waits for this window to be exposed and sends its key events to the list inside it,
    // so the view has to be shown.
    v.content->view()->resize(900, 600);
    v.content->view()->show();
    return v;
}

void TestKeptSelection::selectionKeptWhenTheAnswerLands_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<int>("modifiers"); // held while the answer lands
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("selected"); // after the landing; Bravo and Delta before it
    // The expected selection is the same for all three key states. An item view in Qt's extended
    // selection mode reads the held keys even when code sets the current row, so Ctrl or Shift
    // could otherwise toggle or extend the selection.
    const std::pair<const char *, Qt::KeyboardModifiers> keys[] = {
        {"no key", Qt::NoModifier}, {"Ctrl", Qt::ControlModifier}, {"Shift", Qt::ShiftModifier}};
    for (const char *view : {"Files", "Movies", "TV Shows", "Cast", "Studios"})
        for (const auto &[held, modifiers] : keys) {
            // The rows move: Alpha goes, so each kept row is one row higher.
            QTest::addRow("%s, %s, both stay", view, held)
                << view << int(modifiers) << QStringList{"Bravo", "Charlie", "Delta", "Echo"}
                << QStringList{"Bravo", "Delta"};
            // Delta moves from row 3 to row 2 and Charlie takes row 1, where Bravo was. A
            // selection kept by row number would therefore pick Charlie.
            QTest::addRow("%s, %s, one stays", view, held)
                << view << int(modifiers) << QStringList{"Alpha", "Charlie", "Delta"} << QStringList{"Delta"};
            QTest::addRow("%s, %s, none stays: the first row", view, held)
                << view << int(modifiers) << QStringList{"Charlie", "Echo"} << QStringList{"Charlie"};
        }
}

void TestKeptSelection::selectionKeptWhenTheAnswerLands()
{
    QFETCH(QString, view);
    QFETCH(int, modifiers);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, selected);
    const ListedView v = makeView(view);
    QVERIFY(QTest::qWaitForWindowExposed(v.content->view()));
    // Narrowing to all five names first gives each view the same starting list and waits out its
    // first load.
    QVERIFY(v.narrowTo(kNames));
    QTRY_COMPARE(v.listedNames(), kNames);

    // Bravo, then Delta with it, as Ctrl-clicks select them.
    QItemSelectionModel *selection = v.list->selectionModel();
    const QModelIndex bravo = v.list->model()->index(v.rowOf(QStringLiteral("Bravo")), 0);
    const QModelIndex delta = v.list->model()->index(v.rowOf(QStringLiteral("Delta")), 0);
    // The flags go straight to the selection model, so they apply as written. The second call adds
    // Delta to Bravo and leaves Delta as the current row.
    selection->setCurrentIndex(bravo, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    selection->setCurrentIndex(delta, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QCOMPARE(v.selectedNames(), (QStringList{"Bravo", "Delta"}));

    // The keys are held as the answer lands.
    const auto key =
        Qt::KeyboardModifiers(modifiers) == Qt::ControlModifier ? Qt::Key_Control : Qt::Key_Shift;
    if (modifiers != Qt::NoModifier)
        QTest::keyPress(v.list, key, Qt::KeyboardModifiers(modifiers));
    // Declared after v, so it runs before the view is destroyed, and it releases the key even when
    // a check below returns early. A key left down would carry over into the next row.
    const auto release = qScopeGuard([&] {
        if (modifiers != Qt::NoModifier)
            QTest::keyRelease(v.list, key, Qt::NoModifier);
    });
    // Confirms that the application itself reports the key as held; otherwise the Ctrl and Shift
    // rows would pass without testing anything.
    QCOMPARE(QGuiApplication::keyboardModifiers().toInt(), modifiers);
    QVERIFY(v.narrowTo(listed));
    // Compared once, without polling: the new rows must be in place as soon as fetching ends. The
    // selection below may take a few more turns of the event loop.
    QCOMPARE(v.listedNames(), listed);
    QTRY_COMPARE(v.selectedNames(), selected);
    if (selected.size() == 1)
        QTRY_COMPARE(v.inspected(), selected.first());
    // Nothing more comes of the landing.
    QTest::qWait(20);
    QVERIFY(!v.fetching());
    QCOMPARE(v.selectedNames(), selected);
}

QTEST_MAIN(TestKeptSelection)
#include "tst_keptselection.moc"
