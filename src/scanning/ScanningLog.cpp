/*
 * Defines the category that lets the scanning messages be filtered together.
 */
#include "scanning/ScanningLog.h"

Q_LOGGING_CATEGORY(lcScanning, "cinetrove.scanning")
