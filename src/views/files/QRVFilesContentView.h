/*
 * Adapts the Files view to whatever content-view interface it is given as template argument,
 * passing the calls on to a QRVFileViewController that it creates and owns. It keeps no state
 * beyond that controller, so the selection, predicates and order live there.
 */
#pragma once

#include "views/files/QRVFileTableModel.h"
#include "views/files/QRVFileViewController.h"

#include <memory>

// The Files view as a content view of the main window. The main window's content-view interface is
// the template argument, so this library does not depend on it:
//   QRVContentViewRegistry::registerFactory(QRVContentViewFiles, [](const QRVContentViewSetup &s) {
//       return new QRVFilesContentView<QRVContentView>(s.context); });
template <class ContentViewInterface> class QRVFilesContentView : public ContentViewInterface {
public:
    // The controller gets no QObject parent, which leaves the unique_ptr as its sole owner. The
    // context is only passed on and must outlive this object.
    explicit QRVFilesContentView(store::Context *context)
        : m_controller(std::make_unique<QRVFileViewController>(context))
    {
    }
    QRVFileViewController &controller() { return *m_controller; }

    // Each override needs a matching virtual in the interface, or the instantiation does not
    // compile.
    QWidget *view() override { return m_controller->view(); }
    void setFilterPredicate(const store::Predicate &p) override { m_controller->setFilterPredicate(p); }
    void setSearchPredicate(const store::Predicate &p) override { m_controller->setSearchPredicate(p); }
    int arrangedObjectCount() const override { return m_controller->model()->rowCount(); }
    void setSortDescriptors(const QList<store::SortDescriptor> &sort) override
    {
        m_controller->setSortDescriptors(sort);
    }
    bool offersToolbarAction(typename ContentViewInterface::ToolbarAction) const override { return true; }
    bool offersViewOptions() const override { return false; }
    void setStackView(QWidget *stackView) override { m_controller->setStackView(stackView); }
    void updateSettings() override { m_controller->updateSettings(); }
    QMenu *actionMenu() override
    {
        // The enabled states and the Open With entries are refreshed first, so the returned menu
        // fits the present selection.
        m_controller->tableViewUpdateContextMenu();
        return m_controller->actionMenu();
    }
    void openInfo() override { m_controller->openInfo(); }
    void openGallery() override { m_controller->openGallery(); }
    void openOrPlay() override { m_controller->openFile(); }

private:
    std::unique_ptr<QRVFileViewController> m_controller;
};
