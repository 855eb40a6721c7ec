#include "core/CatalogFollower.h"

#include "core/CatalogChanges.h"
#include "core/GlobalFilter.h"

#include <QTimer>

CatalogFollower::CatalogFollower(store::Context *mainContext, View view, QObject *parent)
    : QObject(parent), m_view(std::move(view))
{
    if (CatalogChanges *changes = CatalogChanges::of(mainContext))
        connect(changes, &CatalogChanges::changed, this, [this](const CatalogChange &change) {
            if (!m_view.concerns || m_view.concerns(change))
                outOfDate();
        });
    if (m_view.followsGlobalFilter)
        connect(GlobalFilter::shared(), &GlobalFilter::changed, this, &CatalogFollower::outOfDate);
}

void CatalogFollower::outOfDate()
{
    m_outOfDate = true;
    if (m_view.markOutOfDate)
        m_view.markOutOfDate();
    schedule();
}

void CatalogFollower::shown()
{
    if (m_outOfDate)
        schedule();
}

void CatalogFollower::schedule()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    // A zero timer fires once the events queued now, further merges among them, have run.
    QTimer::singleShot(0, this, [this] {
        m_scheduled = false;
        updateIfNeeded();
    });
}

void CatalogFollower::updateIfNeeded()
{
    if (!m_outOfDate || !m_view.isShown || !m_view.isShown())
        return;
    m_outOfDate = false;
    if (m_view.updateIfNeeded)
        m_view.updateIfNeeded();
}
