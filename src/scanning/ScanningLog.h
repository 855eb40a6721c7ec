#pragma once

#include <QLoggingCategory>

// The scanning library's logging category ("cinetrove.scanning").
Q_DECLARE_LOGGING_CATEGORY(lcScanning)
