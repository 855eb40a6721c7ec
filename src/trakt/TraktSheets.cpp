/*
 * Holds the interface's virtual destructor, so implementations can be deleted through it.
 */
#include "trakt/TraktSheets.h"

TraktSheets::~TraktSheets() = default;
