#pragma once

#include "core/CatalogChange.h"

#include <QElapsedTimer>
#include <QObject>

#include <functional>

class QTimer;

namespace store {
class Context;
}

// Keeps what a view shows in step with the catalog. A change of the main context that concerns
// the view, and a new global filter, mark it out of date; once per turn of the event loop, however
// many changes came, a view on screen then brings itself up to date. Saves of background work (a
// scan, a refresh, a sync) come one after another: one that follows a refetch closely waits until
// four times that refetch's time has passed since it (a second at most), so that a view that is
// slow to refetch fills during the work without holding up the window. The main context's own saves
// and a new global filter never wait. A view that reads its list off the GUI thread has one read in
// flight at a time: while its answer has not landed (isUpdating), the view stays marked, and when
// the view says it landed (landed()) and is still marked, the next read starts, after a pause as
// long as the read and its landing took (half a second at least, a second at most) when only
// background saves marked it. A hidden view stays marked until it is shown (its owner tells the
// follower, or asks the view itself, then).
class CatalogFollower : public QObject {
    Q_OBJECT
public:
    struct View {
        std::function<bool(const CatalogChange &)> concerns; // no function: every change does
        // The view's own mark, set beside the follower's (none: the follower's mark alone).
        std::function<void()> markOutOfDate;
        std::function<bool()> isShown;
        std::function<void()> updateIfNeeded;
        // Whether a new global filter marks the view out of date too.
        bool followsGlobalFilter = true;
        // For a view whose update runs off the GUI thread: its answer has not landed yet.
        std::function<bool()> isUpdating = nullptr;
    };
    // Follows the changes of the main context (none without one) and, if asked, the global filter.
    CatalogFollower(store::Context *mainContext, View view, QObject *parent);

    // Marks the view out of date and brings it up to date on the next turn when it is shown.
    void outOfDate();
    // The view shows again: when it is marked, it is brought up to date on the next turn.
    void shown();
    // The answer of the view's update off the GUI thread has landed: when the view is marked
    // meanwhile, it is brought up to date again on the next turn.
    void landed();

private:
    void mark();
    // Brings the view up to date `waitMs` from now, or on the next turn (0 or less).
    void schedule(qint64 waitMs = 0);
    // The time a background save still waits after the last refetch (0 or less: none).
    qint64 pauseLeftMs() const;
    void updateIfNeeded();

    View m_view;
    bool m_outOfDate = false;
    bool m_scheduled = false;
    QTimer *m_paused;
    // A change of the main context's own or a new global filter marked the view: it does not wait.
    bool m_urgent = false;
    QElapsedTimer m_sinceRefetch;
    qint64 m_refetchNs = 0;
    QElapsedTimer m_cycle; // since the last update of a view that reads off the GUI thread began
};
