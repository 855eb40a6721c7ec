#pragma once

#include <QString>

class QSplitter;
class QWidget;

// The two-pane split of the Cast, Crew and Studios views: the list (at least 200 pt, at most
// `maxSidebar`) and the collection; the divider position is kept under the user default named
// by autosaveName.
namespace QRVPeopleSplit {
QSplitter *make(const QString &autosaveName, QWidget *sidebar, QWidget *collection, int maxSidebar);
}
