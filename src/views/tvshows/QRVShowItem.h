#pragma once

#include "views/movies/QRVMovieItem.h"

// One episode of the episode browser. Its picture follows the process-wide thumbnail type: the
// episode's still (0), its season's poster (1) or its show's poster (any other value), each
// falling back to the season's and then the show's poster. Thumbnails live in the TV thumbnail
// folder and download through the TV Shows view's queue.
class QRVShowItem : public QRVMovieItem {
public:
    QRVShowItem(Movie *episode, QRVPosterQueue *queue);
    // The episode of `id` in `context`, of the season `season` (null: none), taken from the context
    // when first read.
    QRVShowItem(const store::ObjectID &id, store::Context *context, QRVPosterQueue *queue,
                const store::ObjectID &season);

    // The episode's season as the list was read (null: none).
    const store::ObjectID &seasonID() const { return m_seasonID; }

    void refreshImage() override;

    // The TMDb image path an episode shows for a thumbnail type (null: none).
    static QString imageForType(const Movie *episode, int type);

private:
    store::ObjectID m_seasonID;
};
