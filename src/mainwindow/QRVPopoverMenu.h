#pragma once

#include <QFrame>
#include <QPointer>
#include <QToolButton>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>

class QKeyEvent;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The keys of a popover menu item (a QVariantMap).
namespace QRVPopoverMenuKey {
inline const QString Title = QStringLiteral("title");
inline const QString ToolTip = QStringLiteral("toolTip");
inline const QString Image = QStringLiteral("image"); // a QIcon
inline const QString Selected = QStringLiteral("selected");
inline const QString Reset = QStringLiteral("reset");
inline const QString Tag = QStringLiteral("tag");
} // namespace QRVPopoverMenuKey

// One row of the popover menu: icon, text and a selection mark, filled while highlighted.
class QRVHighlightingView : public QWidget {
    Q_OBJECT
public:
    static constexpr int RowHeight = 26;
    explicit QRVHighlightingView(QWidget *parent = nullptr);

    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);
    bool isSelected() const { return m_selected; }
    // Also writes 1 or 0 under "selected" into the represented item.
    void setSelected(bool selected);
    // The row's item copy, shared with its owner.
    std::shared_ptr<QVariantMap> representedMenuItem() const { return m_item; }
    void setRepresentedMenuItem(std::shared_ptr<QVariantMap> item);
    QString text() const;

    QLabel *iconImageView = nullptr;
    QLabel *textField = nullptr;
    QLabel *selectionImageView = nullptr;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refreshImages();
    bool m_highlighted = false;
    bool m_selected = false;
    std::shared_ptr<QVariantMap> m_item;
};

// The menu's own view: it takes the keyboard and hands every key to its block.
class QRVPopoverMenuView : public QWidget {
    Q_OBJECT
public:
    explicit QRVPopoverMenuView(QWidget *parent = nullptr);
    std::function<void(QKeyEvent *)> keyboardEventBlock;

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

// A small menu in a popover: one row per item, the first item lowest, hover and arrow-key
// highlight, selection by click or Return, a reset button, and the close block, which receives the
// selected item (an empty map when none) whenever the popover closes.
class QRVPopoverMenuViewController : public QObject {
    Q_OBJECT
public:
    explicit QRVPopoverMenuViewController(QObject *parent = nullptr);
    ~QRVPopoverMenuViewController() override;

    void setMenuItems(const QVariantList &items);
    void layoutMenus();
    void setPopopCloseBlock(std::function<void(const QVariantMap &selected)> block);

    QRVHighlightingView *highlightedView() const { return m_highlightedView; }
    void setHighlightedView(QRVHighlightingView *view);
    QRVHighlightingView *selectedView() const { return m_selectedView; }
    void setSelectedView(QRVHighlightingView *view);
    // The selected row's item copy; empty when no row is selected.
    QVariantMap selectedMenuItem() const;

    void mouseEntered(QRVHighlightingView *row);
    void mouseExited();
    void mouseUp();
    void moveUp();   // the row before the highlighted one in item order (lower on screen)
    void moveDown(); // the row after it (higher on screen)
    void resetFilter();

    // The popover: shown below `anchor`, closing when the user clicks elsewhere.
    void showRelativeTo(QWidget *anchor);
    void close();
    bool isShown() const;
    QWidget *popover() const { return m_popover; }
    QRVPopoverMenuView *menuView() const { return m_menuView; }
    QPushButton *resetButton() const { return m_resetButton; }
    // The rows in item order (the first is the lowest on screen).
    QList<QRVHighlightingView *> rows() const { return m_rows; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void handleKey(QKeyEvent *event);
    // One row along the item order; with none highlighted, the first (step 1) or last (-1) row.
    void moveHighlight(int step);
    void viewWillDisappear();

    QFrame *m_popover = nullptr;
    QRVPopoverMenuView *m_menuView = nullptr;
    QVBoxLayout *m_rowLayout = nullptr;
    QPushButton *m_resetButton = nullptr;
    QVariantList m_menus;
    QList<QRVHighlightingView *> m_rows;
    QRVHighlightingView *m_resetMenuView = nullptr;
    QRVHighlightingView *m_highlightedView = nullptr;
    QRVHighlightingView *m_selectedView = nullptr;
    std::function<void(const QVariantMap &)> m_closeBlock;
    QPointer<QWidget> m_anchor;
};

// The filter button: its on state shows that a global filter other than all items is set; a
// click never toggles it.
class QRVFilterButton : public QToolButton {
    Q_OBJECT
public:
    explicit QRVFilterButton(QWidget *parent = nullptr);
    void setFilterState(bool on);

protected:
    void nextCheckState() override {}
};
