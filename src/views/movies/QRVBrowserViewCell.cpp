/*
 * Paints a movie of the poster browser and supplies the colours, gear image and group header
 * around it. paint() gets the item from the model and its scaled poster from thumbnail(), which
 * goes through QPixmapCache, then derives the selection, title, rating line and corner mark from
 * the cell frame and the poster's frame. The offsets in the frame functions depend on each other
 * and have to change together. Without a readable picture a placeholder is drawn and the text
 * keeps a fixed place. All of it belongs on the GUI thread, as QPixmap requires.
 */
#include "views/movies/QRVBrowserViewCell.h"

#include "core/Movie.h"
#include "desktop/ShownText.h"
#include "platform/UserDefaults.h"
#include "resources/Resources.h"
#include "views/movies/QRVMovieBrowserModel.h"
#include "views/movies/QRVMovieItem.h"
#include "views/movies/QRVMoviesLog.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImageReader>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QSet>
#include <QStyle>
#include <QWidget>

#include <cmath>

namespace QRVBrowserViewHelper {
QColor backgroundColor()
{
    return QColor(65, 64, 65);
}
QColor selectionColor()
{
    return QColor(52, 51, 52);
}
QColor placeholderColor()
{
    return QColor(57, 56, 57);
}
QColor titleColor()
{
    return QColor(146, 146, 146);
}
QColor highlightedTitleColor()
{
    return QColor(255, 255, 255);
}
QColor subtitleColor()
{
    return QColor(116, 116, 116);
}
QColor noDataColor()
{
    return QColor(185, 185, 185);
}
QString noDataText()
{
    return QStringLiteral("Use the + button in the toolbar to add new files to your catalog");
}

QPixmap gearImage(qreal dpr)
{
    resources::init();
    // The image is made in device pixels: a ratio of 2 gives 28 pixels, which still show as 14
    // once the ratio is set at the end.
    const int side = qRound(14 * dpr);
    QImageReader reader(QStringLiteral(":/gear.svg"));
    reader.setScaledSize(QSize(side, side));
    QImage gear = reader.read();
    if (gear.isNull()) {
        // The header asks for the gear again when the screen's scale changes, so the warning is
        // limited to one per run.
        static bool reported = false;
        if (!reported) {
            reported = true;
            qCWarning(lcMovies) << "Cannot read the gear image:" << reader.errorString();
        }
        gear = QApplication::style()
                   ->standardIcon(QStyle::SP_FileDialogDetailedView)
                   .pixmap(side, side)
                   .toImage();
    }
    // Drawing into a square of fixed size also brings a fallback icon of another size to the right
    // one. The ratio is set only after painting, because the rectangle is given in device pixels.
    QPixmap pm(side, side);
    pm.fill(Qt::transparent);
    {
        QPainter p(&pm);
        p.setOpacity(0.95);
        p.drawImage(QRect(0, 0, side, side), gear);
    }
    pm.setDevicePixelRatio(dpr);
    return pm;
}
} // namespace QRVBrowserViewHelper

namespace {

constexpr int kGearSide = 14;
constexpr int kGearRight = 9;
constexpr int kGearTop = 10;

// The strip above a group, with the gear in its right corner. It keeps the scale its gear was made
// for and makes a new one when a paint finds another scale.
class GroupHeader : public QWidget {
public:
    explicit GroupHeader(QWidget *parent) : QWidget(parent), m_gear(new QLabel(this))
    {
        setObjectName(QStringLiteral("groupHeader"));
        m_gear->setObjectName(QStringLiteral("gear"));
        m_gear->setFixedSize(kGearSide, kGearSide);
        m_gear->setScaledContents(true);
        // Clicks on the gear are the header's (the browser decides what the corner does).
        m_gear->setAttribute(Qt::WA_TransparentForMouseEvents);
        updateGear();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // A move to another screen may bring another backing scale.
        if (devicePixelRatioF() != m_dpr)
            updateGear();
        QPainter p(this);
        // Only the top GroupHeaderHeight pixels are filled, even if the widget is taller.
        p.fillRect(QRect(0, 0, width(), QRVBrowserViewHelper::GroupHeaderHeight),
                   QRVBrowserViewHelper::backgroundColor());
    }
    // Keeps the gear 9 from the right edge: in a header 200 wide it starts at 177 and ends at 191.
    void resizeEvent(QResizeEvent *) override { m_gear->move(width() - kGearRight - kGearSide, kGearTop); }

private:
    void updateGear()
    {
        m_dpr = devicePixelRatioF();
        m_gear->setPixmap(QRVBrowserViewHelper::gearImage(m_dpr));
    }
    QLabel *m_gear;
    qreal m_dpr = 0;
};

} // namespace

QWidget *QRVBrowserViewHelper::getGearLayer(QWidget *parent, const QRect &frame)
{
    auto *header = new GroupHeader(parent);
    // At least 24 high (10 above the gear and 14 for it), so a flat frame does not cut the gear
    // off. The parent owns the header; if the parent is already visible, Qt keeps the new child
    // hidden until it is shown.
    header->setGeometry(frame.x(), frame.y(), frame.width(), std::max(frame.height(), kGearTop + kGearSide));
    return header;
}

namespace {

// The rating's empty-star symbol where the font has it, else a plain middle dot (systems without
// East Asian fonts would show boxes).
QString displayableRating(const QString &text, const QFont &font)
{
    static const QChar dot(0x30FB);
    // Text without the symbol is returned before any font metrics are built; the substitute
    // replaces every occurrence.
    if (!text.contains(dot) || QFontMetrics(font).inFont(dot))
        return text;
    QString out = text;
    return out.replace(dot, QChar(0x00B7));
}

} // namespace

// The cache limit is in kilobytes and applies to the whole application, so it is only raised here,
// never lowered.
QRVBrowserViewCell::QRVBrowserViewCell(QObject *parent) : QStyledItemDelegate(parent)
{
    // A screenful of posters at high quality is more than the default 10 MB.
    if (QPixmapCache::cacheLimit() < 64 * 1024)
        QPixmapCache::setCacheLimit(64 * 1024);
}

// The size of a grid item: the cell, the spacing on both axes and the margin on top. Fractions are
// rounded up so the cell always fits.
QSize QRVBrowserViewCell::itemSize() const
{
    return QSize(int(std::ceil(m_cellSize.width() + m_spacing.width())),
                 int(std::ceil(m_cellSize.height() + m_spacing.height())) + TopMargin);
}

// Half of the horizontal spacing goes to each side of the cell, while the vertical spacing lies
// entirely below it, where the rating line may reach into it.
QRectF QRVBrowserViewCell::cellFrame(const QRect &itemRect) const
{
    return QRectF(itemRect.x() + m_spacing.width() / 2, itemRect.y() + TopMargin, m_cellSize.width(),
                  m_cellSize.height());
}

QSize QRVBrowserViewCell::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return itemSize();
}

QRectF QRVBrowserViewCell::imageContainerFrame(const QRectF &F)
{
    return QRectF(F.x(), F.y(), F.width(), F.height() - 15);
}

// Fits the picture by its proportions alone, so small ones are enlarged. Example: a cell of 150 x
// 240 at 0,0 has a container of 150 x 225. A 1000 x 1500 poster fits at 150 x 225, its height is
// capped at 205, the width becomes 136.67 and x 6.67, and the result is 6,0 with 137 x 205. An
// empty rectangle means there is nothing to draw.
QRectF QRVBrowserViewCell::imageFrame(const QRectF &F, const QSizeF &image)
{
    const QRectF C = imageContainerFrame(F);
    if (image.width() <= 0 || image.height() <= 0 || C.height() <= 0 || C.width() <= 0)
        return QRectF();
    // The image fitted into the container, then kept 20 clear of the container's bottom.
    const qreal fit = std::min(C.width() / image.width(), C.height() / image.height());
    const QSizeF S(image.width() * fit, image.height() * fit);
    const float h = float(std::min(C.height() - 20, S.height()));
    if (h <= 0)
        return QRectF();
    const float w = float(S.width() / S.height()) * h;
    const float x = float(C.x() + (C.width() - w) / 2);
    return QRectF(std::floor(x), C.y(), std::ceil(w), std::ceil(h));
}

// Inset by 10 at the sides, it ends 30 above the cell's bottom, just clear of the title, which
// then starts at 29 above it.
QRectF QRVBrowserViewCell::placeholderFrame(const QRectF &F)
{
    return QRectF(F.x() + 10, F.y() + 20, F.width() - 20, F.height() - 50);
}

qreal QRVBrowserViewCell::textTop(const QRectF &F, const QRectF &image)
{
    // Without an image the text sits where a full-height poster would end.
    return image.isEmpty() ? F.bottom() - 35 : image.bottom();
}

QRectF QRVBrowserViewCell::titleFrame(const QRectF &F, const QRectF &image)
{
    return QRectF(F.x() - 2, textTop(F, image) + 6, F.width() + 4, 18);
}

// Starts 2 below the end of the title line. With no image it covers the last 9 of the cell and 9
// of the spacing below it.
QRectF QRVBrowserViewCell::subtitleFrame(const QRectF &F, const QRectF &image)
{
    return QRectF(F.x() - 2, textTop(F, image) + 26, F.width() + 4, 18);
}

QRectF QRVBrowserViewCell::selectionFrame(const QRectF &image, bool showRatings)
{
    // Both end 11 above the poster; below it they cover the title (and the rating line).
    return showRatings ? image.adjusted(-12, -11, 12, 49) : image.adjusted(-12, -11, 12, 31);
}

// A listed title takes its colour whatever the progress. Otherwise the progress is cut to a whole
// number, with missing or non-finite values as 0: 0.9 still counts as not begun, 99.9 as under
// way, and from 100 on the invalid colour means no mark.
QColor QRVBrowserViewCell::cornerMarkColor(bool listed, const double *progress)
{
    if (listed)
        return QColor::fromRgbF(0.65f, 0.15f, 0.95f, 0.8f);
    const qint64 p = progress && std::isfinite(*progress) ? qint64(*progress) : 0;
    if (p < 1)
        return QColor::fromRgbF(0.14f, 0.47f, 0.95f, 0.8f);
    if (p < 100)
        return QColor::fromRgbF(0.6f, 0.6f, 0.6f, 0.8f);
    return QColor();
}

QPixmap QRVBrowserViewCell::thumbnail(const QString &path, const QString &uid, qreal dpr) const
{
    const QFileInfo fi(path);
    const QRectF C = imageContainerFrame(QRectF(QPointF(0, 0), m_cellSize));
    // File time and size are part of the key, so a picture replaced on disk is read anew; cell
    // size and pixel ratio are part of it because the pixmap is scaled for them.
    const QString key =
        QStringLiteral("%1|%2|%3|%4x%5@%6")
            .arg(uid, QString::number(fi.lastModified().toMSecsSinceEpoch()), QString::number(fi.size()),
                 QString::number(C.width()), QString::number(C.height()), QString::number(dpr));
    QPixmap pm;
    if (QPixmapCache::find(key, &pm))
        return pm;
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    if (size.isValid() && size.width() > 0 && size.height() > 0) {
        // The reader reports the size before rotation. This bit is set for every quarter turn, 270
        // degrees included, so a stored 3000 x 2000 picture is laid out as 2000 x 3000.
        if (reader.transformation() & QImageIOHandler::TransformationRotate90)
            size.transpose();
        const QRectF I = imageFrame(QRectF(QPointF(0, 0), m_cellSize), QSizeF(size));
        const QSize target = (I.size() * dpr).toSize();
        // Decode only as many pixels as the cell shows.
        if (!target.isEmpty() && target.width() < size.width()) {
            QSize scaled = target;
            // Scaling happens before the rotation, so the target goes back to the stored
            // orientation: 137 x 205 is requested as 205 x 137.
            if (reader.transformation() & QImageIOHandler::TransformationRotate90)
                scaled.transpose();
            reader.setScaledSize(scaled);
        }
    }
    QImage img = reader.read();
    if (img.isNull()) {
        // A failure is not cached and the file is tried again at the next paint, so each path is
        // reported just once.
        static QSet<QString> reported;
        if (!reported.contains(path)) {
            reported.insert(path);
            qCWarning(lcMovies) << "Cannot read thumbnail" << path << reader.errorString();
        }
        return QPixmap();
    }
    pm = QPixmap::fromImage(std::move(img));
    pm.setDevicePixelRatio(dpr);
    QPixmapCache::insert(key, pm);
    return pm;
}

// Returns the posters painted since the last call and starts again from 0.
int QRVBrowserViewCell::takePaintedPosterCount() const
{
    const int n = m_paintedPosters;
    m_paintedPosters = 0;
    return n;
}

void QRVBrowserViewCell::paint(QPainter *p, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    // The cast needs the browser's own model: with a proxy model in between the item would be null
    // and the cell would stay blank.
    const auto *model = qobject_cast<const QRVMovieBrowserModel *>(index.model());
    QRVMovieItem *item = model ? model->itemAt(index.row()) : nullptr;
    if (!item)
        return;
    const QRectF F = cellFrame(option.rect);
    const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    const QString path = item->imageRepresentation();
    const QPixmap pm = path.isEmpty() ? QPixmap() : thumbnail(path, item->imageUID(), dpr);
    const bool ready = !pm.isNull();
    const bool selected = option.state & QStyle::State_Selected;
    const bool showRatings = m_styleMask & QRVCellSubtitled;
    const QRectF I = ready ? imageFrame(F, pm.deviceIndependentSize()) : QRectF();

    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    p->setPen(Qt::NoPen);

    if (selected) {
        const QRectF anchor =
            ready ? I : QRectF(placeholderFrame(F).topLeft(), QSizeF(F.width() - 20, F.height() - 35));
        p->setBrush(QColor(22, 21, 22, 102));
        p->drawRoundedRect(selectionFrame(anchor, showRatings), 10, 10);
    }

    if (ready) {
        if (m_styleMask & QRVCellOutlined) {
            // A dark card with a drop shadow right behind the poster.
            p->setBrush(QColor(0, 0, 0, 178));
            // The card is 1 narrower than the poster on each side, so the shifted shadow shows 3
            // at the right and 3 below.
            p->drawRect(I.adjusted(1, 0, -1, 0).translated(4, 3));
            p->setBrush(QRVBrowserViewHelper::placeholderColor());
            p->drawRect(I.adjusted(1, 0, -1, 0));
        }
        // The source rectangle counts the pixmap's own pixels, not logical ones; at a ratio of 2
        // it is twice as large as the target.
        p->drawPixmap(I, pm, QRectF(QPointF(0, 0), pm.size()));
        ++m_paintedPosters;
    } else {
        p->setBrush(QRVBrowserViewHelper::placeholderColor());
        p->drawRoundedRect(placeholderFrame(F), 10, 10);
    }

    QFont font = option.font;
    font.setPixelSize(13);
    // Set before the title is elided, because the painter's font metrics decide where the text is
    // cut.
    p->setFont(font);
    p->setPen(selected ? QRVBrowserViewHelper::highlightedTitleColor() : QRVBrowserViewHelper::titleColor());
    const QRectF tf = titleFrame(F, I);
    p->drawText(tf, Qt::AlignHCenter | Qt::AlignTop,
                ShownText::elided(p->fontMetrics(), item->imageTitle(), Qt::ElideRight, int(tf.width())));
    if (showRatings) {
        const QString sub = item->imageSubtitle();
        if (!sub.isEmpty()) {
            font.setPixelSize(12);
            p->setFont(font);
            p->setPen(QRVBrowserViewHelper::subtitleColor());
            p->drawText(subtitleFrame(F, I), Qt::AlignHCenter | Qt::AlignTop, displayableRating(sub, font));
        }
    }

    if (ready)
        paintForeground(p, item, F, I);
    p->restore();
}

// Fills a right triangle with sides of 16 in the corner; an invalid colour is the agreed sign for
// no mark.
void QRVBrowserViewCell::paintCornerMark(QPainter *p, const QRectF &image, const QColor &color)
{
    if (!color.isValid())
        return;
    QPainterPath tri;
    // In the picture's top-right corner (the cell is wider than a portrait poster).
    tri.moveTo(image.right(), image.top() + 16);
    tri.lineTo(image.right(), image.top());
    tri.lineTo(image.right() - 16, image.top());
    tri.closeSubpath();
    p->setPen(Qt::NoPen);
    p->fillPath(tri, color);
}

void QRVBrowserViewCell::paintForeground(QPainter *p, const QRVMovieItem *item, const QRectF &,
                                         const QRectF &I) const
{
    // The preference is read at every paint, so a change takes effect at the next repaint.
    if (!item->movie() || !UserDefaults::standard()->boolForKey(QStringLiteral("showUnwatchedMark")))
        return;
    const Movie *m = item->movie();
    const std::optional<double> progress = m->trakt_progress();
    const double v = progress.value_or(0);
    // An unset progress is passed as null, which gives the same colour as 0.
    paintCornerMark(p, I, cornerMarkColor(m->trakt_listed_at().isValid(), progress ? &v : nullptr));
}
