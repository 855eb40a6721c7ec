#include "mainwindow/QRVSidebarPredicates.h"

#include "mainwindow/QRVMainWindowLog.h"
#include "store/Context.h"
#include "store/FetchRequest.h"
#include "store/ManagedObject.h"
#include "views/controls/QRVContentView.h"

#include <QLoggingCategory>

using store::Predicate;

namespace {

QVariant idOf(const store::ManagedObject *o)
{
    return QVariant::fromValue(o->objectID());
}

QVariantList toVariants(const QStringList &list)
{
    QVariantList out;
    out.reserve(list.size());
    for (const auto &s : list)
        out.append(s);
    return out;
}

} // namespace

QString QRVSidebarItem::identity() const
{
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
    if (stars > 0)
        return Predicate::format(QStringLiteral("rating <= %@ AND rating > %@"),
                                 {double(stars), double(stars) - 1.0});
    return Predicate::format(QStringLiteral("rating == 0 OR rating == nil"));
}

Predicate QRVSidebarPredicates::movieRatingPredicate(float stars)
{
    if (stars > 0)
        return Predicate::format(QStringLiteral("movie.rating <= %@ AND movie.rating > %@"),
                                 {double(stars), double(stars) - 1.0});
    return Predicate::format(QStringLiteral("movie.rating == 0 OR movie.rating == nil"));
}

QList<store::ManagedObject *>
QRVSidebarPredicates::fetchObjects(const QString &entity, const Predicate &predicate, const char *caller)
{
    store::FetchRequest request(entity);
    request.predicate = predicate;
    store::StoreError error;
    auto objects = m_context->executeFetchRequest(request, &error);
    if (!error.isNull()) {
        qCWarning(lcMainWindow, "Error in %s %s", caller, qPrintable(error.description));
        m_failed = true;
        return {};
    }
    return objects;
}

QVariantList QRVSidebarPredicates::fetchObjectIDs(const QString &entity, const Predicate &predicate,
                                                  const char *caller)
{
    store::FetchRequest request(entity);
    request.predicate = predicate;
    store::StoreError error;
    const auto ids = m_context->fetchObjectIDs(request, &error);
    if (!error.isNull()) {
        qCWarning(lcMainWindow, "Error in %s %s", caller, qPrintable(error.description));
        m_failed = true;
        return {};
    }
    QVariantList out;
    out.reserve(ids.size());
    for (const auto &id : ids)
        out.append(QVariant::fromValue(id));
    return out;
}

QStringList QRVSidebarPredicates::movieIdsWithMoviePredicate(const Predicate &moviePredicate)
{
    const auto movies = fetchObjects(QStringLiteral("Movie"), moviePredicate, "movieIdsWithMoviePredicate");
    QStringList ids;
    ids.reserve(movies.size());
    for (auto *m : movies)
        ids.append(m->value(QStringLiteral("id")).toString());
    return ids;
}

QVariantList QRVSidebarPredicates::filesWithFilePredicate(const Predicate &filePredicate)
{
    return fetchObjectIDs(QStringLiteral("File"), filePredicate, "filesWithFilePredicate");
}

QStringList QRVSidebarPredicates::movieIdsWithFilePredicate(const Predicate &filePredicate)
{
    const auto files = fetchObjects(QStringLiteral("File"), filePredicate, "movieIdsWithFilePredicate");
    QStringList ids;
    for (auto *f : files) {
        if (auto *movie = f->toOne(QStringLiteral("file_movie")))
            ids.append(movie->value(QStringLiteral("id")).toString());
    }
    return ids;
}

QVariantList QRVSidebarPredicates::seasonsWithMoviePredicate(const Predicate &moviePredicate)
{
    const QStringList movieIds = movieIdsWithMoviePredicate(moviePredicate);
    return fetchObjectIDs(
        QStringLiteral("Season"),
        Predicate::format(QStringLiteral("ANY season_movies.id IN %@"), {QVariant(toVariants(movieIds))}),
        "seasonsWithMoviePredicate");
}

QStringList QRVSidebarPredicates::fileIdsWithMoviePredicate(const Predicate &moviePredicate)
{
    const auto movies = fetchObjects(QStringLiteral("Movie"), moviePredicate, "fileIdsWithMoviePredicate");
    QStringList ids;
    for (auto *m : movies) {
        const auto files = m->toMany(QStringLiteral("movie_files"));
        for (auto *f : files)
            ids.append(f->value(QStringLiteral("id")).toString());
    }
    return ids;
}

QRVSidebarFilter QRVSidebarPredicates::filterFor(const QRVSidebarItem *item, int viewTag,
                                                 const QRVSidebarFilterInputs &in)
{
    namespace F = QRVSidebarFilters;
    QRVSidebarFilter out;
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
    // The credit views' "<prefix>_movie... OR <prefix>_season IN %@" forms.
    const QString credit = cast ? QStringLiteral("cast") : QStringLiteral("crew");

    auto fmt = [](const QString &f, const QVariantList &args = {}) { return Predicate::format(f, args); };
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
    // The id forms of the Studios, Cast and Crew views for a list of title ids.
    auto idForm = [&](const QStringList &titleIds) {
        const QVariant ids = toVariants(titleIds);
        if (studios)
            return fmt(QStringLiteral("ANY company_movies.id IN %@"), {ids});
        const QVariant seasons = seasonsWithMoviePredicate(fmt(QStringLiteral("id IN %@"), {ids}));
        return fmt(credit + QStringLiteral("_movie.id IN %@ OR ") + credit + QStringLiteral("_season IN %@"),
                   {ids, seasons});
    };
    auto byTitleIds = [&](const QStringList &titleIds) {
        const QVariant ids = toVariants(titleIds);
        if (movies)
            set(fmt(QStringLiteral("movie.id IN %@"), {ids}));
        else if (shows)
            setShows(fmt(QStringLiteral("movie.id IN %@"), {ids}), fmt(QStringLiteral("id IN %@"), {ids}));
        else if (studios || cast || crew)
            set(idForm(titleIds));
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
            const QVariant seasons = seasonsWithMoviePredicate(
                fmt(QStringLiteral("ANY ") + rel + QStringLiteral(" CONTAINS %@"), {x}));
            set(fmt(credit + QStringLiteral("_movie.") + rel + QStringLiteral(" CONTAINS %@ OR ") + credit +
                        QStringLiteral("_season IN %@"),
                    {x, seasons}));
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
            const QStringList ids = movieIdsWithMoviePredicate(ratingPredicate(s));
            if (known)
                set(idForm(ids));
        }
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
            } else if (t == F::RecentlyAdded || studios || cast || crew) {
                byTitleIds(movieIdsWithFilePredicate(f));
            } else {
                const QVariant fileList = filesWithFilePredicate(f);
                if (movies)
                    set(fmt(QStringLiteral("ANY movie.movie_files IN %@"), {fileList}));
                else if (shows)
                    setShows(fmt(QStringLiteral("ANY movie.movie_files IN %@"), {fileList}),
                             fmt(QStringLiteral("ANY movie_files IN %@"), {fileList}));
            }
        } else if (t == F::Watchlist || t == F::NotSynced) {
            const bool watch = t == F::Watchlist;
            const QString cond =
                watch ? QStringLiteral("trakt_listed_at != nil") : QStringLiteral("trakt_sync_status > 0");
            const Predicate m = fmt(cond);
            if (files) {
                set(fmt(QStringLiteral("id IN %@"), {QVariant(toVariants(fileIdsWithMoviePredicate(m)))}));
            } else if (movies) {
                set(fmt(QStringLiteral("movie.") + cond));
            } else if (shows) {
                setShows(fmt(QStringLiteral("movie.") + cond), m);
            } else if (studios) {
                set(fmt(QStringLiteral("ANY company_movies.") + cond));
            } else if (cast || crew) {
                const QVariant seasons = seasonsWithMoviePredicate(m);
                set(fmt(credit + QStringLiteral("_movie.") + cond + QStringLiteral(" OR ") + credit +
                            QStringLiteral("_season IN %@"),
                        {seasons}));
            }
        } else if (t == F::Stereoscopic) {
            const Predicate m = fmt(QStringLiteral("ANY movie_files.videoMultiView_Count IN %@"),
                                    {QVariant(stereoscopicCounts())});
            if (files)
                set(fmt(QStringLiteral("videoMultiView_Count IN %@"), {QVariant(stereoscopicCounts())}));
            else
                byTitleIds(movieIdsWithMoviePredicate(m));
        } else if (t == F::DuplicateFiles) {
            const Predicate m = fmt(QStringLiteral("movie_files.@count > 1"));
            if (files)
                set(fmt(QStringLiteral("id IN %@"), {QVariant(toVariants(fileIdsWithMoviePredicate(m)))}));
            else if (movies)
                set(fmt(QStringLiteral("movie.movie_files.@count > 1")));
            else if (shows)
                setShows(fmt(QStringLiteral("movie.movie_files.@count > 1")), m);
            else
                byTitleIds(movieIdsWithMoviePredicate(m));
        }
        break;
    }
    case QRVSidebarItem::Section:
    case QRVSidebarItem::MoreLess:
        break;
    }
    if (!known) {
        out.handOver = false;
        out.hasSecond = false;
    }
    out.queryFailed = m_failed;
    return out;
}
