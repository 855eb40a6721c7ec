/*
 * Paints simple backgrounds with the colours and the hairline of QRVInspectorStyle. The panels
 * keep no state of their own, while the item box holds two colours and a flag that its setters
 * change before asking for a repaint.
 */
#include "views/controls/QRVDrawingViews.h"

#include "views/controls/QRVInspectorStyle.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

QRVDarkBackgroundView::QRVDarkBackgroundView(QWidget *parent) : QWidget(parent)
{
    // Qt no longer clears the widget before painting, so paintEvent() has to cover the whole
    // exposed rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void QRVDarkBackgroundView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), QRVInspectorStyle::darkBackgroundColor());
}

QRVTabBarBackground::QRVTabBarBackground(QWidget *parent) : QWidget(parent) {}

void QRVTabBarBackground::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), QRVInspectorStyle::tabBarBackgroundColor());
    // One row stays free under the line: at a height of 30 it covers y 28 to 29.
    QRVInspectorStyle::drawFadingHairline(&painter, QRectF(0, height() - 2, width(), 1));
}

QRVBoxView::QRVBoxView(QWidget *parent) : QWidget(parent) {}

void QRVBoxView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QRVInspectorStyle::drawFadingHairline(&painter, QRectF(0, 0, width(), 1));
}

QRVCollectionItemBox::QRVCollectionItemBox(QWidget *parent) : QWidget(parent) {}

void QRVCollectionItemBox::setFillColor(const QColor &color)
{
    m_fill = color;
    update();
}

void QRVCollectionItemBox::setBorderColor(const QColor &color)
{
    m_border = color;
    update();
}

void QRVCollectionItemBox::setTransparent(bool transparent)
{
    m_transparent = transparent;
    update();
}

void QRVCollectionItemBox::paintEvent(QPaintEvent *)
{
    if (m_transparent)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The pen is centred on the path, so a box 100 px wide gets a path from 0.5 to 99.5 and its 1
    // px stroke fills whole pixels inside the widget.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 9.5);
    painter.fillPath(path, m_fill);
    painter.setPen(m_border);
    painter.drawPath(path);
}
