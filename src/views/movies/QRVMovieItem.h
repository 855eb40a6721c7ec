#pragma once

#include "store/ObjectID.h"

#include <QString>

class Movie;
class QRVPosterQueue;
namespace store {
class Context;
}

// One title of the poster browser: its row, the thumbnail file and the identity the browser keys
// its cached image by. Lives from one fetch to the next. Main thread only.
class QRVMovieItem {
public:
    // `queue` may be null: such an item never queues downloads.
    QRVMovieItem(Movie *movie, QRVPosterQueue *queue);
    // The title of `id` in `context`, taken from the context at the first read of the title or its
    // picture: an item made for every row of a list reads nothing of its title until it is shown.
    QRVMovieItem(const store::ObjectID &id, store::Context *context, QRVPosterQueue *queue);
    virtual ~QRVMovieItem();

    Movie *movie() const;
    void setMovie(Movie *movie) { m_movie = movie; }
    const store::ObjectID &objectID() const { return m_objectID; }

    // The title may have changed: its picture is computed again at its next read, and an item made
    // from an id takes its title from the context again.
    void contentChanged();
    // Recomputes image, imagePath, imageVersion and imageId.
    virtual void refreshImage();
    // The thumbnail file when it is in the cache, else a null string; a missing file queues its
    // download (once per image at a time). No poster: null and nothing queued.
    virtual QString imageRepresentation();

    QString image() const { return ensureImage().m_image; }
    QString imagePath() const { return ensureImage().m_imagePath; }
    QString imageUID() const { return ensureImage().m_imageId; }
    int imageVersion() const { return ensureImage().m_imageVersion; }
    QString imageTitle() const;
    QString imageSubtitle() const;

    // The rating line: empty below 1 (or nil); "7.3" when numeric; else ten symbols, the rating
    // rounded up in stars.
    static QString subtitleForRating(const double *rating, bool numeric);

protected:
    // For a subclass that computes its picture itself: refreshImage() is not run here.
    QRVMovieItem(Movie *movie, QRVPosterQueue *queue, bool refresh);
    // Runs refreshImage() first when the picture is out of date; every reader of it goes through here.
    const QRVMovieItem &ensureImage() const;

    mutable Movie *m_movie;
    store::Context *m_context = nullptr; // where the title of m_objectID is taken from, when it is not given
    QRVPosterQueue *m_queue;
    store::ObjectID m_objectID;
    QString m_image;
    QString m_imagePath;
    QString m_imageId;
    int m_imageVersion = 0;
    // The picture is computed at its first read (a subclass whose picture is costly sets this).
    mutable bool m_imageStale = false;
    // The kind of download a missing thumbnail queues (QRVMoviePosterOperation's type).
    int m_downloadType = 0;
};
