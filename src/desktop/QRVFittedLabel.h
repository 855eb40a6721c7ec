#pragma once

#include <QLabel>

// A wrapping label for a text that carries a name or a title (a sheet's heading, an account's
// fields): it takes the width its layout gives it and never widens its window, and shows what of
// its whole text `maximumLines()` lines of that width hold (ShownText::wrapped: a word wider than
// the line is cut in its middle, a text of more lines loses its middle), shown anew at each new
// width (before its first layout, its screen's width). A 64 KiB name costs what the lines show.
class QRVFittedLabel : public QLabel {
    Q_OBJECT
public:
    explicit QRVFittedLabel(int maximumLines, QWidget *parent = nullptr);

    // The whole text; the label shows what of it fits.
    void setWholeText(const QString &text);
    int maximumLines() const { return m_maximumLines; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fit();

    QString m_wholeText;
    int m_maximumLines = 1;
    int m_fittedWidth = -1; // the width the shown text was fitted to
};
