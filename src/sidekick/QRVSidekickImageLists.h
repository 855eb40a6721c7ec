#pragma once

#include "sidekick/QRVSidekickWriter.h"
#include "store/ObjectID.h"

#include <QObject>

#include <memory>

class QJsonObject;

// The TMDb image lists of a title, an episode, a season, a show or a person, stored as Image rows.
//
// Every list is asked for at most once at a time per object, and an image is stored at most once
// per object (the owner and the file path are one key): a second request while one is in flight
// is refused, and a row whose owner already has that file path is not made again. An entry without
// a usable file path is skipped. Each answer is written in one transaction of the service's own
// private-queue context on the store coordinator, committed at once (the did-save merge brings it
// to the main context), and dropped when its owner row is gone by then. After an episode's list, its season's
// list follows when the season has no images, and after a season's, its show's when the show has none.
//
// Requests and storing run on the write context's thread; the signals arrive on the GUI thread,
// after the save has been merged into the view context (when one is set). They name the object
// whose list it was: a receiver shows nothing of an answer for an object it no longer shows.
class QRVSidekickImageLists : public QRVSidekickWriter {
    Q_OBJECT
public:
    enum ImageType { Poster = 0, Backdrop = 1, Still = 2 }; // a person's profile is a Still

    explicit QRVSidekickImageLists(store::Coordinator *coordinator, QObject *parent = nullptr);
    ~QRVSidekickImageLists() override;

    // Each answers whether a request was started (false: offline, or one is in flight). Any thread.
    // A Movie row: a title's list, or an episode's (with the season and show lists after it).
    bool getMovieImages(const store::ObjectID &movie);
    bool getSeasonImages(const store::ObjectID &season, const QString &language);
    bool getShowImages(const store::ObjectID &show, const QString &language);
    bool getPersonImages(const store::ObjectID &person, qint64 personId);

    // Deletes the images of a title (and fetches them again), of an episode together with its
    // season's and show's (all three fetched again), or of a person (fetched again when the person
    // has a TMDb id). Refused (false) while a list of that object is loading, or offline.
    bool reloadImages(const store::ObjectID &object);

    // Whether a list of the object is being asked for. Any thread.
    bool isLoading(const store::ObjectID &owner) const;

    // Stores one image-list answer for the owner on the write context's thread (what a request's
    // answer goes through): the lists named by the owner's kind, in order. Answers the number of rows
    // made, or -1 when nothing could be written (owner gone, failed save, logged).
    int storeImageList(const store::ObjectID &owner, const QJsonObject &answer);

signals:
    // Rows were stored for the owner (Movie, Season, Show or Person).
    void imagesStored(const store::ObjectID &owner, int added);
    // The owner's request is over (answered, failed or dropped); hasImages: it has images now.
    void imageListFinished(const store::ObjectID &owner, bool hasImages);

private:
    struct State;
    bool begin(const store::ObjectID &owner);
    void request(const store::ObjectID &owner, const QString &language, qint64 personId);
    void answered(const store::ObjectID &owner, const QString &language, const QByteArray &body);
    void finish(const store::ObjectID &owner, int added);

    std::shared_ptr<State> m_state;
};
