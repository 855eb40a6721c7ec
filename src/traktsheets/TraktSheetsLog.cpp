/*
 * Defines the single logging category that the sheets' code writes to.
 */
#include "traktsheets/TraktSheetsLog.h"

Q_LOGGING_CATEGORY(lcTraktSheets, "cinetrove.traktsheets")
