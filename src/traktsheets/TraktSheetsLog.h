#pragma once

#include <QLoggingCategory>

// The Trakt sheets' logging category ("cinetrove.traktsheets").
Q_DECLARE_LOGGING_CATEGORY(lcTraktSheets)
