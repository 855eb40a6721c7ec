#pragma once

#include "store/ObjectID.h"

#include <QString>

#include <functional>
#include <memory>

class QObject;
class QWidget;
class QRVContentView;
class QRVTraktSyncDelegate;
struct QRVContentViewSetup;
namespace store {
class Context;
}

// What the main window drives but does not build itself (the Trakt manager, the Sidekick, the
// content views) reaches it through these interfaces, so the main window calls them without
// knowing their classes.

// The Trakt manager as the main window drives it.
class QRVTraktHook {
public:
    virtual ~QRVTraktHook();
    // A sync runs now.
    virtual bool isSyncing() const = 0;
    virtual void syncWithTrakt(QWidget *parentWindow) = 0;
    virtual void showTraktInfo(QWidget *parentWindow) = 0;
    virtual void signOutFromTrakt(QWidget *parentWindow) = 0;
    virtual void updateShowWatchlist() = 0;
    // Cancels a running sync without waiting (before a restore replaces the catalog); `ended` runs
    // later on the main thread, once nothing of it writes the catalog any more.
    virtual void cancelSync(std::function<void()> ended);
};

// The Sidekick window.
class QRVSidekickHook {
public:
    virtual ~QRVSidekickHook();
    virtual QWidget *window() = 0;
    virtual void setManagedObjectID(const store::ObjectID &id) = 0;
    virtual void setContent(const QString &contentType) = 0; // "Info" or "Gallery"
    virtual void showWindow() = 0;
};

// What a main window makes on demand and where it sends usage events, handed to its constructor by
// the application. An empty member leaves its feature out, but for the content views.
struct QRVMainWindowHooks {
    // Makes the content view of a place (a QRVContentViewTag) on its first show; no function, or a
    // null view: the program's own view of the place (makeOwnContentView, QRVContentViews.h).
    std::function<QRVContentView *(int tag, const QRVContentViewSetup &setup)> makeContentView;
    // Made on the first Trakt action (a null result means no Trakt support): a sync reports to
    // `delegate`, and its sheets and alerts open over `window`.
    std::function<std::unique_ptr<QRVTraktHook>(QRVTraktSyncDelegate *delegate, QWidget *window,
                                                store::Context *context)>
        makeTraktManager;
    // Made on the first request to show an object in the Sidekick.
    std::function<std::unique_ptr<QRVSidekickHook>(store::Context *context)> makeSidekick;
    // Whether a Trakt account is signed in, answered later on the main thread while `receiver` lives.
    std::function<void(QObject *receiver, std::function<void(bool signedIn)> answer)> traktSignedIn;
    // The usage-metrics event sender.
    std::function<void(const QString &event)> usageEvent;

    // The program's own: the content views, the Trakt manager, the Sidekick window, the keyring and
    // the telemetry.
    static QRVMainWindowHooks standard();
};
