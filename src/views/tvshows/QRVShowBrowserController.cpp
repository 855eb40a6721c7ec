/*
 * Adapts the shared movie browser to episodes: they are shown in groups, one per season or a
 * single one for the watchlist, under a banner and a Show All button. setFilteredSeasons() and
 * setWatchlistModus() change the grouping state, and applyGroups() turns it into the groups handed
 * to the view. Fetching, sorting and watched marks go to the parent TV Shows view, which therefore
 * has to outlive this controller's use of it. updateSettings() brings the view in line with the
 * user defaults and runs once at the end of construction.
 */
#include "views/tvshows/QRVShowBrowserController.h"

#include "core/Movie.h"
#include "core/QRVCommonLinks.h"
#include "core/QRVCommonState.h"
#include "core/Season.h"
#include "core/Show.h"
#include "platform/UserDefaults.h"
#include "store/Context.h"
#include "store/PredicateNode.h"
#include "views/controls/QRVMovieFileTableViewDelegate.h"
#include "views/controls/QRVPosterQueue.h"
#include "views/movies/QRVMovieBrowserModel.h"
#include "views/movies/QRVMovieItem.h"
#include "views/movies/QRVTitleActions.h"
#include "views/tvshows/QRVShowBrowserView.h"
#include "views/tvshows/QRVShowInspector.h"
#include "views/tvshows/QRVShowSettingsController.h"
#include "views/tvshows/QRVShowSidebarController.h"
#include "views/tvshows/QRVShowViewController.h"

#include <QImage>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

// parentView must not be null and must already answer hasFetched(), because updateSettings() asks
// it before the constructor ends. The predicate limits the shared browser to entries that have an
// episode number.
QRVShowBrowserController::QRVShowBrowserController(QRVShowViewController *parentView, store::Context *context,
                                                   QRVPosterQueue *queue)
    : QRVMovieViewController(context,
                             Components{new QRVShowBrowserView,
                                        [](QMenu *playWithMenu, QWidget *window) {
                                            return std::make_unique<QRVShowInspector>(playWithMenu, window);
                                        },
                                        queue, QStringLiteral("episode_number != nil"),
                                        QStringLiteral("episodes"),
                                        [this](QWidget *view) { return makeSettingsPopover(view); }, true},
                             nullptr),
      m_parentView(parentView)
{
    view()->setObjectName(QStringLiteral("QRVShowBrowserController"));
    // Null when the view has no vertical layout. The button and the banner are then not inserted,
    // and the rest works on.
    m_layout = qobject_cast<QVBoxLayout *>(view()->layout());
    if (m_layout)
        m_layout->setSpacing(0); // the banner sits flush on the browser's dark header
    m_showAllButton = new QToolButton(view());
    m_showAllButton->setObjectName(QStringLiteral("showAllButton"));
    m_showAllButton->setText(QStringLiteral("Show All"));
    m_showAllButton->setAutoRaise(true); // the border shows only under the pointer
    m_showAllButton->hide();
    if (m_layout)
        m_layout->insertWidget(0, m_showAllButton, 0, Qt::AlignLeft);
    connect(m_showAllButton, &QToolButton::clicked, this, [this] { m_parentView->showAll(); });
    // The cast holds because the factory given to the base class above makes a QRVShowInspector.
    // this-> is needed, as the new variable already hides the method of the same name in its own
    // initialiser.
    auto *inspector = static_cast<QRVShowInspector *>(this->inspector());
    inspector->setContext(context);
    // An episode is marked through its show's marks, and its TMDb page is the episode's.
    titleActions()->setWatchedMarks([this] { m_parentView->setEpisodeWatched(); },
                                    [this] { m_parentView->setEpisodeUnwatched(); });
    titleActions()->setTmdbPage(&episodeTmdbPage);
    // Last, since it uses the browser, the inspector and the parent set up above.
    updateSettings();
}

QRVShowSettingsController *QRVShowBrowserController::makeSettingsPopover(QWidget *view)
{
    auto *popover = new QRVShowSettingsController(view);
    // The sidebar applies its node again, which shows or closes the banner.
    connect(popover, &QRVShowSettingsController::bannerVisibilityChanged, this, [this] {
        if (QRVShowSidebarController *sidebar = m_parentView->showSidebarController())
            sidebar->nodeSelected();
    });
    return popover;
}

QUrl QRVShowBrowserController::episodeTmdbPage(const Movie *episode)
{
    // An episode without a season, a season without a show or a show without an id gives an empty
    // address. Missing numbers become 0: show id "42" with season 2 and no episode number ends in
    // /tv/42/season/2/episode/0.
    const Season *season = episode ? episode->movie_season() : nullptr;
    const Show *show = season ? season->season_show() : nullptr;
    if (!show || show->id().isEmpty())
        return QUrl();
    return QUrl(QRVCommon::Links::tmdbSiteHost() +
                QStringLiteral("/tv/%1/season/%2/episode/%3")
                    .arg(QString::fromLatin1(QUrl::toPercentEncoding(show->id())),
                         QString::number(season->number().value_or(0)),
                         QString::number(episode->episode_number().value_or(0))));
}

QRVShowBrowserController::~QRVShowBrowserController() = default;

QRVShowBrowserView *QRVShowBrowserController::browserView() const
{
    // Valid because the constructor passes a QRVShowBrowserView as the image browser.
    return static_cast<QRVShowBrowserView *>(imageBrowser());
}

void QRVShowBrowserController::setWatchlistModus(bool on)
{
    // An unchanged mode returns early, which spares the view a needless new layout of its groups.
    if (m_watchlistModus == on)
        return;
    m_watchlistModus = on;
    applyGroups();
}

void QRVShowBrowserController::setFilteredSeasons(const QList<QRVShowSeasonItem> &seasons)
{
    m_filteredSeasons = seasons;
    // Each group starts where the one before it ends: summed once, not per group.
    m_groupStarts.clear();
    // Counts of 3, 5 and 2 give the starts 0, 3 and 8. A group is only a start and a length, so
    // the seasons must come in the same order as the arranged episodes.
    m_groupStarts.reserve(seasons.size());
    int start = 0;
    for (const QRVShowSeasonItem &season : seasons) {
        m_groupStarts << start;
        start += season.count;
    }
    applyGroups();
}

// Only the root of the filter is looked at: And, Or and Not count as compound, while a single
// comparison or no filter does not. A compound filter brings the season groups back even in
// watchlist mode.
bool QRVShowBrowserController::filterIsCompound() const
{
    const store::Predicate f = filterPredicate();
    if (f.isNull() || !f.root())
        return false;
    const auto kind = f.root()->kind;
    return kind == store::PredicateNode::And || kind == store::PredicateNode::Or ||
           kind == store::PredicateNode::Not;
}

int QRVShowBrowserController::numberOfGroupsInImageBrowser() const
{
    // This condition must stay the same as the one in imageBrowserGroupAtIndex(), or the count and
    // the groups would describe different groupings.
    if (m_watchlistModus && !filterIsCompound())
        return 1; // the watchlist is one group, whatever seasons its episodes belong to
    return int(m_filteredSeasons.size());
}

QRVShowBrowserGroup QRVShowBrowserController::imageBrowserGroupAtIndex(int index) const
{
    QRVShowBrowserGroup g;
    if (m_watchlistModus && !filterIsCompound()) {
        g.watchlist = true;
        // The single group covers every arranged episode, and any other index gets length 0.
        g.length = index == 0 ? arrangedObjectCount() : 0;
        return g;
    }
    if (index < 0 || index >= m_filteredSeasons.size())
        return g; // length 0
    // m_groupStarts is filled together with m_filteredSeasons, so an index valid for one is valid
    // for the other.
    g.start = m_groupStarts.value(index);
    g.length = m_filteredSeasons[index].count;
    g.season = m_filteredSeasons[index].season;
    return g;
}

void QRVShowBrowserController::applyGroups()
{
    // The groups are built anew as a whole. A filter that turns compound or simple therefore
    // affects them only at the next call.
    QList<QRVShowBrowserGroup> groups;
    const int n = numberOfGroupsInImageBrowser();
    groups.reserve(n);
    for (int i = 0; i < n; ++i)
        groups << imageBrowserGroupAtIndex(i);
    browserView()->setGroups(groups);
}

QString QRVShowBrowserController::seasonTitle(const Season *season)
{
    // Builds a group for the season alone, so the title has the same wording as the view's own
    // header. The const_cast is needed because the group holds a non-const pointer. Lead and rest
    // are joined by a small triangle, and without a rest the lead stands alone.
    QRVShowBrowserGroup g;
    g.season = const_cast<Season *>(season);
    const QRVShowBrowserView::HeaderText t = QRVShowBrowserView::headerText(g, 0);
    return t.rest.isEmpty() ? t.lead : QStringLiteral("%1 %2 %3").arg(t.lead, QChar(0x25B8), t.rest);
}

void QRVShowBrowserController::setBannerView(QWidget *banner)
{
    // Must come before the delete, or passing the present banner again would destroy it. The
    // controller deletes the former banner itself.
    if (banner == m_banner)
        return;
    delete m_banner;
    m_banner = banner;
    if (banner && m_layout) {
        banner->setParent(view());
        // Index 0 puts the banner above the Show All button, which was inserted there first.
        m_layout->insertWidget(0, banner);
        banner->setVisible(m_bannerVisible);
    }
}

void QRVShowBrowserController::setBannerVisible(bool visible)
{
    // Remembered even without a banner, so that setBannerView() can apply it to one set later.
    m_bannerVisible = visible;
    if (m_banner)
        m_banner->setVisible(visible);
    browserView()->setHeaderHeight(visible ? 50 : 40);
}

void QRVShowBrowserController::updateForeground()
{
    // The hint to add files shows only over an empty catalog, not over an empty search.
    if (arrangedObjectCount() > 0) {
        browserView()->setForegroundText(QString());
        return;
    }
    QString failure;
    // An error text from the check goes before the hint. With neither an error nor an empty
    // catalog the text is cleared.
    const bool empty = contentIsEmpty(&failure);
    browserView()->setForegroundText(
        !failure.isEmpty() ? failure : (empty ? QRVBrowserViewHelper::noDataText() : QString()));
}

void QRVShowBrowserController::prepareContentUpdate()
{
    // Only marks the content as outdated; the fetch is left to updateContentIfNeeded().
    m_parentView->setUpdateNeeded(true);
}

void QRVShowBrowserController::updateContentIfNeeded()
{
    m_parentView->updateContentIfNeeded();
}

bool QRVShowBrowserController::isFetching() const
{
    return m_parentView->isFetching();
}

void QRVShowBrowserController::fetch()
{
    // A new filter or search: the TV Shows view fetches the arranged episodes again.
    m_parentView->rearrange();
}

void QRVShowBrowserController::updateSettings()
{
    auto *d = UserDefaults::standard();
    const float s = float(d->doubleForKey(QStringLiteral("showsThumbnailSize")));
    const int t = int(d->integerForKey(QStringLiteral("thumbnailType")));
    const bool showRatings = d->boolForKey(QStringLiteral("showRatings"));
    const bool borders = d->boolForKey(QStringLiteral("thumbnailBorders"));
    QRVShowBrowserView *browser = browserView();
    browser->setCellsStyleMask(QRVCellTitled | (showRatings ? QRVCellSubtitled : 0) |
                               (borders ? QRVCellOutlined : 0));
    // The setter stands left of the || so that it runs on the first call too. With the operands
    // swapped, the first call would skip it. The first call counts as a change in any case.
    const bool typeChanged = QRVCommon::State::setThumbnailType(t) || !m_settingsApplied;
    QRVCommon::State::setShowEpisodeNumber(d->boolForKey(QStringLiteral("showEpisodeNumber")));
    // Work queued for the former thumbnail type is dropped before the images are refreshed below.
    if (typeChanged && m_settingsApplied && queue())
        queue()->cancelAllOperations();

    // Before the first fetch there is nothing to sort again. The sort type is the opposite of
    // showSortDescending, hence the extra negation.
    if (m_parentView->hasFetched() &&
        (m_parentView->currentSortField() != d->integerForKey(QStringLiteral("showSortField")) ||
         m_parentView->currentSortType() != !d->boolForKey(QStringLiteral("showSortDescending")))) {
        m_parentView->setUpdateNeeded(true);
        m_parentView->updateContentIfNeeded();
    }

    // Size 50 gives cells of 200 × 140 for type 0 and 140 × 200 for the others. A size of 0 or
    // less keeps the present cells.
    if (typeChanged || s != m_showThumbnailSize) {
        m_showThumbnailSize = s;
        if (s > 0)
            browser->setCellSize(t != 0 ? QSizeF(2.8f * s, 4.0f * s) : QSizeF(4.0f * s, 2.8f * s));
    }
    // With ratings shown, the rows stand 9 further apart in both layouts.
    if (t != 0)
        browser->setIntercellSpacing(QSizeF(5, showRatings ? 30 : 21));
    else
        browser->setIntercellSpacing(QSizeF(20, showRatings ? 20 : 11));

    // Taken before the flag is set, because the first call counts as a type change but must not
    // reload images.
    const bool firstTime = !m_settingsApplied;
    m_settingsApplied = true;
    if (typeChanged && !firstTime) {
        arrayController()->refreshImages();
        refreshView();
    } else {
        browser->viewport()->update();
        updateTooltipsIfNeeded();
    }
    updateForeground();
    if (inspector() && inspector()->fileTableDelegate())
        inspector()->fileTableDelegate()->updateSettings();
}

void QRVShowBrowserController::refreshThumbnail(const store::ObjectID &id, const QImage &shown)
{
    store::ManagedObject *object =
        managedObjectContext() ? managedObjectContext()->existingObjectWithID(id) : nullptr;
    if (!object)
        return;
    // Episodes take the shared path of the base class, and only seasons and shows go on below.
    if (object->entityName() == Movie::entityName()) {
        QRVMovieViewController::refreshThumbnail(id, shown);
        return;
    }
    const bool season = object->entityName() == Season::entityName();
    if (!season && object->entityName() != Show::entityName())
        return;
    // Only the season whose episode the inspector shows takes the new picture there.
    Movie *selected = selectedMovie();
    // Comparing pointers is enough when both come from the same context, which keeps one object
    // per id.
    if (season && selected && selected->movie_season() == object)
        emit inspectorPosterChanged(shown);
    // One season or show picture can concern many episodes, so all thumbnails are refreshed and
    // not a single cell. For type 0 they are left alone.
    if (QRVCommon::State::thumbnailType() > 0)
        refreshAllThumbnails();
}

void QRVShowBrowserController::showViewOptions()
{
    // A second request while the popover is open closes it.
    if (settingsPopover() && settingsPopover()->isVisible()) {
        settingsPopover()->hide();
        return;
    }
    QRVMovieViewController::showViewOptions();
}
