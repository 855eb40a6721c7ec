#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QAbstractButton;
class QAbstractItemView;
class QKeyEvent;
class QSplitter;
class QRVShowBrowserController;
class QRVShowSidebarController;

// The show sidebar as a collapsible panel of the TV Shows view: collapsing and expanding it (the first item
// of the view's splitter), the two show-all buttons (the sidebar's, and the browser's for a collapsed
// sidebar), the View menu's title, and the arrow keys that move the focus between the outline and the episode
// browser (collapsing and expanding the sidebar on the way with the user default autoExpandShowsSidebar).
// Main thread only.
class QRVShowSidebarPanel : public QObject {
    Q_OBJECT
public:
    QRVShowSidebarPanel(QSplitter *splitter, QRVShowSidebarController *sidebar,
                        QRVShowBrowserController *browser, QObject *parent = nullptr);
    ~QRVShowSidebarPanel() override;

    bool sidebarCollapsed() const;
    void setSidebarCollapsed(bool collapsed);

    void toggleTVSidebar();
    // Clears the sidebar's selection (a moment later), so the browser shows every episode.
    void showAll();
    void updateShowAllButtons();
    // Tells the handler that the View menu's "%@ TV Shows Sidebar" title may have changed.
    void updateSplitviewMenu();
    void setSplitviewMenuHandler(std::function<void()> handler) { m_menuHandler = std::move(handler); }
    // "Show TV Shows Sidebar" or "Hide TV Shows Sidebar".
    QString splitviewMenuTitle() const;

    // Right arrow in the outline on a selected season: the focus goes to the browser. Answers whether the key
    // was used.
    bool handleRightArrowKey();
    // A released key of the outline or the browser view; answers whether it was used up.
    bool keyUp(QKeyEvent *event);
    // After a layout of the browser: the first left arrow at its first item may leave it.
    void viewDidLayout();
    bool readyToLeftJump() const { return m_readyToLeftJump; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAbstractItemView *browserView() const;
    int firstSelectedBrowserIndex() const;

    QPointer<QSplitter> m_splitter;
    QRVShowSidebarController *m_sidebar;
    QRVShowBrowserController *m_browser;
    std::function<void()> m_menuHandler;
    int m_lastSidebarWidth = 220;
    bool m_readyToLeftJump = false;
    bool m_doubleClicked = false;
};
