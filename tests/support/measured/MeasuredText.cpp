/*
 * Stands between the test program and a set of Qt Gui's measuring, layout and drawing functions to
 * learn how long the texts are that reach them. Each replacement finds Qt's function through
 * next() at its first call, hands the text's length to note() and forwards its arguments and
 * result unchanged. note() folds the lengths into three counters, which reset() clears and the
 * other MeasuredText functions read. A symbol string and the Function type beside it describe the
 * same overload and have to change together.
 */
#include "tests/support/measured/MeasuredText.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextDocument>
#include <QTextLayout>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>

// The definitions below take the place of Qt Gui's for the calls the test program makes; each
// notes its text and calls Qt's own, found as the next definition of the same symbol.

namespace {

// Atomic, so texts may be noted from several threads without a lock. The three are updated one
// after another, so a reader on another thread can see a count that is ahead of its total.
std::atomic<qsizetype> seenLongest{0};
std::atomic<qsizetype> seenCount{0};
std::atomic<qsizetype> seenTotal{0};

void note(qsizetype length)
{
    ++seenCount;
    seenTotal += length;
    // A failed exchange loads the current maximum into longest, so the loop ends once another
    // thread has stored a value at least as large. Lengths 5, 9 and 3 leave a longest of 9, a
    // count of 3 and a total of 17.
    qsizetype longest = seenLongest.load();
    while (length > longest && !seenLongest.compare_exchange_weak(longest, length)) {
    }
}

template <class Function> Function next(const char *symbol)
{
    // RTLD_NEXT looks only behind the object that holds this code, so a replacement does not find
    // itself and recurse.
    void *found = dlsym(RTLD_NEXT, symbol);
    if (!found)
        qFatal("MeasuredText: Qt's %s is not found", symbol);
    return reinterpret_cast<Function>(found);
}

} // namespace

namespace MeasuredText {

void reset()
{
    seenLongest = 0;
    seenCount = 0;
    seenTotal = 0;
}

qsizetype longest()
{
    return seenLongest.load();
}

qsizetype count()
{
    return seenCount.load();
}

qsizetype total()
{
    return seenTotal.load();
}

} // namespace MeasuredText

QString QFontMetrics::elidedText(const QString &text, Qt::TextElideMode mode, int width, int flags) const
{
    using Function = QString (*)(const QFontMetrics *, const QString &, Qt::TextElideMode, int, int);
    // Qt's member function is called through a plain function pointer with the object as first
    // argument; this rests on the platform's C++ ABI passing `this` that way.
    static const auto qt = next<Function>("_ZNK12QFontMetrics10elidedTextERK7QStringN2Qt13TextElideModeEii");
    note(text.size());
    return qt(this, text, mode, width, flags);
}

int QFontMetrics::horizontalAdvance(const QString &text, int length) const
{
    using Function = int (*)(const QFontMetrics *, const QString &, int);
    static const auto qt = next<Function>("_ZNK12QFontMetrics17horizontalAdvanceERK7QStringi");
    // A negative length means the whole text, and a longer one is cut to it: for 12 characters, -1
    // and 50 both note 12, and 5 notes 5.
    note(length < 0 ? text.size() : std::min<qsizetype>(length, text.size()));
    return qt(this, text, length);
}

void QTextLayout::beginLayout()
{
    using Function = void (*)(QTextLayout *);
    static const auto qt = next<Function>("_ZN11QTextLayout11beginLayoutEv");
    // Noted at each start of a layout, so a text laid out twice counts twice.
    note(text().size());
    qt(this);
}

void QPainter::drawText(const QPointF &point, const QString &text)
{
    using Function = void (*)(QPainter *, const QPointF &, const QString &);
    static const auto qt = next<Function>("_ZN8QPainter8drawTextERK7QPointFRK7QString");
    note(text.size());
    qt(this, point, text);
}

void QPainter::drawText(const QRect &rect, int flags, const QString &text, QRect *bounds)
{
    using Function = void (*)(QPainter *, const QRect &, int, const QString &, QRect *);
    static const auto qt = next<Function>("_ZN8QPainter8drawTextERK5QRectiRK7QStringPS0_");
    note(text.size());
    qt(this, rect, flags, text, bounds);
}

void QPainter::drawText(const QRectF &rect, int flags, const QString &text, QRectF *bounds)
{
    using Function = void (*)(QPainter *, const QRectF &, int, const QString &, QRectF *);
    static const auto qt = next<Function>("_ZN8QPainter8drawTextERK6QRectFiRK7QStringPS0_");
    note(text.size());
    qt(this, rect, flags, text, bounds);
}

void QPainter::drawText(const QRectF &rect, const QString &text, const QTextOption &option)
{
    using Function = void (*)(QPainter *, const QRectF &, const QString &, const QTextOption &);
    static const auto qt = next<Function>("_ZN8QPainter8drawTextERK6QRectFRK7QStringRK11QTextOption");
    note(text.size());
    qt(this, rect, text, option);
}

QRect QFontMetrics::boundingRect(const QRect &rect, int flags, const QString &text, int tabStops,
                                 int *tabArray) const
{
    using Function = QRect (*)(const QFontMetrics *, const QRect &, int, const QString &, int, int *);
    static const auto qt = next<Function>("_ZNK12QFontMetrics12boundingRectERK5QRectiRK7QStringiPi");
    note(text.size());
    return qt(this, rect, flags, text, tabStops, tabArray);
}

// A document lays its whole text out anew for a new text, a new width, a new page and a new text
// option, when it has a page to lay it out on.

void QTextDocument::setPlainText(const QString &text)
{
    using Function = void (*)(QTextDocument *, const QString &);
    static const auto qt = next<Function>("_ZN13QTextDocument12setPlainTextERK7QString");
    if (!pageSize().isNull())
        note(text.size());
    qt(this, text);
}

void QTextDocument::setTextWidth(qreal width)
{
    using Function = void (*)(QTextDocument *, qreal);
    static const auto qt = next<Function>("_ZN13QTextDocument12setTextWidthEd");
    // Has to compare before Qt's call, which changes textWidth(); setting the same width again
    // notes nothing.
    if (width != textWidth())
        note(characterCount() - 1); // without the closing paragraph separator
    qt(this, width);
}

void QTextDocument::setPageSize(const QSizeF &size)
{
    using Function = void (*)(QTextDocument *, const QSizeF &);
    static const auto qt = next<Function>("_ZN13QTextDocument11setPageSizeERK6QSizeF");
    // The size being set decides here, not the one the document has. A document holding "abc" has
    // a characterCount() of 4 and notes 3.
    if (!size.isNull())
        note(characterCount() - 1);
    qt(this, size);
}

void QTextDocument::setDefaultTextOption(const QTextOption &option)
{
    using Function = void (*)(QTextDocument *, const QTextOption &);
    static const auto qt = next<Function>("_ZN13QTextDocument20setDefaultTextOptionERK11QTextOption");
    if (!pageSize().isNull())
        note(characterCount() - 1); // without the closing paragraph separator
    qt(this, option);
}
