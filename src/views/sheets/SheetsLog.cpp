/*
 * Defines the one category object behind lcSheets, which the header only declares.
 */
#include "views/sheets/SheetsLog.h"

Q_LOGGING_CATEGORY(lcSheets, "cinetrove.views.sheets")
