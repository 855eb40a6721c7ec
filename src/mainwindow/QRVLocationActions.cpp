/*
 * Carries out the commands on the sidebar's selected location, which arrive from the toolbar
 * control through handleLocationAction, from the menu built here, or by a direct call. Add,
 * delete, refresh and restore first ask the window whether they must refuse, then pass the work on
 * to the scan controller; delete, rename and showing the folder are done here. Rename saves in the
 * main context, while delete works in a private context on its own queue and reports back on the
 * main thread. Across that queue, or while an edit is open, an id is carried instead of the
 * object. Two signals tell the main window when a deletion starts and when it is done.
 */
#include "mainwindow/QRVLocationActions.h"

#include "core/QRVCommonAlerts.h"
#include "core/QRVCommonFiles.h"
#include "core/QRVCommonState.h"
#include "mainwindow/QRVExport.h"
#include "mainwindow/QRVMainSidebar.h"
#include "mainwindow/QRVMainWindowLog.h"
#include "mainwindow/QRVScanControl.h"
#include "mainwindow/QRVScanProgress.h"
#include "mainwindow/QRVSidebarCells.h"
#include "mainwindow/QRVWindowServices.h"
#include "platform/AlertPresenter.h"
#include "platform/Bookmark.h"
#include "platform/Dispatch.h"
#include "scanning/QRVCommonDelete.h"
#include "store/Context.h"
#include "store/ManagedObject.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QUrl>

namespace {

// Without a completion the sheet is a plain message. With one, the pressed button comes back as a
// number, possibly long after the caller has returned, so completions capture their data by value
// and guard the object with a QPointer.
void runSheet(const Alert &alert, QWidget *parent, std::function<void(int)> completion = {})
{
    AlertPresenter::current()->runSheet(alert, parent, std::move(completion));
}

Alert critical(const QString &message, const QString &informative)
{
    Alert a = QRVCommon::Alerts::alertWithMessageText(message, QStringLiteral("OK"), QString(), QString(),
                                                      informative);
    a.style = Alert::Style::Critical;
    return a;
}

} // namespace

// The menu is a child of the main window's widget and is deleted with it, so `window` must already
// have that widget when this constructor runs. The actions use this object as their context, which
// ends them when it is destroyed.
QRVLocationActions::QRVLocationActions(store::Context *context, QRVScanControl *scan,
                                       QRVScanProgress *progress, QRVMainSidebar *sidebar,
                                       QRVWindowServices *window, QObject *parent)
    : QObject(parent), m_context(context), m_scan(scan), m_progress(progress), m_sidebar(sidebar),
      m_window(window), m_menu(new QMenu(window->parentWindow()))
{
    m_menu->addAction(QStringLiteral("Rename Location"), this, [this] { renameLocation(); });
    m_menu->addAction(QStringLiteral("Refresh Location"), this, [this] { refreshLocation(); });
    m_menu->addAction(QStringLiteral("Restore Location…"), this, [this] { restoreLocation(); });
    m_menu->addAction(QStringLiteral("Show in File Manager"), this, [this] { resolveLocation(); });
    m_menu->addAction(QStringLiteral("Export as CSV…"), this, [this] { exportLocation(); });
    m_menu->addSeparator();
    m_menu->addAction(QStringLiteral("Delete Location…"), this, [this] { deleteLocation(); });
}

// ---- Location actions ----

store::ManagedObject *QRVLocationActions::selectedLocation() const
{
    return m_sidebar->selectedLocation();
}

bool QRVLocationActions::locationSelected() const
{
    return selectedLocation() != nullptr;
}

void QRVLocationActions::handleLocationAction(int segment)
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

void QRVLocationActions::addLocation()
{
    // The catalog test comes first and the || stops there, so without a catalog the Trakt question
    // is not asked. refusedWithoutCatalog shows its own alert, which is why a bare return is
    // enough.
    if (m_window->refusedWithoutCatalog() || m_window->traktIsBusy())
        return;
    if (!m_window->isConnected()) {
        QRVCommon::Alerts::showLostNetworkConnectionWarning(m_window->parentWindow());
        return;
    }
    if (m_scan)
        m_scan->addLocation(m_window->parentWindow());
}

void QRVLocationActions::showSelectALocationFirstMessage()
{
    Alert a = QRVCommon::Alerts::alertWithMessageText(QStringLiteral("Please select a location…"),
                                                      QStringLiteral("OK"), QString(), QString(),
                                                      QStringLiteral("…and then try again"));
    runSheet(a, m_window->parentWindow());
}

void QRVLocationActions::deleteLocation()
{
    if (m_window->refusedWithoutCatalog() || m_window->traktIsBusy())
        return;
    // No selected row at all ends quietly. A selected row that is not a location, such as a
    // filter, gets the message further down.
    if (m_sidebar->selectedRow() < 0)
        return;
    // A scan runs while the power assertion is held, and also when it could not be taken: the scan
    // queue and the busy flag tell.
    if ((m_progress && m_progress->assertionID() != 0) || QRVCommon::State::scanningIsBusy() ||
        runningOperations() > 0) {
        runSheet(
            critical(QStringLiteral("Deleting locations currently not possible"),
                     QStringLiteral("Wait for the current scan operation to complete and then try again.")),
            m_window->parentWindow());
        return;
    }
    // The selection is read after the scan test, so during a scan the user is told to wait even
    // when the selected row is no location.
    store::ManagedObject *location = selectedLocation();
    if (!location) {
        showSelectALocationFirstMessage();
        return;
    }
    // Id and name are copied out as strings because the object belongs to the main context: it
    // must not be used on the private queue, and it may be gone by the time the user answers.
    const QString locationId = location->value(QStringLiteral("id")).toString();
    const QString name = location->value(QStringLiteral("name")).toString();
    QPointer<QRVLocationActions> self(this);
    // The question opens on a later turn of the event loop, after the menu or toolbar click has
    // been dealt with. This object may be destroyed in between, hence the QPointer test here and
    // again in the later steps.
    dispatchMain([self, locationId, name] {
        if (!self)
            return;
        Alert a = QRVCommon::Alerts::alertWithMessageText(
            QStringLiteral("Are your sure you want to delete location “%1”?").arg(name),
            QStringLiteral("Yes"), QStringLiteral("No"), QString(),
            QStringLiteral("All related data in the database will also be deleted."));
        // “Yes” is the first title given to the alert, so FirstButtonReturn is the one answer that
        // deletes; another answer leaves the catalog untouched.
        runSheet(a, self->m_window->parentWindow(), [self, locationId](int answer) {
            if (!self || answer != Alert::FirstButtonReturn)
                return;
            // Checked again: a scan may have started while the question was open.
            if (QRVCommon::State::scanningIsBusy() || self->runningOperations() > 0) {
                runSheet(critical(QStringLiteral("Deleting locations currently not possible"),
                                  QStringLiteral(
                                      "Wait for the current scan operation to complete and then try again.")),
                         self->m_window->parentWindow());
                return;
            }
            // Sent before the private context begins, so that the main window can let go of a view
            // it does not show while the titles still exist.
            emit self->locationDeletionStarts();
            store::Context *main = self->m_context;
            if (!main)
                return;
            // A context of its own keeps a long deletion off the main thread. It shares the main
            // context's coordinator, and therefore the same store, and it is released in the block
            // that reports back.
            auto *ctx = new store::Context(store::Context::PrivateQueue, main->coordinator());
            ctx->perform([self, ctx, locationId] {
                store::FetchRequest request(QStringLiteral("Location"));
                request.predicate = store::Predicate::format(QStringLiteral("id==%@"), {locationId});
                store::StoreError error;
                const auto found = ctx->executeFetchRequest(request, &error);
                bool deleted = false;
                // Taken now for a failed fetch; a failed save overwrites it below. After a fetch
                // that worked it is not shown to the user unless the save fails.
                QString failure = error.description;
                if (error.isNull() && !found.isEmpty()) {
                    ctx->deleteObject(found.first());
                    // The clean-up runs only once the location's own deletion is saved. Its order
                    // matters: a season must lose its episodes before it counts as empty, and a
                    // show its seasons. Run the other way round, a show whose last season was just
                    // emptied would still be holding that season and would stay.
                    if (ctx->save(&error)) {
                        deleted = true;
                        QRVCommon::Delete::deleteMoviesWithoutFile(ctx);
                        QRVCommon::Delete::deleteSeasonsWithoutEpisodes(ctx);
                        QRVCommon::Delete::deleteShowsWithoutSeasons(ctx);
                    } else {
                        failure = error.description;
                        ctx->rollback();
                    }
                }
                // True when the fetch worked but gave no row, so the location is already gone.
                // That is neither a failure nor a deletion, and the block below ends without a
                // message or a signal. A failed save sets the error and so does not count as this
                // case.
                const bool notFound = error.isNull() && found.isEmpty();
                dispatchMain([self, ctx, deleted, notFound, failure] {
                    // Released before the tests, so that the context is freed on each path, also
                    // when this object no longer exists.
                    ctx->deleteLater();
                    if (!self || notFound)
                        return;
                    if (!deleted) {
                        qCWarning(lcMainWindow, "Error deleteLocation %s", qPrintable(failure));
                        runSheet(critical(QStringLiteral("The location could not be deleted."), failure),
                                 self->m_window->parentWindow());
                        return;
                    }
                    // The object can go away during this second too, so the pointer is tested once
                    // more before the signal.
                    dispatchMainAfter(1000, [self] {
                        if (self)
                            emit self->locationDeleted();
                    });
                });
            });
        });
    });
}

void QRVLocationActions::refreshLocation()
{
    if (m_window->refusedWithoutCatalog() || m_window->traktIsBusy())
        return;
    store::ManagedObject *location = selectedLocation();
    if (!location) {
        showSelectALocationFirstMessage();
        return;
    }
    // Asked after the selection, unlike in addLocation: with no location selected the user is told
    // that first, even when offline.
    if (!m_window->isConnected()) {
        QRVCommon::Alerts::showLostNetworkConnectionWarning(m_window->parentWindow());
        return;
    }
    if (m_scan)
        m_scan->refreshLocation(location, m_window->parentWindow());
}

void QRVLocationActions::restoreLocation()
{
    if (m_window->traktIsBusy())
        return;
    // Without a selected location this does nothing and says nothing, where refresh asks the user
    // to select one.
    store::ManagedObject *location = selectedLocation();
    if (!location)
        return;
    if (!m_window->isConnected()) {
        QRVCommon::Alerts::showLostNetworkConnectionWarning(m_window->parentWindow());
        return;
    }
    if (m_scan)
        m_scan->restoreLocation(location, m_window->parentWindow());
}

void QRVLocationActions::renameLocation()
{
    store::ManagedObject *location = selectedLocation();
    if (!location)
        return;
    // The name is edited in place in the sidebar row, so a location without a cell cannot be
    // renamed here.
    SidebarTableCellView *cell = m_sidebar->selectedLocationCell();
    if (!cell)
        return;
    QLineEdit *field = cell->textField();
    // The edit starts from the whole name as stored, however little of it the line shows.
    cell->setTitle(location->value(QStringLiteral("name")).toString());
    cell->setEditable(true);
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
    // The edit can stay open for long, so the id is kept and the object is looked up again when
    // the edit ends.
    const store::ObjectID id = location->objectID();
    // The two handlers disconnect each other, so both need both handles. The handles are filled in
    // only after the lambdas have copied them, which is why they live on the heap and are shared.
    auto finished = std::make_shared<QMetaObject::Connection>();
    auto cancelled = std::make_shared<QMetaObject::Connection>();
    *finished =
        connect(field, &QLineEdit::editingFinished, this, [this, field, cell, id, finished, cancelled] {
            // editingFinished comes on Return and also when the field loses focus. Dropping the
            // connections first keeps the focus change caused by ending the edit, or by an error
            // sheet, from saving a second time.
            disconnect(*finished);
            disconnect(*cancelled);
            // The cell's own title is the fallback. It stands when the field is read-only, when
            // there is no context, or when the id no longer finds a location.
            QString name = cell->title();
            if (!field->isReadOnly())
                if (store::ManagedObject *location =
                        m_context ? m_context->existingObjectWithID(id) : nullptr)
                    name = locationNameEdited(field->text(), location);
            cell->setEditable(false);
            cell->setTitle(name);
        });
    // Escape: the cell shows the name as before, and nothing is saved.
    *cancelled = connect(cell, &SidebarTableCellView::editCancelled, this, [finished, cancelled] {
        disconnect(*finished);
        disconnect(*cancelled);
    });
}

// The first name is kept for good: renaming “Films” to “ Movies ” stores original_name “Films” and
// name “Movies”, and a later change to “Cinema” leaves original_name as it is. Blank text or an
// unchanged name returns before anything is written. `location` must belong to m_context, since
// that is the context saved.
QString QRVLocationActions::locationNameEdited(const QString &edited, store::ManagedObject *location)
{
    const QString oldName = location->value(QStringLiteral("name")).toString();
    const QString text = edited.trimmed();
    // A blank name would leave a row nobody can tell apart.
    if (text.isEmpty() || text == oldName)
        return oldName;
    if (!location->value(QStringLiteral("original_name")).isValid())
        location->setValue(QStringLiteral("original_name"), oldName);
    location->setValue(QStringLiteral("name"), text);
    store::StoreError error;
    // After a failed save the rollback drops the pending name and original_name together, so that
    // a later save of this shared context does not write them. The old name goes back to the
    // caller, and the cell then shows what the catalog holds.
    if (!m_context->save(&error)) {
        qCWarning(lcMainWindow, "Error renameLocation %s", qPrintable(error.description));
        m_context->rollback();
        runSheet(critical(QStringLiteral("The location could not be renamed."), error.description),
                 m_window->parentWindow());
        return oldName;
    }
    return text;
}

void QRVLocationActions::exportLocation()
{
    store::ManagedObject *location = selectedLocation();
    if (!location) {
        showSelectALocationFirstMessage();
        return;
    }
    (new QRVExport)->exportLocation(location, m_window->parentWindow(), m_context);
}

void QRVLocationActions::resolveLocation()
{
    store::ManagedObject *location = selectedLocation();
    if (!location) {
        showSelectALocationFirstMessage();
        return;
    }
    const Bookmark::Resolution r =
        Bookmark::resolve(location->value(QStringLiteral("bookmark")).toByteArray());
    // A bookmark can resolve to a folder that is not there, for example on an unmounted drive, so
    // the path is tested as well. In that case the sheet gives the general hint; when resolving
    // itself failed with a text, the sheet shows that text.
    if (!r.ok || r.path.isEmpty() || !QFileInfo::exists(r.path)) {
        runSheet(critical(QStringLiteral("The selected location is currently not available."),
                          r.ok || r.error.isEmpty() ? QStringLiteral("Check if the location is reachable.")
                                                    : r.error),
                 m_window->parentWindow());
        return;
    }
    // Access to the folder is held only around the call to the file manager. There is no return
    // between start and stop, and each start needs its stop.
    Bookmark::startAccessing(r.path);
    // The file manager shows the folder selected; its parent opens when none answers.
    QRVCommon::Files::showInFileManager(r.path, m_window->parentWindow());
    Bookmark::stopAccessing(r.path);
}

void QRVLocationActions::showRefreshDialog()
{
    if (m_window->refusedWithoutCatalog())
        return;
    if (!QRVCommon::State::isConnected()) {
        QRVCommon::Alerts::showLostNetworkConnectionWarning(m_window->parentWindow());
        return;
    }
    // The refresh shares the progress bar and the catalog with a Trakt sync.
    if (m_window->traktIsBusy())
        return;
    if (m_scan)
        m_scan->refreshCatalog(m_window->parentWindow());
    // Reached only when no test above refused; it is sent even if there is no scan controller to
    // do the refresh.
    m_window->sendUsageEvent(QStringLiteral("showRefreshDialog"));
}

// Zero without a scan controller, so deleteLocation then treats the queue as idle.
long QRVLocationActions::runningOperations() const
{
    return m_scan ? m_scan->operationCount() : 0;
}
