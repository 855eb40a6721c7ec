/*
 * Defines the logging category under which the inspector's messages are filtered.
 */
#include "views/controls/QRVInspectorLog.h"

Q_LOGGING_CATEGORY(lcInspector, "cinetrove.views.inspector")
