/*
 * Defines the logging category that the header declares, once for the whole program.
 */
#include "store/StoreLog.h"

Q_LOGGING_CATEGORY(lcStore, "cinetrove.store")
