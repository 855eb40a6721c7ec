/*
 * Turns the backup and restore commands into chains of callbacks: a sheet on the GUI thread, the
 * archive work through dispatchGlobal, then dispatchMain to report the result. A restore asks,
 * lets the user pick a file, stages it, stops the writers and calls replaceCatalog.
 * m_restoreRunning is set when staging starts and turns away a backup or a second restore. The
 * callbacks hold a QPointer because this object can end before they run; they test it on the main
 * thread before they use a member.
 */
#include "mainwindow/QRVBackupRestore.h"

#include "core/QRVCatalogStore.h"
#include "core/QRVCommonAlerts.h"
#include "core/QRVCommonState.h"
#include "mainwindow/QRVAppDelegate.h"
#include "mainwindow/QRVBackupArchive.h"
#include "mainwindow/QRVScanControl.h"
#include "mainwindow/QRVScanProgress.h"
#include "mainwindow/QRVStatusArea.h"
#include "mainwindow/QRVTraktCommands.h"
#include "mainwindow/QRVWindowServices.h"
#include "platform/AlertPresenter.h"
#include "platform/Dispatch.h"
#include "platform/FileDialogPresenter.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace {

// Both panels share this filter, so a restore offers the kind of file that a backup saves.
const QString BackupFilter = QStringLiteral("Cinetrove backups (*.ctrv)");

Alert failure(const QString &message, const QString &informative)
{
    Alert a = QRVCommon::Alerts::alertWithMessageText(message, QStringLiteral("OK"), QString(), QString(),
                                                      informative);
    a.style = Alert::Style::Critical;
    return a;
}

} // namespace

QRVBackupRestore::QRVBackupRestore(QRVWindowServices *window, QRVStatusArea *status, QRVScanControl *scan,
                                   QRVScanProgress *progress, QRVTraktCommands *trakt, QObject *parent)
    : QObject(parent), m_window(window), m_status(status), m_scan(scan), m_progress(progress), m_trakt(trakt)
{
}

QRVBackupRestore::~QRVBackupRestore()
{
    // Only set while the writers stop. Before that the staging callback removes the folder itself,
    // and after that replaceCatalog has it.
    if (!m_stagingRoot.isEmpty())
        QRVBackupArchive::discardStaging(m_stagingRoot);
}

void QRVBackupRestore::backupDatabase()
{
    if (m_restoreRunning)
        return; // the catalog is being replaced (the menu item is disabled meanwhile)
    if (m_window->refusedWithoutCatalog())
        return;
    if (QRVCommon::State::scanningIsBusy()) {
        Alert a = QRVCommon::Alerts::alertWithMessageText(
            QStringLiteral("File scan is busy"), QStringLiteral("OK"), QString(), QString(),
            QStringLiteral(
                "Wait with making a backup until the scan process is finished or cancel the file scan."));
        AlertPresenter::current()->runSheet(a, m_window->parentWindow(), {});
        return;
    }
    SavePanelOptions options;
    options.title = QStringLiteral("Backup database");
    options.prompt = QStringLiteral("Backup");
    options.message = QStringLiteral("Select a filename for your Cinetrove database backup");
    options.defaultName = QRVBackupArchive::defaultFileName(QDateTime::currentDateTime());
    options.nameFilters = {BackupFilter};
    QPointer<QRVBackupRestore> self(this);
    FileDialogPresenter::current()->runSaveSheet(
        options, m_window->parentWindow(), [self](const QString &path) {
            // An empty path means nothing was chosen, so nothing is written.
            if (!self || path.isEmpty())
                return;
            const QString target = QRVBackupArchive::withExtension(path);
            // The folder is looked up here and captured by value, so the worker needs nothing from
            // this object.
            const QString dataFolder = QRVCatalogStore::applicationFilesDirectory();
            // The snapshot and the zip run off the GUI thread; the store stays open meanwhile.
            dispatchGlobal([self, target, dataFolder] {
                QString error;
                const bool ok = QRVBackupArchive::writeBackup(dataFolder, target, &error);
                // The outcome is copied into the callback, since the worker's locals are gone by
                // the time it runs.
                dispatchMain([self, ok, error] {
                    if (!self)
                        return;
                    if (!ok)
                        AlertPresenter::current()->runSheet(
                            failure(QStringLiteral("The backup could not be made"), error),
                            self->m_window->parentWindow(), {});
                    // The hook runs on failure too, once the alert has been requested, so `ok`
                    // tells the two apart.
                    if (self->backupDidFinish)
                        self->backupDidFinish(ok);
                });
            });
        });
}

void QRVBackupRestore::restoreDatabase()
{
    // The flag is still false while the question and the file panel are open; stageRestore
    // therefore tests it again.
    if (m_restoreRunning)
        return;
    Alert question = QRVCommon::Alerts::alertWithMessageText(
        QStringLiteral("Restoring database from backup"), QStringLiteral("Select backup file"),
        QStringLiteral("Cancel"), QString(),
        QStringLiteral(
            "The database restore procedure is as follows:\n\n1. You'll be asked to select a backup "
            "file.\n2. The current database will be moved to the Trash.\n3. The database will "
            "be restored from the backup.\n4. The catalog will be reopened.\n\nClick on the help button "
            "for more info, especially when the backup is made on another computer.\n\nDo you want to "
            "proceed?"));
    question.iconName = QStringLiteral("backup");
    QPointer<QRVBackupRestore> self(this);
    question.help = [] {
        if (QRVAppDelegate *app = QRVAppDelegate::current())
            app->openBackupSupportPage();
    };
    AlertPresenter::current()->runSheet(question, m_window->parentWindow(), [self](int answer) {
        if (!self || answer != Alert::FirstButtonReturn)
            return;
        // The file panel is opened by a later call on the main thread, after this answer handler
        // has returned. The window can go in between, hence the second test of `self`.
        dispatchMain([self] {
            if (!self)
                return;
            OpenPanelOptions options;
            options.prompt = QStringLiteral("Restore");
            options.message = QStringLiteral("Select a Cinetrove backup file");
            options.canChooseFiles = true;
            options.canChooseDirectories = false;
            options.allowsMultipleSelection = false;
            options.canCreateDirectories = false;
            options.nameFilters = {BackupFilter};
            FileDialogPresenter::current()->runOpenSheet(options, self->m_window->parentWindow(),
                                                         [self](const QStringList &paths) {
                                                             // Anything but exactly one path ends the flow, with
                                                             // no flag set and no status text changed.
                                                             if (self && paths.size() == 1)
                                                                 self->stageRestore(paths.first());
                                                         });
        });
    });
}

void QRVBackupRestore::stageRestore(const QString &archive)
{
    // Another restore may have begun since restoreDatabase tested the flag, because a question and
    // a panel came in between.
    if (m_restoreRunning)
        return;
    m_restoreRunning = true;
    const QString dataFolder = QRVCatalogStore::applicationFilesDirectory();
    // Kept so that the line can be put back when the check ends or when the restore is dropped
    // later.
    const QString statusBefore = m_status->text();
    const QString name = QFileInfo(archive).fileName();
    m_status->setText(QStringLiteral("Checking backup “%1”…").arg(name));
    // Unpacking and checking run off the GUI thread; the current catalog stays open and untouched.
    QPointer<QRVBackupRestore> self(this);
    dispatchGlobal([self, archive, name, dataFolder, statusBefore] {
        QString stagingRoot, staged, error;
        const bool ok = QRVBackupArchive::stageRestore(archive, dataFolder, &stagingRoot, &staged, &error);
        dispatchMain([self, ok, stagingRoot, staged, error, name, statusBefore] {
            // The destructor could not remove this folder: m_stagingRoot is only set further down,
            // so the callback has to do it.
            if (!self) {
                QRVBackupArchive::discardStaging(stagingRoot);
                return;
            }
            self->m_status->setText(statusBefore);
            // Two cases end here: the archive was refused, with its own error text, or it passed
            // but no replaceCatalog is set. Only the second has a good staging folder to throw
            // away.
            if (!ok || !self->replaceCatalog) {
                // Cleared before the alert, so the user can try another file.
                self->m_restoreRunning = false;
                QRVBackupArchive::discardStaging(stagingRoot);
                AlertPresenter::current()->runSheet(
                    failure(QStringLiteral("The backup could not be restored"),
                            (ok ? QStringLiteral("The catalog cannot be replaced now.") : error) +
                                QStringLiteral("\n\nYour current catalog has not been changed.")),
                    self->m_window->parentWindow(), {});
                return;
            }
            // The writers of the current catalog stop first; the window stays usable meanwhile and
            // the restore counts as running.
            self->m_stagingRoot = stagingRoot;
            self->m_status->setText(self->restoreWaitText(name));
            // Run as a writer ends, it works the text out afresh: “the scan and the Trakt sync”
            // becomes “the Trakt sync” once the scan is done.
            const auto waiting = [self, name] {
                if (self)
                    self->m_status->setText(self->restoreWaitText(name));
            };
            self->stopBackgroundWork(
                [self, stagingRoot, staged, statusBefore] {
                    if (!self)
                        return; // the controller's end removed the staging folder
                    // From here the folder belongs to this callback and then to replaceCatalog.
                    // Were the member still set, the destructor would delete the folder while it
                    // is being put in place.
                    self->m_stagingRoot.clear();
                    // The stopped scan never reports its end: nothing is scanning any more.
                    const bool wasScanning = QRVCommon::State::scanningIsBusy();
                    QRVCommon::State::setScanningIsBusy(false);
                    if (!self->m_window->parentWindow()->isVisible()) {
                        // The window was closed meanwhile: no catalog is replaced behind the user's back.
                        QRVBackupArchive::discardStaging(stagingRoot);
                        self->m_restoreRunning = false;
                        self->m_status->setText(statusBefore);
                        // Since the scan itself stays silent, the progress display is told here
                        // that it was stopped. wasScanning had to be read before the flag was
                        // cleared.
                        if (wasScanning)
                            if (self->m_progress)
                                self->m_progress->locationFileScanCompleted(QRVScanEnd::Stopped);
                        return;
                    }
                    // The window goes with the catalog it shows: the application takes over from here.
                    const auto replace = self->replaceCatalog;
                    // Called through a local copy, because the call may destroy this object and
                    // with it the member function object that would be running. m_restoreRunning
                    // stays true on this path, so this object takes no further backup or restore.
                    replace(stagingRoot, staged);
                },
                waiting);
        });
    });
}

QString QRVBackupRestore::restoreWaitText(const QString &name) const
{
    // The queue's own count decides when there is a scan control; the shared busy flag stands in
    // only without one.
    const bool scanning = m_scan ? m_scan->operationCount() > 0 : QRVCommon::State::scanningIsBusy();
    const bool syncing = m_trakt && m_trakt->isSyncing();
    if (!scanning && !syncing)
        return QStringLiteral("Restoring backup “%1”…").arg(name);
    // The last choice needs no test of its own: with neither writer running the function has
    // already returned.
    const QString writers = scanning && syncing ? QStringLiteral("the scan and the Trakt sync")
                            : scanning          ? QStringLiteral("the scan")
                                                : QStringLiteral("the Trakt sync");
    // Both values go into one arg() call, which replaces them in a single pass. A file name that
    // contains “%2” is therefore shown as it is.
    return QStringLiteral("Stopping %1 to restore “%2”…").arg(writers, name);
}

// Asks both writers to stop and counts their reports. The first takes the count from 2 to 1 and
// calls `reported`; the second takes it to 0 and calls `stopped`, or starts a new round with a new
// count if a writer runs again. If this object ends first, neither callback is called.
void QRVBackupRestore::stopBackgroundWork(std::function<void()> stopped, std::function<void()> reported)
{
    if (m_progress)
        m_progress->releaseNoIdleSleepAssertion();
    QPointer<QRVBackupRestore> self(this);
    // Each of the two reports once; the last report goes on.
    auto left = std::make_shared<int>(2);
    // Each writer gets its own copy of this lambda, so the count is shared through a pointer. It
    // is a plain int, which requires both reports to arrive on the same thread.
    auto ended = [self, left, stopped, reported] {
        if (!self)
            return;
        if (--*left > 0) {
            if (reported)
                reported();
            return;
        }
        // A scan or sync started while the others stopped is stopped in turn.
        if ((self->m_scan && self->m_scan->operationCount() > 0) ||
            (self->m_trakt && self->m_trakt->isSyncing())) {
            // The new round is started before `reported` runs, so the status text names the
            // writers now being stopped.
            self->stopBackgroundWork(stopped, reported);
            if (reported)
                reported();
        } else {
            stopped();
        }
    };
    // A missing writer still has to report, or the count would never reach 0. Its report is posted
    // rather than called, so `stopped` does not run inside this function.
    if (m_scan)
        m_scan->stopForReplacement(ended);
    else
        dispatchMain(ended);
    if (m_trakt)
        m_trakt->cancelSync(ended);
    else
        dispatchMain(ended);
}
