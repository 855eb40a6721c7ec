// Location actions, the actions control and scan progress.
#include "mainwindow/QRVMainFormController.h"

#include "core/QRVCommon.h"
#include "desktop/SystemSound.h"
#include "mainwindow/QRVExport.h"
#include "mainwindow/QRVInfoWindows.h"
#include "mainwindow/QRVMainWindowHooks.h"
#include "mainwindow/QRVScanControl.h"
#include "mainwindow/QRVSegmentedControl.h"
#include "mainwindow/QRVSidebarCells.h"
#include "mainwindow/QRVToolbarWindow.h"
#include "platform/AlertPresenter.h"
#include "platform/Bookmark.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/PowerAssertion.h"
#include "platform/Telemetry.h"
#include "platform/UserDefaults.h"
#include "scanning/QRVCommonDelete.h"
#include "store/Context.h"
#include "store/ManagedObject.h"
#include "views/controls/QRVContentView.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QToolButton>
#include <QUrl>

namespace {

// The answer comes through the completion and not as a return value. Without a completion the
// alert is just a notice.
void runSheet(const Alert &alert, QWidget *parent, std::function<void(int)> completion = {})
{
    AlertPresenter::current()->runSheet(alert, parent, std::move(completion));
}

// Builds an alert with a single OK button, so there is no answer to handle.
Alert critical(const QString &message, const QString &informative)
{
    Alert a =
        QRVCommon::alertWithMessageText(message, QStringLiteral("OK"), QString(), QString(), informative);
    a.style = Alert::Style::Critical;
    return a;
}

} // namespace

// A usage hook replaces the telemetry call; an event never goes to both.
void QRVMainFormController::sendUsageEvent(const QString &name)
{
    auto &hooks = QRVMainWindowHooks::shared();
    if (hooks.usageEvent)
        hooks.usageEvent(name);
    else
        Telemetry::trackEvent(name);
}

// ---- Show watchlist ----

bool QRVMainFormController::canUpdateShowWatchlist() const
{
    return true; // the Trakt subsystem is built
}

// Runs the update only with a catalog, no file scan and no Trakt sync. A scan is reported to the
// user, a sync just ends the call.
void QRVMainFormController::updateShowWatchlist()
{
    if (refusedWithoutCatalog())
        return;
    if (QRVCommon::scanningIsBusy()) {
        runSheet(QRVCommon::alertWithMessageText(
                     QStringLiteral("Watchlist update is not possible during a file scan"),
                     QStringLiteral("OK"), QString(), QString(),
                     QStringLiteral("Wait until the scan process is finished")),
                 parentWindow());
        return;
    }
    // The update rewrites what a running sync would write back.
    if (traktIsBusy())
        return;
    QRVTraktHook *trakt = traktManager();
    if (!trakt)
        return;
    trakt->updateShowWatchlist();
    QPointer<QRVMainFormController> self(this);
    dispatchMain([self] {
        if (!self)
            return;
        self->updateSidebar();
        // The TV Shows view is refreshed even when it is not the one shown, so it does not come up
        // with the old watchlist. If it was never made there is nothing to refresh.
        if (QRVContentView *tv = self->m_views.value(QRVContentViewTVShows))
            tv->refreshView();
    });
    sendUsageEvent(QStringLiteral("updateShowWatchlist"));
}

void QRVMainFormController::showWhatsNew()
{
    // Made on first use and kept for later calls.
    if (!m_whatsNewController) {
        m_whatsNewController = std::make_unique<QRVWhatsNewController>();
        m_whatsNewController->setMainFormController(this);
    }
    closeModalWindows();
    m_whatsNewController->runModal();
}

// ---- Location actions ----

store::ManagedObject *QRVMainFormController::selectedLocation() const
{
    // Rows of another kind give null, as does a selection without an item, so callers need only
    // the one test.
    const QRVSidebarItem *item = sidebarItemAtRow(selectedSidebarRow());
    return item && item->kind == QRVSidebarItem::Location ? item->object : nullptr;
}

bool QRVMainFormController::locationSelected() const
{
    return selectedLocation() != nullptr;
}

// Segment 0 adds, 1 deletes and 2 refreshes; other numbers are ignored.
void QRVMainFormController::handleLocationAction(int segment)
{
    switch (segment) {
    case 0:
        addLocation();
        break;
    case 1:
        deleteLocation();
        break;
    case 2:
        refreshLocation();
        break;
    default:
        break;
    }
}

void QRVMainFormController::addLocation()
{
    if (refusedWithoutCatalog() || traktIsBusy())
        return;
    if (!m_connected) {
        QRVCommon::showLostNetworkConnectionWarning(parentWindow());
        return;
    }
    // The tests above come first because the scan control takes over from here with its own
    // dialogs on the parent window.
    if (m_scan)
        m_scan->addLocation(parentWindow());
}

void QRVMainFormController::showSelectALocationFirstMessage()
{
    Alert a =
        QRVCommon::alertWithMessageText(QStringLiteral("Please select a location…"), QStringLiteral("OK"),
                                        QString(), QString(), QStringLiteral("…and then try again"));
    runSheet(a, parentWindow());
}

// Deletes the selected location after asking the user. The work passes through several queued
// steps: the question on the main thread, the deletion on a private context's queue, then the
// result and the refresh back on the main thread. The controller can be destroyed between any two
// of them, so each step on the main thread tests self before using it.
void QRVMainFormController::deleteLocation()
{
    if (traktIsBusy())
        return;
    if (selectedSidebarRow() < 0)
        return;
    // A scan runs while the power assertion is held, and also when it could not be taken: the scan
    // queue and the busy flag tell.
    if (m_assertionID != 0 || QRVCommon::scanningIsBusy() || runningOperations() > 0) {
        runSheet(
            critical(QStringLiteral("Deleting locations currently not possible"),
                     QStringLiteral("Wait for the current scan operation to complete and then try again.")),
            parentWindow());
        return;
    }
    store::ManagedObject *location = selectedLocation();
    if (!location) {
        showSelectALocationFirstMessage();
        return;
    }
    // Plain strings are carried forward in place of the object, which may be gone when the answer
    // arrives. The private context finds its own copy by the id.
    const QString locationId = location->value(QStringLiteral("id")).toString();
    const QString name = location->value(QStringLiteral("name")).toString();
    QPointer<QRVMainFormController> self(this);
    dispatchMain([self, locationId, name] {
        if (!self)
            return;
        Alert a = QRVCommon::alertWithMessageText(
            QStringLiteral("Are your sure you want to delete location “%1”?").arg(name),
            QStringLiteral("Yes"), QStringLiteral("No"), QString(),
            QStringLiteral("All related data in the database will also be deleted."));
        runSheet(a, self->parentWindow(), [self, locationId](int answer) {
            if (!self || answer != Alert::FirstButtonReturn)
                return;
            // Checked again: a scan may have started while the question was open.
            if (QRVCommon::scanningIsBusy() || self->runningOperations() > 0) {
                runSheet(critical(QStringLiteral("Deleting locations currently not possible"),
                                  QStringLiteral(
                                      "Wait for the current scan operation to complete and then try again.")),
                         self->parentWindow());
                return;
            }
            // One browser is dropped only when both exist: TV Shows if Movies is current,
            // otherwise Movies. With Cast on screen, for example, it is Movies that goes.
            if (self->m_views.contains(QRVContentViewMovies) && self->m_views.contains(QRVContentViewTVShows))
                self->dropView(self->m_currentTag == QRVContentViewMovies ? QRVContentViewTVShows
                                                                          : QRVContentViewMovies);
            store::Context *main = self->m_context;
            if (!main)
                return;
            // Works on the same store as the main context, but on its own queue, so a large
            // deletion does not block the window. Nothing else owns this context; the last step
            // below releases it.
            auto *ctx = new store::Context(store::Context::PrivateQueue, main->coordinator());
            ctx->perform([self, ctx, locationId] {
                store::FetchRequest request(QStringLiteral("Location"));
                request.predicate = store::Predicate::format(QStringLiteral("id==%@"), {locationId});
                store::StoreError error;
                const auto found = ctx->executeFetchRequest(request, &error);
                bool deleted = false;
                QString failure = error.description;
                if (error.isNull() && !found.isEmpty()) {
                    ctx->deleteObject(found.first());
                    // The clean-up runs only after the location's own deletion has been saved. Its
                    // order matters: a show whose only season has just lost its last episode
                    // counts as empty only once that season is gone.
                    if (ctx->save(&error)) {
                        deleted = true;
                        QRVCommon::deleteMoviesWithoutFile(ctx);
                        QRVCommon::deleteSeasonsWithoutEpisodes(ctx);
                        QRVCommon::deleteShowsWithoutSeasons(ctx);
                    } else {
                        failure = error.description;
                        // Drops the failed deletion, so that it does not stay pending in this
                        // context.
                        ctx->rollback();
                    }
                }
                // A location that is already gone is not an error: nothing is reported and nothing
                // refreshed.
                const bool notFound = error.isNull() && found.isEmpty();
                dispatchMain([self, ctx, deleted, notFound, failure] {
                    // Comes before the returns below, so the context is released on success, on
                    // failure and when the controller no longer exists.
                    ctx->deleteLater();
                    if (!self || notFound)
                        return;
                    if (!deleted) {
                        qWarning("Error deleteLocation %s", qPrintable(failure));
                        runSheet(critical(QStringLiteral("The location could not be deleted."), failure),
                                 self->parentWindow());
                        return;
                    }
                    // The refresh waits a second, long enough for the window to be closed, so self
                    // is tested once more. The sidebar is updated before row 1 is selected, so
                    // that the row is counted in the new list.
                    dispatchMainAfter(1000, [self] {
                        if (!self)
                            return;
                        NotificationCenter::defaultCenter()->post(QStringLiteral("contentUpdateNeeded"));
                        self->updateSidebar();
                        self->selectSidebarRow(1);
                        self->updateLocalData();
                        NotificationCenter::defaultCenter()->post(QStringLiteral("MovieDeleted"));
                    });
                });
            });
        });
    });
}

// A running sync ends the call silently, while a missing selection or network is reported. The
// selection is tested first, so without one the user is not told about the network.
void QRVMainFormController::refreshLocation()
{
    if (traktIsBusy())
        return;
    store::ManagedObject *location = selectedLocation();
    if (!location) {
        showSelectALocationFirstMessage();
        return;
    }
    if (!m_connected) {
        QRVCommon::showLostNetworkConnectionWarning(parentWindow());
        return;
    }
    if (m_scan)
        m_scan->refreshLocation(location, parentWindow());
}

// Unlike refreshLocation, this does nothing and shows no message when no location is selected.
void QRVMainFormController::restoreLocation()
{
    if (traktIsBusy())
        return;
    store::ManagedObject *location = selectedLocation();
    if (!location)
        return;
    if (!m_connected) {
        QRVCommon::showLostNetworkConnectionWarning(parentWindow());
        return;
    }
    if (m_scan)
        m_scan->restoreLocation(location, parentWindow());
}

// Turns the sidebar cell into an editable field. The method returns at once; the name is saved
// later, when the field reports the end of editing.
void QRVMainFormController::renameLocation()
{
    store::ManagedObject *location = selectedLocation();
    if (!location)
        return;
    QTreeWidgetItem *row = m_outline->itemAtRow(selectedSidebarRow());
    auto *cell = row ? qobject_cast<SidebarTableCellView *>(m_outline->itemWidget(row, 0)) : nullptr;
    if (!cell)
        return;
    QLineEdit *field = cell->textField();
    cell->setEditable(true);
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
    // Editing can go on for any length of time, so the id is kept and the object looked up again
    // at the end. If it has been deleted meanwhile, locationNameEdited gets null and returns.
    const store::ObjectID id = location->objectID();
    // Shared so that the handler can hold and cut its own connection, which is not known until
    // connect() returns.
    auto conn = std::make_shared<QMetaObject::Connection>();
    *conn = connect(field, &QLineEdit::editingFinished, this, [this, field, cell, id, conn] {
        // Done first, because QLineEdit reports the end of editing on Return and again when it
        // loses focus, for instance to an alert shown while saving. It also keeps handlers from
        // piling up on the field with each rename.
        disconnect(*conn);
        // A field that is read-only by now is no longer being edited, so its text is not saved.
        if (!field->isReadOnly())
            locationNameEdited(field, m_context ? m_context->existingObjectWithID(id) : nullptr);
        cell->setEditable(false);
    });
}

// Saves a new name, or puts the old one back in the field when the text is blank or the save
// fails.
void QRVMainFormController::locationNameEdited(QLineEdit *field, store::ManagedObject *location)
{
    if (!location || !m_context)
        return;
    const QString oldName = location->value(QStringLiteral("name")).toString();
    const QString text = field->text().trimmed();
    // A blank name would leave a row nobody can tell apart.
    if (text.isEmpty()) {
        field->setText(oldName);
        return;
    }
    // Compared after trimming, so adding spaces around the name does not cause a save.
    if (text == oldName)
        return;
    // Written on the first rename only. A location going from "Disk A" to "Films" and then to
    // "Archive" keeps "Disk A" as its original_name.
    if (!location->value(QStringLiteral("original_name")).isValid())
        location->setValue(QStringLiteral("original_name"), oldName);
    location->setValue(QStringLiteral("name"), text);
    store::StoreError error;
    if (!m_context->save(&error)) {
        qWarning("Error renameLocation %s", qPrintable(error.description));
        // Without this the object would keep the new name in memory although the store refused it.
        m_context->rollback();
        field->setText(oldName);
        runSheet(critical(QStringLiteral("The location could not be renamed."), error.description),
                 parentWindow());
    }
}

void QRVMainFormController::exportLocation()
{
    store::ManagedObject *location = selectedLocation();
    if (!location) {
        showSelectALocationFirstMessage();
        return;
    }
    (new QRVExport)->exportLocation(location, parentWindow(), m_context);
}

void QRVMainFormController::resolveLocation()
{
    store::ManagedObject *location = selectedLocation();
    if (!location) {
        showSelectALocationFirstMessage();
        return;
    }
    const Bookmark::Resolution r =
        Bookmark::resolve(location->value(QStringLiteral("bookmark")).toByteArray());
    // Resolving can succeed while the folder is missing, as with a drive that is not mounted, so
    // the path is checked too. The resolver's own error is shown only if resolving failed and gave
    // one; in the other cases the user gets the hint about reachability.
    if (!r.ok || r.path.isEmpty() || !QFileInfo::exists(r.path)) {
        runSheet(critical(QStringLiteral("The selected location is currently not available."),
                          r.ok || r.error.isEmpty() ? QStringLiteral("Check if the location is reachable.")
                                                    : r.error),
                 parentWindow());
        return;
    }
    // Access is held just for the call below. There is no return between start and stop, so the
    // two stay paired.
    Bookmark::startAccessing(r.path);
    // The file manager shows the folder selected; its parent opens when none answers.
    QRVCommon::showInFileManager(r.path, parentWindow());
    Bookmark::stopAccessing(r.path);
}

void QRVMainFormController::showRefreshDialog()
{
    if (refusedWithoutCatalog())
        return;
    if (!QRVCommon::isConnected()) {
        QRVCommon::showLostNetworkConnectionWarning(parentWindow());
        return;
    }
    // The refresh shares the progress bar and the catalog with a Trakt sync.
    if (traktIsBusy())
        return;
    if (m_scan)
        m_scan->refreshCatalog(parentWindow());
    // Sent once the tests above have passed, even if there is no scan control to start the
    // refresh.
    sendUsageEvent(QStringLiteral("showRefreshDialog"));
}

// ---- Actions control ----

void QRVMainFormController::handleActionsAction(int segment)
{
    QRVContentView *v = currentContentView();
    if (!v)
        return;
    switch (segment) {
    case 0:
        // A view may have no menu, and the click then does nothing. The menu opens at the
        // control's lower left corner, and popup() returns without waiting for a choice.
        if (QMenu *menu = v->actionMenu()) {
            QWidget *control = m_actionsSegmentedControl;
            menu->popup(control->mapToGlobal(QPoint(0, control->height())));
        }
        break;
    case 1:
        v->openInfo();
        break;
    case 2:
        v->openGallery();
        break;
    default:
        // The view reads its selection here, on the GUI thread; only the launch leaves it.
        v->openOrPlay();
        break;
    }
}

// ---- Scan progress ----

void QRVMainFormController::cancelFileScan()
{
    if (m_scan)
        m_scan->cancelFileScan();
}

long QRVMainFormController::runningOperations() const
{
    // Without a scan control nothing can be running, so deleteLocation is not held up.
    return m_scan ? m_scan->operationCount() : 0;
}

// Refreshes what is on screen from the catalog. It runs during a scan, at its end, and after a
// filter change or a deletion. While the window is hidden the sidebar is left out, but the current
// view is still updated.
void QRVMainFormController::updateLocalData()
{
    if (m_window->isVisible())
        updateSidebar();
    if (m_currentTag != QRVContentViewFiles)
        if (QRVContentView *v = currentContentView())
            v->updateContentIfNeeded();
}

void QRVMainFormController::releaseNoIdleSleepAssertion()
{
    // 0 means that no assertion is held. Setting it back to 0 after the release makes a second
    // call harmless.
    if (m_assertionID == 0)
        return;
    PowerAssertion::current()->release(m_assertionID);
    m_assertionID = 0;
    qInfo("Sleeping prevention disabled");
}

void QRVMainFormController::locationScanProgress(const QString &status)
{
    setStatusText(status);
}

// The notification supplies the texts: "message" becomes the headline, and "reason" is followed by
// what this means for the files.
void QRVMainFormController::mediaReaderNotWorking(const Notification &notification)
{
    runSheet(critical(notification.userInfo.value(QStringLiteral("message")).toString(),
                      notification.userInfo.value(QStringLiteral("reason")).toString() +
                          QStringLiteral("\n\nFiles are catalogued without technical data and read "
                                         "again at the next scan.")),
             parentWindow());
}

void QRVMainFormController::locationScanProgressValue(double value)
{
    m_scanProgressIndicator->setValue(int(value));
    // Limits the refresh to every third report. After a refresh the counter goes to 0 and at once
    // to 1; the next two reports raise it to 3, and the one after that refreshes again.
    if (m_updateCounter == 3) {
        updateLocalData();
        m_updateCounter = 0;
    }
    ++m_updateCounter;
}

void QRVMainFormController::locationScanProgressMaxValue(double value)
{
    // QProgressBar shows a busy animation instead of a share when both its minimum and its maximum
    // are 0.
    m_scanProgressIndicator->setMaximum(int(value));
}

void QRVMainFormController::locationFileScanStarted()
{
    // The new scan refreshes the data itself, so a refresh still pending from an earlier one is
    // dropped.
    m_localDataUpdateMaybeNeeded = false;
    m_scanProgressIndicator->setValue(0);
    m_scanProgressIndicator->show();
    m_cancelButton->show();
    m_progressIndicator->show();
    QRVCommon::setScanningIsBusy(true);
    // Creating a second assertion would overwrite the id of the first, which could then not be
    // released. If none can be had the id stays 0 and the scan goes on without it.
    if (m_assertionID == 0) {
        m_assertionID = PowerAssertion::current()->create(QStringLiteral("NoIdleSleepAssertion"),
                                                          QStringLiteral("Cinetrove is busy with indexing"));
        if (m_assertionID != 0)
            qInfo("Sleeping prevention enabled");
        else
            qWarning("Unsuccessful assertion for sleeping prevention");
    }
}

void QRVMainFormController::locationFileScanCompleted(QRVScanEnd end)
{
    // Cleared first, so that the refreshes below already see the scan as finished.
    QRVCommon::setScanningIsBusy(false);
    // The scan's saves were merged before it reported (or are queued ahead of this): the views
    // show them on the next turn, with the clean-up done. The scan's last message stays over the
    // count they send.
    QPointer<QRVMainFormController> self(this);
    dispatchMain([self] {
        if (!self)
            return;
        // A notice already waiting is kept; only without one does the scan's last status text take
        // its place.
        if (self->m_statusNotice.isEmpty())
            self->m_statusNotice = self->statusText();
        self->updateLocalData();
    });
    // A hidden window has no sidebar to bring up to date, so the flag records that a refresh is
    // still owed.
    if (m_window->isVisible())
        updateSidebar();
    else
        m_localDataUpdateMaybeNeeded = true;
    m_scanProgressIndicator->hide();
    m_cancelButton->hide();
    m_progressIndicator->hide();
    // Done for every kind of end, so a cancelled or failed scan does not keep the computer awake.
    releaseNoIdleSleepAssertion();
    // The sound says that the work is done: never after a cancel or a failure.
    if (end == QRVScanEnd::Completed &&
        UserDefaults::standard()->boolForKey(QStringLiteral("playSoundAfterScan")))
        SystemSound::playComplete();
    // Called last, when the controls are reset and the assertion is released, and for every kind
    // of end.
    if (scanDidComplete)
        scanDidComplete();
}
