#pragma once

#include <QString>
#include <Qt>

class QFontMetrics;
class QStyleOptionViewItem;
class QWidget;

// What of a stored text a line or a field can show. A stored text may be 64 KiB long (a damaged
// or hostile answer, a restored catalog): it is cut to what can show before it is measured or laid
// out, so drawing it costs what is shown, not its length. For a text that fits, and for the part of
// a longer one that shows, nothing changes.
namespace ShownText {

// `text` cut to its first `count` UTF-16 units (never inside a surrogate pair) and an ellipsis;
// unchanged when it is no longer.
QString head(const QString &text, qsizetype count);
// `text` cut to an ellipsis and its last `count` UTF-16 units (never inside a surrogate pair);
// unchanged when it is no longer.
QString tail(const QString &text, qsizetype count);

// The most UTF-16 units that a line `width` pixels wide can show in the font of `metrics`: twice
// what fits of its narrowest characters (room for combining marks and surrogate pairs), and some.
qsizetype lineCapacity(const QFontMetrics &metrics, int width);
// The same for a character `narrowest` pixels wide, the narrowest the font has.
qsizetype lineCapacity(int narrowest, int width);

// `text` cut to `capacity` units at the end `mode` elides: the head stays for Qt::ElideRight and
// Qt::ElideNone, the tail for Qt::ElideLeft, both for Qt::ElideMiddle.
QString forLine(const QString &text, Qt::TextElideMode mode, qsizetype capacity);

// The head of `text` that a line as wide as the screens (of `widget`, else the primary one) can
// show: for a title that takes the width it needs, as a button's.
QString forScreenLine(const QString &text, const QFontMetrics &metrics, const QWidget *widget = nullptr);

// metrics.elidedText() of what of `text` a line `width` wide can show: the same text the whole
// would give, at a cost that follows the width.
QString elided(const QFontMetrics &metrics, const QString &text, Qt::TextElideMode mode, int width);

// `text` as a word-wrapped line `width` pixels wide shows it on at most `lines` lines (a label's,
// an alert's): each piece between two chances to break a line that is wider than the line is cut
// to the line's width in its middle, and a text that takes more lines loses its middle; unchanged
// when it fits. What it measures and lays out follows the lines, not the length of `text`.
QString wrapped(const QString &text, const QFontMetrics &metrics, int width, int lines);

// An item's text cut to what its rectangle can show (a rectangle without size, as a size hint's:
// what the screens can show): the end its elide mode elides gives way on one line, a wrapped
// text's end on as many lines as the rectangle is high.
void boundItemText(QStyleOptionViewItem *option);

} // namespace ShownText
