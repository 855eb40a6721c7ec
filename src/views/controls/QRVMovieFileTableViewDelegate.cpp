/*
 * Connects the file list model to a table and draws its rows. For painting and for tool tips
 * alike, the cell view asks its owner for the row's content and turns it into rectangles with
 * spots, so a tip appears exactly where its icon was drawn. The owner holds the subtitle
 * preferences used for that content and reports a selection of exactly one file. setTableView has
 * to run before selectedFile can answer anything but null.
 */
#include "views/controls/QRVMovieFileTableViewDelegate.h"

#include "core/File.h"
#include "core/QRVCommonFiles.h"
#include "core/QRVCommonImages.h"
#include "core/QRVSubtitleCommon.h"
#include "desktop/ShownText.h"
#include "views/controls/QRVFileListModel.h"
#include "views/controls/QRVInspectorImages.h"
#include "views/controls/QRVInspectorStyle.h"
#include "views/controls/QRVTableView.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>

namespace {

// Pixel offsets from the row's left and top edges. The icon starts 2 pixels in and ends at 46,
// which leaves 8 pixels before the text at 54; badges and flags begin 28 pixels down, below the
// name.
constexpr int iconSize = 44;
constexpr int textX = 54;
constexpr int stripY = 28;
constexpr int mark = 16;

} // namespace

QRVMovieFileTableCellView::QRVMovieFileTableCellView(QRVMovieFileTableViewDelegate *owner)
    : QStyledItemDelegate(owner), m_owner(owner)
{
}

QSize QRVMovieFileTableCellView::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return QSize(option.rect.width(), rowHeight);
}

// The strip starts at the text's left edge and leaves 4 pixels free at the right. Paint and
// helpEvent must both pass this width, or they could disagree on which flags fit.
int QRVMovieFileTableCellView::stripWidth(const QRect &row)
{
    return row.width() - textX - 4;
}

// The order is part of the contract: badges, then flags, then the "more" icon if there is one.
// Paint walks the result with a running index and relies on it.
QList<QRVMovieFileTableCellView::Spot>
QRVMovieFileTableCellView::spots(const QRect &row, const QRVMovieFileCellContent &content)
{
    QList<Spot> spots;
    for (const QRVFileBadge &badge : content.badges)
        spots.append({QRect(row.left() + textX + badge.x, row.top() + stripY, mark, mark), badge.toolTip});
    // Flags and the "more" icon keep to the right end of the row.
    const int count = int(content.flags.size()) + (content.moreToolTip.isEmpty() ? 0 : 1);
    // Example: in a row 300 wide starting at 0, right() is 299; three icons take 56 pixels, so
    // start is 299 - 4 - 56 + 1 = 240. The last icon covers 280 to 295, leaving 4 pixels free.
    const int start = row.right() - 4 - (count * QRVMovieFileCellContent::step - 4) + 1;
    for (const QRVSubtitleFlag &flag : content.flags)
        spots.append({QRect(start + flag.x, row.top() + stripY, mark, mark), flag.toolTip});
    if (!content.moreToolTip.isEmpty())
        spots.append({QRect(start + content.moreX, row.top() + stripY, mark, mark), content.moreToolTip});
    return spots;
}

void QRVMovieFileTableCellView::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const
{
    const QRect row = option.rect;
    const QRVMovieFileCellContent content = m_owner->contentForRow(index.row(), stripWidth(option.rect));
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette::ColorGroup group =
        option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
    // Pen and render hint are changed below; the matching restore hands the painter back as it
    // came.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (selected) {
        QPainterPath path;
        // The highlight ends 10 pixels above the row's bottom, so in a 64 pixel row it covers 0 to
        // 53 and the separator at 55 stays outside it.
        path.addRoundedRect(QRectF(row.left(), row.top(), row.width(), row.height() - 10), 5, 5);
        painter->fillPath(path, option.palette.color(group, QPalette::Highlight));
    }
    const qreal dpr = painter->device()->devicePixelRatioF();
    const QIcon icon = QRVInspectorImages::fileTypeIcon(content.iconExtension);
    icon.paint(painter, QRect(row.left() + 2, row.top() + 5, iconSize, iconSize));

    // Also used to tint the badges and the "more" icon, so they change with the name when the row
    // is selected.
    const QColor text = option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    painter->setPen(text);
    const QRect nameRect(row.left() + textX, row.top() + 6, row.width() - textX - 4, 18);
    painter->drawText(
        nameRect, Qt::AlignLeft | Qt::AlignVCenter,
        ShownText::elided(option.fontMetrics, index.data().toString(), Qt::ElideMiddle, nameRect.width()));

    const QList<Spot> where = spots(row, content);
    // Advances through badges and flags together, and ends on the "more" entry when there is one.
    int i = 0;
    for (const QRVFileBadge &badge : content.badges)
        painter->drawImage(where.at(i++).rect,
                           QRVInspectorImages::templateImage(badge.image, text, mark, dpr));
    for (const QRVSubtitleFlag &flag : content.flags) {
        const QImage image = QRVInspectorImages::flagImage(flag.countryID, dpr);
        painter->drawImage(where.at(i++).rect, flag.embedded ? QRVCommon::Images::filterImage(image) : image);
    }
    if (!content.moreToolTip.isEmpty())
        painter->drawImage(where.at(i).rect, QRVInspectorImages::templateImage(QStringLiteral("moreTemplate"),
                                                                               text, mark, dpr));
    QRVInspectorStyle::drawFadingHairline(painter, QRectF(row.left(), row.bottom() - 8, row.width(), 1));
    painter->restore();
}

bool QRVMovieFileTableCellView::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                                          const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    // The content is worked out again from the same row and width as in paint, which yields the
    // same rectangles.
    for (const Spot &spot :
         spots(option.rect, m_owner->contentForRow(index.row(), stripWidth(option.rect)))) {
        if (spot.rect.contains(event->pos())) {
            // Passing the spot's rectangle makes the tip vanish once the mouse leaves that icon.
            QToolTip::showText(event->globalPos(), spot.toolTip, view->viewport(), spot.rect);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index); // the file's name and folder
}

// The menu, window and table are held in QPointers and read as null once destroyed. The model is a
// plain pointer used without a check, so it must outlive this object.
QRVMovieFileTableViewDelegate::QRVMovieFileTableViewDelegate(QRVFileListModel *fileController,
                                                             QMenu *playWithMenu, QWidget *parentWindow,
                                                             QObject *parent)
    : QObject(parent), m_fileController(fileController), m_playWithMenu(playWithMenu),
      m_parentWindow(parentWindow)
{
}

void QRVMovieFileTableViewDelegate::setTableView(QRVTableView *table)
{
    m_table = table;
    // Comes before the connections below: setModel gives the view a new selection model, and the
    // signal must be taken from that one.
    table->setModel(m_fileController);
    // The view does not take ownership of an item delegate; its parent, this object, deletes it.
    table->setItemDelegate(new QRVMovieFileTableCellView(this));
    table->setShowGrid(false);
    table->setFrameShape(QFrame::NoFrame);
    table->horizontalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->hide();
    // Fixed sections take the default size set next, so row heights do not depend on content.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(QRVMovieFileTableCellView::rowHeight);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setMouseTracking(true);
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &QRVMovieFileTableViewDelegate::tableViewSelectionDidChange);
    // A new list brings a new selection model state: follow it again.
    connect(m_fileController, &QAbstractItemModel::modelReset, this,
            &QRVMovieFileTableViewDelegate::tableViewSelectionDidChange);
}

// Until the first call the settings are the defaults, which filter no language. No repaint is
// requested here.
void QRVMovieFileTableViewDelegate::updateSettings()
{
    m_settings = QRVSubtitleSettings::fromUserDefaults();
}

// Computed afresh on each call and not cached, so new preferences or file values show at the next
// paint.
QRVMovieFileCellContent QRVMovieFileTableViewDelegate::contentForRow(int row, int width) const
{
    const int room =
        width < 0 ? QRVMovieFileCellContent::maxFlagsAndBadges : QRVMovieFileCellContent::roomForWidth(width);
    return QRVMovieFileCellContent::describe(QRVMovieFileRowData::fromFile(m_fileController->fileAt(row)),
                                             m_settings, QRVSubtitleCommon::subtitleLanguages(), room);
}

File *QRVMovieFileTableViewDelegate::selectedFile() const
{
    if (!m_table || !m_table->selectionModel())
        return nullptr;
    // Counts whole rows, so a selected row is one entry however many columns it has.
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    return rows.size() == 1 ? m_fileController->fileAt(rows.first().row()) : nullptr;
}

void QRVMovieFileTableViewDelegate::tableViewSelectionDidChange()
{
    // Also runs after a model reset, when usually nothing is selected; the null result then keeps
    // the signal from being sent.
    if (File *file = selectedFile())
        emit selectedFileChanged(file);
}

void QRVMovieFileTableViewDelegate::openFileWithSpecialApp(const QString &application)
{
    // The selection is read when the application is chosen, not when the menu was filled.
    if (File *file = selectedFile())
        QRVCommon::Files::openFile(file, m_parentWindow, false, application);
}
