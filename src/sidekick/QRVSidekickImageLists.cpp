/*
 * Fetches the lists of images TMDb has for a movie, episode, season, show or person and stores
 * them as Image rows. A getter claims the owner in begin(), request() builds the address and sends
 * it, answered() reads the reply, storeImageList() adds the new rows and finish() frees the owner
 * and signals the result on the GUI thread. Each claim has to end in a finish(), or that owner
 * counts as loading for good. Managed objects are reached through writeContext() inside perform()
 * and travel between the steps as ObjectIDs. reloadImages() deletes stored rows first and then
 * takes the same path.
 */
#include "sidekick/QRVSidekickImageLists.h"

#include "core/Image.h"
#include "core/Movie.h"
#include "core/Person.h"
#include "core/QRVCommonState.h"
#include "core/Season.h"
#include "core/Show.h"
#include "platform/Dispatch.h"
#include "platform/UrlSession.h"
#include "sidekick/QRVSidekickLog.h"
#include "store/Context.h"
#include "tmdb/QRVCommonTMDb.h"
#include "tmdb/TMDbValues.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>
#include <QSet>
#include <QUrl>

namespace {

// What one kind of owner asks for and where its rows hang.
struct OwnerKind {
    const char *caller;               // the request's name in log lines
    QString relationship;             // Image's to-one relationship to the owner
    QList<QPair<QString, int>> lists; // answer lists in order, with their image type
};

// The lists are read in this order, and a path found in two of them keeps the type of the first.
// The relationship has to be the one hangImage() sets, as imageCount() and storeImageList() search
// by it. An unknown entity gets an empty relationship, which both take as nothing to do.
OwnerKind kindOf(const QString &entity)
{
    using T = QRVSidekickImageLists;
    if (entity == Movie::entityName())
        return {"getMovieImages",
                QStringLiteral("image_movie"),
                {{QStringLiteral("posters"), T::Poster},
                 {QStringLiteral("backdrops"), T::Backdrop},
                 {QStringLiteral("stills"), T::Still}}};
    if (entity == Season::entityName())
        return {"getSeasonImages",
                QStringLiteral("image_season"),
                {{QStringLiteral("posters"), T::Poster}, {QStringLiteral("backdrops"), T::Backdrop}}};
    if (entity == Show::entityName())
        return {"getShowImages",
                QStringLiteral("image_show"),
                {{QStringLiteral("posters"), T::Poster}, {QStringLiteral("backdrops"), T::Backdrop}}};
    if (entity == Person::entityName())
        return {"getPersonImages", QStringLiteral("image_person"), {{QStringLiteral("profiles"), T::Still}}};
    return {"getImages", QString(), {}};
}

// Encodes a slash too, so an id stays one segment of the path: "a/b" becomes "a%2Fb".
QString pathPart(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// "?api_key=K&language=L&include_image_language=P,en,null"
QString imagesQuery(const QString &language, const QString &imageLanguage)
{
    // The commas of the last part are added after encoding, so they remain separators. With
    // "pt-BR" and "pt" the image languages asked for are pt,en,null, while the language itself
    // stays pt-BR.
    return QStringLiteral("?api_key=") + QRVCommon::TMDb::encodeQueryValue(QRVCommon::TMDb::apiKey()) +
           QStringLiteral("&language=") + QRVCommon::TMDb::encodeQueryValue(language) +
           QStringLiteral("&include_image_language=") + QRVCommon::TMDb::encodeQueryValue(imageLanguage) +
           QStringLiteral(",en,null");
}

int imageCount(store::Context *context, const store::ObjectID &owner)
{
    const OwnerKind kind = kindOf(owner.entityName());
    if (kind.relationship.isEmpty())
        return 0;
    store::FetchRequest request(Image::entityName());
    request.predicate =
        store::Predicate::format(kind.relationship + QStringLiteral(" == %@"), {QVariant::fromValue(owner)});
    return std::max(0, context->countForFetchRequest(request));
}

void hangImage(Image *image, store::ManagedObject *owner)
{
    const QString entity = owner->entityName();
    if (entity == Movie::entityName())
        image->setImage_movie(static_cast<Movie *>(owner));
    else if (entity == Season::entityName())
        image->setImage_season(static_cast<Season *>(owner));
    else if (entity == Show::entityName())
        image->setImage_show(static_cast<Show *>(owner));
    else if (entity == Person::entityName())
        image->setImage_person(static_cast<Person *>(owner));
}

} // namespace

// The owners with a request under way. begin() adds, finish() removes and isLoading() asks,
// possibly from different threads, hence the mutex.
struct QRVSidekickImageLists::State {
    mutable QMutex mutex;
    QSet<store::ObjectID> inFlight;
};

QRVSidekickImageLists::QRVSidekickImageLists(store::Coordinator *coordinator, QObject *parent)
    : QRVSidekickWriter(coordinator, parent), m_state(std::make_shared<State>())
{
}

QRVSidekickImageLists::~QRVSidekickImageLists()
{
    // The work given to perform() holds a bare this, so writing is stopped here, while m_state and
    // the rest of this class still exist.
    stopWriting();
}

bool QRVSidekickImageLists::isLoading(const store::ObjectID &owner) const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->inFlight.contains(owner);
}

// Claims the owner for one request. True obliges the caller to go on to request(); false means
// that this call claimed nothing and will bring no imageListFinished of its own.
bool QRVSidekickImageLists::begin(const store::ObjectID &owner)
{
    if (owner.isNull())
        return false;
    if (!QRVCommon::State::isConnected()) {
        showLostNetwork();
        return false;
    }
    // The test and the insertion share one lock, so of two simultaneous calls for an owner only
    // one gets through.
    QMutexLocker lock(&m_state->mutex);
    if (m_state->inFlight.contains(owner))
        return false;
    m_state->inFlight.insert(owner);
    return true;
}

bool QRVSidekickImageLists::getMovieImages(const store::ObjectID &movie)
{
    // The entity is tested before begin(), so that a call for the wrong kind leaves no claim
    // behind.
    if (movie.entityName() != Movie::entityName() || !begin(movie))
        return false;
    request(movie, QRVCommon::TMDb::getPrimaryLanguage(), 0);
    return true;
}

bool QRVSidekickImageLists::getSeasonImages(const store::ObjectID &season, const QString &language)
{
    if (season.entityName() != Season::entityName() || !begin(season))
        return false;
    request(season, language, 0);
    return true;
}

bool QRVSidekickImageLists::getShowImages(const store::ObjectID &show, const QString &language)
{
    if (show.entityName() != Show::entityName() || !begin(show))
        return false;
    request(show, language, 0);
    return true;
}

bool QRVSidekickImageLists::getPersonImages(const store::ObjectID &person, qint64 personId)
{
    if (person.entityName() != Person::entityName() || personId <= 0 || !begin(person))
        return false;
    request(person, QString(), personId);
    return true;
}

void QRVSidekickImageLists::request(const store::ObjectID &owner, const QString &language, qint64 personId)
{
    perform([this, owner, language, personId] {
        // Looked up again by id, because the owner may have been deleted since the call and a
        // managed object belongs to its own context.
        store::ManagedObject *object = writeContext()->existingObjectWithID(owner);
        QString path;
        QString query = imagesQuery(language, language);
        if (object && owner.entityName() == Movie::entityName()) {
            auto *movie = static_cast<Movie *>(object);
            // Only the image language is cut to two letters, "pt-BR" to "pt"; season and show
            // requests use the value as passed for both.
            query = imagesQuery(language, language.left(2));
            // A movie with an episode number is an episode and is addressed through its show: show
            // "12", season 1, episode 3 gives tv/12/season/1/episode/3/images. If the season, the
            // show, its id or the season number is not set, path stays empty and moviedb_id is not
            // tried instead.
            if (movie->episode_number()) {
                Season *season = movie->movie_season();
                Show *show = season ? season->season_show() : nullptr;
                // The season number is tested for being set, not for being nonzero, so season 0
                // passes. One arg() call fills all places at once; chained calls could take the
                // "%2" of an encoded slash in the id for a place marker.
                if (show && !show->id().isEmpty() && season->number())
                    path = QStringLiteral("tv/%1/season/%2/episode/%3/images")
                               .arg(pathPart(show->id()), QString::number(*season->number()),
                                    QString::number(*movie->episode_number()));
            } else if (movie->moviedb_id()) {
                path = QStringLiteral("movie/%1/images").arg(*movie->moviedb_id());
            }
        } else if (object && owner.entityName() == Season::entityName()) {
            auto *season = static_cast<Season *>(object);
            Show *show = season->season_show();
            if (show && !show->id().isEmpty() && season->number())
                path = QStringLiteral("tv/%1/season/%2/images")
                           .arg(pathPart(show->id()), QString::number(*season->number()));
        } else if (object && owner.entityName() == Show::entityName()) {
            auto *show = static_cast<Show *>(object);
            if (!show->id().isEmpty())
                path = QStringLiteral("tv/%1/images").arg(pathPart(show->id()));
        } else if (object && owner.entityName() == Person::entityName()) {
            path = QStringLiteral("person/%1/images").arg(personId);
            query =
                QStringLiteral("?api_key=") + QRVCommon::TMDb::encodeQueryValue(QRVCommon::TMDb::apiKey());
        }
        if (path.isEmpty()) {
            qCInfo(lcSidekick).noquote()
                << kindOf(owner.entityName()).caller << "skipped:" << owner.toString()
                << (object ? "has no TMDb identity" : "no longer exists");
            // Nothing is sent, but the claim from begin() still has to be given back.
            finish(owner, 0);
            return;
        }
        const QUrl url(QRVCommon::TMDb::tmdbApiUrlString(path + query));
        UrlSession::shared()->get(
            url, writeContext()->threadObject(), [this, owner, language](const UrlResponse &r) {
                const QByteArray body = r.body;
                perform([this, owner, language, body] { answered(owner, language, body); });
            });
    });
}

void QRVSidekickImageLists::answered(const store::ObjectID &owner, const QString &language,
                                     const QByteArray &body)
{
    const OwnerKind kind = kindOf(owner.entityName());
    std::optional<QJsonObject> answer;
    if (body.isEmpty())
        qCWarning(lcSidekick).noquote() << "No data received in" << kind.caller;
    else
        answer = QRVCommon::TMDb::jsonObjectOf(body);
    const int added = answer ? storeImageList(owner, *answer) : 0;
    finish(owner, std::max(0, added));

    // An episode shown for the first time fills its season's and its show's images too.
    store::ManagedObject *object = writeContext()->existingObjectWithID(owner);
    if (!object || body.isEmpty())
        return;
    // The chain runs episode, season, show and ends there, as a show's answer asks for nothing
    // more. A season that already has images is not asked for, and its show is then not looked at
    // either.
    if (answer && owner.entityName() == Movie::entityName() &&
        static_cast<Movie *>(object)->episode_number()) {
        Season *season = static_cast<Movie *>(object)->movie_season();
        if (season && imageCount(writeContext(), season->objectID()) == 0)
            getSeasonImages(season->objectID(), language);
    } else if (owner.entityName() == Season::entityName()) {
        Show *show = static_cast<Season *>(object)->season_show();
        if (show && imageCount(writeContext(), show->objectID()) == 0)
            getShowImages(show->objectID(), language);
    }
}

// Returns the number of rows added, or -1 if the kind is unknown, the owner is gone or the save
// failed. Rows that the answer no longer lists stay in the store.
int QRVSidekickImageLists::storeImageList(const store::ObjectID &owner, const QJsonObject &answer)
{
    const OwnerKind kind = kindOf(owner.entityName());
    if (kind.relationship.isEmpty())
        return -1;
    int added = 0;
    int skipped = 0;
    bool ownerGone = false;
    store::StoreError error;
    const bool saved = writeContext()->saveAfter(
        [&] {
            added = 0;
            skipped = 0;
            store::ManagedObject *object = writeContext()->existingObjectWithID(owner);
            if (!object) {
                ownerGone = true;
                return false;
            }
            store::FetchRequest request(Image::entityName());
            request.predicate = store::Predicate::format(kind.relationship + QStringLiteral(" == %@"),
                                                         {QVariant::fromValue(owner)});
            QSet<QString> known;
            for (Image *image : writeContext()->fetch<Image>(request))
                known.insert(image->file_path());
            for (const auto &[list, type] : kind.lists) {
                const QJsonArray entries = answer.value(list).toArray();
                for (const QJsonValue &entry : entries) {
                    const QJsonObject e = entry.toObject();
                    std::optional<QString> path = tmdb::readImagePath(e.value(QStringLiteral("file_path")));
                    if (!path) {
                        ++skipped;
                        continue;
                    }
                    // The slash comes before the lookup, so that both spellings of a path count as
                    // one. With "/a.jpg" stored, posters "/a.jpg" and "b.jpg" and the backdrop
                    // "/b.jpg" add a single row: "/b.jpg" with the type Poster.
                    if (!path->startsWith(QLatin1Char('/')))
                        path->prepend(QLatin1Char('/'));
                    if (known.contains(*path))
                        continue;
                    known.insert(*path);
                    auto *image = writeContext()->insert<Image>();
                    image->setFile_path(*path);
                    image->setWidth(tmdb::readInteger(e.value(QStringLiteral("width")), 0, tmdb::maxCount));
                    image->setHeight(tmdb::readInteger(e.value(QStringLiteral("height")), 0, tmdb::maxCount));
                    image->setType(type);
                    hangImage(image, object);
                    ++added;
                }
            }
            return true;
        },
        &error);
    if (skipped > 0)
        qCInfo(lcSidekick).noquote() << kind.caller << "skipped" << skipped
                                     << "image entries without a usable file path";
    if (saved)
        return added;
    // Throws away the rows already inserted, which could otherwise go out with the context's next
    // save.
    writeContext()->rollback();
    if (ownerGone)
        qCInfo(lcSidekick).noquote() << kind.caller << "answer dropped:" << owner.toString()
                                     << "no longer exists";
    else
        qCWarning(lcSidekick).noquote() << "Saving data in Sidekick went wrong:" << error.description;
    return -1;
}

void QRVSidekickImageLists::finish(const store::ObjectID &owner, int added)
{
    // Counted in the store, so an owner with earlier images reports true even when this request
    // failed.
    const bool hasImages = imageCount(writeContext(), owner) > 0;
    {
        QMutexLocker lock(&m_state->mutex);
        // Freed before the signals go out, so a slot may ask for the same owner again.
        m_state->inFlight.remove(owner);
    }
    QPointer<QRVSidekickImageLists> self(this);
    dispatchMain([self, owner, added, hasImages] {
        if (!self)
            return;
        if (added > 0)
            emit self->imagesStored(owner, added);
        emit self->imageListFinished(owner, hasImages);
    });
}

bool QRVSidekickImageLists::reloadImages(const store::ObjectID &object)
{
    const bool movie = object.entityName() == Movie::entityName();
    if (!movie && object.entityName() != Person::entityName())
        return false;
    // Tested before the deletion is set going, so that offline the stored images stay.
    if (!QRVCommon::State::isConnected()) {
        showLostNetwork();
        return false;
    }
    if (isLoading(object))
        return false;
    perform([this, object, movie] {
        store::ManagedObject *owner = writeContext()->existingObjectWithID(object);
        if (!owner)
            return;
        QList<Image *> doomed;
        std::optional<qint64> personId;
        if (movie) {
            auto *m = static_cast<Movie *>(owner);
            doomed = m->movie_images();
            // An episode's reload also clears the images of its season and show. With both counts
            // at 0, answered() then fetches the season and, after it, the show.
            if (m->episode_number()) {
                if (Season *season = m->movie_season()) {
                    doomed += season->season_images();
                    if (Show *show = season->season_show())
                        doomed += show->show_images();
                }
            }
        } else {
            auto *person = static_cast<Person *>(owner);
            doomed = person->person_images();
            personId = person->id();
        }
        for (Image *image : std::as_const(doomed))
            writeContext()->deleteObject(image);
        store::StoreError error;
        if (!writeContext()->save(&error)) {
            qCWarning(lcSidekick).noquote() << "Saving data in Sidekick went wrong:" << error.description;
            // Undoes the deletions; the images stay and no request is made.
            writeContext()->rollback();
            return;
        }
        // Comes after the save, so the new answer is compared with a store that no longer holds
        // the old rows, and their paths are inserted anew.
        if (movie)
            getMovieImages(object);
        else if (personId)
            getPersonImages(object, *personId);
    });
    return true;
}
