// The main window over a catalog whose texts are at the length a catalog stores at most (64 KiB:
// names, titles, overviews, biographies, characters, jobs, studios, file names): the first show of
// the Files, Cast, Crew and Studios views hands Qt's text measuring, layout and drawing only what
// their cells, lines and fields show, and their fields and buttons hold no more; so does the TV Shows view's.
#include "mainwindow/QRVAppDelegate.h"
#include "mainwindow/QRVMainFormController.h"
#include "mainwindow/QRVToolbarWindow.h"
#include "store/Context.h"
#include "tests/support/TempHome.h"
#include "tests/support/catalog/TextCatalog.h"
#include "tests/support/measured/MeasuredText.h"
#include "tests/support/window/MainWindowFixture.h"
#include "views/controls/QRVContentView.h"
#include "views/controls/QRVTextField.h"

#include <QAbstractButton>
#include <QAbstractItemView>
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
};

QTEST_MAIN(TestLongTexts)
#include "tst_mainwindow_longtexts.moc"
