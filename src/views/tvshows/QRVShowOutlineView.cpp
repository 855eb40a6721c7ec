/*
 * Outline side of the show sidebar: it turns mouse, keyboard and programmatic selection into one
 * selected row, and paints that row itself. User input ends in nodeSelectionRequested, which the
 * owner answers by reading selectedObjects, while selectObject changes the selection without that
 * signal. A right click passes through mousePressEvent, contextMenuEvent and menuForEvent in turn,
 * so the row is selected and applied before its menu opens. Lookups between rows and store objects
 * go through the tree model.
 */
#include "views/tvshows/QRVShowOutlineView.h"

#include "core/Season.h"
#include "core/Show.h"
#include "desktop/QRVLineItemDelegate.h"
#include "views/tvshows/QRVShowTreeModel.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

QColor QRVShowOutlineRowView::selectionColour(bool emphasized, const QPalette &palette)
{
    return emphasized ? palette.color(QPalette::Active, QPalette::Highlight) : QColor(0xc8, 0xc8, 0xc8);
}

void QRVShowOutlineRowView::drawSelectionInRect(QPainter *painter, const QRect &rect, bool emphasized,
                                                const QPalette &palette)
{
    painter->fillRect(rect, selectionColour(emphasized, palette));
}

QRVShowOutlineView::QRVShowOutlineView(QWidget *parent) : QTreeView(parent)
{
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The view measures one row and takes its height for the rest, so rows must not differ in
    // height.
    setUniformRowHeights(true);
    setFrameShape(QFrame::NoFrame);
    setAllColumnsShowFocus(true);
    setIconSize(QSize(16, 16));
    setItemDelegate(new QRVLineItemDelegate(this));
    // A click applies the row, also when it is the selected one already.
    connect(this, &QAbstractItemView::clicked, this, &QRVShowOutlineView::nodeSelectionRequested);
}

QRVShowTreeModel *QRVShowOutlineView::treeModel() const
{
    return qobject_cast<QRVShowTreeModel *>(model());
}

QList<store::ManagedObject *> QRVShowOutlineView::selectedObjects() const
{
    QList<store::ManagedObject *> out;
    QRVShowTreeModel *tree = treeModel();
    if (!tree || !selectionModel())
        return out;
    QModelIndexList rows = selectionModel()->selectedRows();
    // selectedRows() promises no order, so rows are sorted by their place on screen. Tops may be
    // negative for rows scrolled out above, which still compares correctly.
    std::sort(rows.begin(), rows.end(), [this](const QModelIndex &a, const QModelIndex &b) {
        return visualRect(a).top() < visualRect(b).top();
    });
    for (const QModelIndex &row : std::as_const(rows))
        if (store::ManagedObject *object = tree->objectForIndex(row))
            out.append(object);
    return out;
}

// An object that isn't in the tree clears the selection and answers false; with nullptr the same
// path answers true, since no selection was what the caller asked for.
bool QRVShowOutlineView::selectObject(const store::ManagedObject *object)
{
    QRVShowTreeModel *tree = treeModel();
    if (!tree || !selectionModel())
        return false;
    const QModelIndex index = tree->indexForObject(object);
    if (!index.isValid()) {
        selectionModel()->clearSelection();
        return !object;
    }
    // A season's row lies under its show, so a collapsed show is opened first to bring the row
    // into view.
    if (index.parent().isValid())
        expand(index.parent());
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return true;
}

QMenu *QRVShowOutlineView::menuForEvent(const QPoint &pos)
{
    const QModelIndex index = indexAt(pos);
    QRVShowTreeModel *tree = treeModel();
    if (!index.isValid() || !tree)
        return nullptr;
    // A row that is already the only selected one is left alone, so its menu opens without
    // applying the selection again.
    if (!selectionModel()->isSelected(index) || selectionModel()->selectedRows().size() != 1) {
        setFocus(Qt::MouseFocusReason);
        selectionModel()->setCurrentIndex(index,
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        emit nodeSelectionRequested();
    }
    const store::ManagedObject *object = tree->objectForIndex(index);
    if (!object)
        return nullptr;
    if (object->entityName() == Show::entityName())
        return m_showContextMenu;
    if (object->entityName() == Season::entityName())
        return m_seasonContextMenu;
    return nullptr;
}

void QRVShowOutlineView::contextMenuEvent(QContextMenuEvent *event)
{
    if (QMenu *menu = menuForEvent(event->pos()))
        menu->popup(event->globalPos());
}

// The base class would select the row on a right press. menuForEvent would then find it selected
// already and skip nodeSelectionRequested, leaving the owner on the old row.
void QRVShowOutlineView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTreeView::mousePressEvent(event);
}

void QRVShowOutlineView::keyboardSearch(const QString &search)
{
    QTreeView::keyboardSearch(search);
    // Sent after the base class has moved the selection, and also when no row matched the typed
    // text.
    emit nodeSelectionRequested();
}

void QRVShowOutlineView::drawRow(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    if (selectionModel() && selectionModel()->isSelected(index)) {
        const bool emphasized = hasFocus();
        // Starts at x 0 rather than at the indented cell, so the indentation is filled too: a row
        // at top 40, 20 high, in a viewport 240 wide fills (0, 40, 240, 20).
        QRVShowOutlineRowView::drawSelectionInRect(
            painter, QRect(0, option.rect.top(), viewport()->width(), option.rect.height()), emphasized,
            palette());
        // The style may paint the highlight again over the cells, so it gets the same colour as
        // the fill.
        opt.palette.setColor(QPalette::Highlight,
                             QRVShowOutlineRowView::selectionColour(emphasized, palette()));
        // Highlighted text is chosen to suit the highlight colour; on the grey fill the ordinary
        // text colour is used.
        if (!emphasized)
            opt.palette.setColor(QPalette::HighlightedText, palette().color(QPalette::Text));
    }
    QTreeView::drawRow(painter, opt, index);
}

void QRVShowOutlineView::drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const
{
    // The disclosure triangles are drawn half transparent.
    painter->save();
    painter->setOpacity(0.5);
    QTreeView::drawBranches(painter, rect, index);
    painter->restore();
}
