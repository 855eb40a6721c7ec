/*
 * Hands wheel turns on from a nested scroll area to the one around it, and fades scroll bars. Both
 * wheelEvent overrides judge the angle delta, then call forwardWheelEvent; if it finds no
 * enclosing area, the turn falls through to QScrollArea.
 */
#include "views/controls/QRVScrollViews.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QScrollBar>
#include <QWheelEvent>

bool QRVScrollViews::forwardWheelEvent(QWidget *from, QWheelEvent *event)
{
    // Starts at the parent because `from` may itself be a scroll area, which would otherwise be
    // sent its own event again.
    QWidget *ancestor = from->parentWidget();
    while (ancestor && !qobject_cast<QAbstractScrollArea *>(ancestor))
        ancestor = ancestor->parentWidget();
    if (!ancestor)
        return false;
    QWidget *target = static_cast<QAbstractScrollArea *>(ancestor)->viewport();
    const QPointF globalPos = event->globalPosition();
    QWheelEvent copy(target->mapFromGlobal(globalPos), globalPos, event->pixelDelta(), event->angleDelta(),
                     event->buttons(), event->modifiers(), event->phase(), event->inverted(), event->source(),
                     event->pointingDevice());
    QApplication::sendEvent(target, &copy);
    return true;
}

QRVVerticalScrollView::QRVVerticalScrollView(QWidget *parent) : QScrollArea(parent) {}

void QRVVerticalScrollView::wheelEvent(QWheelEvent *event)
{
    if (event->phase() != Qt::ScrollMomentum) {
        const QScrollBar *bar = verticalScrollBar();
        const int dy = event->angleDelta().y();
        // With a range of 0 to 300, value 300 and dy -120 is past the end. When the content fits,
        // minimum equals maximum, so a turn either way is forwarded.
        const bool pastEnd = bar->value() == bar->maximum() && dy < 0;
        const bool pastStart = bar->value() == bar->minimum() && dy > 0;
        if ((pastEnd || pastStart) && QRVScrollViews::forwardWheelEvent(this, event)) {
            event->accept();
            return;
        }
    }
    QScrollArea::wheelEvent(event);
}

QRVHorizontalScrollView::QRVHorizontalScrollView(QWidget *parent) : QScrollArea(parent)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void QRVHorizontalScrollView::wheelEvent(QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    // A delta of (0, -120) is forwarded; (30, -120) stays here.
    if (delta.y() != 0 && delta.x() == 0 && QRVScrollViews::forwardWheelEvent(this, event)) {
        event->accept();
        return;
    }
    QScrollArea::wheelEvent(event);
}

void QRVScrollViews::setScrollerAlpha(QAbstractScrollArea *area, qreal alpha)
{
    QScrollBar *bar = area ? area->verticalScrollBar() : nullptr;
    if (!bar)
        return;
    // The bar owns its effect and deletes the previous one when a new one is set.
    auto *effect = new QGraphicsOpacityEffect(bar);
    effect->setOpacity(alpha);
    bar->setGraphicsEffect(effect);
}
