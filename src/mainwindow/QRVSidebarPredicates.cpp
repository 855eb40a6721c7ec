/*
 * Turns one sidebar row and one view tag into the predicates that view filters its list with.
 * filterFor picks a branch by the row's kind, then by the view, because each view's list starts
 * from a different entity and so reaches the same title over a different key path. Conditions
 * nested inside a SATISFIES are first passed through checked(), which records a refusal by the
 * store in m_failed; filterFor clears that flag on entry and copies it into its result at the end.
 * The flag is shared by all calls on one object, so calls must not overlap.
 */
#include "mainwindow/QRVSidebarPredicates.h"

#include "mainwindow/QRVMainWindowLog.h"
#include "store/Context.h"
#include "store/FetchRequest.h"
#include "store/ManagedObject.h"
#include "views/controls/QRVContentView.h"

#include <QLoggingCategory>

using store::Predicate;

namespace {

// Dereferences the object unconditionally, so a caller has to rule out null first, as filterFor
// does.
QVariant idOf(const store::ManagedObject *o)
{
    return QVariant::fromValue(o->objectID());
}

} // namespace

QString QRVSidebarItem::identity() const
{
    // The prefix keeps rows of different kinds apart when their text agrees: a section and a
    // filter both titled "X" give "section:X" and "filter:X". Locations, genres and countries
    // share one prefix because the object ID tells them apart; without an object they all give
    // just "object:".
    switch (kind) {
    case Section:
        return QStringLiteral("section:") + title;
    case Filter:
        return QStringLiteral("filter:") + title;
    case Location:
    case Genre:
    case Country:
        return QStringLiteral("object:") + (object ? object->objectID().toString() : QString());
    case Rating:
        return QStringLiteral("rating:") + QString::number(stars);
    case MoreLess:
        return QStringLiteral("moreless:") + QString::number(section);
    }
    return QString();
}

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. Codec names are matched whole through IN, so a value has to equal an entry.
const QVariantList &QRVSidebarPredicates::hdAudioCodecs()
{
    static const QVariantList list{QStringLiteral("DTS-HD"), QStringLiteral("TrueHD"),
                                   QStringLiteral("Dolby Atmos"), QStringLiteral("DTS:X"),
                                   QStringLiteral("AC3+")};
    return list;
}

const QVariantList &QRVSidebarPredicates::stereoscopicCounts()
{
    static const QVariantList list{2, -2};
    return list;
}

Predicate QRVSidebarPredicates::ratingPredicate(float stars)
{
    // Each star value covers the half-open range of one star below it: 3 stars takes ratings above
    // 2 up to and including 3, so 2.5 counts as 3 and exactly 2 belongs to the 2-star row.
    if (stars > 0)
        return Predicate::format(QStringLiteral("rating <= %@ AND rating > %@"),
                                 {double(stars), double(stars) - 1.0});
    return Predicate::format(QStringLiteral("rating == 0 OR rating == nil"));
}

// The same ranges as ratingPredicate, for items that reach the title through their "movie" key;
// the two have to change together, since the TV Shows view gets both for one row.
Predicate QRVSidebarPredicates::movieRatingPredicate(float stars)
{
    if (stars > 0)
        return Predicate::format(QStringLiteral("movie.rating <= %@ AND movie.rating > %@"),
                                 {double(stars), double(stars) - 1.0});
    return Predicate::format(QStringLiteral("movie.rating == 0 OR movie.rating == nil"));
}

Predicate QRVSidebarPredicates::checked(const QString &entity, const Predicate &predicate, const char *caller)
{
    store::FetchRequest request(entity);
    request.predicate = predicate;
    store::StoreError error;
    if (!m_context->canRead(request, &error)) {
        qCWarning(lcMainWindow, "Error in %s %s", caller, qPrintable(error.description));
        // Only ever set here, so one refusal among several checks is kept until the next filterFor
        // call. The predicate is still returned, and the caller builds its result as usual.
        m_failed = true;
    }
    return predicate;
}

Predicate QRVSidebarPredicates::titlesWithMoviePredicate(const Predicate &moviePredicate)
{
    return checked(QStringLiteral("Movie"), moviePredicate, "titlesWithMoviePredicate");
}

Predicate QRVSidebarPredicates::filesWithFilePredicate(const Predicate &filePredicate)
{
    return checked(QStringLiteral("File"), filePredicate, "filesWithFilePredicate");
}

QRVSidebarFilter QRVSidebarPredicates::filterFor(const QRVSidebarItem *item, int viewTag,
                                                 const QRVSidebarFilterInputs &in)
{
    namespace F = QRVSidebarFilters;
    QRVSidebarFilter out;
    // Reset before the null test, so that failed() speaks of the latest call even when there is no
    // row.
    m_failed = false;
    if (!item)
        return out;

    const bool files = viewTag == QRVContentViewFiles;
    const bool movies = viewTag == QRVContentViewMovies;
    const bool shows = viewTag == QRVContentViewTVShows;
    const bool studios = viewTag == QRVContentViewStudios;
    const bool cast = viewTag == QRVContentViewCast;
    const bool crew = viewTag == QRVContentViewCrew;
    const bool known = files || movies || shows || studios || cast || crew;
    // The credit views' "<prefix>_movie... OR ANY <prefix>_season.season_movies SATISFIES (...)" forms.
    const QString credit = cast ? QStringLiteral("cast") : QStringLiteral("crew");

    auto fmt = [](const QString &f, const QVariantList &args = {}) { return Predicate::format(f, args); };
    // For an unrecognised view tag this stores the predicate but leaves handOver false.
    auto set = [&](Predicate first) {
        out.handOver = known;
        out.first = std::move(first);
    };
    auto setShows = [&](Predicate first, Predicate second) {
        out.handOver = true;
        out.first = std::move(first);
        out.second = std::move(second);
        out.hasSecond = true;
    };
    // A credit of a season with an episode the title predicate matches.
    auto seasonCredit = [&](const Predicate &titles) {
        return Predicate::satisfies(credit + QStringLiteral("_season.season_movies"), titles);
    };
    // The Studios, Cast and Crew views' forms for the titles the title predicate matches: a studio
    // of such a title; a credit of such a title or of a season with such an episode.
    auto titleForm = [&](const Predicate &titles) {
        // Studios is the only view told apart here; any other falls through to the credit form,
        // where the prefix reads "crew" unless the view is Cast. Callers therefore test for one of
        // these three views first.
        if (studios)
            return Predicate::satisfies(QStringLiteral("company_movies"), titles);
        return Predicate::orPredicate(
            {Predicate::satisfies(credit + QStringLiteral("_movie"), titles), seasonCredit(titles)});
    };

    // The titles of a row for every view but Files: the browser items' predicate ("movie...") and
    // the titles' own.
    auto byTitles = [&](const Predicate &items, const Predicate &titles) {
        // Files and unrecognised tags match no branch and leave the result untouched.
        if (movies)
            set(items);
        else if (shows)
            setShows(items, titles);
        else if (studios || cast || crew)
            set(titleForm(titles));
    };

    switch (item->kind) {
    case QRVSidebarItem::Location:
    case QRVSidebarItem::Genre:
    case QRVSidebarItem::Country: {
        if (!item->object)
            return out;
        const QVariant x = idOf(item->object);
        const QString rel = item->kind == QRVSidebarItem::Location ? QStringLiteral("movie_locations")
                            : item->kind == QRVSidebarItem::Genre  ? QStringLiteral("movie_genres")
                                                                   : QStringLiteral("movie_countries");
        // A location belongs to the file itself, so Files compares file_location directly; a genre
        // or country is reached through the title, as in "file_movie.movie_genres CONTAINS %@".
        if (files) {
            set(item->kind == QRVSidebarItem::Location
                    ? fmt(QStringLiteral("file_location=%@"), {x})
                    : fmt(QStringLiteral("file_movie.") + rel + QStringLiteral(" CONTAINS %@"), {x}));
        } else if (movies) {
            set(fmt(QStringLiteral("movie.") + rel + QStringLiteral(" CONTAINS %@"), {x}));
        } else if (shows) {
            setShows(fmt(QStringLiteral("movie.") + rel + QStringLiteral(" CONTAINS %@"), {x}),
                     fmt(rel + QStringLiteral(" CONTAINS %@"), {x}));
        } else if (studios) {
            set(fmt(QStringLiteral("ANY company_movies.") + rel + QStringLiteral(" CONTAINS %@"), {x}));
        } else if (cast || crew) {
            // This checked predicate serves only the season half of the OR. The direct half spells
            // out its own key path, for example "cast_movie.movie_genres CONTAINS %@".
            const Predicate titles = titlesWithMoviePredicate(
                fmt(QStringLiteral("ANY ") + rel + QStringLiteral(" CONTAINS %@"), {x}));
            set(Predicate::orPredicate(
                {fmt(credit + QStringLiteral("_movie.") + rel + QStringLiteral(" CONTAINS %@"), {x}),
                 seasonCredit(titles)}));
        }
        break;
    }
    case QRVSidebarItem::Rating: {
        const float s = item->stars;
        if (files || movies || shows) {
            if (files) {
                set(s > 0 ? fmt(QStringLiteral("file_movie.rating <= %@ AND file_movie.rating > %@"),
                                {double(s), double(s) - 1.0})
                          : fmt(QStringLiteral("file_movie.rating == 0 OR file_movie.rating == nil")));
            } else if (movies) {
                set(movieRatingPredicate(s));
            } else {
                setShows(movieRatingPredicate(s), ratingPredicate(s));
            }
        } else {
            // The check runs before the view is known to be recognised, so an unrecognised tag can
            // still come back with queryFailed set.
            const Predicate titles = titlesWithMoviePredicate(ratingPredicate(s));
            if (known)
                set(titleForm(titles));
        }
        break;
    }
    case QRVSidebarItem::Filter: {
        const QString &t = item->title;
        // Filter rows are recognised by comparing their title with the constants; a title that
        // equals none of them leaves the default result, with nothing handed over.
        if (t == F::AllFiles) {
            out.allFiles = true;
            // The null first predicate lifts the restriction, while the second is an explicit
            // always-true one because setShows marks it as present.
            if (shows)
                setShows(Predicate(), Predicate::truePredicate());
            else
                set(Predicate());
        } else if (t == F::RecentlyAdded || t == F::HDVideo || t == F::HDAudio) {
            // Holds a condition on File. For recently added files the cut-off is counted back from
            // in.now: 7 days is 604800 seconds earlier. The widening to qint64 comes before the
            // multiplication, which would overflow a 32-bit int from 24856 days on.
            Predicate f;
            if (t == F::RecentlyAdded)
                f = fmt(QStringLiteral("created > %@"),
                        {in.now.addSecs(-qint64(in.recentlyAddedDays) * 86400)});
            else if (t == F::HDVideo)
                f = in.hdVideoPredicate;
            else
                f = fmt(QStringLiteral("ANY file_audios.audioCodec IN %@"), {QVariant(hdAudioCodecs())});
            if (files) {
                set(f);
            } else {
                // The titles with a file the file predicate matches.
                const Predicate fileList = filesWithFilePredicate(f);
                // Both forms wrap the same file condition and differ only in where they start:
                // this one at a title, the next at a browser item, one "movie" step further away.
                const Predicate titles = Predicate::satisfies(QStringLiteral("movie_files"), fileList);
                const Predicate items = Predicate::satisfies(QStringLiteral("movie.movie_files"), fileList);
                byTitles(items, titles);
            }
        } else if (t == F::Watchlist || t == F::NotSynced) {
            const bool watch = t == F::Watchlist;
            // The text is also appended to prefixes, giving for instance "movie.trakt_sync_status
            // > 0". That works because it is a single comparison starting with its key; in a
            // compound condition the prefix would reach only the first key.
            const QString cond =
                watch ? QStringLiteral("trakt_listed_at != nil") : QStringLiteral("trakt_sync_status > 0");
            const Predicate m = fmt(cond);
            if (files) {
                set(Predicate::satisfies(QStringLiteral("file_movie"), titlesWithMoviePredicate(m)));
            } else if (movies) {
                set(fmt(QStringLiteral("movie.") + cond));
            } else if (shows) {
                setShows(fmt(QStringLiteral("movie.") + cond), m);
            } else if (studios) {
                set(fmt(QStringLiteral("ANY company_movies.") + cond));
            } else if (cast || crew) {
                const Predicate titles = titlesWithMoviePredicate(m);
                set(Predicate::orPredicate(
                    {fmt(credit + QStringLiteral("_movie.") + cond), seasonCredit(titles)}));
            }
        } else if (t == F::Stereoscopic) {
            const QString counts = QStringLiteral("movie_files.videoMultiView_Count IN %@");
            // Wrapping the list in one QVariant makes it a single argument for the one %@; passed
            // bare, its elements would be taken as separate arguments.
            const QVariant list = stereoscopicCounts();
            if (files) {
                set(fmt(QStringLiteral("videoMultiView_Count IN %@"), {list}));
            } else {
                const Predicate titles =
                    titlesWithMoviePredicate(fmt(QStringLiteral("ANY ") + counts, {list}));
                const Predicate items = fmt(QStringLiteral("ANY movie.") + counts, {list});
                byTitles(items, titles);
            }
        } else if (t == F::DuplicateFiles) {
            // A title with two files matches; one with a single file or none does not.
            const Predicate m = fmt(QStringLiteral("movie_files.@count > 1"));
            if (files)
                set(Predicate::satisfies(QStringLiteral("file_movie"), titlesWithMoviePredicate(m)));
            else if (movies)
                set(fmt(QStringLiteral("movie.movie_files.@count > 1")));
            else if (shows)
                setShows(fmt(QStringLiteral("movie.movie_files.@count > 1")), m);
            else if (studios || cast || crew)
                set(titleForm(titlesWithMoviePredicate(m)));
        }
        break;
    }
    // Headings and the more/less rows filter nothing, so the view keeps what it shows.
    case QRVSidebarItem::Section:
    case QRVSidebarItem::MoreLess:
        break;
    }
    // allFiles and queryFailed are left as they are: "All Files" with an unrecognised tag still
    // reports allFiles.
    if (!known) {
        out.handOver = false;
        out.hasSecond = false;
    }
    out.queryFailed = m_failed;
    return out;
}
