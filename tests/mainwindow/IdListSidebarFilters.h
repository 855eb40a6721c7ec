// The sidebar rows' filters as lists of ids: each row's titles, seasons and files read as objects
// on the given context and handed to the views as "id IN {...}" lists. The sidebar's predicates
// must select exactly the rows these lists select, for every row and view.
#pragma once

#include "mainwindow/QRVSidebarPredicates.h"
#include "store/Context.h"
#include "store/FetchRequest.h"
#include "store/ManagedObject.h"
#include "views/controls/QRVContentView.h"

// Builds the filter a sidebar row gives a view by fetching the matching rows first and naming them
// in lists. filterFor takes the view from its tag and the case from the row's kind, and writes the
// result through a few lambdas that share one output value. Where a condition has to be followed
// from titles to files, seasons or credits, the private helpers run a fetch on the context and
// return ids. Such lists are a snapshot of the moment of the call, so a filter has to be built
// anew after the catalog changes.
class IdListSidebarFilters {
public:
    explicit IdListSidebarFilters(store::Context *context) : m_context(context) {}

    // A null item, a section or a more/less row gives the default filter. For a view tag that is
    // none of the six, the end of the method clears handOver and hasSecond, whatever a case has
    // set before.
    QRVSidebarFilter filterFor(const QRVSidebarItem *item, int viewTag, const QRVSidebarFilterInputs &in)
    {
        using store::Predicate;
        namespace F = QRVSidebarFilters;
        QRVSidebarFilter out;
        const bool files = viewTag == QRVContentViewFiles, movies = viewTag == QRVContentViewMovies,
                   shows = viewTag == QRVContentViewTVShows, studios = viewTag == QRVContentViewStudios,
                   cast = viewTag == QRVContentViewCast, crew = viewTag == QRVContentViewCrew;
        const bool known = files || movies || shows || studios || cast || crew;
        // Prefix of the relation names, as in cast_movie and crew_season. It reads "crew" for each
        // view but the cast one, so it has a meaning only in branches already limited to cast or
        // crew.
        const QString credit = cast ? QStringLiteral("cast") : QStringLiteral("crew");
        auto fmt = [](const QString &f, const QVariantList &args = {}) { return Predicate::format(f, args); };
        auto set = [&](Predicate first) {
            out.handOver = known;
            out.first = std::move(first);
        };
        // The TV shows view takes two predicates: the first reaches the title through "movie.",
        // the second is put to the title itself. A case that set only one would leave hasSecond
        // off.
        auto setShows = [&](Predicate first, Predicate second) {
            out.handOver = true;
            out.first = std::move(first);
            out.second = std::move(second);
            out.hasSecond = true;
        };
        // Turns title ids into a condition on studios or credits. A credit matches by its own
        // title or by a season that belongs to one of the titles, so the seasons are fetched here
        // as well.
        auto idForm = [&](const QVariantList &ids) {
            if (studios)
                return fmt(QStringLiteral("ANY company_movies.id IN %@"), {QVariant(ids)});
            const QVariant seasons = seasonsOf(fmt(QStringLiteral("id IN %@"), {QVariant(ids)}));
            return fmt(credit + QStringLiteral("_movie.id IN %@ OR ") + credit +
                           QStringLiteral("_season IN %@"),
                       {QVariant(ids), seasons});
        };
        // Has no branch for the files view: callers deal with files before they come here. For an
        // unknown view it sets nothing.
        auto byTitleIds = [&](const QVariantList &ids) {
            if (movies)
                set(fmt(QStringLiteral("movie.id IN %@"), {QVariant(ids)}));
            else if (shows)
                setShows(fmt(QStringLiteral("movie.id IN %@"), {QVariant(ids)}),
                         fmt(QStringLiteral("id IN %@"), {QVariant(ids)}));
            else if (studios || cast || crew)
                set(idForm(ids));
        };
        if (!item)
            return out;
        switch (item->kind) {
        case QRVSidebarItem::Location:
        case QRVSidebarItem::Genre:
        case QRVSidebarItem::Country: {
            const QVariant x = QVariant::fromValue(item->object->objectID());
            const QString rel = item->kind == QRVSidebarItem::Location ? QStringLiteral("movie_locations")
                                : item->kind == QRVSidebarItem::Genre  ? QStringLiteral("movie_genres")
                                                                       : QStringLiteral("movie_countries");
            // A file is matched by its own location, not by its title's locations: a title can
            // have files in several places, and only those in this one belong to the row. Genre
            // and country exist on the title and go through file_movie.
            if (files)
                set(item->kind == QRVSidebarItem::Location
                        ? fmt(QStringLiteral("file_location=%@"), {x})
                        : fmt(QStringLiteral("file_movie.") + rel + QStringLiteral(" CONTAINS %@"), {x}));
            else if (movies)
                set(fmt(QStringLiteral("movie.") + rel + QStringLiteral(" CONTAINS %@"), {x}));
            else if (shows)
                setShows(fmt(QStringLiteral("movie.") + rel + QStringLiteral(" CONTAINS %@"), {x}),
                         fmt(rel + QStringLiteral(" CONTAINS %@"), {x}));
            else if (studios)
                set(fmt(QStringLiteral("ANY company_movies.") + rel + QStringLiteral(" CONTAINS %@"), {x}));
            else if (cast || crew)
                set(fmt(
                    credit + QStringLiteral("_movie.") + rel + QStringLiteral(" CONTAINS %@ OR ") + credit +
                        QStringLiteral("_season IN %@"),
                    {x, seasonsOf(fmt(QStringLiteral("ANY ") + rel + QStringLiteral(" CONTAINS %@"), {x}))}));
            break;
        }
        case QRVSidebarItem::Rating: {
            const float s = item->stars;
            // A row of s stars covers the ratings above s - 1 up to and including s: 4 stars takes
            // 3.5 and 4.0 but not 3.0. The row of zero stars takes 0 and also titles without a
            // rating.
            if (files)
                set(s > 0 ? fmt(QStringLiteral("file_movie.rating <= %@ AND file_movie.rating > %@"),
                                {double(s), double(s) - 1.0})
                          : fmt(QStringLiteral("file_movie.rating == 0 OR file_movie.rating == nil")));
            else if (movies)
                set(QRVSidebarPredicates::movieRatingPredicate(s));
            else if (shows)
                setShows(QRVSidebarPredicates::movieRatingPredicate(s),
                         QRVSidebarPredicates::ratingPredicate(s));
            else if (known)
                set(idForm(titleIds(QRVSidebarPredicates::ratingPredicate(s))));
            break;
        }
        case QRVSidebarItem::Filter: {
            const QString &t = item->title;
            if (t == F::AllFiles) {
                out.allFiles = true;
                if (shows)
                    setShows(Predicate(), Predicate::truePredicate());
                else
                    set(Predicate());
            } else if (t == F::RecentlyAdded || t == F::HDVideo || t == F::HDAudio) {
                // The days are widened to 64 bits before the multiplication, since days times
                // 86400 passes the range of a 32-bit int from 24856 days on. With 30 days the
                // limit lies 2592000 seconds before in.now.
                Predicate f = t == F::RecentlyAdded
                                  ? fmt(QStringLiteral("created > %@"),
                                        {in.now.addSecs(-qint64(in.recentlyAddedDays) * 86400)})
                              : t == F::HDVideo ? in.hdVideoPredicate
                                                : fmt(QStringLiteral("ANY file_audios.audioCodec IN %@"),
                                                      {QVariant(QRVSidebarPredicates::hdAudioCodecs())});
                // All three rows start from a predicate on files. The files view uses it as it is;
                // recently added, and the studio and credit views, go on by title id; HD video and
                // HD audio in the movies and shows views go on by the files' object ids.
                if (files) {
                    set(f);
                } else if (t == F::RecentlyAdded || studios || cast || crew) {
                    // Files without a title are skipped. A title with two matching files is listed
                    // twice, which changes nothing in an IN list.
                    QVariantList ids;
                    for (auto *file : fetch(QStringLiteral("File"), f))
                        if (auto *movie = file->toOne(QStringLiteral("file_movie")))
                            ids << movie->value(QStringLiteral("id"));
                    byTitleIds(ids);
                } else {
                    QVariantList list;
                    for (auto *file : fetch(QStringLiteral("File"), f))
                        list << QVariant::fromValue(file->objectID());
                    if (movies)
                        set(fmt(QStringLiteral("ANY movie.movie_files IN %@"), {QVariant(list)}));
                    else if (shows)
                        setShows(fmt(QStringLiteral("ANY movie.movie_files IN %@"), {QVariant(list)}),
                                 fmt(QStringLiteral("ANY movie_files IN %@"), {QVariant(list)}));
                }
            } else if (t == F::Watchlist || t == F::NotSynced) {
                const QString cond = t == F::Watchlist ? QStringLiteral("trakt_listed_at != nil")
                                                       : QStringLiteral("trakt_sync_status > 0");
                // The bare condition fits the Movie entity, so it serves both for the fetches
                // behind file ids and seasons and as the second predicate of the shows view. The
                // other views put a relation in front of the same text.
                const Predicate m = fmt(cond);
                if (files)
                    set(fmt(QStringLiteral("id IN %@"), {QVariant(fileIds(m))}));
                else if (movies)
                    set(fmt(QStringLiteral("movie.") + cond));
                else if (shows)
                    setShows(fmt(QStringLiteral("movie.") + cond), m);
                else if (studios)
                    set(fmt(QStringLiteral("ANY company_movies.") + cond));
                else if (cast || crew)
                    set(fmt(credit + QStringLiteral("_movie.") + cond + QStringLiteral(" OR ") + credit +
                                QStringLiteral("_season IN %@"),
                            {seasonsOf(m)}));
            } else if (t == F::Stereoscopic) {
                const QVariant counts = QRVSidebarPredicates::stereoscopicCounts();
                if (files)
                    set(fmt(QStringLiteral("videoMultiView_Count IN %@"), {counts}));
                else
                    byTitleIds(titleIds(
                        fmt(QStringLiteral("ANY movie_files.videoMultiView_Count IN %@"), {counts})));
            } else if (t == F::DuplicateFiles) {
                // Counts the files of a title, so the row shows titles with two or more files, and
                // in the files view each file of such a title.
                const Predicate m = fmt(QStringLiteral("movie_files.@count > 1"));
                if (files)
                    set(fmt(QStringLiteral("id IN %@"), {QVariant(fileIds(m))}));
                else if (movies)
                    set(fmt(QStringLiteral("movie.movie_files.@count > 1")));
                else if (shows)
                    setShows(fmt(QStringLiteral("movie.movie_files.@count > 1")), m);
                else
                    byTitleIds(titleIds(m));
            }
            break;
        }
        case QRVSidebarItem::Section:
        case QRVSidebarItem::MoreLess:
            break;
        }
        // Undoes what setShows or a case may have switched on, so that a view without a sidebar
        // filter is handed none.
        if (!known) {
            out.handOver = false;
            out.hasSecond = false;
        }
        return out;
    }

private:
    // Not owned; it has to outlive this object, since each call of filterFor may fetch on it.
    store::Context *m_context;

    QList<store::ManagedObject *> fetch(const QString &entity, const store::Predicate &predicate)
    {
        store::FetchRequest request(entity);
        request.predicate = predicate;
        return m_context->executeFetchRequest(request);
    }
    // Gives the values of the "id" attribute, not object ids; the predicates that use the list
    // compare it with "id" or "movie.id".
    QVariantList titleIds(const store::Predicate &moviePredicate)
    {
        QVariantList ids;
        for (auto *m : fetch(QStringLiteral("Movie"), moviePredicate))
            ids << m->value(QStringLiteral("id"));
        return ids;
    }
    QVariantList fileIds(const store::Predicate &moviePredicate)
    {
        QVariantList ids;
        for (auto *m : fetch(QStringLiteral("Movie"), moviePredicate))
            for (auto *f : m->toMany(QStringLiteral("movie_files")))
                ids << f->value(QStringLiteral("id"));
        return ids;
    }
    // Works in two fetches: titles to their ids, then seasons that have one of those ids among
    // their titles. It returns object ids, because the credit's _season relation is compared with
    // objects and not with an attribute.
    QVariant seasonsOf(const store::Predicate &moviePredicate)
    {
        QVariantList seasons;
        for (auto *s : fetch(QStringLiteral("Season"),
                             store::Predicate::format(QStringLiteral("ANY season_movies.id IN %@"),
                                                      {QVariant(titleIds(moviePredicate))})))
            seasons << QVariant::fromValue(s->objectID());
        return seasons;
    }
};
