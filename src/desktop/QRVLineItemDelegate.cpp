/*
 * Cuts the item's text after the base class has filled it in from the model.
 */
#include "desktop/QRVLineItemDelegate.h"

#include "desktop/ShownText.h"

void QRVLineItemDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    ShownText::boundItemText(option);
}
