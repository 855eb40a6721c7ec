#include "mainwindow/QRVContentViews.h"

#include "mainwindow/QRVContentView.h"
#include "views/QRVMovieContentView.h"

void registerContentViews(std::function<void()> refreshSidebar)
{
    QRVContentViewRegistry::registerFactory(
        QRVContentViewMovies, [refreshSidebar](const QRVContentViewSetup &s) -> QRVContentView * {
            auto *view = new QRVMovieContentView<QRVContentView>(s.context, s.selectedInspectorTabBarItem);
            view->controller().setSidebarUpdateHandler(refreshSidebar);
            return view;
        });
}
