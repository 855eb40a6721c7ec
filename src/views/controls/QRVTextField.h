#pragma once

#include <QLabel>

#include <memory>

class QTextDocument;

// A text that wraps at its width and grows or shrinks in height with its text: the label asks for
// the height its text needs at its present width, also after a width change while it was hidden
// (a section laid out under another inspector tab). Spans the full width of an inspector section
// and never asks for more: a word wider than the field (a file name, a folder, an address) breaks
// where the field ends when the text is selectable. A field shows at most maximumLines() lines of
// at most LineCharacters characters: a text longer than that (a damaged or hostile catalog's
// megabytes, a restored catalog's 64 KiB) is cut to that many characters and an ellipsis before it
// is laid out, whichever way it was set, so that a layout costs what the field shows.
//
// A selectable text is drawn from QLabel's document. Its sizes are laid out in a document of the
// field's own, once per text and width, as QLabel would lay them out with the field's wrap; the
// label's document is laid out once at each new text, font or size, when it is next painted (and
// once more when a word is wider than the field). The least height is that of the text unwrapped.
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
    ~QRVTextField() override;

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
    // What the sizes of the text depend on besides the width asked.
    struct Look {
        QString text;
        QFont font;
        QMargins margins;
        int margin = 0;
        int indent = 0;
        QSize minimumSize;
        Qt::Alignment alignment;
        bool wordWrap = false;
        bool document = false;
        bool operator==(const Look &) const = default;
    };

    // A text set through QLabel that is too long to show is replaced by its shown part.
    void boundText() const;
    // The document QLabel draws a selectable (or rich) text from; null while it draws it itself.
    QTextDocument *labelDocument() const;
    // QLabel's size of the text for `width` (-1: the width QLabel chooses itself), laid out with
    // the field's wrap in the field's own document.
    QSize documentSize(int width) const;
    // The height QLabel lays out for `width` when it draws the text itself.
    int labelHeight(int width) const;
    // The label's document laid out for the paint to come: once at a new text, font or size, at
    // the field's width, breaking a word wider than the field.
    void prepareDocument();

    Look look() const;
    // The sizes kept for `look`; forgotten when it changed.
    QList<std::pair<int, QSize>> &sizesFor(const Look &look) const;

    int m_maximumLines = MaxShownLines;
    mutable std::unique_ptr<QTextDocument> m_measure; // the field's own document, for its sizes
    mutable Look m_measured;                          // the look m_measure holds the text of
    mutable Look m_sized;                             // the look the sizes were laid out for
    mutable QList<std::pair<int, QSize>> m_sizes;     // (width asked, size), the newest last
    Look m_painted;                                   // the look the label's document was laid out for
    QSize m_paintedSize;
};
