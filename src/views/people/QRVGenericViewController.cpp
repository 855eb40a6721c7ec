#include "views/people/QRVGenericViewController.h"

#include "core/Person.h"
#include "views/people/QRVGenericCollectionController.h"
#include "views/people/QRVGenericListModel.h"
#include "views/people/QRVGenericSidebarController.h"
#include "views/people/QRVGenericViewDelegate.h"
#include "views/people/QRVPeopleSplit.h"

#include <QApplication>
#include <QListView>
#include <QSplitter>

QRVGenericViewController::QRVGenericViewController(store::Context *context,
                                                   std::unique_ptr<QRVGenericViewDelegate> delegate,
                                                   QObject *parent)
    : QObject(parent), m_context(context), m_delegate(std::move(delegate))
{
    m_sidebar = std::make_unique<QRVGenericSidebarController>(context, m_delegate.get());
    connect(m_sidebar.get(), &QRVGenericListPane::itemCountChanged, this,
            [this](int count) { reportItemCount(count); });
    m_collection = std::make_unique<QRVGenericCollectionController>(context, m_delegate.get());
    m_sidebar->setCollection(m_collection.get());
    m_collection->setSidebarTable(m_sidebar->tableView());
    // The Cast and the Crew view share one divider position.
    m_view = QRVPeopleSplit::make(QStringLiteral("genericSplitViewController"), m_sidebar->view(),
                                  m_collection->view(), 280);
    m_view->setObjectName(QStringLiteral("QRVGenericViewController") +
                          (m_delegate ? m_delegate->entity() : QString()));
    if (m_delegate) {
        connect(m_sidebar.get(), &QRVGenericSidebarController::viewOptionsChanged, this,
                &QRVGenericViewController::updateSettings);
        connect(m_collection.get(), &QRVGenericCollectionController::viewOptionsChanged, this,
                &QRVGenericViewController::updateSettings);
        m_collection->followCatalog(
            this, m_sidebar.get(), [this] { return m_filterPredicate; },
            [this] { return m_view && m_view->isVisible(); }, [this] { prepareContentUpdate(); },
            [this] { updateContentIfNeeded(); });
    }
    m_sidebar->updateFilterTitle();
}

QRVGenericViewController::~QRVGenericViewController()
{
    m_view->setParent(nullptr);
    // The panes' widgets belong to the split view; the panes delete them.
    m_sidebar->view()->setParent(nullptr);
    m_collection->view()->setParent(nullptr);
    m_sidebar.reset();
    m_collection.reset();
    delete m_view.data();
}

QWidget *QRVGenericViewController::view() const
{
    return m_view.data();
}

QWidget *QRVGenericViewController::view()
{
    return m_view.data();
}

void QRVGenericViewController::setSortDescriptors(const QList<store::SortDescriptor> &sort)
{
    m_sidebar->setSortDescriptors(sort);
}

int QRVGenericViewController::arrangedObjectCount() const
{
    return m_sidebar->arrayController()->rowCount();
}

void QRVGenericViewController::setStackView(QWidget *stackView)
{
    m_sidebar->setStackView(stackView);
}

void QRVGenericViewController::showViewOptions()
{
    m_collection->showViewOptions();
}

void QRVGenericViewController::setFilterPredicate(const store::Predicate &predicate)
{
    if (!m_delegate)
        return;
    m_filterPredicate = predicate;
    ++m_fetchCount;
    // The role filter is read here, from the user defaults; the persons on the reader's thread.
    const store::Predicate role = m_delegate->roleFilter();
    const QString credit = m_delegate->entity().toLower();
    // A failed fetch is said in the list, not shown as a catalog without people.
    m_sidebar->readContent(
        [credit, predicate, role](store::Context &reader,
                                  QString *error) -> std::optional<QList<store::ManagedObject *>> {
            const std::optional<QList<Person *>> persons =
                QRVGenericViewDelegate::personsWithCredits(credit, predicate, role, &reader, error);
            if (!persons)
                return std::nullopt;
            return QList<store::ManagedObject *>(persons->begin(), persons->end());
        },
        QStringLiteral("The %1 list could not be read from the catalog.").arg(credit));
}

void QRVGenericViewController::setSearchPredicate(const store::Predicate &predicate)
{
    m_sidebar->setSearchPredicate(predicate);
}

bool QRVGenericViewController::isFetching() const
{
    return m_sidebar->isReading();
}

void QRVGenericViewController::updateContentIfNeeded()
{
    // A view shown before the main sidebar has a row selected (it selects "All Files" a second
    // after the launch) has been handed no predicate: it reads its list with the one it holds (at
    // first none: every person with a credit), as "All Files" would, rather than stay empty.
    if (!m_updateNeeded && m_fetchCount > 0)
        return;
    m_updateNeeded = false;
    setFilterPredicate(m_filterPredicate);
}

void QRVGenericViewController::updateSettings()
{
    setFilterPredicate(m_filterPredicate);
    m_sidebar->updateFilterTitle();
    m_collection->updateSorting();
}

bool QRVGenericViewController::listHasFocus() const
{
    return m_sidebar->tableView()->hasFocus();
}

QMenu *QRVGenericViewController::actionMenu()
{
    return listHasFocus() ? m_sidebar->actionMenu() : m_collection->actionMenu();
}

void QRVGenericViewController::openInfo()
{
    if (listHasFocus())
        m_sidebar->openPersonInfo();
    else
        m_collection->openInfo();
}

void QRVGenericViewController::openGallery()
{
    if (listHasFocus())
        m_sidebar->openPersonGallery();
    else
        m_collection->openGallery();
}

void QRVGenericViewController::openSelectedMovie()
{
    m_collection->openMovie();
}
