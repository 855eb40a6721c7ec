// The show sidebar of the TV Shows view, its panel and the arrow keys between it and the browser.
#include "views/tvshows/QRVShowViewController.h"

#include "views/tvshows/QRVShowBanner.h"
#include "views/tvshows/QRVShowBrowserController.h"
#include "views/tvshows/QRVShowSidebarController.h"
#include "views/tvshows/QRVShowSidebarPanel.h"

#include <QSplitter>

// Needs m_browser to exist already, because the banner is attached to it here. The returned view
// still has to go into the splitter before panel() can build anything.
QWidget *QRVShowViewController::makeSidebar()
{
    m_sidebar = new QRVShowSidebarController(this);
    // The browser's handler is looked up when the sidebar asks for the update, so one set on the
    // browser later still takes effect; an empty one is skipped.
    m_sidebar->setSidebarUpdateHandler([this] {
        if (const auto &refresh = m_browser->sidebarUpdateHandler())
            refresh();
    });
    // The banner above the browser shows the sidebar's node; its chooser opens for that node.
    auto *banner = new QRVShowBanner(m_context);
    QRVShowBrowserController *browser = m_browser.get();
    browser->setBannerView(banner);
    // With the browser as context object, Qt drops the connection when the browser is destroyed,
    // so the captured pointer isn't used after that.
    connect(banner, &QRVShowBanner::visibilityChanged, browser, [browser](bool open) {
        browser->setBannerVisible(open);
        browser->refreshView();
    });
    QRVShowSidebarController *sidebar = m_sidebar;
    // An empty selection gives nullptr; of several selected nodes the first one counts.
    banner->setSelectedNodeProvider([sidebar]() -> store::ManagedObject * {
        const QList<store::ManagedObject *> selected = sidebar->selectedObjects();
        return selected.isEmpty() ? nullptr : selected.first();
    });
    connect(m_sidebar, &QRVShowSidebarController::chooseBannerRequested, banner,
            &QRVShowBanner::openBannerSelector);
    return m_sidebar->view();
}

// Answers nullptr until its parts exist, so callers test the result; later calls return the same
// panel.
QRVShowSidebarPanel *QRVShowViewController::panel()
{
    // Made once the splitter holds the sidebar and the browser.
    if (!m_panel && m_splitter && m_splitter->count() == 2 && m_sidebar && m_browser) {
        m_panel = std::make_unique<QRVShowSidebarPanel>(m_splitter, m_sidebar, m_browser.get());
        // m_splitviewMenuHandler is read at the time of the callback, so it may be set before or
        // after the panel is made. ownSidebarChanged() runs even without a handler.
        m_panel->setSplitviewMenuHandler([this] {
            if (m_splitviewMenuHandler)
                m_splitviewMenuHandler();
            ownSidebarChanged();
        });
    }
    return m_panel.get();
}

void QRVShowViewController::setSplitviewMenuHandler(std::function<void()> handler)
{
    m_splitviewMenuHandler = std::move(handler);
}

void QRVShowViewController::sidebarSetShows(const QList<Show *> &shows)
{
    m_sidebar->setShows(shows);
}

void QRVShowViewController::sidebarSetShows(const QList<QRVShowTreeModel::ShowValues> &shows, bool counted)
{
    m_sidebar->setShows(shows, counted);
}

void QRVShowViewController::sidebarNodeSelected()
{
    m_sidebar->nodeSelected();
}

void QRVShowViewController::toggleTVSidebar()
{
    if (QRVShowSidebarPanel *p = panel())
        p->toggleTVSidebar();
}

void QRVShowViewController::showAll()
{
    if (QRVShowSidebarPanel *p = panel())
        p->showAll();
}

void QRVShowViewController::updateShowAllButtons()
{
    if (QRVShowSidebarPanel *p = panel())
        p->updateShowAllButtons();
}

void QRVShowViewController::updateSplitviewMenu()
{
    if (QRVShowSidebarPanel *p = panel())
        p->updateSplitviewMenu();
}

// False both when there is no panel yet and when the panel does not handle the key.
bool QRVShowViewController::handleRightArrowKey()
{
    QRVShowSidebarPanel *p = panel();
    return p && p->handleRightArrowKey();
}

// Being const, this can't create the panel through panel(). Without one it reads the splitter:
// sizes 0 and 800 mean collapsed, 220 and 580 do not, and a missing splitter gives false.
bool QRVShowViewController::sidebarCollapsed() const
{
    return m_panel ? m_panel->sidebarCollapsed()
                   : m_splitter && !m_splitter->sizes().isEmpty() && m_splitter->sizes().first() == 0;
}
