/*
 * Paints a row as a picture and a name, looking for the picture in the memory cache, then in the
 * disk cache, and last by a download. paint() asks again at each repaint, so a row shows the
 * placeholder until its file exists and the real picture from the next paint on. A finished
 * download only drops the kept entry and emits pictureReady(); nothing here repaints the list.
 */
#include "views/people/QRVGenericTableCellView.h"

#include "core/QRVCommonImages.h"
#include "core/QRVCommonState.h"
#include "desktop/ShownText.h"
#include "platform/Dispatch.h"
#include "views/controls/QRVImageDownload.h"
#include "views/people/QRVGenericListModel.h"
#include "views/people/QRVPeopleImages.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

QRVGenericTableCellView::QRVGenericTableCellView(const QString &avatar, QObject *parent)
    : QStyledItemDelegate(parent)
{
    setAvatar(avatar);
}

void QRVGenericTableCellView::setAvatar(const QString &avatar)
{
    // The placeholder is never put into m_pictures, so a change of avatar leaves the kept pictures
    // valid.
    m_avatar = avatar;
    m_avatarImage = QRVPeopleImages::named(avatar, PictureSize);
}

QImage QRVGenericTableCellView::picture(const QString &path)
{
    // An empty path is no picture.
    if (path.isEmpty())
        return m_avatarImage;
    // The cache owns the object and may delete it at a later insert, so the caller gets a copy.
    if (const QImage *kept = m_pictures.object(path))
        return *kept;
    const QString target = QRVCommon::Images::cacheFilePathForImagePath(
        QRVCommon::Images::getCacheDirectoryExtraSmallImages(), path);
    if (target.isEmpty())
        return m_avatarImage; // not a plain image name: never read or fetched
    if (QFileInfo::exists(target)) {
        const QImage rounded = roundCorners(QImage(target));
        // The cost is the pixel memory: at ratio 1 a picture takes 44 × 44 × 4 = 7744 bytes, so
        // about 1083 fit in 8 MiB; at ratio 2 about 270. The cache owns the new image and deletes
        // it at once if it costs more than the limit, hence the separate copy returned below.
        m_pictures.insert(path, new QImage(rounded), qMax<qsizetype>(1, rounded.sizeInBytes()));
        return rounded;
    }
    // Offline the path is not marked as tried, so a later paint can still start its download once
    // connected.
    if (QRVCommon::State::isConnected() && !m_tried.contains(path))
        downloadImage(path, target);
    return m_avatarImage;
}

void QRVGenericTableCellView::downloadImage(const QString &path, const QString &target)
{
    m_downloading.insert(path);
    m_tried.insert(path);
    // The counter is shared so that retries() can read it while the download runs; a second call
    // for the path goes on with the same counter.
    QRVImageDownload::Retries &retries = m_retries[path];
    if (!retries)
        retries = std::make_shared<std::atomic<int>>(0);
    // The one image download rule: only a body that decodes is stored, through a temporary file.
    QPointer<QRVGenericTableCellView> self(this);
    QRVImageDownload::start(QStringLiteral("original"), path, target, retries,
                            [self, path](const QImage &image) {
                                const bool stored = !image.isNull();
                                // The sets, the cache and the signal belong to the main thread, so
                                // the result is handed over there. The view may be gone by then,
                                // which is why self is tested inside the dispatched block.
                                dispatchMain([self, path, stored] {
                                    if (!self)
                                        return;
                                    self->m_downloading.remove(path);
                                    if (!stored)
                                        return;
                                    // Drops what was kept for the path, so the next picture()
                                    // reads the new file.
                                    self->m_pictures.remove(path);
                                    emit self->pictureReady(path);
                                });
                            });
}

QImage QRVGenericTableCellView::roundCorners(const QImage &image)
{
    if (image.isNull() || image.width() <= 0)
        return QImage();
    // Without a GUI application there is no screen to ask, and the picture is made at ratio 1.
    const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    const qreal side = PictureSize;
    QImage out(QSize(PictureSize, PictureSize) * dpr, QImage::Format_ARGB32_Premultiplied);
    // Set before the painter opens, so that all drawing below is in points from 0 to 44 whatever
    // the pixel size.
    out.setDevicePixelRatio(dpr);
    // A new QImage holds undefined pixels; what the circle leaves out must be transparent.
    out.fill(Qt::transparent);
    const float factor = float(side / image.width());
    const float h = float(image.height()) * factor;
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.setFillRule(Qt::OddEvenFill);
    circle.addRoundedRect(QRectF(0, 0, side, side), side / 2, side / 2);
    p.setClipPath(circle);
    // The 44 × 44 window of the scaled picture, 2 pt above its middle.
    const qreal top = (qreal(h) - 40) / 2;
    // A 92 × 138 picture scales to 44 × 66 and top is 13, so its points 13 to 57 show. A 92 × 46
    // logo gives h 22 and top -9: it is drawn from 9 to 31 with transparent bands around it.
    p.drawImage(QRectF(0, -top, side, h), image);
    p.end();
    return out;
}

void QRVGenericTableCellView::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const
{
    painter->save();
    const bool selected = option.state & QStyle::State_Selected;
    if (selected) {
        // The focus state marks the current item only; asking the widget covers a selected row
        // that is not the current one.
        const bool emphasized =
            option.state & QStyle::State_HasFocus || (option.widget && option.widget->hasFocus());
        // Rounded to the nearest grey: 63 with the focus, 122 without.
        const int level = int((emphasized ? 0.248 : 0.48) * 255 + 0.5);
        painter->fillRect(option.rect, QColor(level, level, level));
    }
    const QRect r = option.rect;
    const int y = r.top() + (r.height() - PictureSize) / 2;
    const QString path = index.data(QRVGenericListModel::ImagePathRole).toString();
    // paint() is const, but the lookup fills the cache and may start a download.
    const QImage pic = const_cast<QRVGenericTableCellView *>(this)->picture(path);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(QRect(r.left() + 8, y, PictureSize, PictureSize), pic);
    QFont f = option.font;
    painter->setFont(f);
    painter->setPen(selected ? QColor(Qt::white) : option.palette.color(QPalette::Text));
    // The text starts 62 from the left edge and ends 8 before the right one: 62 + (width - 70) =
    // width - 8.
    const QRect text(r.left() + 8 + PictureSize + 10, r.top(), r.width() - PictureSize - 26, r.height());
    painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                      ShownText::elided(option.fontMetrics, index.data(Qt::DisplayRole).toString(),
                                        Qt::ElideRight, text.width()));
    painter->restore();
}

QSize QRVGenericTableCellView::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return QSize(option.rect.width() > 0 ? option.rect.width() : 200, RowHeight);
}
