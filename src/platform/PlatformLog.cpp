/*
 * Defines the logging category that the platform sources write to.
 */
#include "platform/PlatformLog.h"

Q_LOGGING_CATEGORY(lcPlatform, "cinetrove.platform")
