#pragma once

#include <QLabel>

// A text that wraps at its width and grows or shrinks in height with its text: the label asks for
// the height its text needs at its present width, also after a width change while it was hidden
// (a section laid out under another inspector tab). Spans the full width of an inspector section
// and never asks for more: a word wider than the field (a file name, a folder, an address) breaks
// where the field ends when the text is selectable. A field shows at most maximumLines() lines of
// at most LineCharacters characters: a text longer than that (a damaged or hostile catalog's
// megabytes, a restored catalog's 64 KiB) is cut to that many characters and an ellipsis before it
// is laid out, whichever way it was set, so that a layout costs what the field shows. The height
// for each width is laid out once per text, and the least height is that of the text unwrapped.
class QRVTextField : public QLabel {
    Q_OBJECT
public:
    // More than a line of the widest inspector column holds of a narrow font's characters.
    static constexpr qsizetype LineCharacters = 100;
    // The lines of a field that shows prose (a biography), unless it is told fewer; of an overview
    // or a list of specifications; of a name, a title, a path or a technical value.
    static constexpr int MaxShownLines = 50;
    static constexpr int OverviewLines = 20;
    static constexpr int NameLines = 4;
    static constexpr qsizetype MaxShownCharacters = MaxShownLines * LineCharacters;

    explicit QRVTextField(const QString &text = QString(), QWidget *parent = nullptr);

    // `text` cut to what `lines` lines show, lines × LineCharacters (never inside a surrogate pair),
    // and an ellipsis; unchanged when it is no longer.
    static QString shownText(const QString &text, int lines = MaxShownLines);

    // The most lines the field shows (MaxShownLines unless set): a name, a path or a technical
    // value shows a few. A text already set is cut again.
    void setMaximumLines(int lines);
    int maximumLines() const { return m_maximumLines; }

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

    // The height QLabel lays out for `width` (QWIDGETSIZE_MAX: the text unwrapped), kept while the
    // text, the font and the margins stay (the rest of the look is set before the first layout).
    int laidOutHeight(int width) const;

    int m_maximumLines = MaxShownLines;
    mutable QString m_brokenText;  // the text the document last had its wrap set for
    mutable QString m_heightsText; // the text, font and margins the heights were laid out for
    mutable QFont m_heightsFont;
    mutable QMargins m_heightsMargins;
    mutable QList<std::pair<int, int>> m_heights; // (width, height), the newest last
};
