#pragma once

class QString;
class QWidget;

// What the main window's collaborators (location actions, backup and restore, the Trakt commands)
// ask of the window they serve.
class QRVWindowServices {
public:
    virtual ~QRVWindowServices() = default;
    // The window their sheets and dialogs open over.
    virtual QWidget *parentWindow() const = 0;
    // The network was reachable at its last report.
    virtual bool isConnected() const = 0;
    // Without a catalog: says why in a sheet and answers true.
    virtual bool refusedWithoutCatalog() = 0;
    // While a Trakt sync runs: says so in a sheet and answers true.
    virtual bool traktIsBusy() = 0;
    virtual void sendUsageEvent(const QString &name) const = 0;
};
