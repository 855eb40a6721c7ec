#pragma once

#include "store/FetchRequest.h"
#include "store/Predicate.h"
#include "views/controls/QRVContentView.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QMenu;
class QSplitter;
class QWidget;
class QRVGenericCollectionController;
class QRVGenericSidebarController;
class QRVGenericViewDelegate;
namespace store {
class Context;
}

// The Cast or the Crew view: the person list on the left, the selected person's titles on the
// right. The delegate makes it one or the other. A catalog change that concerns the list or the
// titles shown marks it out of date; the refetch happens at the next updateContentIfNeeded(), which
// the view runs itself once per turn of the event loop while it is on screen, and which also reads
// a list never read yet (a view shown before the main sidebar handed it a predicate). A change of
// the role filter or of the titles' order applies at once. The persons are read off the GUI thread (the list
// pane's CatalogReader) and the list shows them when the answer lands. Main thread only, except
// openSelectedMovie().
class QRVGenericViewController : public QObject, public QRVContentView {
    Q_OBJECT
public:
    QRVGenericViewController(store::Context *context, std::unique_ptr<QRVGenericViewDelegate> delegate,
                             QObject *parent = nullptr);
    ~QRVGenericViewController() override;

    QWidget *view() const;
    QWidget *view() override;
    QRVGenericViewDelegate *genericDelegate() const { return m_delegate.get(); }
    QRVGenericSidebarController *genericSidebarController() const { return m_sidebar.get(); }
    QRVGenericCollectionController *genericCollectionController() const { return m_collection.get(); }
    store::Context *managedObjectContext() const { return m_context; }

    // The main sidebar's predicate over Cast or Crew rows (null = none): reads the list again.
    void setFilterPredicate(const store::Predicate &predicate) override;
    store::Predicate filterPredicate() const { return m_filterPredicate; }
    // The search field's predicate over Person rows (null = none).
    void setSearchPredicate(const store::Predicate &predicate) override;
    // The person list's name order.
    void setSortDescriptors(const QList<store::SortDescriptor> &sort) override;
    // The persons listed.
    int arrangedObjectCount() const override;
    // The inspector shows the selected person.
    void setStackView(QWidget *stackView) override;

    void prepareContentUpdate() { m_updateNeeded = true; }
    bool isUpdateNeeded() const { return m_updateNeeded; }
    void updateContentIfNeeded() override;
    // The role filter or the titles' order changed.
    void updateSettings() override;

    // The actions act on the list while it has the focus, else on the collection.
    QMenu *actionMenu() override;
    void openInfo() override;
    void openGallery() override;
    void openSelectedMovie();
    void openOrPlay() override { openSelectedMovie(); }
    // The collection's sort and role-filter popover.
    void showViewOptions() override;
    bool offersToolbarAction(ToolbarAction) const override { return true; }
    bool offersViewOptions() const override { return true; }

    int fetchCount() const { return m_fetchCount; }
    // A read of the list has been started whose answer has not landed yet.
    bool isFetching() const;

private:
    bool listHasFocus() const;

    store::Context *m_context;
    std::unique_ptr<QRVGenericViewDelegate> m_delegate;
    QPointer<QSplitter> m_view;
    std::unique_ptr<QRVGenericSidebarController> m_sidebar;
    std::unique_ptr<QRVGenericCollectionController> m_collection;
    store::Predicate m_filterPredicate;
    bool m_updateNeeded = false;
    int m_fetchCount = 0;
};
