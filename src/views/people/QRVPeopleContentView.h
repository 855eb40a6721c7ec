/*
 * Adapts the people and studios view controllers to a content-view interface supplied as a
 * template argument. The base template forwards the calls both kinds share, while the two derived
 * templates create the controller and reach into its sidebar and collection for the rest. The
 * controller is set in the derived constructor bodies, and the forwarding methods use it without a
 * null test, so a new subclass must set it before any call.
 */
#pragma once

#include "views/people/QRVGenericCollectionController.h"
#include "views/people/QRVGenericListModel.h"
#include "views/people/QRVGenericSidebarController.h"
#include "views/people/QRVGenericViewController.h"
#include "views/people/QRVGenericViewDelegate.h"
#include "views/people/QRVStudiosViewController.h"

#include <memory>

// The Cast, Crew and Studios views as content views of the main window. The main window's
// content-view interface is the template argument, so this library does not depend on it:
//   QRVContentViewRegistry::registerFactory(QRVContentViewCast, [](const QRVContentViewSetup &s) {
//       return new QRVPersonContentView<QRVContentView>(s.context,
//       std::make_unique<QRVCastViewController>()); });
template <class ContentViewInterface, class Controller>
class QRVPeopleContentViewBase : public ContentViewInterface {
public:
    // The adapter keeps ownership; the reference is valid only as long as the adapter lives.
    Controller &controller() { return *m_controller; }

    QWidget *view() override { return m_controller->view(); }
    void setFilterPredicate(const store::Predicate &p) override { m_controller->setFilterPredicate(p); }
    void setSearchPredicate(const store::Predicate &p) override { m_controller->setSearchPredicate(p); }
    void updateContentIfNeeded() override { m_controller->updateContentIfNeeded(); }
    // Settings changes are not forwarded to the controller.
    void updateSettings() override {}
    // ToolbarAction belongs to the template argument, hence the typename; the action itself is
    // ignored.
    bool offersToolbarAction(typename ContentViewInterface::ToolbarAction) const override { return true; }
    bool offersViewOptions() const override { return true; }
    QMenu *actionMenu() override { return m_controller->actionMenu(); }
    void openInfo() override { m_controller->openInfo(); }
    void openGallery() override { m_controller->openGallery(); }
    void openOrPlay() override { m_controller->openSelectedMovie(); }

protected:
    // Stays null until a derived constructor fills it.
    std::unique_ptr<Controller> m_controller;
};

template <class ContentViewInterface>
class QRVPersonContentView : public QRVPeopleContentViewBase<ContentViewInterface, QRVGenericViewController> {
public:
    // The delegate is moved on to the controller, so the caller no longer owns it.
    QRVPersonContentView(store::Context *context, std::unique_ptr<QRVGenericViewDelegate> delegate)
    {
        // The base class depends on a template parameter, so its member is found only through
        // this->.
        this->m_controller = std::make_unique<QRVGenericViewController>(context, std::move(delegate));
    }
    int arrangedObjectCount() const override
    {
        return this->m_controller->genericSidebarController()->arrayController()->rowCount();
    }
    void setSortDescriptors(const QList<store::SortDescriptor> &sort) override
    {
        // The order goes straight to the sidebar here.
        this->m_controller->genericSidebarController()->setSortDescriptors(sort);
    }
    void setStackView(QWidget *stackView) override
    {
        this->m_controller->genericSidebarController()->setStackView(stackView);
    }
    void showViewOptions() override { this->m_controller->genericCollectionController()->showViewOptions(); }
};

template <class ContentViewInterface>
class QRVStudiosContentView
    : public QRVPeopleContentViewBase<ContentViewInterface, QRVStudiosViewController> {
public:
    explicit QRVStudiosContentView(store::Context *context)
    {
        this->m_controller = std::make_unique<QRVStudiosViewController>(context);
    }
    int arrangedObjectCount() const override
    {
        return this->m_controller->studiosSidebarController()->arrayController()->rowCount();
    }
    void setSortDescriptors(const QList<store::SortDescriptor> &sort) override
    {
        // This goes through the view controller instead of its sidebar, because the controller
        // also keeps the order for its next fetch.
        this->m_controller->setSortDescriptors(sort);
    }
    void setStackView(QWidget *stackView) override
    {
        this->m_controller->studiosSidebarController()->setStackView(stackView);
    }
    void showViewOptions() override { this->m_controller->studiosCollectionController()->showViewOptions(); }
};
