#pragma once

#include "store/ObjectID.h"

#include <QString>

#include <functional>
#include <memory>

class QWidget;
class QRVMainFormController;
namespace store {
class Context;
}

// Subsystems above the main window's own code (Trakt, the Sidekick) plug in here, so the main window calls
// them without knowing their classes. Every member is optional: an empty hook does nothing.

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

struct QRVMainWindowHooks {
    // Made on the first Trakt action (a null result means no Trakt support).
    std::function<std::unique_ptr<QRVTraktHook>(QRVMainFormController *, store::Context *)> makeTraktManager;
    // Made on the first "SetSideBuddyContext".
    std::function<std::unique_ptr<QRVSidekickHook>(QRVMainFormController *, store::Context *)> makeSidekick;
    // Whether a Trakt account is signed in, answered later on the main thread (empty: the keyring).
    std::function<void(std::function<void(bool signedIn)> answer)> traktSignedIn;
    // The usage-metrics event sender.
    std::function<void(const QString &event)> usageEvent;

    // The process-wide hooks (filled by main() before the main window is made).
    static QRVMainWindowHooks &shared();
};
