/*
 * Adapts the TV Shows controller to the content-view interface given as template argument. The one
 * QRVShowViewController is held by value, and the overrides pass their calls either to it or to
 * the browser controller it provides. Filters, search mode and the show sidebar go to the
 * controller; the search predicate, inspector tab, stack view and opening of titles go to the
 * browser. In the other direction, the controller's split-view menu callback reaches the interface
 * as ownSidebarChanged().
 */
#pragma once

#include "views/tvshows/QRVShowBrowserController.h"
#include "views/tvshows/QRVShowViewController.h"

#include <QSplitter>

// The TV Shows view as a content view of the main window. The main window's content-view
// interface is the template argument, so this library does not depend on the main window's:
//   QRVContentViewRegistry::registerFactory(QRVContentViewTVShows, [](const QRVContentViewSetup &s) {
//       return new QRVShowsContentView<QRVContentView>(s.context, s.selectedInspectorTabBarItem); });
template <class ContentViewInterface> class QRVShowsContentView : public ContentViewInterface {
public:
    QRVShowsContentView(store::Context *context, int selectedInspectorTabBarItem) : m_controller(context)
    {
        // Goes through browser(), so the controller must already have its browser when its
        // constructor returns.
        browser()->setSelectedInspectorTabBarItem(selectedInspectorTabBarItem);
        // ownSidebarChanged() comes from a base class that depends on the template parameter, so
        // it is found only through this->.
        m_controller.setSplitviewMenuHandler([this] { this->ownSidebarChanged(); });
    }

    QRVShowViewController &controller() { return m_controller; }
    QRVShowBrowserController *browser() const { return m_controller.showBrowserController(); }

    QWidget *view() override { return m_controller.view(); }
    void setFilterPredicate(const store::Predicate &p) override { m_controller.setFilterPredicate(p); }
    void updateSeasons(const store::Predicate &p) override { m_controller.updateSeasons(p); }
    void setSearchPredicate(const store::Predicate &p) override { browser()->setSearchPredicate(p); }
    // Taken from a static function, so the answer does not come from this view's own controller.
    QString searchFormat() const override { return QRVShowViewController::currentSearchPredicate(); }
    void setSearchModus(bool on) override { m_controller.setSearchModus(on); }
    int arrangedObjectCount() const override { return browser()->arrangedObjectCount(); }
    void updateContentIfNeeded() override { m_controller.updateContentIfNeeded(); }
    void refreshView() override { browser()->refreshView(); }
    void updateSettings() override { browser()->updateSettings(); }
    void updateTooltipsIfNeeded() override { browser()->updateTooltipsIfNeeded(); }
    void nodeSelected() override { m_controller.sidebarNodeSelected(); }
    void showViewOptions() override { browser()->showViewOptions(); }
    // Every toolbar action is accepted without looking at which one it is. typename is required
    // because ToolbarAction is a type inside the template argument.
    bool offersToolbarAction(typename ContentViewInterface::ToolbarAction) const override { return true; }
    bool offersViewOptions() const override { return true; }
    QMenu *actionMenu() override { return browser()->actionMenu(); }
    void openInfo() override { browser()->openInfo(); }
    void openGallery() override { browser()->openGallery(); }
    // Takes the same path as a double click in the browser.
    void openOrPlay() override { browser()->handleDoubleClick(); }
    void setStackView(QWidget *stackView) override { browser()->setStackView(stackView); }
    void setStackViewItems() override { browser()->setStackViewItems(); }
    void setSelectedInspectorTabBarItem(int tag) override { browser()->setSelectedInspectorTabBarItem(tag); }
    int selectedInspectorTabBarItem() const override { return browser()->selectedInspectorTabBarItem(); }
    bool ownSidebarHidden() const override { return m_controller.sidebarCollapsed(); }
    void toggleOwnSidebar() override { m_controller.toggleTVSidebar(); }

private:
    // Owned by value: the callback stored in it captures this object, which exists at least as
    // long as the controller does.
    QRVShowViewController m_controller;
};
