#pragma once

#include "store/ObjectID.h"

#include <QObject>
#include <QString>

// The owner of the requests to show a title, an episode or a person in the Sidekick. The views,
// their inspectors, sidebars and collection items, and the Sidekick itself for a row the user
// follows, ask here; the main window opens the Sidekick on each request. Lives on the GUI thread.
class SidekickRequests : public QObject {
    Q_OBJECT
public:
    static SidekickRequests *shared();

    // Emits showRequested; a null id asks for nothing.
    static void request(const store::ObjectID &object, const QString &contentType);

signals:
    // `object`: a Movie row or a Person; `contentType`: "Info" or "Gallery", the tab to show.
    void showRequested(const store::ObjectID &object, const QString &contentType);

private:
    SidekickRequests() = default;
};
