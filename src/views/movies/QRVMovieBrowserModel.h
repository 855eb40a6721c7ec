#pragma once

#include "store/ObjectID.h"

#include <QAbstractListModel>
#include <QHash>

#include <functional>
#include <memory>
#include <vector>

class QRVMovieItem;

// The browser's arranged items (filtered and sorted by the view controller), in browser order. Its
// rows are given as items, or as ids whose items are made when first read, so that a list of many
// rows costs an item only for the rows a view reads.
class QRVMovieBrowserModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { SubtitleRole = Qt::UserRole + 1, ImageUIDRole };
    // Makes the item of a row.
    using ItemMaker = std::function<std::unique_ptr<QRVMovieItem>(int row)>;

    explicit QRVMovieBrowserModel(QObject *parent = nullptr);
    ~QRVMovieBrowserModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // Replaces every item (the old ones are destroyed).
    void setItems(std::vector<std::unique_ptr<QRVMovieItem>> items);
    // Replaces every item with `count` rows, whose items `make` makes when a row is first read.
    // `firstRows` is firstRows() of the rows' ids, worked out wherever the ids were read.
    void setRows(qsizetype count, QHash<store::ObjectID, int> firstRows, ItemMaker make);
    // Each title's first row, for setRows(); runs on any thread.
    static QHash<store::ObjectID, int> firstRows(const QList<store::ObjectID> &ids);
    // How many rows have their item made.
    int madeItemCount() const { return m_made; }
    // The items' titles may have changed (not which they are): each reads its title and picture
    // again at its next read. Signals nothing: the view repaints what it shows.
    void itemsChanged();
    // The item of a row (made now when it was not yet); null outside the rows.
    QRVMovieItem *itemAt(int row) const;
    int count() const { return int(m_items.size()); }
    // The first row of the title `id`, -1 when none.
    int rowOfID(const store::ObjectID &id) const { return m_rows.value(id, -1); }
    // The browser's "reload data": every cell asks for its thumbnail again.
    void reloadData();
    void reloadRow(int row);
    // Each item works out its picture again now; an item not made yet does when it is made.
    void refreshImages();

    // The text of a cell's tooltip (the controller owns the rule).
    void setToolTipProvider(std::function<QVariant(int row)> provider) { m_toolTip = std::move(provider); }

private:
    mutable std::vector<std::unique_ptr<QRVMovieItem>> m_items; // null: not made yet
    ItemMaker m_make;                                           // makes the items of setRows()
    mutable int m_made = 0;                                     // rows whose item is made
    QHash<store::ObjectID, int> m_rows;                         // each listed title's first row
    std::function<QVariant(int)> m_toolTip;
};
