/*
 * Fills a poster browser with catalog titles and keeps the list, the selection and the inspector
 * in step. fetch() joins the kind, the global filter, the sidebar filter and the search into one
 * request, reads the matching ids through a reader (or through the main context while it has
 * unsaved changes) and passes them to showFetched(), which refreshes the rows in place or rebuilds
 * them through showArranged(). Rows move between fetches, so the selection is followed by object
 * id, and m_pendingRead tells the awaited answer from an outdated one. Predicates and sort keys
 * are written against the item ("movie.title") and have to lose that prefix before they reach the
 * store.
 */
#include "views/movies/QRVMovieViewController.h"

#include "core/CatalogFollower.h"
#include "core/CatalogReader.h"
#include "core/File.h"
#include "core/Location.h"
#include "core/Movie.h"
#include "core/QRVCommonFilter.h"
#include "core/QRVCommonState.h"
#include "core/ThumbnailChanges.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "scanning/PosterDownloads.h"
#include "store/Context.h"
#include "store/PredicateNode.h"
#include "views/controls/QRVDisclosureViewController.h"
#include "views/controls/QRVInspectorStack.h"
#include "views/controls/QRVKeptSelection.h"
#include "views/controls/QRVPosterQueue.h"
#include "views/movies/QRVBrowserViewCell.h"
#include "views/movies/QRVMovieBrowserModel.h"
#include "views/movies/QRVMovieBrowserView.h"
#include "views/movies/QRVMovieInspector.h"
#include "views/movies/QRVMovieItem.h"
#include "views/movies/QRVMovieSettingsController.h"
#include "views/movies/QRVMoviesLog.h"
#include "views/movies/QRVTitleActions.h"

#include <QImage>
#include <QLoggingCategory>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The key path prefix from a browser item to its title. rebase() and arrangedFetchRequest() both
// strip it, so the two have to agree on this one spelling.
const QString kItemKey = QStringLiteral("movie");
const QString kCleanedTitle = QStringLiteral("movie.cleanedTitle");

// Turns a key path seen from the item into one seen from the title: "movie.rating" becomes
// "rating", and a bare "movie" becomes "self", because an empty path would name nothing. Paths
// that start with another key stay as they are.
store::Expr rebase(store::Expr e)
{
    if (e.kind == store::Expr::KeyPath && !e.path.isEmpty() && e.path.first() == kItemKey) {
        e.path.removeFirst();
        if (e.path.isEmpty())
            e.path << QStringLiteral("self");
    }
    // Expressions nest, for example in a list of operands, so the prefix is stripped at any depth.
    // The argument is a copy, so the caller's expression stays unchanged.
    for (auto &item : e.items)
        item = rebase(item);
    return e;
}

// The same change for a whole predicate tree. Nodes are shared and const, so each one visited is
// copied first; the predicate passed in, which the controller keeps and compares later, is left
// alone.
std::shared_ptr<const store::PredicateNode> rebase(const std::shared_ptr<const store::PredicateNode> &node)
{
    // Ends the recursion at an absent child and lets an empty tree through.
    if (!node)
        return node;
    auto copy = std::make_shared<store::PredicateNode>(*node);
    // The predicate of "ANY movie... SATISFIES (...)" is over the objects its key path leads to.
    if (copy->kind != store::PredicateNode::Satisfies)
        for (auto &sub : copy->subs)
            sub = rebase(sub);
    // Both sides are rebased for a Satisfies node too: its own key path still starts at the item,
    // unlike its subpredicates.
    copy->lhs = rebase(copy->lhs);
    copy->rhs = rebase(copy->rhs);
    return copy;
}

// The ids of the arranged rows as `context` reads them: the rows of `request` in its order, then,
// when `sort` starts with the cleaned title, stably by the cleaned title (which is not stored).
// Runs on the thread of `context`.
QList<store::ObjectID> readArrangedIDs(store::Context &context, const store::FetchRequest &request,
                                       const QList<store::SortDescriptor> &sort, QString *failure)
{
    store::StoreError error;
    // Only the first descriptor decides. The cleaned title cannot be sorted by the store, so the
    // plain title is read along with the ids and the order is made here.
    const bool byCleanedTitle = !sort.isEmpty() && sort.first().keyPath == kCleanedTitle;
    QList<QVariantList> titles;
    QList<store::ObjectID> ids =
        byCleanedTitle
            ? QRVMovieViewController::readRowIDs(context, request, {QStringLiteral("title")}, &titles, &error)
            : QRVMovieViewController::readRowIDs(context, request, {}, nullptr, &error);
    // An error gives an empty list and a text; the caller has to look at the text to tell it from
    // a search without results.
    if (!error.isNull()) {
        *failure = error.description;
        return {};
    }
    if (!byCleanedTitle)
        return ids;
    const bool ascending = sort.first().ascending;
    std::vector<std::pair<QString, qsizetype>> keys;
    keys.reserve(size_t(ids.size()));
    // The title column comes back only when the context has no unsaved changes. Otherwise `titles`
    // stays empty, the sizes differ, and the cleaned title is taken from the objects themselves.
    // The index `i` is kept with each key to find the id again after sorting.
    for (qsizetype i = 0; i < ids.size(); ++i)
        keys.emplace_back(titles.size() == ids.size()
                              ? Movie::cleanTitle(titles.at(i).first().toString())
                              : static_cast<Movie *>(context.objectWithID(ids.at(i)))->cleanedTitle(),
                          i);
    // Descending reverses the comparison rather than the sorted list, so titles that compare equal
    // keep the order of the request in both directions. The comparison has to stay strict: with <=
    // or >= std::stable_sort would have undefined behaviour.
    std::stable_sort(keys.begin(), keys.end(), [ascending](const auto &a, const auto &b) {
        const int c = QString::compare(a.first, b.first, Qt::CaseInsensitive);
        return ascending ? c < 0 : c > 0;
    });
    QList<store::ObjectID> sorted;
    sorted.reserve(ids.size());
    for (const auto &k : keys)
        sorted << ids.at(k.second);
    return sorted;
}

// The parts of the plain Movies view: all defaults, except that the follower is told to hold back
// while a read is in flight.
QRVMovieViewController::Components moviesComponents()
{
    QRVMovieViewController::Components own;
    own.fetchesOffGuiThread = true;
    return own;
}

} // namespace

// The Movies view. Other views built on this controller pass their own Components to the
// constructor below.
QRVMovieViewController::QRVMovieViewController(store::Context *context, QObject *parent)
    : QRVMovieViewController(context, moviesComponents(), parent)
{
}

// A queue passed in is borrowed; without one the controller makes and owns its own. kindFormat,
// titleKind and settingsPopover are moved out of `own` here, so the body may use only its other
// fields.
QRVMovieViewController::QRVMovieViewController(store::Context *context, Components own, QObject *parent)
    : QObject(parent), m_context(context),
      m_ownQueue(own.queue ? nullptr : std::make_unique<QRVPosterQueue>(MaxConcurrentDownloads)),
      m_queue(own.queue ? own.queue : m_ownQueue.get()), m_kindFormat(std::move(own.kindFormat)),
      m_titleKind(std::move(own.titleKind)), m_makeSettingsPopover(std::move(own.settingsPopover))
{
    // As a content view, the count of listed titles goes to the window's status line.
    connect(this, &QRVMovieViewController::itemCountChanged, this,
            [this](int count) { reportItemCount(count); });
    // These senders are shared by the whole program and know nothing of this list:
    // refreshThumbnail() has to sort out the ids that are no titles or are not listed.
    connect(ThumbnailChanges::shared(), &ThumbnailChanges::thumbnailChanged, this,
            [this](const store::ObjectID &object, const QImage &shown) { refreshThumbnail(object, shown); });
    connect(ThumbnailChanges::shared(), &ThumbnailChanges::allThumbnailsChanged, this,
            [this] { refreshAllThumbnails(); });
    connect(PosterDownloads::shared(), &PosterDownloads::posterStored, this, [this] { startRefreshTimer(); });
    // Fires for a change of any default, not just the ones read here, which is why
    // updateSettings() compares before it does costly work.
    connect(UserDefaults::standard(), &UserDefaults::changed, this, [this] { updateSettings(); });

    // The view.
    m_view = new QWidget;
    m_view->setObjectName(QStringLiteral("QRVMovieViewController"));
    auto *layout = new QVBoxLayout(m_view);
    layout->setContentsMargins(0, 0, 0, 0);
    m_browser = own.browser ? own.browser : new QRVMovieBrowserView(m_view);
    // Makes a browser that was passed in a child of the view as well, so deleting the view deletes
    // it in both cases.
    m_browser->setParent(m_view);
    m_model = new QRVMovieBrowserModel(this);
    m_model->setToolTipProvider([this](int row) { return toolTipForRow(row); });
    m_browser->setModel(m_model);
    // One group of all titles under a header with the view-options gear.
    m_browser->setGroupHeader(QRVBrowserViewHelper::getGearLayer(
        m_browser, QRect(0, 0, m_browser->width(), QRVBrowserViewHelper::GroupHeaderHeight)));
    layout->addWidget(m_browser);
    // While showArranged() refills the model the selection changes in passing. Following it then
    // would empty the inspector and lose m_currentSelectedID, which the rest of showArranged()
    // still needs.
    connect(m_browser->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!m_arranging)
            updateMovieInfo();
    });
    // Has to come after the view, which becomes the parent of the menus, and before the
    // connections below, which use m_actions.
    makeTitleActions();
    connect(m_browser, &QRVMovieBrowserView::actionRequested, this,
            [this](QRVMovieBrowserView::Action a) { handleBrowserAction(a); });
    connect(m_browser, &QRVMovieBrowserView::contextMenuRequestedAt, this,
            [this](const QPoint &globalPos) { m_actions->actionMenu()->popup(globalPos); });
    connect(m_browser->selectionModel(), &QItemSelectionModel::selectionChanged, m_actions.get(),
            &QRVTitleActions::updateActionMenuItems);
    // The popover is made at its first use and kept as a child of the view. Its top-right corner
    // is put on that of the cell area, so it is worked out again at each opening.
    connect(m_browser, &QRVMovieBrowserView::settingsPopoverRequested, this, [this] {
        if (!m_settingsPopover)
            m_settingsPopover = m_makeSettingsPopover
                                    ? m_makeSettingsPopover(m_view)
                                    : new QRVMovieSettingsController(QStringLiteral("movie"), m_view);
        const QRect cells = m_browser->viewport()->geometry();
        m_settingsPopover->popup(m_browser->mapToGlobal(QPoint(cells.right(), cells.top())));
    });
    // Sets the first sort descriptors, so the first fetch already has an order.
    updateSettings();
    buildInspector(own.inspector);

    // A change of the catalog that concerns the listed titles marks the view out of date; on
    // screen it refetches once per turn of the event loop. Narrowed by the titles' Trakt state (the
    // sidebar's Watchlist row), the list may gain any title whose state changes.
    // The rows are read off the GUI thread; while one read is in flight, changes keep the view
    // marked and the next read starts when its answer lands.
    m_reader = new CatalogReader(context, this);
    connect(m_reader, &CatalogReader::answered, this,
            [this](quint64 number, const QList<store::ObjectID> &ids, const QString &error) {
                if (number != m_pendingRead)
                    return; // the main context read its unsaved changes since
                // Cleared before the rows are shown and before fetchLanded(), so that isFetching()
                // answers false by the time the follower asks whether it may start the next read.
                m_pendingRead = 0;
                showFetched(ids, error);
                fetchLanded();
            });
    m_follower = new CatalogFollower(
        context,
        {[this](const CatalogChange &change) {
             // A Trakt state filter can let in a title that is not listed yet, so a check against
             // the listed rows would miss it. In that case a change to any title counts.
             const bool anyTitle = CatalogChange::readsTraktState(m_filterPredicate);
             return change.concernsTitleList(
                 CatalogChange::titleListEntities(),
                 [this, anyTitle](const store::ObjectID &id) { return anyTitle || showsTitle(id); });
         },
         [this] { prepareContentUpdate(); }, [this] { return m_view && m_view->isVisible(); },
         [this] { updateContentIfNeeded(); }, true,
         own.fetchesOffGuiThread ? std::function<bool()>([this] { return isFetching(); }) : nullptr},
        this);
}

// rowOfID() answers a negative row for a title that is not listed.
bool QRVMovieViewController::showsTitle(const store::ObjectID &id) const
{
    return m_model->rowOfID(id) >= 0;
}

QRVMovieViewController::~QRVMovieViewController()
{
    // Cut first, so a poster stored during the teardown does not start the refresh timer again.
    disconnect(PosterDownloads::shared(), nullptr, this, nullptr);
    // Downloads finish (or are cancelled) before the items they fill go away.
    m_queue->cancelAllOperations();
    // The view may belong to a window by now, so it is deleted here explicitly instead of being
    // left to a parent; deleting a null pointer does nothing.
    delete m_view.data();
}

QWidget *QRVMovieViewController::view() const
{
    return m_view.data();
}

// Read from the defaults at each call, so a changed search scope applies to the next search.
// $value stays a placeholder for the caller to fill in.
QString QRVMovieViewController::currentSearchPredicate()
{
    return UserDefaults::standard()->boolForKey(QStringLiteral("searchTitleAndPlot"))
               ? QStringLiteral("(movie.title CONTAINS[CD] $value OR movie.overview CONTAINS[CD] $value)")
               : QStringLiteral("(movie.title CONTAINS[CD] $value)");
}

// Makes a predicate over items usable in a request for titles: "movie.title CONTAINS ..." becomes
// "title CONTAINS ...". A null or invalid predicate is returned as it came, since it has no tree
// to rebase.
store::Predicate QRVMovieViewController::moviePredicate(const store::Predicate &itemPredicate)
{
    if (itemPredicate.isNull() || !itemPredicate.isValid())
        return itemPredicate;
    return store::Predicate::fromRoot(rebase(itemPredicate.root()));
}

// Maps the stored field number to a key path as seen from the item. Field 2 with `descending`
// gives "movie.rating" with ascending false; 0 and any number outside 1...5 fall back to the
// cleaned title, so a stray stored value still gives a valid order.
store::SortDescriptor QRVMovieViewController::sortDescriptorForField(int field, bool descending)
{
    store::SortDescriptor sd;
    switch (field) {
    case 1:
        sd.keyPath = QStringLiteral("movie.director_name");
        break;
    case 2:
        sd.keyPath = QStringLiteral("movie.rating");
        break;
    case 3:
        sd.keyPath = QStringLiteral("movie.length");
        break;
    case 4:
        sd.keyPath = QStringLiteral("movie.released");
        break;
    case 5:
        sd.keyPath = QStringLiteral("movie.trakt_last_watched_at");
        break;
    default:
        sd.keyPath = kCleanedTitle;
    }
    sd.ascending = !descending;
    return sd;
}

// What the view could list without a search or a sidebar filter. The global filter is joined only
// if one is set (not 0) and it yields a predicate.
store::Predicate QRVMovieViewController::contentPredicate() const
{
    const store::Predicate kind = store::Predicate::format(m_kindFormat);
    if (QRVCommon::Filter::globalFilter() == 0)
        return kind;
    const store::Predicate global = QRVCommon::Filter::globalMoviesPredicate();
    return global.isNull() ? kind : store::Predicate::andPredicate({kind, global});
}

// True only for a catalog with neither a location nor a title of this kind. A negative count means
// the read failed: that fills `failure` and answers false, so an unreadable catalog is not shown
// as an empty one. Needs m_context; fetch() passes a failure text when there is none, and
// showArranged() then does not ask.
bool QRVMovieViewController::contentIsEmpty(QString *failure) const
{
    store::StoreError error;
    const int locations =
        m_context->countForFetchRequest(store::FetchRequest(Location::entityName()), &error);
    // A single location is enough to answer false, even before its scan has added a title. A
    // failed count leaves here too, after setting the text.
    if (locations != 0) {
        if (locations < 0) {
            qCWarning(lcMovies) << "Counting the locations failed:" << error.description;
            *failure = QStringLiteral("The catalog could not be read: %1").arg(error.description);
        }
        return false;
    }
    store::FetchRequest request(Movie::entityName());
    request.predicate = contentPredicate();
    const int count = m_context->countForFetchRequest(request, &error);
    if (count < 0) {
        qCWarning(lcMovies) << "Counting the movies failed:" << error.description;
        *failure = QStringLiteral("The catalog could not be read: %1").arg(error.description);
    }
    return count == 0;
}

// Builds the request from the current members, so they have to be set before fetch().
// contentPredicate() already speaks of titles; the filter and the search speak of items and go
// through moviePredicate().
store::FetchRequest QRVMovieViewController::arrangedFetchRequest() const
{
    store::FetchRequest request(Movie::entityName());
    QList<store::Predicate> terms{contentPredicate()};
    if (!m_filterPredicate.isNull())
        terms << moviePredicate(m_filterPredicate);
    if (!m_searchPredicate.isNull())
        terms << moviePredicate(m_searchPredicate);
    request.predicate = terms.size() == 1 ? terms.first() : store::Predicate::andPredicate(terms);
    for (const store::SortDescriptor &sd : m_sortDescriptors) {
        // The cleaned title is no stored column. It is left out here, and readArrangedIDs() sorts
        // by it after the read.
        if (sd.keyPath == kCleanedTitle)
            continue;
        store::SortDescriptor rowSort = sd;
        // Drops "movie" and the dot, 5 + 1 characters: "movie.released" becomes "released".
        rowSort.keyPath = sd.keyPath.mid(kItemKey.size() + 1);
        request.sortDescriptors << rowSort;
    }
    return request;
}

// Predicates are compared by their text, and by null separately, so setting the same filter again
// costs no read. Before the first fetch the filter is only stored; that fetch will pick it up.
void QRVMovieViewController::setFilterPredicate(const store::Predicate &predicate)
{
    if (predicate.isNull() == m_filterPredicate.isNull() &&
        predicate.toString() == m_filterPredicate.toString())
        return;
    m_filterPredicate = predicate;
    if (m_fetchedOnce)
        fetch();
}

// Works as setFilterPredicate() does; the two are independent, and the request joins them with
// AND.
void QRVMovieViewController::setSearchPredicate(const store::Predicate &predicate)
{
    if (predicate.isNull() == m_searchPredicate.isNull() &&
        predicate.toString() == m_searchPredicate.toString())
        return;
    m_searchPredicate = predicate;
    if (m_fetchedOnce)
        fetch();
}

// Only marks the list as out of date. Any number of marks before the next updateContentIfNeeded()
// lead to one fetch.
void QRVMovieViewController::prepareContentUpdate()
{
    m_updateNeeded = true;
}

void QRVMovieViewController::updateContentIfNeeded()
{
    if (!m_updateNeeded)
        return;
    // Cleared before the fetch, so a change reported while it runs marks the view again instead of
    // being lost.
    m_updateNeeded = false;
    fetch();
}

// Keeps the id rather than the pointer, since the file is looked up again only when the next rows
// are shown. That showing uses the match up; null withdraws it.
void QRVMovieViewController::setMatchingFile(File *file)
{
    m_matchingFileID = file ? file->objectID() : store::ObjectID();
}

// Reads the ids in the order of the request. `values` gets one list per row with the columns named
// in `keys`, but only on the path without unsaved changes; otherwise it is left empty, and callers
// have to compare the sizes before they index it. `error` must not be null.
QList<store::ObjectID> QRVMovieViewController::readRowIDs(store::Context &context,
                                                          const store::FetchRequest &request,
                                                          const QStringList &keys,
                                                          QList<QVariantList> *values,
                                                          store::StoreError *error)
{
    QList<store::ObjectID> ids;
    if (values)
        values->clear();
    if (!context.hasChanges()) {
        // Plain values spare making an object per row. The first column is the row id and the
        // requested keys follow: with the key "title", a row (12, "Alien") gives the id 12 and the
        // values ("Alien").
        const QList<QVariantList> read = context.fetchValues(request, keys, error);
        ids.reserve(read.size());
        for (const QVariantList &row : read)
            ids << store::ObjectID(request.entityName, row.first().toLongLong(), false);
        if (values) {
            values->reserve(read.size());
            for (const QVariantList &row : read)
                *values << row.mid(1);
        }
    } else {
        // With unsaved changes the objects themselves are fetched, so the answer includes them.
        const QList<store::ManagedObject *> rows = context.executeFetchRequest(request, error);
        ids.reserve(rows.size());
        for (const store::ManagedObject *o : rows)
            ids << o->objectID();
    }
    // On an error no partial list gets out.
    return error->isNull() ? ids : QList<store::ObjectID>();
}

// A read in place on the controller's own context. `failure` is written only when something went
// wrong, so the caller has to pass it in empty.
QList<store::ObjectID> QRVMovieViewController::fetchRowIDs(const store::FetchRequest &request,
                                                           QString *failure, const QStringList &keys,
                                                           QList<QVariantList> *values) const
{
    if (!m_context) {
        *failure = QStringLiteral("There is no catalog.");
        return {};
    }
    store::StoreError error;
    const QList<store::ObjectID> ids = readRowIDs(*m_context, request, keys, values, &error);
    if (!error.isNull())
        *failure = readFailure(error.description);
    return ids;
}

// Logs the raw error and returns the text for the browser; every call writes to the log, so call
// it once per failure.
QString QRVMovieViewController::readFailure(const QString &error) const
{
    qCWarning(lcMovies).noquote() << QStringLiteral("Fetching the %1 failed:").arg(titleKind()) << error;
    return QStringLiteral("The catalog could not be read: %1").arg(error);
}

// Reads the arranged rows; the browser shows them, with one new item per row and the selection
// kept by object id, when the newest read's answer lands.
void QRVMovieViewController::fetch()
{
    ++m_fetchCount;
    m_fetchedOnce = true;
    // The request and the sort are copied on this thread and captured by value, so the read does
    // not touch members that may change meanwhile.
    const store::FetchRequest request = arrangedFetchRequest();
    const QList<store::SortDescriptor> sort = m_sortDescriptors;
    if (!m_context) {
        setArrangedItems({}, QStringLiteral("There is no catalog."));
        return;
    }
    if (m_context->hasChanges()) {
        // Only the main context sees its unsaved changes: it reads them here, and the answer of a
        // read still under way is dropped.
        const bool wasFetching = isFetching();
        // No read has the number 0, so an answer still under way no longer matches and is ignored
        // when it lands.
        m_pendingRead = 0;
        QString error;
        const QList<store::ObjectID> ids = readArrangedIDs(*m_context, request, sort, &error);
        showFetched(ids, error);
        // The dropped answer will not report to the follower, so it is done here; otherwise
        // changes held back during that read would stay waiting.
        if (wasFetching)
            fetchLanded();
        return;
    }
    // A newer number replaces the older one. If a second fetch starts before the first lands, the
    // first answer is ignored and only the second is shown.
    m_pendingRead = m_reader->read([request, sort](store::Context &reader, QString *error) {
        return readArrangedIDs(reader, request, sort, error);
    });
}

bool QRVMovieViewController::isFetching() const
{
    return m_pendingRead != 0;
}

// Lets the follower act on changes it held back during the read. The check covers the time before
// the constructor has made the follower.
void QRVMovieViewController::fetchLanded()
{
    if (m_follower)
        m_follower->landed();
}

// Takes the short way only for the same, non-empty list without an error or a matched file. An
// empty list goes the long way, because showArranged() has to decide whether the hint to add files
// belongs over it.
void QRVMovieViewController::showFetched(const QList<store::ObjectID> &ids, const QString &error)
{
    if (error.isEmpty() && m_matchingFileID.isNull() && !ids.isEmpty() && showsExactly(ids)) {
        showAgain();
        return;
    }
    std::vector<std::unique_ptr<QRVMovieItem>> items;
    items.reserve(size_t(ids.size()));
    for (const store::ObjectID &id : ids)
        items.push_back(std::make_unique<QRVMovieItem>(id, m_context, m_queue));
    setArrangedItems(std::move(items), error.isEmpty() ? QString() : readFailure(error));
}

// The same ids in the same order: (1, 2, 3) against (1, 3, 2) is a change. A text over the browser
// also counts as one, so the full path can remove it.
bool QRVMovieViewController::showsExactly(const QList<store::ObjectID> &ids) const
{
    if (ids.size() != m_model->count() || !m_browser->foregroundText().isEmpty())
        return false;
    for (int row = 0; row < m_model->count(); ++row)
        if (m_model->itemAt(row)->objectID() != ids.at(row))
            return false;
    return true;
}

void QRVMovieViewController::showAgain()
{
    // The same titles in the same order: the browser keeps its items, its layout, its selection and
    // its scroll, and each item takes its title and picture again at its next read.
    m_model->itemsChanged();
    m_browser->viewport()->update();
    updateTooltipsIfNeeded();
    arrangedCountChanged(false);
    // Looked up again by id; -1 when nothing was selected, which leaves the inspector alone.
    const int selectRow = m_currentSelectedID.isNull() ? -1 : m_model->rowOfID(m_currentSelectedID);
    inspectSelection(selectRow);
}

// `fill` runs before showArranged() returns, so capturing the local vector by reference holds. It
// moves the items out and may run only once.
void QRVMovieViewController::setArrangedItems(std::vector<std::unique_ptr<QRVMovieItem>> items,
                                              const QString &failure)
{
    showArranged([this, &items] { m_model->setItems(std::move(items)); }, failure);
}

// The same showing for a list described by its count, a map from id to row and a function that
// makes the item of a row, instead of finished items.
void QRVMovieViewController::setArrangedRows(qsizetype count, QHash<store::ObjectID, int> firstRows,
                                             std::function<std::unique_ptr<QRVMovieItem>(int row)> make,
                                             const QString &failure)
{
    showArranged([&] { m_model->setRows(count, std::move(firstRows), std::move(make)); }, failure);
}

// The common path of a full rebuild: settle which title is selected, refill the model, restore the
// selection by id, choose the text over the browser, then announce the result. The selection is
// noted before `fill`, because the old rows are gone afterwards.
void QRVMovieViewController::showArranged(const std::function<void()> &fill, const QString &failure)
{
    setFetchedOnce();
    // The matched file's title takes the selection.
    const bool matching = !m_matchingFileID.isNull();
    // If the file or its title no longer exists, m_currentSelectedID keeps its former value and
    // that title is selected instead.
    if (matching && m_context) {
        if (auto *file = static_cast<File *>(m_context->existingObjectWithID(m_matchingFileID)))
            if (Movie *m = file->file_movie())
                m_currentSelectedID = m->objectID();
        // The call is delayed, so the controller may be gone by then; the QPointer turns it into
        // nothing in that case.
        if (m_sidebarUpdate)
            dispatchMainAfter(3000, [self = QPointer<QRVMovieViewController>(this)] {
                if (self && self->m_sidebarUpdate)
                    self->m_sidebarUpdate();
            });
    }

    // Each selected title still listed stays selected; after a match, the matched file's title alone.
    const QRVKeptSelection kept = matching ? QRVKeptSelection({m_currentSelectedID}, m_currentSelectedID)
                                           : QRVKeptSelection(m_browser, [this](int row) {
                                                 const QRVMovieItem *item = m_model->itemAt(row);
                                                 return item ? item->objectID() : store::ObjectID();
                                             });
    // Holds back the inspector from here until the selection is restored; inspectSelection() at
    // the end then updates it once.
    m_arranging = true;
    fill();
    m_browser->doItemsLayout(); // lay out now, not at the next event: the selection and paints follow
    const bool selected =
        kept.restore(m_browser, [this](const store::ObjectID &id) { return m_model->rowOfID(id); });
    const int selectRow = selected ? m_browser->currentIndex().row() : -1;
    if (selectRow >= 0) {
        // The title may have moved, say from row 3 to row 5, so the remembered row is looked up
        // again from its id.
        m_currentSelectedIndex = m_currentSelectedID.isNull() ? -1 : m_model->rowOfID(m_currentSelectedID);
        if (matching)
            m_browser->scrollTo(m_model->index(selectRow));
    }
    m_arranging = false;
    // A match counts for one showing. Left set, it would pull the selection back at the next fetch
    // and keep showFetched() off its short way.
    m_matchingFileID = store::ObjectID();
    updateTooltipsIfNeeded();

    // The hint to add files shows only over a catalog without anything: a search or a sidebar row
    // that finds nothing, or a first scan still adding files, leaves the browser empty and quiet.
    bool empty = false;
    QString readFailure = failure;
    // The catalog is counted only when there are no rows and no failure so far; the count may
    // itself fail and then supplies the text.
    if (readFailure.isEmpty() && m_model->count() == 0)
        empty = contentIsEmpty(&readFailure);
    if (!readFailure.isEmpty())
        m_browser->setForegroundText(readFailure);
    else
        m_browser->setForegroundText(empty ? QRVBrowserViewHelper::noDataText() : QString());
    arrangedCountChanged(matching);
    inspectSelection(selectRow);
}

// The closing step of both ways of showing rows. fetched() is emitted in every case, also after a
// failure or with nothing selected.
void QRVMovieViewController::inspectSelection(int selectRow)
{
    if (selectRow >= 0)
        updateMovieInfo();
    else if (!m_currentSelectedID.isNull())
        showInInspector(nullptr, -1); // the title shown is gone: the inspector follows the empty selection
    emit fetched();
}

// Announces the count and settles a missing selection on a later turn of the main loop, after the
// caller has finished with the inspector.
void QRVMovieViewController::arrangedCountChanged(bool afterMatch)
{
    const int count = m_model->count();
    emit itemCountChanged(count);
    QPointer<QRVMovieViewController> self(this);
    // After a match the selection stays as the match left it: the first title is no default then.
    if (count > 0 && !afterMatch) {
        // The conditions are checked again inside, because a selection may have been made or the
        // rows removed before the block runs.
        dispatchMain([self] {
            if (!self || !self->m_browser->selectionModel()->selectedIndexes().isEmpty() ||
                self->m_model->count() == 0)
                return;
            self->setSelectionIndexes({0});
            self->m_currentSelectedIndex = 0;
        });
    } else {
        // With no title, or after a match that selected nothing, an empty image clears the poster.
        dispatchMain([self] {
            if (self && self->m_browser->selectionModel()->selectedIndexes().isEmpty())
                emit self->inspectorPosterChanged(QImage());
        });
    }
}

int QRVMovieViewController::arrangedObjectCount() const
{
    return m_model->count();
}

// selectedIndexes() promises no order, so the rows are sorted: the first is the topmost one, which
// updateMovieInfo() relies on.
QList<int> QRVMovieViewController::selectionIndexes() const
{
    QList<int> rows;
    for (const QModelIndex &i : m_browser->selectionModel()->selectedIndexes())
        rows << i.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Replaces the selection. Rows out of range are skipped, so a stale list does no harm, and an
// empty list clears the selection.
void QRVMovieViewController::setSelectionIndexes(const QList<int> &rows)
{
    QItemSelection sel;
    for (int r : rows)
        if (r >= 0 && r < m_model->count())
            sel.select(m_model->index(r), m_model->index(r));
    m_browser->selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect);
    // The first row given becomes the current one. NoUpdate keeps this from changing the selection
    // just made.
    if (!rows.isEmpty() && rows.first() >= 0 && rows.first() < m_model->count())
        m_browser->selectionModel()->setCurrentIndex(m_model->index(rows.first()),
                                                     QItemSelectionModel::NoUpdate);
}

// Tries the remembered row first and believes it only if the id there still matches; otherwise the
// row is searched by id. Null when nothing is selected or the title is not listed.
QRVMovieItem *QRVMovieViewController::currentSelectedItem() const
{
    if (m_currentSelectedID.isNull())
        return nullptr;
    if (QRVMovieItem *item = m_model->itemAt(m_currentSelectedIndex))
        if (item->objectID() == m_currentSelectedID)
            return item;
    return m_model->itemAt(m_model->rowOfID(m_currentSelectedID));
}

// With several titles selected the inspector shows the topmost one.
void QRVMovieViewController::updateMovieInfo()
{
    const QList<int> rows = selectionIndexes();
    QRVMovieItem *item = rows.isEmpty() ? nullptr : m_model->itemAt(rows.first());
    // During a scan an empty selection keeps the inspector as it is.
    if (!item && QRVCommon::State::scanningIsBusy())
        return;
    showInInspector(item, item ? rows.first() : -1);
}

// The one place where the inspector, the remembered selection and the poster change together. A
// null item clears the remembered id and sets the row passed in, -1 from the callers here.
void QRVMovieViewController::showInInspector(QRVMovieItem *item, int row)
{
    // The same title (by identity: two titles may share their text) keeps the inspector's state.
    const store::ObjectID id = item ? item->objectID() : store::ObjectID();
    if (!item || id != m_currentSelectedID) {
        // Another title is read from the inspector's top.
        if (id != m_currentSelectedID)
            QRVInspectorStack::scrollToTop(m_stackView);
        m_currentSelectedID = id;
        m_currentSelectedIndex = row;
    }
    // Also called for an unchanged title, so that new data of that title reaches the inspector.
    // The flag says whether the tab with index 0 is chosen.
    if (m_inspector)
        m_inspector->setMovie(item ? item->movie() : nullptr, m_selectedInspectorTabBarItem == 0);
    emit updateMoviePoster(item ? item->movie() : nullptr);
}

// Brings the browser in line with the defaults. It runs at each change of any default, so the cell
// size is set and the rows are fetched only when their own values differ from the last ones.
void QRVMovieViewController::updateSettings()
{
    auto *d = UserDefaults::standard();
    const bool showRatings = d->boolForKey(QStringLiteral("showRatings"));
    const bool borders = d->boolForKey(QStringLiteral("thumbnailBorders"));
    m_browser->setCellsStyleMask(QRVCellTitled | (showRatings ? QRVCellSubtitled : 0) |
                                 (borders ? QRVCellOutlined : 0));
    const float s = float(d->doubleForKey(QStringLiteral("moviesThumbnailSize")));
    if (s != m_currentThumbnailSize) {
        m_currentThumbnailSize = s;
        // The cells keep a ratio of 2.8 to 4: a size of 50 gives 140 x 200. Zero or less leaves
        // the present cell size in place.
        if (s > 0)
            m_browser->setCellSize(QSizeF(2.8f * s, 4.0f * s));
    }
    // The rating line below the title needs the 10 extra points between the rows.
    m_browser->setIntercellSpacing(QSizeF(5, showRatings ? 30 : 20));

    const QList<store::SortDescriptor> sort{
        sortDescriptorForField(d->integerForKey(QStringLiteral("movieSortField")),
                               d->boolForKey(QStringLiteral("movieSortDescending")))};
    const bool sortChanged = m_sortDescriptors.isEmpty() ||
                             m_sortDescriptors.first().keyPath != sort.first().keyPath ||
                             m_sortDescriptors.first().ascending != sort.first().ascending;
    // Stored before fetch(), which builds its request from this member.
    m_sortDescriptors = sort;
    if (sortChanged && m_fetchedOnce)
        fetch();
    m_browser->viewport()->update();
    updateTooltipsIfNeeded();
}

// Takes effect on a later turn of the main loop; by then either the controller or the stack may be
// gone, so both are held by QPointer.
void QRVMovieViewController::setStackView(QWidget *stackView)
{
    QPointer<QRVMovieViewController> self(this);
    QPointer<QWidget> stack(stackView);
    dispatchMain([self, stack] {
        if (!self)
            return;
        self->m_stackView = stack;
        self->setStackViewItems();
        if (self->m_browser->isVisible())
            self->m_browser->setFocus();
    });
}

void QRVMovieViewController::setStackViewItems()
{
    // Another view's sections (or ours from another tab) leave the stack; their owners keep them.
    const QList<QRVMovieInspector::Section> sections =
        m_inspector->sectionsForTab(m_selectedInspectorTabBarItem);
    // The header stays on top whichever tab is chosen.
    QList<QWidget *> views{m_inspector->header()};
    for (const QRVMovieInspector::Section &s : sections)
        views << s.view;
    // The heights are set only if setSections() reports true. A section with a height above 0 has
    // to be a QRVDisclosureViewController, since the cast does not check it.
    if (QRVInspectorStack::setSections(m_stackView, views))
        for (const QRVMovieInspector::Section &s : sections)
            if (s.height > 0)
                static_cast<QRVDisclosureViewController *>(s.view)->setHeight(s.height);
    updateMovieInfo();
}

// ---- Thumbnails ----

void QRVMovieViewController::startRefreshTimer()
{
    QMutexLocker lock(&m_timerLock);
    QPointer<QRVMovieViewController> self(this);
    // The timer is made and started in the main loop, wherever the call came from. Requests that
    // arrive while it runs are dropped in the block, as the next tick covers them.
    dispatchMain([self] {
        if (!self || self->isRefreshTimerRunning())
            return;
        if (!self->m_refreshTimer) {
            self->m_refreshTimer = new QTimer(self);
            connect(self->m_refreshTimer, &QTimer::timeout, self, &QRVMovieViewController::refreshView);
        }
        // m_interval is in seconds and QTimer takes milliseconds: 1 becomes 1000.
        self->m_refreshTimer->start(self->m_interval * 1000);
        if (self->m_interval <= 4)
            ++self->m_interval;
    });
}

bool QRVMovieViewController::isRefreshTimerRunning() const
{
    return m_refreshTimer && m_refreshTimer->isActive();
}

// One tick of the refresh timer, repainting while posters arrive. The tick that finds the queue
// empty still reloads and repaints, and is the last one until startRefreshTimer() is called again.
void QRVMovieViewController::refreshView()
{
    m_model->reloadData();
    if (m_queue->operationCount() == 0) {
        if (m_refreshTimer)
            m_refreshTimer->stop();
        m_interval = 1;
    }
    updateTooltipsIfNeeded();
    m_browser->viewport()->update();
}

// The list and the inspector are served separately: the inspected title gets `shown` even if it is
// not in a row, and a listed title gets a new picture without touching the inspector unless it is
// the selected one.
void QRVMovieViewController::refreshThumbnail(const store::ObjectID &id, const QImage &shown)
{
    store::ManagedObject *object = m_context ? m_context->existingObjectWithID(id) : nullptr;
    if (!object || object->entityName() != Movie::entityName())
        return;
    auto *movie = static_cast<Movie *>(object);
    if (QRVMovieItem *item = m_model->itemAt(m_model->rowOfID(movie->objectID()))) {
        item->refreshImage();
        m_model->reloadData();
        m_browser->viewport()->update();
    }
    // Only the title the inspector shows takes the new picture.
    if (!movie->episode_number() && movie->objectID() == m_currentSelectedID)
        emit inspectorPosterChanged(shown);
}

// Cancels first, so that work queued for the former pictures does not go on beside the new
// requests. The timer then shows the new pictures as they come in.
void QRVMovieViewController::refreshAllThumbnails()
{
    m_queue->cancelAllOperations();
    QRVCommon::State::setImageBrowserUID();
    m_model->refreshImages();
    m_model->reloadData();
    m_browser->viewport()->update();
    startRefreshTimer();
}

// ---- Tooltips ----

void QRVMovieViewController::updateTooltipsIfNeeded()
{
    // Calls within the same second share one timer, so a burst of changes ends in a single update.
    if (m_tooltipUpdateRequested)
        return;
    m_tooltipUpdateRequested = true;
    QTimer::singleShot(1000, this, &QRVMovieViewController::updateTooltips);
}

// Nothing is prepared in advance: clearing the flag lets toolTipForRow() answer with the real text
// again.
void QRVMovieViewController::updateTooltips()
{
    m_tooltipUpdateRequested = false;
}

// Shows a placeholder while an update is due or the row has no item. An invalid QVariant, for a
// title without an overview, means no tooltip.
QVariant QRVMovieViewController::toolTipForRow(int row) const
{
    if (m_tooltipUpdateRequested)
        return QStringLiteral("Loading…");
    QRVMovieItem *item = m_model->itemAt(row);
    if (!item)
        return QStringLiteral("Still loading…");
    const QString overview = item->movie() ? item->movie()->overview() : QString();
    return overview.isEmpty() ? QVariant() : QVariant(overview);
}

// ---- The selected title and its actions ----

Movie *QRVMovieViewController::selectedMovie() const
{
    const QList<int> rows = selectionIndexes();
    if (rows.size() != 1)
        return nullptr;
    QRVMovieItem *item = m_model->itemAt(rows.first());
    return item ? item->movie() : nullptr;
}

QWidget *QRVMovieViewController::window() const
{
    return m_view ? m_view->window() : nullptr;
}

void QRVMovieViewController::refreshSidebar()
{
    if (m_sidebarUpdate)
        m_sidebarUpdate();
}

// The actions reach the controller only through these functions. They capture `this` directly,
// which holds because the controller owns m_actions.
void QRVMovieViewController::makeTitleActions()
{
    QRVTitleActions::View view;
    view.selectedTitle = [this] { return selectedMovie(); };
    view.window = [this] { return window(); };
    view.menuParent = m_view;
    view.refreshSidebar = [this] { refreshSidebar(); };
    // Goes through the mark instead of calling fetch(), so a mark already set is used up and does
    // not cause a second read.
    view.refetch = [this] {
        prepareContentUpdate();
        updateContentIfNeeded();
    };
    view.redraw = [this] { m_browser->viewport()->update(); };
    // The inspector is built after the actions in the constructor, hence the check.
    view.showWatchedState = [this] {
        if (m_inspector)
            m_inspector->setMovie(selectedMovie(), false);
    };
    view.refreshSubtitles = [this](const QObject *sender) { refreshSubtitles(sender); };
    m_actions = std::make_unique<QRVTitleActions>(m_context, std::move(view));
}

// Browser requests act through the same QRVTitleActions object as the menu, so both work on the
// title from selectedMovie().
void QRVMovieViewController::handleBrowserAction(int action)
{
    QRVTitleActions *a = m_actions.get();
    switch (action) {
    case QRVMovieBrowserView::OpenInfo:
        return a->openInfo();
    case QRVMovieBrowserView::OpenGallery:
        return a->openGallery();
    case QRVMovieBrowserView::SetWatched:
        return a->setWatched();
    case QRVMovieBrowserView::SetUnwatched:
        return a->setUnwatched();
    case QRVMovieBrowserView::AddToWatchlist:
        return a->addToWatchlist();
    case QRVMovieBrowserView::RemoveFromWatchlist:
        return a->removeFromWatchlist();
    case QRVMovieBrowserView::OpenTMDb:
        return a->openTMDb();
    case QRVMovieBrowserView::OpenIMDb:
        return a->openIMDb();
    case QRVMovieBrowserView::DeleteMovie:
        return a->deleteMovie();
    case QRVMovieBrowserView::HandleDoubleClick:
        return a->handleDoubleClick();
    default: // the subtitle searches have no service to ask
        return;
    }
}

QMenu *QRVMovieViewController::actionMenu()
{
    return m_actions->actionMenu();
}

void QRVMovieViewController::openInfo()
{
    m_actions->openInfo();
}

void QRVMovieViewController::openGallery()
{
    m_actions->openGallery();
}

// Does the same as a double click on the selected title.
void QRVMovieViewController::openOrPlay()
{
    m_actions->handleDoubleClick();
}

// The popover is made and placed by the constructor's handler of settingsPopoverRequested, not
// here.
void QRVMovieViewController::showViewOptions()
{
    m_browser->showSettingsPopover();
}
