#pragma once

#include <QLoggingCategory>

// The TMDb library's logging category ("cinetrove.tmdb").
Q_DECLARE_LOGGING_CATEGORY(lcTMDb)
