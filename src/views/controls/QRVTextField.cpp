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

QString QRVTextField::shownText(const QString &text)
{
    return ShownText::head(text, MaxShownCharacters);
}

void QRVTextField::boundText() const
{
    // QLabel::setText is no virtual function: the text is bounded before the first layout asks
    // for a size or a paint.
    if (text().size() > MaxShownCharacters)
        const_cast<QRVTextField *>(this)->setText(shownText(text()));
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

QSize QRVTextField::sizeHint() const
{
    boundText();
    const QSize hint = QLabel::sizeHint();
    return width() > 0 ? QSize(width(), heightForWidth(width())) : hint;
}

QSize QRVTextField::minimumSizeHint() const
{
    boundText();
    return QSize(0, QLabel::minimumSizeHint().height());
}

int QRVTextField::heightForWidth(int width) const
{
    breakLongWords();
    return QLabel::heightForWidth(width);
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
