// Stand-ins for the scan controller, the power inhibitor, the launcher badge, a content view, a
// Trakt sync and the Sidekick.
#pragma once

#include "desktop/SystemSound.h"
#include "mainwindow/QRVMainWindowHooks.h"
#include "mainwindow/QRVScanControl.h"
#include "platform/Dispatch.h"
#include "platform/DockBadge.h"
#include "platform/PowerAssertion.h"
#include "scanning/QRVScanDelegate.h"
#include "views/controls/QRVContentView.h"

#include <QLabel>
#include <QStringList>
#include <QThread>

#include <utility>

// Counts the main window's scan requests instead of scanning. A test sets queued to make the
// window believe that work is pending, and both ways of stopping bring it back to 0.
class FakeScan : public QRVScanControl {
public:
    QRVScanDelegate *delegate = nullptr;
    long queued = 0;
    int addCalls = 0, refreshCalls = 0, restoreCalls = 0, catalogCalls = 0, cancelCalls = 0, waitCalls = 0;
    void setDelegate(QRVScanDelegate *d) override { delegate = d; }
    void addLocation(QWidget *) override { ++addCalls; }
    void refreshLocation(store::ManagedObject *, QWidget *) override { ++refreshCalls; }
    void restoreLocation(store::ManagedObject *, QWidget *) override { ++restoreCalls; }
    void refreshCatalog(QWidget *) override { ++catalogCalls; }
    void cancelFileScan() override { ++cancelCalls; }
    long operationCount() const override { return queued; }
    // Runs as the wait at the end of a quit begins.
    std::function<void()> onWait;
    // onWait runs while queued still has its old value, so a test can look at the state in the
    // middle of a quit.
    void cancelAndWaitUntilFinished() override
    {
        ++waitCalls;
        if (onWait)
            onWait();
        queued = 0;
    }
    // The queue stops on the next turn, or, with holdStop, when the test calls endStop().
    int stopCalls = 0;
    bool holdStop = false;
    // The callback is stored before endStop() may run, since endStop() takes it from pendingStop.
    // With holdStop set, queued also stays as it is until the test ends the stop.
    void stopForReplacement(std::function<void()> stopped) override
    {
        ++stopCalls;
        pendingStop = std::move(stopped);
        if (!holdStop)
            endStop();
    }
    void endStop()
    {
        queued = 0;
        // The exchange empties pendingStop while handing the callback on, so a second endStop()
        // does not call it again.
        if (pendingStop)
            dispatchMain(std::exchange(pendingStop, {}));
    }
    std::function<void()> pendingStop;
};

class FakePowerAssertion : public PowerAssertion {
public:
    // Current from construction to destruction. The destructor sets null and does not bring back
    // an earlier instance, so the lifetimes of two such fakes must not overlap.
    FakePowerAssertion() { PowerAssertion::setCurrent(this); }
    ~FakePowerAssertion() override { PowerAssertion::setCurrent(nullptr); }
    bool fail = false;
    QList<quint32> held;
    quint32 next = 7;
    // Gives out 7, 8, 9 and so on. With fail set it answers 0 and adds nothing to held, though
    // lastReason is still noted.
    quint32 create(const QString &, const QString &reason) override
    {
        lastReason = reason;
        if (fail)
            return 0;
        held << next;
        return next++;
    }
    // After a balanced run held is empty; an id left in it was created and not released.
    void release(quint32 id) override { held.removeAll(id); }
    QString lastReason;
};

class FakeSystemSound : public SystemSound {
public:
    // Registers itself as the fake power inhibitor does, with the same rule of one instance at a
    // time.
    FakeSystemSound() { SystemSound::setCurrent(this); }
    ~FakeSystemSound() override { SystemSound::setCurrent(nullptr); }
    void play() override { ++played; }
    int played = 0;
};

class FakeDockBadge : public DockBadge {
public:
    FakeDockBadge() { DockBadge::setCurrent(this); }
    ~FakeDockBadge() override { DockBadge::setCurrent(nullptr); }
    // Keeps each label in order, so a test sees the changes as well as the last state.
    void setBadgeLabel(const QString &label) override { labels << label; }
    QStringList labels;
};

// Records what the main window hands a content view.
class RecordingView : public QRVContentView {
public:
    explicit RecordingView(int tag) : tag(tag), widget(new QLabel(QStringLiteral("view %1").arg(tag)))
    {
        // made is shared by the instances and not cleared here, so it counts the views made for a
        // tag over the whole program; a test compares it with an earlier reading.
        ++made[tag];
    }
    // The label is made without a parent and belongs to this view, so it must still exist when the
    // view is destroyed.
    ~RecordingView() override { delete widget; }
    QWidget *view() override { return widget; }
    void setFilterPredicate(const store::Predicate &p) override
    {
        filter = p;
        ++filterCalls;
    }
    void updateSeasons(const store::Predicate &p) override { seasons = p; }
    void setSearchPredicate(const store::Predicate &p) override { search = p; }
    void updateContentIfNeeded() override { ++updates; }
    void refreshView() override { ++refreshes; }
    int arrangedObjectCount() const override { return count; }
    void setSearchModus(bool on) override { searchModus = on; }
    // Notes the calling thread, so a test can check on which one playback was asked for.
    void openOrPlay() override { playThreads << QThread::currentThread(); }

    int tag;
    QLabel *widget;
    store::Predicate filter, seasons, search;
    int filterCalls = 0, updates = 0, refreshes = 0, count = 0;
    bool searchModus = false;
    QList<QThread *> playThreads; // the thread of each openOrPlay()
    static inline QHash<int, int> made;
};

// A Sidekick that records what the main window hands it; its window is a plain 640 x 760 widget.
class RecordingSidekick : public QRVSidekickHook {
public:
    RecordingSidekick() { frame.resize(640, 760); }
    // Gives out the address of a member: the window lives as long as this object and must not be
    // deleted by the caller.
    QWidget *window() override { return &frame; }
    void setManagedObjectID(const store::ObjectID &id) override { shown << id; }
    void setContent(const QString &contentType) override { contentTypes << contentType; }
    void showWindow() override { frame.show(); }
    QWidget frame;
    QList<store::ObjectID> shown;
    QStringList contentTypes;
};

// A Trakt sync that, once cancelled, ends only when the test says so.
class HeldTrakt : public QRVTraktHook {
public:
    bool syncing = false;
    int syncCalls = 0, cancelCalls = 0;
    std::function<void()> pendingEnd;
    bool isSyncing() const override { return syncing; }
    void syncWithTrakt(QWidget *) override
    {
        ++syncCalls;
        syncing = true;
    }
    void showTraktInfo(QWidget *) override {}
    void signOutFromTrakt(QWidget *) override {}
    void updateShowWatchlist() override {}
    // While a sync runs the callback waits in pendingEnd and syncing stays true, until the test
    // calls endSync(). With no sync running it is passed on at once.
    void cancelSync(std::function<void()> ended) override
    {
        ++cancelCalls;
        pendingEnd = std::move(ended);
        if (!syncing)
            endSync();
    }
    void endSync()
    {
        syncing = false;
        // Passed on through dispatchMain() rather than called here, and emptied first, so one
        // cancel gives one callback.
        if (pendingEnd)
            dispatchMain(std::exchange(pendingEnd, {}));
    }
};
