// The main window with the program's own views, whose lists are read off the GUI thread: the status
// line says the count of the view shown, however late a hidden view's read lands, the Files view
// keeps the file selected across a switch of views made with Ctrl held, and the Cast and Crew views
// list their persons when shown with no sidebar row selected.
#include "core/Entities.h"
#include "core/QRVCommonFilter.h"
#include "mainwindow/QRVAppDelegate.h"
#include "mainwindow/QRVMainFormController.h"
#include "mainwindow/QRVMainSidebar.h"
#include "mainwindow/QRVToolbarWindow.h"
#include "store/Context.h"
#include "tests/support/HeldReads.h"
#include "tests/support/TempHome.h"
#include "tests/support/catalog/CatalogBuilder.h"
#include "tests/support/window/MainWindowFixture.h"
#include "views/controls/QRVContentView.h"
#include "views/files/QRVFileInspector.h"
#include "views/files/QRVFileTableModel.h"
#include "views/files/QRVFileViewController.h"
#include "views/movies/QRVMovieViewController.h"
#include "views/people/QRVGenericListModel.h"
#include "views/people/QRVGenericSidebarController.h"
#include "views/people/QRVGenericViewController.h"

#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QScopeGuard>
#include <QTest>

using namespace store;

class TestOwnViews : public QObject {
    Q_OBJECT

    testsupport::OwnWindowTests m_tests;

    QRVMainFormController *c() const { return m_tests.controller(); }
    QRVMovieViewController *movies() const
    {
        return dynamic_cast<QRVMovieViewController *>(c()->contentView(QRVContentViewMovies));
    }
    QRVFileViewController *files() const
    {
        return dynamic_cast<QRVFileViewController *>(c()->contentView(QRVContentViewFiles));
    }
    // The names the Cast or Crew view lists, in its order.
    static QStringList listedNames(const QRVGenericViewController *view)
    {
        QStringList names;
        const QRVGenericListModel *list = view->genericSidebarController()->arrayController();
        for (int row = 0; row < list->rowCount(); ++row)
            names << list->objectAt(row)->value(QStringLiteral("name")).toString();
        return names;
    }
    // Shows the Files view and waits for its rows.
    bool visitFiles()
    {
        c()->switchToView(QRVContentViewFiles);
        return files() && QTest::qWaitFor([this] { return !files()->isFetching(); }, 10000) &&
               files()->model()->rowCount() == 5;
    }

private slots:
    void initTestCase() { m_tests.start(); }

    // A watched film with one file and two unwatched films with two files each.
    void init()
    {
        QRVCommon::Filter::setGlobalFilter(QRVGlobalFilterAllItems);
        QVERIFY(m_tests.launch([](Context *context) {
            testsupport::CatalogBuilder b(context);
            if (!b.all<Movie>().isEmpty())
                return true; // the catalog of an earlier test in this home
            Location *films = b.location(QStringLiteral("Films"));
            const std::pair<const char *, int> titles[] = {{"Heat", 1}, {"Alien", 2}, {"Dune", 2}};
            for (const auto &[title, count] : titles) {
                Movie *m = b.movie(QLatin1String(title));
                m->addMovie_locationsObject(films);
                if (count == 1)
                    m->setTrakt_progress(100);
                for (int i = 0; i < count; ++i)
                    b.file(QStringLiteral("%1 %2.mkv").arg(QLatin1String(title)).arg(i), m, films)
                        ->setPath(QStringLiteral("file:///films/%1%2.mkv").arg(QLatin1String(title)).arg(i));
            }
            const QList<Movie *> movies = b.all<Movie>();
            b.cast(b.person(1, QStringLiteral("Val Kilmer")), movies.at(0), 1);
            b.cast(b.person(2, QStringLiteral("Ian Holm")), movies.at(1), 2);
            b.crew(b.person(3, QStringLiteral("Ridley Scott")), movies.at(1), QStringLiteral("Director"));
            b.crew(b.person(4, QStringLiteral("Michael Mann")), movies.at(0), QStringLiteral("Director"));
            return true;
        }));
        // "All Files" is selected and handed to the view shown.
        QTRY_COMPARE(c()->sidebar()->selectedRow(), 1);
        QTRY_VERIFY(movies() && !movies()->isFetching() && movies()->arrangedObjectCount() == 3);
    }

    void cleanup()
    {
        m_tests.end();
        QRVCommon::Filter::setGlobalFilter(QRVGlobalFilterAllItems);
    }

    // Files visited, Movies shown again, then a new global filter: the hidden Files view's read
    // lands after the Movies answer, and the status line keeps saying the Movies count.
    void statusLineCountsTheViewShown()
    {
        QVERIFY(visitFiles());
        QTRY_COMPARE(c()->statusText(), QStringLiteral("5 items"));
        c()->switchToView(QRVContentViewMovies);
        QCOMPARE(c()->statusText(), QStringLiteral("3 items"));

        // The Files view reads at once, and its read is held; the Movies view reads on the next turn.
        testsupport::HeldReads held(1);
        QRVCommon::Filter::setGlobalFilter(QRVGlobalFilterUnwatched);
        QVERIFY(held.waitForRead());
        QVERIFY(files()->isFetching());
        QTRY_COMPARE(movies()->arrangedObjectCount(), 2);
        QTRY_VERIFY(!movies()->isFetching());
        QCOMPARE(c()->statusText(), QStringLiteral("2 items"));

        held.release();
        QTRY_VERIFY(!files()->isFetching());
        QCOMPARE(files()->model()->rowCount(), 4);
        QCOMPARE(c()->currentViewTag(), int(QRVContentViewMovies));
        QCOMPARE(c()->statusText(), QStringLiteral("2 items"));
    }

    void peopleListedWithoutSidebarRow_data()
    {
        QTest::addColumn<int>("tag");
        QTest::newRow("Cast") << int(QRVContentViewCast);
        QTest::newRow("Crew") << int(QRVContentViewCrew);
    }

    // A Cast or Crew view shown while no sidebar row is selected (as before the launch selects "All
    // Files", a second after it) has been handed no predicate: it lists every person with a credit
    // of its kind all the same, as "All Files" then does.
    void peopleListedWithoutSidebarRow()
    {
        QFETCH(int, tag);
        c()->sidebar()->selectRow(-1);
        QCOMPARE(c()->sidebar()->selectedRow(), -1);
        c()->switchToView(tag);
        auto *view = dynamic_cast<QRVGenericViewController *>(c()->contentView(tag));
        QVERIFY(view);
        QTRY_COMPARE_WITH_TIMEOUT(view->arrangedObjectCount(), 2, 3000);
        QCOMPARE(c()->sidebar()->selectedRow(), -1);
        QCOMPARE(c()->statusText(), QStringLiteral("2 items"));
        const QStringList names = listedNames(view);

        c()->sidebar()->selectRow(1);
        QTRY_VERIFY(!view->isFetching());
        QCOMPARE(listedNames(view), names);
        QCOMPARE(c()->statusText(), QStringLiteral("2 items"));
    }

    // A file other than the first selected, Ctrl held from the switch to Movies until the Files
    // view's answer has landed again: that file alone is selected, and the inspector shows it.
    void selectedFileStaysWithCtrlHeld()
    {
        QVERIFY(visitFiles());
        QRVFileViewController *f = files();
        const QModelIndex third = f->model()->index(2, 0);
        const QString name = f->model()->fileAt(2)->name();
        f->filesTableView()->selectionModel()->setCurrentIndex(third, QItemSelectionModel::ClearAndSelect |
                                                                          QItemSelectionModel::Rows);
        QCOMPARE(f->inspector()->valueText(QStringLiteral("File/Name")), name);

        QTest::keyPress(c()->window(), Qt::Key_Control, Qt::ControlModifier);
        const auto release = qScopeGuard([this] { QTest::keyRelease(c()->window(), Qt::Key_Control); });
        QCOMPARE(QGuiApplication::keyboardModifiers(), Qt::KeyboardModifiers(Qt::ControlModifier));
        c()->switchToView(QRVContentViewMovies);
        c()->switchToView(QRVContentViewFiles);
        QVERIFY(f->isFetching());
        QTRY_VERIFY(!f->isFetching());

        const QList<File *> selected = f->selectedFiles();
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.first()->name(), name);
        QCOMPARE(f->inspector()->valueText(QStringLiteral("File/Name")), name);
        QCOMPARE(c()->statusText(), QStringLiteral("5 items"));
    }
};

QTEST_MAIN(TestOwnViews)
#include "tst_mainwindow_ownviews.moc"
