#pragma once

#include <QLoggingCategory>

// The sheets' logging category ("cinetrove.views.sheets").
Q_DECLARE_LOGGING_CATEGORY(lcSheets)
