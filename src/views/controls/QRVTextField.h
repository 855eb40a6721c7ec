#pragma once

#include <QLabel>

// A text that wraps at its width and grows or shrinks in height with its text: the label asks for
// the height its text needs at its present width, also after a width change while it was hidden
// (a section laid out under another inspector tab). Spans the full width of an inspector section
// and never asks for more: a word wider than the field (a file name, a folder, an address) breaks
// where the field ends when the text is selectable. A text longer than a field can show (a damaged
// or hostile catalog's megabytes) is cut to its first MaxShownCharacters and an ellipsis before it
// is laid out, whichever way it was set.
class QRVTextField : public QLabel {
    Q_OBJECT
public:
    static constexpr qsizetype MaxShownCharacters = 5000;

    explicit QRVTextField(const QString &text = QString(), QWidget *parent = nullptr);

    // `text` cut to MaxShownCharacters (never inside a surrogate pair) and an ellipsis; unchanged
    // when it is no longer.
    static QString shownText(const QString &text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // A text set through QLabel that is too long to show is replaced by its shown part.
    void boundText() const;
    // QLabel gives the document of a selectable text its word wrap each time it lays the text out
    // anew; the field then lets the document break within a word too.
    void breakLongWords() const;

    mutable QString m_brokenText; // the text the document last had its wrap set for
};
