/*
 * Defines the logging category through which the media readers' messages can be filtered.
 */
#include "mediaread/MediaReadLog.h"

Q_LOGGING_CATEGORY(lcMediaRead, "cinetrove.mediaread")
