// The banner above the episode browser.
#include "views/tvshows/QRVShowBrowserController.h"

#include "views/tvshows/QRVShowBanner.h"

void QRVShowBrowserController::updateBanner(store::ManagedObject *showOrSeason)
{
    // The cast yields null for a missing banner or one of another class; the banner is then
    // hidden.
    if (auto *banner = qobject_cast<QRVShowBanner *>(m_banner))
        banner->updateBanner(showOrSeason);
    else
        setBannerVisible(false);
}
