#pragma once

#include "store/ObjectID.h"

#include <QList>

#include <functional>

class QAbstractItemView;

// The selection of a list whose rows are read anew, kept by object id: noted before the rows are
// replaced, and made again once the new rows are in. Each noted row still listed is selected, and
// nothing else. Rows are selected with explicit flags, in one change of the selection, so the rows
// selected are the same whatever keys the user holds at that moment (a view's own selection
// command follows the keyboard's modifiers). Main thread only.
class QRVKeptSelection {
public:
    QRVKeptSelection() = default;
    // Notes the ids of the view's selected rows and of its current row; `idOf` gives a row's id
    // (null for none).
    QRVKeptSelection(const QAbstractItemView *view, const std::function<store::ObjectID(int row)> &idOf);
    // These ids, `current` the current one.
    QRVKeptSelection(QList<store::ObjectID> ids, store::ObjectID current);

    // Selects exactly the noted rows the view lists now, `rowOf` giving an id's row (-1 when it is
    // not listed); the noted current row is the current one when it is listed, else the first row
    // kept. Answers whether any row was kept; when none was, the selection is left as it is.
    bool restore(QAbstractItemView *view, const std::function<int(const store::ObjectID &)> &rowOf) const;
    // The same, the view's rows being `listed` (ids in row order), looked through once.
    bool restore(QAbstractItemView *view, const QList<store::ObjectID> &listed) const;

    // The view's selected rows, ascending, read from the selection's ranges.
    static QList<int> selectedRows(const QAbstractItemView *view);
    // Selects exactly `rows`, each whole, in one change of the selection, and makes `current` the
    // current row (the first of `rows` when `current` is none of them); rows past the model's are
    // skipped. No row: nothing is selected.
    static void selectRows(QAbstractItemView *view, QList<int> rows, int current = -1);

private:
    QList<store::ObjectID> m_ids;
    store::ObjectID m_current;
};
