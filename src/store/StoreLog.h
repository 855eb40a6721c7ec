#pragma once

#include <QLoggingCategory>

// The store engine's logging category ("cinetrove.store").
Q_DECLARE_LOGGING_CATEGORY(lcStore)
