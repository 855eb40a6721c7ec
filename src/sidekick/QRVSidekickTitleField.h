#pragma once

#include <QWidget>

// The Sidekick's centred title line: one line of text, in white, with an optional grey part (the
// show and season before an episode, the year after a title). An overlong line loses its start,
// so the end (the episode, the year) stays readable. The whole line is drawn at alphaValue() (1 at
// first; the controller fades it with the tab). A double click emits doubleClicked().
class QRVSidekickTitleField : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal alphaValue READ alphaValue WRITE setAlphaValue)
public:
    explicit QRVSidekickTitleField(QWidget *parent = nullptr);

    // The whole title in white.
    void setStringValue(const QString &title);
    // The title with the dark range in grey and the light range in white; characters outside both
    // ranges stay white. Ranges are (start, length) in UTF-16 code units, clamped to the title.
    void setAttributedTitle(const QString &title, int darkStart, int darkLength, int lightStart,
                            int lightLength);
    QString stringValue() const { return m_text; }
    // The part drawn in grey (for tests and accessibility).
    QString darkText() const;
    // The opacity the line is drawn with, 0 to 1.
    qreal alphaValue() const { return m_alpha; }
    void setAlphaValue(qreal alpha);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QString m_text;
    int m_darkStart = 0;
    int m_darkLength = 0;
    qreal m_alpha = 1.0;
};
