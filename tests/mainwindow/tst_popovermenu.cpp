// The popover menu with the global-filter items: layout, keyboard and mouse paths, the reset
// button, the close block and the item copies' "selected" values.
#include "mainwindow/QRVMainFormController.h"
#include "mainwindow/QRVPopoverMenu.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace Key = QRVPopoverMenuKey;

// Runs a real menu against the main form's global-filter items. init() builds a fresh menu for
// each test and data row, open() shows it, and the tests then drive it by key clicks, mouse clicks
// or direct calls. The close block appends to m_closed, so a test can tell whether the menu
// closed, how often and with which item.
class TestPopoverMenu : public QObject {
    Q_OBJECT

    std::unique_ptr<QRVPopoverMenuViewController> m_menu;
    // The menu is shown relative to this widget, so cleanup() frees the menu first.
    std::unique_ptr<QWidget> m_anchor;
    // One entry per call of the close block, in order; init() clears it, so the size counts the
    // closings of one test.
    QList<QVariantMap> m_closed;

    // Gives an empty string when no row is highlighted, which the keyboard table writes as "".
    QString highlightedTitle() const
    {
        return m_menu->highlightedView() ? m_menu->highlightedView()->text() : QString();
    }
    // Finds a row by its text; null when no row has that title.
    QRVHighlightingView *row(const QString &title) const
    {
        for (QRVHighlightingView *r : m_menu->rows())
            if (r->text() == title)
                return r;
        return nullptr;
    }
    // A failed check here returns from open() only: the calling test is marked as failed but runs
    // on.
    void open()
    {
        m_menu->showRelativeTo(m_anchor.get());
        QVERIFY(QTest::qWaitForWindowExposed(m_menu->popover()));
    }

private slots:
    void init()
    {
        m_anchor = std::make_unique<QWidget>();
        m_anchor->resize(40, 30);
        m_anchor->show();
        m_menu = std::make_unique<QRVPopoverMenuViewController>();
        m_closed.clear();
        m_menu->setPopopCloseBlock([this](const QVariantMap &item) { m_closed << item; });
        m_menu->setMenuItems(QRVMainFormController::globalFilterMenuItems());
    }

    void cleanup()
    {
        m_menu.reset();
        m_anchor.reset();
    }

    // Sorts the rows by their y before comparing, so the test checks the places on screen and not
    // the order in which rows() returns them.
    void layoutStacksUpward()
    {
        open();
        QStringList topToBottom;
        QList<QRVHighlightingView *> rows = m_menu->rows();
        std::sort(rows.begin(), rows.end(), [](auto *a, auto *b) { return a->y() < b->y(); });
        for (auto *r : rows)
            topToBottom << r->text();
        QCOMPARE(topToBottom,
                 QStringList({"All Files", "Watchlist", "Unwatched Files", "Paused Files", "Watched Files"}));
        QCOMPARE(m_menu->selectedView(), row(QStringLiteral("All Files")));
        QVERIFY(!m_menu->resetButton()->isEnabled());
        QCOMPARE(row(QStringLiteral("Watchlist"))->toolTip(), QStringLiteral("Show watchlist items"));
    }

    // A highlighted row draws its icon white on the highlight, as it draws its text.
    void highlightedIconTurnsWhite()
    {
        open();
        QRVHighlightingView *paused = row(QStringLiteral("Paused Files"));
        // The highest grey among nearly opaque pixels; the alpha limit keeps soft edges out. It is
        // 0 if no pixel passes, so the check for 255 also proves that an icon was drawn.
        const auto lightest = [paused] {
            const QImage image = paused->iconImageView->pixmap().toImage();
            int best = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (qAlpha(image.pixel(x, y)) > 200)
                        best = qMax(best, qGray(image.pixel(x, y)));
            return best;
        };
        QVERIFY(lightest() < 160);
        m_menu->setHighlightedView(paused);
        QCOMPARE(lightest(), 255);
        // Null takes the highlight away; the icon must then go back to its dark form.
        m_menu->setHighlightedView(nullptr);
        QVERIFY(lightest() < 160);
    }

    void keyboard_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("highlighted"); // after the keys, while still open
        QTest::addColumn<QString>("closedWith");  // the close block's item title; "-" still open
        QTest::newRow("up arrow with nothing highlighted: the bottom row")
            << QList<int>{Qt::Key_Up} << "Watched Files"
            << "-";
        QTest::newRow("down arrow with nothing highlighted: the top row")
            << QList<int>{Qt::Key_Down} << "All Files"
            << "-";
        QTest::newRow("up arrow on the top row changes nothing")
            << QList<int>{Qt::Key_Down, Qt::Key_Up} << "All Files"
            << "-";
        QTest::newRow("down arrow on the bottom row changes nothing")
            << QList<int>{Qt::Key_Up, Qt::Key_Down} << "Watched Files"
            << "-";
        // From the bottom: Up gives Watched Files, then Paused Files, then Unwatched Files; Down
        // goes back to Paused Files.
        QTest::newRow("each arrow moves its own way")
            << QList<int>{Qt::Key_Up, Qt::Key_Up, Qt::Key_Up, Qt::Key_Down} << "Paused Files"
            << "-";
        QTest::newRow("Return selects the highlighted row")
            << QList<int>{Qt::Key_Up, Qt::Key_Up, Qt::Key_Return} << ""
            << "Paused Files";
        QTest::newRow("Return with no highlighted row keeps the selection")
            << QList<int>{Qt::Key_Return} << ""
            << "All Files";
        // Up highlights Watched Files, yet the menu closes with All Files: Escape drops the
        // highlight and does not select it.
        QTest::newRow("Escape closes and keeps the selection") << QList<int>{Qt::Key_Up, Qt::Key_Escape} << ""
                                                               << "All Files";
        QTest::newRow("other keys are ignored") << QList<int>{Qt::Key_A, Qt::Key_Space} << ""
                                                << "-";
    }

    // Sends the keys to the menu view, then takes one of two paths: "-" expects an open menu and
    // no call of the close block, any other title a closed menu.
    void keyboard()
    {
        QFETCH(QList<int>, keys);
        QFETCH(QString, highlighted);
        QFETCH(QString, closedWith);
        open();
        for (int k : keys)
            QTest::keyClick(m_menu->menuView(), Qt::Key(k));
        if (closedWith == QLatin1String("-")) {
            QVERIFY(m_menu->isShown());
            QCOMPARE(highlightedTitle(), highlighted);
            QVERIFY(m_closed.isEmpty());
            return;
        }
        QVERIFY(!m_menu->isShown());
        // Exactly one call: a key that closed the menu twice would fail here.
        QCOMPARE(m_closed.size(), 1);
        QCOMPARE(m_closed.first().value(Key::Title).toString(), closedWith);
        QCOMPARE(m_menu->selectedMenuItem().value(Key::Title).toString(), closedWith);
    }

    void mouse()
    {
        open();
        QRVHighlightingView *watchlist = row(QStringLiteral("Watchlist"));
        // A click while the pointer is on no row does not close.
        QTest::mouseClick(m_menu->menuView(), Qt::LeftButton, {}, QPoint(2, 2));
        QVERIFY(m_menu->isShown());
        // The events are sent by hand, so the highlight does not depend on where the real pointer
        // is.
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(watchlist, &enter);
        QCOMPARE(m_menu->highlightedView(), watchlist);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(watchlist, &leave);
        QCOMPARE(m_menu->highlightedView(), nullptr);
        // The leave event cleared the highlight, so the row is entered again before it is clicked.
        QApplication::sendEvent(watchlist, &enter);
        QTest::mouseClick(watchlist, Qt::LeftButton);
        QVERIFY(!m_menu->isShown());
        QCOMPARE(m_closed.size(), 1);
        QCOMPARE(m_closed.first().value(Key::Tag).toInt(), 4);
        // The item copies follow the selection; the reset button is now enabled.
        QCOMPARE(watchlist->representedMenuItem()->value(Key::Selected).toInt(), 1);
        QCOMPARE(row(QStringLiteral("All Files"))->representedMenuItem()->value(Key::Selected).toInt(), 0);
        QVERIFY(m_menu->resetButton()->isEnabled());

        // The selection persists to the next showing; the reset button selects "All Files".
        open();
        // Compares pointers: the second showing must still use the same row object, not a new one
        // with the same title.
        QCOMPARE(m_menu->selectedView(), watchlist);
        QTest::mouseClick(m_menu->resetButton(), Qt::LeftButton);
        QVERIFY(!m_menu->isShown());
        // The second closing of this test, hence last(): the reset button closes the menu through
        // the same block as a click on a row.
        QCOMPARE(m_closed.last().value(Key::Title).toString(), QStringLiteral("All Files"));
        QVERIFY(!m_menu->resetButton()->isEnabled());
    }

    // A rebuild whose items mark no row as selected leaves no stale selection behind.
    void rebuildWithoutSelection()
    {
        QVariantList items = QRVMainFormController::globalFilterMenuItems();
        for (QVariant &v : items) {
            QVariantMap m = v.toMap();
            m.insert(Key::Selected, 0);
            // toMap() returns a copy, so the changed map must be put back into the list.
            v = m;
        }
        m_menu->setMenuItems(items);
        QCOMPARE(m_menu->selectedView(), nullptr);
        QVERIFY(m_menu->selectedMenuItem().isEmpty());
        // The button is disabled while All Files is selected; with no selection there is something
        // to reset.
        QVERIFY(m_menu->resetButton()->isEnabled());
        open();
        // With nothing highlighted, Down goes to the top row, so Return selects All Files even
        // though no selection existed before.
        QTest::keyClick(m_menu->menuView(), Qt::Key_Down);
        QTest::keyClick(m_menu->menuView(), Qt::Key_Return);
        QCOMPARE(m_closed.last().value(Key::Title).toString(), QStringLiteral("All Files"));
    }
};

QTEST_MAIN(TestPopoverMenu)
#include "tst_popovermenu.moc"
