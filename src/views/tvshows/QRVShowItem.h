#pragma once

#include "views/movies/QRVMovieItem.h"

// One episode of the episode browser. Its picture follows the process-wide thumbnail type: the
// episode's still (0), its season's poster (1) or its show's poster (any other value), each
// falling back to the season's and then the show's poster. Thumbnails live in the TV thumbnail
// folder and download through the TV Shows view's queue.
class QRVShowItem : public QRVMovieItem {
public:
    QRVShowItem(Movie *episode, QRVPosterQueue *queue);

    void refreshImage() override;

    // The TMDb image path an episode shows for a thumbnail type (null: none).
    static QString imageForType(const Movie *episode, int type);
};
