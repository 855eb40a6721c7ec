#pragma once

#include <QList>

class QWidget;

// The main window's inspector stack: a widget whose QVBoxLayout holds the current view's sections
// above a trailing stretch.
namespace QRVInspectorStack {

// Takes every widget out of the stack and hides it (its owner keeps it), then puts `sections` at
// the top in this order, shown; null entries are skipped. Answers false, changing nothing, when
// the stack is null or has no QVBoxLayout.
bool setSections(QWidget *stackView, const QList<QWidget *> &sections);

// Scrolls the scroll area holding `inStack` (the stack or one of its sections) to its top: a newly
// shown item is read from its header. Nothing when it is in none.
void scrollToTop(QWidget *inStack);

} // namespace QRVInspectorStack
