/*
 * Turns scan callbacks into status area updates, a busy flag, signals and a hold on idle sleep. A
 * start takes the hold and completion gives it back, whatever the outcome; m_assertionID carries
 * it between the two.
 */
#include "mainwindow/QRVScanProgress.h"

#include "core/QRVCommonState.h"
#include "desktop/SystemSound.h"
#include "mainwindow/QRVMainWindowLog.h"
#include "mainwindow/QRVStatusArea.h"
#include "platform/PowerAssertion.h"
#include "platform/UserDefaults.h"

QRVScanProgress::QRVScanProgress(QRVStatusArea *status, QObject *parent) : QObject(parent), m_status(status)
{
}

void QRVScanProgress::releaseNoIdleSleepAssertion()
{
    // Zero means nothing is held, so a repeated call, or one after a failed create, does nothing.
    if (m_assertionID == 0)
        return;
    PowerAssertion::current()->release(m_assertionID);
    m_assertionID = 0;
    qCInfo(lcMainWindow, "Sleeping prevention disabled");
}

void QRVScanProgress::locationScanProgress(const QString &status)
{
    m_status->setText(status);
}

void QRVScanProgress::locationScanProgressValue(double value)
{
    m_status->setProgressValue(value);
}

void QRVScanProgress::locationScanProgressMaxValue(double value)
{
    m_status->setProgressMaximum(value);
}

void QRVScanProgress::locationFileScanStarted()
{
    emit scanStarted();
    m_status->showProgress();
    QRVCommon::State::setScanningIsBusy(true);
    // A second start before completion keeps the existing hold, since overwriting its ID would
    // leave it unreleased. After a failed create the ID is still 0, so the next start tries again.
    if (m_assertionID == 0) {
        m_assertionID = PowerAssertion::current()->create(QStringLiteral("NoIdleSleepAssertion"),
                                                          QStringLiteral("Cinetrove is busy with indexing"));
        if (m_assertionID != 0)
            qCInfo(lcMainWindow, "Sleeping prevention enabled");
        else
            qCWarning(lcMainWindow, "Unsuccessful assertion for sleeping prevention");
    }
}

void QRVScanProgress::locationFileScanCompleted(QRVScanEnd end)
{
    QRVCommon::State::setScanningIsBusy(false);
    // Directly connected slots already see the busy flag cleared, but the progress display is
    // still up and sleep still held.
    emit scanEnding();
    m_status->hideProgress();
    releaseNoIdleSleepAssertion();
    // The sound says that the work is done: never after a cancel or a failure.
    if (end == QRVScanEnd::Completed &&
        UserDefaults::standard()->boolForKey(QStringLiteral("playSoundAfterScan")))
        SystemSound::playComplete();
    emit scanCompleted();
}
