#pragma once

#include <QLoggingCategory>

// The media readers' logging category ("cinetrove.mediaread"), written by the media reader helper.
Q_DECLARE_LOGGING_CATEGORY(lcMediaRead)
