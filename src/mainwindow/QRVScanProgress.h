#pragma once

#include "scanning/QRVScanDelegate.h"

#include <QObject>

class QRVStatusArea;

// A location scan as the window shows it: its progress and messages in the status area, the
// process-wide busy flag and the power inhibitor while it runs, the sound at its end.
class QRVScanProgress : public QObject, public QRVScanDelegate {
    Q_OBJECT
public:
    explicit QRVScanProgress(QRVStatusArea *status, QObject *parent = nullptr);

    // The inhibitor's cookie while a scan runs (0: none held).
    quint32 assertionID() const { return m_assertionID; }
    void releaseNoIdleSleepAssertion();

    // QRVScanDelegate
    void locationScanProgress(const QString &status) override;
    void locationScanProgressValue(double value) override;
    void locationScanProgressMaxValue(double value) override;
    void locationFileScanStarted() override;
    void locationFileScanCompleted(QRVScanEnd end) override;

signals:
    void scanStarted();
    // The busy flag is cleared; the progress still shows.
    void scanEnding();
    // The scan is over: the progress is hidden and the inhibitor released.
    void scanCompleted();

private:
    QRVStatusArea *m_status;
    quint32 m_assertionID = 0;
};
