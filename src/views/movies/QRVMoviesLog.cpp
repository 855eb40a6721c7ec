/*
 * Defines the lcMovies category once; every user shares this object.
 */
#include "views/movies/QRVMoviesLog.h"

Q_LOGGING_CATEGORY(lcMovies, "cinetrove.views.movies")
