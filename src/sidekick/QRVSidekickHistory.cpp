#include "sidekick/QRVSidekickHistory.h"

#include <QMenu>

QRVSidekickHistory::QRVSidekickHistory(ShowFunction show, QObject *parent)
    : QObject(parent), m_show(std::move(show)), m_previousObjectsMenu(std::make_unique<QMenu>()),
      m_nextObjectsMenu(std::make_unique<QMenu>())
{
    m_previousObjectsMenu->setObjectName(QStringLiteral("previousObjectsMenu"));
    m_nextObjectsMenu->setObjectName(QStringLiteral("nextObjectsMenu"));
}

QRVSidekickHistory::~QRVSidekickHistory() = default;

void QRVSidekickHistory::addHistoryObject(const store::ObjectID &object, const QString &title)
{
    const bool isCurrent = !m_entries.isEmpty() && m_current >= 0 && m_current < m_entries.size() &&
                           m_entries.at(m_current).value == object;
    if (!isCurrent) {
        if (m_current + 1 < m_entries.size())
            m_entries.resize(m_current + 1);
        m_entries.append({title, object});
        m_current = int(m_entries.size()) - 1;
    }
    refreshHistoryMenu();
}

void QRVSidekickHistory::clear()
{
    m_entries.clear();
    m_current = 0;
    refreshHistoryMenu();
}

bool QRVSidekickHistory::canGoBack() const
{
    return !m_previousObjectsMenu->actions().isEmpty();
}

bool QRVSidekickHistory::canGoForward() const
{
    return !m_nextObjectsMenu->actions().isEmpty();
}

void QRVSidekickHistory::refreshHistoryMenu()
{
    // Entries from `from` stepping by `by` while inside the list, the nearest first.
    auto fill = [this](QMenu *menu, int from, int by) {
        menu->clear();
        for (int i = from; i >= 0 && i < m_entries.size(); i += by) {
            QAction *item = menu->addAction(m_entries.at(i).name);
            item->setData(i);
            connect(item, &QAction::triggered, this, [this, i] { handleMenuItemClick(i); });
        }
    };
    fill(m_previousObjectsMenu.get(), m_current - 1, -1);
    fill(m_nextObjectsMenu.get(), m_current + 1, 1);
    emit changed();
}

bool QRVSidekickHistory::handleMenuItemClick(int index)
{
    if (index < 0 || index >= m_entries.size())
        return false;
    const int previous = m_current;
    const store::ObjectID id = m_entries.at(index).value;
    m_current = index;
    // Showing it ends in addHistoryObject() with the current entry: the menus follow.
    if (m_show && m_show(id))
        return true;
    // Gone: drop the entry; the index keeps pointing at the object still on view.
    m_entries.removeAt(index);
    m_current = previous > index ? previous - 1 : previous;
    if (m_current >= m_entries.size())
        m_current = std::max(0, int(m_entries.size()) - 1);
    refreshHistoryMenu();
    return false;
}

void QRVSidekickHistory::step(int direction)
{
    // Entries whose object is gone are dropped one by one until a live one is shown.
    while (true) {
        const int target = m_current + direction;
        if (target < 0 || target >= m_entries.size())
            return;
        if (handleMenuItemClick(target))
            return;
    }
}

void QRVSidekickHistory::goBack()
{
    step(-1);
}

void QRVSidekickHistory::goForward()
{
    step(+1);
}
