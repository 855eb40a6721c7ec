/*
 * Paints the separator line and computes the colours of the inspector's controls. Lightening and
 * darkening are one operation with opposite signs, done in shifted; the remaining functions return
 * fixed colours and keep no state.
 */
#include "views/controls/QRVInspectorStyle.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace QRVInspectorStyle {

void drawFadingHairline(QPainter *painter, const QRectF &rect)
{
    QLinearGradient gradient(rect.topLeft(), rect.topRight());
    const QColor grey = QColor::fromRgbF(0.6f, 0.6f, 0.6f);
    // The transparent ends keep the grey's red, green and blue, so only the opacity changes along
    // the line.
    QColor clear = grey;
    clear.setAlphaF(0);
    gradient.setColorAt(0.0, clear);
    gradient.setColorAt(0.5, grey);
    gradient.setColorAt(1.0, clear);
    painter->fillRect(QRectF(rect.x(), rect.y(), rect.width(), 1), gradient);
}

static QColor shifted(const QColor &color, float v)
{
    const QColor rgb = color.toRgb();
    auto clamp = [](float c) { return std::clamp(c, 0.0f, 1.0f); };
    return QColor::fromRgbF(clamp(rgb.redF() + v), clamp(rgb.greenF() + v), clamp(rgb.blueF() + v), 1.0f);
}

QColor lightenColorByValue(const QColor &color, float v)
{
    return shifted(color, v);
}

QColor darkenColorByValue(const QColor &color, float v)
{
    return shifted(color, -v);
}

QColor tintedBaseColor(bool enabled)
{
    return enabled ? QColor::fromRgbF(0.0f, 0.33f, 0.8f) : QColor::fromRgbF(0.4f, 0.4f, 0.4f);
}

QColor darkBackgroundColor()
{
    return QColor::fromRgbF(0.25f, 0.25f, 0.25f);
}

QColor tabBarBackgroundColor()
{
    return QColor::fromRgbF(0.839f, 0.827f, 0.839f);
}

QColor hudTitleColor()
{
    return QColor(Qt::gray);
}

QColor hudButtonTitleColor()
{
    return QColor(Qt::lightGray);
}

} // namespace QRVInspectorStyle
