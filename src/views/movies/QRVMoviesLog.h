#pragma once

#include <QLoggingCategory>

// The Movies view's logging category ("cinetrove.views.movies").
Q_DECLARE_LOGGING_CATEGORY(lcMovies)
