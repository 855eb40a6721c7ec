#pragma once

// A scan over a fresh catalog: a TestCatalog in the test's home, the scan controller over its main
// context, and a delegate that records what the scan says. Closing ends the scan and lets go of
// the contexts the scan handed to the main thread for deletion before the catalog closes, so
// that no background context outlives its store.

#include "scanning/QRVScanDelegate.h"
#include "tests/support/catalog/CatalogBuilder.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class QRVScan;

namespace testsupport {

// Keeps everything a scan tells its delegate, in order.
class ScanRecorder : public QRVScanDelegate {
public:
    QStringList events;     // "status:<line>", "value:<v>", "max:<v>", "started", "completed"
    QStringList statuses;   // the status lines alone
    int started = 0;        // runs queued
    int completed = 0;      // runs ended
    QList<QRVScanEnd> ends; // how each run ended
    double maximum = 0;     // the last progress maximum
    double value = 0;       // the last progress value

    void locationScanProgress(const QString &status) override;
    void locationScanProgressValue(double value) override;
    void locationScanProgressMaxValue(double value) override;
    void locationFileScanStarted() override;
    void locationFileScanCompleted(QRVScanEnd end) override;
};

class CatalogScan {
public:
    // `progressIntervalMs`: how often the scan reports progress while it works.
    explicit CatalogScan(int progressIntervalMs = 20);
    ~CatalogScan();
    CatalogScan(const CatalogScan &) = delete;
    CatalogScan &operator=(const CatalogScan &) = delete;

    // Closes what is open, then opens the store at `path` (made when missing) with a new scan over
    // its main context and a new recorder; false, with error() saying why, when the store cannot
    // be added.
    bool open(const QString &path);
    // Cancels the scan, waits for its queue to empty and deletes it; the catalog stays open.
    void endScan();
    // Ends the scan, delivers what it posted to the main thread (the deletes of its contexts
    // included), then closes the catalog.
    void close();
    // Waits, for real, until the scan has ended `count` runs in all; false when `timeoutMs` passed
    // first.
    bool waitForEnds(int count, int timeoutMs = 120000);

    TestCatalog &catalog() { return m_catalog; }
    store::Context *context() const { return m_catalog.context(); }
    QRVScan *scan() const { return m_scan.get(); }
    ScanRecorder &delegate() { return m_delegate; }
    QString error() const { return m_catalog.error(); }

private:
    const int m_progressIntervalMs;
    TestCatalog m_catalog;
    std::unique_ptr<QRVScan> m_scan;
    ScanRecorder m_delegate;
};

} // namespace testsupport
