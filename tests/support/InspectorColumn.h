#pragma once

#include <QScrollArea>
#include <QSize>
#include <QVBoxLayout>

namespace testsupport {

// The main window's inspector column: a stack of sections (a QVBoxLayout over a trailing
// stretch) in a resizable scroll area that scrolls only vertically. Not shown yet.
struct InspectorColumn {
    explicit InspectorColumn(const QSize &size) : stack(new QWidget), layout(new QVBoxLayout(stack))
    {
        area.setWidgetResizable(true);
        area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        layout->addStretch();
        area.setWidget(stack);
        area.resize(size);
    }
    QScrollArea area;
    QWidget *stack;
    QVBoxLayout *layout;
};

} // namespace testsupport
