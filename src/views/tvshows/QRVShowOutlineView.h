#pragma once

#include <QTreeView>

class QMenu;
class QRVShowTreeModel;
namespace store {
class ManagedObject;
}

// Draws the selection of a show sidebar row: the whole row in the selection colour while the
// outline has the focus, in grey otherwise.
class QRVShowOutlineRowView {
public:
    static QColor selectionColour(bool emphasized, const QPalette &palette);
    static void drawSelectionInRect(QPainter *painter, const QRect &rect, bool emphasized,
                                    const QPalette &palette);
};

// The show sidebar's outline of shows and their seasons. A right click selects and applies the row
// under the pointer (when it is not the selected one) and opens the show or the season menu; empty
// space opens none. Clicks and type-select ask the owner to apply the selection (nodeSelected).
class QRVShowOutlineView : public QTreeView {
    Q_OBJECT
public:
    explicit QRVShowOutlineView(QWidget *parent = nullptr);

    QRVShowTreeModel *treeModel() const;
    void setShowContextMenu(QMenu *menu) { m_showContextMenu = menu; }
    void setSeasonContextMenu(QMenu *menu) { m_seasonContextMenu = menu; }
    QMenu *showContextMenu() const { return m_showContextMenu; }
    QMenu *seasonContextMenu() const { return m_seasonContextMenu; }

    // The menu for a right click at `pos` (viewport coordinates), after selecting the row there;
    // nullptr over empty space.
    QMenu *menuForEvent(const QPoint &pos);
    // The selected rows' objects, in row order.
    QList<store::ManagedObject *> selectedObjects() const;
    // Makes the object's row the only selected one (nullptr: no selection); false when absent.
    bool selectObject(const store::ManagedObject *object);

    void keyboardSearch(const QString &search) override;

signals:
    // The selection should be applied (a click, a right click on another row, type-select).
    void nodeSelectionRequested();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    // A right press leaves the selection to the context menu, which applies the row it selects.
    void mousePressEvent(QMouseEvent *event) override;
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option,
                 const QModelIndex &index) const override;
    void drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const override;

private:
    QMenu *m_showContextMenu = nullptr;
    QMenu *m_seasonContextMenu = nullptr;
};
