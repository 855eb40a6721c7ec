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

    // Where the part of the title drawn in a line `width` wide starts: 0 when the whole title fits,
    // else the first character from which "…" and the rest fit (the title's end when none does).
    // Only the last characters a line can show are measured, however long the title.
    qsizetype shownFrom(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void doubleClicked();

protected:
    // The width of `text` in the field's font: every measure of the title goes through it.
    virtual int advance(const QString &text) const;
    void paintEvent(QPaintEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    static constexpr int WidestHint = 600; // the widest the field asks to be

    QString m_text;
    int m_darkStart = 0;
    int m_darkLength = 0;
    qreal m_alpha = 1.0;
};
