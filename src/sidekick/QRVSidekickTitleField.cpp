/*
 * Draws one centred line of title text, partly in grey, and cuts its start when it is too wide.
 * The setters keep the text and a clamped grey range; paintEvent() asks shownFrom() where the
 * visible part begins and splits the rest into runs of one colour. Measuring and placing both use
 * advance(), so what was found to fit also fits when drawn.
 */
#include "sidekick/QRVSidekickTitleField.h"

#include "desktop/ShownText.h"
#include "views/controls/QRVTextField.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

QRVSidekickTitleField::QRVSidekickTitleField(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QFont f = font();
    f.setPointSizeF(f.pointSizeF() + 2);
    f.setBold(true);
    setFont(f);
}

void QRVSidekickTitleField::setStringValue(const QString &title)
{
    setAttributedTitle(title, 0, 0, 0, int(title.size()));
}

void QRVSidekickTitleField::setAttributedTitle(const QString &title, int darkStart, int darkLength, int, int)
{
    m_text = title;
    const int n = int(title.size());
    // For a title of 10 characters, the range (8, 5) becomes (8, 2). The light range is not
    // needed, as whatever is not grey is drawn light.
    m_darkStart = std::clamp(darkStart, 0, n);
    m_darkLength = std::clamp(darkLength, 0, n - m_darkStart);
    setToolTip(QRVTextField::shownText(title));
    update();
}

QString QRVSidekickTitleField::darkText() const
{
    return m_text.mid(m_darkStart, m_darkLength);
}

void QRVSidekickTitleField::setAlphaValue(qreal alpha)
{
    alpha = std::clamp(alpha, 0.0, 1.0);
    if (qFuzzyCompare(alpha, m_alpha))
        return;
    m_alpha = alpha;
    update();
}

int QRVSidekickTitleField::advance(const QString &text) const
{
    return fontMetrics().horizontalAdvance(text);
}

QSize QRVSidekickTitleField::sizeHint() const
{
    const QFontMetrics fm(font());
    // Only a head long enough to fill the widest hint is measured, which bounds the cost for a
    // very long title. The added 8 matches the 4 pixel margins that paintEvent() leaves on both
    // sides.
    const QString shown = ShownText::head(m_text, ShownText::lineCapacity(fm, WidestHint));
    return {std::min(advance(shown), WidestHint) + 8, fm.height() + 8};
}

QSize QRVSidekickTitleField::minimumSizeHint() const
{
    return {40, QFontMetrics(font()).height() + 8};
}

qsizetype QRVSidekickTitleField::shownFrom(int width) const
{
    const qsizetype n = m_text.size();
    // Of a longer title only the last `capacity` characters can show after the ellipsis.
    const qsizetype capacity = ShownText::lineCapacity(fontMetrics(), width);
    // The length is compared first, so a title beyond the capacity is never measured whole.
    if (n <= capacity && advance(m_text) <= width)
        return 0;
    const auto fits = [&](qsizetype from) {
        if (from >= n)
            return true; // the ellipsis alone
        QString rest(QChar(0x2026));
        rest.append(QStringView(m_text).mid(from));
        return advance(rest) <= width;
    };
    // A start never splits a surrogate pair; the narrower the rest the later it starts, so the
    // first start that fits is found by halving.
    const auto start = [&](qsizetype i) { return i < n && m_text.at(i).isLowSurrogate() ? i + 1 : i; };
    // The search starts at 1 or later, because a cut title has lost at least one character. With
    // 20 characters and a capacity of 8 it starts at 12.
    qsizetype low = start(std::max<qsizetype>(1, n - capacity));
    qsizetype high = n;
    while (low < high) {
        const qsizetype middle = start(low + (high - low) / 2);
        // Stepping over a surrogate pair can push the middle up to high. With low 4, high 6 and a
        // low surrogate at 5, the middle becomes 6, so only 4 is left to test; without this branch
        // the loop could repeat forever.
        if (middle >= high) {
            if (fits(low))
                high = low;
            else
                low = high;
        } else if (fits(middle)) {
            high = middle;
        } else {
            low = start(middle + 1);
        }
    }
    return high;
}

void QRVSidekickTitleField::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setOpacity(m_alpha);
    const QFontMetrics fm(font());
    const QRect area = rect().adjusted(4, 0, -4, 0);
    // Head truncation: the start gives way to "…" until the rest fits.
    const qsizetype from = shownFrom(area.width());
    const QString prefix = from > 0 ? QStringLiteral("…") : QString();
    struct Run {
        QString text;
        QColor color;
    };
    const QColor light = palette().color(QPalette::WindowText);
    const QColor dark(Qt::gray);
    QList<Run> runs;
    // The ellipsis takes the colour of the last character cut. With a grey range of (0, 5), a
    // start at 5 gives a grey ellipsis and a start at 6 a light one.
    if (!prefix.isEmpty())
        runs.append({prefix, from > m_darkStart && from <= m_darkStart + m_darkLength ? dark : light});
    for (qsizetype i = from; i < m_text.size();) {
        const bool isDark = i >= m_darkStart && i < m_darkStart + m_darkLength;
        qsizetype j = i + 1;
        while (j < m_text.size() && (j >= m_darkStart && j < m_darkStart + m_darkLength) == isDark)
            ++j;
        runs.append({m_text.mid(i, j - i), isDark ? dark : light});
        i = j;
    }
    int width = 0;
    for (const Run &r : std::as_const(runs))
        width += advance(r.text);
    // Never starts left of the margin, even when the ellipsis alone is wider than the area.
    int x = area.left() + std::max(0, (area.width() - width) / 2);
    const int baseline = (height() - fm.height()) / 2 + fm.ascent();
    for (const Run &r : std::as_const(runs)) {
        p.setPen(r.color);
        p.drawText(x, baseline, r.text);
        x += advance(r.text);
    }
}

void QRVSidekickTitleField::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
    QWidget::mouseDoubleClickEvent(event);
}
