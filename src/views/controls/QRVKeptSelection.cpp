/*
 * Carries a view's selection across a reload by turning rows into ids and ids back into rows. A
 * constructor takes the ids while the old rows still stand; restore later maps them to new rows
 * and passes these to selectRows, the one place that changes the view. The two static functions
 * work on plain row numbers and can be used without a kept selection.
 */
#include "views/controls/QRVKeptSelection.h"

#include <QAbstractItemView>
#include <QHash>
#include <QItemSelectionModel>
#include <QSet>

#include <algorithm>

QRVKeptSelection::QRVKeptSelection(const QAbstractItemView *view,
                                   const std::function<store::ObjectID(int row)> &idOf)
{
    for (int row : selectedRows(view))
        if (const store::ObjectID id = idOf(row); !id.isNull())
            m_ids << id;
    if (const int row = view->currentIndex().row(); row >= 0)
        m_current = idOf(row);
}

QRVKeptSelection::QRVKeptSelection(QList<store::ObjectID> ids, store::ObjectID current)
    : m_ids(std::move(ids)), m_current(std::move(current))
{
    // Null ids are dropped here as in the other constructor, so m_ids never holds one.
    m_ids.removeAll(store::ObjectID());
}

bool QRVKeptSelection::restore(QAbstractItemView *view,
                               const std::function<int(const store::ObjectID &)> &rowOf) const
{
    QList<int> rows;
    // Stays -1 unless the current id is among the kept ids and still listed; selectRows then falls
    // back to the lowest row.
    int current = -1;
    for (const store::ObjectID &id : m_ids) {
        const int row = rowOf(id);
        if (row < 0)
            continue;
        rows << row;
        if (id == m_current)
            current = row;
    }
    if (rows.isEmpty())
        return false;
    selectRows(view, rows, current);
    return true;
}

bool QRVKeptSelection::restore(QAbstractItemView *view, const QList<store::ObjectID> &listed) const
{
    if (m_ids.isEmpty())
        return false;
    const QSet<store::ObjectID> wanted(m_ids.cbegin(), m_ids.cend());
    QHash<store::ObjectID, int> rowOfID;
    rowOfID.reserve(wanted.size());
    // Stops as soon as each wanted id has a row, so a long list is not read to its end without
    // need.
    for (qsizetype row = 0; row < listed.size() && rowOfID.size() < wanted.size(); ++row)
        if (wanted.contains(listed.at(row)) && !rowOfID.contains(listed.at(row)))
            rowOfID.insert(listed.at(row), int(row)); // the first row wins
    return restore(view, [&rowOfID](const store::ObjectID &id) { return rowOfID.value(id, -1); });
}

QList<int> QRVKeptSelection::selectedRows(const QAbstractItemView *view)
{
    QList<int> rows;
    if (!view->selectionModel())
        return rows;
    for (const QItemSelectionRange &range : view->selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows << row;
    // A row can occur in several ranges, for example one per column, so duplicates are removed;
    // unique needs them adjacent, hence the sort.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void QRVKeptSelection::selectRows(QAbstractItemView *view, QList<int> rows, int current)
{
    QItemSelectionModel *selection = view->selectionModel();
    const QAbstractItemModel *model = view->model();
    if (!selection || !model)
        return;
    const QModelIndex root = view->rootIndex();
    const int count = model->rowCount(root);
    rows.removeIf([count](int row) { return row < 0 || row >= count; });
    std::sort(rows.begin(), rows.end());
    // One range per run of adjacent rows.
    QItemSelection wanted;
    for (qsizetype i = 0; i < rows.size();) {
        const int first = rows.at(i);
        int last = first;
        // Rows 2, 3, 4, 7 become the ranges 2-4 and 7-7. The comparison with last + 1 also absorbs
        // a duplicate row.
        while (++i < rows.size() && rows.at(i) <= last + 1)
            last = rows.at(i);
        wanted.select(model->index(first, 0, root), model->index(last, 0, root));
    }
    // With no rows left the empty selection still clears the old one.
    selection->select(wanted, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (!rows.contains(current))
        current = rows.value(0, -1);
    // NoUpdate moves the current index without touching the selection just made.
    if (current >= 0)
        selection->setCurrentIndex(model->index(current, 0, root), QItemSelectionModel::NoUpdate);
}
