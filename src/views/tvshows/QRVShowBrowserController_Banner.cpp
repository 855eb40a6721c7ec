// The banner above the episode browser.
#include "views/tvshows/QRVShowBrowserController.h"

void QRVShowBrowserController::updateBanner(store::ManagedObject *)
{
    setBannerVisible(false);
}
