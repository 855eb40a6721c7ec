/*
 * Defines the logging category that the Sidekick's sources share for warnings.
 */
#include "sidekick/QRVSidekickLog.h"

Q_LOGGING_CATEGORY(lcSidekick, "cinetrove.sidekick")
