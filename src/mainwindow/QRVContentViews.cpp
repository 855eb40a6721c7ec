#include "mainwindow/QRVContentViews.h"

#include "mainwindow/QRVContentView.h"
#include "views/files/QRVFilesContentView.h"
#include "views/movies/QRVMovieContentView.h"
#include "views/people/QRVPeopleContentView.h"
#include "views/tvshows/QRVShowsContentView.h"

void registerContentViews(std::function<void()> refreshSidebar)
{
    QRVContentViewRegistry::registerFactory(
        QRVContentViewMovies, [refreshSidebar](const QRVContentViewSetup &s) -> QRVContentView * {
            auto *view = new QRVMovieContentView<QRVContentView>(s.context, s.selectedInspectorTabBarItem);
            view->controller().setSidebarUpdateHandler(refreshSidebar);
            return view;
        });
    QRVContentViewRegistry::registerFactory(
        QRVContentViewTVShows, [refreshSidebar](const QRVContentViewSetup &s) -> QRVContentView * {
            auto *view = new QRVShowsContentView<QRVContentView>(s.context, s.selectedInspectorTabBarItem);
            view->browser()->setSidebarUpdateHandler(refreshSidebar);
            return view;
        });
    QRVContentViewRegistry::registerFactory(QRVContentViewCast,
                                            [](const QRVContentViewSetup &s) -> QRVContentView * {
                                                return new QRVPersonContentView<QRVContentView>(
                                                    s.context, std::make_unique<QRVCastViewController>());
                                            });
    QRVContentViewRegistry::registerFactory(QRVContentViewCrew,
                                            [](const QRVContentViewSetup &s) -> QRVContentView * {
                                                return new QRVPersonContentView<QRVContentView>(
                                                    s.context, std::make_unique<QRVCrewViewController>());
                                            });
    QRVContentViewRegistry::registerFactory(QRVContentViewStudios,
                                            [](const QRVContentViewSetup &s) -> QRVContentView * {
                                                return new QRVStudiosContentView<QRVContentView>(s.context);
                                            });
    QRVContentViewRegistry::registerFactory(
        QRVContentViewFiles, [refreshSidebar](const QRVContentViewSetup &s) -> QRVContentView * {
            auto *view = new QRVFilesContentView<QRVContentView>(s.context);
            view->controller().setSidebarUpdateHandler(refreshSidebar);
            return view;
        });
}
