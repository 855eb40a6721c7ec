/*
 * Makes the content view for a tag, first through a factory registered for it and otherwise
 * through the built-in switch. Registrations live in one table shared by the whole process and
 * used without a lock, so the calls belong on one thread.
 */
#include "mainwindow/QRVContentViewRegistry.h"
#include "mainwindow/QRVScanControl.h"
#include "views/files/QRVFileViewController.h"
#include "views/movies/QRVMovieViewController.h"
#include "views/people/QRVGenericViewController.h"
#include "views/people/QRVGenericViewDelegate.h"
#include "views/people/QRVStudiosViewController.h"
#include "views/tvshows/QRVShowBrowserController.h"
#include "views/tvshows/QRVShowViewController.h"

#include <QHash>
// The registry does not use this class, but its destructor is defined here, so a program that uses
// the class must link this file.
QRVScanControl::~QRVScanControl() = default;

namespace {

QHash<int, QRVContentViewRegistry::Factory> &factories()
{
    // Built on first use, so a registration made during static initialization finds it ready.
    static QHash<int, QRVContentViewRegistry::Factory> f;
    return f;
}

// The program's own view of a tag.
QRVContentView *makeOwnView(int tag, const QRVContentViewSetup &s)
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
        // Here the browser controller takes the sidebar handler, not the view itself.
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
    // An unknown tag gives null, which make() passes on to its caller.
    return nullptr;
}

} // namespace

void QRVContentViewRegistry::registerFactory(int tag, Factory factory)
{
    // A second registration for a tag replaces the first.
    factories().insert(tag, std::move(factory));
}

void QRVContentViewRegistry::unregisterFactory(int tag)
{
    // The tag then gets its built-in view again; a tag without a factory is ignored.
    factories().remove(tag);
}

QRVContentView *QRVContentViewRegistry::make(int tag, const QRVContentViewSetup &setup)
{
    const auto it = factories().constFind(tag);
    // An empty factory, or one that returns null, falls through to the built-in view. The factory
    // runs from inside the table, so it must not register or unregister while it runs.
    if (it != factories().constEnd() && *it)
        if (QRVContentView *v = (*it)(setup))
            return v;
    return makeOwnView(tag, setup);
}
