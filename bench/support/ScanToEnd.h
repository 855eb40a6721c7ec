#pragma once

// Runs one location scan to its end for the benchmarks: the GUI thread keeps serving events, as
// the application's would, while the scan's threads work.

#include "scanning/MediaReader.h"
#include "scanning/QRVScan.h"
#include "scanning/QRVScanDelegate.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>

namespace bench {

// Milliseconds from adding the folder as a location to the scan's end; negative when it did not
// end within timeoutMs (ten minutes unless given).
inline double scanToEnd(store::Context *mainContext, const QString &folder, int timeoutMs = 600000)
{
    struct DoneDelegate : QRVScanDelegate {
        bool done = false;
        void locationScanProgress(const QString &) override {}
        void locationScanProgressValue(double) override {}
        void locationScanProgressMaxValue(double) override {}
        void locationFileScanStarted() override {}
        void locationFileScanCompleted(QRVScanEnd) override { done = true; }
    };
    MediaReader::setProgramPath(QStringLiteral(CINETROVE_MEDIAREADER_BUILD_PATH));
    QRVScan scan(mainContext);
    scan.setProgressInterval(10);
    DoneDelegate delegate;
    scan.setDelegate(&delegate);
    QElapsedTimer timer;
    timer.start();
    scan.addLocationWithURL(folder);
    QDeadlineTimer deadline(timeoutMs);
    while (!delegate.done && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return delegate.done ? timer.nsecsElapsed() / 1e6 : -1.0;
}

} // namespace bench
