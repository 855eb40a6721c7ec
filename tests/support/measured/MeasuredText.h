#pragma once

#include <QtGlobal>

// Linked into a test program, it sees every text the program's code (and Qt Widgets) hands to Qt
// Gui to measure, lay out or draw: QFontMetrics::elidedText, horizontalAdvance of a string and
// boundingRect of a wrapped text, QTextLayout::beginLayout, QPainter::drawText, and a
// QTextDocument's text at each new text, new width, new page and new text option (each of which
// lays the document out anew, when it has a page to lay it out on). Each call is passed on unchanged; the
// longest text and the sum of their lengths are kept, so a test can show that the work of a paint or a layout
// follows what it shows, not the length of the stored text, without timing it.
namespace MeasuredText {

// Forgets what was seen.
void reset();
// The length of the longest text seen since the last reset().
qsizetype longest();
// How many texts were seen since the last reset().
qsizetype count();
// The characters of every text seen since the last reset(), added up.
qsizetype total();

} // namespace MeasuredText
