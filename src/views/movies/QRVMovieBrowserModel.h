#pragma once

#include "store/ObjectID.h"

#include <QAbstractListModel>
#include <QHash>

#include <functional>
#include <memory>
#include <vector>

class QRVMovieItem;

// The browser's arranged items (filtered and sorted by the view controller), in browser order.
class QRVMovieBrowserModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { SubtitleRole = Qt::UserRole + 1, ImageUIDRole };

    explicit QRVMovieBrowserModel(QObject *parent = nullptr);
    ~QRVMovieBrowserModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // Replaces every item (the old ones are destroyed).
    void setItems(std::vector<std::unique_ptr<QRVMovieItem>> items);
    // The items' titles may have changed (not which they are): each reads its title and picture
    // again at its next read. Signals nothing: the view repaints what it shows.
    void itemsChanged();
    QRVMovieItem *itemAt(int row) const;
    int count() const { return int(m_items.size()); }
    // The first row of the title `id`, -1 when none.
    int rowOfID(const store::ObjectID &id) const { return m_rows.value(id, -1); }
    // The browser's "reload data": every cell asks for its thumbnail again.
    void reloadData();
    void reloadRow(int row);

    // The text of a cell's tooltip (the controller owns the rule).
    void setToolTipProvider(std::function<QVariant(int row)> provider) { m_toolTip = std::move(provider); }

private:
    std::vector<std::unique_ptr<QRVMovieItem>> m_items;
    QHash<store::ObjectID, int> m_rows; // each listed title's first row
    std::function<QVariant(int)> m_toolTip;
};
