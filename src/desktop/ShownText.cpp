#include "desktop/ShownText.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QStyleOptionViewItem>
#include <QTextBoundaryFinder>
#include <QWidget>

#include <algorithm>

namespace {

const QChar ellipsis(0x2026);

// The size a size hint is measured for: no item is larger than the screens.
QSize screensSize(const QWidget *widget)
{
    const QScreen *screen = widget ? widget->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->virtualGeometry().size().expandedTo(QSize(1, 1)) : QSize(4096, 4096);
}

// `text` with each piece between two chances to break a line that is wider than `width` cut to
// that width in its middle; the white space a line may end with is not counted.
QString piecesFitted(const QString &text, const QFontMetrics &metrics, int width)
{
    QString fitted;
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = breaks.toNextBoundary();
        if (end <= start)
            end = text.size();
        qsizetype word = end;
        while (word > start && text.at(word - 1).isSpace())
            --word;
        const QString piece = text.mid(start, word - start);
        fitted += metrics.horizontalAdvance(piece) > width ? metrics.elidedText(piece, Qt::ElideMiddle, width)
                                                           : piece;
        fitted += QStringView(text).mid(word, end - word);
        start = end;
    }
    return fitted;
}

} // namespace

namespace ShownText {

QString head(const QString &text, qsizetype count)
{
    if (text.size() <= count)
        return text;
    qsizetype end = std::max<qsizetype>(count, 0);
    if (end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end) + ellipsis;
}

QString tail(const QString &text, qsizetype count)
{
    if (text.size() <= count)
        return text;
    qsizetype start = text.size() - std::max<qsizetype>(count, 0);
    if (start < text.size() && text.at(start).isLowSurrogate())
        ++start;
    return ellipsis + text.mid(start);
}

qsizetype lineCapacity(int narrowest, int width)
{
    return 2 * (qsizetype(std::max(width, 0)) / std::max(narrowest, 1) + 1) + 16;
}

qsizetype lineCapacity(const QFontMetrics &metrics, int width)
{
    int narrowest = metrics.horizontalAdvance(QLatin1Char(' '));
    for (const char c : {'.', ',', '\'', '|', '!', 'i', 'l', 'j', 'I', '1'})
        narrowest = std::min(narrowest, metrics.horizontalAdvance(QLatin1Char(c)));
    return lineCapacity(narrowest, width);
}

QString forLine(const QString &text, Qt::TextElideMode mode, qsizetype capacity)
{
    if (text.size() <= capacity)
        return text;
    switch (mode) {
    case Qt::ElideLeft:
        return tail(text, capacity);
    case Qt::ElideMiddle: {
        // Each end keeps what a whole line could show of it.
        if (text.size() <= 2 * capacity)
            return text;
        QString ends = head(text, capacity);
        ends.chop(1);
        return ends + tail(text, capacity);
    }
    case Qt::ElideRight:
    case Qt::ElideNone:
        break;
    }
    return head(text, capacity);
}

QString forScreenLine(const QString &text, const QFontMetrics &metrics, const QWidget *widget)
{
    return head(text, lineCapacity(metrics, screensSize(widget).width()));
}

QString elided(const QFontMetrics &metrics, const QString &text, Qt::TextElideMode mode, int width)
{
    return metrics.elidedText(forLine(text, mode, lineCapacity(metrics, width)), mode, width);
}

QString wrapped(const QString &text, const QFontMetrics &metrics, int width, int lines)
{
    width = std::max(width, 1);
    lines = std::max(lines, 1);
    const int height = lines * metrics.lineSpacing();
    // What the lines can show at most; while the pieces take more lines, each end keeps half.
    for (qsizetype capacity = lineCapacity(metrics, width) * lines;; capacity /= 2) {
        const QString shown = piecesFitted(forLine(text, Qt::ElideMiddle, capacity), metrics, width);
        if (capacity == 0 ||
            metrics.boundingRect(QRect(0, 0, width, height), Qt::TextWordWrap, shown).height() <= height)
            return shown == text ? text : shown;
    }
}

void boundItemText(QStyleOptionViewItem *option)
{
    const QSize size = option->rect.isValid() ? option->rect.size() : screensSize(option->widget);
    qsizetype capacity = lineCapacity(option->fontMetrics, size.width());
    if (option->features & QStyleOptionViewItem::WrapText) {
        // A wrapped text shows the head of as many lines as the item is high.
        capacity *= std::max(1, size.height() / std::max(option->fontMetrics.lineSpacing(), 1));
        option->text = head(option->text, capacity);
        return;
    }
    option->text = forLine(option->text, option->textElideMode, capacity);
}

} // namespace ShownText
