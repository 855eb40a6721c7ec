/*
 * Draws the episode grid in groups and handles its layout, hit testing, keyboard movement and
 * selection. New groups or a new header height start a layout pass that turns the groups into
 * blocks in content coordinates, ordered by row and by y. Painting, hit tests, scrolling and
 * selection read those blocks and use the scroll bar values to convert between content and
 * viewport coordinates, so the blocks must be laid again before use when items, groups or cell
 * size change. The cell class adds the corner mark and the number badge.
 */
#include "views/tvshows/QRVShowBrowserView.h"

#include "core/Movie.h"
#include "core/QRVCommonState.h"
#include "core/Season.h"
#include "core/Show.h"
#include "desktop/ShownText.h"
#include "platform/UserDefaults.h"
#include "views/movies/QRVMovieItem.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

// ---- Cell ----

QRectF QRVShowBrowserViewCell::badgeFrame(const QRectF &image)
{
    // The offsets leave a gap of 7 at the right and at the top: in an image from x 0 to 100 the
    // badge runs from 68 to 93.
    return QRectF(image.right() - 32, image.top() + 7, 25, 20);
}

QColor QRVShowBrowserViewCell::markColor(const Movie *episode)
{
    if (!episode)
        return QColor();
    const std::optional<double> progress = episode->trakt_progress();
    // Missing progress and a progress of 0 are different cases: the first passes a null pointer
    // below, the second a pointer to 0.
    const double v = progress.value_or(0);
    return cornerMarkColor(episode->trakt_listed_at().isValid(), progress ? &v : nullptr);
}

void QRVShowBrowserViewCell::paintForeground(QPainter *p, const QRVMovieItem *item, const QRectF &,
                                             const QRectF &image) const
{
    const Movie *episode = item->movie();
    if (!episode)
        return;
    if (UserDefaults::standard()->boolForKey(QStringLiteral("showUnwatchedMark")))
        paintCornerMark(p, image, markColor(episode));
    if (QRVCommon::State::showEpisodeNumber()) {
        const QRectF badge = badgeFrame(image);
        p->setPen(QPen(Qt::darkGray, 1));
        p->setBrush(QColor::fromRgbF(32 / 255.0f, 31 / 255.0f, 32 / 255.0f, 0.8f));
        p->drawRoundedRect(badge, 10, 10);
        QFont f = p->font();
        f.setPixelSize(14);
        p->setFont(f);
        p->setPen(QColor::fromRgbF(0.8f, 0.8f, 0.8f));
        p->drawText(badge, Qt::AlignCenter, QString::number(episode->episode_number().value_or(0)));
    }
}

// ---- View ----

namespace {

constexpr qreal kHeaderFontPixels = 19;
const QChar kArrow(0x25B8);

} // namespace

QRVShowBrowserView::QRVShowBrowserView(QWidget *parent)
    : QRVMovieBrowserView(new QRVShowBrowserViewCell, parent)
{
    setObjectName(QStringLiteral("showBrowserView"));
}

QRVShowBrowserView::~QRVShowBrowserView() = default;

QRVShowBrowserViewCell *QRVShowBrowserView::showCell() const
{
    return static_cast<QRVShowBrowserViewCell *>(cell());
}

void QRVShowBrowserView::setGroups(const QList<QRVShowBrowserGroup> &groups)
{
    m_groups = groups;
    doItemsLayout();
}

void QRVShowBrowserView::setHeaderHeight(int height)
{
    if (height == m_headerHeight)
        return;
    m_headerHeight = height;
    doItemsLayout();
}

// The watchlist flag is tested first, so a season set on such a group is ignored, and only then is
// the count used. For a season, the lead is the show title, or empty without a show, and the rest
// is the season's own title or a made-up one such as "Season 3"; a missing number gives "Season
// 0".
QRVShowBrowserView::HeaderText QRVShowBrowserView::headerText(const QRVShowBrowserGroup &group,
                                                              int arrangedCount)
{
    if (group.watchlist)
        return {QStringLiteral("Watchlist"), QStringLiteral("%1 episode%2")
                                                 .arg(arrangedCount)
                                                 .arg(arrangedCount > 1 ? QStringLiteral("s") : QString())};
    const Season *s = group.season;
    if (!s)
        return {QStringLiteral("No Selection"), QString()};
    QString title = s->title();
    if (title.isEmpty())
        title = QStringLiteral("Season %1").arg(s->number().value_or(0));
    const Show *show = s->season_show();
    return {show ? show->title() : QString(), title};
}

// Counts the whole cells that fit the viewport, at least one so that the divisions by the column
// count stay valid: a width of 500 with cells of 160 gives 3, and 20 stay empty at the right.
int QRVShowBrowserView::columns() const
{
    const int w = cell()->itemSize().width();
    return std::max(1, w > 0 ? viewport()->width() / w : 1);
}

// Walks the groups with a running row and a running y. With 10 items, 4 columns, cells 100 high,
// headers of 40 and groups of 6 and 9, the first group has its items at 40 in 2 lines; the second
// starts at 240, is cut to 4 items, has them at 280, and the content ends at 380.
void QRVShowBrowserView::layoutGroups()
{
    m_laid.clear();
    const int count = model() ? model()->rowCount(rootIndex()) : 0;
    m_columns = columns();
    const int itemHeight = cell()->itemSize().height();
    int y = 0;
    int next = 0;
    auto add = [&](int start, int length, bool header, const QRVShowBrowserGroup &group) {
        Laid l;
        l.start = start;
        l.length = length;
        l.header = header;
        l.group = group;
        l.top = y;
        y += header ? m_headerHeight : 0;
        l.itemsTop = y;
        l.rows = (length + m_columns - 1) / m_columns;
        y += l.rows * itemHeight;
        m_laid.push_back(l);
    };
    for (const QRVShowBrowserGroup &g : std::as_const(m_groups)) {
        // Groups follow one another: a range that starts elsewhere or reaches past the items is
        // clamped to what is left.
        const int length = std::clamp(g.length, 0, count - next);
        // An empty season group gets no header, while an empty watchlist group keeps its band.
        if (length == 0 && !g.watchlist)
            continue;
        add(next, length, true, g);
        next += length;
    }
    if (next < count)
        add(next, count - next, false, QRVShowBrowserGroup());
    m_contentHeight = y;
}

void QRVShowBrowserView::doItemsLayout()
{
    // The base call updates the scroll bar ranges, which need the new content height, so the
    // blocks are laid first.
    layoutGroups();
    QAbstractItemView::doItemsLayout();
}

int QRVShowBrowserView::laidIndexOfRow(int row) const
{
    // Finds the last block that starts at or before the row. An empty watchlist block can share
    // its start with the block after it; taking the last one picks the block that holds the items.
    auto it =
        std::upper_bound(m_laid.begin(), m_laid.end(), row, [](int r, const Laid &l) { return r < l.start; });
    if (it == m_laid.begin())
        return -1;
    const int i = int(std::distance(m_laid.begin(), it)) - 1;
    const Laid &l = m_laid[size_t(i)];
    return row < l.start + l.length ? i : -1;
}

QRect QRVShowBrowserView::contentRect(int row) const
{
    const int i = laidIndexOfRow(row);
    if (i < 0)
        return QRect();
    const Laid &l = m_laid[size_t(i)];
    const QSize s = cell()->itemSize();
    // With 4 columns and a block starting at row 6, row 11 gives k = 5: second column, second line
    // of the block.
    const int k = row - l.start;
    return QRect((k % m_columns) * s.width(), l.itemsTop + (k / m_columns) * s.height(), s.width(),
                 s.height());
}

QRect QRVShowBrowserView::visualRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != model())
        return QRect();
    const QRect r = contentRect(index.row());
    return r.isNull() ? r : r.translated(-horizontalOffset(), -verticalOffset());
}

QRect QRVShowBrowserView::headerRect(int i) const
{
    int n = 0;
    for (const Laid &l : m_laid) {
        if (!l.header)
            continue;
        if (n++ == i)
            return QRect(0, l.top - verticalOffset(), viewport()->width(), m_headerHeight);
    }
    return QRect();
}

QModelIndex QRVShowBrowserView::indexAt(const QPoint &point) const
{
    if (!model())
        return QModelIndex();
    const QPoint p = point + QPoint(horizontalOffset(), verticalOffset());
    const QSize s = cell()->itemSize();
    if (p.x() < 0 || p.y() < 0 || s.width() <= 0 || s.height() <= 0)
        return QModelIndex();
    // The blocks are ordered by top, so the only candidate is the one before the first block that
    // starts below the point.
    auto it =
        std::upper_bound(m_laid.begin(), m_laid.end(), p.y(), [](int y, const Laid &l) { return y < l.top; });
    if (it == m_laid.begin())
        return QModelIndex();
    const Laid &l = *(it - 1);
    if (p.y() < l.itemsTop)
        return QModelIndex(); // the header
    const int col = p.x() / s.width();
    // The strip to the right of the last column holds no cell; without this test a point there
    // would count as the first cell of the next line.
    if (col >= m_columns)
        return QModelIndex();
    const int k = ((p.y() - l.itemsTop) / s.height()) * m_columns + col;
    // Free places after a short last line, and points below the last block, end here.
    if (k >= l.length)
        return QModelIndex();
    return model()->index(l.start + k, 0, rootIndex());
}

void QRVShowBrowserView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    const QRect r = contentRect(index.row());
    if (r.isNull())
        return;
    QScrollBar *bar = verticalScrollBar();
    const int top = bar->value();
    const int height = viewport()->height();
    // The group's header stays in view above the first row.
    const int i = laidIndexOfRow(index.row());
    const int wantedTop =
        (i >= 0 && index.row() - m_laid[size_t(i)].start < m_columns) ? m_laid[size_t(i)].top : r.top();
    if (hint == PositionAtTop || (hint == EnsureVisible && wantedTop < top))
        bar->setValue(wantedTop);
    else if (hint == PositionAtBottom || (hint == EnsureVisible && r.bottom() > top + height))
        bar->setValue(r.bottom() - height + 1);
    else if (hint == PositionAtCenter)
        bar->setValue(r.center().y() - height / 2);
}

int QRVShowBrowserView::horizontalOffset() const
{
    return horizontalScrollBar()->value();
}

int QRVShowBrowserView::verticalOffset() const
{
    return verticalScrollBar()->value();
}

bool QRVShowBrowserView::isIndexHidden(const QModelIndex &) const
{
    return false;
}

void QRVShowBrowserView::updateGeometries()
{
    const int height = viewport()->height();
    verticalScrollBar()->setSingleStep(std::max(1, cell()->itemSize().height() / 4));
    verticalScrollBar()->setPageStep(height);
    verticalScrollBar()->setRange(0, std::max(0, m_contentHeight - height));
    horizontalScrollBar()->setRange(0, 0);
    QAbstractItemView::updateGeometries();
}

// Cell and header positions are worked out from the scroll bar values at paint time, so a scroll
// needs no more than a repaint.
void QRVShowBrowserView::scrollContentsBy(int, int)
{
    viewport()->update();
}

// Left and right step through the model's rows across groups and stop at the first and last item.
// Page moves go by columns times the full lines that fit: 4 columns, a viewport of 500 and cells
// of 120 move 16 rows, without regard to headers or short lines.
QModelIndex QRVShowBrowserView::moveCursor(CursorAction action, Qt::KeyboardModifiers)
{
    const int count = model() ? model()->rowCount(rootIndex()) : 0;
    if (count == 0)
        return QModelIndex();
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return model()->index(0, 0, rootIndex());
    const int row = current.row();
    auto at = [&](int r) { return model()->index(std::clamp(r, 0, count - 1), 0, rootIndex()); };
    // Up and down go to the cell above or below, across group headers.
    auto vertical = [&](int direction) {
        const QRect r = contentRect(row);
        const int y = direction > 0 ? r.bottom() + 1 : r.top() - 1;
        const int step = cell()->itemSize().height();
        // The probe lands half a cell beyond the edge. Going down with cells of 60 and a header of
        // 50, that is 30 into the header, so the next try moves 50 further and hits the line
        // behind it.
        QPoint probe(r.center().x(), direction > 0 ? y + step / 2 : y - step / 2);
        for (int tries = 0; tries < 4; ++tries) {
            const QModelIndex idx = indexAt(probe - QPoint(horizontalOffset(), verticalOffset()));
            if (idx.isValid())
                return idx;
            // A short last row or a header in between: the nearest cell of that row, or go on.
            const QModelIndex left = indexAt(QPoint(0, probe.y() - verticalOffset()));
            if (left.isValid()) {
                int r2 = left.row();
                // Walks to the last cell on the same line, so moving down from the fourth column
                // into a line of 2 cells ends on the second.
                while (r2 + 1 < count && contentRect(r2 + 1).top() == contentRect(left.row()).top())
                    ++r2;
                return at(r2);
            }
            probe.ry() += direction * std::max(1, m_headerHeight);
        }
        // Four tries without a hit, as above the first line or below the last, keep the current
        // cell.
        return current;
    };
    switch (action) {
    case MoveLeft:
    case MovePrevious:
        return at(row - 1);
    case MoveRight:
    case MoveNext:
        return at(row + 1);
    case MoveUp:
        return vertical(-1);
    case MoveDown:
        return vertical(1);
    case MoveHome:
        return at(0);
    case MoveEnd:
        return at(count - 1);
    case MovePageUp:
        return at(row -
                  m_columns * std::max(1, viewport()->height() / std::max(1, cell()->itemSize().height())));
    case MovePageDown:
        return at(row +
                  m_columns * std::max(1, viewport()->height() / std::max(1, cell()->itemSize().height())));
    }
    return current;
}

void QRVShowBrowserView::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags flags)
{
    if (!model() || !selectionModel())
        return;
    const QRect area = rect.normalized().translated(horizontalOffset(), verticalOffset());
    const QSize s = cell()->itemSize();
    QItemSelection selection;
    for (const Laid &l : m_laid) {
        if (l.rows == 0 || l.itemsTop + l.rows * s.height() <= area.top() || l.itemsTop > area.bottom())
            continue;
        for (int k = 0; k < l.length; ++k) {
            const QRect r = contentRect(l.start + k);
            if (r.intersects(area)) {
                const QModelIndex idx = model()->index(l.start + k, 0, rootIndex());
                selection.select(idx, idx);
            }
        }
    }
    // An empty selection is passed on too, so flags that clear still take effect when the
    // rectangle touches no cell.
    selectionModel()->select(selection, flags);
}

QRegion QRVShowBrowserView::visualRegionForSelection(const QItemSelection &selection) const
{
    // The whole viewport stands in for the exact cells, so a change of selection can repaint all
    // of it.
    return selection.isEmpty() ? QRegion() : QRegion(viewport()->rect());
}

void QRVShowBrowserView::paintHeader(QPainter *p, const QRect &rect, const QRVShowBrowserGroup &group) const
{
    p->save();
    // A translucent dark band with a light hairline above a black one at its top.
    p->fillRect(QRect(rect.x(), rect.y(), rect.width(), rect.height() - 5),
                QColor::fromRgbF(0.25f, 0.25f, 0.25f, 0.6f));
    p->setPen(QPen(Qt::lightGray, 0));
    p->drawLine(rect.topLeft(), rect.topRight());
    const HeaderText t = headerText(group, model() ? model()->rowCount(rootIndex()) : 0);
    QFont f = font();
    f.setPixelSize(int(kHeaderFontPixels));
    p->setFont(f);
    const QRect textRect(rect.x() + 10, rect.bottom() - 35 - 2, rect.width() - 20, 35);
    const QFontMetrics fm(f);
    int x = textRect.x();
    // Draws one piece at x and moves x past it, so the order of the calls below is the order on
    // screen. Each piece is elided to the width that is left, and a piece without room is dropped.
    auto draw = [&](const QString &text, const QColor &color) {
        if (text.isEmpty() || x >= textRect.right())
            return;
        const QString shown = ShownText::elided(fm, text, Qt::ElideRight, textRect.right() - x);
        // A soft shadow under the text.
        p->setPen(QColor(0, 0, 0, 128));
        p->drawText(QRect(x + 1, textRect.y() + 1, textRect.right() - x, textRect.height()),
                    Qt::AlignLeft | Qt::AlignVCenter, shown);
        p->setPen(color);
        p->drawText(QRect(x, textRect.y(), textRect.right() - x, textRect.height()),
                    Qt::AlignLeft | Qt::AlignVCenter, shown);
        x += fm.horizontalAdvance(shown);
    };
    draw(t.lead, Qt::white);
    if (!t.rest.isEmpty()) {
        draw(QStringLiteral(" ") + kArrow, Qt::darkGray);
        draw(QStringLiteral(" ") + t.rest, Qt::lightGray);
    }
    p->restore();
}

void QRVShowBrowserView::paintEvent(QPaintEvent *event)
{
    QPainter p(viewport());
    if (!model())
        return;
    const QRect area = event->rect();
    const int dy = verticalOffset();
    const QSize s = cell()->itemSize();
    const QModelIndex current = currentIndex();
    for (const Laid &l : m_laid) {
        const int bottom = l.itemsTop + l.rows * s.height() - dy;
        if (bottom < area.top())
            continue;
        // Blocks are in ascending y, so nothing after this one can be visible.
        if (l.top - dy > area.bottom())
            break;
        if (l.header) {
            const QRect hr(0, l.top - dy, viewport()->width(), m_headerHeight);
            if (hr.intersects(area))
                paintHeader(&p, hr, l.group);
        }
        if (s.height() <= 0)
            continue;
        const int firstRow = std::max(0, (area.top() + dy - l.itemsTop) / s.height());
        const int lastRow = std::min(l.rows - 1, (area.bottom() + dy - l.itemsTop) / s.height());
        for (int r = firstRow; r <= lastRow; ++r) {
            for (int c = 0; c < m_columns; ++c) {
                const int k = r * m_columns + c;
                if (k >= l.length)
                    break;
                const QModelIndex idx = model()->index(l.start + k, 0, rootIndex());
                QStyleOptionViewItem option;
                initViewItemOption(&option);
                option.rect = visualRect(idx);
                if (!option.rect.intersects(area))
                    continue;
                if (selectionModel() && selectionModel()->isSelected(idx))
                    option.state |= QStyle::State_Selected;
                if (idx == current && hasFocus())
                    option.state |= QStyle::State_HasFocus;
                itemDelegate()->paint(&p, option, idx);
            }
        }
    }
}
