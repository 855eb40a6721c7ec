#pragma once

#include <QPointer>

class QRVRefreshDataViewController;
class QRVScan;
class QWidget;

// Opens the catalog refresh sheet for a scan controller: the sheet is made once and kept (so its
// check boxes keep their states), shown with the current metadata languages, and Start queues the
// refresh on the scan's queue. While the scan queue works the scan's still-running alert shows
// instead. Main thread only.
class CatalogRefreshOpener {
public:
    explicit CatalogRefreshOpener(QRVScan *scan);
    ~CatalogRefreshOpener();
    CatalogRefreshOpener(const CatalogRefreshOpener &) = delete;
    CatalogRefreshOpener &operator=(const CatalogRefreshOpener &) = delete;

    // Shows the refresh sheet on parentWindow, which also becomes the scan's window for alerts.
    void refreshCatalog(QWidget *parentWindow);
    // The sheet once shown; nullptr before.
    QRVRefreshDataViewController *refreshWindowsController() const;

private:
    QRVScan *m_scan;
    QPointer<QRVRefreshDataViewController> m_sheet;
};
