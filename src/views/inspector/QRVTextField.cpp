/*
 * Makes a wrapping plain-text label whose preferred height follows its current width, so that long
 * values get room for all their lines.
 */
#include "views/inspector/QRVTextField.h"

QRVTextField::QRVTextField(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QSize QRVTextField::sizeHint() const
{
    const QSize hint = QLabel::sizeHint();
    return width() > 0 ? QSize(width(), heightForWidth(width())) : hint;
}

// A minimum width of 0 lets the label become narrower than its text.
QSize QRVTextField::minimumSizeHint() const
{
    return QSize(0, QLabel::minimumSizeHint().height());
}
