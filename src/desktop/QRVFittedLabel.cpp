/*
 * Keeps the whole text apart from what QLabel displays, and cuts a new version from it when the
 * text is set or the width changes.
 */
#include "desktop/QRVFittedLabel.h"

#include "desktop/ShownText.h"

#include <QResizeEvent>
#include <QScreen>

#include <algorithm>

QRVFittedLabel::QRVFittedLabel(int maximumLines, QWidget *parent)
    : QLabel(parent), m_maximumLines(std::max(maximumLines, 1))
{
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    // Ignoring the text's own width stops a long name from widening the window; height-for-width
    // lets the layout give more height as the label narrows.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void QRVFittedLabel::setWholeText(const QString &text)
{
    m_wholeText = text;
    fit();
}

void QRVFittedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    // A change of height alone needs no new cut.
    if (contentsRect().width() != m_fittedWidth)
        fit();
}

void QRVFittedLabel::fit()
{
    // Until a layout gives the label its width, the widest it can be: its screen's.
    const QScreen *shownOn = screen();
    m_fittedWidth = testAttribute(Qt::WA_Resized) || !shownOn ? contentsRect().width()
                                                              : shownOn->availableGeometry().width();
    setText(ShownText::wrapped(m_wholeText, fontMetrics(), m_fittedWidth, m_maximumLines));
}
