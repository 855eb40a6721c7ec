#pragma once

#include <QObject>

class QMenu;
class QRVMainSidebar;
class QRVScanControl;
class QRVScanProgress;
class QRVWindowServices;
namespace store {
class Context;
class ManagedObject;
} // namespace store

// The location commands of the toolbar's location control, the File menu and a location row's
// menu: add, delete, refresh, restore, rename, export as CSV, show in the file manager; and the
// catalog refresh. They act on the sidebar's selected location through the scan controller.
class QRVLocationActions : public QObject {
    Q_OBJECT
public:
    // `context` null: no catalog. `scan` and `progress` may be null.
    QRVLocationActions(store::Context *context, QRVScanControl *scan, QRVScanProgress *progress,
                       QRVMainSidebar *sidebar, QRVWindowServices *window, QObject *parent = nullptr);

    // The location row's menu (rename, refresh, restore, show, export, delete).
    QMenu *menu() const { return m_menu; }
    // A segment of the toolbar's location control: 0 add, 1 delete, 2 refresh.
    void handleLocationAction(int segment);
    void addLocation();
    void deleteLocation();
    void refreshLocation();
    void restoreLocation();
    void renameLocation();
    void exportLocation();
    void resolveLocation();
    void showRefreshDialog();
    void showSelectALocationFirstMessage();
    bool locationSelected() const;
    store::ManagedObject *selectedLocation() const;
    // Operations queued or running on the scan queue.
    long runningOperations() const;

signals:
    // The user confirmed a location's deletion; the delete starts now.
    void locationDeletionStarts();
    // A location and the titles only it held are gone from the catalog (a second after the save).
    void locationDeleted();

private:
    // Saves `edited`, trimmed, as the location's name unless it is blank or the same; answers the
    // location's name after it.
    QString locationNameEdited(const QString &edited, store::ManagedObject *location);

    store::Context *m_context;
    QRVScanControl *m_scan;
    QRVScanProgress *m_progress;
    QRVMainSidebar *m_sidebar;
    QRVWindowServices *m_window;
    QMenu *m_menu;
};
