#include "core/CatalogFollower.h"

#include "core/CatalogChanges.h"
#include "core/GlobalFilter.h"

#include <QTimer>

#include <algorithm>

namespace {

// A background save waits after a refetch for this many times the refetch's own time, so that
// refetches take at most a fifth of the GUI thread while such saves keep coming ...
constexpr qint64 kPauseFactor = 4;
// ... and never longer than this.
constexpr qint64 kLongestPauseMs = 1000;
// A view that reads off the GUI thread: a background save that follows its answer waits as long as
// the read and its landing took, half a second at least (a second at most), so that during a run of
// saves the view reads and lands about twice a second rather than back to back.
constexpr qint64 kShortestReadPauseMs = 500;

} // namespace

CatalogFollower::CatalogFollower(store::Context *mainContext, View view, QObject *parent)
    : QObject(parent), m_view(std::move(view)), m_paused(new QTimer(this))
{
    m_paused->setSingleShot(true);
    connect(m_paused, &QTimer::timeout, this, &CatalogFollower::updateIfNeeded);
    if (CatalogChanges *changes = CatalogChanges::of(mainContext))
        connect(changes, &CatalogChanges::changed, this, [this](const CatalogChange &change) {
            if (m_view.concerns && !m_view.concerns(change))
                return;
            mark();
            if (!change.merged)
                m_urgent = true;
            schedule(m_urgent ? 0 : pauseLeftMs());
        });
    if (m_view.followsGlobalFilter)
        connect(GlobalFilter::shared(), &GlobalFilter::changed, this, &CatalogFollower::outOfDate);
}

void CatalogFollower::outOfDate()
{
    mark();
    m_urgent = true;
    schedule();
}

void CatalogFollower::shown()
{
    if (m_outOfDate)
        schedule();
}

void CatalogFollower::landed()
{
    if (m_cycle.isValid()) {
        m_refetchNs = m_cycle.nsecsElapsed();
        m_sinceRefetch.start();
    }
    if (m_outOfDate)
        schedule(m_urgent ? 0 : pauseLeftMs());
}

void CatalogFollower::mark()
{
    m_outOfDate = true;
    if (m_view.markOutOfDate)
        m_view.markOutOfDate();
}

qint64 CatalogFollower::pauseLeftMs() const
{
    if (!m_sinceRefetch.isValid())
        return 0;
    const qint64 pauseMs = m_view.isUpdating
                               ? std::clamp(m_refetchNs / 1000000, kShortestReadPauseMs, kLongestPauseMs)
                               : std::min(kPauseFactor * m_refetchNs / 1000000, kLongestPauseMs);
    return pauseMs - m_sinceRefetch.elapsed();
}

void CatalogFollower::schedule(qint64 waitMs)
{
    if (m_scheduled)
        return;
    if (waitMs > 0) {
        if (!m_paused->isActive())
            m_paused->start(int(waitMs));
        return;
    }
    m_paused->stop();
    m_scheduled = true;
    // A zero timer fires once the events queued now, further merges among them, have run.
    QTimer::singleShot(0, this, [this] {
        m_scheduled = false;
        updateIfNeeded();
    });
}

void CatalogFollower::updateIfNeeded()
{
    m_paused->stop();
    if (!m_outOfDate || !m_view.isShown || !m_view.isShown())
        return;
    if (m_view.isUpdating && m_view.isUpdating())
        return; // the next update starts when this one's answer lands
    m_outOfDate = false;
    m_urgent = false;
    if (!m_view.updateIfNeeded)
        return;
    if (m_view.isUpdating) {
        // Timed until its answer lands (landed()).
        m_cycle.start();
        m_view.updateIfNeeded();
        return;
    }
    QElapsedTimer refetch;
    refetch.start();
    m_view.updateIfNeeded();
    m_refetchNs = refetch.nsecsElapsed();
    m_sinceRefetch.start();
}
