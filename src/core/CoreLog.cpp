/*
 * Holds the single definition behind the header's declaration; a second would break linking.
 */
#include "core/CoreLog.h"

Q_LOGGING_CATEGORY(lcCore, "cinetrove.core")
