/*
 * Serves the browser's rows to Qt views, either from items handed over ready-made or from a bare
 * row count plus a maker that builds an item when its row is first read. Both setters replace the
 * items, the maker and the title lookup inside one model reset, so a view never sees them out of
 * step. Reads through data() go by way of itemAt(), which is where a missing item gets built, so
 * even asking for a title can create one.
 */
#include "views/movies/QRVMovieBrowserModel.h"

#include "views/movies/QRVMovieItem.h"

QRVMovieBrowserModel::QRVMovieBrowserModel(QObject *parent) : QAbstractListModel(parent) {}

QRVMovieBrowserModel::~QRVMovieBrowserModel() = default;

int QRVMovieBrowserModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant QRVMovieBrowserModel::data(const QModelIndex &index, int role) const
{
    QRVMovieItem *item = index.isValid() ? itemAt(index.row()) : nullptr;
    if (!item)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return item->imageTitle();
    case Qt::ToolTipRole:
        return m_toolTip ? m_toolTip(index.row()) : QVariant();
    case SubtitleRole:
        return item->imageSubtitle();
    case ImageUIDRole:
        return item->imageUID();
    }
    return QVariant();
}

void QRVMovieBrowserModel::setItems(std::vector<std::unique_ptr<QRVMovieItem>> items)
{
    beginResetModel();
    m_items = std::move(items);
    m_make = nullptr;
    m_made = int(m_items.size());
    m_rows.clear();
    m_rows.reserve(qsizetype(m_items.size()));
    // Walks backwards because insert() overwrites: for ids A, B, A it stores A=2, B=1, then A=0.
    for (size_t row = m_items.size(); row-- > 0;)
        m_rows.insert(m_items[row]->objectID(), int(row)); // the first row wins
    endResetModel();
}

void QRVMovieBrowserModel::setRows(qsizetype count, QHash<store::ObjectID, int> firstRows, ItemMaker make)
{
    beginResetModel();
    // Emptying first matters: resize() alone would keep the old items in the leading rows, and
    // those would never be remade.
    m_items.clear();
    m_items.resize(size_t(count));
    m_make = std::move(make);
    m_made = 0;
    m_rows = std::move(firstRows);
    endResetModel();
}

QHash<store::ObjectID, int> QRVMovieBrowserModel::firstRows(const QList<store::ObjectID> &ids)
{
    QHash<store::ObjectID, int> rows;
    rows.reserve(ids.size());
    for (qsizetype row = ids.size(); row-- > 0;)
        rows.insert(ids.at(row), int(row)); // the first row wins
    return rows;
}

void QRVMovieBrowserModel::itemsChanged()
{
    // Rows still null are skipped; their items will read current data when made.
    for (const std::unique_ptr<QRVMovieItem> &item : m_items)
        if (item)
            item->contentChanged();
}

QRVMovieItem *QRVMovieBrowserModel::itemAt(int row) const
{
    if (row < 0 || row >= int(m_items.size()))
        return nullptr;
    // A reference into the mutable vector, so the new item stays there and later reads return the
    // same pointer.
    std::unique_ptr<QRVMovieItem> &item = m_items[size_t(row)];
    if (!item && m_make) {
        item = m_make(row);
        ++m_made;
    }
    return item.get();
}

void QRVMovieBrowserModel::refreshImages()
{
    for (const std::unique_ptr<QRVMovieItem> &item : m_items)
        if (item)
            item->refreshImage();
}

void QRVMovieBrowserModel::reloadData()
{
    // With no rows the last index would be invalid, so nothing is signalled.
    if (!m_items.empty())
        emit dataChanged(index(0), index(int(m_items.size()) - 1));
}

void QRVMovieBrowserModel::reloadRow(int row)
{
    if (row >= 0 && row < int(m_items.size()))
        emit dataChanged(index(row), index(row));
}
