#pragma once

#include <QLoggingCategory>

// The log category of the Cast, Crew and Studios views.
Q_DECLARE_LOGGING_CATEGORY(lcPeople)
