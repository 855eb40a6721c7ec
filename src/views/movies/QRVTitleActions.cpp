// What the user does to the selected title: play, Open With, the Sidekick, web pages, delete, and
// the context and action menu that offers it all.

#include "views/movies/QRVTitleActions.h"

#include "core/CatalogChanges.h"
#include "core/Movie.h"
#include "core/Person.h"
#include "core/QRVCommonAlerts.h"
#include "core/QRVCommonFiles.h"
#include "core/QRVCommonLinks.h"
#include "core/QRVCommonState.h"
#include "desktop/QRVLauncher.h"
#include "desktop/QRVLinkButtons.h"
#include "platform/AlertPresenter.h"
#include "scanning/QRVCommonDelete.h"
#include "store/Context.h"
#include "views/controls/SidekickRequests.h"
#include "views/movies/QRVMoviesLog.h"

#include <QLoggingCategory>
#include <QMenu>
#include <QPointer>

namespace {

// The action menu's items, by the object name each carries.
const char *const kNeedsImdb = "needsImdb";
const char *const kNeedsTmdb = "needsTmdb";
const char *const kNeedsDirector = "needsDirector";
const char *const kNeedsWatched = "needsWatched";
const char *const kNeedsListed = "needsListed";

} // namespace

// The context stays a plain pointer that nothing here deletes. The menu isn't built yet:
// updateContextMenu() builds it on first use, so making the actions creates no widgets.
QRVTitleActions::QRVTitleActions(store::Context *context, View view, QObject *parent)
    : QObject(parent), m_context(context), m_view(std::move(view))
{
}

QRVTitleActions::~QRVTitleActions() = default;

void QRVTitleActions::setWatchedMarks(std::function<void()> watched, std::function<void()> unwatched)
{
    // Once set, these replace the built-in marking completely: setWatched() and setUnwatched()
    // call them and return, so neither the check for a pending change nor finalizeWatchChange()
    // runs. Saving and refreshing are then up to the callback.
    m_markWatched = std::move(watched);
    m_markUnwatched = std::move(unwatched);
}

void QRVTitleActions::setTmdbPage(std::function<QUrl(const Movie *)> page)
{
    m_tmdbPage = std::move(page);
}

// Calling an empty std::function throws std::bad_function_call, so the view's optional callbacks
// go through here and an unset one does nothing.
void QRVTitleActions::run(const std::function<void()> &f)
{
    if (f)
        f();
}

Movie *QRVTitleActions::selectedMovie() const
{
    // The view is asked anew on each call and nothing is cached, so callers must expect null and
    // should fetch the title once per action.
    return m_view.selectedTitle ? m_view.selectedTitle() : nullptr;
}

QWidget *QRVTitleActions::window() const
{
    return m_view.window ? m_view.window() : nullptr;
}

void QRVTitleActions::handleDoubleClick()
{
    if (Movie *movie = selectedMovie())
        QRVCommon::Files::openMovie(movie, window());
}

void QRVTitleActions::openMovieWithSpecialApp(QAction *item)
{
    Movie *movie = selectedMovie();
    // The data string of the menu item names the application. handleDoubleClick() leaves that
    // argument out and so gets the default player.
    if (movie && item)
        QRVCommon::Files::openMovie(movie, window(), item->data().toString());
}

void QRVTitleActions::openSelectedInSidekick(const QString &contentType)
{
    Movie *movie = selectedMovie();
    if (!movie)
        return;
    // The Sidekick reads the title from the store: a title never saved is saved first.
    if (movie->objectID().isTemporaryID() && m_context) {
        // A failed save is logged and the request still goes out, with the id the title has then.
        store::StoreError error;
        if (!m_context->save(&error))
            qCWarning(lcMovies) << "Saving before opening the Sidekick failed:" << error.description;
    }
    // The id is read here, after the save, so that a title which has just lost its temporary id is
    // requested under its new one.
    SidekickRequests::request(movie->objectID(), contentType);
}

void QRVTitleActions::openInfo()
{
    openSelectedInSidekick(QStringLiteral("Info"));
}

void QRVTitleActions::openGallery()
{
    openSelectedInSidekick(QStringLiteral("Gallery"));
}

void QRVTitleActions::openIMDb()
{
    if (Movie *movie = selectedMovie())
        QRVCommon::Links::openIMDbWithMovie(movie, window());
}

void QRVTitleActions::openTMDb()
{
    Movie *movie = selectedMovie();
    // A page function has the last word: when it gives no valid address nothing opens, and the
    // movie page below is not tried, since the title may be an episode rather than a movie.
    if (m_tmdbPage) {
        const QUrl page = movie ? m_tmdbPage(movie) : QUrl();
        if (page.isValid())
            QRVCommon::Links::openUrl(page, window());
        return;
    }
    if (movie && movie->moviedb_id())
        QRVCommon::Links::openUrl(QRVCommon::Links::tmdbMovieUrl(*movie->moviedb_id()), window());
}

void QRVTitleActions::viewIniTunes()
{
    if (Movie *movie = selectedMovie())
        QRVCommon::Links::viewIniTunes(movie, window());
}

void QRVTitleActions::openDirector()
{
    Movie *movie = selectedMovie();
    if (!movie || movie->director_name().isNull() || !movie->director_id() || !m_context)
        return;
    store::FetchRequest request(Person::entityName());
    // The title holds only the director's id value, not a link to the Person row, so the row is
    // looked up by it. Only object ids are fetched, as the Sidekick request needs no more.
    request.predicate = store::Predicate::format(QStringLiteral("id == %@"), {*movie->director_id()});
    store::StoreError error;
    const QList<store::ObjectID> ids = m_context->fetchObjectIDs(request, &error);
    if (!error.isNull())
        qCWarning(lcMovies) << "Looking up the director failed:" << error.description;
    // None or several people with that id: nothing to show.
    if (ids.size() == 1)
        SidekickRequests::request(ids.first(), QStringLiteral("Info"));
}

void QRVTitleActions::deleteMovie()
{
    Movie *movie = selectedMovie();
    if (!movie || !m_context)
        return;
    const QString refusal = QStringLiteral("Deleting titles from the catalog is currently not possible");
    // Checked before the question, so the user isn't asked to confirm something that would then be
    // refused.
    if (QRVCommon::State::scanningIsBusy()) {
        AlertPresenter::current()->runSheet(QRVCommon::Delete::scanRunningAlert(refusal), window(), {});
        return;
    }
    const Alert alert = QRVCommon::Alerts::alertWithMessageText(
        QStringLiteral("Are you sure you want to delete title \u201C%1\u201D from the catalog?")
            .arg(movie->title()),
        QStringLiteral("Delete"), QStringLiteral("Cancel"), QString(),
        QStringLiteral("You can't undo this action. However, if you perform a rescan of the source file the "
                       "title might be added again to the catalog."));
    // Only the id goes into the callback. The row may be deleted or the selection may move while
    // the sheet is up, so a Movie pointer kept until the answer could dangle.
    const store::ObjectID id = movie->objectID();
    // The sheet can outlast this object; the guarded pointer turns null then and the answer is
    // ignored.
    QPointer<QRVTitleActions> self(this);
    AlertPresenter::current()->runSheet(alert, window(), [self, id, refusal](int answer) {
        if (!self || answer != Alert::FirstButtonReturn || !self->m_context)
            return;
        // A scan may have started while the question was up.
        if (QRVCommon::State::scanningIsBusy()) {
            AlertPresenter::current()->runSheet(QRVCommon::Delete::scanRunningAlert(refusal), self->window(),
                                                {});
            return;
        }
        // Looked up again by id: null means the title went while the question was open, and there
        // is nothing left to delete.
        store::ManagedObject *row = self->m_context->existingObjectWithID(id);
        if (!row)
            return;
        // Copied before the delete, because both failure messages below still need the title.
        const QString title = static_cast<Movie *>(row)->title();
        self->m_context->deleteObject(row);
        // The people and studios only this title named go in the same save.
        QRVCommon::Delete::deletePeopleAndCompaniesWithoutTitles(self->m_context);
        store::StoreError error;
        if (!self->m_context->save(&error)) {
            qCWarning(lcMovies) << "Deleting the title" << title << "failed:" << error.description;
            // Takes back the title's deletion together with that of its people and studios.
            // Without it they would stay pending in the context and go out with the next save of
            // anything else.
            self->m_context->rollback();
            Alert failed = QRVCommon::Alerts::alertWithMessageText(
                QStringLiteral("The title \u201C%1\u201D could not be deleted from the catalog.").arg(title),
                QStringLiteral("OK"), QString(), QString(), error.description);
            failed.style = Alert::Style::Critical;
            AlertPresenter::current()->runSheet(failed, self->window(), {});
            return;
        }
        // Reached only after a successful save, so the sidebar and the list read a store without
        // the title. The row is gone by now, which is why the notice passes the id.
        run(self->m_view.refreshSidebar);
        run(self->m_view.refetch);
        CatalogChanges::titleDeletedLater(self->m_context, id);
    });
}

// ---- Menus ----

void QRVTitleActions::buildActionMenu()
{
    m_actionMenu = new QMenu(m_view.menuParent);
    m_actionMenu->setObjectName(QStringLiteral("actionMenu"));
    // Adds an item wired to a parameterless method. The optional name is what
    // updateActionMenuItems() later reads to decide which condition applies; an item without one
    // needs just a selected title.
    auto add = [this](const QString &title, void (QRVTitleActions::*slot)(), const char *name = nullptr) {
        QAction *a = m_actionMenu->addAction(title, this, slot);
        if (name)
            a->setObjectName(QLatin1String(name));
        return a;
    };
    add(QStringLiteral("Play"), &QRVTitleActions::handleDoubleClick);
    m_playMovieWithMenu = m_actionMenu->addMenu(QStringLiteral("Open With"));
    m_playMovieWithMenu->setObjectName(QStringLiteral("playMovieWithMenu"));
    m_actionMenu->addSeparator();
    add(QStringLiteral("Info"), &QRVTitleActions::openInfo);
    add(QStringLiteral("Gallery"), &QRVTitleActions::openGallery);
    add(QStringLiteral("Director Info"), &QRVTitleActions::openDirector, kNeedsDirector);
    m_actionMenu->addSeparator();
    add(QStringLiteral("Mark as Watched"), &QRVTitleActions::setWatched);
    add(QStringLiteral("Mark as Unwatched"), &QRVTitleActions::setUnwatched, kNeedsWatched);
    add(QStringLiteral("Add to Watchlist"), &QRVTitleActions::addToWatchlist);
    // Not made with add(), whose slot type has no parameter: removeFromWatchlist() takes a bool,
    // and the lambda lets its default of false apply, so the change is saved and refreshed here.
    m_actionMenu->addAction(QStringLiteral("Remove from Watchlist"), this, [this] { removeFromWatchlist(); })
        ->setObjectName(QLatin1String(kNeedsListed));
    m_actionMenu->addSeparator();
    add(QStringLiteral("Show on IMDb"), &QRVTitleActions::openIMDb, kNeedsImdb);
    add(QStringLiteral("Show on TMDb"), &QRVTitleActions::openTMDb, kNeedsTmdb);
    add(QStringLiteral("Find in iTunes Store"), &QRVTitleActions::viewIniTunes);
    m_actionMenu->addSeparator();
    QAction *subtitles = m_actionMenu->addAction(QStringLiteral("Refresh Subtitles"));
    subtitles->setObjectName(QStringLiteral("refreshSubtitles"));
    subtitles->setProperty("tag", 1); // every file of the title
    // The action passes itself along, as the view's callback reads its sender, including the tag
    // set above.
    connect(subtitles, &QAction::triggered, this, [this, subtitles] {
        if (m_view.refreshSubtitles)
            m_view.refreshSubtitles(subtitles);
    });
    add(QStringLiteral("Delete from Catalog…"), &QRVTitleActions::deleteMovie);
    updateActionMenuItems();
}

// Every item acts on exactly one selected title; the web items also need the title's ids, the
// undoing marks a watched or listed title.
void QRVTitleActions::updateActionMenuItems()
{
    // Marks can change before the menu was ever opened; there is nothing to update then, and
    // building it sets the states anyway.
    if (!m_actionMenu)
        return;
    Movie *movie = selectedMovie();
    for (QAction *a : m_actionMenu->actions()) {
        if (a->isSeparator())
            continue;
        // With no selected title the name tests are skipped and every item is disabled. Otherwise
        // the first matching name decides. A title with progress 100 but no watched date can still
        // be marked unwatched; one with progress 40 and no date can't.
        bool enabled = movie != nullptr;
        if (movie && a->objectName() == QLatin1String(kNeedsImdb))
            enabled = !movie->imdb_id().isEmpty();
        else if (movie && a->objectName() == QLatin1String(kNeedsTmdb))
            enabled = movie->moviedb_id().has_value();
        else if (movie && a->objectName() == QLatin1String(kNeedsDirector))
            enabled = !movie->director_name().isEmpty() && movie->director_id().has_value();
        else if (movie && a->objectName() == QLatin1String(kNeedsWatched))
            enabled = movie->trakt_last_watched_at().isValid() || movie->trakt_progress().value_or(0) >= 100;
        else if (movie && a->objectName() == QLatin1String(kNeedsListed))
            enabled = movie->trakt_listed_at().isValid();
        a->setEnabled(enabled);
    }
}

void QRVTitleActions::updateContextMenu()
{
    // Must come before the submenu is filled, because buildActionMenu() also creates
    // m_playMovieWithMenu.
    if (!m_actionMenu)
        buildActionMenu();
    updateActionMenuItems();
    // With no single title the submenu keeps the items of the last one.
    if (Movie *movie = selectedMovie())
        QRVLauncher::populateOpenWithMenu(m_playMovieWithMenu, movie, this,
                                          [this](QAction *item) { openMovieWithSpecialApp(item); });
}

void QRVTitleActions::handleHomepageClick(QAbstractButton *button)
{
    QRVCommon::LinkButtons::openURLWithButton(button);
}

QMenu *QRVTitleActions::actionMenu()
{
    // Refreshed on every request, so the caller gets item states and Open With entries that fit
    // the current selection.
    updateContextMenu();
    return m_actionMenu;
}
