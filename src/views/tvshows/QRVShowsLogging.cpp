/*
 * Defines the lcShows category that the show code logs to.
 */
#include "views/tvshows/QRVShowsLogging.h"

Q_LOGGING_CATEGORY(lcShows, "cinetrove.views.tvshows")
