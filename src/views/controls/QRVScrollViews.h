#pragma once

#include <QScrollArea>

// A vertical scroll area nested in another: at its top or bottom end, a wheel turn that would go
// further (not a momentum phase) goes on to the enclosing scroll area instead.
class QRVVerticalScrollView : public QScrollArea {
    Q_OBJECT
public:
    explicit QRVVerticalScrollView(QWidget *parent = nullptr);

protected:
    void wheelEvent(QWheelEvent *event) override;
};

// A horizontal strip: a purely vertical wheel turn goes on to the enclosing scroll area, so the
// strip never swallows vertical scrolling; any turn with a horizontal part scrolls the strip.
class QRVHorizontalScrollView : public QScrollArea {
    Q_OBJECT
public:
    explicit QRVHorizontalScrollView(QWidget *parent = nullptr);

protected:
    void wheelEvent(QWheelEvent *event) override;
};

namespace QRVScrollViews {
// Sends a copy of the wheel event to the nearest scroll area enclosing `from`; answers whether one
// took it.
bool forwardWheelEvent(QWidget *from, QWheelEvent *event);
// Draws the scroll area's vertical scroll bar at the given opacity (0.4: a light scroller that
// does not compete with the rows).
void setScrollerAlpha(QAbstractScrollArea *area, qreal alpha);
} // namespace QRVScrollViews
