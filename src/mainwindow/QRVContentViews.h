#pragma once

#include "views/controls/QRVContentView.h"

#include <functional>

class QRVScanControl;
namespace store {
class Context;
}

// What a view gets when it is made.
struct QRVContentViewSetup {
    store::Context *context = nullptr;
    QRVScanControl *scan = nullptr;
    int selectedInspectorTabBarItem = 0;
    QList<store::SortDescriptor> sortDescriptors;
    // Asks the main window to read its sidebar again (after a match, a watched mark or a delete).
    std::function<void()> refreshSidebar;
};

// The program's own view of a place (null for an unknown tag).
QRVContentView *makeOwnContentView(int tag, const QRVContentViewSetup &setup);
