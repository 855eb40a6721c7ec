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
    // Rebuilds the main window's sidebar (after a match, a watched mark or a delete).
    std::function<void()> refreshSidebar;
};

// Factories of the content views by tag; a tag without a factory gets the program's own view.
class QRVContentViewRegistry {
public:
    using Factory = std::function<QRVContentView *(const QRVContentViewSetup &setup)>;

    static void registerFactory(int tag, Factory factory);
    static void unregisterFactory(int tag);
    // A new view for the tag: the registered one, else the program's own (null for an unknown tag).
    static QRVContentView *make(int tag, const QRVContentViewSetup &setup);
};
