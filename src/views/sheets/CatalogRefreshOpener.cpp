/*
 * Runs the refresh sheet for a scan controller. A request made while the scan still has operations
 * gets that scan's alert and nothing more. Otherwise the kept sheet is set up afresh and shown,
 * and the choices made in it go to startRefresh() once it ends with code 1.
 */
#include "views/sheets/CatalogRefreshOpener.h"

#include "platform/UserDefaults.h"
#include "scanning/QRVScan.h"
#include "tmdb/QRVCommonTMDb.h"
#include "views/sheets/QRVRefreshDataViewController.h"

#include <QCheckBox>

CatalogRefreshOpener::CatalogRefreshOpener(QRVScan *scan) : m_scan(scan) {}

CatalogRefreshOpener::~CatalogRefreshOpener()
{
    // A parent widget deletes its child sheet itself, so only a sheet without a parent is deleted
    // here.
    if (m_sheet && !m_sheet->parent())
        delete m_sheet.data();
}

void CatalogRefreshOpener::refreshCatalog(QWidget *parentWindow)
{
    m_scan->setParentWindow(parentWindow);
    if (m_scan->operationCount() > 0) {
        m_scan->showScanOperationIsStillRunningErrorAlert();
        return;
    }
    // The QPointer turns null when a parent destroys the sheet, and the next call then makes a new
    // one.
    if (!m_sheet)
        m_sheet = new QRVRefreshDataViewController(parentWindow);
    QRVRefreshDataViewController *sheet = m_sheet;
    sheet->setManagedObjectContext(m_scan->managedObjectContext());
    sheet->setParentWindow(parentWindow);
    sheet->setPrimaryLanguage(QRVCommon::TMDb::getPrimaryLanguage());
    sheet->setSecondaryLanguage(
        UserDefaults::standard()->boolForKey(QStringLiteral("metadataUseSecondaryLanguage"))
            ? QRVCommon::TMDb::getSecondaryLanguage()
            : QString());
    QPointer<QRVScan> scan(m_scan);
    QPointer<QRVRefreshDataViewController> guard(sheet);
    // The sheet ends later, when the scan or the sheet may be gone, so both are held by QPointer.
    sheet->beginSheet([scan, guard](int code) {
        if (!scan || !guard || code != 1)
            return;
        const int action = guard->selectedAction();
        scan->startRefresh(guard->updateMovies()->isChecked(), guard->updateShows()->isChecked(),
                           guard->updateGenres()->isChecked() && guard->updateGenres()->isEnabled(),
                           action == QRVRefreshActionOverwriteAll,
                           action == QRVRefreshActionUpdateMissingSecondary
                               ? QRVCommon::TMDb::getSecondaryLanguage()
                               : QRVCommon::TMDb::getPrimaryLanguage());
    });
}

QRVRefreshDataViewController *CatalogRefreshOpener::refreshWindowsController() const
{
    return m_sheet;
}
