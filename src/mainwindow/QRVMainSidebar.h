#pragma once

#include "mainwindow/QRVSidebarContent.h"
#include "mainwindow/QRVSidebarItem.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>

class QMenu;
class QTreeWidgetItem;
class QWidget;
class QRVOutlineView;
class QRVSidebarReader;
class SidebarTableCellView;
namespace store {
class Context;
class ManagedObject;
} // namespace store

// The main window's sidebar over its outline view: the filter, location, genre, country and rating
// rows with their counters and More/Less rows as the user defaults choose them, the selection, a
// location row's menu, and the launcher badge of the unwatched files. The rows and counters are read
// off the GUI thread (QRVSidebarReader); the GUI thread only shows what was read.
class QRVMainSidebar : public QObject {
    Q_OBJECT
public:
    // `context` null: no catalog, only the filter rows.
    QRVMainSidebar(store::Context *context, QRVOutlineView *outline, QObject *parent = nullptr);
    ~QRVMainSidebar() override;

    // Reads the rows again, off the GUI thread, and shows them once read; until the first read
    // shows, the filter rows show without counters. The selection follows its row; when the row is
    // gone, "All Files" is selected.
    void update();
    // A read asked for by update() has not shown yet.
    bool isUpdating() const;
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
    // The rows and counters read after the last update() show (no read is left to come).
    void updated();

private:
    QRVSidebarQuery currentQuery() const;
    // Shows `content`; `read`: it was read from the catalog (not the rows shown before the first
    // read), so the launcher badge follows it.
    void showContent(const QRVSidebarContent &content, bool read);
    void rebuildItems();
    void reloadOutline();
    // Selects the row of `identity` again without reporting it; false when it is gone.
    bool reselect(const QString &identity);
    QWidget *cellForItem(const QRVSidebarItem &item);
    QString counterFor(const QRVSidebarItem &item) const;
    void updateDockBadge();

    store::Context *m_context;
    QRVOutlineView *m_outline;
    QRVSidebarReader *m_reader = nullptr; // none without a catalog
    QRVSidebarContent m_content;          // what the rows show
    bool m_shown = false;                 // rows show (m_content is set)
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
