/*
 * Defines the logging category that the desktop code declares through the header.
 */
#include "desktop/DesktopLog.h"

Q_LOGGING_CATEGORY(lcDesktop, "cinetrove.desktop")
