#include "views/controls/QRVTextField.h"

#include "desktop/ShownText.h"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QTextDocument>
#include <QTextOption>
#include <QtMath>

namespace {

// The sizes kept per look: the widths a layout asks for while it settles.
constexpr qsizetype KeptSizes = 8;

} // namespace

QRVTextField::QRVTextField(const QString &text, QWidget *parent) : QLabel(shownText(text), parent)
{
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QRVTextField::~QRVTextField() = default;

QString QRVTextField::shownText(const QString &text, int lines)
{
    return ShownText::head(text, qsizetype(std::max(lines, 1)) * LineCharacters);
}

void QRVTextField::setMaximumLines(int lines)
{
    m_maximumLines = std::max(lines, 1);
    boundText();
}

void QRVTextField::boundText() const
{
    // QLabel::setText is no virtual function: the text is bounded before the first layout asks
    // for a size or a paint.
    if (text().size() > qsizetype(m_maximumLines) * LineCharacters)
        const_cast<QRVTextField *>(this)->setText(shownText(text(), m_maximumLines));
}

QTextDocument *QRVTextField::labelDocument() const
{
    return findChild<QTextDocument *>();
}

QRVTextField::Look QRVTextField::look() const
{
    Look l;
    l.text = text();
    l.font = font();
    l.margins = contentsMargins();
    l.margin = margin();
    l.indent = indent();
    l.minimumSize = minimumSize();
    l.alignment = alignment();
    l.wordWrap = wordWrap();
    l.document = textFormat() == Qt::PlainText && labelDocument();
    return l;
}

QList<std::pair<int, QSize>> &QRVTextField::sizesFor(const Look &look) const
{
    if (!(m_sized == look)) {
        m_sized = look;
        m_sizes.clear();
    }
    return m_sizes;
}

QSize QRVTextField::documentSize(int width) const
{
    const Look l = look();
    QList<std::pair<int, QSize>> &sizes = sizesFor(l);
    for (const auto &[w, size] : std::as_const(sizes))
        if (w == width)
            return size;
    if (!m_measure) {
        m_measure = std::make_unique<QTextDocument>();
        m_measure->setUndoRedoEnabled(false);
        m_measure->setDocumentMargin(0);
    }
    if (m_measured.text != l.text || m_measured.font != l.font || m_measured.alignment != l.alignment ||
        m_measured.wordWrap != l.wordWrap || !m_measured.document) {
        m_measured = l;
        // Without a page nothing is laid out: the text is laid out once a width is set below.
        m_measure->setPageSize(QSizeF(0, 0));
        if (const QTextDocument *label = labelDocument())
            m_measure->documentLayout()->setPaintDevice(label->documentLayout()->paintDevice());
        m_measure->setDefaultFont(l.font);
        m_measure->setPlainText(l.text);
        QTextOption option = m_measure->defaultTextOption();
        option.setAlignment(l.alignment);
        option.setWrapMode(l.wordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::ManualWrap);
        m_measure->setDefaultTextOption(option);
    }
    // The width QLabel gives its document for `width`, and what it adds around the text.
    int w = width;
    if (minimumWidth() > 0)
        w = std::max(w, minimumWidth());
    int hextra = 2 * l.margin;
    int vextra = hextra;
    int indent = l.indent;
    if (indent < 0 && frameWidth())
        indent = fontMetrics().horizontalAdvance(QLatin1Char('x')) - 2 * l.margin;
    if (indent > 0) {
        if ((l.alignment & (Qt::AlignLeft | Qt::AlignRight)) || !(l.alignment & Qt::AlignHorizontal_Mask))
            hextra += indent;
        if (l.alignment & (Qt::AlignTop | Qt::AlignBottom))
            vextra += indent;
    }
    const int marginsWidth = l.margins.left() + l.margins.right();
    if (!l.wordWrap)
        m_measure->setTextWidth(-1);
    else if (w >= 0)
        m_measure->setTextWidth(std::max(w - hextra - marginsWidth, 0));
    else
        m_measure->adjustSize();
    const QSizeF laidOut = m_measure->size();
    const QSize size = QSize(qCeil(laidOut.width()) + hextra + marginsWidth,
                             qCeil(laidOut.height()) + vextra + l.margins.top() + l.margins.bottom())
                           .expandedTo(l.minimumSize);
    if (sizes.size() >= KeptSizes)
        sizes.removeFirst();
    sizes.append({width, size});
    return size;
}

int QRVTextField::labelHeight(int width) const
{
    QList<std::pair<int, QSize>> &sizes = sizesFor(look());
    for (const auto &[w, size] : std::as_const(sizes))
        if (w == width)
            return size.height();
    const int height = QLabel::heightForWidth(width);
    if (sizes.size() >= KeptSizes)
        sizes.removeFirst();
    sizes.append({width, QSize(0, height)});
    return height;
}

QSize QRVTextField::sizeHint() const
{
    boundText();
    // Laid out at its width once it has one; before, QLabel's own hint.
    if (width() > 0)
        return QSize(width(), heightForWidth(width()));
    if (!look().document)
        return QLabel::sizeHint();
    ensurePolished();
    return documentSize(-1);
}

QSize QRVTextField::minimumSizeHint() const
{
    boundText();
    if (text().isEmpty() || !wordWrap())
        return QSize(0, QLabel::minimumSizeHint().height());
    // QLabel's least height is that of the text unwrapped (its hint at any width wraps to as many
    // lines or more), without its three layouts of the whole text.
    return QSize(0, heightForWidth(QWIDGETSIZE_MAX));
}

int QRVTextField::heightForWidth(int width) const
{
    boundText();
    return look().document ? documentSize(width).height() : labelHeight(width);
}

void QRVTextField::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    // The height asked for follows the width: the layout asks again.
    if (event->size().width() != event->oldSize().width() && !text().isEmpty())
        updateGeometry();
}

void QRVTextField::prepareDocument()
{
    QTextDocument *document = labelDocument();
    if (!document || !wordWrap())
        return;
    const Look now = look();
    if (!(now == m_painted) || size() != m_paintedSize) {
        m_painted = now;
        m_paintedSize = size();
        // QLabel lays a new text, font or size out anew at its next use of the document, in steps
        // that each lay the whole text out: without a page they lay nothing out, and the last,
        // which gives the document the field's width, lays the text out once. A move of no button
        // outside the text has QLabel take them now, and selects nothing.
        const QSizeF page = document->pageSize();
        document->setPageSize(QSizeF(0, 0));
        QMouseEvent move(QEvent::MouseMove, QPointF(-1, -1), mapToGlobal(QPointF(-1, -1)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QLabel::mouseMoveEvent(&move);
        if (document->pageSize().isNull()) // QLabel had its document laid out already
            document->setPageSize(page);
    }
    // QLabel gives its document a word wrap: where a word is wider than the field, it breaks
    // where the field ends.
    if (document->defaultTextOption().wrapMode() != QTextOption::WrapAtWordBoundaryOrAnywhere &&
        document->size().width() > document->textWidth()) {
        QTextOption option = document->defaultTextOption();
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        document->setDefaultTextOption(option);
    }
}

void QRVTextField::paintEvent(QPaintEvent *event)
{
    boundText();
    prepareDocument();
    QLabel::paintEvent(event);
}
