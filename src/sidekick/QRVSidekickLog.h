#pragma once

#include <QLoggingCategory>

// The logging category of the Sidekick window.
Q_DECLARE_LOGGING_CATEGORY(lcSidekick)
