#pragma once

// The QRVCommon toolbox of the application core, one header per topic. Include the topic's header;
// this one gathers them for code that uses several. The TMDb family adds to the namespace in
// tmdb/QRVCommonTMDb.h, the deletes in scanning/QRVCommonDelete.h, and the widget parts live in
// desktop (QRVTableColumns.h, QRVLinkButtons.h, QRVSheetParent.h).

#include "core/QRVCommonAlerts.h"
#include "core/QRVCommonFiles.h"
#include "core/QRVCommonImages.h"
#include "core/QRVCommonLinks.h"
#include "core/QRVCommonState.h"
