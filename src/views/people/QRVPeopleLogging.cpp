/*
 * Defines the log category that these views write their warnings to.
 */
#include "views/people/QRVPeopleLogging.h"

Q_LOGGING_CATEGORY(lcPeople, "cinetrove.views.people")
