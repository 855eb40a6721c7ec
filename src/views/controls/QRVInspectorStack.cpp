#include "views/controls/QRVInspectorStack.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidget>

namespace QRVInspectorStack {

bool setSections(QWidget *stackView, const QList<QWidget *> &sections)
{
    auto *layout = stackView ? qobject_cast<QVBoxLayout *>(stackView->layout()) : nullptr;
    if (!layout)
        return false;
    // A section that goes while it holds the keyboard focus would hand the focus on to the next
    // widget in the scroll area, which then scrolls to it: the new sections would show scrolled
    // down. The focus leaves the stack first.
    QWidget *focus = QApplication::focusWidget();
    if (focus && stackView->isAncestorOf(focus))
        focus->clearFocus();
    // The previous view's sections go; spacers and stretches stay.
    for (int i = layout->count() - 1; i >= 0; --i) {
        if (QWidget *w = layout->itemAt(i)->widget()) {
            delete layout->takeAt(i);
            w->hide();
        }
    }
    int at = 0;
    for (QWidget *w : sections) {
        if (!w)
            continue;
        w->setParent(stackView);
        layout->insertWidget(at++, w);
        w->show();
    }
    return true;
}

void scrollToTop(QWidget *inStack)
{
    for (QWidget *w = inStack; w; w = w->parentWidget())
        if (auto *area = qobject_cast<QAbstractScrollArea *>(w)) {
            area->verticalScrollBar()->setValue(0);
            return;
        }
}

} // namespace QRVInspectorStack
