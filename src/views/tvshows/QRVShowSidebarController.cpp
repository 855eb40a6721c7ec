/*
 * Connects the outline of shows and seasons with the episode browser and the store. A selection
 * travels from the outline through nodeSelected(), which turns the selected row into predicates
 * for the browser and the season grouping and remembers it in m_selectedNode. Deleting works on
 * that remembered node, while the menus' enabled state reads the outline's live selection. Both
 * setShows() overloads fill the tree through keepingRows(), since a model reset alone would lose
 * the selection and the open shows.
 */
#include "views/tvshows/QRVShowSidebarController.h"

#include "core/CatalogChanges.h"
#include "core/Movie.h"
#include "core/QRVCommonAlerts.h"
#include "core/QRVCommonState.h"
#include "core/Season.h"
#include "core/Show.h"
#include "platform/AlertPresenter.h"
#include "scanning/QRVCommonDelete.h"
#include "store/Context.h"
#include "views/controls/QRVScrollViews.h"
#include "views/movies/QRVMovieBrowserModel.h"
#include "views/movies/QRVMovieBrowserView.h"
#include "views/tvshows/QRVShowBrowserController.h"
#include "views/tvshows/QRVShowOutlineView.h"
#include "views/tvshows/QRVShowViewController.h"
#include "views/tvshows/QRVShowsLogging.h"

#include <QMenu>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Predicates compare relations by ObjectID, so a node is passed by its id rather than its pointer.
// The object must not be null.
QVariant objectArg(const store::ManagedObject *object)
{
    return QVariant::fromValue(object->objectID());
}

// Goes by the entity name and answers false for null, so a caller may cast to Show right after a
// true answer.
bool isShow(const store::ManagedObject *object)
{
    return object && object->entityName() == Show::entityName();
}

// Whether an episode of the show or season is watched (what "Mark … as Unwatched" acts on).
bool hasWatchedEpisode(const store::ManagedObject *node)
{
    // Null, or a node that is neither a show nor a season, fails both casts and leaves this list
    // empty, which makes the answer false.
    QList<Movie *> episodes;
    if (const auto *show = dynamic_cast<const Show *>(node))
        for (const Season *season : show->show_seasons())
            episodes += season->season_movies();
    else if (const auto *season = dynamic_cast<const Season *>(node))
        episodes = season->season_movies();
    // The search stops at the first watched episode; null entries are passed over.
    return std::any_of(episodes.cbegin(), episodes.cend(),
                       [](const Movie *episode) { return episode && episode->unwatchedEnabled(); });
}

} // namespace

// Builds the widgets first and the menus last, because buildMenus() parents the menus to m_view
// and hands them to the outline. The view is created without a parent and is placed by whoever
// asks for view().
QRVShowSidebarController::QRVShowSidebarController(QRVShowViewController *parent)
    : QObject(parent), m_parent(parent)
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("showSidebar"));
    // As the splitter's first widget, the view also gives these two limits to
    // QRVShowSidebarPanel::setSidebarCollapsed(), which keeps the reopened width between them.
    view->setMinimumWidth(180);
    view->setMaximumWidth(280);
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_tree = new QRVShowTreeModel(this);
    m_outline = new QRVShowOutlineView(view);
    m_outline->setModel(m_tree);
    QRVScrollViews::setScrollerAlpha(m_outline, 0.4);
    layout->addWidget(m_outline, 1);
    connect(m_outline, &QRVShowOutlineView::nodeSelectionRequested, this,
            &QRVShowSidebarController::nodeSelected);

    // Draws its border only under the pointer.
    m_showAllButton = new QToolButton(view);
    m_showAllButton->setText(QStringLiteral("Show All"));
    m_showAllButton->setToolTip(QStringLiteral("Show the episodes of every TV show"));
    m_showAllButton->setAutoRaise(true);
    // Nothing is selected yet, so the button starts hidden;
    // QRVShowSidebarPanel::updateShowAllButtons() shows it once a row is selected.
    m_showAllButton->hide();
    connect(m_showAllButton, &QToolButton::clicked, this, &QRVShowSidebarController::showAll);
    layout->addWidget(m_showAllButton, 0, Qt::AlignHCenter);

    m_view = view; // the menus' parent
    buildMenus();
}

QRVShowSidebarController::~QRVShowSidebarController()
{
    // m_view is a QPointer: if a parent widget has already destroyed the view, this deletes null,
    // which does nothing. Otherwise the outline, the button and the menus go with the view as its
    // children.
    delete m_view;
}

QWidget *QRVShowSidebarController::view() const
{
    return m_view;
}

void QRVShowSidebarController::buildMenus()
{
    // The tag is copied into each action's handler, so the four marks share one slot and differ
    // only in the number they pass.
    const auto markItem = [this](QMenu *menu, const QString &title, int tag) {
        return menu->addAction(title, this, [this, tag] { handleWatchedStatusChange(tag); });
    };
    m_showMenu = new QMenu(m_view);
    markItem(m_showMenu, QStringLiteral("Mark All Seasons as Watched"), ShowWatched);
    QAction *showUnwatched =
        markItem(m_showMenu, QStringLiteral("Mark All Seasons as Unwatched"), ShowUnwatched);
    m_showMenu->addSeparator();
    m_showMenu->addAction(QStringLiteral("Choose Banner\u2026"), this,
                          &QRVShowSidebarController::chooseBannerRequested);
    m_showMenu->addSeparator();
    m_showMenu->addAction(QStringLiteral("Delete TV Show from Catalog\u2026"), this,
                          &QRVShowSidebarController::deleteFromCatalog);

    m_seasonMenu = new QMenu(m_view);
    markItem(m_seasonMenu, QStringLiteral("Mark All Episodes as Watched"), SeasonWatched);
    QAction *seasonUnwatched =
        markItem(m_seasonMenu, QStringLiteral("Mark All Episodes as Unwatched"), SeasonUnwatched);
    m_seasonMenu->addSeparator();
    m_seasonMenu->addAction(QStringLiteral("Choose Banner\u2026"), this,
                            &QRVShowSidebarController::chooseBannerRequested);

    // The unwatched marks are offered only on a node with a watched episode, the ones they unmark.
    for (const auto &[menu, item] :
         {std::pair(m_showMenu, showUnwatched), std::pair(m_seasonMenu, seasonUnwatched)})
        connect(menu, &QMenu::aboutToShow, item, [this, item] {
            // Read as the menu opens, so the current rows count. With no row or several rows the
            // item is disabled, and the size check must stay first because first() needs a
            // non-empty list.
            const QList<store::ManagedObject *> selected = selectedObjects();
            item->setEnabled(selected.size() == 1 && hasWatchedEpisode(selected.first()));
        });

    m_outline->setShowContextMenu(m_showMenu);
    m_outline->setSeasonContextMenu(m_seasonMenu);
}

void QRVShowSidebarController::setShows(const QList<Show *> &shows)
{
    keepingRows([this, &shows] { m_tree->setShows(shows); });
}

void QRVShowSidebarController::setShows(const QList<QRVShowTreeModel::ShowValues> &shows, bool counted)
{
    keepingRows(
        [this, &shows, counted] { m_tree->setShows(shows, m_parent->managedObjectContext(), counted); });
}

void QRVShowSidebarController::keepingRows(const std::function<void()> &fill)
{
    // The same rows stay selected and the same shows open when they are still listed.
    const QList<store::ManagedObject *> selected = selectedObjects();
    // The pointers serve only as keys: after the fill they are compared with the new rows' objects
    // and not dereferenced, so a show that is no longer listed simply finds no match.
    QSet<const store::ManagedObject *> open;
    for (int row = 0; row < m_tree->rowCount(); ++row) {
        const QModelIndex index = m_tree->index(row, 0);
        if (m_outline->isExpanded(index))
            open.insert(m_tree->objectForIndex(index));
    }
    // Blocked until the function ends, so listeners of the selection model do not take the reset
    // and the reselection below for a choice by the user.
    const QSignalBlocker block(m_outline->selectionModel());
    fill();
    for (int row = 0; row < m_tree->rowCount(); ++row) {
        const QModelIndex index = m_tree->index(row, 0);
        if (open.contains(m_tree->objectForIndex(index)))
            m_outline->expand(index);
    }
    // Indexes from before the fill are void after the reset, so each object is looked up again;
    // one that is no longer listed is skipped and drops out of the selection.
    for (const store::ManagedObject *object : selected) {
        const QModelIndex index = m_tree->indexForObject(object);
        if (!index.isValid())
            continue;
        // A season row can be seen only under an open show, so its show is opened even if it was
        // closed before the fill.
        if (index.parent().isValid())
            m_outline->expand(index.parent());
        m_outline->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // NoUpdate moves the current row, from which the arrow keys go on, without changing the
        // selection. With several rows the last one restored becomes current.
        m_outline->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    }
}

QList<store::ManagedObject *> QRVShowSidebarController::selectedObjects() const
{
    return m_outline->selectedObjects();
}

store::ManagedObject *QRVShowSidebarController::selectedNode() const
{
    return m_selectedNode;
}

// One selected row narrows the browser to that node; none or several bring back the view's own
// filter. Both branches end search mode last but for the banner, since they still read
// searchModus() before that.
void QRVShowSidebarController::nodeSelected()
{
    QRVShowViewController *v = m_parent;
    QRVShowBrowserController *b = v->showBrowserController();
    // Without a browser there is nothing to narrow, and m_selectedNode keeps its former value.
    if (!b)
        return;
    const QList<store::ManagedObject *> selected = selectedObjects();
    if (selected.size() == 1) {
        store::ManagedObject *node = selected.first();
        m_selectedNode = node;
        if (v->searchModus() || v->watchlistModus()) {
            // The tree is filled again from the view's own filter.
            b->setFilterPredicate(v->filterPredicate());
            v->updateSeasons(v->lastSeasonPredicate(), true);
        }
        // The same relation needs two key paths: the browser's rows reach the episode through
        // "movie", while the grouping predicate starts at the episode itself. For a season with id
        // S the browser gets "movie.movie_season == S" and the grouping gets "movie_season == S".
        const bool show = isShow(node);
        const QString itemKey = show ? QStringLiteral("movie.movie_season.season_show == %@")
                                     : QStringLiteral("movie.movie_season == %@");
        const QString rowKey =
            show ? QStringLiteral("movie_season.season_show == %@") : QStringLiteral("movie_season == %@");
        QList<store::Predicate> parts{store::Predicate::format(itemKey, {objectArg(node)})};
        // With a view filter F the browser gets "node AND F"; without one the node's predicate is
        // passed on alone.
        if (!v->filterPredicate().isNull())
            parts.append(v->filterPredicate());
        b->setFilterPredicate(parts.size() == 1 ? parts.first() : store::Predicate::andPredicate(parts));
        // The grouping predicate names only the node; the view's filter is not joined to it.
        v->updateSeasons(store::Predicate::format(rowKey, {objectArg(node)}), false);
        // Leaving search mode hides the banner; the node's banner comes after it.
        if (v->searchModus())
            v->setSearchModus(false);
        b->updateBanner(node);
    } else {
        m_selectedNode = nullptr;
        b->setFilterPredicate(v->filterPredicate());
        // The search mode is passed as it stands now, so this call has to come before
        // setSearchModus(false) below.
        v->updateSeasons(v->lastSeasonPredicate(), v->searchModus());
        b->updateBanner(nullptr);
        if (v->searchModus())
            v->setSearchModus(false);
    }
    // The node's rows show from their top.
    v->whenFetched([b] {
        // Checked when the callback runs, because the row count is known only after the fetch; an
        // empty result leaves the scroll position alone.
        if (b->arrangedObjectCount() > 0 && b->imageBrowser())
            b->imageBrowser()->scrollToTop();
    });
}

// The model only announces changed data and does not reset, so the selection survives without
// keepingRows().
void QRVShowSidebarController::reloadData()
{
    m_tree->refreshWatchedStates();
}

// The tag picks the view's method and no node is handed over. A tag outside the four is ignored.
void QRVShowSidebarController::handleWatchedStatusChange(int tag)
{
    switch (tag) {
    case ShowWatched:
        return m_parent->setShowWatched();
    case ShowUnwatched:
        return m_parent->setShowUnwatched();
    case SeasonWatched:
        return m_parent->setSeasonWatched();
    case SeasonUnwatched:
        return m_parent->setSeasonUnwatched();
    default:
        return;
    }
}

// Asks first and deletes in the sheet's callback, so time passes between the two and everything
// that could have changed is checked again there.
void QRVShowSidebarController::deleteFromCatalog()
{
    if (!isShow(m_selectedNode))
        return;
    store::Context *context = m_parent->managedObjectContext();
    QWidget *window = m_view ? m_view->window() : nullptr;
    const QString refusal = QStringLiteral("Deleting TV shows from the catalog is currently not possible");
    if (QRVCommon::State::scanningIsBusy()) {
        AlertPresenter::current()->runSheet(QRVCommon::Delete::scanRunningAlert(refusal), window, {});
        return;
    }
    auto *show = static_cast<Show *>(m_selectedNode);
    const Alert alert = QRVCommon::Alerts::alertWithMessageText(
        QStringLiteral("Are you sure you want to delete TV show \u201C%1\u201D "
                       "and all related data from the catalog?")
            .arg(show->title()),
        QStringLiteral("Delete"), QStringLiteral("Cancel"), QString(),
        QStringLiteral("You can't undo this action. However, if you perform a "
                       "rescan of the source location, the TV "
                       "show might be added again to the catalog."));
    // Only the id goes into the callback: the Show pointer may no longer be valid when the user
    // answers, while the id can be looked up again.
    const store::ObjectID id = show->objectID();
    QPointer<QRVShowSidebarController> self(this);
    AlertPresenter::current()->runSheet(alert, window, [self, id, refusal, context, window](int answer) {
        // Another answer than the first button, or a controller destroyed in the meantime, ends
        // here without any change.
        if (!self || answer != Alert::FirstButtonReturn || !context)
            return;
        // A scan may have started while the question was up.
        if (QRVCommon::State::scanningIsBusy()) {
            AlertPresenter::current()->runSheet(QRVCommon::Delete::scanRunningAlert(refusal), window, {});
            return;
        }
        // The show may have left the store while the question was up; then there is nothing to
        // delete and no alert appears.
        store::ManagedObject *row = context->existingObjectWithID(id);
        if (!row)
            return;
        auto *show = static_cast<Show *>(row);
        // Copied before the deletion, because the log line and the failure alert need the title
        // afterwards.
        const QString title = show->title();
        // The show goes with its seasons and episodes (the store only unlinks them); the episodes'
        // files stay catalogued without a title, so a rescan matches them again.
        for (Season *season : show->show_seasons()) {
            // Episodes go before their season and seasons before the show, so each relation is
            // read from an object that is not yet deleted.
            for (Movie *episode : season->season_movies())
                context->deleteObject(episode);
            context->deleteObject(season);
        }
        context->deleteObject(show);
        // The people and studios only this show named go in the same save.
        QRVCommon::Delete::deletePeopleAndCompaniesWithoutTitles(context);
        store::StoreError error;
        // All deletions above wait for this one save, so a failure can be undone as a whole by
        // rollback(), and m_selectedNode stays set.
        if (!context->save(&error)) {
            qCWarning(lcShows) << "Deleting the TV show" << title << "failed:" << error.description;
            context->rollback();
            Alert failed = QRVCommon::Alerts::alertWithMessageText(
                QStringLiteral("The TV show \u201C%1\u201D could not be deleted "
                               "from the catalog.")
                    .arg(title),
                QStringLiteral("OK"), QString(), QString(), error.description);
            failed.style = Alert::Style::Critical;
            AlertPresenter::current()->runSheet(failed, window, {});
            return;
        }
        // The node is gone from the store, so the pointer is cleared before the updates below can
        // ask for selectedNode().
        self->m_selectedNode = nullptr;
        if (self->m_sidebarUpdate)
            self->m_sidebarUpdate();
        // The mark has to be set before updateContentIfNeeded() is called, which goes by it.
        self->m_parent->setUpdateNeeded(true);
        self->m_parent->updateContentIfNeeded();
        CatalogChanges::titleDeletedLater(context, store::ObjectID());
    });
}

void QRVShowSidebarController::toggleTVSidebar()
{
    m_parent->toggleTVSidebar();
}

void QRVShowSidebarController::showAll()
{
    m_parent->showAll();
}
