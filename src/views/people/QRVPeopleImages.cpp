/*
 * Draws small symbolic pictures in code, choosing the shape by name. Coordinates are fractions of
 * the requested size, so one drawing serves every size and pixel ratio.
 */
#include "views/people/QRVPeopleImages.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

namespace QRVPeopleImages {

QImage named(const QString &name, int size)
{
    // Without an application object the ratio is 1. At size 120 and ratio 2 the image has 240 x
    // 240 pixels, yet the painter still works in 0 to 120 because the ratio is set on the image.
    const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QImage img(QSize(size, size) * dpr, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    const QColor back(0x8e, 0x8e, 0x93), fore(0xe5, 0xe5, 0xea);
    if (name == QLatin1String("person") || name == QLatin1String("User")) {
        p.setPen(Qt::NoPen);
        p.setBrush(back);
        p.drawEllipse(QRectF(0, 0, s, s));
        p.setBrush(fore);
        p.drawEllipse(QRectF(s * 0.34, s * 0.18, s * 0.32, s * 0.32));
        QPainterPath body;
        // The shoulders reach down to 0.56 + 0.6 = 1.16 of the size, past the disc, so they are
        // cut to the circle before drawing.
        body.addEllipse(QRectF(s * 0.18, s * 0.56, s * 0.64, s * 0.6));
        QPainterPath circle;
        circle.addEllipse(QRectF(0, 0, s, s));
        p.drawPath(body.intersected(circle));
    } else if (name == QLatin1String("studio")) {
        p.setPen(Qt::NoPen);
        p.setBrush(back);
        p.drawEllipse(QRectF(0, 0, s, s));
        p.setBrush(fore);
        p.drawRect(QRectF(s * 0.22, s * 0.42, s * 0.56, s * 0.34));
        QPolygonF roof;
        roof << QPointF(s * 0.18, s * 0.44) << QPointF(s * 0.5, s * 0.2) << QPointF(s * 0.82, s * 0.44);
        p.drawPolygon(roof);
        // The door is painted in the background colour over the finished building, so it must come
        // last.
        p.setBrush(back);
        p.drawRect(QRectF(s * 0.44, s * 0.56, s * 0.12, s * 0.2));
    } else if (name == QLatin1String("clapper")) {
        p.setPen(Qt::NoPen);
        p.setBrush(back);
        p.drawRoundedRect(QRectF(s * 0.1, s * 0.38, s * 0.8, s * 0.5), s * 0.06, s * 0.06);
        p.save();
        // Moving the origin to the bar's lower left corner makes it the pivot; -14 degrees lifts
        // the right end.
        p.translate(s * 0.1, s * 0.34);
        p.rotate(-14);
        p.drawRect(QRectF(0, -s * 0.14, s * 0.8, s * 0.14));
        p.setBrush(fore);
        // The stripes start at 0.06, 0.26, 0.46 and 0.66; the last ends at 0.75, inside the 0.8
        // wide bar.
        for (int i = 0; i < 4; ++i)
            p.drawRect(QRectF(s * (0.06 + i * 0.2), -s * 0.14, s * 0.09, s * 0.14));
        p.restore();
    } else if (name == QLatin1String("filter") || name == QLatin1String("filterActive")) {
        const bool active = name == QLatin1String("filterActive");
        QPolygonF funnel;
        funnel << QPointF(s * 0.1, s * 0.18) << QPointF(s * 0.9, s * 0.18) << QPointF(s * 0.58, s * 0.54)
               << QPointF(s * 0.58, s * 0.84) << QPointF(s * 0.42, s * 0.74) << QPointF(s * 0.42, s * 0.54);
        // The outline scales with the size but never gets thinner than 1: size 44 gives about 3.1,
        // size 10 gives 1.
        p.setPen(QPen(active ? QColor(0x0a, 0x84, 0xff) : back, qMax(1.0, s / 14)));
        p.setBrush(active ? QColor(0x0a, 0x84, 0xff) : Qt::transparent);
        p.drawPolygon(funnel);
    } else {
        return QImage();
    }
    return img;
}

} // namespace QRVPeopleImages
