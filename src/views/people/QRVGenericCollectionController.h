#pragma once

#include "store/ObjectID.h"
#include "views/people/QRVGenericItem.h"

#include <QAbstractListModel>
#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class Person;
class QListView;
class QMenu;
class QWidget;
class QRVGenericCollectionMovieItem;
#include "views/people/QRVGenericSettingsController.h"
class QRVGenericListPane;
class QRVGenericViewDelegate;
class QRVPosterQueue;
namespace store {
class Context;
class Predicate;
} // namespace store

// The entries of a title collection, in display order.
class QRVGenericCollectionModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setItems(const QList<QRVGenericItem> &items);
    const QList<QRVGenericItem> &items() const { return m_items; }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    void rowChanged(int row);

private:
    QList<QRVGenericItem> m_items;
};

// The right pane of the Cast and Crew views: the titles and seasons of the selected person, one
// entry each, sorted by the user's choice; the Studios view's subclass shows a company's. The
// selected entry is highlighted by its item; D, G, I and Return open IMDb, the gallery, the info
// and play it, Left Arrow hands the focus back to the list. Each entry is drawn by one of four
// items, large ones while the pane is wider than 800 pt. Main thread only, except openMovie().
class QRVGenericCollectionController : public QObject {
    Q_OBJECT
public:
    static constexpr int MaxConcurrentDownloads = 5;
    static constexpr int LargeItemWidth = 800;
    static constexpr int ItemHeight = 300;
    // The overview's lines as an item shows them in a box of this size: whole lines only, the last
    // one ending in "…" when the text goes on.
    static QStringList summaryLines(const QString &text, const QFont &font, const QSize &box);

    // delegate may be null (the Studios view); it is not owned.
    QRVGenericCollectionController(store::Context *context, QRVGenericViewDelegate *delegate,
                                   QObject *parent = nullptr);
    ~QRVGenericCollectionController() override;

    QWidget *view() const;
    QListView *collectionView() const { return m_collectionView; }
    QRVGenericCollectionModel *model() const { return m_model; }
    QList<QRVGenericItem> genericItems() const { return m_model->items(); }
    // Whether the title, or the season of the episode, is among the entries.
    bool showsTitle(const store::ObjectID &id) const;
    // Has a view of the persons or studios follow the catalog's changes that concern its list or
    // these entries: marks it out of date and, while it is on screen, brings it up to date.
    // `listPredicate` answers what narrows the view's list now (the sidebar's row): narrowed by the
    // titles' Trakt state, the list may change with any title's. The view's list pane `list` reads
    // off the GUI thread: one read at a time, the next one once its answer has landed.
    void followCatalog(QObject *owner, QRVGenericListPane *list,
                       std::function<store::Predicate()> listPredicate, std::function<bool()> isShown,
                       std::function<void()> markOutOfDate, std::function<void()> updateIfNeeded) const;
    QRVPosterQueue *queue() const { return m_queue.get(); }
    store::Context *managedObjectContext() const { return m_context; }

    // The person's titles replace the entries (null: none).
    void setPerson(Person *person);
    Person *person() const;
    // Reads the sort order from the user defaults, re-sorts and reloads.
    virtual void updateSorting();
    bool hasSortOrder() const { return m_sorted; }
    // Moves the keyboard focus into the collection, highlighting the first or the selected entry.
    void selectFirstItemIfNeeded();
    // Opens the settings popover, or closes it when it is open.
    void showViewOptions();
    QRVGenericSettingsController *settingsPopover() const { return m_settings.data(); }

    // The selected entry's action menu (owned by the caller); null when nothing is selected.
    QMenu *actionMenu();
    void openInfo();
    void openGallery();
    // Plays the selected title on the main thread; may be called from any thread.
    void openMovie();
    void openImdb();
    void openIniTunes();

    // Highlight (and, with a touch bar, its buttons) of one entry.
    void selectItem(int row);
    void deselectItem(int row);
    int highlightedRow() const { return m_highlighted; }
    int selectedRow() const;

    // The item that draws an entry, made on first need: large when the pane is wider than 800 pt.
    QRVGenericCollectionMovieItem *itemAt(int row);
    bool usesLargeItems() const;
    // Drops the items so each is chosen and filled again.
    void reloadData();

    // The focus goes back to the list (Left Arrow).
    void setSidebarTable(QWidget *table) { m_sidebarTable = table; }

signals:
    void entriesChanged();
    // A new sort order (or role filter), stored by the popover.
    void viewOptionsChanged();

protected:
    // The entity of the user-defaults keys ("Cast", "Crew", "Studios").
    virtual QString entity() const;
    virtual QStringList filterItems() const;
    // New entries: highlight and selection cleared, sorted, reloaded, scrolled to the top.
    void setEntries(const QList<QRVGenericItem> &items);
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void clicked(const QPoint &pos, bool doubleClick);
    void contextMenu(const QPoint &pos);
    void viewWillLayout();
    void refreshPosters();
    QRVGenericCollectionMovieItem *selectedItem();

    store::Context *m_context;
    QRVGenericViewDelegate *m_delegate;
    Person *m_person = nullptr;
    QPointer<QWidget> m_view;
    QListView *m_collectionView = nullptr;
    QWidget *m_collectionViewport = nullptr; // the list's viewport, which the event filter watches
    QRVGenericCollectionModel *m_model = nullptr;
    std::unique_ptr<QRVPosterQueue> m_queue;
    QHash<int, std::shared_ptr<QRVGenericCollectionMovieItem>> m_items;
    QPointer<QRVGenericSettingsController> m_settings;
    QPointer<QWidget> m_sidebarTable;
    QRVGenericItem::SortField m_sortField = QRVGenericItem::Title;
    bool m_descending = false;
    bool m_sorted = false;
    int m_highlighted = -1;
    int m_lastWidth = -1;
};
