#pragma once

#include <QHeaderView>
#include <QMenu>
#include <QPointer>

// A flat table header: near-white background, a grid-coloured line along the lower edge, inset
// text and, except for the last column, a thin separator near the right edge. Highlighted sections
// draw the same. The last column is the one at logical index count() - 1.
class QRVTableHeaderCell : public QHeaderView {
    Q_OBJECT
public:
    explicit QRVTableHeaderCell(Qt::Orientation orientation = Qt::Horizontal, QWidget *parent = nullptr);

    bool isLastColumn(int logicalIndex) const { return logicalIndex == count() - 1; }

    // The menu that opens with a secondary click on the header (not owned).
    void setHeaderMenu(QMenu *menu) { m_menu = menu; }
    QMenu *headerMenu() const { return m_menu; }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QPointer<QMenu> m_menu;
};
