#pragma once

#include "views/controls/QRVWeakDelegate.h"

#include <QMenu>
#include <QPointer>
#include <QTableView>

// What a QRVTableView sends to its owner. The first four are required; the optional ones answer
// whether they are implemented (the defaults answer false and do nothing). The implementer must
// be a QObject: the table forgets it as soon as it is destroyed.
class QRVTableViewDelegate {
public:
    virtual ~QRVTableViewDelegate() = default;

    virtual void tableViewInfo() = 0;    // key I
    virtual void tableViewGallery() = 0; // key G
    virtual void tableViewImdb() = 0;    // key D
    virtual void tableViewPlay() = 0;    // Return or Enter
    // Delete or Backspace with any modifiers but Ctrl alone (also Ctrl alone without a trash
    // operation).
    virtual bool tableViewDelete() { return false; }
    // Delete or Backspace with Ctrl alone.
    virtual bool tableViewTrash() { return false; }
    virtual bool tableViewMatch() { return false; } // key M
    // Before the context menu opens over a row (already selected): bring its items up to date.
    virtual void tableViewUpdateContextMenu() {}
    virtual bool tableViewSubtitleSearchAutomatic() { return false; } // key A
    virtual bool tableViewSubtitleSearchManual() { return false; }    // key S
};

// A table view whose shared keys (I, G, D, Return, Delete, M, A, S) go to its QRVTableViewDelegate,
// and whose context menu (menu(), not owned) selects the row under the pointer and lets the
// delegate update the menu before it opens. Without a delegate it behaves like a plain table view.
// Letters count only without Ctrl, Alt or Meta, and auto-repeats go to the plain table view, so
// holding a key acts once.
class QRVTableView : public QTableView {
    Q_OBJECT
public:
    explicit QRVTableView(QWidget *parent = nullptr);

    void setTableViewDelegate(QRVTableViewDelegate *delegate) { m_delegate.set(delegate); }
    QRVTableViewDelegate *tableViewDelegate() const { return m_delegate.get(); }

    void setMenu(QMenu *menu) { m_menu = menu; }
    QMenu *menu() const { return m_menu; }

    // The menu for a secondary click at `pos` (viewport coordinates): over a row, the table takes
    // the focus, selects that row alone and asks the delegate to update the menu; the menu is
    // answered in every case (it may be null).
    QMenu *menuForEvent(const QPoint &pos);

    // A read-only list of rows: one row selected at a time, no grid, one line per cell elided at
    // its right end, no row header, columns sharing the width; rows `rowHeight` high.
    void setListStyle(int rowHeight);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QRVWeakDelegate<QRVTableViewDelegate> m_delegate;
    QPointer<QMenu> m_menu;
};
