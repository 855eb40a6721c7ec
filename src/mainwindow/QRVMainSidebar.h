#pragma once

#include "mainwindow/QRVSidebarItem.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>

class QMenu;
class QTreeWidgetItem;
class QWidget;
class QRVOutlineView;
class SidebarTableCellView;
namespace store {
class Context;
class ManagedObject;
} // namespace store

// The main window's sidebar over its outline view: the filter, location, genre, country and rating
// rows with their counters and More/Less rows as the user defaults choose them, the selection, a
// location row's menu, and the launcher badge of the unwatched files.
class QRVMainSidebar : public QObject {
    Q_OBJECT
public:
    // `context` null: no catalog, only the filter rows.
    QRVMainSidebar(store::Context *context, QRVOutlineView *outline, QObject *parent = nullptr);

    // Reads the rows again. The selection follows its row; when the row is gone, "All Files" is
    // selected.
    void update();
    // Makes the cells anew (their images follow the display scale), keeping the selection.
    void reloadCells();
    // The More/Less row of a section (2 genres, 3 countries, 4 ratings) was toggled to showMore.
    void showMoreLess(int section, bool showMore);
    // The menu a location row opens (the row is selected first).
    void setLocationMenu(QMenu *menu);

    // Selects the row (-1: none), then reports the selection.
    void selectRow(int row);
    int selectedRow() const;
    const QRVSidebarItem *itemAtRow(int row) const;
    int rowCount() const;
    int rowOf(const QString &identity) const;
    QString counterAtRow(int row) const; // "" when hidden
    store::ManagedObject *selectedLocation() const;
    // The cell of the selected location row, whose name can be edited.
    SidebarTableCellView *selectedLocationCell() const;
    QRVOutlineView *outlineView() const { return m_outline; }

signals:
    // A row was selected, by the user or by selectRow(); not while the rows are made anew.
    void selectionChanged();

private:
    void rebuildItems();
    void reloadOutline();
    // Selects the row of `identity` again without reporting it; false when it is gone.
    bool reselect(const QString &identity);
    QWidget *cellForItem(const QRVSidebarItem &item);
    QString counterFor(const QRVSidebarItem &item) const;
    void updateDockBadge();

    store::Context *m_context;
    QRVOutlineView *m_outline;
    QMenu *m_locationMenu = nullptr;
    QStringList m_topLevelItems;
    QHash<QString, QList<QRVSidebarItem>> m_childrenDictionary;
    QList<QTreeWidgetItem *> m_rows; // flattened, in display order
    QHash<QTreeWidgetItem *, QRVSidebarItem> m_itemOf;
    bool m_rebuilding = false;
    bool m_showAllGenres = false;
    bool m_showAllCountries = false;
    bool m_showAllRatings = false;
    bool m_colorFlags = false;
};
