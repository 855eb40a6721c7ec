/*
 * Gives the declared category its single definition and its filter name.
 */
#include "views/controls/QRVControlsLog.h"

Q_LOGGING_CATEGORY(lcControls, "cinetrove.views.controls")
