/*
 * Draws an image fitted to the widget and turns mouse events into clicked() or a context menu.
 * paintEvent() fills a scaled pixmap that setImage() empties. The press, double-click and release
 * handlers share m_inDoubleClick, so that a double click emits clicked() once, for its first
 * release.
 */
#include "views/controls/QRVImageView.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

QRVImageView::QRVImageView(QWidget *parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void QRVImageView::setImage(const QImage &image)
{
    m_image = image;
    // Without this, a new image with the same scaled size would still show the old pixmap.
    m_scaled = QPixmap();
    update();
}

QSize QRVImageView::sizeHint() const
{
    return QSize(200, 300);
}

void QRVImageView::paintEvent(QPaintEvent *)
{
    if (m_image.isNull())
        return;
    const QSizeF imageSize = m_image.deviceIndependentSize();
    // A 400 x 600 image in a 300 x 300 view becomes 200 x 300, with 50 px free on either side. The
    // ratio is kept, so comparing the widths is enough to detect enlargement.
    QSizeF target = imageSize.scaled(QSizeF(size()), Qt::KeepAspectRatio);
    if (target.width() > imageSize.width()) // never enlarged past its own size
        target = imageSize;
    const QRectF rect(QPointF((width() - target.width()) / 2, (height() - target.height()) / 2), target);
    // A full-size poster is scaled once per size, not on every paint.
    const qreal dpr = devicePixelRatioF();
    // Counted in device pixels: at a ratio of 2, a 200 x 300 target needs a 400 x 600 pixmap.
    // Moving to a screen with another ratio therefore rebuilds it.
    const QSize pixels = (target * dpr).toSize();
    if (m_scaled.size() != pixels) {
        m_scaled =
            QPixmap::fromImage(m_image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        // Makes drawPixmap() paint the pixmap at its logical size.
        m_scaled.setDevicePixelRatio(dpr);
    }
    QPainter painter(this);
    painter.drawPixmap(rect.topLeft(), m_scaled);
}

void QRVImageView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_inDoubleClick = false;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void QRVImageView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double click: its release is not a click of its own.
    if (event->button() == Qt::LeftButton) {
        m_inDoubleClick = true;
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void QRVImageView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_inDoubleClick) {
        m_inDoubleClick = false;
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // The widget also receives the release when the pointer has left it, and that cancels the
    // click.
    if (rect().contains(event->position().toPoint()))
        emit clicked();
    event->accept();
}

void QRVImageView::contextMenuEvent(QContextMenuEvent *event)
{
    // Comes before the check for an empty menu, because the delegate may be what fills it.
    if (QRVImageViewDelegate *d = m_delegate.get())
        d->imageViewUpdateContextMenu();
    if (m_menu && !m_menu->isEmpty()) {
        m_menu->popup(event->globalPos());
        event->accept();
    } else {
        // An ignored event goes on to the parent widget.
        event->ignore();
    }
}
