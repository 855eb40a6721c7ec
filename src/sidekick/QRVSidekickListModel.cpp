/*
 * Serves a flat table from rows held in memory, where the header list fixes the number of columns.
 * setRows() swaps the whole list inside a model reset, so attached views drop their old indexes
 * and read again through rowCount() and data().
 */
#include "sidekick/QRVSidekickListModel.h"

QRVSidekickListModel::QRVSidekickListModel(const QStringList &headers, QObject *parent)
    : QAbstractTableModel(parent), m_headers(headers)
{
}

void QRVSidekickListModel::setRows(const QList<QRVSidekickListRow> &rows)
{
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

// The pointer leads into m_rows, so it must not be kept past the next setRows().
const QRVSidekickListRow *QRVSidekickListModel::rowAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? &m_rows.at(row) : nullptr;
}

int QRVSidekickListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int QRVSidekickListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_headers.size());
}

QVariant QRVSidekickListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const QRVSidekickListRow &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        // value() gives an empty string when a row has fewer texts than there are headers.
        return row.columns.value(index.column());
    case QRVSidekickImagePathRole:
        return row.imagePath;
    default:
        return {};
    }
}

QVariant QRVSidekickListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < m_headers.size())
        return m_headers.at(section);
    return {};
}
