// The Movies view's inspector: sections per tab, their content for a title with and without
// credits and files, the tables' keys, and files that vanished before play or trash.

#include "core/Entities.h"
#include "core/QRVCommonImages.h"
#include "core/QRVCommonState.h"
#include "platform/Bookmark.h"
#include "resources/Resources.h"
#include "store/Context.h"
#include "tests/support/InspectorColumn.h"
#include "tests/support/ScriptedPresenters.h"
#include "tests/support/TempHome.h"
#include "tests/support/catalog/CatalogBuilder.h"
#include "views/controls/QRVDisclosureViewController.h"
#include "views/controls/QRVTableView.h"
#include "views/controls/QRVTextField.h"
#include "views/controls/SidekickRequests.h"
#include "views/movies/QRVMovieBrowserModel.h"
#include "views/movies/QRVMovieBrowserView.h"
#include "views/movies/QRVMovieInspector.h"
#include "views/movies/QRVMovieItem.h"
#include "views/movies/QRVMovieViewController.h"
#include "views/movies/QRVTitleActions.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

using namespace store;

namespace {

// Looks only at the menu's own actions, not at those of submenus, and returns null when none has
// the object name, so callers check the result before they use it.
QAction *actionNamed(QMenu *menu, const QString &name)
{
    for (QAction *a : menu->actions())
        if (a->objectName() == name)
            return a;
    return nullptr;
}

} // namespace

// Tests what the movie inspector shows and does for the title picked in the browser. For each data
// row init() saves a new catalog with two titles, "Heat" with three cast, three crew and two
// files, and "Zodiac" with none. A test then builds a controller, which lists the titles, gives it
// a column for its sections, waits until they are in and picks a title with select(). The list
// must have landed before select(), which searches the rows already there.
class TestMoviesInspector : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void sectionsPerTab_data();
    void sectionsPerTab();
    void contentWithAndWithoutCredits_data();
    void contentWithAndWithoutCredits();
    void fillsWithinOneTurnForBigTitle();
    void textWrapsWhenItsTabShows_data();
    void textWrapsWhenItsTabShows();
    void newTitleShowsFromTheTop();
    void hugeOverviewIsCutBeforeItsLayout();
    void castTableKeysOpenPerson();
    void vanishedFileBeforePlayOrTrash_data();
    void vanishedFileBeforePlayOrTrash();
    void refetchFollowsTheSelection_data();
    void refetchFollowsTheSelection();
    void selectedFilesPerSender_data();
    void selectedFilesPerSender();
    void refreshSubtitlesKeepsTheFileSelected();

private:
    // `people` is the number of cast and also of crew entries. Nothing is saved here: the caller
    // saves before it builds a controller.
    Movie *addMovie(const QString &title, int people, int files);
    std::unique_ptr<QRVMovieViewController> makeController();
    // A controller whose sections fill the column, shown; null when the column does not show.
    std::unique_ptr<QRVMovieViewController> makeControllerIn(testsupport::InspectorColumn &column);
    // Leaves the selection as it was when no row has the title.
    void select(QRVMovieViewController &c, const QString &title);
    // The stack's widgets from top to bottom as "name:minimum height", with the spacer left out.
    QStringList stackNames() const;

    // Declared before m_catalog, so it is destroyed after the catalog that was opened in it.
    std::unique_ptr<testsupport::TempHome> m_home;
    testsupport::TestCatalog m_catalog;
    Context *m_ctx = nullptr; // the catalog's main context
    std::unique_ptr<QWidget> m_stack;
    Location *m_location = nullptr;
    // The folder of m_location, emptied for each data row; the titles' files are written here.
    QString m_folder;
};

// Runs once: the home folder, the resources and the connection state are shared by all tests,
// while init() renews the catalog.
void TestMoviesInspector::initTestCase()
{
    m_home = std::make_unique<testsupport::TempHome>();
    QVERIFY(m_home->isValid());
    resources::init(); // the subtitle-language table
    QRVCommon::Images::setQualitySmallMovieImages();
    QRVCommon::State::setConnected(false); // no poster downloads
}

void TestMoviesInspector::init()
{
    QVERIFY2(m_catalog.openIn(*m_home), qPrintable(m_catalog.error()));
    m_ctx = m_catalog.context();
    m_folder = m_home->filePath(QStringLiteral("films"));
    // The home folder outlives a test, so files written by the one before, such as a subtitle
    // sidecar, have to go first.
    QDir(m_folder).removeRecursively();
    QVERIFY(QDir().mkpath(m_folder));
    m_location = m_catalog.insert<Location>();
    m_location->setId(QStringLiteral("LOC"));
    m_location->setPath(m_folder);
    // The folder exists by now, so the bookmark is made for a real directory.
    m_location->setBookmark(Bookmark::create(m_folder));
    addMovie(QStringLiteral("Heat"), 3, 2);
    addMovie(QStringLiteral("Zodiac"), 0, 0);
    // Saved here so that a later hasChanges() reports only what the test itself caused.
    QVERIFY2(m_catalog.save(), qPrintable(m_catalog.error()));
    // The main window's inspector stack: a column of sections over a bottom spacer.
    m_stack = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(m_stack.get());
    // The spacer is the layout's one item until sections arrive, which is why the tests wait for a
    // count above 1.
    layout->addStretch();
}

// Runs after each data row. The test's controller, a local, is already gone; the stack goes next,
// and the catalog closes last, with the pointer to its context cleared before that.
void TestMoviesInspector::cleanup()
{
    m_stack.reset();
    m_ctx = nullptr;
    m_catalog.close();
}

Movie *TestMoviesInspector::addMovie(const QString &title, int people, int files)
{
    Movie *m = m_catalog.movie(title);
    // A title without people gets no overview either, so the inspector falls back to "No
    // description".
    if (people > 0)
        m->setOverview(QStringLiteral("A story about %1.").arg(title));
    for (int i = 0; i < people; ++i) {
        // Cast ids start at 1000 and crew ids at 2000, so the two do not overlap below 1000
        // people. With three people, Actor 00 gets billing 3 and Actor 02 gets billing 1, which
        // puts Actor 02 in the table's first row.
        Person *actor =
            m_catalog.person(1000 + i, QStringLiteral("Actor %1").arg(i, 2, 10, QLatin1Char('0')));
        // billed in reverse of the insert order
        m_catalog.cast(actor, m, people - i)->setCharacter(QStringLiteral("Role %1").arg(i));
        // Padding to two digits gives "Crew 00", "Crew 01" and so on.
        Person *member =
            m_catalog.person(2000 + i, QStringLiteral("Crew %1").arg(i, 2, 10, QLatin1Char('0')));
        m_catalog.crew(member, m, QStringLiteral("Editor"));
    }
    // Real one-byte files are written, because playing and trashing act on the disk. Names count
    // from 1, so "Heat" gets "Heat 1.mkv" and "Heat 2.mkv".
    for (int i = 0; i < files; ++i) {
        const QString name = QStringLiteral("%1 %2.mkv").arg(title).arg(i + 1);
        QFile f(m_folder + QLatin1Char('/') + name);
        f.open(QIODevice::WriteOnly);
        f.write("x");
        // The path is stored as a file URL, not as a plain path. The QFile closes when it goes out
        // of scope at the end of the turn.
        m_catalog.file(name, m, m_location)->setPath(QUrl::fromLocalFile(f.fileName()).toString());
    }
    return m;
}

// Returns once the first list of titles has landed, so that select() finds its rows. Titles added
// by a test must be saved before this call.
std::unique_ptr<QRVMovieViewController> TestMoviesInspector::makeController()
{
    auto c = std::make_unique<QRVMovieViewController>(m_ctx);
    c->view()->resize(800, 600);
    c->updateContentIfNeeded();
    // QVERIFY returns without a value and cannot be used in a function that returns one. The
    // failure is recorded by hand, and the controller is still handed back.
    if (!QTest::qWaitFor([&c] { return !c->isFetching(); }))
        QTest::qFail("the list of titles did not land", __FILE__, __LINE__);
    return c;
}

// The column is shown first, so the sections are added to a visible window. Null also comes back
// when no section arrives in time, so callers verify the result.
std::unique_ptr<QRVMovieViewController>
TestMoviesInspector::makeControllerIn(testsupport::InspectorColumn &column)
{
    column.area.show();
    if (!QTest::qWaitForWindowExposed(&column.area))
        return nullptr;
    auto c = makeController();
    c->setStackView(column.stack);
    if (!QTest::qWaitFor([&column] { return column.layout->count() > 1; }))
        return nullptr;
    return c;
}

// Goes through the browser's rows and selects by index. The loop does not stop at a match, so with
// two equal titles the last one would stay selected.
void TestMoviesInspector::select(QRVMovieViewController &c, const QString &title)
{
    for (int row = 0; row < c.arrayController()->count(); ++row)
        if (c.arrayController()->itemAt(row)->movie()->title() == title)
            c.setSelectionIndexes({row});
}

QStringList TestMoviesInspector::stackNames() const
{
    QStringList names;
    auto *layout = m_stack->layout();
    // Spacer items have no widget and drop out here, so the names alone do not tell where the
    // spacer is.
    for (int i = 0; i < layout->count(); ++i)
        if (QWidget *w = layout->itemAt(i)->widget())
            names << QStringLiteral("%1:%2").arg(w->objectName()).arg(w->minimumHeight());
    return names;
}

void TestMoviesInspector::sectionsPerTab_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QStringList>("expected"); // name and, for sized sections, the content height
    // The numbers leave out the header strip of 26 that the test subtracts: 76 stands for a
    // minimum height of 102, and 346 for 372.
    QTest::newRow("0 all") << 0
                           << QStringList{"header",
                                          "movieInfoPoster",
                                          "movieInfoHistory",
                                          "movieInfoDescription",
                                          "movieInfoSpecifications",
                                          "movieInfoCast:76",
                                          "movieInfoCrew:76",
                                          "movieInfoFiles:346"};
    QTest::newRow("1 text and people") << 1
                                       << QStringList{"header",
                                                      "movieInfoHistory",
                                                      "movieInfoDescription",
                                                      "movieInfoSpecifications",
                                                      "movieInfoCast:152",
                                                      "movieInfoCrew:152"};
    QTest::newRow("2 files") << 2 << QStringList{"header", "movieInfoFiles:700"};
    QTest::newRow("3 files") << 3 << QStringList{"header", "movieInfoFiles:346"};
}

void TestMoviesInspector::sectionsPerTab()
{
    QFETCH(int, tab);
    QFETCH(QStringList, expected);
    auto c = makeController();
    select(*c, QStringLiteral("Heat"));
    // The tab is chosen before the controller gets the stack, so the first sections to arrive are
    // already those of this tab.
    c->setSelectedInspectorTabBarItem(tab);
    c->setStackView(m_stack.get());
    QTRY_VERIFY(m_stack->layout()->count() > 1);
    QStringList names;
    for (const QString &n : stackNames()) {
        const QString name = n.section(QLatin1Char(':'), 0, 0);
        // Only the cast, crew and file sections are compared by height; for the others the name is
        // enough.
        const bool sized = name.endsWith(QLatin1String("Cast")) || name.endsWith(QLatin1String("Crew")) ||
                           name.endsWith(QLatin1String("Files"));
        // "movieInfoCast:102" becomes "movieInfoCast:76", while "header:" with its height becomes
        // plain "header".
        names << (sized ? QStringLiteral("%1:%2").arg(name).arg(n.section(QLatin1Char(':'), 1).toInt() -
                                                                26 /* header strip */)
                        : name);
    }
    QCOMPARE(names, expected);
    // The spacer stays last, and every section shown belongs to the stack.
    QVERIFY(m_stack->layout()->itemAt(m_stack->layout()->count() - 1)->spacerItem());
}

void TestMoviesInspector::contentWithAndWithoutCredits_data()
{
    QTest::addColumn<QString>("title");
    // One number serves cast and crew, since addMovie() makes as many of the one as of the other.
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("files");
    QTest::addColumn<QString>("description");
    QTest::newRow("with") << "Heat" << 3 << 2 << "A story about Heat.";
    QTest::newRow("without") << "Zodiac" << 0 << 0 << "No description";
}

void TestMoviesInspector::contentWithAndWithoutCredits()
{
    QFETCH(QString, title);
    QFETCH(int, rows);
    QFETCH(int, files);
    QFETCH(QString, description);
    auto c = makeController();
    c->setStackView(m_stack.get());
    QTRY_VERIFY(m_stack->layout()->count() > 1);
    // The sections are in the stack before the title is picked, so this checks that sections
    // already in place are filled. No wait follows, so the fill has to happen inside the call.
    select(*c, title);
    QRVMovieInspector *inspector = c->inspector();
    QCOMPARE(static_cast<QLabel *>(inspector->header())->text(), title);
    QCOMPARE(inspector->castTableView()->model()->rowCount(), rows);
    QCOMPARE(inspector->crewTableView()->model()->rowCount(), rows);
    QCOMPARE(inspector->filesTableView()->model()->rowCount(), files);
    QCOMPARE(inspector->descriptionField()->text(), description);
    QVERIFY(inspector->historyText().contains(QLatin1String("Not watched")));
    // Actor 02 was inserted last but has billing 1. The crew check does not depend on order, as
    // all crew members have the same job.
    if (rows > 0) {
        // Billing order, not insert order.
        QCOMPARE(inspector->castTableView()->model()->index(0, 0).data().toString(),
                 QStringLiteral("Actor 02"));
        QCOMPARE(inspector->castTableView()->model()->index(0, 1).data().toString(),
                 QStringLiteral("Role 2"));
        QCOMPARE(inspector->crewTableView()->model()->index(0, 1).data().toString(),
                 QStringLiteral("Editor"));
    }
    // Another title replaces everything; no selection empties the sections.
    c->setSelectionIndexes({});
    // The inspector pointer taken earlier is still used: its tables are emptied, not replaced.
    QCOMPARE(inspector->castTableView()->model()->rowCount(), 0);
    QCOMPARE(inspector->filesTableView()->model()->rowCount(), 0);
    QVERIFY(inspector->descriptionField()->text().isEmpty());
}

void TestMoviesInspector::fillsWithinOneTurnForBigTitle()
{
    // Added on top of the two titles from init() and saved before the controller lists them.
    addMovie(QStringLiteral("Big"), 50, 5);
    QVERIFY(m_ctx->save());
    auto c = makeController();
    c->setStackView(m_stack.get());
    QTRY_VERIFY(m_stack->layout()->count() > 1);
    m_stack->resize(320, 2000);
    m_stack->show();
    // A fresh context: the title's rows are read from the store as the selection asks for them.
    select(*c, QStringLiteral("Heat"));
    // Nothing paints the objects the reset frees until the list read again lands.
    m_stack->hide();
    // Drops the objects the context has loaded, so the rows of "Big" cannot come from an earlier
    // read. The list must then be fetched again before anything is selected.
    m_ctx->reset();
    c->prepareContentUpdate();
    c->updateContentIfNeeded();
    QTRY_VERIFY(!c->isFetching());
    m_stack->show();
    // "Heat" is back with its three cast rows, so the selection outlived the refetch and the timed
    // step is a real change of title.
    QCOMPARE(c->inspector()->castTableView()->model()->rowCount(), 3);
    QElapsedTimer timer;
    timer.start();
    // Only this call is timed. The time is logged at the end and not held to a limit, so a slow
    // machine does not fail the test.
    select(*c, QStringLiteral("Big"));
    const double ms = timer.nsecsElapsed() / 1e6;
    // Filled before the event loop runs again.
    QRVMovieInspector *inspector = c->inspector();
    // Plain QCOMPARE on purpose: QTRY_COMPARE would run the event loop and let a late fill pass.
    QCOMPARE(inspector->castTableView()->model()->rowCount(), 50);
    QCOMPARE(inspector->crewTableView()->model()->rowCount(), 50);
    QCOMPARE(inspector->filesTableView()->model()->rowCount(), 5);
    qInfo("Inspector filled for 50 cast, 50 crew and 5 files in %.2f ms", ms);
}

void TestMoviesInspector::textWrapsWhenItsTabShows_data()
{
    QTest::addColumn<int>("tabBefore");
    QTest::addColumn<int>("width"); // of the inspector column
    QTest::newRow("from the files tab") << 2 << 300;
    QTest::newRow("from the files-only tab") << 3 << 300;
    QTest::newRow("from the files tab, narrow") << 2 << 220;
    QTest::newRow("from the files tab, wide") << 2 << 420;
}

// A title picked while its text sections are under another tab: showing the tab wraps every text
// to the height it needs at the column's width.
void TestMoviesInspector::textWrapsWhenItsTabShows()
{
    QFETCH(int, tabBefore);
    QFETCH(int, width);
    // Twelve sentences of 68 or 69 characters, about 820 in all, take well over five lines even in
    // the widest column. The check on the needed height below relies on that.
    QString story;
    for (int i = 0; i < 12; ++i)
        story +=
            QStringLiteral("A detective follows a crew of thieves through the city, sentence %1. ").arg(i);
    for (Movie *m : m_ctx->fetch<Movie>(FetchRequest(Movie::entityName())))
        m->setOverview(story);
    QVERIFY(m_ctx->save());
    // The main window's inspector column: the stack in a scroll area.
    testsupport::InspectorColumn column(QSize(width, 700));
    QWidget *stack = column.stack;
    QVBoxLayout *layout = column.layout;
    column.area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&column.area));

    auto c = makeController();
    c->setSelectedInspectorTabBarItem(tabBefore);
    c->setStackView(stack);
    QTRY_VERIFY(layout->count() > 1);
    // Both picks happen while the description is under another tab, so its text is set with no
    // visible width to wrap to.
    select(*c, QStringLiteral("Zodiac"));
    select(*c, QStringLiteral("Heat"));
    QCOMPARE(c->inspector()->descriptionField()->text(), story);

    c->setSelectedInspectorTabBarItem(0);
    // The stack was handed over earlier, so after the change of tab its sections have to be put in
    // again by this call.
    c->setStackViewItems();
    QLabel *field = c->inspector()->descriptionField();
    QVERIFY(field->isVisible());
    auto *section = c->inspector()->movieInfoDescription();
    // The layout settles: a vertical scroll bar may come late and narrow the column, and every
    // width and height below is the one it settles on.
    const QMargins margins = stack->layout()->contentsMargins();
    // The section must span the stack between its margins, the label must span the section, and
    // the label's height must be what its text needs at that width. Everything is read anew on
    // each try, because a late scroll bar changes all three.
    const auto settled = [&] {
        return section->width() == stack->width() - margins.left() - margins.right() &&
               field->width() == section->width() && field->height() == field->heightForWidth(field->width());
    };
    QTRY_VERIFY2(settled(), qPrintable(QStringLiteral("stack %1, section %2, field %3x%4, needs %5")
                                           .arg(stack->width())
                                           .arg(section->width())
                                           .arg(field->width())
                                           .arg(field->height())
                                           .arg(field->heightForWidth(field->width()))));
    const int needed = field->heightForWidth(field->width());
    // Guards against a text that never wrapped: a label with one long line would also have exactly
    // the height it needs.
    QVERIFY(needed > 5 * field->fontMetrics().lineSpacing());
    QCOMPARE(field->height(), needed);
    // The section holds all of it under its header.
    QVERIFY(section->height() >= needed + 26);
}

// Another title is read from the top of the inspector, whatever was scrolled before.
void TestMoviesInspector::newTitleShowsFromTheTop()
{
    // Only 300 high, so that the sections of "Heat" overflow and there is something to scroll.
    testsupport::InspectorColumn column(QSize(300, 300));
    auto c = makeControllerIn(column);
    QVERIFY(c);
    select(*c, QStringLiteral("Heat"));
    QScrollBar *scroll = column.area.verticalScrollBar();
    // The range has to reach beyond 100 first, or the scroll bar would clamp the value set next.
    QTRY_VERIFY(scroll->maximum() > 100);
    scroll->setValue(100);
    select(*c, QStringLiteral("Heat")); // the same title keeps its place
    QCOMPARE(scroll->value(), 100);
    select(*c, QStringLiteral("Zodiac"));
    // Checked without a wait: the jump to the top belongs to the selection itself.
    QCOMPARE(scroll->value(), 0);
}

// A 10 MiB overview (a damaged or hostile catalog) is laid out at once: the description shows its
// start and an ellipsis.
void TestMoviesInspector::hugeOverviewIsCutBeforeItsLayout()
{
    QString story;
    story.reserve(10 * 1024 * 1024);
    // size() counts UTF-16 units, so the loop ends at or just past 10,485,760 of them, with the
    // last word kept whole.
    for (int i = 0; story.size() < 10 * 1024 * 1024; ++i)
        story += QStringLiteral("word%1 ").arg(i % 977);
    for (Movie *m : m_ctx->fetch<Movie>(FetchRequest(Movie::entityName())))
        m->setOverview(story);
    QVERIFY(m_ctx->save());
    testsupport::InspectorColumn column(QSize(300, 700));
    auto c = makeControllerIn(column);
    QVERIFY(c);
    select(*c, QStringLiteral("Heat"));
    QLabel *field = c->inspector()->descriptionField();
    QTRY_VERIFY(field->isVisible());
    QTRY_COMPARE(field->height(), field->heightForWidth(field->width()));
    // The extra character is the ellipsis. The next check chops it off and expects the rest to be
    // the unchanged start of the story.
    QVERIFY(field->text().size() <= QRVTextField::MaxShownCharacters + 1);
    QVERIFY(story.startsWith(field->text().chopped(1)));
    QVERIFY(field->text().endsWith(QChar(0x2026)));
}

void TestMoviesInspector::castTableKeysOpenPerson()
{
    auto c = makeController();
    c->setStackView(m_stack.get());
    QTRY_VERIFY(m_stack->layout()->count() > 1);
    m_stack->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_stack.get()));
    select(*c, QStringLiteral("Heat"));
    QRVTableView *cast = c->inspector()->castTableView();
    cast->selectRow(0);
    // A widget has keyboard focus only in an active window, so the stack is shown, exposed and
    // activated before the focus is awaited.
    m_stack->activateWindow();
    cast->setFocus();
    QTRY_VERIFY(cast->hasFocus());
    // The requests object is shared, so the spy starts right before the keys and counts only what
    // they cause.
    QSignalSpy requests(SidekickRequests::shared(), &SidekickRequests::showRequested);
    QTest::keyClick(cast, Qt::Key_I);
    QTest::keyClick(cast, Qt::Key_G);
    QCOMPARE(requests.size(), 2);
    // The request carries the person's id, not a pointer, so the object is looked up in the
    // context. Row 0 is Actor 02, who has the first billing.
    auto *person =
        static_cast<Person *>(m_ctx->existingObjectWithID(requests.first().at(0).value<ObjectID>()));
    QVERIFY(person);
    QCOMPARE(person->name(), QStringLiteral("Actor 02"));
    // The second argument is checked for the G key only, as the last of the two requests.
    QCOMPARE(requests.last().at(1).toString(), QStringLiteral("Gallery"));
}

void TestMoviesInspector::vanishedFileBeforePlayOrTrash_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("play") << "play";
    QTest::newRow("open file") << "open";
    QTest::newRow("trash") << "trash";
}

void TestMoviesInspector::vanishedFileBeforePlayOrTrash()
{
    QFETCH(QString, action);
    // Answers alerts from a queue instead of waiting for a user. It is declared before the
    // controller and so outlives it.
    ScriptedAlertPresenter alerts;
    auto c = makeController();
    c->setStackView(m_stack.get());
    QTRY_VERIFY(m_stack->layout()->count() > 1);
    select(*c, QStringLiteral("Heat"));
    c->inspector()->filesTableView()->selectRow(0);
    // Both files are gone from the disk.
    QVERIFY(QDir(m_folder).removeRecursively());
    // The folder is made again, so the location still exists and only the two files in it are
    // gone.
    QVERIFY(QDir().mkpath(m_folder));
    if (action == QLatin1String("play")) {
        alerts.enqueueButton(QStringLiteral("OK"));
        c->titleActions()->handleDoubleClick();
    } else if (action == QLatin1String("open")) {
        alerts.enqueueButton(QStringLiteral("OK"));
        c->openFile();
    } else {
        // Trashing takes two answers: "Delete" for the question and "OK" for the message about the
        // failure. The other two actions show a single alert.
        alerts.enqueueButton(QStringLiteral("Delete"));
        alerts.enqueueButton(QStringLiteral("OK"));
        c->moveToTrash();
    }
    // An empty queue means that all the expected alerts came up, so the last one shown is the
    // message about the failure.
    QTRY_COMPARE(alerts.pendingAnswers(), 0);
    QCoreApplication::processEvents();
    const QString message = alerts.shown().last().alert.messageText;
    // The wording of the trash message is left open and only has to be there; the other two
    // actions share one fixed text.
    if (action == QLatin1String("trash"))
        QVERIFY2(!message.isEmpty(), "the failed move to the Trash says why");
    else
        QCOMPARE(message, QStringLiteral("Cannot open file"));
    // Nothing in the catalog changed.
    QVERIFY(!m_ctx->hasChanges());
    // Two files, both of "Heat", and two titles, as init() saved them: a failed move must not
    // remove the catalog's entries.
    QCOMPARE(m_ctx->countForFetchRequest(FetchRequest(File::entityName())), 2);
    QCOMPARE(m_ctx->countForFetchRequest(FetchRequest(Movie::entityName())), 2);
}

void TestMoviesInspector::refetchFollowsTheSelection_data()
{
    QTest::addColumn<QStringList>("deleted");
    // Empty when the selected title is among the deleted ones.
    QTest::addColumn<QString>("shown"); // the inspector right after the refetch
    QTest::addColumn<bool>("scanning");
    QTest::newRow("selected title gone") << QStringList{"Heat"} << "" << false;
    QTest::newRow("selected title gone during a scan") << QStringList{"Heat"} << "" << true;
    QTest::newRow("another title gone") << QStringList{"Zodiac"} << "Heat" << false;
    QTest::newRow("another title gone during a scan") << QStringList{"Zodiac"} << "Heat" << true;
    QTest::newRow("every title gone") << QStringList{"Heat", "Zodiac"} << "" << false;
    QTest::newRow("nothing gone") << QStringList{} << "Heat" << false;
}

// A refetch that drops the selected title empties the inspector, one that keeps it keeps it; then
// the inspector shows what the browser selects.
void TestMoviesInspector::refetchFollowsTheSelection()
{
    QFETCH(QStringList, deleted);
    QFETCH(QString, shown);
    QFETCH(bool, scanning);
    auto c = makeController();
    c->setStackView(m_stack.get());
    QTRY_VERIFY(m_stack->layout()->count() > 1);
    select(*c, QStringLiteral("Heat"));
    QRVMovieInspector *inspector = c->inspector();
    // Reads the label at each call, so the same helper serves before and after the refetch.
    const auto header = [inspector] { return static_cast<QLabel *>(inspector->header())->text(); };
    QCOMPARE(header(), QStringLiteral("Heat"));

    FetchRequest request(Movie::entityName());
    for (Movie *m : m_ctx->fetch<Movie>(request))
        if (deleted.contains(m->title())) {
            // The title's files are deleted with it, so none stays behind without a title.
            for (File *f : m->movie_files())
                m_ctx->deleteObject(f);
            m_ctx->deleteObject(m);
        }
    QVERIFY(m_ctx->save());
    QRVCommon::State::setScanningIsBusy(scanning);
    // Attached before the refetch starts, so the signal cannot be missed.
    QSignalSpy fetched(c.get(), &QRVMovieViewController::fetched);
    c->prepareContentUpdate();
    c->updateContentIfNeeded();
    // The header is compared as soon as the signal arrives, before queued work such as the
    // browser's default selection can fill the inspector again.
    QVERIFY(fetched.wait()); // and not a turn further
    QRVCommon::State::setScanningIsBusy(false);
    QCOMPARE(header(), shown);
    if (shown.isEmpty()) {
        QCOMPARE(inspector->filesTableView()->model()->rowCount(), 0);
        QCOMPARE(inspector->castTableView()->model()->rowCount(), 0);
    }

    // Once the browser has picked its default selection, the inspector shows that.
    for (int round = 0; round < 3; ++round) {
        // A call posted to the application runs after those posted before it, so each round lets
        // queued work finish. Three rounds also cover work that was posted by queued work. The
        // flag is shared because a timeout leaves the test while the call may still be pending.
        const auto reached = std::make_shared<bool>(false);
        QMetaObject::invokeMethod(
            qApp, [reached] { *reached = true; }, Qt::QueuedConnection);
        QTRY_VERIFY(*reached);
    }
    const QList<int> rows = c->selectionIndexes();
    // With no titles left there is no row to read; the header and the current item are then both
    // expected to be empty.
    const QString selected =
        rows.isEmpty() ? QString() : c->arrayController()->itemAt(rows.first())->movie()->title();
    QCOMPARE(header(), selected);
    QCOMPARE(c->currentSelectedItem() ? c->currentSelectedItem()->movie()->title() : QString(), selected);
}

// The main function and the moc file need only the class declaration, so member functions can
// still be defined after them. The tests run in the order in which the slots are declared.
QTEST_MAIN(TestMoviesInspector)
#include "tst_moviesinspector.moc"

void TestMoviesInspector::selectedFilesPerSender_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<int>("fileRow"); // the file table's selected row, -1: none
    QTest::addColumn<QStringList>("expected");
    const QStringList both{"Heat 1.mkv", "Heat 2.mkv"};
    QTest::newRow("browser") << "browser" << -1 << both;
    // A file row is selected here too, yet both files are expected: for this sender the table's
    // selection does not count.
    QTest::newRow("title menu item") << "tag1" << 1 << both;
    QTest::newRow("file menu item") << "other" << 1 << QStringList{"Heat 2.mkv"};
    QTest::newRow("file menu item, no file selected") << "other" << -1 << QStringList();
}

void TestMoviesInspector::selectedFilesPerSender()
{
    QFETCH(QString, sender);
    QFETCH(int, fileRow);
    QFETCH(QStringList, expected);
    auto c = makeController();
    c->setStackView(m_stack.get());
    QTRY_VERIFY(m_stack->layout()->count() > 1);
    select(*c, QStringLiteral("Heat"));
    if (fileRow >= 0)
        c->inspector()->filesTableView()->selectRow(fileRow);
    // Plain objects stand in for menu actions, as the sender is told apart by its "tag" property.
    // A tag of 1 means the whole title; without it the file table's selection decides.
    QObject tagged;
    tagged.setProperty("tag", 1);
    QObject other;
    const QObject *from = sender == QLatin1String("browser") ? static_cast<QObject *>(c->imageBrowser())
                          : sender == QLatin1String("tag1")  ? &tagged
                                                             : &other;
    QStringList names;
    for (const File *f : c->selectedFiles(from))
        names << f->name();
    // Sorted so that the result does not depend on the order in which the files are returned.
    names.sort();
    QCOMPARE(names, expected);
    // Two titles selected: no files at all.
    c->setSelectionIndexes({0, 1});
    // Holds for all the senders, even for the one that otherwise returns the file selected in the
    // table.
    QVERIFY(c->selectedFiles(from).isEmpty());
}

// "Refresh Subtitles" of the file menu lists the sidecar files again, saves the new list and
// selects the same file row alone once the table is listed again.
void TestMoviesInspector::refreshSubtitlesKeepsTheFileSelected()
{
    auto c = makeController();
    c->setStackView(m_stack.get());
    QTRY_VERIFY(m_stack->layout()->count() > 1);
    select(*c, QStringLiteral("Heat"));
    QRVTableView *table = c->inspector()->filesTableView();
    // Row 1 is "Heat 2.mkv", the file whose name the sidecar below shares.
    table->selectRow(1);
    File *file = c->inspector()->selectedFile();
    QVERIFY(file);
    file->setGeneralText_Language_List(QStringLiteral("English|"));
    // Saved first, so that the later check for no changes shows that the refresh saved its own
    // result.
    QVERIFY(m_ctx->save());
    // An empty file is enough, since the language comes from the name: "ger" turns into "German"
    // through the table loaded in initTestCase().
    QFile sidecar(m_folder + QStringLiteral("/Heat 2.ger.srt"));
    QVERIFY(sidecar.open(QIODevice::WriteOnly));
    sidecar.close();
    auto *menu = c->view()->findChild<QMenu *>(QStringLiteral("fileMenu"));
    QVERIFY(menu);
    QAction *refresh = actionNamed(menu, QStringLiteral("refreshFileSubtitles"));
    QVERIFY(refresh);
    refresh->trigger();
    // The expected list keeps "English" and gains "German" after the bar.
    QTRY_COMPARE(file->generalText_Language_List(), QStringLiteral("English|German"));
    QVERIFY(!m_ctx->hasChanges());
    QTRY_COMPARE(table->selectionModel()->selectedRows().size(), 1);
    // The pointer from before the refresh is compared, so it must be the same file object and not
    // merely the same row number.
    QCOMPARE(c->inspector()->selectedFile(), file);
    // The title's menu item refreshes every file of the title.
    QAction *all = actionNamed(c->actionMenu(), QStringLiteral("refreshSubtitles"));
    QVERIFY(all);
    // This action is not triggered here. Its tag of 1 is what makes selectedFiles() return all the
    // files of the title, as selectedFilesPerSender() checks.
    QCOMPARE(all->property("tag").toInt(), 1);
}
