#pragma once

#include <QLoggingCategory>

// The application core's logging category ("cinetrove.core").
Q_DECLARE_LOGGING_CATEGORY(lcCore)
