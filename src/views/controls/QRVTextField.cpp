#include "views/controls/QRVTextField.h"

#include <QResizeEvent>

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

QSize QRVTextField::minimumSizeHint() const
{
    return QSize(0, QLabel::minimumSizeHint().height());
}

void QRVTextField::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    // The height asked for follows the width: the layout asks again.
    if (event->size().width() != event->oldSize().width() && !text().isEmpty())
        updateGeometry();
}
