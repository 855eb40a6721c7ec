/*
 * Defines the single lcTMDb category that the header only declares.
 */
#include "tmdb/TMDbLog.h"

Q_LOGGING_CATEGORY(lcTMDb, "cinetrove.tmdb")
