// The main window over a catalog whose texts are at the length a catalog stores at most (64 KiB:
// names, titles, overviews, biographies, characters, jobs, studios, file names): the first show of
// the Files, Cast, Crew and Studios views hands Qt's text measuring, layout and drawing only what
// their cells, lines and fields show, and their fields and buttons hold no more; so does the TV
// Shows view's, and the opening of the Preferences window, whose lists name the genres and
// countries.
#include "desktop/ShownText.h"
#include "mainwindow/QRVAppDelegate.h"
#include "mainwindow/QRVMainFormController.h"
#include "mainwindow/QRVMainSidebar.h"
#include "mainwindow/QRVSidebarHideList.h"
#include "mainwindow/QRVSidebarItem.h"
#include "mainwindow/QRVToolbarWindow.h"
#include "store/Context.h"
#include "store/FetchRequest.h"
#include "store/ManagedObject.h"
#include "tests/support/TempHome.h"
#include "tests/support/catalog/TextCatalog.h"
#include "tests/support/measured/MeasuredText.h"
#include "tests/support/window/MainWindowFixture.h"
#include "views/controls/QRVContentView.h"
#include "views/controls/QRVTextField.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTest>

#include <memory>

using namespace store;

namespace {

constexpr qsizetype Stored = 65536;

} // namespace

class TestLongTexts : public QObject {
    Q_OBJECT

    testsupport::OwnWindowTests m_tests;

    QRVMainFormController *c() const { return m_tests.controller(); }

    // Switches to the view of `tag` for the first time, from a reset of the measured texts until
    // its rows are listed and the first of each list is selected, with its inspector, laid out and
    // painted.
    bool showFirstRow(int tag)
    {
        QWidget *window = c()->window();
        window->grab();
        MeasuredText::reset();
        c()->switchToView(tag);
        QRVContentView *view = c()->contentView(tag);
        if (!view || !QTest::qWaitFor([view] { return view->arrangedObjectCount() > 0; }))
            return false;
        const auto lists = view->view()->findChildren<QAbstractItemView *>();
        for (QAbstractItemView *list : lists)
            if (list->isVisible() && list->model() && list->model()->rowCount() > 0 &&
                !list->currentIndex().isValid())
                list->setCurrentIndex(list->model()->index(0, 0));
        QTest::qWait(200);
        window->grab(); // laid out and painted
        return true;
    }

    // Once the window shows the Movies view's rows and the sidebar's, opens the Preferences window
    // as its menu item does, from a reset of the measured texts until it is laid out and painted;
    // its genre and country lists, or none.
    QList<QRVSidebarHideList *> openPreferences()
    {
        QAction *open = c()->window()->findChild<QAction *>(QStringLiteral("preferencesAction"));
        if (!open || !showFirstRow(QRVContentViewMovies) ||
            !QTest::qWaitFor([this] { return !c()->sidebar()->isUpdating(); }))
            return {};
        c()->window()->grab();
        MeasuredText::reset();
        open->trigger();
        for (QWidget *window : QApplication::topLevelWidgets()) {
            QList<QRVSidebarHideList *> lists = window->findChildren<QRVSidebarHideList *>();
            if (lists.isEmpty() || !QTest::qWaitForWindowExposed(window))
                continue;
            QTest::qWait(200);
            window->grab(); // laid out and painted
            return lists;
        }
        return {};
    }

    // Whether the sidebar has a row of the object named `name`, the whole name.
    bool sidebarLists(const QString &name) const
    {
        for (int row = 0; row < c()->sidebar()->rowCount(); ++row)
            if (c()->sidebar()->itemAtRow(row)->title == name)
                return true;
        return false;
    }

    // The stored hide flag of the Genre or Country named `name`, read from the store anew.
    QVariant hideFlag(const QString &entity, const QString &name) const
    {
        Context fresh(Context::PrivateQueue, c()->managedObjectContext()->coordinator());
        QVariant flag;
        fresh.performAndWait([&] {
            FetchRequest request(entity);
            request.predicate = Predicate::format(QStringLiteral("name == %@"), {name});
            const auto rows = fresh.executeFetchRequest(request);
            if (rows.size() == 1)
                flag = rows.first()->value(QStringLiteral("hide"));
        });
        return flag;
    }

private slots:
    void initTestCase() { m_tests.start(); }

    void init()
    {
        QVERIFY(m_tests.launch([](Context *context) { return testsupport::fillWithTexts(context, Stored); }));
    }

    void cleanup() { m_tests.end(); }

    void firstShowHandsQtWhatShows_data()
    {
        QTest::addColumn<int>("tag");
        QTest::newRow("Files") << int(QRVContentViewFiles);
        QTest::newRow("Cast") << int(QRVContentViewCast);
        QTest::newRow("Crew") << int(QRVContentViewCrew);
        QTest::newRow("Studios") << int(QRVContentViewStudios);
        QTest::newRow("TV Shows") << int(QRVContentViewTVShows);
    }

    void firstShowHandsQtWhatShows()
    {
        QFETCH(int, tag);
        QWidget *window = c()->window();
        QVERIFY(showFirstRow(tag));
        const qsizetype bound = QRVTextField::MaxShownCharacters + 1;
        QVERIFY(MeasuredText::count() > 0);
        QVERIFY2(MeasuredText::longest() <= bound,
                 qPrintable(QStringLiteral("a text of %1 characters was measured, laid out or drawn")
                                .arg(MeasuredText::longest())));
        // A QRVTextField cuts its text itself before its first layout.
        for (const QLabel *label : window->findChildren<QLabel *>())
            QVERIFY2(
                !label->isVisible() || qobject_cast<const QRVTextField *>(label) ||
                    label->text().size() <= bound,
                qPrintable(QStringLiteral("\"%1…\" in %2 holds %3 characters")
                               .arg(label->text().left(20),
                                    label->parentWidget() ? label->parentWidget()->objectName() : QString())
                               .arg(label->text().size())));
        for (const QAbstractButton *button : window->findChildren<QAbstractButton *>())
            QVERIFY2(!button->isVisible() || button->text().size() <= bound,
                     qPrintable(QStringLiteral("the button \"%1…\" holds %2 characters")
                                    .arg(button->text().left(20))
                                    .arg(button->text().size())));
    }

    void inspectorLaysOutItsFieldsOnce_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<int>("fields"); // the most characters laid out, in fields' worth
        QTest::newRow("Cast") << int(QRVContentViewCast) << 20;
        QTest::newRow("Crew") << int(QRVContentViewCrew) << 20;
        QTest::newRow("Studios") << int(QRVContentViewStudios) << 10;
    }

    // The person inspector's biography (a field's most, 5,000 characters) and its details, and the
    // studio inspector's overview, are laid out once per text and width: the first show of the
    // view, its list, its titles and its inspector, lays out no more than twenty such fields' worth
    // of characters (ten for the studios', whose inspector has one long text).
    void inspectorLaysOutItsFieldsOnce()
    {
        QFETCH(int, tag);
        QFETCH(int, fields);
        QVERIFY(showFirstRow(tag));
        const qsizetype bound = fields * QRVTextField::MaxShownCharacters;
        QVERIFY2(MeasuredText::total() <= bound,
                 qPrintable(QStringLiteral("%1 characters were laid out").arg(MeasuredText::total())));
    }

    // Opening the Preferences window hands Qt only what its genre and country lists show of their
    // names, a line across the screens at most, never a whole name.
    void preferencesHandQtWhatShows()
    {
        const QList<QRVSidebarHideList *> lists = openPreferences();
        QCOMPARE(lists.size(), 2);
        QCOMPARE(lists.first()->count() + lists.last()->count(), 4);
        const qsizetype line = ShownText::lineCapacity(lists.first()->fontMetrics(),
                                                       lists.first()->screen()->virtualGeometry().width());
        QVERIFY(MeasuredText::count() > 0);
        QVERIFY2(MeasuredText::longest() <= line + 1,
                 qPrintable(QStringLiteral("a text of %1 characters was measured, laid out or drawn")
                                .arg(MeasuredText::longest())));
        // The window's own texts, and a line across the screens each time a row is measured or drawn.
        QVERIFY2(MeasuredText::total() <= 64 * line,
                 qPrintable(QStringLiteral("%1 characters were laid out").arg(MeasuredText::total())));
    }

    // A row shows the head of its name and keeps the whole name, which hiding and showing the row
    // store the flag of: the sidebar drops the row of that name and lists it again.
    void hidingALongNameStoresItsWholeName_data()
    {
        QTest::addColumn<QString>("entity");
        QTest::addColumn<QString>("name");
        QTest::newRow("genre") << "Genre" << testsupport::wordsText(QStringLiteral("Genre 0"), Stored);
        QTest::newRow("country") << "Country" << testsupport::wordsText(QStringLiteral("Country 0"), Stored);
    }

    void hidingALongNameStoresItsWholeName()
    {
        QFETCH(QString, entity);
        QFETCH(QString, name);
        const QList<QRVSidebarHideList *> lists = openPreferences();
        QRVSidebarHideList *list = nullptr;
        for (QRVSidebarHideList *l : lists)
            if (l->objectName() == entity + QStringLiteral("HideList"))
                list = l;
        QVERIFY(list);
        QCOMPARE(list->count(), 2);
        QListWidgetItem *item = list->item(0);
        QCOMPARE(item->data(QRVSidebarHideList::NameRole).toString(), name);
        QVERIFY2(item->text().size() < name.size() && name.startsWith(item->text().chopped(1)),
                 qPrintable(QString::number(item->text().size())));
        QTRY_VERIFY(!c()->sidebar()->isUpdating());
        QVERIFY(sidebarLists(name));

        item->setCheckState(Qt::Unchecked);
        QCOMPARE(hideFlag(entity, name), QVariant(true));
        QTRY_VERIFY(!sidebarLists(name));
        item->setCheckState(Qt::Checked);
        QCOMPARE(hideFlag(entity, name), QVariant(false));
        QTRY_VERIFY(sidebarLists(name));
    }
};

QTEST_MAIN(TestLongTexts)
#include "tst_mainwindow_longtexts.moc"
