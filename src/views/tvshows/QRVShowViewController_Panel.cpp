// The sidebar panel of the TV Shows view.
#include "views/tvshows/QRVShowViewController.h"

#include "views/tvshows/QRVShowBrowserController.h"

#include <QSplitter>

QWidget *QRVShowViewController::makeSidebar()
{
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("showSidebar"));
    return panel;
}

void QRVShowViewController::sidebarSetShows(const QList<Show *> &) {}

void QRVShowViewController::sidebarNodeSelected()
{
    // Without a tree selection the browser shows the view's whole filter.
    m_browser->setFilterPredicate(m_filterPredicate);
}

void QRVShowViewController::toggleTVSidebar() {}

void QRVShowViewController::showAll() {}

void QRVShowViewController::updateShowAllButtons() {}

void QRVShowViewController::updateSplitviewMenu() {}

bool QRVShowViewController::handleRightArrowKey()
{
    return false;
}

bool QRVShowViewController::sidebarCollapsed() const
{
    return m_splitter && !m_splitter->sizes().isEmpty() && m_splitter->sizes().first() == 0;
}
