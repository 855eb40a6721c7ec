#pragma once

#include "store/ObjectID.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QMenu;

// The Sidekick's back and forward history, oldest entry first, kept in memory for the life of the
// window's controller. An entry is the title shown then and the object's id. Showing a new object
// from the middle of the history drops the entries after the current one; showing the current
// object again adds nothing. The back menu lists the entries before the current one and the
// forward menu those after it, the nearest first.
//
// Moving to an entry asks the owner to show its object. When that object no longer exists, the
// entry is dropped and the current index stays on the object still on view; back and forward then
// go on to the next entry in their direction. GUI thread only.
class QRVSidekickHistory : public QObject {
    Q_OBJECT
public:
    struct Entry {
        QString name;
        store::ObjectID value;
    };
    // Shows the object; answers false when it no longer exists (nothing else is shown then).
    using ShowFunction = std::function<bool(const store::ObjectID &)>;

    explicit QRVSidekickHistory(ShowFunction show, QObject *parent = nullptr);
    ~QRVSidekickHistory() override;

    // Records the object now on view under its title (the owner calls it after every rebuild).
    void addHistoryObject(const store::ObjectID &object, const QString &title);
    // Forgets every entry (the next object shown becomes entry 0).
    void clear();

    const QList<Entry> &entries() const { return m_entries; }
    int currentHistoryObjectIndex() const { return m_current; }
    QMenu *previousObjectsMenu() const { return m_previousObjectsMenu.get(); }
    QMenu *nextObjectsMenu() const { return m_nextObjectsMenu.get(); }
    bool canGoBack() const;
    bool canGoForward() const;

    // One step back or forward (skipping entries whose object is gone); nothing at the end.
    void goBack();
    void goForward();
    // Moves to the entry at `index`: answers whether its object is now on view.
    bool handleMenuItemClick(int index);

signals:
    // The menus were rebuilt: the owner brings its back and forward controls up to date.
    void changed();

private:
    void refreshHistoryMenu();
    void step(int direction);

    ShowFunction m_show;
    QList<Entry> m_entries;
    int m_current = 0;
    std::unique_ptr<QMenu> m_previousObjectsMenu;
    std::unique_ptr<QMenu> m_nextObjectsMenu;
};
