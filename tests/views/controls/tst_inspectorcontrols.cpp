// The keyboard table view, the clickable image view, the inspector section and the small controls.

#include "tests/support/measured/MeasuredText.h"
#include "views/controls/QRVButtons.h"
#include "views/controls/QRVDisclosureViewController.h"
#include "views/controls/QRVDrawingViews.h"
#include "views/controls/QRVImageView.h"
#include "views/controls/QRVInspectorStyle.h"
#include "views/controls/QRVScrollViews.h"
#include "views/controls/QRVTableView.h"
#include "views/controls/QRVTextField.h"

#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTextDocument>
#include <QTextOption>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtMath>
#include <QtTest>

#include <memory>

namespace {

// Records every operation it receives; `optional` says whether it implements the optional ones.
class RecordingTableDelegate : public QObject, public QRVTableViewDelegate {
public:
    // The member and the parameter share the name: the initialiser's first `optional` is the
    // member, the one in brackets the parameter.
    explicit RecordingTableDelegate(bool optional) : optional(optional) {}
    void tableViewInfo() override { calls << QStringLiteral("info"); }
    void tableViewGallery() override { calls << QStringLiteral("gallery"); }
    void tableViewImdb() override { calls << QStringLiteral("imdb"); }
    void tableViewPlay() override { calls << QStringLiteral("play"); }
    // The bool operations go through record(), so with `optional` false they log nothing and
    // answer false. The void ones above have no way to refuse and are logged in either case.
    bool tableViewDelete() override { return record(QStringLiteral("delete")); }
    bool tableViewTrash() override { return record(QStringLiteral("trash")); }
    bool tableViewMatch() override { return record(QStringLiteral("match")); }
    void tableViewUpdateContextMenu() override { calls << QStringLiteral("menu"); }
    bool tableViewSubtitleSearchAutomatic() override { return record(QStringLiteral("automatic")); }
    bool tableViewSubtitleSearchManual() override { return record(QStringLiteral("manual")); }

    // The reply stands for "implemented". A false reply lets the table go on to its fallback, as
    // from Trash to Delete, and the call stays out of the list as if it had not been made.
    bool record(const QString &call)
    {
        if (optional)
            calls << call;
        return optional;
    }
    bool optional;
    // Kept in order and compared as a whole list, so a surplus call fails a test just as a missing
    // one does.
    QStringList calls;
};

// Implements Delete but not Trash (the Command-Delete fallback).
class DeleteOnlyDelegate : public RecordingTableDelegate {
public:
    // Passing false makes the inherited optional operations answer false; only the override below
    // then answers true.
    DeleteOnlyDelegate() : RecordingTableDelegate(false) {}
    bool tableViewDelete() override
    {
        // Appends directly, because record() would refuse: `optional` is false in this class.
        calls << QStringLiteral("delete");
        return true;
    }
};

// Counts the requests to update the menu, so a test can tell one request from none or two.
class RecordingImageDelegate : public QObject, public QRVImageViewDelegate {
public:
    void imageViewUpdateContextMenu() override { ++updates; }
    int updates = 0;
};

// Row names start with the letters the table answers, so a letter that reached the plain table
// view moves the current row there (its keyboard search).
const QStringList kRows = {QStringLiteral("Apple"), QStringLiteral("Dog"),   QStringLiteral("Grape"),
                           QStringLiteral("Info"),  QStringLiteral("Match"), QStringLiteral("Sun"),
                           QStringLiteral("Zebra")};

// A shown table of one column with its last row current. The model is declared before the table,
// so it is destroyed after it and the table never outlives the data it shows.
struct TableFixture {
    TableFixture()
    {
        // The model takes ownership of each item it is given.
        for (const QString &row : kRows)
            model.appendRow(new QStandardItem(row));
        table.setModel(&model);
        // With editing on, a typed letter could open an editor instead of starting the keyboard
        // search that the key tests look for.
        table.setEditTriggers(QAbstractItemView::NoEditTriggers);
        table.setSelectionMode(QAbstractItemView::ExtendedSelection);
        // Tall enough to leave an empty area below the seven rows, which contextMenuSelection()
        // needs for its pointer position there.
        table.resize(300, 400);
        table.show();
        // Starts on "Zebra". None of the letters tested begins that name, so a letter that reaches
        // the plain table moves the current row away and shows in currentRow().
        table.setCurrentIndex(model.index(kRows.size() - 1, 0));
    }
    QString currentRow() const { return table.currentIndex().data().toString(); }
    QStandardItemModel model;
    QRVTableView table;
};

// Sends the press alone and straight to the widget, so the result does not depend on keyboard
// focus or an active window. sendEvent() returns once the event is handled, which is why the event
// can live on the stack.
void sendKey(QWidget *w, int key, Qt::KeyboardModifiers modifiers, const QString &text,
             bool autoRepeat = false)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text, autoRepeat);
    QApplication::sendEvent(w, &press);
}

// Builds a mouse event as Qt would report it: `button` is the one that caused the event, `buttons`
// the ones held afterwards. On a release the button is no longer held, so the state is empty.
void sendMouse(QWidget *w, QEvent::Type type, const QPoint &pos, Qt::MouseButton button = Qt::LeftButton)
{
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// A scroll view of type T inside an ordinary scroll area, both able to scroll.
template <typename T> struct NestedScroll {
    // The outer area shows 200 pixels of a 1000 pixel high content, so it has a range to scroll.
    // Whether the inner view can scroll, and in which direction, follows from innerContentSize
    // against its 180 by 100 pixels. Each setWidget() hands its content over to the scroll area.
    explicit NestedScroll(const QSize &innerContentSize)
    {
        outer.resize(200, 200);
        auto *outerContent = new QWidget;
        outerContent->resize(180, 1000);
        inner = new T(outerContent);
        inner->setGeometry(0, 0, 180, 100);
        auto *innerContent = new QWidget;
        innerContent->resize(innerContentSize);
        inner->setWidget(innerContent);
        outer.setWidget(outerContent);
        outer.show();
        // Lets the pending show and resize events run, so that the scroll bars have their ranges
        // before the first turn; a bar without a range would not move.
        QApplication::processEvents();
    }
    void wheel(QPoint delta, Qt::ScrollPhase phase = Qt::NoScrollPhase)
    {
        const QPoint pos(20, 20);
        // The pixel delta stays empty and the turn is given as an angle, where 120 is one notch of
        // an ordinary wheel. A negative y turns towards the end of the content. The event goes to
        // the viewport, where a scroll area receives its wheel events; one that is ignored there
        // can travel up the parents to the outer area.
        QWheelEvent event(pos, inner->viewport()->mapToGlobal(pos), QPoint(), delta, Qt::NoButton,
                          Qt::NoModifier, phase, false);
        QApplication::sendEvent(inner->viewport(), &event);
    }
    QScrollArea outer;
    // Owned by the outer area's content, so it is valid as long as the fixture is.
    T *inner = nullptr;
};

} // namespace

// Drives the controls with hand-built events and then looks at what can be observed from outside:
// the calls a recording delegate received, signals, geometry, palettes and the pixels of a grabbed
// image. The slots share no state; each builds its own widgets, so they can run alone or in any
// order.
class TestInspectorControls : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs slots by name: it calls the one ending in _data first to fill a table, then
    // runs its partner once for each row. A renamed test needs its data slot renamed with it.
    void tableKeys_data();
    void tableKeys();
    void contextMenuSelection_data();
    void contextMenuSelection();
    void droppedDelegateReachesNothing();

    void imageViewClicks();
    void imageViewContextMenu();
    void imageViewDrawsTheWholeImage();

    void sectionDisclosedView();
    void sectionTextFieldKeepsItsWidth();
    void sectionHeight_data();
    void sectionHeight();
    void sectionMenuButton();
    void sectionForHUD();
    void sectionHeaderFitsItsTitle_data();
    void sectionHeaderFitsItsTitle();

    void textFieldGrowsWithItsText();
    void textFieldShowsABoundedText_data();
    void textFieldShowsABoundedText();
    void textFieldLaysOutOncePerTextAndWidth_data();
    void textFieldLaysOutOncePerTextAndWidth();
    void colourShifts();
    void tintedButtonLook();
    void plainButtons_data();
    void plainButtons();
    void verticalScrollViewHandsOnAtItsEnds();
    void horizontalScrollViewHandsOnVerticalTurns();
    void hoverButtonFades();
};

// Each row is one key press on a fresh table. The last two columns work together: no call and
// "Zebra" means the key had no effect, while no call and another row means it went through to the
// plain table view.
void TestInspectorControls::tableKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("autoRepeat");
    QTest::addColumn<QString>("delegate"); // "optional": implements the optional operations,
                                           // "required": only the required ones, "delete only", "none"
    QTest::addColumn<QString>("call");     // the one call expected, "" for none
    QTest::addColumn<QString>("row");      // the current row afterwards ("Zebra": untouched)

    // The modifiers are plain ints because the column is an int; that also lets two of them be
    // joined with | below. tableKeys() turns them back into flags.
    const int none = Qt::NoModifier;
    const int ctrl = Qt::ControlModifier;
    const int shift = Qt::ShiftModifier;
    const QString optional = QStringLiteral("optional");
    const QString required = QStringLiteral("required");
    QTest::newRow("d") << int(Qt::Key_D) << none << "d" << false << required << "imdb"
                       << "Zebra";
    QTest::newRow("D") << int(Qt::Key_D) << shift << "D" << false << required << "imdb"
                       << "Zebra";
    QTest::newRow("g") << int(Qt::Key_G) << none << "g" << false << required << "gallery"
                       << "Zebra";
    QTest::newRow("i") << int(Qt::Key_I) << none << "i" << false << required << "info"
                       << "Zebra";
    QTest::newRow("return") << int(Qt::Key_Return) << none << "\r" << false << required << "play"
                            << "Zebra";
    // Enter on the number pad carries the keypad modifier, which must not keep it from playing.
    QTest::newRow("enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << "\r" << false << required
                           << "play"
                           << "Zebra";
    // The repeat makes no call although the delegate is there, and the search then goes from
    // "Zebra" round to "Dog".
    QTest::newRow("held D acts once: repeats are plain keys")
        << int(Qt::Key_D) << none << "d" << true << optional << ""
        << "Dog";
    QTest::newRow("Ctrl+D is no letter") << int(Qt::Key_D) << ctrl << "d" << false << optional << ""
                                         << "Zebra";
    QTest::newRow("m implemented") << int(Qt::Key_M) << none << "m" << false << optional << "match"
                                   << "Zebra";
    // The row "Match" would become current if the letter got through, so staying on "Zebra" shows
    // that the table swallowed it.
    QTest::newRow("m missing is consumed") << int(Qt::Key_M) << none << "m" << false << required << ""
                                           << "Zebra";
    QTest::newRow("a") << int(Qt::Key_A) << none << "a" << false << optional << "automatic"
                       << "Zebra";
    QTest::newRow("a missing is consumed") << int(Qt::Key_A) << none << "a" << false << required << ""
                                           << "Zebra";
    QTest::newRow("s") << int(Qt::Key_S) << none << "s" << false << optional << "manual"
                       << "Zebra";
    // Recognised by key and modifier, as the text is empty. The delegate implements Delete too, so
    // the single expected call also shows that Delete does not follow a Trash that worked.
    QTest::newRow("ctrl+backspace trashes")
        << int(Qt::Key_Backspace) << ctrl << "" << false << optional << "trash"
        << "Zebra";
    // Trash answers false and is not logged, then Delete answers true; the list holds "delete"
    // alone.
    QTest::newRow("ctrl+backspace without Trash deletes")
        << int(Qt::Key_Backspace) << ctrl << "" << false << "delete only"
        << "delete"
        << "Zebra";
    QTest::newRow("ctrl+delete trashes") << int(Qt::Key_Delete) << ctrl << "" << false << optional << "trash"
                                         << "Zebra";
    QTest::newRow("delete deletes") << int(Qt::Key_Delete) << none << "" << false << optional << "delete"
                                    << "Zebra";
    // An added Shift takes the key out of the Trash combination, and it acts as a plain Delete.
    QTest::newRow("ctrl+shift+delete deletes")
        << int(Qt::Key_Delete) << (ctrl | shift) << "" << false << optional << "delete"
        << "Zebra";
    // Each optional operation answers false here, so nothing is logged, and the key does not move
    // the current row either.
    QTest::newRow("delete without operations does nothing")
        << int(Qt::Key_Delete) << none << "" << false << required << ""
        << "Zebra";
    QTest::newRow("other letters reach the table") << int(Qt::Key_I) << ctrl << "i" << false << optional << ""
                                                   << "Zebra";
    // From row 6, "Zebra", to row 5, "Sun".
    QTest::newRow("up reaches the table") << int(Qt::Key_Up) << none << "" << false << optional << ""
                                          << "Sun";
    // The text starts with a letter the table answers but is not that letter alone, so it makes no
    // call. The plain search takes both characters and finds "Dog".
    QTest::newRow("two characters match nothing")
        << int(Qt::Key_unknown) << none << "do" << false << optional << ""
        << "Dog";
    // Without a delegate the table is a plain one: letters search, Delete does nothing.
    QTest::newRow("no delegate: d searches") << int(Qt::Key_D) << none << "d" << false << "none"
                                             << ""
                                             << "Dog";
    QTest::newRow("no delegate: delete does nothing") << int(Qt::Key_Delete) << none << "" << false << "none"
                                                      << ""
                                                      << "Zebra";
}

// Checks two things for each row: what the delegate was asked and where the current row ended up.
void TestInspectorControls::tableKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(bool, autoRepeat);
    QFETCH(QString, delegate);
    QFETCH(QString, call);
    QFETCH(QString, row);

    TableFixture f;
    // Declared after the fixture and so destroyed before it, while still set as the table's
    // delegate. The table has to cope with that, which droppedDelegateReachesNothing() checks on
    // its own.
    std::unique_ptr<RecordingTableDelegate> recorder;
    if (delegate == QLatin1String("delete only"))
        recorder = std::make_unique<DeleteOnlyDelegate>();
    else if (delegate != QLatin1String("none"))
        recorder = std::make_unique<RecordingTableDelegate>(delegate == QLatin1String("optional"));
    // For "none" the recorder is empty and the table is given a null delegate.
    f.table.setTableViewDelegate(recorder.get());
    sendKey(&f.table, key, Qt::KeyboardModifiers(modifiers), text, autoRepeat);
    // Without a recorder there is no call list, and the current row is the only evidence.
    if (recorder)
        QCOMPARE(recorder->calls, call.isEmpty() ? QStringList() : QStringList{call});
    QCOMPARE(f.currentRow(), row);
}

// The delegate is asked to update the menu only in the case where the pointer is on a row; in both
// cases exactly one row is selected at the end.
void TestInspectorControls::contextMenuSelection_data()
{
    QTest::addColumn<QList<int>>("selected"); // the rows selected before the menu
    QTest::addColumn<int>("pointerRow");      // the row under the pointer, -1: below the rows
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<int>("selectedAfter"); // the one row selected afterwards
    // Rows 0 and 1 are selected and the pointer is on row 3, outside them: the old selection goes
    // and row 3 is selected.
    QTest::newRow("on a row: that row alone") << QList<int>{0, 1} << 3 << QStringList{"menu"} << 3;
    QTest::newRow("below the rows: the selection stays") << QList<int>{1} << -1 << QStringList{} << 1;
}

void TestInspectorControls::contextMenuSelection()
{
    QFETCH(QList<int>, selected);
    QFETCH(int, pointerRow);
    QFETCH(QStringList, calls);
    QFETCH(int, selectedAfter);

    TableFixture f;
    RecordingTableDelegate delegate(true);
    QMenu menu;
    menu.addAction(QStringLiteral("Play"));
    f.table.setTableViewDelegate(&delegate);
    f.table.setMenu(&menu);
    // Making the last row current in the fixture also selected it. Without this it would be
    // counted with the rows of the test case.
    f.table.selectionModel()->clearSelection();
    for (int row : selected)
        f.table.selectionModel()->select(f.model.index(row, 0),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The centre of the row, or a point two pixels above the lower edge of the viewport, where
    // there are no rows.
    const QPoint pos = pointerRow >= 0 ? f.table.visualRect(f.model.index(pointerRow, 0)).center()
                                       : QPoint(10, f.table.viewport()->height() - 2);
    // Checks the set-up itself: if the rows came to fill the whole viewport, the second case would
    // hit one and fail here rather than in a misleading way later.
    QCOMPARE(f.table.indexAt(pos).isValid(), pointerRow >= 0);
    // The position is in viewport coordinates, as visualRect() and indexAt() use them, so the
    // event has to go to the viewport and not to the table.
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, f.table.viewport()->mapToGlobal(pos));
    QApplication::sendEvent(f.table.viewport(), &event);
    QCOMPARE(delegate.calls, calls);
    const QModelIndexList rows = f.table.selectionModel()->selectedRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().row(), selectedAfter);
    // This line is reached with the menu still open, so the view opens it without waiting for it
    // to close; a menu run in its own event loop would hold up sendEvent() above.
    QVERIFY(menu.isVisible()); // the menu opens either way
    menu.close();
}

// The delegates are made with new so that they can be deleted while the views that point to them
// live on. The views do not own them.
void TestInspectorControls::droppedDelegateReachesNothing()
{
    TableFixture f;
    QMenu menu;
    menu.addAction(QStringLiteral("Play"));
    f.table.setMenu(&menu);
    auto *delegate = new RecordingTableDelegate(true);
    f.table.setTableViewDelegate(delegate);
    QRVImageView image;
    auto *imageDelegate = new RecordingImageDelegate;
    image.setImageViewDelegate(imageDelegate);
    image.setMenu(&menu);
    delete delegate; // the owning view went away
    delete imageDelegate;
    // The getter has to give null once the delegate is gone, rather than the old address.
    QVERIFY(!f.table.tableViewDelegate());
    QVERIFY(!image.imageViewDelegate());
    // Keys act as in a plain table view; menus still open, unchanged.
    sendKey(&f.table, Qt::Key_I, Qt::NoModifier, QStringLiteral("i"));
    QCOMPARE(f.currentRow(), QStringLiteral("Info"));
    // Nothing is compared after this key: it only has to pass without reaching the deleted
    // delegate, which would have been asked to play.
    sendKey(&f.table, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    // Row 2 is under the pointer, where a delegate would be asked to update the menu first;
    // without one the same menu comes back.
    QCOMPARE(f.table.menuForEvent(f.table.visualRect(f.model.index(2, 0)).center()), &menu);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), image.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(&image, &event);
    QVERIFY(menu.isVisible());
    menu.close();
}

// A click needs the left button pressed and released inside the view. The counter runs on through
// the steps, so each comparison gives the total so far.
void TestInspectorControls::imageViewClicks()
{
    QRVImageView view;
    view.resize(100, 150);
    view.show();
    int clicks = 0;
    connect(&view, &QRVImageView::clicked, &view, [&clicks] { ++clicks; });
    QCOMPARE(view.cursor().shape(), Qt::PointingHandCursor);

    const QPoint inside(50, 50);
    sendMouse(&view, QEvent::MouseButtonPress, inside);
    sendMouse(&view, QEvent::MouseButtonRelease, inside);
    QCOMPARE(clicks, 1);

    // Pressed inside, released outside: nothing.
    sendMouse(&view, QEvent::MouseButtonPress, inside);
    // x is 150 in a view 100 pixels wide.
    sendMouse(&view, QEvent::MouseButtonRelease, QPoint(150, 50));
    QCOMPARE(clicks, 1);

    // A double click sends the action once: the second release belongs to the double click.
    sendMouse(&view, QEvent::MouseButtonPress, inside);
    sendMouse(&view, QEvent::MouseButtonRelease, inside);
    // Qt sends this event in place of the second press. The total goes from 1 to 2 at the first
    // release, and the release after this event must not take it to 3.
    sendMouse(&view, QEvent::MouseButtonDblClick, inside);
    sendMouse(&view, QEvent::MouseButtonRelease, inside);
    QCOMPARE(clicks, 2);

    // Other buttons click nothing.
    sendMouse(&view, QEvent::MouseButtonPress, inside, Qt::MiddleButton);
    sendMouse(&view, QEvent::MouseButtonRelease, inside, Qt::MiddleButton);
    QCOMPARE(clicks, 2);
}

// Opens the menu twice with the same event, first without a delegate and then with one, to show
// that the delegate is asked exactly once for an opening and is not needed for it.
void TestInspectorControls::imageViewContextMenu()
{
    QRVImageView view;
    view.resize(100, 150);
    view.show();
    QMenu menu;
    menu.addAction(QStringLiteral("Show in Gallery"));
    view.setMenu(&menu);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), view.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(&view, &event); // no delegate: the menu opens unchanged
    QVERIFY(menu.isVisible());
    // Closed so that the next visibility check proves a second opening and not the first one still
    // standing.
    menu.close();
    RecordingImageDelegate delegate;
    view.setImageViewDelegate(&delegate);
    QApplication::sendEvent(&view, &event);
    QCOMPARE(delegate.updates, 1);
    QVERIFY(menu.isVisible());
    menu.close();
}

// Looks at single pixels of the drawn view, chosen to lie clearly inside or outside the place
// where the image should be. grab() renders the view, so it need not be shown.
void TestInspectorControls::imageViewDrawsTheWholeImage()
{
    QRVImageView view;
    view.resize(100, 100);
    // Into 100 by 100 pixels this fits at a third of its size, about 67 by 100. Centred, it covers
    // x from about 17 to 83, so 50 is inside and 10 and 90 are in the margins.
    QImage tall(200, 300, QImage::Format_RGB32);
    tall.fill(Qt::red);
    view.setImage(tall);
    QImage shot = view.grab().toImage();
    QCOMPARE(shot.pixelColor(50, 2), QColor(Qt::red));   // scaled down to the full height
    QVERIFY(shot.pixelColor(10, 50) != QColor(Qt::red)); // centred, aspect kept
    QVERIFY(shot.pixelColor(90, 50) != QColor(Qt::red));
    // At its own size and centred it covers about 45 to 55 in both directions. The point (50, 40)
    // lies just above it and would turn blue if the image were enlarged.
    QImage small(10, 10, QImage::Format_RGB32);
    small.fill(Qt::blue);
    view.setImage(small);
    shot = view.grab().toImage();
    QCOMPARE(shot.pixelColor(50, 50), QColor(Qt::blue)); // never enlarged
    QVERIFY(shot.pixelColor(50, 40) != QColor(Qt::blue));
}

// Follows one section through several contents. It checks the parent, the layout's item count and
// the height limits after each change, and who owns a view that has been replaced.
void TestInspectorControls::sectionDisclosedView()
{
    QRVDisclosureViewController section;
    section.setTitle(QStringLiteral("Cast"));
    QCOMPARE(section.titleTextField()->text(), QStringLiteral("Cast"));
    QCOMPARE(section.title(), QStringLiteral("Cast"));

    auto *first = new QWidget;
    first->resize(200, 80);
    section.setDisclosedView(first);
    QCOMPARE(first->parentWidget(), &section);
    QCOMPARE(section.minimumHeight(), 80 + QRVInspectorStyle::headerHeight);
    // Remembered to show later that neither setting the same view again nor replacing it leaves an
    // extra item in the layout.
    const int children = section.layout()->count();

    // The same view again changes nothing.
    section.setHeight(10);
    section.setDisclosedView(first);
    QCOMPARE(section.layout()->count(), children);
    QCOMPARE(section.height(), 10 + QRVInspectorStyle::headerHeight);

    // A different view replaces the old one and the height rule.
    QPointer<QWidget> old(first);
    auto *second = new QWidget;
    second->resize(200, 40);
    section.setDisclosedView(second);
    QCOMPARE(section.disclosedView(), second);
    QVERIFY(old);
    QVERIFY(!old->parentWidget());
    QCOMPARE(section.layout()->count(), children);
    QCOMPARE(section.minimumHeight(), 40 + QRVInspectorStyle::headerHeight);
    // The height set before is gone with the old view: the new view's height is a minimum and
    // there is no upper limit.
    QCOMPARE(section.maximumHeight(), QWIDGETSIZE_MAX);
    // The section has let go of it and it has no parent, so the test must delete it.
    delete old;

    // In this mode the content's height becomes the upper limit and the minimum drops to 0, the
    // reverse of the rule above. It is set before the view because the limits are worked out when
    // a view is set.
    section.setUseLegacyModus(true);
    auto *third = new QWidget;
    third->resize(200, 60);
    section.setDisclosedView(third);
    QCOMPARE(section.maximumHeight(), 60 + QRVInspectorStyle::headerHeight);
    QCOMPARE(section.minimumHeight(), 0);
    QVERIFY(!second->parentWidget()); // a replaced view goes back to its caller
    delete second;
}

// A plain label is placed at the top left and keeps its own width; a widget without an alignment
// is stretched over the cell of the layout.
void TestInspectorControls::sectionTextFieldKeepsItsWidth()
{
    // Adds nothing, so only its type differs from QLabel. It has no Q_OBJECT and its meta-object
    // is still QLabel's, so a test by meta-object class name or by cast would treat the two alike.
    class OwnLabel : public QLabel {};
    QRVDisclosureViewController section;
    auto *label = new QLabel(QStringLiteral("short"));
    section.setDisclosedView(label);
    QCOMPARE(section.layout()->itemAt(section.layout()->indexOf(label))->alignment(),
             Qt::AlignLeft | Qt::AlignTop);
    auto *subclass = new OwnLabel;
    section.setDisclosedView(subclass);
    QCOMPARE(section.layout()->itemAt(section.layout()->indexOf(subclass))->alignment(), Qt::Alignment());
    // Replaced by the subclass and so given back to the test; the subclass is still in the section
    // and goes with it.
    delete label;
}

// The expected value is the content height, at least 0, plus a header of 26: 100 gives 126, while
// 0 and -5 both give 26.
void TestInspectorControls::sectionHeight_data()
{
    QTest::addColumn<int>("h");
    QTest::addColumn<int>("expected");
    QTest::newRow("100") << 100 << 126;
    QTest::newRow("0: the header alone") << 0 << 26;
    QTest::newRow("negative: the header alone") << -5 << 26;
}

void TestInspectorControls::sectionHeight()
{
    QFETCH(int, h);
    QFETCH(int, expected);
    QWidget stack;
    auto *layout = new QVBoxLayout(&stack);
    QRVDisclosureViewController section;
    auto *content = new QWidget;
    // Higher than each height under test, so the result shows that the height set wins over the
    // content's own.
    content->resize(100, 300);
    section.setDisclosedView(content);
    layout->addWidget(&section);
    // Takes up the rest of the 800 pixels. Without it the layout could stretch the section and
    // hide a height that is not held.
    layout->addStretch();
    stack.resize(300, 800);
    stack.show();
    section.setHeight(h);
    QApplication::processEvents();
    QCOMPARE(section.height(), expected);
    // The layout made the section a child of `stack`, but it is a local variable here. Taking it
    // out first leaves its destruction to this function alone.
    layout->removeWidget(&section);
    section.setParent(nullptr);
}

// The button appears only after a delay, so the test follows the section's timer instead of
// sleeping for a fixed time.
void TestInspectorControls::sectionMenuButton()
{
    QRVDisclosureViewController section;
    section.show();
    // isHidden() reports whether the button itself was hidden, whatever the state of the window
    // around it.
    QVERIFY(section.disclosureButton()->isHidden());
    section.toggleMenu(); // no menu: nothing happens

    QMenu menu;
    menu.addAction(QStringLiteral("Sort by Name"));
    // Looked up among the section's children. If the section had a second timer this could find
    // the wrong one, and the waits below would mean nothing.
    auto *timer = section.findChild<QTimer *>();
    QVERIFY(timer);
    section.setContextMenu(&menu);
    QCOMPARE(section.contextMenu(), &menu);
    QVERIFY(section.disclosureButton()->isHidden()); // shown a second later
    // Keeps running the event loop until the timer has stopped; a plain check would never let it
    // fire.
    QTRY_VERIFY(!timer->isActive());
    QVERIFY(!section.disclosureButton()->isHidden());

    section.toggleMenu();
    QVERIFY(menu.isVisible());
    menu.close();

    // A menu and then none within the second: the later state wins.
    section.setContextMenu(&menu);
    section.setContextMenu(nullptr);
    QTRY_VERIFY(!timer->isActive());
    QVERIFY(section.disclosureButton()->isHidden());
}

// Applies the dark look twice. The second call must leave font, colours and title as they were, so
// a size or shade worked out from the current one would be caught.
void TestInspectorControls::sectionForHUD()
{
    QRVDisclosureViewController section;
    section.setTitle(QStringLiteral("Crew"));
    section.initForHUD();
    const QFont font = section.titleTextField()->font();
    const QColor colour = section.titleTextField()->palette().color(QPalette::WindowText);
    const QColor button = section.disclosureButton()->palette().color(QPalette::ButtonText);
    QCOMPARE(font.pointSize(), 17);
    QCOMPARE(colour, QColor(Qt::gray));
    QCOMPARE(button, QColor(Qt::lightGray));
    section.initForHUD();
    QCOMPARE(section.titleTextField()->font(), font);
    QCOMPARE(section.titleTextField()->palette().color(QPalette::WindowText), colour);
    QCOMPARE(section.disclosureButton()->palette().color(QPalette::ButtonText), button);
    QCOMPARE(section.title(), QStringLiteral("Crew"));
}

// Varies the look, the order in which look and height are given, and the content. The order
// matters because the dark title needs more room, and the height must come out the same whichever
// comes first.
void TestInspectorControls::sectionHeaderFitsItsTitle_data()
{
    QTest::addColumn<bool>("hud");
    QTest::addColumn<bool>("styledFirst"); // dark look given before the height is set
    QTest::addColumn<bool>("oneRowList");  // content: a list of one row, lower than its own minimum
    QTest::newRow("light") << false << false << false;
    QTest::newRow("dark, styled first") << true << true << false;
    QTest::newRow("dark, styled after its height") << true << false << false;
    QTest::newRow("light, a list of one row") << false << false << true;
    QTest::newRow("dark, a list of one row") << true << false << true;
}

// The title is drawn whole (descenders too) in the header, and the content keeps its height under
// it; the light header stays the style's height.
void TestInspectorControls::sectionHeaderFitsItsTitle()
{
    QFETCH(bool, hud);
    QFETCH(bool, styledFirst);
    QFETCH(bool, oneRowList);
    QWidget stack;
    auto *layout = new QVBoxLayout(&stack);
    auto *section = new QRVDisclosureViewController;
    section->setTitle(QStringLiteral("Languages"));
    if (hud && styledFirst)
        section->initForHUD();
    // The one-row list gets 19 pixels, less than a QListWidget asks for at least; the check below
    // makes sure that this is really so with the current style.
    const int content = oneRowList ? 19 : 100;
    auto *list = new QListWidget;
    list->setFrameShape(QFrame::NoFrame);
    list->addItem(QStringLiteral("English"));
    // The width of 0 carries no demand; only the row height matters here.
    list->item(0)->setSizeHint(QSize(0, content));
    if (oneRowList) {
        QVERIFY(list->minimumSizeHint().height() > content);
        section->setDisclosedView(list);
    }
    section->setHeight(content);
    // The other order: the header may grow after the height was set, and the section has to make
    // up for it.
    if (hud && !styledFirst)
        section->initForHUD();
    layout->addWidget(section);
    layout->addStretch();
    stack.resize(300, 600);
    stack.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stack));

    QLabel *title = section->titleTextField();
    const int needed = title->sizeHint().height();
    // Retried because the layout may still settle after the window is exposed. The message gives
    // both heights, since the needed one depends on the fonts installed.
    QTRY_VERIFY2(title->height() >= needed,
                 qPrintable(QStringLiteral("title %1 px high, needs %2").arg(title->height()).arg(needed)));
    const int header = section->headerView()->height();
    QVERIFY(header >= needed);
    // The dark title has a larger font, so its header is the style's height or what the title
    // needs, whichever is more. With 26 and a title that needs 30, for example, it is 30.
    if (hud)
        QCOMPARE(header, std::max(QRVInspectorStyle::headerHeight, needed));
    else
        QCOMPARE(header, QRVInspectorStyle::headerHeight);
    // Uses the header's real height, not the style's constant: a taller header must add to the
    // section and not take pixels from the content.
    QCOMPARE(section->height(), content + header);
    // The font's height includes the descent, so letters such as the "g" in the title fit as well.
    QVERIFY2(title->fontMetrics().height() <= header, qPrintable(QString::number(header)));
    // In these cases the list was never put into the section, so no parent deletes it.
    if (!oneRowList) {
        delete list;
        return;
    }
    // The list takes the height under the header; it has its own policy back once it goes.
    QCOMPARE(list->geometry(), QRect(0, header, section->width(), content));
    QCOMPARE(section->headerView()->geometry().top(), 0);
    // The policy while the list is in the section, which differs from its usual one; that is what
    // lets the list be lower than its minimum hint.
    const QSizePolicy::Policy own = list->sizePolicy().verticalPolicy();
    section->setDisclosedView(nullptr);
    QVERIFY(own != list->sizePolicy().verticalPolicy());
    // Compared with a newly made list, so the test does not have to name the default policy.
    QCOMPARE(list->sizePolicy().verticalPolicy(), QListWidget().sizePolicy().verticalPolicy());
    delete list;
}

// The size hint is worked out for the field's current width: the same text needs more lines, and
// so more height, at 150 pixels than at 400. The hint's width is the current width too.
void TestInspectorControls::textFieldGrowsWithItsText()
{
    QRVTextField field(
        QStringLiteral("A quiet story about a long summer afternoon in a small town, and a family "
                       "that waits for news from the city."));
    field.resize(400, 10);
    const int wide = field.sizeHint().height();
    field.resize(150, 10);
    const int narrow = field.sizeHint().height();
    QVERIFY2(narrow > wide, qPrintable(QStringLiteral("%1 <= %2").arg(narrow).arg(wide)));
    QCOMPARE(field.sizeHint().width(), 150);
    QLabel plain(QStringLiteral("one line"));
    plain.resize(40, 10);
    QCOMPARE(plain.sizeHint(), QLabel(QStringLiteral("one line")).sizeHint()); // no wrap: its own size
}

// The limit counts UTF-16 units, and the ellipsis comes on top of it, so a shortened text can have
// one unit more than the limit.
void TestInspectorControls::textFieldShowsABoundedText_data()
{
    const qsizetype max = QRVTextField::MaxShownCharacters;
    const QString ellipsis(QChar(0x2026));
    const QString pair = QStringLiteral("\U0001F3AC"); // one character of two UTF-16 units
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("short") << "A short story."
                           << "A short story.";
    QTest::newRow("as long as shown") << QString(max, QLatin1Char('a')) << QString(max, QLatin1Char('a'));
    QTest::newRow("one more") << QString(max + 1, QLatin1Char('a'))
                              << QString(max, QLatin1Char('a')) + ellipsis;
    // The pair takes the units max - 1 and max, counted from 0, so a cut at max would keep half of
    // it. The whole pair is dropped, leaving max - 1 letters and the ellipsis.
    QTest::newRow("a pair across the end") << QString(max - 1, QLatin1Char('a')) + pair + QStringLiteral("b")
                                           << QString(max - 1, QLatin1Char('a')) + ellipsis;
    // Here max - 2 letters and the pair's two units make exactly max, so the pair stays and only
    // the "b" goes.
    QTest::newRow("a pair before the end") << QString(max - 2, QLatin1Char('a')) + pair + QStringLiteral("b")
                                           << QString(max - 2, QLatin1Char('a')) + pair + ellipsis;
}

// A text longer than a field can show is cut before it is laid out, also when it was set through
// the QLabel it is.
void TestInspectorControls::textFieldShowsABoundedText()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    // First the function alone, then below the same result through a field in a window.
    QCOMPARE(QRVTextField::shownText(text), shown);
    QWidget column;
    auto *layout = new QVBoxLayout(&column);
    auto *field = new QRVTextField;
    // A selectable label lays its text out in a text document, which is where a very long text
    // would cost time.
    field->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(field);
    layout->addStretch();
    // QLabel::setText() is not virtual, so this call bypasses a setText() of the field's own. The
    // field has to shorten the text at a later point.
    static_cast<QLabel *>(field)->setText(text);
    column.resize(260, 400);
    column.show();
    QVERIFY(QTest::qWaitForWindowExposed(&column));
    field->grab(); // laid out and painted
    QCOMPARE(field->text(), shown);
}

void TestInspectorControls::textFieldLaysOutOncePerTextAndWidth_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("layouts"); // the most layouts of the whole text at a show and a resize
    QString words;
    // Both texts are made longer than the field shows in this test, which the comparison of the
    // shown length confirms.
    while (words.size() < 3000)
        words += QStringLiteral("a quiet story about a long summer afternoon in a small town ");
    QString path = QStringLiteral("/media/");
    while (path.size() < 3000)
        path += QStringLiteral("Films/A_quiet_story_about_a_long_summer_afternoon/");
    // Sizes are laid out in the field's own document at each width asked, the label's document
    // at each size painted; a word wider than the field has the label's document laid out again,
    // breaking within the word.
    QTest::newRow("words") << words << 6;
    QTest::newRow("a path without spaces") << path << 7;
}

// A selectable text, the longest a field shows, set in a column that is shown and then widened:
// each of its layouts lays out the text the field shows, and there are a few, one per width asked
// and painted, not one for each size asked and each step QLabel takes with its document.
void TestInspectorControls::textFieldLaysOutOncePerTextAndWidth()
{
    // `layouts` is an upper bound, not an exact count, so fewer layouts also pass.
    QFETCH(QString, text);
    QFETCH(int, layouts);
    QWidget column;
    auto *layout = new QVBoxLayout(&column);
    auto *field = new QRVTextField;
    field->setTextInteractionFlags(Qt::TextSelectableByMouse);
    field->setMaximumLines(QRVTextField::OverviewLines);
    layout->addWidget(field);
    layout->addStretch();
    column.resize(260, 2000);
    column.show();
    QVERIFY(QTest::qWaitForWindowExposed(&column));
    // Reset after the empty column is on screen, so that only the work caused by the text and the
    // resize is counted.
    MeasuredText::reset();
    field->setText(text);
    QCoreApplication::processEvents();
    column.grab(); // laid out and painted
    // The second width: the wrapping changes, so the text has to be laid out again, but only for
    // this width.
    column.resize(360, 2000);
    QCoreApplication::processEvents();
    column.grab();
    const qsizetype shown = field->text().size();
    // The lines times the characters in a line, plus one for the ellipsis. It also shows that the
    // text was cut and that the measured length is the full one.
    QCOMPARE(shown, QRVTextField::OverviewLines * QRVTextField::LineCharacters + 1);
    // The total is compared as a multiple of the shown length, so a layout of the whole text
    // counts as one. With 6 allowed and a text of 1000 characters, the total may reach 6000.
    QVERIFY2(MeasuredText::total() <= layouts * shown,
             qPrintable(QStringLiteral("the text was laid out %1 times")
                            .arg(double(MeasuredText::total()) / double(shown), 0, 'f', 1)));
    // Its height is that of its text at its width, wherever a word breaks.
    QTextDocument check;
    // A text document has a margin by default, which would add to the height and spoil the
    // comparison.
    check.setDocumentMargin(0);
    check.setDefaultFont(field->font());
    check.setPlainText(field->text());
    QTextOption option = check.defaultTextOption();
    // Breaks at spaces where it can and within a word where it must, as the path without spaces
    // needs.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    check.setDefaultTextOption(option);
    check.setTextWidth(field->contentsRect().width());
    // The document's height can be a fraction, and the field has to round it up or the last line
    // would lose part of a pixel.
    QCOMPARE(field->height(), qCeil(check.size().height()));
}

// The shift is added to or taken from each channel. The base here is about 0, 0.33 and 0.80:
// lighter by 0.12 gives 0.12, 0.45 and 0.92, darker gives 0, 0.21 and 0.68.
void TestInspectorControls::colourShifts()
{
    using namespace QRVInspectorStyle;
    const QColor base = tintedBaseColor(true);
    const QColor light = lightenColorByValue(base, 0.12f);
    // Compared in whole per cent, since a colour stores its channels as integers and does not
    // return the exact fraction.
    QCOMPARE(qRound(light.redF() * 100), 12);
    QCOMPARE(qRound(light.greenF() * 100), 45);
    QCOMPARE(qRound(light.blueF() * 100), 92);
    const QColor dark = darkenColorByValue(base, 0.12f);
    QCOMPARE(dark.redF(), 0.0f); // clamped, never negative
    QCOMPARE(qRound(dark.greenF() * 100), 21);
    QCOMPARE(qRound(dark.blueF() * 100), 68);
    // 0.95 and 0.12 make 1.07, which is held at 1.
    QCOMPARE(lightenColorByValue(QColor::fromRgbF(0.95f, 0.5f, 0.5f, 0.3f), 0.12f).redF(), 1.0f);
    // The alpha of 0.3 is not carried over: the result is opaque.
    QCOMPARE(lightenColorByValue(QColor::fromRgbF(0.95f, 0.5f, 0.5f, 0.3f), 0.12f).alphaF(), 1.0f);
}

// Checks the look by broad colour ranges rather than exact values, so gradients and smoothed edges
// do not matter.
void TestInspectorControls::tintedButtonLook()
{
    QRVTintedButton button(QStringLiteral("Sign In"));
    button.resize(120, 30);
    const QImage enabled = button.grab().toImage();
    // Halfway down and near the left edge, beside the centred title, so this is the fill and not a
    // letter.
    const QColor middle = enabled.pixelColor(10, 15);
    QVERIFY2(middle.blue() > 150 && middle.red() < 60, qPrintable(middle.name()));
    // The title is white.
    bool white = false;
    // Where the letters fall depends on the font, so the whole middle row is searched for one
    // nearly white pixel.
    for (int x = 0; x < enabled.width() && !white; ++x)
        white = enabled.pixelColor(x, 15).lightness() > 240;
    QVERIFY(white);
    button.setEnabled(false);
    const QColor grey = button.grab().toImage().pixelColor(10, 15);
    // Grey means that red and blue are almost equal; the enabled fill has them far apart.
    QVERIFY2(qAbs(grey.red() - grey.blue()) < 8, qPrintable(grey.name()));
}

// The help and the highlighting button draw as a push button; the help button changes the pointer,
// the highlighting one fills with the selection colour while pressed.
void TestInspectorControls::plainButtons_data()
{
    QTest::addColumn<bool>("help"); // else the highlighting button
    QTest::addColumn<bool>("pressed");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<bool>("filled"); // with the selection colour, the title white
    QTest::newRow("help") << true << false << int(Qt::PointingHandCursor) << false;
    QTest::newRow("help, pressed") << true << true << int(Qt::PointingHandCursor) << false;
    QTest::newRow("highlighting") << false << false << int(Qt::ArrowCursor) << false;
    QTest::newRow("highlighting, pressed") << false << true << int(Qt::ArrowCursor) << true;
}

// A plain push button with the same title, size and pressed state is the reference. Where no fill
// is expected, the image must equal it pixel by pixel.
void TestInspectorControls::plainButtons()
{
    QFETCH(bool, help);
    QFETCH(bool, pressed);
    QFETCH(int, cursor);
    QFETCH(bool, filled);
    const QString title = QStringLiteral("Help");
    std::unique_ptr<QPushButton> button;
    if (help)
        button = std::make_unique<QRVHelpButton>(title);
    else
        button = std::make_unique<QRVHighlightingButton>(title);
    QPushButton plain(title);
    for (QPushButton *b : {button.get(), &plain}) {
        b->resize(120, 30);
        b->setDown(pressed);
    }
    QCOMPARE(int(button->cursor().shape()), cursor);
    const QImage shot = button->grab().toImage();
    // Taken from the active colour group, although the button is not shown in an active window
    // here.
    const QColor highlight = button->palette().color(QPalette::Active, QPalette::Highlight);
    if (!filled) {
        QCOMPARE(shot, plain.grab().toImage());
        return;
    }
    // Two points near opposite corners of the 120 by 30 button, so the fill has to reach across
    // all of it and not just behind the title.
    QCOMPARE(shot.pixelColor(2, 2), highlight);
    QCOMPARE(shot.pixelColor(117, 27), highlight);
    bool white = false;
    for (int x = 0; x < shot.width() && !white; ++x)
        white = shot.pixelColor(x, 15).lightness() > 240;
    QVERIFY(white);
}

// Content 500 pixels high in a view of 100 gives the inner bar a range. The three turns try a
// start inside the range, a momentum event at the end and an ordinary turn at the end.
void TestInspectorControls::verticalScrollViewHandsOnAtItsEnds()
{
    NestedScroll<QRVVerticalScrollView> f(QSize(160, 500));
    QScrollBar *innerBar = f.inner->verticalScrollBar();
    QScrollBar *outerBar = f.outer.verticalScrollBar();
    f.wheel(QPoint(0, -120)); // in the middle of its range: the inner view scrolls
    QVERIFY(innerBar->value() > 0);
    QCOMPARE(outerBar->value(), 0);
    // Put straight to the end, so the next turns do not depend on how far one notch scrolls.
    innerBar->setValue(innerBar->maximum());
    f.wheel(QPoint(0, -120), Qt::ScrollMomentum); // a momentum phase stays inside
    QCOMPARE(outerBar->value(), 0);
    // The same turn as the first one; only the position of the inner bar differs, and with it the
    // view that answers.
    f.wheel(QPoint(0, -120)); // further down at the end: the outer view scrolls
    QVERIFY(outerBar->value() > 0);
    QCOMPARE(innerBar->value(), innerBar->maximum());
}

// The content is wide but low, so the strip itself scrolls sideways. A purely vertical turn
// belongs to the outer view and must not be turned into a sideways one.
void TestInspectorControls::horizontalScrollViewHandsOnVerticalTurns()
{
    NestedScroll<QRVHorizontalScrollView> f(QSize(1000, 80));
    f.wheel(QPoint(0, -120));
    QVERIFY(f.outer.verticalScrollBar()->value() > 0);
    QCOMPARE(f.inner->horizontalScrollBar()->value(), 0);
    // The vertical part of 30 does not make the strip hand the event on, as the turn has a
    // horizontal part as well.
    f.wheel(QPoint(-120, -30)); // with a horizontal part: the strip scrolls
    QVERIFY(f.inner->horizontalScrollBar()->value() > 0);
}

// The enter and leave events are sent by hand, so the real pointer's position plays no part.
// Opacity must start at its resting value, reach the hover value and come back.
void TestInspectorControls::hoverButtonFades()
{
    QRVHoverButtonView button;
    button.show();
    QCOMPARE(button.opacity(), QRVHoverButtonView::restingOpacity);
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), button.mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(&button, &enter);
    // The change is a fade, so the value is polled until it arrives; a direct comparison would see
    // the start of it.
    QTRY_COMPARE(button.opacity(), QRVHoverButtonView::hoverOpacity);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    QTRY_COMPARE(button.opacity(), QRVHoverButtonView::restingOpacity);
}

// Supplies main() with the application object that widgets need. The include after it is required
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestInspectorControls)
#include "tst_inspectorcontrols.moc"
