/*
 * Draws horizontal strips of small pictures and fills them in without blocking the GUI thread. The
 * model hands out only image paths and text; the view keeps the pictures in m_thumbnails, keyed by
 * path, and the delegate paints whatever is there at that moment. A change in the model runs
 * loadThumbnails(), which reads the cache in the background and gives each result to
 * thumbnailLoaded(). That method keeps the picture or queues a download, whose result comes back
 * to it. m_thumbnails and m_pending belong to the GUI thread, so results return through
 * dispatchMain().
 */
#include "sidekick/QRVSidekickImageCollectionView.h"

#include "core/QRVCommonImages.h"
#include "core/QRVCommonState.h"
#include "desktop/ShownText.h"
#include "platform/Dispatch.h"
#include "platform/OperationQueue.h"
#include "sidekick/QRVSidekickImageOperation.h"
#include "views/controls/QRVImageDownload.h"
#include "views/controls/QRVInspectorStyle.h"
#include "views/people/QRVPeopleImages.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyledItemDelegate>

// ---- Model ----

void QRVSidekickStripModel::setItems(const QList<QRVSidekickStripItem> &items)
{
    // The reset emits modelReset, to which the strip's setModel() has tied loadThumbnails(), so
    // new items get their pictures without a further call. It also drops the view's selection.
    beginResetModel();
    m_items = items;
    endResetModel();
}

int QRVSidekickStripModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant QRVSidekickStripModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return QVariant();
    const QRVSidekickStripItem &item = m_items.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return item.title;
    case Qt::ToolTipRole:
        return item.subtitle.isEmpty() ? item.title : item.title + QLatin1Char('\n') + item.subtitle;
    case ObjectIDRole:
        return QVariant::fromValue(item.object);
    case ImagePathRole:
        return item.imagePath;
    case SubtitleRole:
        return item.subtitle;
    default:
        return QVariant();
    }
}

// ---- Cells ----

namespace {

constexpr int galleryCellWidth = 150;
constexpr int galleryCellHeight = 104;
constexpr int castCellWidth = 104;
constexpr int castImageHeight = 110;
constexpr int castCellHeight = castImageHeight + 40; // with the two lines: fits a 172 px panel

// Draws a strip entry: the thumbnail fitted into its box (the person placeholder or an empty box
// without one), the two lines under it for the cast strips, the selection as a rounded frame.
class StripDelegate : public QStyledItemDelegate {
public:
    explicit StripDelegate(QRVSidekickImageCollectionView *strip)
        : QStyledItemDelegate(strip), m_strip(strip), m_gallery(strip->isGallery()),
          m_placeholder(QRVPeopleImages::named(QStringLiteral("User"), 64))
    {
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        // The size does not depend on the entry, which setUniformItemSizes(true) relies on.
        return m_gallery ? QSize(galleryCellWidth, galleryCellHeight) : QSize(castCellWidth, castCellHeight);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        const QRect cell = option.rect.adjusted(3, 3, -3, -3);
        // For a cast cell of 104 x 150 at (0, 0), cell is 98 x 144 at (3, 3) and the image box 90
        // x 102 at (7, 7). The two caption lines of 16 px then end at y 142, inside the cell,
        // whose last row is 146. A change to castImageHeight, the margins or the line heights
        // shifts this sum.
        const QRect imageBox =
            m_gallery ? cell.adjusted(3, 3, -3, -3)
                      : QRect(cell.left() + 4, cell.top() + 4, cell.width() - 8, castImageHeight - 8);
        if (option.state & QStyle::State_Selected) {
            QPainterPath frame;
            frame.addRoundedRect(QRectF(cell), 6, 6);
            painter->fillPath(frame, QColor(255, 255, 255, 38));
            painter->setPen(QPen(QRVInspectorStyle::tintedBaseColor(true), 2));
            painter->drawPath(frame);
        }
        const QString path = index.data(QRVSidekickStripImagePathRole).toString();
        // Painting only looks the picture up and never starts a load; when one arrives,
        // thumbnailLoaded() repaints the viewport.
        const QImage image = m_strip->thumbnail(path);
        const bool hasPath = !path.isEmpty();
        if (!image.isNull()) {
            // A 92 x 138 poster in the gallery's 138 x 92 box becomes 61 x 92 and starts 38 px
            // from the box's left edge. Smaller pictures are enlarged as well.
            const QSize fitted = image.size().scaled(imageBox.size(), Qt::KeepAspectRatio);
            const QRect target(imageBox.left() + (imageBox.width() - fitted.width()) / 2,
                               imageBox.top() + (imageBox.height() - fitted.height()) / 2, fitted.width(),
                               fitted.height());
            painter->drawImage(target, image);
        } else {
            painter->fillRect(imageBox, QColor(48, 48, 48));
            // The placeholder is for a cast entry that has no image path. A path whose picture is
            // still loading or could not be had leaves the plain dark box.
            if (!hasPath && !m_gallery) {
                const QRect p(imageBox.center().x() - 32, imageBox.center().y() - 32, 64, 64);
                painter->drawImage(p, m_placeholder);
            }
        }
        if (!m_gallery) {
            QFont font = option.font;
            const QRect name(cell.left() + 2, imageBox.bottom() + 3, cell.width() - 4, 16);
            const QRect role(cell.left() + 2, name.bottom() + 1, cell.width() - 4, 16);
            painter->setFont(font);
            painter->setPen(QColor(235, 235, 235));
            painter->drawText(
                name, Qt::AlignHCenter | Qt::AlignVCenter,
                ShownText::elided(option.fontMetrics, index.data().toString(), Qt::ElideRight, name.width()));
            font.setPointSizeF(font.pointSizeF() * 0.9);
            painter->setFont(font);
            painter->setPen(QColor(170, 170, 170));
            const QString subtitle = subtitleOf(index);
            painter->drawText(role, Qt::AlignHCenter | Qt::AlignVCenter,
                              ShownText::elided(QFontMetrics(font), subtitle, Qt::ElideRight, role.width()));
        }
        painter->restore();
    }

private:
    static QString subtitleOf(const QModelIndex &index)
    {
        // A QRVSidekickStripModel has one column, so its second line needs a role of its own;
        // other models give it as column 1.
        if (qobject_cast<const QRVSidekickStripModel *>(index.model()))
            return index.data(QRVSidekickStripModel::SubtitleRole).toString();
        return index.siblingAtColumn(1).data().toString();
    }

    QRVSidekickImageCollectionView *m_strip;
    bool m_gallery;
    QImage m_placeholder;
};

} // namespace

// ---- Strip ----

QRVSidekickImageCollectionView::QRVSidekickImageCollectionView(const QString &identifier, QWidget *parent)
    : QListView(parent), m_identifier(identifier),
      m_queue(std::make_unique<OperationQueue>(maxConcurrentDownloads))
{
    setObjectName(identifier);
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(false);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    setSpacing(2);
    setItemDelegate(new StripDelegate(this));
    QPalette p = palette();
    p.setColor(QPalette::Base, QColor(20, 20, 20));
    p.setColor(QPalette::Text, QColor(235, 235, 235));
    setPalette(p);
}

QRVSidekickImageCollectionView::~QRVSidekickImageCollectionView()
{
    // Callbacks may still be under way after this; they hold a QPointer and test it on the GUI
    // thread, so a late one does nothing.
    m_queue->cancelAllOperations();
}

void QRVSidekickImageCollectionView::setModel(QAbstractItemModel *model)
{
    if (QAbstractItemModel *old = this->model())
        disconnect(old, nullptr, this, nullptr);
    QListView::setModel(model);
    if (!model)
        return;
    connect(model, &QAbstractItemModel::modelReset, this, &QRVSidekickImageCollectionView::loadThumbnails);
    connect(model, &QAbstractItemModel::rowsInserted, this, &QRVSidekickImageCollectionView::loadThumbnails);
    connect(model, &QAbstractItemModel::dataChanged, this, &QRVSidekickImageCollectionView::loadThumbnails);
    // QListView::setModel() has just made a new selection model, so this connection has to come
    // after it and be made again for each model.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { emit selectedRowChanged(selectedRow()); });
    loadThumbnails();
}

QSize QRVSidekickImageCollectionView::sizeHint() const
{
    const int height = isGallery() ? galleryCellHeight : castCellHeight;
    // Room for one row of cells: a cast strip asks for 150 + 2 * 2 = 154 px plus the scroll bar,
    // whether or not the bar is showing.
    return QSize(QListView::sizeHint().width(),
                 height + 2 * spacing() + horizontalScrollBar()->sizeHint().height());
}

int QRVSidekickImageCollectionView::selectedRow() const
{
    if (!selectionModel())
        return -1;
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.size() == 1 ? rows.first().row() : -1;
}

void QRVSidekickImageCollectionView::selectRow(int row)
{
    if (!model() || row < 0 || row >= model()->rowCount()) {
        clearSelection();
        return;
    }
    const QModelIndex index = model()->index(row, 0);
    // The Rows flag selects all columns of the row. selectedRow() needs that, because
    // selectedRows() reports only rows selected in full and a strip's model may have a second
    // column for the caption.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
}

void QRVSidekickImageCollectionView::loadThumbnails()
{
    if (!model())
        return;
    QStringList paths;
    for (int row = 0; row < model()->rowCount(); ++row) {
        const QString path = model()->index(row, 0).data(QRVSidekickStripImagePathRole).toString();
        if (path.isEmpty() || m_thumbnails.contains(path) || m_pending.contains(path))
            continue;
        // Marked before the read starts, so that a second call, or a second row with the same
        // path, does not queue it again. thumbnailLoaded() takes the mark off.
        m_pending.insert(path);
        paths << path;
    }
    if (paths.isEmpty())
        return;
    QPointer<QRVSidekickImageCollectionView> self(this);
    dispatchGlobal([self, paths] {
        const QString folder = QRVCommon::Images::getCacheDirectoryExtraSmallImages();
        QList<QImage> images;
        for (const QString &path : paths)
            images << QRVImageDownload::loadFirstImage(
                {QRVCommon::Images::cacheFilePathForImagePath(folder, path)});
        dispatchMain([self, paths, images] {
            for (qsizetype i = 0; self && i < paths.size(); ++i)
                self->thumbnailLoaded(paths.at(i), images.at(i), true);
        });
    });
}

// Called up to twice for a path. With "/a.jpg" absent from the cache, the first call has a null
// image and missing = true; it queues a download and leaves the path in m_pending. The second call
// brings the download's result with missing = false and settles the path even if the image is
// null, so a failed download is not repeated at once.
void QRVSidekickImageCollectionView::thumbnailLoaded(const QString &imagePath, const QImage &image,
                                                     bool missing)
{
    const QString target = QRVCommon::Images::cacheFilePathForImagePath(
        QRVCommon::Images::getCacheDirectoryExtraSmallImages(), imagePath);
    if (!image.isNull() || !missing || target.isEmpty() || !QRVCommon::State::isConnected()) {
        // Without a picture the path is in neither collection from here on, so the next
        // loadThumbnails() tries it again. That is how entries that failed offline get another
        // chance.
        m_pending.remove(imagePath);
        if (!image.isNull()) {
            m_thumbnails.insert(imagePath, image);
            viewport()->update();
        }
        return;
    }
    QPointer<QRVSidekickImageCollectionView> self(this);
    m_queue->addOperation(std::make_shared<QRVSidekickImageOperation>(
        imagePath, target, [self](const QString &path, const QImage &stored) {
            dispatchMain([self, path, stored] {
                if (self)
                    self->thumbnailLoaded(path, stored, false);
            });
        }));
}

void QRVSidekickImageCollectionView::keyPressEvent(QKeyEvent *event)
{
    // Shift and the keypad flag are ignored, so Shift+G and the keypad's Enter work like the plain
    // keys. Any other modifier, and the repeats of a held key, go to the list view.
    const Qt::KeyboardModifiers other = event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (isGallery() || event->isAutoRepeat() || other != Qt::NoModifier) {
        QListView::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_I:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit handleDoubleClick(this);
        break;
    case Qt::Key_G:
        emit tableViewGallery();
        break;
    case Qt::Key_D:
        emit tableViewImdb();
        break;
    default:
        QListView::keyPressEvent(event);
    }
}

void QRVSidekickImageCollectionView::contextMenuEvent(QContextMenuEvent *event)
{
    // Accepted even where no menu follows, so the event does not travel on to the parent widget.
    event->accept();
    if (isGallery())
        return;
    // The entry under the pointer is the one the menu acts on; off the entries there is no menu.
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid())
        return;
    selectRow(index.row());
    if (m_contextMenu)
        m_contextMenu->popup(event->globalPos());
}

void QRVSidekickImageCollectionView::wheelEvent(QWheelEvent *event)
{
    // A vertical turn scrolls the strip sideways.
    const QPoint delta = event->angleDelta();
    if (delta.x() == 0 && delta.y() != 0) {
        // angleDelta() is 120 for a usual wheel notch and negative when turned towards the user:
        // from 0, a notch of -120 gives 120 and moves the strip on to later entries. setValue()
        // keeps the result within the bar's range.
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - delta.y());
        event->accept();
        return;
    }
    QListView::wheelEvent(event);
}
