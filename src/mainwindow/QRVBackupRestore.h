#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QRVScanControl;
class QRVScanProgress;
class QRVStatusArea;
class QRVTraktCommands;
class QRVWindowServices;

// Backup and restore of the catalog from the File menu. A backup writes the archive off the GUI
// thread. A restore unpacks and checks the archive off the GUI thread, stops the catalog's writers
// (the scan queue, a Trakt sync) without waiting, then hands the staged folder to replaceCatalog.
class QRVBackupRestore : public QObject {
    Q_OBJECT
public:
    // `scan`, `progress` and `trakt` may be null.
    QRVBackupRestore(QRVWindowServices *window, QRVStatusArea *status, QRVScanControl *scan,
                     QRVScanProgress *progress, QRVTraktCommands *trakt, QObject *parent = nullptr);
    // A restore that has not landed drops its staged folder.
    ~QRVBackupRestore() override;

    void backupDatabase();
    void restoreDatabase();
    bool restoreRunning() const { return m_restoreRunning; }
    // Stops what writes the catalog, the scan queue and a Trakt sync, without waiting: `stopped`
    // runs later on the main thread, once both have ended (and nothing started again meanwhile);
    // `reported`, when given, after each of them that ends before the other.
    void stopBackgroundWork(std::function<void()> stopped, std::function<void()> reported = {});

    // Set by the application: puts the staged data folder in place of the current one (the window
    // goes with the catalog it shows).
    std::function<void(const QString &stagingRoot, const QString &staged)> replaceCatalog;
    // Runs after each backup (tests).
    std::function<void(bool ok)> backupDidFinish;

private:
    void stageRestore(const QString &archive);
    // The status line while a restore of `name` waits for the writers that still run.
    QString restoreWaitText(const QString &name) const;

    QRVWindowServices *m_window;
    QRVStatusArea *m_status;
    QRVScanControl *m_scan;
    QRVScanProgress *m_progress;
    QRVTraktCommands *m_trakt;
    bool m_restoreRunning = false;
    QString m_stagingRoot; // a restore's unpacked backup while the writers stop; removed if it never lands
};
