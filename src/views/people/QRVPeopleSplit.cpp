/*
 * Builds the splitter with its saved sidebar width and stores the new width whenever the divider
 * is moved.
 */
#include "views/people/QRVPeopleSplit.h"

#include "platform/UserDefaults.h"

#include <QSplitter>

namespace QRVPeopleSplit {

QSplitter *make(const QString &autosaveName, QWidget *sidebar, QWidget *collection, int maxSidebar)
{
    auto *split = new QSplitter(Qt::Horizontal);
    split->setChildrenCollapsible(false);
    sidebar->setMinimumWidth(200);
    sidebar->setMaximumWidth(maxSidebar);
    split->addWidget(sidebar);
    split->addWidget(collection);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    const int stored = UserDefaults::standard()->integerForKey(autosaveName);
    // A stored width outside 200 to maxSidebar is replaced by 240: with a maximum of 320, 300 is
    // kept but 350 is not.
    const int width = stored >= 200 && stored <= maxSidebar ? stored : 240;
    split->setSizes({width, 1000});
    QObject::connect(split, &QSplitter::splitterMoved, split, [split, autosaveName] {
        UserDefaults::standard()->setInteger(autosaveName, split->sizes().value(0));
    });
    return split;
}

} // namespace QRVPeopleSplit
