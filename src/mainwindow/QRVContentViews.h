#pragma once

#include <functional>

// Installs the factories of the content views that exist; the others show placeholders.
// refreshSidebar rebuilds the main window's sidebar (views below cannot reach the delegate).
void registerContentViews(std::function<void()> refreshSidebar);
