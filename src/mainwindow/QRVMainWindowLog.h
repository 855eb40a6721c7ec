#pragma once

#include <QLoggingCategory>

// The main window library's one logging category, "cinetrove.mainwindow".
Q_DECLARE_LOGGING_CATEGORY(lcMainWindow)
