/*
 * Defines the logging category under which the inspector's sections write their messages.
 */
#include "views/inspector/QRVInspectorLog.h"

Q_LOGGING_CATEGORY(lcInspector, "cinetrove.views.inspector")
