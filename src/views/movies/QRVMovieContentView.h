/*
 * Adapts one movie view controller to whatever content-view interface the template argument
 * supplies, so the main window can drive it without knowing the concrete type. Calls made through
 * the interface go straight to the controller held here, which keeps the state. The adapter itself
 * only fixes a few answers, such as which toolbar actions are offered.
 */
#pragma once

#include "views/movies/QRVMovieBrowserView.h"
#include "views/movies/QRVMovieViewController.h"

#include <QString>

class QMenu;
class QWidget;
namespace store {
class Context;
class Predicate;
} // namespace store

// The Movies view as a content view of the main window. The main window's content-view interface
// is the template argument, so this library does not depend on the main window's:
//   QRVContentViewRegistry::registerFactory(QRVContentViewMovies, [](const QRVContentViewSetup &s) {
//       return new QRVMovieContentView<QRVContentView>(s.context, s.selectedInspectorTabBarItem); });
template <class ContentViewInterface> class QRVMovieContentView : public ContentViewInterface {
public:
    // The interface type must be default constructible. The tab is passed on in the body, so it is
    // already set before a caller can reach the controller.
    QRVMovieContentView(store::Context *context, int selectedInspectorTabBarItem) : m_controller(context)
    {
        m_controller.setSelectedInspectorTabBarItem(selectedInspectorTabBarItem);
    }

    QRVMovieViewController &controller() { return m_controller; }

    QWidget *view() override { return m_controller.view(); }
    void setFilterPredicate(const store::Predicate &p) override { m_controller.setFilterPredicate(p); }
    void setSearchPredicate(const store::Predicate &p) override { m_controller.setSearchPredicate(p); }
    // Calls a static function of the controller, so the answer does not depend on this instance.
    QString searchFormat() const override { return QRVMovieViewController::currentSearchPredicate(); }
    int arrangedObjectCount() const override { return m_controller.arrangedObjectCount(); }
    void updateContentIfNeeded() override { m_controller.updateContentIfNeeded(); }
    void refreshView() override { m_controller.refreshView(); }
    void updateSettings() override { m_controller.updateSettings(); }
    void updateTooltipsIfNeeded() override { m_controller.updateTooltipsIfNeeded(); }
    void showViewOptions() override { m_controller.showViewOptions(); }
    // The action is ignored: each one is offered.
    bool offersToolbarAction(typename ContentViewInterface::ToolbarAction) const override { return true; }
    bool offersViewOptions() const override { return true; }
    QMenu *actionMenu() override { return m_controller.actionMenu(); }
    void openInfo() override { m_controller.openInfo(); }
    void openGallery() override { m_controller.openGallery(); }
    // Shares the controller's double-click handler, so a change to that handler also changes this
    // command.
    void openOrPlay() override { m_controller.handleDoubleClick(); }
    void setStackView(QWidget *stackView) override { m_controller.setStackView(stackView); }
    void setStackViewItems() override { m_controller.setStackViewItems(); }
    void setSelectedInspectorTabBarItem(int tag) override
    {
        m_controller.setSelectedInspectorTabBarItem(tag);
    }
    int selectedInspectorTabBarItem() const override { return m_controller.selectedInspectorTabBarItem(); }

private:
    // Held by value: the reference from controller() is valid only as long as this object lives.
    QRVMovieViewController m_controller;
};
