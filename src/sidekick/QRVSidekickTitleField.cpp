#include "sidekick/QRVSidekickTitleField.h"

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
    m_darkStart = std::clamp(darkStart, 0, n);
    m_darkLength = std::clamp(darkLength, 0, n - m_darkStart);
    setToolTip(title);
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

QSize QRVSidekickTitleField::sizeHint() const
{
    const QFontMetrics fm(font());
    return {std::min(fm.horizontalAdvance(m_text), 600) + 8, fm.height() + 8};
}

QSize QRVSidekickTitleField::minimumSizeHint() const
{
    return {40, QFontMetrics(font()).height() + 8};
}

void QRVSidekickTitleField::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setOpacity(m_alpha);
    const QFontMetrics fm(font());
    const QRect area = rect().adjusted(4, 0, -4, 0);
    // Head truncation: drop characters from the start until "…" and the rest fit.
    int from = 0;
    QString prefix;
    while (from < m_text.size() && fm.horizontalAdvance(prefix + m_text.mid(from)) > area.width()) {
        prefix = QStringLiteral("…");
        ++from;
        if (from < m_text.size() && m_text.at(from).isLowSurrogate())
            ++from;
    }
    struct Run {
        QString text;
        QColor color;
    };
    const QColor light = palette().color(QPalette::WindowText);
    const QColor dark(Qt::gray);
    QList<Run> runs;
    if (!prefix.isEmpty())
        runs.append({prefix, from > m_darkStart && from <= m_darkStart + m_darkLength ? dark : light});
    for (int i = from; i < m_text.size();) {
        const bool isDark = i >= m_darkStart && i < m_darkStart + m_darkLength;
        int j = i + 1;
        while (j < m_text.size() && (j >= m_darkStart && j < m_darkStart + m_darkLength) == isDark)
            ++j;
        runs.append({m_text.mid(i, j - i), isDark ? dark : light});
        i = j;
    }
    int width = 0;
    for (const Run &r : std::as_const(runs))
        width += fm.horizontalAdvance(r.text);
    int x = area.left() + std::max(0, (area.width() - width) / 2);
    const int baseline = (height() - fm.height()) / 2 + fm.ascent();
    for (const Run &r : std::as_const(runs)) {
        p.setPen(r.color);
        p.drawText(x, baseline, r.text);
        x += fm.horizontalAdvance(r.text);
    }
}

void QRVSidekickTitleField::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
    QWidget::mouseDoubleClickEvent(event);
}
