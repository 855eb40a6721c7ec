#pragma once

#include <QLoggingCategory>

// The desktop library's logging category ("cinetrove.desktop").
Q_DECLARE_LOGGING_CATEGORY(lcDesktop)
