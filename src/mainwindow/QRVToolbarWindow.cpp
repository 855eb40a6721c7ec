/*
 * Keeps real buttons lined up over empty placeholder widgets that a QToolBar arranges. An item
 * gets its button through setView, insertItem puts the placeholder in the toolbar, and layoutItems
 * then makes the button a child of the toolbar and places it by the placeholder's position. Show,
 * resize, activation, layout, screen and window state events all lead back to layoutItems, which
 * changes only what differs and can therefore run again and again. The window also reports
 * closing, showing, resizing and scale changes through callbacks that may be left unset.
 */
#include "mainwindow/QRVToolbarWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QFontDatabase>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>

QRVToolbarItem::QRVToolbarItem(const QString &identifier, QObject *parent)
    : QObject(parent), m_identifier(identifier), m_placeholder(new QWidget)
{
    m_placeholder->setObjectName(identifier + QStringLiteral("Placeholder"));
}

QRVToolbarItem::~QRVToolbarItem()
{
    // Once layoutItems has placed the control, the toolbar is its parent and deletes it; only a
    // control without a parent is deleted here.
    if (m_duplicateView && !m_duplicateView->parent())
        delete m_duplicateView;
}

void QRVToolbarItem::setView(QAbstractButton *control)
{
    m_duplicateView = control;
    if (control)
        m_placeholder->setFixedWidth(control->sizeHint().width());
}

QAbstractButton *QRVToolbarItem::viewDuplicate() const
{
    // Comparing the meta objects, unlike qobject_cast, turns a subclass away; layoutItems skips an
    // item whose control is refused here.
    if (m_duplicateView && m_duplicateView->metaObject() == &QToolButton::staticMetaObject)
        return m_duplicateView;
    return nullptr;
}

void QRVToolbarItem::setLabel(const QString &label)
{
    m_label = label;
    if (!m_duplicateView)
        return;
    // Every change below posts a layout request to the window, whose handling lays the items out
    // again: only what differs is set, so a layout pass settles instead of feeding itself.
    const QFont font = QFontDatabase::systemFont(QFontDatabase::SmallestReadableFont);
    if (m_duplicateView->font() != font)
        m_duplicateView->setFont(font);
    if (m_duplicateView->text() != label) {
        m_duplicateView->setText(label);
        m_duplicateView->adjustSize();
    }
    const int width = m_duplicateView->sizeHint().width();
    if (m_placeholder->minimumWidth() != width || m_placeholder->maximumWidth() != width)
        m_placeholder->setFixedWidth(width);
}

void QRVToolbarItem::setMinimumHeight(int height)
{
    if (m_placeholder->minimumHeight() != height)
        m_placeholder->setMinimumHeight(height);
}

QRVToolbarWindow::QRVToolbarWindow(QWidget *parent) : QMainWindow(parent), m_toolbar(new QToolBar(this))
{
    m_toolbar->setObjectName(QStringLiteral("mainToolbar"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setFixedHeight(ControlHeight + 2 * ControlBottomOffset + 2);
    m_toolbar->toggleViewAction()->setEnabled(false); // only the View menu toggles it
    addToolBar(Qt::TopToolBarArea, m_toolbar);
    connect(m_toolbar, &QToolBar::visibilityChanged, this, [this] { layoutItems(); });
    // The scale the window's owner reads before the first show; a different screen at the
    // first show counts as a change.
    m_backingScale = devicePixelRatioF();
}

void QRVToolbarWindow::insertItem(QRVToolbarItem *item, int index)
{
    item->setParent(this);
    m_items.append(item);
    // Must come before the sort, which orders m_items by the place of their identifiers among the
    // toolbar entries. Without its entry the new item would have index -1 and move to the front.
    insertWidget(item->view(), item->itemIdentifier(), index);
    std::stable_sort(m_items.begin(), m_items.end(), [this](QRVToolbarItem *a, QRVToolbarItem *b) {
        return itemIdentifiers().indexOf(a->itemIdentifier()) <
               itemIdentifiers().indexOf(b->itemIdentifier());
    });
}

void QRVToolbarWindow::insertWidget(QWidget *widget, const QString &identifier, int index)
{
    QAction *action = nullptr;
    // An index past the end appends too: with 3 entries, 1 inserts before the second and 3
    // appends.
    if (index < 0 || index >= m_entries.size()) {
        action = m_toolbar->addWidget(widget);
        m_entries.append({identifier, action});
    } else {
        action = m_toolbar->insertWidget(m_entries.at(index).second, widget);
        m_entries.insert(index, {identifier, action});
    }
    layoutItems();
}

QStringList QRVToolbarWindow::itemIdentifiers() const
{
    QStringList out;
    for (const auto &e : m_entries)
        out.append(e.first);
    return out;
}

bool QRVToolbarWindow::toolbarVisible() const
{
    // Asks for the toolbar's own hidden state; isVisible() would also be false whenever the window
    // is hidden.
    return !m_toolbar->isHidden();
}

void QRVToolbarWindow::setToolbarVisible(bool visible)
{
    m_toolbar->setVisible(visible);
    layoutItems();
}

void QRVToolbarWindow::toggleToolbarShown()
{
    setToolbarVisible(!toolbarVisible());
}

void QRVToolbarWindow::layoutItems()
{
    if (m_items.isEmpty())
        return;
    const int minHeight = (windowState() & Qt::WindowFullScreen) ? 40 : 20;
    const bool visible = toolbarVisible();
    for (QRVToolbarItem *item : std::as_const(m_items)) {
        item->setMinimumHeight(minHeight);
        // Setting the same label again brings the placeholder's width in line with the control's
        // size hint. If that changes the width, the layout request it posts leads to another pass
        // with the final position.
        item->setLabel(item->label());
        QWidget *placeholder = item->view();
        const QRect inWindow =
            placeholder ? QRect(placeholder->mapTo(this, QPoint(0, 0)), placeholder->size()) : QRect();
        QAbstractButton *control = item->viewDuplicate();
        if (!control)
            continue;
        if (!visible) {
            if (!control->isHidden())
                control->hide();
            continue;
        }
        const int width = control->width() > 0 ? control->width() : control->sizeHint().width();
        // The toolbar is the window's top strip: the control sits 4 px above its bottom.
        if (control->parentWidget() != m_toolbar)
            control->setParent(m_toolbar);
        // Only x is taken from the placeholder. The toolbar is fixed at 42 + 2 * 4 + 2 = 52 px, so
        // y is 52 - 4 - 42 = 6.
        const QPoint origin = m_toolbar->mapFrom(this, inWindow.topLeft());
        const QRect geometry(origin.x(), m_toolbar->height() - ControlBottomOffset - ControlHeight, width,
                             ControlHeight);
        if (control->geometry() != geometry)
            control->setGeometry(geometry);
        // setParent hides a widget, so a newly placed control arrives here hidden. Raising it puts
        // it above the placeholder, its sibling in the toolbar.
        if (control->isHidden()) {
            control->show();
            control->raise();
        }
    }
}

bool QRVToolbarWindow::event(QEvent *event)
{
    // The base class goes first, so that the window's own handling of the event is done when
    // layoutItems reads the placeholders.
    const bool result = QMainWindow::event(event);
    switch (event->type()) {
    case QEvent::WindowActivate:
        layoutItems();
        if (didBecomeMain)
            didBecomeMain();
        break;
    case QEvent::ScreenChangeInternal:
        layoutItems();
        checkBackingScale();
        break;
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    case QEvent::DevicePixelRatioChange:
        checkBackingScale();
        break;
#endif
    case QEvent::LayoutRequest:
    case QEvent::WindowStateChange:
        layoutItems();
        break;
    default:
        break;
    }
    return result;
}

void QRVToolbarWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    layoutItems();
    if (didResize)
        didResize();
}

void QRVToolbarWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    layoutItems();
    // A scale change of the screen itself sends the widget no event before Qt 6.6.
    if (QWindow *w = windowHandle(); w && !m_screenWatched) {
        // windowHandle() is null until the native window exists, so the watching is set up on
        // show, and just once.
        m_screenWatched = true;
        auto watch = [this](QScreen *screen) {
            if (!screen)
                return;
            // Screens stay connected after the window leaves them; without UniqueConnection,
            // returning to one would connect it twice.
            connect(screen, &QScreen::logicalDotsPerInchChanged, this, &QRVToolbarWindow::checkBackingScale,
                    Qt::UniqueConnection);
            connect(screen, &QScreen::physicalDotsPerInchChanged, this, &QRVToolbarWindow::checkBackingScale,
                    Qt::UniqueConnection);
        };
        watch(w->screen());
        connect(w, &QWindow::screenChanged, this, [this, watch](QScreen *screen) {
            watch(screen);
            checkBackingScale();
        });
    }
    checkBackingScale();
    if (didShow)
        didShow();
}

void QRVToolbarWindow::checkBackingScale()
{
    const qreal scale = devicePixelRatioF();
    // Several events can report the same change. The first call stores the new ratio and the
    // others return here, so the callback runs once per change.
    if (qFuzzyCompare(scale, m_backingScale))
        return;
    m_backingScale = scale;
    layoutItems();
    if (didChangeBackingProperties)
        didChangeBackingProperties();
}

void QRVToolbarWindow::closeEvent(QCloseEvent *event)
{
    // An unset shouldClose allows the close; willClose runs only after the close is allowed.
    if (shouldClose && !shouldClose()) {
        event->ignore();
        return;
    }
    if (willClose)
        willClose();
    event->accept();
}
