/*
 * Shows a set of movies and seasons, usually those of one person, as a list of painted cards, and
 * turns clicks, keys and menus on them into actions. The entries come through setPerson() or
 * setEntries(), are sorted and go into the model. The model holds plain entries; itemAt() makes
 * the card object of a row when first needed and keeps it in m_items by row number, so whatever
 * changes the rows must clear that map. Painting and hit testing both take their rectangles from
 * layoutFor(). The highlighted row is kept apart from the list's selection and can be dropped
 * while the selection stays.
 */
#include "views/people/QRVGenericCollectionController.h"

#include "core/CatalogFollower.h"
#include "core/Movie.h"
#include "core/Person.h"
#include "core/Season.h"
#include "desktop/ShownText.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "scanning/PosterDownloads.h"
#include "store/Context.h"
#include "views/controls/QRVPosterQueue.h"
#include "views/people/QRVGenericCollectionItems.h"
#include "views/people/QRVGenericListPane.h"
#include "views/people/QRVGenericSettingsController.h"
#include "views/people/QRVGenericViewDelegate.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QVBoxLayout>

// ---- Model ----

void QRVGenericCollectionModel::setItems(const QList<QRVGenericItem> &items)
{
    // The reset makes the list forget selection and current row, and does so without
    // selectionChanged; callers therefore reset m_highlighted on their own.
    beginResetModel();
    m_items = items;
    endResetModel();
}

int QRVGenericCollectionModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant QRVGenericCollectionModel::data(const QModelIndex &index, int role) const
{
    // The row is checked against the current list too, since an index kept from before a reset may
    // point past its end.
    if (!index.isValid() || index.model() != this || index.row() >= m_items.size() || index.column() != 0)
        return QVariant();
    // The cards are painted from itemAt(), not from here; the title serves keyboard search and
    // screen readers.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return m_items.at(index.row()).title;
    return QVariant();
}

void QRVGenericCollectionModel::rowChanged(int row)
{
    // The range check lets callers pass -1 for "no row", as selectItem() does when nothing was
    // highlighted before.
    if (row >= 0 && row < m_items.size())
        emit dataChanged(index(row), index(row));
}

// ---- Drawing of the items ----

QStringList QRVGenericCollectionController::summaryLines(const QString &text, const QFont &font,
                                                         const QSize &box)
{
    const QFontMetrics fm(font);
    // Whole lines only: a box 100 high with a line spacing of 16 gives 6. A box without width
    // gives 0, so no line is laid out.
    const int fitting = box.width() > 0 ? box.height() / fm.lineSpacing() : 0;
    // Only the head that the fitting lines can show is laid out.
    QString flat = ShownText::head(text, fitting * ShownText::lineCapacity(fm, box.width()));
    // Line breaks become spaces, so paragraphs run on and the wrapping alone decides where a line
    // ends.
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QTextLayout layout(flat, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid() && lines.size() < fitting;
         line = layout.createLine()) {
        // The width has to be set before textLength() is read, because it determines how much text
        // the line takes.
        line.setLineWidth(box.width());
        // True for the last fitting line when text remains after it. With 3 fitting lines the
        // third gets everything from its start to the end of the text, and elidedText() cuts that
        // to the width with an ellipsis.
        const bool last = lines.size() + 1 == fitting && line.textStart() + line.textLength() < flat.size();
        lines << (last ? fm.elidedText(flat.mid(line.textStart()), Qt::ElideRight, box.width())
                       : flat.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

namespace {

// Where the parts of one item sit inside its rectangle.
struct ItemLayout {
    // On a small card column and director stay empty rectangles and cast an empty list, so no
    // click can hit them.
    QRect poster, play, text, column, director;
    QList<QRect> cast;
};

// Works out the card's rectangles from its size alone, so paint() and clicked() agree as long as
// both pass the same rectangle and font metrics. For a card at 0,0 of 800 by 212 the height inside
// the margins is 180, the poster is 120 by 180 at 16,16, and the text starts at x 155.
ItemLayout layoutFor(const QRect &r, const QRVGenericCollectionMovieItem *item, const QFontMetrics &fm)
{
    ItemLayout l;
    const int ph = r.height() - 32;
    l.poster = QRect(r.left() + 16, r.top() + 16, ph * 2 / 3, ph);
    l.play = QRect(0, 0, 44, 44);
    l.play.moveCenter(l.poster.center());
    const int x = l.poster.right() + 20;
    const int free = r.right() - 16 - x;
    const bool large = item && item->isLarge();
    // Continuing that card, 628 pixels are free. A small one gives them all to the text; a large
    // one gives it 628 * 3 / 5 - 10 = 366, and the column gets 243 from x 540 on.
    l.text = QRect(x, r.top() + 16, large ? free * 3 / 5 - 10 : free, ph);
    if (large) {
        l.column = QRect(l.text.right() + 20, r.top() + 16, r.right() - 16 - l.text.right() - 20, ph);
        // The same line height and order of rows as in paint(); changing one without the other
        // would move the links away from their names. With a line of 20 and a column top of 16,
        // the director is at 76 and the first cast name at 116.
        const int line = fm.height() + 4;
        // Genre label and value, director label and button, cast label and five buttons.
        int y = l.column.top() + 2 * line;
        y += line;
        l.director = QRect(l.column.left(), y, l.column.width(), line);
        y += 2 * line;
        for (int i = 0; i < item->cast().size(); ++i)
            l.cast << QRect(l.column.left(), y + i * line, l.column.width(), line);
    }
    return l;
}

class ItemDelegate : public QStyledItemDelegate {
public:
    // The controller is the parent because a view doesn't take ownership of its delegate.
    explicit ItemDelegate(QRVGenericCollectionController *controller)
        : QStyledItemDelegate(controller), m_controller(controller)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        const QListView *v = m_controller->collectionView();
        // Follows the viewport but never falls below 200: a viewport of 800 gives 760, one of 180
        // gives 200. The list uses uniform item sizes, so one answer stands for all rows.
        return QSize(qMax(200, v->viewport()->width() - 40), QRVGenericCollectionController::ItemHeight);
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Creates the card on its first painting, so rows that were never needed have none.
        QRVGenericCollectionMovieItem *item = m_controller->itemAt(index.row());
        if (!item)
            return;
        // Pairs with restore() at the end; the painter is shared by all rows, so fonts, pens and
        // brushes set here must not leak into the next one. The return above comes before it and
        // needs no restore.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setRenderHint(QPainter::SmoothPixmapTransform);
        const QRect r = option.rect;
        // This is not the selection: Left drops the highlight while the row stays selected, so the
        // two are drawn separately.
        if (index.row() == m_controller->highlightedRow()) {
            QPainterPath path;
            path.addRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
            p->fillPath(path, QColor(22, 21, 22, 102));
        }
        const QPalette &pal = option.palette;
        QFont font = option.font;
        const QFontMetrics fm(font);
        const ItemLayout l = layoutFor(r, item, fm);

        // Poster, high-definition badge and play button.
        const QImage poster = item->poster();
        if (poster.isNull()) {
            p->fillRect(l.poster, pal.color(QPalette::Mid));
        } else {
            // Fits the image without distortion: a square poster in a 120 by 180 frame becomes 120
            // by 120 and is centred, leaving 30 free above and below.
            const QSize s = poster.size().scaled(l.poster.size(), Qt::KeepAspectRatio);
            QRect target(QPoint(0, 0), s);
            target.moveCenter(l.poster.center());
            p->drawImage(target, poster);
        }
        if (item->hd()) {
            QFont small = font;
            small.setPointSizeF(font.pointSizeF() * 0.8);
            small.setBold(true);
            p->setFont(small);
            const QRect badge(l.poster.right() - 34, l.poster.bottom() - 22, 28, 16);
            p->setPen(Qt::NoPen);
            p->setBrush(QColor(0, 0, 0, 170));
            p->drawRoundedRect(badge, 3, 3);
            p->setPen(Qt::white);
            p->drawText(badge, Qt::AlignCenter, QStringLiteral("HD"));
        }
        // The same condition guards the click in clicked(), so the button reacts exactly where it
        // is drawn.
        if (item->actionMovie()) {
            p->setPen(Qt::NoPen);
            p->setBrush(QColor(0, 0, 0, 120));
            p->drawEllipse(l.play);
            p->setBrush(QColor(255, 255, 255, 230));
            QPolygonF triangle;
            const QPointF c = l.play.center();
            // The tip lies farther from the centre than the base, which balances the shape: the
            // corners average (-7 - 7 + 12) / 3, about -0.7, so it looks centred in the circle.
            triangle << c + QPointF(-7, -11) << c + QPointF(-7, 11) << c + QPointF(12, 0);
            p->drawPolygon(triangle);
        }

        // Title, year and rating, summary.
        // On the selection every text takes the selection's text colour.
        const bool selected = option.state & QStyle::State_Selected;
        const QColor text = pal.color(selected ? QPalette::HighlightedText : QPalette::Text);
        const QColor grey = selected ? text : QColor(142, 142, 147);
        QFont titleFont = font;
        titleFont.setPointSizeF(font.pointSizeF() * 1.35);
        titleFont.setBold(true);
        p->setFont(titleFont);
        const QFontMetrics tfm(titleFont);
        QRect line(l.text.left(), l.text.top(), l.text.width(), tfm.height());
        if (item->isSeason()) {
            // The " ▸" after the show's name is grey.
            const QString all = ShownText::elided(tfm, item->title(), Qt::ElideRight, line.width());
            const int arrow = all.indexOf(QStringLiteral(" \u25B8"));
            if (arrow >= 0) {
                // For "Show ▸ Season 2" the index is 4: head "Show", mark " ▸" with its leading
                // space, tail " Season 2". Each part starts where the measured width of the one
                // before ends.
                const QString head = all.left(arrow), mark = all.mid(arrow, 2), tail = all.mid(arrow + 2);
                int x = line.left();
                p->setPen(text);
                p->drawText(QRect(x, line.top(), line.width(), line.height()), Qt::AlignLeft, head);
                x += tfm.horizontalAdvance(head);
                p->setPen(grey);
                p->drawText(QRect(x, line.top(), line.width(), line.height()), Qt::AlignLeft, mark);
                x += tfm.horizontalAdvance(mark);
                p->setPen(text);
                p->drawText(QRect(x, line.top(), line.right() - x, line.height()), Qt::AlignLeft, tail);
            } else {
                p->setPen(text);
                p->drawText(line, Qt::AlignLeft, all);
            }
        } else {
            p->setPen(text);
            p->drawText(line, Qt::AlignLeft,
                        ShownText::elided(tfm, item->title(), Qt::ElideRight, line.width()));
        }
        line.translate(0, tfm.height() + 6);
        p->setFont(font);
        line.setHeight(fm.height());
        // Moves right past each part drawn, so without a year the rating starts at the left edge.
        int x = line.left();
        if (!item->year().isEmpty()) {
            p->setPen(grey);
            p->drawText(QRect(x, line.top(), line.width(), line.height()), Qt::AlignLeft, item->year());
            x += fm.horizontalAdvance(item->year()) + 16;
        }
        const bool hasRating = !item->ratingText().isEmpty();
        if (hasRating) {
            p->setPen(text);
            p->drawText(QRect(x, line.top(), line.width(), line.height()), Qt::AlignLeft, item->ratingText());
            x += fm.horizontalAdvance(item->ratingText());
            QFont tiny = font;
            // A fixed small size, set at the bottom of the line right after the rating; the card's
            // font is put back at once for the summary.
            tiny.setPointSizeF(8);
            p->setFont(tiny);
            p->setPen(grey);
            p->drawText(QRect(x, line.top(), 40, line.height()), Qt::AlignLeft | Qt::AlignBottom,
                        QStringLiteral("/10"));
            p->setFont(font);
        }
        // Moved down even when year and rating are both missing, so the summary starts at the same
        // height on every card.
        line.translate(0, fm.height() + 10);
        const QRect summary(l.text.left(), line.top(), l.text.width(), l.text.bottom() - line.top());
        p->setPen(text);
        // Gets the font set on the painter, so the lines were measured as they are drawn. The step
        // between them is the same line spacing that decided how many fit.
        const QStringList lines =
            QRVGenericCollectionController::summaryLines(item->summary(), font, summary.size());
        for (int i = 0; i < lines.size(); ++i)
            p->drawText(QRect(summary.left(), summary.top() + i * fm.lineSpacing(), summary.width(),
                              fm.lineSpacing()),
                        Qt::AlignLeft | Qt::AlignTop, lines.at(i));

        // Large items: genre, director and cast.
        if (item->isLarge()) {
            const int lh = fm.height() + 4;
            QRect c(l.column.left(), l.column.top(), l.column.width(), lh);
            // Both helpers draw one row and move down by one, so the order of the calls below
            // fixes the positions that layoutFor() repeats for the clicks.
            auto label = [&](const QString &t) {
                p->setPen(grey);
                p->drawText(c, Qt::AlignLeft | Qt::AlignVCenter, t);
                c.translate(0, lh);
            };
            auto value = [&](const QString &t, const QColor &colour) {
                p->setPen(colour);
                p->drawText(c, Qt::AlignLeft | Qt::AlignVCenter,
                            ShownText::elided(fm, t, Qt::ElideRight, c.width()));
                c.translate(0, lh);
            };
            const QColor link = selected ? text : pal.color(QPalette::Link);
            label(QStringLiteral("Genre"));
            value(item->genre(), text);
            label(QStringLiteral("Director"));
            // A missing director is shown in the plain colour, because clicked() ignores the row
            // when the name is empty; the link colour marks what can be clicked.
            value(item->director().name.isEmpty() ? QStringLiteral("Unknown") : item->director().name,
                  item->director().name.isEmpty() ? text : link);
            label(QStringLiteral("Cast"));
            // Without separate people the actors text fills one row instead. It gets no rectangle
            // in layoutFor(), so it isn't clickable.
            if (item->cast().isEmpty())
                value(item->actors(), text);
            for (const auto &person : item->cast())
                value(person.name, link);
        }
        p->restore();
    }

private:
    QRVGenericCollectionController *m_controller;
};

} // namespace

// ---- Controller ----

QRVGenericCollectionController::QRVGenericCollectionController(store::Context *context,
                                                               QRVGenericViewDelegate *delegate,
                                                               QObject *parent)
    : QObject(parent), m_context(context), m_delegate(delegate),
      m_queue(std::make_unique<QRVPosterQueue>(MaxConcurrentDownloads))
{
    // Made without a parent so that its user can place it in a window. That window may then delete
    // it before the controller goes, which is why m_view is tested before use in many places.
    m_view = new QWidget;
    m_view->setObjectName(QStringLiteral("QRVGenericCollectionController"));
    m_view->setMinimumWidth(300);
    auto *layout = new QVBoxLayout(m_view);
    layout->setContentsMargins(0, 0, 0, 0);
    m_collectionView = new QListView(m_view);
    m_collectionView->setObjectName(QStringLiteral("collectionView"));
    m_collectionView->setFrameShape(QFrame::NoFrame);
    m_collectionView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_collectionView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_collectionView->setSpacing(10);
    // Lets the list ask for one size instead of one per row; it holds because sizeHint() ignores
    // the index.
    m_collectionView->setUniformItemSizes(true);
    m_collectionView->setMouseTracking(true);
    m_collectionView->setContextMenuPolicy(Qt::DefaultContextMenu);
    m_model = new QRVGenericCollectionModel(this);
    m_collectionView->setModel(m_model);
    m_collectionView->setItemDelegate(new ItemDelegate(this));
    layout->addWidget(m_collectionView);
    // The viewport is kept from here on: the filter compares with it and calls nothing on a list
    // that is being destroyed.
    m_collectionViewport = m_collectionView->viewport();
    m_collectionView->installEventFilter(this);
    m_collectionViewport->installEventFilter(this);
    // Connected after setModel(), which gives the list a new selection model. The old row is
    // handled first, and with single selection the first index of each set is enough.
    connect(m_collectionView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection &selected, const QItemSelection &deselected) {
                if (!deselected.indexes().isEmpty())
                    deselectItem(deselected.indexes().first().row());
                if (!selected.indexes().isEmpty())
                    selectItem(selected.indexes().first().row());
            });
    connect(PosterDownloads::shared(), &PosterDownloads::posterStored, this, [this] { refreshPosters(); });
}

QRVGenericCollectionController::~QRVGenericCollectionController()
{
    // First of all, so that no poster arriving during the teardown reaches refreshPosters().
    disconnect(PosterDownloads::shared(), nullptr, this, nullptr);
    m_queue->cancelAllOperations();
    delete m_settings.data();
    // If the view is already gone, the list and its viewport went with it and their pointers must
    // not be touched. Otherwise the filters come off before the delete, as the dying widgets still
    // send events that would reach this object.
    if (m_view) {
        m_collectionView->removeEventFilter(this);
        m_collectionViewport->removeEventFilter(this);
    }
    delete m_view.data();
}

QWidget *QRVGenericCollectionController::view() const
{
    return m_view.data();
}

QString QRVGenericCollectionController::entity() const
{
    return m_delegate ? m_delegate->entity() : QString();
}

QStringList QRVGenericCollectionController::filterItems() const
{
    return m_delegate ? m_delegate->filterItems(m_context) : QStringList();
}

Person *QRVGenericCollectionController::person() const
{
    return m_person;
}

void QRVGenericCollectionController::setPerson(Person *person)
{
    m_person = person;
    // A null person or a missing delegate empties the list rather than leaving the previous
    // person's titles in it.
    setEntries(m_delegate && person ? m_delegate->getItems(person) : QList<QRVGenericItem>());
}

void QRVGenericCollectionController::setEntries(const QList<QRVGenericItem> &items)
{
    // Reset before the selection is cleared, so the deselectItem() this triggers only repaints the
    // row.
    m_highlighted = -1;
    m_collectionView->selectionModel()->clearSelection();
    m_collectionView->selectionModel()->clearCurrentIndex();
    QList<QRVGenericItem> sorted = items;
    // The first entries go in unsorted, and updateSorting() then reads the stored order and sorts
    // them in the model. Later calls reuse the field and direction it kept; a changed setting
    // takes effect through another updateSorting().
    if (!m_sorted) {
        m_model->setItems(sorted);
        updateSorting();
    } else {
        QRVGenericItem::sort(sorted, m_sortField, m_descending);
        // The cards are filed by row number, so the old ones would otherwise appear under the new
        // entries.
        m_items.clear();
        m_model->setItems(sorted);
    }
    m_collectionView->verticalScrollBar()->setValue(0);
    emit entriesChanged();
}

void QRVGenericCollectionController::updateSorting()
{
    const QString e = entity().toLower();
    auto *d = UserDefaults::standard();
    // The keys start with the lower-case entity, so each kind of list keeps its own order: an
    // entity "Person" would read "personMoviesSorting" and "personMoviesSortingDirection".
    m_sortField = QRVGenericItem::sortFieldFor(d->integerForKey(e + QStringLiteral("MoviesSorting")));
    m_descending = d->boolForKey(e + QStringLiteral("MoviesSortingDirection"));
    m_sorted = true;
    QList<QRVGenericItem> items = m_model->items();
    QRVGenericItem::sort(items, m_sortField, m_descending);
    // The model reset below clears the selection without a signal, so deselectItem() won't run and
    // the highlight would stay on a row number that now belongs to another title.
    m_highlighted = -1;
    m_items.clear();
    m_model->setItems(items);
}

bool QRVGenericCollectionController::usesLargeItems() const
{
    // Strictly wider than the limit; at exactly LargeItemWidth the cards are still small.
    return m_view && m_view->width() > LargeItemWidth;
}

// Returns the card of a row, made on first use, or null for a row out of range, including -1. The
// card belongs to m_items, so the pointer holds only until the map is next cleared; don't keep it
// across a sort, a reload or a resize.
QRVGenericCollectionMovieItem *QRVGenericCollectionController::itemAt(int row)
{
    const QList<QRVGenericItem> &items = m_model->items();
    if (row < 0 || row >= items.size())
        return nullptr;
    auto it = m_items.find(row);
    if (it != m_items.end())
        return it->get();
    const QRVGenericItem &entry = items.at(row);
    // Size is chosen once, when the card is made. A cached card keeps its kind until it is
    // dropped, whatever the width does meanwhile.
    const bool large = usesLargeItems();
    std::shared_ptr<QRVGenericCollectionMovieItem> item;
    if (entry.season) {
        auto season = large ? std::make_shared<QRVGenericCollectionSeasonLargeItem>()
                            : std::make_shared<QRVGenericCollectionSeasonItem>();
        season->setSeason(entry.season, m_queue.get());
        item = season;
    } else {
        item = large ? std::make_shared<QRVGenericCollectionMovieLargeItem>()
                     : std::make_shared<QRVGenericCollectionMovieItem>();
        item->setMovie(entry.movie, m_queue.get());
    }
    m_items.insert(row, item);
    return item.get();
}

void QRVGenericCollectionController::reloadData()
{
    // Keeps entries and order and drops only the cards; the repaint makes them anew, reading their
    // titles again.
    m_items.clear();
    m_collectionView->doItemsLayout();
    m_collectionView->viewport()->update();
}

void QRVGenericCollectionController::refreshPosters()
{
    // Looks only at cards that exist and still have no poster. Rows without a card need nothing,
    // as theirs is made later, and only a row whose poster has landed is painted again.
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it)
        if (it.value()->poster().isNull() && it.value()->posterLanded(it.value()->posterPath()))
            m_model->rowChanged(it.key());
}

void QRVGenericCollectionController::viewWillLayout()
{
    const int width = m_view ? m_view->width() : 0;
    // Changes of height alone are ignored, since neither the card size nor the choice between
    // small and large depends on them.
    if (width == m_lastWidth)
        return;
    m_lastWidth = width;
    // While nothing is selected the items are chosen again for the new width.
    if (!m_collectionView->selectionModel()->hasSelection())
        m_items.clear();
    // Needed even when the cards are kept, because their width follows the viewport and the list
    // must ask sizeHint() again.
    m_collectionView->doItemsLayout();
}

int QRVGenericCollectionController::selectedRow() const
{
    const QModelIndexList rows = m_collectionView->selectionModel()->selectedIndexes();
    return rows.isEmpty() ? -1 : rows.first().row();
}

QRVGenericCollectionMovieItem *QRVGenericCollectionController::selectedItem()
{
    // With nothing selected this is itemAt(-1), so null; the actions below rely on that and do
    // nothing.
    return itemAt(selectedRow());
}

void QRVGenericCollectionController::selectItem(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    // Remembered so both rows are repainted, the one losing the highlight and the one getting it.
    // This moves only the highlight; the list's selection is left alone.
    const int old = m_highlighted;
    m_highlighted = row;
    m_model->rowChanged(old);
    m_model->rowChanged(row);
}

void QRVGenericCollectionController::deselectItem(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    // Cleared only if this row holds it, so a late call for the old row can't take the highlight
    // from the new one.
    if (m_highlighted == row)
        m_highlighted = -1;
    m_model->rowChanged(row);
}

void QRVGenericCollectionController::selectFirstItemIfNeeded()
{
    const int row = selectedRow();
    if (row >= 0) {
        // The row may be selected but no longer highlighted, after Left moved the focus away.
        // Selecting it again would send no signal, so the highlight is restored directly.
        selectItem(row);
    } else if (m_model->rowCount() > 0) {
        m_collectionView->selectionModel()->select(m_model->index(0), QItemSelectionModel::ClearAndSelect);
        // The current row moves too, so the arrow keys continue from there; NoUpdate leaves the
        // selection as just set.
        m_collectionView->selectionModel()->setCurrentIndex(m_model->index(0), QItemSelectionModel::NoUpdate);
    }
    m_collectionView->setFocus(Qt::OtherFocusReason);
}

void QRVGenericCollectionController::showViewOptions()
{
    // Asking a second time closes the options, so the same command works as a toggle.
    if (m_settings && m_settings->isVisible()) {
        m_settings->close();
        return;
    }
    // A closed one still exists, as deleting on close is switched off below; it is replaced so
    // that entity and filter items are set afresh.
    delete m_settings.data();
    m_settings = new QRVGenericSettingsController(m_view);
    connect(m_settings, &QRVGenericSettingsController::filterChanged, this,
            &QRVGenericCollectionController::viewOptionsChanged);
    connect(m_settings, &QRVGenericSettingsController::sortingChanged, this,
            &QRVGenericCollectionController::viewOptionsChanged);
    m_settings->setAttribute(Qt::WA_DeleteOnClose, false);
    m_settings->setEntity(entity());
    const QStringList items = filterItems();
    if (!items.isEmpty())
        m_settings->setFilterItems(items);
    m_settings->adjustSize();
    // Needs the final width, hence after adjustSize(). In a view 900 wide, options 300 wide start
    // at x 588, which leaves 12 to the right edge.
    const QPoint corner = m_view->mapToGlobal(QPoint(m_view->width() - m_settings->width() - 12, 8));
    m_settings->move(corner);
    m_settings->show();
}

QMenu *QRVGenericCollectionController::actionMenu()
{
    QRVGenericCollectionMovieItem *item = selectedItem();
    return item ? item->actionMenu(m_view) : nullptr;
}

void QRVGenericCollectionController::openInfo()
{
    if (auto *item = selectedItem())
        item->openInfo();
}

void QRVGenericCollectionController::openGallery()
{
    if (auto *item = selectedItem())
        item->openGallery();
}

void QRVGenericCollectionController::openImdb()
{
    if (auto *item = selectedItem())
        item->openImdb(m_view ? m_view->window() : nullptr);
}

void QRVGenericCollectionController::openIniTunes()
{
    if (auto *item = selectedItem())
        item->openIniTunes(m_view ? m_view->window() : nullptr);
}

void QRVGenericCollectionController::openMovie()
{
    // The work is handed to dispatchMain(), and the controller may be gone when it runs. The
    // selected card is looked up there rather than captured, because a card pointer may not last
    // that long.
    QPointer<QRVGenericCollectionController> self(this);
    dispatchMain([self] {
        if (!self)
            return;
        if (auto *item = self->selectedItem())
            item->openMovie(self->m_view ? self->m_view->window() : nullptr);
    });
}

void QRVGenericCollectionController::clicked(const QPoint &pos, bool doubleClick)
{
    const QModelIndex index = m_collectionView->indexAt(pos);
    QRVGenericCollectionMovieItem *item = index.isValid() ? itemAt(index.row()) : nullptr;
    if (!item)
        return;
    // A double click plays the title wherever on the card it lands, before the single parts are
    // considered.
    if (doubleClick) {
        item->openMovie(m_view->window());
        return;
    }
    // Rebuilt from the row's present rectangle and the list's font, matching what paint() used, so
    // scrolling and resizing are accounted for.
    const ItemLayout l =
        layoutFor(m_collectionView->visualRect(index), item, m_collectionView->fontMetrics());
    if (item->actionMovie() && l.play.contains(pos)) {
        item->openMovie(m_view->window());
    } else if (item->isLarge() && !item->director().name.isEmpty() && l.director.contains(pos)) {
        item->openPerson(item->director().id);
    } else {
        // The rectangles follow the order of cast(), so the same index finds the person. Small
        // cards have none and the loop doesn't run.
        for (int i = 0; i < l.cast.size(); ++i)
            if (l.cast[i].contains(pos))
                item->openPerson(item->cast().value(i).id);
    }
}

void QRVGenericCollectionController::contextMenu(const QPoint &pos)
{
    const QModelIndex index = m_collectionView->indexAt(pos);
    if (!index.isValid())
        return;
    const int old = selectedRow();
    if (old >= 0 && old != index.row()) {
        m_collectionView->selectionModel()->clearSelection();
        deselectItem(old);
    }
    m_collectionView->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    m_collectionView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    // Called directly as well, because selecting a row that is already selected sends no signal,
    // and its highlight may have been dropped by Left.
    selectItem(index.row());
    QRVGenericCollectionMovieItem *item = itemAt(index.row());
    if (item && item->row()) {
        QMenu *menu = item->actionMenu(m_view);
        // popup() returns at once, so the menu has to outlive this method and deletes itself when
        // closed.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_collectionView->viewport()->mapToGlobal(pos));
    }
}

bool QRVGenericCollectionController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_collectionView) {
        if (event->type() == QEvent::Resize) {
            // Falls through to the end of the method, so the list still gets the resize itself.
            viewWillLayout();
        } else if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            auto *key = static_cast<QKeyEvent *>(event);
            // Shift isn't excluded, so d and Shift+D act alike, while shortcuts with Ctrl, Alt or
            // Meta are left to others.
            const bool plain =
                !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
            const QString text = key->text().toUpper();
            const bool ours =
                key->key() == Qt::Key_Left || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                (plain &&
                 (text == QLatin1String("D") || text == QLatin1String("G") || text == QLatin1String("I")));
            // Other keys, the up and down arrows among them, go on to the list.
            if (!ours)
                return false;
            // The action happens when the key is released, once.
            if (event->type() == QEvent::KeyRelease && !key->isAutoRepeat()) {
                if (key->key() == Qt::Key_Left) {
                    if (m_sidebarTable)
                        m_sidebarTable->setFocus(Qt::OtherFocusReason);
                    // Only the highlight goes; the row stays selected, and
                    // selectFirstItemIfNeeded() can bring the highlight back on return.
                    deselectItem(selectedRow());
                } else if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                    openMovie();
                } else if (text == QLatin1String("D")) {
                    openImdb();
                } else if (text == QLatin1String("G")) {
                    openGallery();
                } else {
                    openInfo();
                }
            }
            // The press and its repeats are swallowed too, otherwise the list would use the
            // letters for its own keyboard search.
            return true;
        } else if (event->type() == QEvent::ContextMenu) {
            auto *menu = static_cast<QContextMenuEvent *>(event);
            // This event counts from the list's corner, but contextMenu() expects viewport
            // coordinates; the viewport's own event below needs no conversion.
            contextMenu(m_collectionView->viewport()->mapFrom(m_collectionView, menu->pos()));
            return true;
        }
    } else if (watched == m_collectionViewport) {
        if (event->type() == QEvent::MouseButtonDblClick || event->type() == QEvent::MouseButtonRelease) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::LeftButton)
                clicked(mouse->position().toPoint(), event->type() == QEvent::MouseButtonDblClick);
            // The double click ends here, while a release goes on to the list, which needs it to
            // finish its own mouse handling.
            return event->type() == QEvent::MouseButtonDblClick;
        }
        if (event->type() == QEvent::ContextMenu) {
            contextMenu(static_cast<QContextMenuEvent *>(event)->pos());
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

bool QRVGenericCollectionController::showsTitle(const store::ObjectID &id) const
{
    for (const QRVGenericItem &item : m_model->items()) {
        if (item.movie && item.movie->objectID() == id)
            return true;
        // A season entry has no movie of its own, so it counts as showing a title when one of its
        // episodes has that id.
        if (item.season)
            for (Movie *episode : item.season->season_movies())
                if (episode->objectID() == id)
                    return true;
    }
    return false;
}

// Ties the list to catalog changes through a follower handed to `owner`. Its callbacks use this
// controller directly, so the follower must be gone before the controller is.
void QRVGenericCollectionController::followCatalog(QObject *owner, QRVGenericListPane *list,
                                                   std::function<store::Predicate()> listPredicate,
                                                   std::function<bool()> isShown,
                                                   std::function<void()> markOutOfDate,
                                                   std::function<void()> updateIfNeeded) const
{
    auto *follower = new CatalogFollower(
        m_context,
        {[this, listPredicate = std::move(listPredicate)](const CatalogChange &change) {
             // Asked at each change, so the filter in force then counts. If it reads Trakt state,
             // a title not shown now may start to match, and any title counts; otherwise only
             // those on display do.
             const bool anyTitle = CatalogChange::readsTraktState(listPredicate());
             return change.concernsTitleList(
                 CatalogChange::titleListEntities(),
                 [this, anyTitle](const store::ObjectID &id) { return anyTitle || showsTitle(id); });
         },
         std::move(markOutOfDate), std::move(isShown), std::move(updateIfNeeded), true,
         [list = QPointer<QRVGenericListPane>(list)] { return list && list->isReading(); }},
        owner);
    // The list reads its content separately; this tells the follower when that reading has
    // arrived.
    connect(list, &QRVGenericListPane::contentLanded, follower, &CatalogFollower::landed);
}
