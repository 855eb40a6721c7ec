#pragma once

#include <QtGlobal>

// Linked into a test program, it sees every text the program's code (and Qt Widgets) hands to Qt
// Gui to measure, lay out or draw: QFontMetrics::elidedText and horizontalAdvance of a string,
// QTextLayout::beginLayout and QPainter::drawText. Each call is passed on unchanged; the longest
// text is kept, so a test can show that the work of a paint or a layout follows what it shows, not
// the length of the stored text, without timing it.
namespace MeasuredText {

// Forgets what was seen.
void reset();
// The length of the longest text seen since the last reset().
qsizetype longest();
// How many texts were seen since the last reset().
qsizetype count();

} // namespace MeasuredText
