/*
 * Puts the scan engine and the catalog refresh sheet behind the one interface the main window
 * calls. Calls pass straight through to the scan object, except the catalog refresh, which goes to
 * the sheet opener working on that same scan object.
 */
#include "mainwindow/QRVScanControl.h"

#include "scanning/QRVScan.h"
#include "views/sheets/CatalogRefreshOpener.h"

#include <QWidget>

namespace {

// The application's scan controller as the main window uses it, with the window's catalog refresh
// sheet.
class ScanAdapter : public QRVScanControl {
public:
    explicit ScanAdapter(store::Context *mainContext) : m_scan(mainContext), m_refresh(&m_scan) {}
    void setDelegate(QRVScanDelegate *delegate) override { m_scan.setDelegate(delegate); }
    void addLocation(QWidget *parentWindow) override { m_scan.addLocation(parentWindow); }
    void refreshLocation(store::ManagedObject *location, QWidget *parentWindow) override
    {
        m_scan.refreshLocation(location, parentWindow);
    }
    void restoreLocation(store::ManagedObject *location, QWidget *parentWindow) override
    {
        m_scan.restoreLocation(location, parentWindow);
    }
    void refreshCatalog(QWidget *parentWindow) override { m_refresh.refreshCatalog(parentWindow); }
    bool offersCatalogRefresh() const override { return true; }
    void cancelFileScan() override { m_scan.cancelFileScan(); }
    long operationCount() const override { return m_scan.operationCount(); }
    void cancelAndWaitUntilFinished() override { m_scan.cancelAndWaitUntilFinished(); }
    void stopForReplacement(std::function<void()> stopped) override
    {
        m_scan.stopForReplacement(std::move(stopped));
    }

private:
    // Must stay declared before m_refresh, which is constructed with its address; members are
    // destroyed in reverse order, so the scan also outlives the opener.
    QRVScan m_scan;
    CatalogRefreshOpener m_refresh; // the window's refresh sheet
};

} // namespace

QRVScanControl *makeDefaultScanControl(store::Context *mainContext)
{
    // The caller owns the result: it has no parent and no pointer to it is kept here.
    return new ScanAdapter(mainContext);
}
