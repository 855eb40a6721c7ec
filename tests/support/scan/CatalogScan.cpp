/*
 * Runs a scan over a catalog for a test and writes down each call the scan makes to its delegate.
 * open() sets a new controller on the catalog's main context and points it at the recorder member;
 * waitForEnds() then turns the event loop until enough runs have ended. close() keeps a fixed
 * order: the scan, then the events it posted, then the catalog.
 */
#include "CatalogScan.h"

#include "scanning/QRVScan.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QTest>

namespace testsupport {

void ScanRecorder::locationScanProgress(const QString &status)
{
    events << QStringLiteral("status:") + status;
    statuses << status;
}

void ScanRecorder::locationScanProgressValue(double v)
{
    events << QStringLiteral("value:%1").arg(v);
    value = v;
}

void ScanRecorder::locationScanProgressMaxValue(double v)
{
    events << QStringLiteral("max:%1").arg(v);
    maximum = v;
}

void ScanRecorder::locationFileScanStarted()
{
    events << QStringLiteral("started");
    ++started;
}

void ScanRecorder::locationFileScanCompleted(QRVScanEnd end)
{
    events << QStringLiteral("completed");
    ends << end;
    ++completed;
}

CatalogScan::CatalogScan(int progressIntervalMs) : m_progressIntervalMs(progressIntervalMs) {}

CatalogScan::~CatalogScan()
{
    close();
}

bool CatalogScan::open(const QString &path)
{
    close();
    if (!m_catalog.open(path))
        return false;
    // Assigned in place, so the recorder keeps its address while its counts and lists start empty.
    m_delegate = ScanRecorder();
    m_scan = std::make_unique<QRVScan>(m_catalog.context());
    m_scan->setProgressInterval(m_progressIntervalMs);
    m_scan->setDelegate(&m_delegate);
    return true;
}

void CatalogScan::endScan()
{
    if (!m_scan)
        return;
    // The wait comes before the delete, so no queued work outlives its controller.
    m_scan->cancelAndWaitUntilFinished();
    m_scan.reset();
}

void CatalogScan::close()
{
    endScan();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // A delete posted outside any event loop waits for one unless asked for by its type.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_catalog.close();
}

bool CatalogScan::waitForEnds(int count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The recorder is filled while qWait() runs the event loop; a count already reached returns at
    // once.
    while (m_delegate.completed < count && !deadline.hasExpired())
        QTest::qWait(20);
    return m_delegate.completed >= count;
}

} // namespace testsupport
