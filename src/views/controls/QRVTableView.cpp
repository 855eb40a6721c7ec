/*
 * Turns key presses and context-menu clicks into calls on a weakly held delegate. Keys it does not
 * map, auto-repeats and presses without a delegate go to QTableView. For a click on a row, the
 * selection changes before the delegate updates the menu, so the delegate can rely on the new
 * selection.
 */
#include "views/controls/QRVTableView.h"

#include "desktop/QRVLineItemDelegate.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>

QRVTableView::QRVTableView(QWidget *parent) : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setItemDelegate(new QRVLineItemDelegate(this));
}

void QRVTableView::setListStyle(int rowHeight)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    verticalHeader()->hide();
    // The header is hidden, yet its section size still sets the row height.
    verticalHeader()->setDefaultSectionSize(rowHeight);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
}

void QRVTableView::keyPressEvent(QKeyEvent *event)
{
    QRVTableViewDelegate *d = m_delegate.get();
    if (event->isAutoRepeat() || !d) {
        QTableView::keyPressEvent(event);
        return;
    }
    // Keypad keys carry an extra modifier bit; without removing it, Ctrl with the keypad's Delete
    // would fail the exact comparison with ControlModifier below.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    const bool plainLetter = !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    // Upper-casing the typed text makes d and Shift+D equal. With Ctrl, Alt or Meta the string is
    // empty, so no letter branch matches, while Return and Delete are still tested by key code.
    const QString letter = plainLetter ? event->text().toUpper() : QString();
    if (letter == u"D") {
        d->tableViewImdb();
    } else if (letter == u"G") {
        d->tableViewGallery();
    } else if (letter == u"I") {
        d->tableViewInfo();
    } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        d->tableViewPlay();
    } else if (letter == u"M") {
        d->tableViewMatch();
    } else if (letter == u"A") {
        d->tableViewSubtitleSearchAutomatic();
    } else if (letter == u"S") {
        d->tableViewSubtitleSearchManual();
    } else if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
        if (modifiers != Qt::ControlModifier || !d->tableViewTrash())
            d->tableViewDelete();
    } else {
        QTableView::keyPressEvent(event);
        return;
    }
    // Reached even if an optional delegate method answered false, so a mapped letter does not
    // start the table's keyboard search.
    event->accept();
}

QMenu *QRVTableView::menuForEvent(const QPoint &pos)
{
    const QModelIndex index = indexAt(pos);
    if (index.isValid()) {
        setFocus(Qt::PopupFocusReason);
        if (selectionModel()) {
            // NoUpdate moves the current index without touching the selection; the next call then
            // replaces the selection with the clicked row.
            selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
            selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
        if (QRVTableViewDelegate *d = m_delegate.get())
            d->tableViewUpdateContextMenu();
    }
    // A click on empty space also gets the menu, but with selection and items left as they were.
    return m_menu;
}

void QRVTableView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = menuForEvent(event->pos()) /* viewport coordinates */;
    if (menu && !menu->isEmpty()) {
        menu->popup(event->globalPos());
        event->accept();
    } else {
        event->ignore();
    }
}
