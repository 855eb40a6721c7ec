#pragma once

#include <QLabel>

// A text that wraps at its width and grows or shrinks in height with its text: the label asks for
// the height its text needs at its present width, also after a width change while it was hidden
// (a section laid out under another inspector tab). Spans the full width of an inspector section.
class QRVTextField : public QLabel {
    Q_OBJECT
public:
    explicit QRVTextField(const QString &text = QString(), QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
};
