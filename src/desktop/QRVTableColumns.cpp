/*
 * Sets up a table's columns and the header menu that shows or hides them. Setup replaces the
 * table's header with a QRVTableHeaderCell and builds a menu whose actions carry the table and,
 * for a toggle, the column number. The handlers need nothing but the clicked action: they read
 * both back from it, change the table, then bring the check marks into line.
 */
#include "desktop/QRVTableColumns.h"

#include "desktop/QRVTableHeaderCell.h"
#include "platform/UserDefaults.h"

#include <QAction>
#include <QMenu>
#include <QTableView>

namespace {

QTableView *tableOf(const QAction *item)
{
    return qobject_cast<QTableView *>(item ? item->property("qrvTable").value<QObject *>() : nullptr);
}

} // namespace

namespace QRVCommon::TableColumns {

void initializeTableView(QTableView *table, int firstColumn, const QString &settingName)
{
    if (!table)
        return;
    UserDefaults *defaults = UserDefaults::standard();
    // The three columns are shown only while the setting reads false, then it is set. This comes
    // before the headers are built because the new header copies the hidden state and the menu
    // takes its check marks from it.
    if (!defaults->boolForKey(settingName)) {
        initializeTableViewSetHidden(table, firstColumn, false);
        defaults->setBool(settingName, true);
    }
    initTableViewHeaders(table);
}

void initializeTableViewSetHidden(QTableView *table, int firstColumn, bool hidden)
{
    if (!table)
        return;
    // The range is always three columns: a firstColumn of 4 covers 4, 5 and 6.
    for (int c = firstColumn; c < firstColumn + 3; ++c)
        table->setColumnHidden(c, hidden);
}

void initTableViewHeaders(QTableView *table)
{
    if (!table || !table->model())
        return;
    QHeaderView *old = table->horizontalHeader();
    const int n = table->model()->columnCount();

    // The new header starts from defaults: carry over what the old one knew.
    QList<int> sizes;
    QList<bool> hidden;
    for (int c = 0; c < n; ++c) {
        sizes.append(old->sectionSize(c));
        hidden.append(old->isSectionHidden(c));
    }
    auto *header = new QRVTableHeaderCell(Qt::Horizontal, table);
    header->setSectionsClickable(old->sectionsClickable());
    header->setSectionsMovable(old->sectionsMovable());
    header->setStretchLastSection(old->stretchLastSection());
    header->setSortIndicatorShown(old->isSortIndicatorShown());
    header->setSortIndicator(old->sortIndicatorSection(), old->sortIndicatorOrder());
    // This deletes the table's old header, so everything needed from `old` is read above. It also
    // gives the new header the table's model; before that it has no sections to resize or hide, so
    // the loop below must follow.
    table->setHorizontalHeader(header);
    header->setFixedHeight(23);
    for (int c = 0; c < n; ++c) {
        header->resizeSection(c, sizes.at(c));
        header->setSectionHidden(c, hidden.at(c));
    }

    // Owned by the header, which the table owns, so the table pointers kept in the actions do not
    // outlive the table. A repeated setup discards the old menu with its header.
    auto *menu = new QMenu(header);
    for (int visual = 0; visual < n; ++visual) {
        const int column = header->logicalIndex(visual);
        const QString identifier =
            table->model()->headerData(column, Qt::Horizontal, ColumnIdentifierRole).toString();
        const QString text = table->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        if (identifier == QLatin1String("icon"))
            continue;
        // The title column is listed but cannot be switched off: its item stays checked and
        // disabled.
        if (identifier == QLatin1String("title")) {
            QAction *item = menu->addAction(text.trimmed());
            item->setCheckable(true);
            item->setChecked(true);
            item->setEnabled(false);
            continue;
        }
        QAction *item = menu->addAction(text);
        item->setCheckable(true);
        item->setChecked(!table->isColumnHidden(column));
        item->setData(column);
        item->setProperty("qrvTable", QVariant::fromValue<QObject *>(table));
        QObject::connect(item, &QAction::triggered, item, [item] { toggleColumnVisibility(item); });
    }
    menu->addSeparator();
    QAction *showAll = menu->addAction(QStringLiteral("Show all"));
    showAll->setProperty("qrvTable", QVariant::fromValue<QObject *>(table));
    QObject::connect(showAll, &QAction::triggered, showAll, [showAll] { restoreDefaults(showAll); });
    header->setHeaderMenu(menu);
}

void toggleColumnVisibility(QAction *item)
{
    QTableView *table = tableOf(item);
    if (!table)
        return;
    const int column = item->data().toInt();
    table->setColumnHidden(column, !table->isColumnHidden(column));
    // The click has already flipped the check mark. Setting it from the table makes the column's
    // real state decide, even if the two had drifted apart.
    item->setChecked(!table->isColumnHidden(column));
}

void restoreDefaults(QAction *item)
{
    QTableView *table = tableOf(item);
    if (!table || !table->model())
        return;
    for (int c = 0; c < table->model()->columnCount(); ++c)
        table->setColumnHidden(c, false);
    // QMenu::addAction() makes the menu the action's parent, which is how the sibling items are
    // found.
    auto *menu = qobject_cast<QMenu *>(item->parent());
    if (!menu)
        return;
    for (QAction *other : menu->actions()) {
        if (other != item && other->isCheckable())
            other->setChecked(true);
    }
}

} // namespace QRVCommon::TableColumns
