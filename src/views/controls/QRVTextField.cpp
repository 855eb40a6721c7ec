#include "views/controls/QRVTextField.h"

#include "desktop/ShownText.h"

#include <QResizeEvent>
#include <QTextDocument>
#include <QTextOption>

QRVTextField::QRVTextField(const QString &text, QWidget *parent) : QLabel(shownText(text), parent)
{
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QString QRVTextField::shownText(const QString &text, int lines)
{
    return ShownText::head(text, qsizetype(std::max(lines, 1)) * LineCharacters);
}

void QRVTextField::setMaximumLines(int lines)
{
    m_maximumLines = std::max(lines, 1);
    boundText();
}

void QRVTextField::boundText() const
{
    // QLabel::setText is no virtual function: the text is bounded before the first layout asks
    // for a size or a paint.
    if (text().size() > qsizetype(m_maximumLines) * LineCharacters)
        const_cast<QRVTextField *>(this)->setText(shownText(text(), m_maximumLines));
}

void QRVTextField::breakLongWords() const
{
    boundText();
    auto *document = findChild<QTextDocument *>();
    if (!document)
        return;
    // Once per text: a layout here also runs within a paint, and each one asks for another paint.
    if (m_brokenText == text() &&
        document->defaultTextOption().wrapMode() == QTextOption::WrapAtWordBoundaryOrAnywhere)
        return;
    QLabel::heightForWidth(std::max(width(), 1)); // lays out a new text, with QLabel's wrap
    m_brokenText = text();
    QTextOption option = document->defaultTextOption();
    if (option.wrapMode() == QTextOption::WrapAtWordBoundaryOrAnywhere)
        return;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document->setDefaultTextOption(option);
}

int QRVTextField::laidOutHeight(int width) const
{
    if (m_heightsText != text() || m_heightsFont != font() || m_heightsMargins != contentsMargins()) {
        m_heightsText = text();
        m_heightsFont = font();
        m_heightsMargins = contentsMargins();
        m_heights.clear();
    }
    for (const auto &[w, h] : std::as_const(m_heights))
        if (w == width)
            return h;
    const int height = QLabel::heightForWidth(width);
    if (m_heights.size() >= 8)
        m_heights.removeFirst();
    m_heights.append({width, height});
    return height;
}

QSize QRVTextField::sizeHint() const
{
    boundText();
    // Laid out at its width once it has one; before, QLabel's own hint.
    return width() > 0 ? QSize(width(), heightForWidth(width())) : QLabel::sizeHint();
}

QSize QRVTextField::minimumSizeHint() const
{
    boundText();
    if (text().isEmpty() || !wordWrap())
        return QSize(0, QLabel::minimumSizeHint().height());
    // QLabel's least height is that of the text unwrapped (its hint at any width wraps to as many
    // lines or more), without its three layouts of the whole text.
    breakLongWords();
    return QSize(0, laidOutHeight(QWIDGETSIZE_MAX));
}

int QRVTextField::heightForWidth(int width) const
{
    breakLongWords();
    return laidOutHeight(width);
}

void QRVTextField::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    // The height asked for follows the width: the layout asks again.
    if (event->size().width() != event->oldSize().width() && !text().isEmpty())
        updateGeometry();
}

void QRVTextField::paintEvent(QPaintEvent *event)
{
    breakLongWords();
    QLabel::paintEvent(event);
}
