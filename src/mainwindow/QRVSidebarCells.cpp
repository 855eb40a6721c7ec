/*
 * Shows the sidebar: a tree whose items can be addressed by flat row numbers, and the widgets that
 * fill its rows. The data and rating cells share one layout, with the counter pill at the right
 * edge, and show only what their setters were given. The title cell keeps the whole title apart
 * from the line on screen, so a cut title or a cancelled edit loses nothing. The rating cell hands
 * its value to the level indicator, which paints it as stars.
 */
#include "mainwindow/QRVSidebarCells.h"

#include "desktop/ShownText.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <algorithm>

namespace {

// The most characters typed into a title: QLineEdit's own limit.
constexpr qsizetype TypedTitleLength = 32767;

} // namespace

QRVOutlineView::QRVOutlineView(QWidget *parent) : QTreeWidget(parent)
{
    setColumnCount(1);
    setHeaderHidden(true);
    setRootIsDecorated(false);
    // The user cannot fold a section. The row numbers below count every child, whether or not its
    // parent is expanded.
    setItemsExpandable(false);
    setIndentation(8);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    // Section titles have larger margins than data cells, so one row's height does not hold for
    // all.
    setUniformRowHeights(false);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Base, p.color(QPalette::Window).darker(104));
    setPalette(p);
}

// Numbers the rows from top to bottom, each top-level item followed by its children; deeper levels
// are not counted. With sections of 2 and 3 children, row 0 is the first section, row 3 the second
// and row 4 its first child. A row below 0 or past the end gives nullptr.
QTreeWidgetItem *QRVOutlineView::itemAtRow(int row) const
{
    if (row < 0)
        return nullptr;
    int r = 0;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem *top = topLevelItem(i);
        if (r++ == row)
            return top;
        for (int c = 0; c < top->childCount(); ++c)
            if (r++ == row)
                return top->child(c);
    }
    return nullptr;
}

// The inverse of itemAtRow, so both must walk the items in the same order. An item that is null or
// not in the first two levels gives -1.
int QRVOutlineView::rowOfItem(QTreeWidgetItem *item) const
{
    int r = 0;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem *top = topLevelItem(i);
        if (top == item)
            return r;
        ++r;
        for (int c = 0; c < top->childCount(); ++c, ++r)
            if (top->child(c) == item)
                return r;
    }
    return -1;
}

int QRVOutlineView::rowAt(const QPoint &viewportPos) const
{
    QTreeWidgetItem *item = itemAt(viewportPos);
    return item ? rowOfItem(item) : -1;
}

void QRVOutlineView::contextMenuEvent(QContextMenuEvent *event)
{
    const int row = rowAt(viewport()->mapFrom(this, event->pos()));
    QMenu *menu = (row >= 0 && contextMenuForRow) ? contextMenuForRow(row) : nullptr;
    // popup returns while the menu is still open, so the menu has to outlive this handler; it is
    // not deleted here.
    if (menu)
        menu->popup(event->globalPos());
    // Accepted even when no menu opens, so the click does not go on to the parent widget.
    event->accept();
}

QRVCounterButton::QRVCounterButton(QWidget *parent) : QToolButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents); // it highlights nothing when pressed
    QFont f = font();
    f.setPointSizeF(f.pointSizeF() * 0.85);
    f.setBold(true);
    setFont(f);
}

QSize QRVCounterButton::sizeHint() const
{
    const QFontMetrics fm(font());
    // Leaves 12 pixels around the text, with a floor of 22 that gives short counts the same width:
    // a text 8 wide gives 22, one 30 wide gives 42.
    return {qMax(22, fm.horizontalAdvance(text()) + 12), fm.height() + 2};
}

void QRVCounterButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    // A corner radius of half the height turns both ends into semicircles.
    path.addRoundedRect(r, r.height() / 2, r.height() / 2);
    p.fillPath(path, palette().color(QPalette::Mid));
    p.setPen(palette().color(QPalette::BrightText));
    p.drawText(rect(), Qt::AlignCenter, text());
}

QRVHeaderCellView::QRVHeaderCellView(const QString &title, QWidget *parent)
    : QWidget(parent), m_text(new QLabel(title, this))
{
    auto *l = new QHBoxLayout(this);
    l->setContentsMargins(4, 8, 4, 2);
    QFont f = m_text->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 0.85);
    m_text->setFont(f);
    QPalette p = m_text->palette();
    p.setColor(QPalette::WindowText, p.color(QPalette::PlaceholderText));
    m_text->setPalette(p);
    l->addWidget(m_text);
}

SidebarTableCellView::SidebarTableCellView(QWidget *parent)
    : QWidget(parent), m_image(new QLabel(this)), m_text(new QLineEdit(this)),
      m_button(new QRVCounterButton(this))
{
    auto *l = new QHBoxLayout(this);
    l->setContentsMargins(6, 1, 6, 1);
    l->setSpacing(6);
    m_image->setFixedSize(16, 16);
    m_image->setScaledContents(true);
    l->addWidget(m_image);
    l->addWidget(m_text, 1);
    l->addWidget(m_button);
    m_text->installEventFilter(this);
    setEditable(false);
}

// showTitle reads the read-only flag, so setReadOnly has to come first. Each call writes the line
// anew from m_title: text typed but not handed to setTitle is dropped.
void SidebarTableCellView::setEditable(bool editable)
{
    m_text->setReadOnly(!editable);
    // A read-only title lets clicks through to the row and looks like a plain label.
    m_text->setAttribute(Qt::WA_TransparentForMouseEvents, !editable);
    m_text->setFocusPolicy(editable ? Qt::StrongFocus : Qt::NoFocus);
    m_text->setFrame(editable);
    m_text->setStyleSheet(editable ? QString()
                                   : QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    showTitle();
}

void SidebarTableCellView::setTitle(const QString &title)
{
    m_title = title;
    showTitle();
}

void SidebarTableCellView::showTitle()
{
    if (m_text->isReadOnly()) {
        // The line may now hold a cut text, so code that needs the name must use title() and not
        // the field's text.
        m_text->setText(ShownText::forScreenLine(m_title, m_text->fontMetrics(), m_text));
    } else {
        // What a user can type, and at least the whole title, longer as it may be.
        m_text->setMaxLength(int(std::max<qsizetype>(TypedTitleLength, m_title.size())));
        // setText cuts at the limit, so the limit is raised first: a title of 40,000 characters
        // sets it to 40,000, one of 100 leaves it at 32,767.
        m_text->setText(m_title);
    }
    // setText leaves the cursor at the end, which would scroll a long title to its tail.
    m_text->setCursorPosition(0);
}

// Escape arrives first as ShortcutOverride; accepting it makes Qt deliver the key to the field
// instead of firing a shortcut. The KeyPress that follows ends the edit, so editCancelled is
// emitted once. Other keys, and Escape in a read-only line, take the normal way.
bool SidebarTableCellView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_text || m_text->isReadOnly() ||
        (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) ||
        static_cast<QKeyEvent *>(event)->key() != Qt::Key_Escape)
        return QWidget::eventFilter(watched, event);
    // Escape is the edit's: no shortcut takes it.
    event->accept();
    if (event->type() == QEvent::KeyPress) {
        // Restores the stored title before the signal, so a listener sees the edit already over.
        setEditable(false);
        emit editCancelled();
    }
    return true;
}

QRVLevelIndicator::QRVLevelIndicator(QWidget *parent) : QWidget(parent)
{
    setFixedSize(sizeHint());
}

void QRVLevelIndicator::setFloatValue(double v)
{
    m_value = v;
    update();
}

void QRVLevelIndicator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double size = height() - 2;
    auto star = [size](QPointF c) {
        QPainterPath path;
        for (int i = 0; i < 10; ++i) {
            // Ten points, 36 degrees apart and starting straight up, alternate between the outer
            // radius and 0.4 of it: 6 and 2.4 for a star 12 high.
            const double r = (i % 2 ? 0.4 : 1.0) * size / 2;
            const double a = M_PI / 5 * i - M_PI / 2;
            const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
            i ? path.lineTo(pt) : path.moveTo(pt);
        }
        path.closeSubpath();
        return path;
    };
    const double filled = m_value / 2.0; // five stars for 0..10
    for (int i = 0; i < 5; ++i) {
        // At the fixed height of 14 a star is 12 wide and the centres lie at 7, 20, 33, 46 and 59,
        // so the last star ends at 65 of the 70 pixels.
        const QPointF c(1 + size / 2 + i * (size + 1), height() / 2.0);
        const QPainterPath s = star(c);
        p.fillPath(s, palette().color(QPalette::Mid));
        // A value of 7 makes filled 3.5: the first three stars get 1, the fourth 0.5 and the fifth
        // 0. The bounds also hold for values outside 0 to 10.
        const double part = qBound(0.0, filled - i, 1.0);
        if (part > 0) {
            p.save();
            // The same star is painted again under a clip that covers its filled part. save and
            // restore keep that clip off the next star.
            p.setClipRect(QRectF(c.x() - size / 2, 0, size * part, height()));
            p.fillPath(s, QColor(0xE0, 0xA0, 0x10));
            p.restore();
        }
    }
}

QRVRatingCellView::QRVRatingCellView(QWidget *parent)
    : QWidget(parent), m_level(new QRVLevelIndicator(this)), m_text(new QLabel(this)),
      m_button(new QRVCounterButton(this))
{
    auto *l = new QHBoxLayout(this);
    l->setContentsMargins(6, 1, 6, 1);
    l->setSpacing(6);
    l->addWidget(m_level);
    l->addWidget(m_text, 1);
    l->addWidget(m_button);
}

// The value is the upper end of a bucket one wide: 7 gives "Rating from 6.0 to 7.0". Zero or less
// swaps the stars for a text.
void QRVRatingCellView::setRating(float stars)
{
    m_level->setFloatValue(stars);
    if (stars > 0) {
        m_level->setToolTip(QStringLiteral("Rating from %1 to %2")
                                .arg(double(stars) - 1, 0, 'f', 1)
                                .arg(double(stars), 0, 'f', 1));
        // Emptied but not hidden: the label's stretch keeps the counter at the right edge.
        m_text->clear();
        m_level->show();
    } else {
        m_level->setToolTip(QStringLiteral("Unknown or zero rating"));
        m_text->setText(QStringLiteral("No rating"));
        m_level->hide();
    }
}

QRVMoreLess::QRVMoreLess(QWidget *parent) : QWidget(parent), m_button(new QToolButton(this))
{
    auto *l = new QHBoxLayout(this);
    l->setContentsMargins(6, 0, 6, 0);
    m_button->setAutoRaise(true);
    QFont f = m_button->font();
    f.setPointSizeF(f.pointSizeF() * 0.85);
    m_button->setFont(f);
    l->addWidget(m_button);
    l->addStretch();
    setShowMore(0);
}

// Only 1 reads "Less"; other values read "More". A click changes nothing here by itself, so the
// code that handles the button has to call this.
void QRVMoreLess::setShowMore(int showMore)
{
    m_showMore = showMore;
    m_button->setText(showMore == 1 ? QStringLiteral("Less ▴") : QStringLiteral("More ▾"));
}
