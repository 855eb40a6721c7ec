#pragma once

#include "store/Predicate.h"
#include "views/controls/QRVContentView.h"
#include "views/people/QRVGenericCollectionController.h"
#include "views/people/QRVGenericListPane.h"

#include <QObject>
#include <QPointer>

#include <memory>

class Company;
#include "views/people/QRVInfoPosters.h"
class QMenu;
class QRVTextField;
class QPushButton;
class QSplitter;

// The title collection of the Studios view: the titles and seasons of one company.
class QRVStudiosCollectionController : public QRVGenericCollectionController {
    Q_OBJECT
public:
    explicit QRVStudiosCollectionController(store::Context *context, QObject *parent = nullptr);

    // The company's titles that pass the global filter replace the entries (null: none).
    void setCompany(Company *company);
    Company *company() const { return m_company; }

protected:
    QString entity() const override { return QStringLiteral("Studios"); }
    QStringList filterItems() const override { return {}; }

private:
    Company *m_company = nullptr;
};

// The company list of the Studios view and the studio inspector (header, Overview, Homepage).
class QRVStudiosSidebarController : public QRVGenericListPane {
    Q_OBJECT
public:
    explicit QRVStudiosSidebarController(store::Context *context, QObject *parent = nullptr);

    Company *selectedCompany() const { return m_selectedCompany; }
    // Redraws the row of the company (a new logo).
    void refreshCurrentCell(const store::ObjectID &company);

    QString headerText() const;
    QString overviewText() const;
    QString homepageText() const;
    QRVStudioInfoPoster *studioInfoPoster() const { return m_logo.data(); }

protected:
    QList<QWidget *> inspectorSections() override;
    void selectionDidChange(store::ManagedObject *object) override;

private:
    void fillInspector();

    Company *m_selectedCompany = nullptr;
    QLabel *m_header = nullptr;
    QPointer<QRVStudioInfoPoster> m_logo;
    QRVTextField *m_overview = nullptr;
    QPushButton *m_homepage = nullptr;
};

// The Studios view: the production companies of the catalog on the left, the selected company's
// titles on the right. The list is narrowed by the main sidebar's predicate, the global watch
// filter and the search field, read off the GUI thread (the list pane's CatalogReader); a catalog
// change that concerns it marks it out of date, and on screen it refetches once per turn of the
// event loop. Main thread only, except openSelectedMovie().
class QRVStudiosViewController : public QObject, public QRVContentView {
    Q_OBJECT
public:
    explicit QRVStudiosViewController(store::Context *context, QObject *parent = nullptr);
    ~QRVStudiosViewController() override;

    QWidget *view() const;
    QWidget *view() override;
    QRVStudiosSidebarController *studiosSidebarController() const { return m_sidebar.get(); }
    QRVStudiosCollectionController *studiosCollectionController() const { return m_collection.get(); }

    // The main sidebar's predicate over Company rows (null = none).
    void setFilterPredicate(const store::Predicate &predicate) override;
    store::Predicate filterPredicate() const { return m_filterPredicate; }
    // The search field's predicate over Company rows (null = none).
    void setSearchPredicate(const store::Predicate &predicate) override;
    void setSortDescriptors(const QList<store::SortDescriptor> &sort) override;
    // The companies listed.
    int arrangedObjectCount() const override;
    // The inspector shows the selected company.
    void setStackView(QWidget *stackView) override;

    void prepareContentUpdate() { m_updateNeeded = true; }
    bool isUpdateNeeded() const { return m_updateNeeded; }
    void updateContentIfNeeded() override;
    // How many times the list has been fetched.
    int fetchCount() const { return m_fetchCount; }
    // A read of the list has been started whose answer has not landed yet.
    bool isFetching() const;
    void updateSettings() override;

    // Nothing while the list has the focus; else the collection's.
    QMenu *actionMenu() override;
    void openInfo() override;
    void openGallery() override;
    void openSelectedMovie();
    void openOrPlay() override { openSelectedMovie(); }
    // The collection's sort popover.
    void showViewOptions() override;
    bool offersToolbarAction(ToolbarAction) const override { return true; }
    bool offersViewOptions() const override { return true; }

private:
    void fetch();
    bool listHasFocus() const;

    store::Context *m_context;
    QPointer<QSplitter> m_view;
    std::unique_ptr<QRVStudiosSidebarController> m_sidebar;
    std::unique_ptr<QRVStudiosCollectionController> m_collection;
    store::Predicate m_filterPredicate;
    store::Predicate m_searchPredicate;
    QList<store::SortDescriptor> m_sort;
    bool m_updateNeeded = false;
    int m_fetchCount = 0;
};
