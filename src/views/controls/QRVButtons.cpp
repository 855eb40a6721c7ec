/*
 * Gives push and tool buttons custom painting and hover feedback. Two classes paint their own
 * pressed look, one replacing the style's drawing and one covering it, so each must draw the title
 * itself. The hover button instead runs one reusable animation on an opacity effect, started by
 * the pointer entering and leaving.
 */
#include "views/controls/QRVButtons.h"

#include "views/controls/QRVInspectorStyle.h"

#include <QGraphicsOpacityEffect>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>

namespace {

QPainterPath rounded(const QRectF &rect)
{
    QPainterPath path;
    path.addRoundedRect(rect, 4, 4);
    return path;
}

} // namespace

QRVTintedButton::QRVTintedButton(const QString &text, QWidget *parent) : QPushButton(text, parent) {}

void QRVTintedButton::paintEvent(QPaintEvent *)
{
    using namespace QRVInspectorStyle;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = rect();
    const QColor base = tintedBaseColor(isEnabled());
    // Fills the whole bezel dark first; the gradient laid over it one pixel further in leaves this
    // as the rim, and when pressed, with no gradient, it is the whole face.
    painter.fillPath(rounded(frame), darkenColorByValue(base, tintedShadeStep));
    if (!isDown()) {
        const QRectF inner = frame.adjusted(1, 1, -1, -1);
        QLinearGradient gradient(inner.topLeft(), inner.bottomLeft());
        gradient.setColorAt(0.0, lightenColorByValue(base, tintedShadeStep));
        gradient.setColorAt(1.0, base);
        painter.fillPath(rounded(inner), gradient);
    }
    painter.setPen(Qt::white);
    painter.drawText(frame, Qt::AlignCenter | Qt::TextShowMnemonic, text());
}

QRVHelpButton::QRVHelpButton(const QString &text, QWidget *parent) : QPushButton(text, parent)
{
    setCursor(Qt::PointingHandCursor);
}

QRVHighlightingButton::QRVHighlightingButton(const QString &text, QWidget *parent) : QPushButton(text, parent)
{
}

void QRVHighlightingButton::paintEvent(QPaintEvent *event)
{
    QPushButton::paintEvent(event);
    if (!isDown())
        return;
    QPainter painter(this);
    // Covers the drawn button, title included, so the title is painted again below; the Active
    // group keeps the colour the same in an inactive window.
    painter.fillRect(rect(), palette().color(QPalette::Active, QPalette::Highlight));
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextShowMnemonic, text());
}

QRVHoverButtonView::QRVHoverButtonView(QWidget *parent) : QToolButton(parent)
{
    setAutoRaise(true);
    m_effect = new QGraphicsOpacityEffect(this);
    m_effect->setOpacity(restingOpacity);
    setGraphicsEffect(m_effect);
    m_animation = new QPropertyAnimation(m_effect, "opacity", this);
    m_animation->setDuration(150);
}

double QRVHoverButtonView::opacity() const
{
    return m_effect->opacity();
}

void QRVHoverButtonView::fadeTo(double opacity)
{
    m_animation->stop();
    // Starts from the value on screen, not from a constant: leaving when the fade-in has reached
    // 0.6 runs from 0.6 to 0.4 with no jump.
    m_animation->setStartValue(m_effect->opacity());
    m_animation->setEndValue(opacity);
    m_animation->start();
}

void QRVHoverButtonView::enterEvent(QEnterEvent *event)
{
    QToolButton::enterEvent(event);
    fadeTo(hoverOpacity);
}

void QRVHoverButtonView::leaveEvent(QEvent *event)
{
    QToolButton::leaveEvent(event);
    fadeTo(restingOpacity);
}
