#pragma once

#include <QLoggingCategory>

// The one logging category of the Trakt synchronisation ("cinetrove.trakt").
Q_DECLARE_LOGGING_CATEGORY(lcTrakt)
