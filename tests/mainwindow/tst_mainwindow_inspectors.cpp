// The inspector column of the main window with the program's own views: at the window's first
// size and at others, every section takes the column's width, no text runs past it and no
// section scrolls sideways, and every text is as tall as it needs at that width.
#include "mainwindow/QRVAppDelegate.h"
#include "mainwindow/QRVMainFormController.h"
#include "mainwindow/QRVToolbarWindow.h"
#include "platform/Bookmark.h"
#include "store/Context.h"
#include "tests/support/TempHome.h"
#include "tests/support/catalog/CatalogBuilder.h"
#include "tests/support/window/MainWindowFixture.h"
#include "views/controls/QRVContentView.h"
#include "views/controls/QRVTableView.h"
#include "views/files/QRVFileTableModel.h"
#include "views/files/QRVFileViewController.h"
#include "views/movies/QRVMovieBrowserModel.h"
#include "views/movies/QRVMovieViewController.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>

#include <memory>

using namespace store;

namespace {

// Joins the copies with single spaces: "ab" three times gives "ab ab ab", and a count of 0 gives
// an empty string. The text may itself be a whole sentence.
QString words(const QString &word, int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << word;
    return out.join(QLatin1Char(' '));
}

// Why the column is not right: a widget that runs past the column, or a text shorter than its
// text needs; empty when all is well.
QString columnProblem(QScrollArea *area)
{
    QWidget *stack = area->widget();
    // The viewport is the area without its scroll bars, so a vertical bar makes the room for the
    // sections smaller.
    const int viewport = area->viewport()->width();
    if (area->horizontalScrollBar()->isVisible())
        return QStringLiteral("a horizontal scroll bar (stack %1, viewport %2)")
            .arg(stack->width())
            .arg(viewport);
    if (stack->width() > viewport)
        return QStringLiteral("the stack is %1 wide in a viewport of %2").arg(stack->width()).arg(viewport);
    // The search goes through all levels, so widgets nested inside the sections are checked too.
    const QList<QWidget *> widgets = stack->findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        // Hidden widgets may keep a stale geometry, which would report problems nobody can see.
        if (!w->isVisible())
            continue;
        // Positions are relative to the direct parent, so they are mapped to the stack before they
        // are compared with the viewport.
        const QRect r(w->mapTo(stack, QPoint()), w->size());
        // right() is the last column inside the rectangle: a widget at x 0 with width 300 ends at
        // 299 and just fits a viewport of 300.
        if (r.right() >= viewport)
            return QStringLiteral("%1 %2 runs to x %3 in a viewport of %4")
                .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName())
                .arg(r.right())
                .arg(viewport);
        auto *label = qobject_cast<QLabel *>(w);
        if (label && label->wordWrap() && !label->text().isEmpty()) {
            const int needed = label->heightForWidth(label->width());
            // Null when the label has no such child; then only the height is checked.
            const auto *document = label->findChild<QTextDocument *>();
            // Wrapping cannot shorten a word that has no place to break. The ideal width then
            // exceeds the field although the label itself stays inside the column.
            if (document && document->idealWidth() > label->contentsRect().width())
                return QStringLiteral("the text \"%1\" is %2 wide in a field of %3")
                    .arg(label->text().left(30))
                    .arg(document->idealWidth())
                    .arg(label->contentsRect().width());
            // Must match exactly: a lower label cuts its text off, a higher one leaves a gap.
            if (label->height() != needed)
                return QStringLiteral("the text \"%1\" is %2 high at width %3 and needs %4")
                    .arg(label->text().left(30))
                    .arg(label->height())
                    .arg(label->width())
                    .arg(needed);
        }
    }
    return QString();
}

} // namespace

// Each data row gets its own launch of the window in init and its end in cleanup. A test selects
// the single film or file, so that the inspector has long texts to lay out, and then measures the
// scroll area around the stack view.
class TestInspectorColumn : public QObject {
    Q_OBJECT

    testsupport::OwnWindowTests m_tests;

    // Asked for on each call and not kept, because init launches anew before each row.
    QRVMainFormController *c() const { return m_tests.controller(); }
    QScrollArea *area() const
    {
        // QScrollArea puts its widget into its viewport, so the area is two parents up. The cast
        // gives null if the stack view is placed otherwise, which the tests check.
        return qobject_cast<QScrollArea *>(c()->stackView()->parentWidget()->parentWidget());
    }

private slots:
    void initTestCase() { m_tests.start(); }

    void init()
    {
        // One folder name can wrap at its spaces, the other has none, so both ways of fitting a
        // path into the column are tried.
        const QString folder = m_tests.home().filePath(
            QStringLiteral("Films/A folder with a name long enough to wrap "
                           "in the inspector/AndAFolderNameWithoutAnySpaceInItAtAll"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(m_tests.launch([folder](Context *context) {
            testsupport::CatalogBuilder b(context);
            // init runs before each row, so the catalog may already be filled. A second film would
            // break the tests, which wait for a count of exactly 1.
            if (!b.all<Movie>().isEmpty())
                return true;
            Location *location = b.location(QStringLiteral("Films"));
            location->setBookmark(Bookmark::create(folder));
            Movie *m = b.movie(QStringLiteral("A-Title-Long-Enough-To-Need-Two-Lines-In-The-Inspector"));
            m->setOverview(words(QStringLiteral("A detective follows a crew of thieves."), 12));
            m->setHomepage(QStringLiteral("https://www.example.org/films/a-title-long-enough-to-need-two-"
                                          "lines-in-the-inspector/official-site"));
            // Three cast entries, with the numbers 100 to 102 for the persons and 0 to 2 for their
            // order.
            for (int i = 0; i < 3; ++i)
                b.cast(b.person(100 + i, QStringLiteral("Actor %1 With A Long Name").arg(i)), m, i)
                    ->setCharacter(QStringLiteral("A character whose name is long, number %1").arg(i));
            const QString name = QStringLiteral("A.Title.Long.Enough.To.Need.Two.Lines.In.The.Inspector."
                                                "1999.1080p.BluRay.x264.mkv");
            QFile f(folder + QLatin1Char('/') + name);
            // The file really exists on disk, though empty; if it cannot be made, the callback
            // returns false.
            if (!f.open(QIODevice::WriteOnly))
                return false;
            // The path is stored as a file URL in text form, not as a plain path.
            b.file(name, m, location)->setPath(QUrl::fromLocalFile(f.fileName()).toString());
            return true;
        }));
    }

    void cleanup() { m_tests.end(); }

    void columnWraps_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<QSize>("size"); // of the window; empty: its first size
        // Two views with three sizes each make six rows.
        for (int tag : {int(QRVContentViewMovies), int(QRVContentViewFiles)}) {
            const char *view = tag == QRVContentViewMovies ? "Movies" : "Files";
            QTest::addRow("%s, first size", view) << tag << QSize();
            QTest::addRow("%s, 1300x800", view) << tag << QSize(1300, 800);
            QTest::addRow("%s, 1000x700", view) << tag << QSize(1000, 700);
        }
    }

    void columnWraps()
    {
        QFETCH(int, tag);
        QFETCH(QSize, size);
        // A default QSize is invalid, so the "first size" rows leave the window as it was
        // launched.
        if (size.isValid())
            c()->window()->resize(size);
        c()->switchToView(tag);
        QRVContentView *view = c()->contentView(tag);
        QVERIFY(view);
        if (tag == QRVContentViewMovies) {
            auto *movies = dynamic_cast<QRVMovieViewController *>(view);
            // Polled until the film is in the list; selecting index 0 earlier would find nothing
            // to select.
            QTRY_COMPARE(movies->arrayController()->count(), 1);
            movies->setSelectionIndexes({0});
        } else {
            auto *files = dynamic_cast<QRVFileViewController *>(view);
            QTRY_COMPARE(files->model()->rowCount(), 1);
            files->filesTableView()->selectRow(0);
        }
        QScrollArea *a = area();
        QVERIFY(a);
        // Lets the inspector take up the selection first. Without the pause the check could pass
        // on a column that is not yet filled.
        QTest::qWait(200);
        // Tried again until the layout has settled; on failure the function runs once more to give
        // the message.
        QTRY_VERIFY2(columnProblem(a).isEmpty(), qPrintable(columnProblem(a)));
    }

    void inspectorComesBackAtItsTop_data()
    {
        QTest::addColumn<int>("other"); // the view that shows while the window is resized
        QTest::addColumn<QSize>("change");
        for (int tag : {int(QRVContentViewTVShows), int(QRVContentViewFiles)}) {
            const char *view = tag == QRVContentViewTVShows ? "TV Shows" : "Files";
            // A difference that is added to the current size, not a size: here 150 lower at the
            // same width.
            QTest::addRow("%s, smaller", view) << tag << QSize(0, -150);
            QTest::addRow("%s, larger", view) << tag << QSize(100, 100);
        }
    }

    // The Movies inspector comes back at its top, its title and poster in sight, after the window
    // was resized while another view showed and held the keyboard focus.
    void inspectorComesBackAtItsTop()
    {
        QFETCH(int, other);
        QFETCH(QSize, change);
        c()->switchToView(QRVContentViewMovies);
        auto *movies = dynamic_cast<QRVMovieViewController *>(c()->contentView(QRVContentViewMovies));
        QVERIFY(movies);
        QTRY_COMPARE(movies->arrayController()->count(), 1);
        movies->setSelectionIndexes({0});
        QScrollArea *a = area();
        QVERIFY(a);
        QTest::qWait(200);
        // The starting point must be the top, or the same check at the end would prove nothing.
        QCOMPARE(a->verticalScrollBar()->value(), 0);

        c()->switchToView(other);
        c()->window()->activateWindow();
        // Qt reports a focus widget only while a window of the program is active, so the check of
        // the focus below needs this wait.
        QVERIFY(QTest::qWaitForWindowActive(c()->window()));
        QTest::qWait(200);
        QVERIFY(QApplication::focusWidget());
        c()->window()->resize(c()->window()->size() + change);
        QTest::qWait(200);

        c()->switchToView(QRVContentViewMovies);
        // A fixed pause instead of polling: the value may be 0 at first, and polling would pass
        // before a late scroll moved it.
        QTest::qWait(400);
        QCOMPARE(a->verticalScrollBar()->value(), 0);
    }
};

// Creates the QApplication that the window needs and runs the tests.
QTEST_MAIN(TestInspectorColumn)
#include "tst_mainwindow_inspectors.moc"
