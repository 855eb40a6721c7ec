/*
 * Draws header sections by hand instead of through the style's header painting, which is why
 * hovered or pressed sections look no different. Each section is painted from the back forward:
 * background, lines, sort arrow, then the text in the space left. The header also opens the menu
 * it was given on a context menu event.
 */
#include "desktop/QRVTableHeaderCell.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionHeader>

QRVTableHeaderCell::QRVTableHeaderCell(Qt::Orientation orientation, QWidget *parent)
    : QHeaderView(orientation, parent)
{
}

void QRVTableHeaderCell::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    if (!rect.isValid())
        return;
    painter->save();
    painter->fillRect(rect, QColor::fromRgbF(0.98f, 0.98f, 0.98f));
    const QColor grid(static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, nullptr, this)));
    painter->setPen(grid.isValid() ? grid : palette().color(QPalette::Mid));
    painter->drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
    if (!isLastColumn(logicalIndex)) {
        painter->setPen(palette().color(QPalette::Midlight).darker(115));
        // One pixel in from the right edge and three short of top and bottom: a section 100 wide
        // and 23 high at the origin gets a line at x 98 from y 3 to 19.
        painter->drawLine(rect.right() - 1, rect.top() + 3, rect.right() - 1, rect.bottom() - 3);
    }
    const QString text =
        model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString() : QString();
    QRect textRect = rect.adjusted(5, 0, -5, -1);
    // The column the rows are sorted by shows the direction at its right end.
    if (isSortIndicatorShown() && sortIndicatorSection() == logicalIndex) {
        QStyleOptionHeader arrow;
        arrow.initFrom(this);
        arrow.sortIndicator = sortIndicatorOrder() == Qt::AscendingOrder ? QStyleOptionHeader::SortDown
                                                                         : QStyleOptionHeader::SortUp;
        // For that section the text area ends at x 94, the arrow covers 85 to 93, and the text is
        // then cut back to end at 81, clear of the arrow.
        arrow.rect = QRect(textRect.right() - 9, rect.center().y() - 4, 9, 9);
        style()->drawPrimitive(QStyle::PE_IndicatorHeaderArrow, &arrow, painter, this);
        textRect.setRight(textRect.right() - 13);
    }
    painter->setPen(palette().color(QPalette::WindowText));
    painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                      fontMetrics().elidedText(text, Qt::ElideRight, textRect.width()));
    painter->restore();
}

void QRVTableHeaderCell::contextMenuEvent(QContextMenuEvent *event)
{
    // The pointer turns null if the menu is deleted elsewhere; the base class then handles the
    // event.
    if (m_menu) {
        m_menu->popup(event->globalPos());
        event->accept();
        return;
    }
    QHeaderView::contextMenuEvent(event);
}
