#pragma once

class QAction;
class QString;
class QTableView;

namespace QRVCommon::TableColumns {

// Header data role holding a column's identifier ("icon", "title", ...) in a table's model.
inline constexpr int ColumnIdentifierRole = 0x0100 + 77; // Qt::UserRole + 77
void initializeTableView(QTableView *table, int firstColumn, const QString &settingName);
void initializeTableViewSetHidden(QTableView *table, int firstColumn, bool hidden);
// Flat header (QRVTableHeaderCell) of height 23 and the show/hide header menu.
void initTableViewHeaders(QTableView *table);
void toggleColumnVisibility(QAction *item);
void restoreDefaults(QAction *item);

} // namespace QRVCommon::TableColumns
