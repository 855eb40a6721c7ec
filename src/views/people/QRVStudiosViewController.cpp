/*
 * Lists companies on the left and the selected company's titles on the right, and fills the
 * inspector for that company. Filter and search predicates end in fetch(), which combines them and
 * hands a read to the sidebar. A selection in the sidebar then passes the company to the
 * collection, the logo section and the text fields. Catalog changes set a flag that
 * updateContentIfNeeded() turns into one fetch.
 */
#include "views/people/QRVStudiosViewController.h"

#include "core/Company.h"
#include "core/Movie.h"
#include "core/QRVCommonFilter.h"
#include "desktop/QRVLinkButtons.h"
#include "store/Context.h"
#include "views/controls/QRVScrollViews.h"
#include "views/controls/QRVTextField.h"
#include "views/people/QRVGenericListModel.h"
#include "views/people/QRVGenericViewDelegate.h"
#include "views/people/QRVInfoPosters.h"
#include "views/people/QRVPeopleLogging.h"
#include "views/people/QRVPeopleSplit.h"

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSplitter>

// ---- Collection ----

QRVStudiosCollectionController::QRVStudiosCollectionController(store::Context *context, QObject *parent)
    : QRVGenericCollectionController(context, nullptr, parent)
{
}

// The list is rebuilt from scratch, so a null company leaves it empty instead of keeping the
// previous titles.
void QRVStudiosCollectionController::setCompany(Company *company)
{
    m_company = company;
    QList<QRVGenericItem> items;
    if (company) {
        for (Movie *movie : company->company_movies())
            QRVGenericViewDelegate::appendTitle(items, movie, false);
    }
    setEntries(items);
}

// ---- Sidebar ----

QRVStudiosSidebarController::QRVStudiosSidebarController(store::Context *context, QObject *parent)
    : QRVGenericListPane(context, QStringLiteral("logo_path"), QStringLiteral("studio"), parent)
{
    view()->setObjectName(QStringLiteral("QRVStudiosSidebarController"));
    // Shown, the list takes the keys, so the title actions wait until the user moves to the titles.
    setTakesFocusWhenShown(true);
    QRVScrollViews::setScrollerAlpha(tableView(), 0.4);
}

void QRVStudiosSidebarController::refreshCurrentCell(const store::ObjectID &company)
{
    // A company that is not in the list at the moment has a negative row, and nothing is redrawn.
    const int row = arrayController()->rowOf(company);
    if (row >= 0)
        tableView()->update(arrayController()->index(row));
}

QList<QWidget *> QRVStudiosSidebarController::inspectorSections()
{
    m_header = makeHeader(QStringLiteral("studioHeader"));
    m_logo = new QRVStudioInfoPoster;
    m_logo->setManagedObjectContext(managedObjectContext());
    connect(m_logo, &QRVStudioInfoPoster::logoStored, this, &QRVStudiosSidebarController::refreshCurrentCell);
    // An answer can arrive after the selection has moved on; the fields are refilled only if it
    // belongs to the company selected now.
    connect(m_logo, &QRVStudioInfoPoster::detailsStored, this, [this](const store::ObjectID &id) {
        if (m_selectedCompany && m_selectedCompany->objectID() == id)
            fillInspector();
    });
    // A company may have been selected before the inspector was built, so the current selection is
    // applied here. The context is set first because storing an answer needs it.
    m_logo->setCompany(m_selectedCompany);
    m_overview = new QRVTextField;
    m_overview->setMaximumLines(QRVTextField::OverviewLines);
    m_overview->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_homepage = new QPushButton;
    m_homepage->setFlat(true);
    m_homepage->setCursor(Qt::PointingHandCursor);
    connect(m_homepage, &QPushButton::clicked, this,
            [this] { QRVCommon::LinkButtons::openURLWithButton(m_homepage); });
    fillInspector();
    return {m_header, m_logo, makeSection(QStringLiteral("Overview"), m_overview),
            makeSection(QStringLiteral("Homepage"), m_homepage)};
}

void QRVStudiosSidebarController::fillInspector()
{
    // A set header stands for the whole inspector having been built. Before that a selection is
    // only remembered, and inspectorSections() calls this again once the fields exist.
    if (!m_header)
        return;
    const Company *c = m_selectedCompany;
    // A stored text is laid out only as far as a field shows it.
    m_header->setText(c ? QRVTextField::shownText(c->name(), QRVTextField::NameLines) : QString());
    m_overview->setText(c ? QRVTextField::shownText(c->overview(), QRVTextField::OverviewLines) : QString());
    const QString homepage = c ? c->homepage() : QString();
    // With no company or no homepage the link is set to an empty string and the button is
    // disabled.
    QRVCommon::LinkButtons::setLink(m_homepage, homepage);
    m_homepage->setEnabled(!homepage.isEmpty());
}

void QRVStudiosSidebarController::selectionDidChange(store::ManagedObject *object)
{
    // The cast is unchecked, so the list must hold Company rows only; null means no selection and
    // clears the dependent views.
    m_selectedCompany = static_cast<Company *>(object);
    if (auto *collection = static_cast<QRVStudiosCollectionController *>(m_collection.data()))
        collection->setCompany(m_selectedCompany);
    if (m_logo)
        m_logo->setCompany(m_selectedCompany);
    fillInspector();
}

QString QRVStudiosSidebarController::headerText() const
{
    // The text getters return an empty string until the inspector has been built.
    return m_header ? m_header->text() : QString();
}

QString QRVStudiosSidebarController::overviewText() const
{
    return m_overview ? m_overview->text() : QString();
}

QString QRVStudiosSidebarController::homepageText() const
{
    return m_homepage ? m_homepage->text() : QString();
}

// ---- View ----

QRVStudiosViewController::QRVStudiosViewController(store::Context *context, QObject *parent)
    : QObject(parent), m_context(context)
{
    m_sidebar = std::make_unique<QRVStudiosSidebarController>(context);
    connect(m_sidebar.get(), &QRVGenericListPane::itemCountChanged, this,
            [this](int count) { reportItemCount(count); });
    m_collection = std::make_unique<QRVStudiosCollectionController>(context);
    // Connects the two panes both ways: the sidebar passes its selection to the collection, and
    // the collection learns the sidebar's table.
    m_sidebar->setCollection(m_collection.get());
    m_collection->setSidebarTable(m_sidebar->tableView());
    m_view = QRVPeopleSplit::make(QStringLiteral("studiosSplitViewController"), m_sidebar->view(),
                                  m_collection->view(), 320);
    m_view->setObjectName(QStringLiteral("QRVStudiosViewController"));
    connect(m_collection.get(), &QRVGenericCollectionController::viewOptionsChanged, this,
            &QRVStudiosViewController::updateSettings);
    // The callbacks let the catalog follower read the current filter, check visibility, mark the
    // list out of date and refetch it. They capture this, which is also passed in as the first
    // argument.
    m_collection->followCatalog(
        this, m_sidebar.get(), [this] { return m_filterPredicate; },
        [this] { return m_view && m_view->isVisible(); }, [this] { prepareContentUpdate(); },
        [this] { updateContentIfNeeded(); });
}

QRVStudiosViewController::~QRVStudiosViewController()
{
    // The splitter is the parent of both pane views and would delete them with itself. They are
    // taken out first, so the controllers are destroyed while their views are still there, and the
    // splitter goes last.
    m_sidebar->view()->setParent(nullptr);
    m_collection->view()->setParent(nullptr);
    m_sidebar.reset();
    m_collection.reset();
    delete m_view.data();
}

QWidget *QRVStudiosViewController::view() const
{
    return m_view.data();
}

QWidget *QRVStudiosViewController::view()
{
    return m_view.data();
}

int QRVStudiosViewController::arrangedObjectCount() const
{
    return m_sidebar->arrayController()->rowCount();
}

void QRVStudiosViewController::setStackView(QWidget *stackView)
{
    m_sidebar->setStackView(stackView);
}

void QRVStudiosViewController::showViewOptions()
{
    m_collection->showViewOptions();
}

void QRVStudiosViewController::setSortDescriptors(const QList<store::SortDescriptor> &sort)
{
    // Changing the order starts no fetch: the sidebar receives it at once, and the copy kept here
    // goes into the next request.
    m_sort = sort;
    m_sidebar->setSortDescriptors(sort);
}

void QRVStudiosViewController::setFilterPredicate(const store::Predicate &predicate)
{
    // Each call starts a new read, even if the predicate is the same as before.
    m_filterPredicate = predicate;
    fetch();
}

void QRVStudiosViewController::setSearchPredicate(const store::Predicate &predicate)
{
    m_searchPredicate = predicate;
    fetch();
}

void QRVStudiosViewController::fetch()
{
    // Counts reads started, whether or not they succeed.
    ++m_fetchCount;
    QList<store::Predicate> terms;
    if (!m_filterPredicate.isNull())
        terms << m_filterPredicate;
    if (!m_searchPredicate.isNull())
        terms << m_searchPredicate;
    // The global filter is evaluated here and captured as a plain flag, so the reading code below
    // does not consult that setting again.
    const bool global =
        QRVCommon::Filter::globalFilter() != 0 && !QRVCommon::Filter::globalMoviesPredicate().isNull();
    store::FetchRequest request(Company::entityName());
    request.sortDescriptors = m_sort;
    // Unsaved changes are left out of the result.
    request.includesPendingChanges = false;
    request.propertiesToFetch = QRVGenericListModel::listedProperties();
    // The request and terms are captured by value because the read runs later, away from this
    // object's state; the lambda is mutable since it adds to its own copies.
    m_sidebar->readContent(
        [request, terms, global](store::Context &reader,
                                 QString *error) mutable -> std::optional<QList<store::ManagedObject *>> {
            // A company stays if at least one of its movies passes. With allowed ids 3 and 8, one
            // having movies 8 and 9 is listed, one having only 9 is not. The ids are looked up
            // through the reader's own context.
            if (global)
                terms << store::Predicate::format(
                    QStringLiteral("ANY company_movies.id IN %@"),
                    {QVariant(QRVGenericViewDelegate::globalMovieIds(&reader))});
            // No terms means all companies, a single term is used as it is, and two or three are
            // joined with AND.
            if (!terms.isEmpty())
                request.predicate = terms.size() == 1 ? terms.first() : store::Predicate::andPredicate(terms);
            store::StoreError failure;
            const QList<store::ManagedObject *> rows = reader.executeFetchRequest(request, &failure);
            // An empty list is a valid answer, so failure is told apart by nullopt together with
            // the error text.
            if (failure.isNull())
                return rows;
            qCWarning(lcPeople).noquote() << "Fetching the studios failed:" << failure.description;
            *error = failure.description;
            return std::nullopt;
        },
        QString());
}

bool QRVStudiosViewController::isFetching() const
{
    return m_sidebar->isReading();
}

void QRVStudiosViewController::updateContentIfNeeded()
{
    if (!m_updateNeeded)
        return;
    // The flag is cleared before the read starts, so a change marked while it is running is kept
    // for the next call.
    m_updateNeeded = false;
    fetch();
}

void QRVStudiosViewController::updateSettings()
{
    // Only the order of the titles is brought up to date; the company list is not read again.
    m_collection->updateSorting();
}

bool QRVStudiosViewController::listHasFocus() const
{
    return m_sidebar->tableView()->hasFocus();
}

QMenu *QRVStudiosViewController::actionMenu()
{
    // While the company list has the focus no title action applies, so callers must be ready for a
    // null menu.
    return listHasFocus() ? nullptr : m_collection->actionMenu();
}

void QRVStudiosViewController::openInfo()
{
    if (!listHasFocus())
        m_collection->openInfo();
}

void QRVStudiosViewController::openGallery()
{
    if (!listHasFocus())
        m_collection->openGallery();
}

void QRVStudiosViewController::openSelectedMovie()
{
    // Unlike the info and gallery actions, this one does not depend on where the focus is.
    m_collection->openMovie();
}
