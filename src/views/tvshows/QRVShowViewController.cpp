#include "views/tvshows/QRVShowViewController.h"

#include "core/CatalogReader.h"
#include "core/Movie.h"
#include "core/Season.h"
#include "core/Show.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "store/Context.h"
#include "views/controls/QRVPosterQueue.h"
#include "views/movies/QRVMovieBrowserModel.h"
#include "views/movies/QRVMovieItem.h"
#include "views/tvshows/QRVShowBrowserController.h"
#include "views/tvshows/QRVShowBrowserView.h"
#include "views/tvshows/QRVShowItem.h"
#include "views/tvshows/QRVShowSidebarPanel.h"
#include "views/tvshows/QRVShowWatchMarker.h"
#include "views/tvshows/QRVShowsLogging.h"

#include <QSet>
#include <QSplitter>

#include <algorithm>
#include <utility>

QRVShowViewController::QRVShowViewController(store::Context *context, QObject *parent)
    : QObject(parent), m_context(context), m_queue(std::make_unique<QRVPosterQueue>(MaxConcurrentDownloads))
{
    m_splitter = new QSplitter(Qt::Horizontal);
    m_splitter->setObjectName(QStringLiteral("showsSplitViewController"));
    m_splitter->setChildrenCollapsible(true);
    m_reader = new CatalogReader(context, this);
    connect(m_reader, &CatalogReader::answered, this,
            [this](quint64 number, const QList<store::ObjectID> &, const QString &error) {
                // The rows' ids come with their seasons and shows in the read's own answer.
                if (number != m_readNumber)
                    return; // a read on the main context came after it
                m_readNumber = 0;
                showRows(std::move(m_readRows), error.isEmpty() ? QString() : m_browser->readFailure(error));
                runSteps();
            });
    m_browser = std::make_unique<QRVShowBrowserController>(this, context, m_queue.get());
    connect(m_browser.get(), &QRVMovieViewController::itemCountChanged, this,
            [this](int count) { reportItemCount(count); });
    QWidget *sidebar = makeSidebar();
    sidebar->setMinimumWidth(180);
    sidebar->setMaximumWidth(280);
    m_splitter->addWidget(sidebar);
    m_splitter->addWidget(m_browser->view());
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setCollapsible(1, false);
    // The sidebar's width, or 0 while it is collapsed, is kept under the splitter's name.
    const QString autosave = m_splitter->objectName();
    const int stored = int(UserDefaults::standard()->integerForKey(autosave));
    m_splitter->setSizes({stored == 0 || (stored >= 180 && stored <= 280) ? stored : 220, 1000});
    connect(m_splitter, &QSplitter::splitterMoved, this, [this, autosave] {
        UserDefaults::standard()->setInteger(autosave, m_splitter->sizes().value(0));
    });
    m_updateNeeded = true;
    updateSplitviewMenu();
}

QRVShowViewController::~QRVShowViewController()
{
    // Downloads end before the items they fill, and the browser before the queue it uses.
    m_queue->cancelAllOperations();
    m_browser.reset();
    delete m_splitter.data();
}

QSplitter *QRVShowViewController::view() const
{
    return m_splitter.data();
}

QWidget *QRVShowViewController::view()
{
    return m_splitter.data();
}

void QRVShowViewController::setSearchPredicate(const store::Predicate &predicate)
{
    m_browser->setSearchPredicate(predicate);
}

int QRVShowViewController::arrangedObjectCount() const
{
    return m_browser->arrangedObjectCount();
}

void QRVShowViewController::refreshView()
{
    m_browser->refreshView();
}

void QRVShowViewController::updateSettings()
{
    m_browser->updateSettings();
}

void QRVShowViewController::updateTooltipsIfNeeded()
{
    m_browser->updateTooltipsIfNeeded();
}

void QRVShowViewController::showViewOptions()
{
    m_browser->showViewOptions();
}

QMenu *QRVShowViewController::actionMenu()
{
    return m_browser->actionMenu();
}

void QRVShowViewController::openInfo()
{
    m_browser->openInfo();
}

void QRVShowViewController::openGallery()
{
    m_browser->openGallery();
}

void QRVShowViewController::openOrPlay()
{
    m_browser->openOrPlay();
}

void QRVShowViewController::setStackView(QWidget *stackView)
{
    m_browser->setStackView(stackView);
}

void QRVShowViewController::setStackViewItems()
{
    m_browser->setStackViewItems();
}

void QRVShowViewController::setSelectedInspectorTabBarItem(int tag)
{
    m_browser->setSelectedInspectorTabBarItem(tag);
}

int QRVShowViewController::selectedInspectorTabBarItem() const
{
    return m_browser->selectedInspectorTabBarItem();
}

QString QRVShowViewController::currentSearchPredicate()
{
    return UserDefaults::standard()->boolForKey(QStringLiteral("searchTitleAndPlot"))
               ? QStringLiteral("(movie.movie_season.season_show.title CONTAINS[CD] $value OR movie.overview "
                                "CONTAINS[CD] $value)")
               : QStringLiteral("(movie.movie_season.season_show.title CONTAINS[CD] $value)");
}

QList<store::SortDescriptor> QRVShowViewController::sortDescriptors(int field, bool descending)
{
    const bool ascending = !descending;
    auto key = [](const char *path, bool asc, bool folded = false) {
        store::SortDescriptor sd;
        sd.keyPath = QLatin1String(path);
        sd.ascending = asc;
        sd.caseInsensitive = folded;
        return sd;
    };
    const char *first = nullptr;
    switch (field) {
    case 1:
        first = "movie_season.season_show.rating";
        break;
    case 2:
        first = "movie_season.season_show.first_air_date";
        break;
    case 3:
        first = "movie_season.season_show.last_air_date";
        break;
    case 4:
        first = "movie_season.season_show.number_of_seasons";
        break;
    case 5:
        first = "movie_season.season_show.number_of_episodes";
        break;
    default:
        break;
    }
    QList<store::SortDescriptor> out;
    if (first)
        out << key(first, ascending) << key("movie_season.season_show.clean_title", true, true);
    else
        out << key("movie_season.season_show.clean_title", ascending, true);
    // Two shows with the same title (a remake) and two seasons with the same number never
    // interleave: the show and the season themselves come before the season number.
    out << key("movie_season.season_show.id", true) << key("movie_season.number", true)
        << key("movie_season.id", true) << key("episode_number", true);
    return out;
}

bool QRVShowViewController::contentIsEmpty(QString *failure) const
{
    return m_browser->contentIsEmpty(failure);
}

store::FetchRequest QRVShowViewController::arrangedFetchRequest() const
{
    store::FetchRequest request = m_browser->arrangedFetchRequest();
    request.sortDescriptors = sortDescriptors(m_currentSortField, !m_currentSortType);
    return request;
}

QList<QRVShowSeasonItem> QRVShowViewController::seasonItems() const
{
    return m_browser->filteredSeasons();
}

void QRVShowViewController::rearrange()
{
    ++m_fetchCount;
    m_browser->setFetchedOnce();
    Step step;
    step.request = arrangedFetchRequest();
    // A read nothing waits for yet gives way to this one.
    if (!m_steps.isEmpty() && !m_steps.last().call)
        m_steps.last() = step;
    else
        m_steps << step;
    runSteps();
}

void QRVShowViewController::runSteps()
{
    if (m_runningSteps)
        return; // the loop below goes on with what was added
    m_runningSteps = true;
    // A step waits for the rows read before it, except a read, which supersedes one that nothing
    // waits for.
    while (!m_steps.isEmpty() && (m_readNumber == 0 || !m_steps.first().call)) {
        const Step step = m_steps.takeFirst();
        // What the step asks for itself runs before the steps that were waiting after it.
        const QList<Step> later = std::exchange(m_steps, {});
        if (step.call)
            step.call();
        else
            read(step.request);
        m_steps += later;
    }
    m_runningSteps = false;
    if (m_rowsShown && !isFetching()) {
        m_rowsShown = false;
        // The browser's follower starts the next read, when a change came meanwhile.
        m_browser->fetchLanded();
        emit fetched();
    }
}

void QRVShowViewController::read(const store::FetchRequest &request)
{
    if (!m_context || m_context->hasChanges()) {
        // Unsaved changes count: the rows are read on the main context, and a read in flight is
        // not shown.
        m_readNumber = 0;
        if (!m_context) {
            showRows(std::make_shared<QRVShowRows>(), QStringLiteral("There is no catalog."));
            return;
        }
        store::StoreError error;
        auto rows = std::make_shared<QRVShowRows>(QRVShowRows::read(*m_context, request, &error));
        showRows(rows, error.isNull() ? QString() : m_browser->readFailure(error.description));
        return;
    }
    auto read = std::make_shared<QRVShowRows>();
    m_readRows = read;
    store::FetchRequest rows = request;
    rows.includesPendingChanges = false;
    m_readNumber = m_reader->read([rows, read](store::Context &reader, QString *error) {
        store::StoreError failure;
        *read = QRVShowRows::read(reader, rows, &failure);
        if (!failure.isNull())
            *error = failure.description;
        return read->ids;
    });
}

void QRVShowViewController::showRows(const std::shared_ptr<const QRVShowRows> &rows, const QString &failure)
{
    // An episode's item is made when its row is first read; no episode is loaded for it.
    store::Context *context = m_context;
    QRVPosterQueue *queue = m_queue.get();
    m_browser->setArrangedRows(
        rows->ids.size(), rows->firstRows,
        [rows, context, queue](int row) {
            return std::make_unique<QRVShowItem>(rows->ids.at(row), context, queue, rows->seasons.at(row));
        },
        failure);
    // One group per run of a season in browser order.
    QList<QRVShowSeasonItem> runs;
    runs.reserve(rows->runs.size());
    for (const QRVShowRows::Run &run : rows->runs) {
        runs << QRVShowSeasonItem(
            run.season.isNull() ? nullptr : static_cast<Season *>(m_context->objectWithID(run.season)));
        runs.last().count = run.count;
    }
    m_browser->setFilteredSeasons(runs);
    m_shown = rows;
    m_shownCounted = true;
    m_rowsShown = true;
}

void QRVShowViewController::updateContentIfNeeded()
{
    if (!m_updateNeeded)
        return;
    m_updateNeeded = false;
    // An update whose read has not started yet gives way to this one.
    if (m_steps.size() >= 2 && m_steps.last().content && !m_steps.at(m_steps.size() - 2).call)
        m_steps.resize(m_steps.size() - 2);
    auto *d = UserDefaults::standard();
    m_currentSortField = int(d->integerForKey(QStringLiteral("showSortField")));
    m_currentSortType = !d->boolForKey(QStringLiteral("showSortDescending"));
    // tvside: the fetch lists what the view's own filter passes, so the tree is built from every listed
    // show; the sidebar's node narrows the browser again below (sidebarNodeSelected).
    const int fetches = m_fetchCount;
    m_browser->setFilterPredicate(m_filterPredicate);
    if (m_fetchCount == fetches)
        rearrange();
    Step content;
    content.call = [this] { contentRead(); };
    content.content = true;
    m_steps << content;
    runSteps();
}

void QRVShowViewController::contentRead()
{
    regroup(m_lastSeasonPredicate.isNull() ? store::Predicate::truePredicate() : m_lastSeasonPredicate, true);
    m_browser->updateForeground();
    sidebarNodeSelected();
}

void QRVShowViewController::updateSeasons(const store::Predicate &moviePredicate)
{
    updateSeasons(moviePredicate, true);
}

void QRVShowViewController::updateSeasons(const store::Predicate &moviePredicate, bool updateGrouping)
{
    if (updateGrouping)
        m_lastSeasonPredicate = moviePredicate;
    // The groups follow the rows being read.
    whenFetched([this, moviePredicate, updateGrouping] { regroup(moviePredicate, updateGrouping); });
}

void QRVShowViewController::whenFetched(std::function<void()> fn)
{
    if (!isFetching()) {
        fn();
        return;
    }
    Step step;
    step.call = std::move(fn);
    m_steps << step;
}

void QRVShowViewController::regroup(const store::Predicate &moviePredicate, bool updateGrouping)
{
    if (updateGrouping)
        m_lastSeasonPredicate = moviePredicate;
    // The browser's season groups were set with its rows; their shows were read with them unless
    // the main context holds unsaved changes now, which count.
    const bool readShows = m_shown && m_shown->grouped && !m_context->hasChanges();
    if (updateGrouping && readShows) {
        // The groups' shows as read with the rows: none is loaded here.
        m_shows.clear();
        m_shows.reserve(m_shown->shows.size());
        for (const store::ObjectID &id : m_shown->shows)
            m_shows << static_cast<Show *>(m_context->objectWithID(id));
    } else if (updateGrouping) {
        // The shows of the groups in browser order, each with its lower-cased title, folded once
        // per show rather than per comparison.
        std::vector<std::pair<Show *, QString>> shows;
        QSet<Show *> seen;
        // The groups' seasons and their shows are loaded with one read each rather than one per
        // season and show.
        if (m_context && m_browser->filteredSeasons().size() > 1)
            for (const QString &entity : {Season::entityName(), Show::entityName()}) {
                store::FetchRequest all(entity);
                all.includesPendingChanges = false;
                store::StoreError error;
                m_context->executeFetchRequest(all, &error);
                if (!error.isNull()) // each is then loaded when first read
                    qCWarning(lcShows).noquote()
                        << "Reading the" << entity << "rows failed:" << error.description;
            }
        for (const QRVShowSeasonItem &run : m_browser->filteredSeasons()) {
            Show *show = run.season ? run.season->season_show() : nullptr;
            if (show && !seen.contains(show)) {
                seen.insert(show);
                shows.emplace_back(show, show->clean_title().toLower());
            }
        }
        // The tree lists the shows by title; shows of the same title keep the browser's order.
        std::stable_sort(shows.begin(), shows.end(), [](const auto &a, const auto &b) {
            return QString::localeAwareCompare(a.second, b.second) < 0;
        });
        m_shows.clear();
        m_shows.reserve(qsizetype(shows.size()));
        for (const auto &entry : shows)
            m_shows << entry.first;
    }
    m_browser->refreshView();
    if (updateGrouping) {
        // The episode counts read with the rows give the tree's watched states the first time only:
        // a later grouping without a new read has the states read again.
        if (readShows)
            sidebarSetShows(m_shown->tree, std::exchange(m_shownCounted, false));
        else
            sidebarSetShows(m_shows);
        emit showsChanged();
    }
    updateShowAllButtons();
}

void QRVShowViewController::setFilterPredicate(const store::Predicate &itemPredicate)
{
    if (!m_filterPredicate.isNull() && !itemPredicate.isNull() &&
        m_filterPredicate.toString() == itemPredicate.toString())
        return;
    m_watchlistModus =
        !itemPredicate.isNull() && itemPredicate.toString().contains(QLatin1String("trakt_listed_at"));
    m_searchModus = false;
    m_browser->setWatchlistModus(m_watchlistModus);
    m_browser->setFilterPredicate(itemPredicate);
    m_filterPredicate = itemPredicate;
    nodeSelectedLater();
}

void QRVShowViewController::nodeSelectedLater()
{
    QPointer<QRVShowViewController> self(this);
    dispatchMain([self] {
        if (self)
            self->sidebarNodeSelected();
    });
}

void QRVShowViewController::setSearchModus(bool on)
{
    m_searchModus = on;
    m_watchlistModus = false;
    m_browser->setWatchlistModus(false);
    m_browser->updateBanner(nullptr);
    m_filterPredicate = store::Predicate();
    // The search covers every episode: the show or season chosen in the sidebar no longer narrows.
    if (on)
        m_browser->setFilterPredicate(store::Predicate());
}
