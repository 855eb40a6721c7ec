/*
 * Serves borrowed File pointers as a flat, read-only list whose rows change only as a whole,
 * through setFiles().
 */
#include "views/controls/QRVFileListModel.h"

#include "core/File.h"

QRVFileListModel::QRVFileListModel(QObject *parent) : QAbstractListModel(parent) {}

void QRVFileListModel::setFiles(const QList<File *> &files)
{
    // The swap sits between the reset calls so that attached views drop their old indexes.
    beginResetModel();
    m_files = files;
    endResetModel();
}

File *QRVFileListModel::fileAt(int row) const
{
    return row >= 0 && row < m_files.size() ? m_files.at(row) : nullptr;
}

int QRVFileListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_files.size());
}

QVariant QRVFileListModel::data(const QModelIndex &index, int role) const
{
    // Turns away foreign, nested and out-of-range indexes, which keeps at() below within the list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const File *file = m_files.at(index.row());
    // A null entry keeps its row but shows nothing.
    if (!file)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return file->name();
    case Qt::ToolTipRole:
        return file->name() + QLatin1Char('\n') + file->cleanedPath();
    default:
        return QVariant();
    }
}
