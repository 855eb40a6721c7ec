#pragma once

#include <QStyledItemDelegate>

// An item delegate that cuts each item's text to what its cell can show
// (ShownText::boundItemText) before the style measures, lays out or draws it, for its paint and its
// size hint alike: a cell costs what it shows, however long the stored text.
class QRVLineItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};
