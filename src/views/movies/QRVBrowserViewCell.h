#pragma once

#include <QRectF>
#include <QStyledItemDelegate>

class QPainter;
class QPixmap;
class QRVMovieItem;
class QWidget;

// The style bits of the browser's cells.
enum QRVCellStyle { QRVCellOutlined = 2, QRVCellTitled = 4, QRVCellSubtitled = 8 };

// Paints one poster cell: the dark card behind the poster, the poster (or the placeholder while it
// is missing), the title, the rating line, the selection and the corner mark for unwatched,
// in-progress and watch-listed titles. The item rectangle holds the cell (the poster size the
// controller chose) and the spacing around it.
class QRVBrowserViewCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    // Space kept above the cell inside the item rectangle: the selection reaches 11 above the poster.
    static constexpr int TopMargin = 11;

    explicit QRVBrowserViewCell(QObject *parent = nullptr);

    void setCellSize(const QSizeF &size) { m_cellSize = size; }
    QSizeF cellSize() const { return m_cellSize; }
    void setIntercellSpacing(const QSizeF &spacing) { m_spacing = spacing; }
    QSizeF intercellSpacing() const { return m_spacing; }
    void setStyleMask(int mask) { m_styleMask = mask; }
    int styleMask() const { return m_styleMask; }
    // The item rectangle of every cell.
    QSize itemSize() const;
    // The cell frame inside an item rectangle.
    QRectF cellFrame(const QRect &itemRect) const;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

    // Geometry, top-left origin, F the cell frame, `image` the thumbnail's pixel size (0 = none).
    static QRectF imageContainerFrame(const QRectF &F);
    static QRectF imageFrame(const QRectF &F, const QSizeF &image);
    static QRectF placeholderFrame(const QRectF &F);
    // The bottom edge the title and rating line hang from.
    static qreal textTop(const QRectF &F, const QRectF &image);
    static QRectF titleFrame(const QRectF &F, const QRectF &image);
    static QRectF subtitleFrame(const QRectF &F, const QRectF &image);
    static QRectF selectionFrame(const QRectF &image, bool showRatings);
    // The corner mark's colour for a title; invalid for no mark.
    static QColor cornerMarkColor(bool listed, const double *progress);

    // The thumbnail of a cache file fitted for the cell, cached by identity, file time and size;
    // null when the file cannot be read as an image.
    QPixmap thumbnail(const QString &path, const QString &uid, qreal devicePixelRatio) const;

    // Cells painted with their poster since the last call (tests).
    int takePaintedPosterCount() const;

protected:
    // Drawn over a cell whose picture is shown (`cell` the cell frame, `image` the picture's):
    // here the corner mark.
    virtual void paintForeground(QPainter *painter, const QRVMovieItem *item, const QRectF &cell,
                                 const QRectF &image) const;
    // The 16-point triangle in the picture's top-right corner; an invalid colour draws nothing.
    static void paintCornerMark(QPainter *painter, const QRectF &image, const QColor &color);

private:
    QSizeF m_cellSize{140, 200};
    QSizeF m_spacing{5, 20};
    int m_styleMask = QRVCellTitled;
    mutable int m_paintedPosters = 0;
};

// The browser's look and the layers it shows besides the cells.
namespace QRVBrowserViewHelper {
QColor backgroundColor();
QColor selectionColor();
QColor placeholderColor();
QColor titleColor();
QColor highlightedTitleColor();
QColor subtitleColor();
// The text shown over an empty catalog.
QString noDataText();
// Grey that reads on the background (contrast above 4.5:1).
QColor noDataColor();
// Height of the group header above the cells.
constexpr int GroupHeaderHeight = 22;
// The group header: a strip of the browser's background `frame.width()` wide holding the 14 x 14
// gear (a child named "gear") 9 left of its right edge and 10 below its top. The gear may reach
// below the strip, so the widget is as tall as both and paints only the strip.
QWidget *getGearLayer(QWidget *parent, const QRect &frame);
// The gear image at 95 % opacity for a device pixel ratio; a style icon when the image is missing.
QPixmap gearImage(qreal devicePixelRatio);
} // namespace QRVBrowserViewHelper
