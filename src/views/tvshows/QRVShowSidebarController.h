#pragma once

#include "views/tvshows/QRVShowTreeModel.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QMenu;
class QToolButton;
class QWidget;
class Show;
class QRVShowOutlineView;
class QRVShowViewController;
namespace store {
class Context;
class ManagedObject;
} // namespace store

// The TV Shows view's show sidebar: the outline of the shows the episode browser lists, each with its seasons
// and a watched icon. Choosing a show or a season narrows the episode browser to it, counts its season groups
// again and shows its banner; the show and season menus mark all its episodes watched or unwatched, choose
// its banner, or delete a show from the catalog. Main thread only; lives as long as the view.
class QRVShowSidebarController : public QObject {
    Q_OBJECT
public:
    // Tags of handleWatchedStatusChange().
    enum WatchedTag { ShowWatched = 0, ShowUnwatched = 1, SeasonWatched = 2, SeasonUnwatched = 3 };

    explicit QRVShowSidebarController(QRVShowViewController *parent);
    ~QRVShowSidebarController() override;

    QWidget *view() const;
    QRVShowOutlineView *outlineView() const { return m_outline; }
    QRVShowTreeModel *treeController() const { return m_tree; }
    QToolButton *showAllButton() const { return m_showAllButton; }
    QMenu *showContextMenu() const { return m_showMenu; }
    QMenu *seasonContextMenu() const { return m_seasonMenu; }

    // The tree's content (the view's grouping run); the selection and open shows are kept.
    void setShows(const QList<Show *> &shows);
    // The same from the shows as read with the view's rows (QRVShowTreeModel::ordered()); `counted`:
    // their episode counts are as stored now.
    void setShows(const QList<QRVShowTreeModel::ShowValues> &shows, bool counted);
    // The rows selected in the outline, in row order.
    QList<store::ManagedObject *> selectedObjects() const;
    // The node applied last; nullptr when none or several were selected.
    store::ManagedObject *selectedNode() const;

    // Applies the outline's selection to the episode browser.
    void nodeSelected();
    // The watched icons again (after a watched change), keeping the selected rows.
    void reloadData();
    // Marks the show or season (by tag) through the view.
    void handleWatchedStatusChange(int tag);
    // Asks, then deletes the selected show from the catalog; refused while a scan runs; a failed save is
    // rolled back and reported.
    void deleteFromCatalog();
    void toggleTVSidebar();
    void showAll();

    // Runs after a show delete (the main window's sidebar counters).
    void setSidebarUpdateHandler(std::function<void()> handler) { m_sidebarUpdate = std::move(handler); }

signals:
    // "Choose Banner…" of the show and season menus.
    void chooseBannerRequested();

private:
    void buildMenus();
    // Runs `fill`, which fills the tree anew, keeping the selected rows and the open shows.
    void keepingRows(const std::function<void()> &fill);
    QRVShowViewController *m_parent;
    QPointer<QWidget> m_view;
    QRVShowOutlineView *m_outline = nullptr;
    QRVShowTreeModel *m_tree = nullptr;
    QToolButton *m_showAllButton = nullptr;
    QMenu *m_showMenu = nullptr;
    QMenu *m_seasonMenu = nullptr;
    store::ManagedObject *m_selectedNode = nullptr;
    std::function<void()> m_sidebarUpdate;
};
