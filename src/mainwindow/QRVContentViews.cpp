/*
 * Turns a view tag into a newly built content view: a switch picks the class, and the setup
 * supplies the store context and, for some places, the inspector tab and the sidebar callback. The
 * new object is given no parent here, so the caller has to take it over. Nothing is kept between
 * calls.
 */
#include "mainwindow/QRVContentViews.h"
#include "mainwindow/QRVScanControl.h"
#include "views/files/QRVFileViewController.h"
#include "views/movies/QRVMovieViewController.h"
#include "views/people/QRVGenericViewController.h"
#include "views/people/QRVGenericViewDelegate.h"
#include "views/people/QRVStudiosViewController.h"
#include "views/tvshows/QRVShowBrowserController.h"
#include "views/tvshows/QRVShowViewController.h"

QRVScanControl::~QRVScanControl() = default;

QRVContentView *makeOwnContentView(int tag, const QRVContentViewSetup &s)
{
    switch (tag) {
    case QRVContentViewMovies: {
        auto *view = new QRVMovieViewController(s.context);
        view->setSelectedInspectorTabBarItem(s.selectedInspectorTabBarItem);
        view->setSidebarUpdateHandler(s.refreshSidebar);
        return view;
    }
    case QRVContentViewTVShows: {
        auto *view = new QRVShowViewController(s.context);
        view->setSelectedInspectorTabBarItem(s.selectedInspectorTabBarItem);
        // The callback goes to the inner browser controller here, not to the view itself as for
        // movies and files.
        view->showBrowserController()->setSidebarUpdateHandler(s.refreshSidebar);
        return view;
    }
    case QRVContentViewCast:
        return new QRVGenericViewController(s.context, std::make_unique<QRVCastViewController>());
    case QRVContentViewCrew:
        return new QRVGenericViewController(s.context, std::make_unique<QRVCrewViewController>());
    case QRVContentViewStudios:
        return new QRVStudiosViewController(s.context);
    case QRVContentViewFiles: {
        auto *view = new QRVFileViewController(s.context);
        view->setSidebarUpdateHandler(s.refreshSidebar);
        return view;
    }
    }
    // Tags without a case end here, so callers have to test for null.
    return nullptr;
}
