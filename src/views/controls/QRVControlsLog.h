#pragma once

#include <QLoggingCategory>

// The logging category of the inspector sections and shared controls.
Q_DECLARE_LOGGING_CATEGORY(lcControls)
