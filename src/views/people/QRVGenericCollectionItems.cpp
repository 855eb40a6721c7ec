/*
 * Turns a title or a season into the ready-made texts, flags and poster image that an entry shows,
 * and carries out the entry's actions. A plain item fills the basic fields and clears the rest;
 * its large variant runs the plain fill first, then adds genre, director and cast. A poster comes
 * from the cache file or is queued for download, and posterLanded() picks it up later. Actions go
 * through actionMovie() and do nothing when it yields null; only openPerson() starts from row()
 * instead.
 */
#include "views/people/QRVGenericCollectionItems.h"

#include "core/Cast.h"
#include "core/File.h"
#include "core/Genre.h"
#include "core/Movie.h"
#include "core/Person.h"
#include "core/QRVCommonFiles.h"
#include "core/QRVCommonFilter.h"
#include "core/QRVCommonImages.h"
#include "core/QRVCommonLinks.h"
#include "core/Season.h"
#include "core/Show.h"
#include "desktop/QRVLauncher.h"
#include "store/Context.h"
#include "views/controls/QRVPosterQueue.h"
#include "views/controls/SidekickRequests.h"
#include "views/people/QRVGenericItem.h"
#include "views/people/QRVPeopleLogging.h"

#include <QFileInfo>
#include <QLocale>
#include <QMenu>
#include <QPointer>

#include <algorithm>

namespace {

// Whether one of the title's files is of high definition (QRVCommon::Filter::hdVideoPredicate),
// counted in the store, without making the Files with their technical texts. While the title's
// context holds unsaved changes, which may concern its files, its Files answer as they stand.
bool isHd(const Movie *movie)
{
    if (!movie)
        return false;
    const store::Predicate hd = QRVCommon::Filter::hdVideoPredicate();
    store::Context *context = movie->managedObjectContext();
    // A count in the store can only answer for what has been saved. A title with a temporary ID
    // has no saved row that files could refer to, and without a context there is nothing to query,
    // so these cases walk the File objects too.
    if (!context || context->hasChanges() || movie->objectID().isTemporaryID()) {
        const auto files = movie->movie_files();
        return std::any_of(files.begin(), files.end(), [&](const File *f) { return hd.evaluate(f); });
    }
    store::FetchRequest request(File::entityName());
    request.predicate =
        store::Predicate::andPredicate({store::Predicate::format(QStringLiteral("file_movie == %@"),
                                                                 {QVariant::fromValue(movie->objectID())}),
                                        hd});
    store::StoreError error;
    const int count = context->countForFetchRequest(request, &error);
    // A negative count means the query failed. It is logged, and the title then simply goes
    // without the HD mark, because the result below is true only for counts above zero.
    if (count < 0)
        qCWarning(lcPeople).noquote()
            << "The files of a title could not be counted for its HD mark:" << error.description;
    return count > 0;
}

QString yearOf(const QDateTime &date)
{
    // A missing date gives an empty text, not a year 0.
    return date.isValid() ? QString::number(date.date().year()) : QString();
}

// Only the first genre is used; a null title and one without genres both read "Unknown".
QString genreOf(const Movie *movie)
{
    const auto genres = movie ? movie->movie_genres() : QList<Genre *>();
    return genres.isEmpty() ? QStringLiteral("Unknown") : genres.first()->name();
}

} // namespace

QRVGenericCollectionMovieItem::~QRVGenericCollectionMovieItem() = default;

store::ManagedObject *QRVGenericCollectionMovieItem::row() const
{
    return m_movie;
}

store::ManagedObject *QRVGenericCollectionSeasonItem::row() const
{
    // setSeason() leaves m_movie null, so the season itself has to stand for the entry here.
    return m_season;
}

// `none` stands in only for a missing rating; a rating of 0 is shown as "0".
QString QRVGenericCollectionMovieItem::ratingText(std::optional<double> rating, const QString &none)
{
    if (!rating)
        return none;
    QString text = QString::number(*rating, 'g', 12);
    // Cut, not rounded, to three characters: 7.25 becomes "7.2" and 9.96 becomes "9.9", while 10
    // stays "10" and 7 stays "7".
    if (text.size() > 3)
        text.truncate(3);
    return text;
}

// Resets the previous poster before anything else, so a reused item can't show the old image while
// the new one is on its way. `type` is handed to the queue with the path, and `folder` decides
// where the cache file is looked for.
void QRVGenericCollectionMovieItem::loadPoster(const QString &path, const QString &folder, int type,
                                               QRVPosterQueue *queue)
{
    m_posterPath = path.isEmpty() ? QString() : path;
    m_poster = QImage();
    m_posterFile = m_posterPath.isNull() ? QString()
                                         : QRVCommon::Images::cacheFilePathForImagePath(folder, m_posterPath);
    if (m_posterFile.isEmpty())
        return; // no poster, or not a plain image name: nothing shown, nothing fetched
    if (QFileInfo::exists(m_posterFile))
        m_poster = QImage(m_posterFile);
    else if (queue && !queue->isQueued(m_posterPath))
        queue->addDownload(m_posterPath, type);
}

// True only when this call gave the item its image, so a caller can tell whether something
// changed. Other paths, a poster already loaded, a file not there yet and an unreadable image all
// give false.
bool QRVGenericCollectionMovieItem::posterLanded(const QString &path)
{
    if (path.isEmpty() || path != m_posterPath || !m_poster.isNull() || !QFileInfo::exists(m_posterFile))
        return false;
    m_poster = QImage(m_posterFile);
    return !m_poster.isNull();
}

void QRVGenericCollectionMovieItem::setMovie(Movie *movie, QRVPosterQueue *queue)
{
    m_movie = movie;
    m_hd = isHd(movie);
    m_title = movie ? movie->title() : QString();
    m_summary = movie ? movie->overview() : QString();
    m_year = movie ? yearOf(movie->released()) : QString();
    m_ratingText = ratingText(movie ? movie->rating() : std::nullopt, QString());
    // The small item leaves these empty; clearing them keeps nothing of an earlier title.
    m_genre.clear();
    m_director = {};
    m_cast.clear();
    m_actors.clear();
    loadPoster(movie ? movie->poster() : QString(), QRVCommon::Images::getCacheDirectorySmallMovieImages(), 0,
               queue);
}

void QRVGenericCollectionMovieItem::fillCast(const QList<Cast *> &casts)
{
    m_cast.clear();
    QList<Cast *> sorted = casts;
    // A missing order counts as 0 and sorts to the front. The stable sort leaves equal orders as
    // they came: orders 2, none, 0 become none, 0, 2.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Cast *a, const Cast *b) {
        return a->order().value_or(0) < b->order().value_or(0);
    });
    m_actors.clear();
    for (const Cast *c : std::as_const(sorted)) {
        const Person *p = c->cast_person();
        PersonLink link{p ? p->name() : QString(), p ? p->id() : std::nullopt};
        m_cast << link;
        m_actors += link.name;
        if (m_cast.size() == 5)
            break;
        m_actors += QLatin1Char('\n');
    }
}

void QRVGenericCollectionMovieLargeItem::setMovie(Movie *movie, QRVPosterQueue *queue)
{
    // Must come first, since it clears the genre, director and cast set below.
    QRVGenericCollectionMovieItem::setMovie(movie, queue);
    m_genre = genreOf(movie);
    if (movie && !movie->director_name().isEmpty())
        m_director = {movie->director_name(), movie->director_id()};
    const QList<Cast *> casts = movie ? movie->movie_casts() : QList<Cast *>();
    if (casts.isEmpty())
        m_actors = QStringLiteral("None");
    else
        fillCast(casts);
}

QString QRVGenericCollectionSeasonItem::titleLine(const Season *season)
{
    if (!season)
        return QString();
    QString name = season->title();
    if (name.isEmpty())
        name = QStringLiteral("Season ") + QString::number(season->number().value_or(0));
    const Show *show = season->season_show();
    // Both values go into one arg() call, so a "%2" inside a show's title is not taken for a
    // placeholder. Season 2 without a title of its own reads as the show's title, the arrow and
    // "Season 2".
    return QStringLiteral("%1 \u25B8 %2").arg(show ? show->title() : QString(), name);
}

void QRVGenericCollectionSeasonItem::setSeason(Season *season, QRVPosterQueue *queue)
{
    m_movie = nullptr;
    m_season = season;
    // The season has no file or rating of its own here, so this title supplies the HD mark and the
    // first choice of rating.
    m_first = QRVCommon::Filter::firstMovieOfSeason(season);
    const Show *show = season ? season->season_show() : nullptr;
    m_hd = isHd(m_first);
    m_title = titleLine(season);
    m_summary = season ? season->overview() : QString();
    // Only a null summary falls back to the show's, then to "No summary"; an empty but non-null
    // one is kept.
    if (m_summary.isNull() && show)
        m_summary = show->overview();
    if (m_summary.isNull())
        m_summary = QStringLiteral("No summary");
    QDateTime date = season ? season->air_date() : QDateTime();
    if (!date.isValid() && show)
        date = show->first_air_date();
    m_year = yearOf(date);
    std::optional<double> rating = m_first ? m_first->rating() : std::nullopt;
    // The show's rating is used only when the first title has none; a rating of 0 counts as
    // present.
    if (!rating && show)
        rating = show->rating();
    m_ratingText = ratingText(rating, QStringLiteral("?"));
    m_genre.clear();
    m_director = {};
    m_cast.clear();
    m_actors.clear();
    QString poster = season ? season->poster() : QString();
    // A poster borrowed from the show is looked up in the same folder and queued with the same
    // type as a season's own.
    if (poster.isEmpty() && show)
        poster = show->poster();
    loadPoster(poster, QRVCommon::Images::getCacheDirectorySmallShowImages(), 1, queue);
}

void QRVGenericCollectionSeasonLargeItem::setSeason(Season *season, QRVPosterQueue *queue)
{
    QRVGenericCollectionSeasonItem::setSeason(season, queue);
    const Show *show = season ? season->season_show() : nullptr;
    // The same choice as for m_ratingText, kept as a number; both must follow the same fallback to
    // agree.
    m_ratingLevel = m_first ? m_first->rating() : std::nullopt;
    if (!m_ratingLevel && show)
        m_ratingLevel = show->rating();
    // Name and id come from the same person, so the button opens the director it names.
    const QRVGenericItem::SeasonDirector d = QRVGenericItem::seasonDirector(season);
    m_director = d.name.isEmpty() ? PersonLink{} : PersonLink{d.name, d.id};
    m_genre = genreOf(m_first);
    QList<Cast *> casts = season ? season->season_casts() : QList<Cast *>();
    // Cast stored with the season wins; otherwise the first title's cast stands in for it.
    if (casts.isEmpty() && m_first)
        casts = m_first->movie_casts();
    if (casts.isEmpty())
        m_actors = QStringLiteral("None");
    else
        fillCast(casts);
}

// ---- Actions ----

void QRVGenericCollectionMovieItem::openMovie(QWidget *window, const QString &application) const
{
    if (Movie *m = actionMovie())
        QRVCommon::Files::openMovie(m, window, application);
}

// Hands over the object ID rather than the Movie itself, with the content type saying what to
// show.
void QRVGenericCollectionMovieItem::postSidekick(const QString &contentType) const
{
    if (const Movie *m = actionMovie())
        SidekickRequests::request(m->objectID(), contentType);
}

void QRVGenericCollectionMovieItem::openInfo() const
{
    postSidekick(QStringLiteral("Info"));
}

void QRVGenericCollectionMovieItem::openGallery() const
{
    postSidekick(QStringLiteral("Gallery"));
}

void QRVGenericCollectionMovieItem::openImdb(QWidget *window) const
{
    if (Movie *m = actionMovie())
        QRVCommon::Links::openIMDbWithMovie(m, window);
}

void QRVGenericCollectionMovieItem::openIniTunes(QWidget *window) const
{
    if (Movie *m = actionMovie())
        QRVCommon::Links::viewIniTunes(m, window);
}

void QRVGenericCollectionMovieItem::openPerson(std::optional<qint64> personId) const
{
    const store::ManagedObject *own = row();
    if (!personId || !own || !own->managedObjectContext())
        return;
    store::FetchRequest request(Person::entityName());
    request.predicate =
        store::Predicate::format(QStringLiteral("id == %@"), {QVariant::fromValue(*personId)});
    // The person is looked up in the entry's own context, and the request is sent only for exactly
    // one match; an unknown or ambiguous id does nothing.
    const QList<store::ObjectID> ids = own->managedObjectContext()->fetchObjectIDs(request);
    if (ids.size() == 1)
        SidekickRequests::request(ids.first(), QStringLiteral("Info"));
}

QMenu *QRVGenericCollectionMovieItem::actionMenu(QWidget *window) const
{
    auto *menu = new QMenu(window);
    // Without a title the menu keeps its full set of entries, but disabled.
    const bool any = actionMovie() != nullptr;
    // The window may be destroyed before an action fires; the guarded pointer then turns null
    // instead of dangling. The item itself is captured as a bare `this`, so it has to outlive the
    // menu's use.
    QPointer<QWidget> w(window);
    QAction *play = menu->addAction(QStringLiteral("Play"), [this, w] { openMovie(w); });
    play->setEnabled(any);
    QMenu *openWith = menu->addMenu(QStringLiteral("Open With"));
    openWith->setEnabled(any);
    if (any)
        QRVLauncher::populateOpenWithMenu(openWith, actionMovie(), openWith, [this, w](QAction *item) {
            // The chosen entry carries its application in its data, which openMovie() passes on;
            // plain Play names none.
            openMovie(w, item->data().toString());
        });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Info"), [this] { openInfo(); })->setEnabled(any);
    menu->addAction(QStringLiteral("Gallery"), [this] { openGallery(); })->setEnabled(any);
    menu->addSeparator();
    menu->addAction(QStringLiteral("IMDb"), [this, w] { openImdb(w); })->setEnabled(any);
    menu->addAction(QStringLiteral("iTunes Store"), [this, w] { openIniTunes(w); })->setEnabled(any);
    return menu;
}
