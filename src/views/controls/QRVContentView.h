#pragma once

#include "store/FetchRequest.h"
#include "store/Predicate.h"

#include <QString>

#include <functional>

class QMenu;
class QWidget;

// The tags shared by the View menu and the main window.
enum QRVContentViewTag {
    QRVContentViewMovies = 1,
    QRVContentViewCast = 2,
    QRVContentViewCrew = 3,
    QRVContentViewStudios = 4,
    QRVContentViewFiles = 5,
    QRVContentViewTVShows = 6,
};

// What the main window needs of a content view (Movies, TV Shows, Cast, Crew, Studios, Files).
// Each view's controller implements it; the main window makes the view on its first show
// (through its hooks' makeContentView) and talks to it only through this interface.
class QRVContentView {
public:
    virtual ~QRVContentView();

    // The view's widget, shown in the main window's content area; owned by the content view.
    virtual QWidget *view() = 0;

    // The sidebar row's predicate (null = no restriction). The TV Shows view gets its episode
    // predicate here and its season predicate through updateSeasons().
    virtual void setFilterPredicate(const store::Predicate &predicate) { Q_UNUSED(predicate); }
    virtual void updateSeasons(const store::Predicate &predicate) { Q_UNUSED(predicate); }

    // The search field's text as a predicate of the view's search format (null when empty).
    virtual void setSearchPredicate(const store::Predicate &predicate) { Q_UNUSED(predicate); }
    // The search format, its $value standing for the typed text; empty = the view has no search.
    virtual QString searchFormat() const { return QStringLiteral("(name CONTAINS[CD] $value)"); }
    virtual void setSearchModus(bool on) { Q_UNUSED(on); }

    // The number of objects the view lists now (the status line).
    virtual int arrangedObjectCount() const { return 0; }

    virtual void updateContentIfNeeded() {}
    virtual void refreshView() {}
    virtual void updateSettings() {}
    virtual void updateTooltipsIfNeeded() {}
    virtual void updateShows() {}
    virtual void nodeSelected() {}
    virtual void showViewOptions() {}

    // The inspector: the view puts its sections into `stackView`.
    virtual void setStackView(QWidget *stackView) { Q_UNUSED(stackView); }
    virtual void setStackViewItems() {}
    virtual void setSelectedInspectorTabBarItem(int tag) { Q_UNUSED(tag); }
    virtual int selectedInspectorTabBarItem() const { return 0; }

    // The name sort of the person, studio and file lists.
    virtual void setSortDescriptors(const QList<store::SortDescriptor> &sort) { Q_UNUSED(sort); }

    // The actions control of the toolbar. The main window disables the segments, and the View
    // Options… item, of what the view does not offer.
    enum class ToolbarAction { Menu, Info, Gallery, Play };
    virtual bool offersToolbarAction(ToolbarAction action) const
    {
        Q_UNUSED(action);
        return false;
    }
    virtual bool offersViewOptions() const { return false; }
    virtual QMenu *actionMenu() { return nullptr; }
    virtual void openInfo() {}
    virtual void openGallery() {}
    virtual void openOrPlay() {}

    // The TV Shows view's own sidebar (for the View menu's "%@ TV Shows Sidebar" item): the item
    // toggles it; the view calls ownSidebarChanged() after each change, so the title follows.
    virtual bool ownSidebarHidden() const { return false; }
    virtual void toggleOwnSidebar() {}
    void setOwnSidebarChangedHandler(std::function<void()> handler)
    {
        m_ownSidebarChanged = std::move(handler);
    }
    void ownSidebarChanged() const
    {
        if (m_ownSidebarChanged)
            m_ownSidebarChanged();
    }

    // The number of objects the view lists changed (the status line): the view calls
    // reportItemCount(), shown or hidden; the main window sets the handler, which shows the count
    // of the view shown only.
    void setItemCountHandler(std::function<void(int)> handler) { m_itemCount = std::move(handler); }
    void reportItemCount(int count) const
    {
        if (m_itemCount)
            m_itemCount(count);
    }

private:
    std::function<void()> m_ownSidebarChanged;
    std::function<void(int)> m_itemCount;
};
