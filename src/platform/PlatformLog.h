#pragma once

#include <QLoggingCategory>

// The platform layer's one logging category.
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
