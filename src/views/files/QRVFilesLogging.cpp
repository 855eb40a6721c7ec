/*
 * Defines the logging category under which the Files view writes its messages.
 */
#include "views/files/QRVFilesLogging.h"

Q_LOGGING_CATEGORY(lcFiles, "cinetrove.views.files")
