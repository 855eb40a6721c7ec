/*
 * Builds a small menu from plain widgets inside a popup frame and reports the chosen item when the
 * frame hides. setMenuItems() stores the items and layoutMenus() makes the rows; the event filter
 * and the key view's block then turn mouse and keys into highlight, selection and close. Choosing
 * a row, resetting, Escape and a click elsewhere all end in the frame's Hide event, the one place
 * that calls the close block. The highlighted, selected and reset rows are plain pointers to rows,
 * so they have to be cleared before the rows are deleted.
 */
#include "mainwindow/QRVPopoverMenu.h"

#include "mainwindow/QRVIcons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace Key = QRVPopoverMenuKey;

// ---- Row ----

QRVHighlightingView::QRVHighlightingView(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(RowHeight);
    setAttribute(Qt::WA_Hover);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 0, 6, 0);
    layout->setSpacing(6);
    iconImageView = new QLabel(this);
    // The size is fixed even without an image, so the titles of all rows start at the same x.
    iconImageView->setFixedSize(16, 16);
    textField = new QLabel(this);
    selectionImageView = new QLabel(this);
    selectionImageView->setFixedSize(16, 16);
    layout->addWidget(iconImageView);
    layout->addWidget(textField, 1);
    layout->addWidget(selectionImageView);
}

void QRVHighlightingView::setRepresentedMenuItem(std::shared_ptr<QVariantMap> item)
{
    // The map is shared, not copied: setSelected() later writes into it. The selected state stored
    // in the item is not applied here; layoutMenus() does that afterwards. A null item blanks the
    // row.
    m_item = std::move(item);
    textField->setText(m_item ? m_item->value(Key::Title).toString() : QString());
    setToolTip(m_item ? m_item->value(Key::ToolTip).toString() : QString());
    refreshImages();
}

QString QRVHighlightingView::text() const
{
    return textField->text();
}

void QRVHighlightingView::setHighlighted(bool highlighted)
{
    if (highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    // The text and the images take the colours of the background they stand on.
    QPalette p = textField->palette();
    // The colour comes from the row's own palette, which is never altered, so ending the highlight
    // brings the normal text colour back.
    p.setColor(QPalette::WindowText,
               palette().color(highlighted ? QPalette::HighlightedText : QPalette::WindowText));
    textField->setPalette(p);
    refreshImages();
    update();
}

void QRVHighlightingView::setSelected(bool selected)
{
    // An unchanged value is not skipped: layoutMenus() passes false to a new row so that its item
    // holds an explicit 0.
    m_selected = selected;
    if (m_item)
        m_item->insert(Key::Selected, selected ? 1 : 0);
    refreshImages();
    update();
}

void QRVHighlightingView::refreshImages()
{
    // The mode is baked into the pixmaps, so both have to be made again whenever the highlight
    // changes.
    const QIcon::Mode mode = m_highlighted ? QIcon::Selected : QIcon::Normal;
    const QIcon icon = m_item ? m_item->value(Key::Image).value<QIcon>() : QIcon();
    iconImageView->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(16, 16, mode));
    selectionImageView->setPixmap(
        m_selected ? QRVIcons::named(QStringLiteral("checkmarkTemplate")).pixmap(16, 16, mode) : QPixmap());
}

void QRVHighlightingView::paintEvent(QPaintEvent *)
{
    if (!m_highlighted)
        return;
    // Paints just the fill; the labels are child widgets and are drawn over it.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(palette().color(QPalette::Highlight));
    p.drawRoundedRect(QRectF(rect()), 4, 4);
}

// ---- Key view ----

QRVPopoverMenuView::QRVPopoverMenuView(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
}

void QRVPopoverMenuView::keyPressEvent(QKeyEvent *event)
{
    // Keys are not passed on.
    if (keyboardEventBlock)
        keyboardEventBlock(event);
    event->accept();
}

// ---- Menu ----

QRVPopoverMenuViewController::QRVPopoverMenuViewController(QObject *parent) : QObject(parent)
{
    // A top-level popup without a parent: Qt closes it on a click outside, and the destructor has
    // to delete it.
    m_popover = new QFrame(nullptr, Qt::Popup);
    m_popover->setObjectName(QStringLiteral("QRVPopoverMenuView"));
    m_popover->setFrameShape(QFrame::StyledPanel);
    m_popover->installEventFilter(this);
    auto *outer = new QVBoxLayout(m_popover);
    outer->setContentsMargins(0, 0, 0, 0);
    m_menuView = new QRVPopoverMenuView(m_popover);
    m_menuView->installEventFilter(this);
    outer->addWidget(m_menuView);
    auto *inner = new QVBoxLayout(m_menuView);
    inner->setContentsMargins(2, 2, 2, 6);
    inner->setSpacing(0);
    // The rows get a layout of their own, so a rebuild can insert and delete them without touching
    // the button row below.
    m_rowLayout = new QVBoxLayout;
    m_rowLayout->setSpacing(0);
    inner->addLayout(m_rowLayout);
    m_resetButton = new QPushButton(QStringLiteral("Show All"), m_menuView);
    // A click on the button must not take the keyboard away from the menu view.
    m_resetButton->setFocusPolicy(Qt::NoFocus);
    m_resetButton->setEnabled(false);
    connect(m_resetButton, &QPushButton::clicked, this, [this] { resetFilter(); });
    auto *buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(4, 6, 4, 0);
    buttonRow->addStretch();
    buttonRow->addWidget(m_resetButton);
    inner->addLayout(buttonRow);
    m_popover->setFixedWidth(210);
}

QRVPopoverMenuViewController::~QRVPopoverMenuViewController()
{
    // Dropped first, so an open popover that hides while being deleted reports nothing to a caller
    // that may be half destroyed.
    m_closeBlock = nullptr;
    delete m_popover;
}

void QRVPopoverMenuViewController::setPopopCloseBlock(std::function<void(const QVariantMap &)> block)
{
    m_closeBlock = std::move(block);
}

void QRVPopoverMenuViewController::setMenuItems(const QVariantList &items)
{
    // Rows work on copies of these items, so a selection made by the user does not reach m_menus;
    // calling layoutMenus() again brings back the selection the items came with.
    m_menus = items;
    layoutMenus();
}

void QRVPopoverMenuViewController::layoutMenus()
{
    m_menuView->keyboardEventBlock = [this](QKeyEvent *e) { handleKey(e); };
    // Has to come before the rows are deleted, since it still calls the old highlighted row.
    setHighlightedView(nullptr);
    // A rebuild forgets the old rows entirely: no row of them stays highlighted or selected.
    m_selectedView = nullptr;
    m_resetMenuView = nullptr;
    for (QRVHighlightingView *row : std::as_const(m_rows))
        delete row;
    m_rows.clear();
    for (const QVariant &v : std::as_const(m_menus)) {
        auto *row = new QRVHighlightingView(m_menuView);
        row->installEventFilter(this);
        // Rows stack upward from the first item.
        m_rowLayout->insertWidget(0, row);
        row->setRepresentedMenuItem(std::make_shared<QVariantMap>(v.toMap()));
        // The list keeps item order while the layout holds the reverse: items A, B, C give m_rows
        // A, B, C but C, B, A from top to bottom.
        m_rows.append(row);
        const QVariantMap item = v.toMap();
        if (item.value(Key::Reset).toInt() == 1)
            m_resetMenuView = row;
        // When several items are marked selected, the last one wins, as setSelectedView() unmarks
        // the row before it.
        if (item.value(Key::Selected).toInt() == 1)
            setSelectedView(row);
        else
            row->setSelected(false);
    }
    // Set once more after the loop, because a selected item may come before the reset item and be
    // compared with a null reset row. With neither row both pointers are null and the button stays
    // disabled.
    m_resetButton->setEnabled(m_resetMenuView != m_selectedView);
    m_popover->adjustSize();
}

void QRVPopoverMenuViewController::setHighlightedView(QRVHighlightingView *view)
{
    if (view != m_highlightedView) {
        if (m_highlightedView)
            m_highlightedView->setHighlighted(false);
        m_highlightedView = view;
    }
    if (view)
        view->setHighlighted(true);
}

void QRVPopoverMenuViewController::setSelectedView(QRVHighlightingView *view)
{
    if (view != m_selectedView) {
        if (m_selectedView)
            m_selectedView->setSelected(false);
        m_selectedView = view;
    }
    if (view)
        view->setSelected(true);
    // With the reset row itself selected there is nothing to reset.
    m_resetButton->setEnabled(m_resetMenuView != view);
}

QVariantMap QRVPopoverMenuViewController::selectedMenuItem() const
{
    // The returned copy has "selected" at 1, as setSelected() wrote it. A view that is not among
    // the current rows counts as no selection.
    if (m_selectedView && m_rows.contains(m_selectedView) && m_selectedView->representedMenuItem())
        return *m_selectedView->representedMenuItem();
    return {};
}

void QRVPopoverMenuViewController::mouseEntered(QRVHighlightingView *row)
{
    setHighlightedView(row);
}

void QRVPopoverMenuViewController::mouseExited()
{
    setHighlightedView(nullptr);
}

void QRVPopoverMenuViewController::mouseUp()
{
    // A release on the margin with no row highlighted leaves the popover open.
    if (!m_highlightedView)
        return;
    setSelectedView(m_highlightedView);
    close();
}

void QRVPopoverMenuViewController::moveHighlight(int step)
{
    if (m_rows.isEmpty())
        return;
    // The index is -1 when nothing is highlighted. The ends do not wrap: with three rows, index 2
    // and step 1 give 3, which is out of range, so the highlight stays.
    const qsizetype at = m_rows.indexOf(m_highlightedView);
    if (at < 0)
        setHighlightedView(step < 0 ? m_rows.last() : m_rows.first());
    else if (at + step >= 0 && at + step < m_rows.size())
        setHighlightedView(m_rows.at(at + step));
}

void QRVPopoverMenuViewController::moveUp()
{
    moveHighlight(-1);
}

void QRVPopoverMenuViewController::moveDown()
{
    moveHighlight(1);
}

void QRVPopoverMenuViewController::resetFilter()
{
    // Without a reset row this clears the selection, and the close block receives an empty map.
    setSelectedView(m_resetMenuView);
    close();
}

void QRVPopoverMenuViewController::handleKey(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
        // Later items stand higher on screen, so the Up key goes forward in item order.
        moveDown();
        break;
    case Qt::Key_Down:
        moveUp();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Return on no row keeps the selection as it is.
        if (m_highlightedView)
            setSelectedView(m_highlightedView);
        close();
        break;
    case Qt::Key_Escape:
        close();
        break;
    default:
        break;
    }
}

void QRVPopoverMenuViewController::showRelativeTo(QWidget *anchor)
{
    m_anchor = anchor;
    m_popover->adjustSize();
    // Centred under the anchor: for one 30 wide and the popover's 210, x is 15 - 105 = -90 from
    // the anchor's left edge.
    QPoint at =
        anchor ? anchor->mapToGlobal(QPoint(anchor->width() / 2 - m_popover->width() / 2, anchor->height()))
               : QPoint();
    if (anchor && anchor->screen()) {
        const QRect screen = anchor->screen()->availableGeometry();
        // Keeps the popover on the screen: with a right edge of 1919 its x is at most 1919 - 210 =
        // 1709.
        at.setX(qBound(screen.left(), at.x(), screen.right() - m_popover->width()));
    }
    m_popover->move(at);
    m_popover->show();
    m_menuView->setFocus(Qt::PopupFocusReason);
}

void QRVPopoverMenuViewController::close()
{
    m_popover->hide();
}

bool QRVPopoverMenuViewController::isShown() const
{
    return m_popover->isVisible();
}

void QRVPopoverMenuViewController::viewWillDisappear()
{
    // Clears the highlight so the next opening starts without one. The block runs after that, and
    // also when the choice has not changed, as on Escape.
    setHighlightedView(nullptr);
    if (m_closeBlock)
        m_closeBlock(selectedMenuItem());
}

bool QRVPopoverMenuViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_popover) {
        if (event->type() == QEvent::Hide) {
            viewWillDisappear();
        } else if (event->type() == QEvent::MouseButtonPress) {
            // A click on the button that opened the popover only closes it.
            const QPointF at = static_cast<QMouseEvent *>(event)->globalPosition();
            const bool onAnchor =
                m_anchor &&
                QRect(m_anchor->mapToGlobal(QPoint(0, 0)), m_anchor->size()).contains(at.toPoint());
            // Qt may replay the press that closed a popup to the widget beneath it; on the anchor
            // that would open the popover again. The attribute is set both ways, so clicks
            // elsewhere are still replayed.
            m_popover->setAttribute(Qt::WA_NoMouseReplay, onAnchor);
        }
        return false;
    }
    auto *row = qobject_cast<QRVHighlightingView *>(watched);
    switch (event->type()) {
    case QEvent::Enter:
        if (row)
            mouseEntered(row);
        break;
    case QEvent::Leave:
        // The highlight may have moved on by arrow key, so a row that is left clears it just when
        // it still holds it.
        if (row && row == m_highlightedView)
            mouseExited();
        break;
    case QEvent::MouseButtonRelease:
        // Acts on the highlighted row, which the arrow keys may have moved away from the pointer.
        // Returning true stops the release from travelling on to the menu view, which is watched
        // too.
        if (row || watched == m_menuView) {
            mouseUp();
            return true;
        }
        break;
    default:
        break;
    }
    return false;
}

// ---- Filter button ----

QRVFilterButton::QRVFilterButton(QWidget *parent) : QToolButton(parent)
{
    // Checkable for its look alone: nextCheckState() is empty, so clicks change nothing, while
    // setChecked() still works.
    setCheckable(true);
}

void QRVFilterButton::setFilterState(bool on)
{
    setChecked(on);
}
