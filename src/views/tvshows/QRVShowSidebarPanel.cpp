/*
 * Manages the sidebar's width, its show-all buttons and the keyboard path between outline and
 * browser. An event filter on both views and both buttons feeds it: releases of keys go to
 * keyUp(), double clicks set a flag for showAll(), and layouts of the browser arm the left-arrow
 * jump. Collapsed or not is read from the splitter each time and not stored. Code that changes the
 * width or the selection therefore has to call updateShowAllButtons() and updateSplitviewMenu()
 * itself where they are affected.
 */
#include "views/tvshows/QRVShowSidebarPanel.h"

#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "store/ManagedObject.h"
#include "views/movies/QRVMovieBrowserView.h"
#include "views/tvshows/QRVShowBrowserController.h"
#include "views/tvshows/QRVShowOutlineView.h"
#include "views/tvshows/QRVShowSidebarController.h"
#include "views/tvshows/QRVShowTreeModel.h"
#include "views/tvshows/QRVShowViewController.h"

#include <QKeyEvent>
#include <QPointer>
#include <QSplitter>
#include <QToolButton>

namespace {

bool autoExpand()
{
    return UserDefaults::standard()->boolForKey(QStringLiteral("autoExpandShowsSidebar"));
}

} // namespace

// The splitter must already hold both widgets, because setCollapsible() addresses them by index: 0
// is the sidebar, 1 the browser, which can't be dragged shut.
QRVShowSidebarPanel::QRVShowSidebarPanel(QSplitter *splitter, QRVShowSidebarController *sidebar,
                                         QRVShowBrowserController *browser, QObject *parent)
    : QObject(parent), m_splitter(splitter), m_sidebar(sidebar), m_browser(browser)
{
    m_splitter->setCollapsible(0, true);
    m_splitter->setCollapsible(1, false);
    m_sidebar->outlineView()->installEventFilter(this);
    if (QAbstractItemView *view = browserView()) {
        view->installEventFilter(this);
        // The browser lays its items out again after each new content.
        connect(view->model(), &QAbstractItemModel::modelReset, this, [this] {
            // Posted to the main queue so that the view has handled the reset before the selection
            // is read; the QPointer covers a panel destroyed in between.
            QPointer<QRVShowSidebarPanel> self(this);
            dispatchMain([self] {
                if (self)
                    self->viewDidLayout();
            });
        });
    }
    for (QAbstractButton *button : {static_cast<QAbstractButton *>(m_sidebar->showAllButton()),
                                    static_cast<QAbstractButton *>(m_browser->showAllButton())})
        if (button)
            button->installEventFilter(this);
    // The signal comes from dragging the handle and not from setSizes(), which is why
    // toggleTVSidebar() makes the same two calls itself.
    connect(m_splitter, &QSplitter::splitterMoved, this, [this] {
        updateShowAllButtons();
        updateSplitviewMenu();
    });
}

QRVShowSidebarPanel::~QRVShowSidebarPanel() = default;

QAbstractItemView *QRVShowSidebarPanel::browserView() const
{
    return m_browser->imageBrowser();
}

// The selection may come in any order, so the smallest index is searched; -1 stands for no
// selection and never equals the first item's 0.
int QRVShowSidebarPanel::firstSelectedBrowserIndex() const
{
    const QList<int> rows = m_browser->selectionIndexes();
    return rows.isEmpty() ? -1 : *std::min_element(rows.begin(), rows.end());
}

bool QRVShowSidebarPanel::sidebarCollapsed() const
{
    if (!m_splitter || m_splitter->count() < 2)
        return false;
    // A sidebar dragged to width 0 and one that is hidden both count as collapsed.
    return m_splitter->sizes().value(0) == 0 || m_splitter->widget(0)->isHidden();
}

void QRVShowSidebarPanel::setSidebarCollapsed(bool collapsed)
{
    if (!m_splitter || m_splitter->count() < 2 || collapsed == sidebarCollapsed())
        return;
    const QList<int> sizes = m_splitter->sizes();
    // The total stays the same both ways: sizes {220, 780} collapse to {0, 1000} with 220
    // remembered, and expanding gives {220, 780} again.
    const int total = sizes.value(0) + sizes.value(1);
    if (collapsed) {
        m_lastSidebarWidth = sizes.value(0);
        m_splitter->setSizes({0, total});
    } else {
        m_splitter->widget(0)->show();
        // The remembered width is kept within the widget's limits: with limits 180 and 280, a
        // stored 300 would open at 280. Before any collapse through here, the initial 220 applies.
        const int width = qBound(m_splitter->widget(0)->minimumWidth(), m_lastSidebarWidth,
                                 m_splitter->widget(0)->maximumWidth());
        m_splitter->setSizes({width, qMax(0, total - width)});
    }
    // Kept, like a dragged width, under the splitter's name.
    UserDefaults::standard()->setInteger(m_splitter->objectName(), m_splitter->sizes().value(0));
}

// After collapsing, the focus moves to the browser, as the outline can no longer be seen; after
// expanding, it goes to the outline only if a row is selected there.
void QRVShowSidebarPanel::toggleTVSidebar()
{
    setSidebarCollapsed(!sidebarCollapsed());
    if (sidebarCollapsed()) {
        if (QAbstractItemView *view = browserView())
            view->setFocus(Qt::OtherFocusReason);
    } else if (!m_sidebar->selectedObjects().isEmpty()) {
        m_sidebar->outlineView()->setFocus(Qt::OtherFocusReason);
    }
    updateShowAllButtons();
    updateSplitviewMenu();
}

void QRVShowSidebarPanel::showAll()
{
    // The second click of a double click has collapsed the tree; the first one showed all.
    if (m_doubleClicked) {
        m_doubleClicked = false;
        return;
    }
    QPointer<QRVShowSidebarPanel> self(this);
    // The delay leaves time for a second click. A double click runs this twice: the first call
    // starts the timer, the second finds m_doubleClicked set and only clears it.
    dispatchMainAfter(300, [self] {
        if (!self)
            return;
        // The selection is cleared first, as nodeSelected() reads it and takes the branch for no
        // selection, which restores the view's filter.
        self->m_sidebar->outlineView()->selectionModel()->clearSelection();
        self->m_sidebar->nodeSelected();
        if (QAbstractItemView *view = self->browserView())
            view->setFocus(Qt::OtherFocusReason);
        // The first of every episode is selected once they are shown.
        self->m_browser->parentView()->whenFetched([self] {
            if (self && self->m_browser->arrangedObjectCount() > 0)
                self->m_browser->setSelectionIndexes({0});
        });
        self->updateShowAllButtons();
    });
}

// Shows at most one useful button: the browser's for a collapsed sidebar with exactly one selected
// row, otherwise the sidebar's if any row is selected. While the browser's shows, the sidebar's
// keeps its state.
void QRVShowSidebarPanel::updateShowAllButtons()
{
    const int selected = int(m_sidebar->selectedObjects().size());
    QToolButton *browserButton = m_browser->showAllButton();
    QToolButton *sidebarButton = m_sidebar->showAllButton();
    const bool browserShows = sidebarCollapsed() && selected == 1;
    // isVisibleTo() the parent tells whether the button itself is hidden, even when an ancestor is
    // not on screen, so setVisible() runs only on a real change.
    if (browserButton && browserButton->isVisibleTo(browserButton->parentWidget()) != browserShows)
        browserButton->setVisible(browserShows);
    if (!browserShows && sidebarButton &&
        sidebarButton->isVisibleTo(sidebarButton->parentWidget()) != (selected > 0))
        sidebarButton->setVisible(selected > 0);
}

QString QRVShowSidebarPanel::splitviewMenuTitle() const
{
    return QStringLiteral("%1 TV Shows Sidebar")
        .arg(sidebarCollapsed() ? QStringLiteral("Show") : QStringLiteral("Hide"));
}

void QRVShowSidebarPanel::updateSplitviewMenu()
{
    if (m_menuHandler)
        m_menuHandler();
}

// Acts on the key's release. A selected show answers false, since for it the press has already
// opened the row in eventFilter().
bool QRVShowSidebarPanel::handleRightArrowKey()
{
    const QList<store::ManagedObject *> selected = m_sidebar->selectedObjects();
    if (sidebarCollapsed() || selected.size() != 1 ||
        selected.first()->entityName() != QLatin1String("Season"))
        return false;
    if (QAbstractItemView *view = browserView())
        view->setFocus(Qt::OtherFocusReason);
    if (autoExpand()) {
        setSidebarCollapsed(true);
        updateShowAllButtons();
        updateSplitviewMenu();
    }
    return true;
}

void QRVShowSidebarPanel::viewDidLayout()
{
    // Armed when the first item is selected after a layout, so that the next left arrow jumps at
    // once.
    m_readyToLeftJump = firstSelectedBrowserIndex() == 0;
}

// Goes by which view has the focus, not by which one the event was sent to. In the browser, a left
// arrow that moves from item 1 to item 0 arms the jump on its release; the next one leaves for the
// outline.
bool QRVShowSidebarPanel::keyUp(QKeyEvent *event)
{
    QAbstractItemView *browser = browserView();
    QRVShowOutlineView *outline = m_sidebar->outlineView();
    const int key = event->key();
    if (browser && browser->hasFocus()) {
        if (key != Qt::Key_Left) {
            m_readyToLeftJump = false;
            return false;
        }
        // Also true without a selection, when the index is -1.
        if (firstSelectedBrowserIndex() != 0) {
            m_readyToLeftJump = false;
            return false;
        }
        // The first left arrow at the first item only arms the jump.
        if (!m_readyToLeftJump) {
            m_readyToLeftJump = true;
            return false;
        }
        m_readyToLeftJump = false;
        if (autoExpand())
            setSidebarCollapsed(false);
        outline->setFocus(Qt::OtherFocusReason);
        // An outline without a selection gets its first row, and nodeSelected() is called to
        // narrow the browser to it.
        if (outline->selectionModel()->selectedRows().isEmpty() && outline->model()->rowCount() > 0) {
            outline->setCurrentIndex(outline->model()->index(0, 0));
            m_sidebar->nodeSelected();
        }
        updateShowAllButtons();
        updateSplitviewMenu();
        return true;
    }
    if (outline->hasFocus()) {
        if (key == Qt::Key_Down || key == Qt::Key_Up) {
            // The outline has already moved to the row on the key's press.
            m_sidebar->nodeSelected();
            updateShowAllButtons();
            return true;
        }
        if (key == Qt::Key_Right)
            return handleRightArrowKey();
    }
    return false;
}

bool QRVShowSidebarPanel::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        // The right arrow opens a closed show and does nothing else on its press: it never moves to another
        // row (its release may move the focus to the browser).
        if (watched == m_sidebar->outlineView() && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Right) {
            QRVShowOutlineView *outline = m_sidebar->outlineView();
            const QModelIndex current = outline->currentIndex();
            if (current.isValid() && !current.parent().isValid() && !outline->isExpanded(current))
                outline->expand(current);
            return true;
        }
        break;
    case QEvent::KeyRelease: {
        auto *key = static_cast<QKeyEvent *>(event);
        // A held key sends repeated releases; only the real one counts, so holding the left arrow
        // down does not run on into the outline.
        if (!key->isAutoRepeat() && keyUp(key))
            return true;
        break;
    }
    case QEvent::MouseButtonDblClick:
        if (watched == m_sidebar->showAllButton() || watched == m_browser->showAllButton()) {
            // The event is not used up, so the button still sees the double click and its second
            // clicked() reaches showAll(), where the flag is cleared.
            m_sidebar->outlineView()->collapseAll();
            m_doubleClicked = true;
        }
        break;
    case QEvent::Resize:
    case QEvent::Show:
        if (watched == browserView())
            viewDidLayout();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
