#pragma once

#include "store/FetchRequest.h"
#include "store/ObjectID.h"
#include "store/Predicate.h"
#include "views/controls/QRVContentView.h"
#include "views/controls/QRVImageView.h"
#include "views/controls/QRVTableView.h"

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class CatalogFollower;
class CatalogReader;
class File;
class Movie;
class QAction;
class QImage;
class QMenu;
class QTimer;
class QWidget;
class QRVMovieBrowserModel;
class QRVMovieBrowserView;
class Person;
class QRVFileMatchViewController;
class QRVMovieInspector;
class QRVMovieItem;
class QRVMovieSettingsController;
class QRVPosterQueue;
class QRVTitleActions;
struct Notification;
namespace store {
class Context;
struct StoreError;
} // namespace store

// The Movies view: a poster browser of every catalogued movie (titles without an episode number),
// filtered by the sidebar, the global watch filter and the search field, sorted by the chosen
// field. A change of the catalog that concerns the listed titles marks the content out of date; the
// refetch happens at the next updateContentIfNeeded(), which the view runs itself once per turn of
// the event loop while it is on screen. The list is read on the view's own reader thread
// (CatalogReader): the predicates and the whole order are worked out there, and the browser gets
// the ids of the listed titles; only while the main context holds unsaved changes, which no other
// context sees, is it read on the GUI thread. Main thread only, except startRefreshTimer().
class QRVMovieViewController : public QObject,
                               public QRVTableViewDelegate,
                               public QRVImageViewDelegate,
                               public QRVContentView {
    Q_OBJECT
public:
    // How many poster downloads run at once for the view.
    static constexpr int MaxConcurrentDownloads = 10;

    explicit QRVMovieViewController(store::Context *context, QObject *parent = nullptr);
    ~QRVMovieViewController() override;

    // The components a subclass (the TV Shows episode browser) brings of its own; empty ones are the
    // Movies view's.
    struct Components {
        QRVMovieBrowserView *browser = nullptr;
        std::function<std::unique_ptr<QRVMovieInspector>(QMenu *playWithMenu, QWidget *parentWindow)>
            inspector;
        // The thumbnail queue the items download through (not owned; null: the view's own).
        QRVPosterQueue *queue = nullptr;
        // The kind of title the view lists, and its name in messages.
        QString kindFormat = QStringLiteral("episode_number == nil");
        QString titleKind = QStringLiteral("movies");
        // The view-options popover, made over the view when first opened.
        std::function<QRVMovieSettingsController *(QWidget *view)> settingsPopover;
        // The rows are read off the GUI thread (isFetching() says while a read is in flight): the
        // view's follower starts no update while one is in flight and makes no pause after one.
        // Otherwise each update reads on the GUI thread and a run of background saves waits after it.
        bool fetchesOffGuiThread = false;
    };

    QWidget *view() const;
    QWidget *view() override { return m_view.data(); }
    QRVMovieBrowserView *imageBrowser() const { return m_browser; }
    // The arranged items: filtered and sorted, in browser order.
    QRVMovieBrowserModel *arrayController() const { return m_model; }
    store::Context *managedObjectContext() const { return m_context; }
    QRVPosterQueue *queue() const { return m_queue; }

    // The search format of the search field; $value is the typed text. Key paths start at the
    // browser item ("movie.title").
    static QString currentSearchPredicate();
    QString searchFormat() const override { return currentSearchPredicate(); }
    // The sidebar row's predicate and the search field's predicate, both over browser items
    // ("movie.movie_genres CONTAINS %@"); null matches everything. A change rearranges at once.
    void setFilterPredicate(const store::Predicate &predicate) override;
    store::Predicate filterPredicate() const { return m_filterPredicate; }
    void setSearchPredicate(const store::Predicate &predicate) override;
    store::Predicate searchPredicate() const { return m_searchPredicate; }
    // An item predicate as a predicate on Movie rows ("movie.title" becomes "title").
    static store::Predicate moviePredicate(const store::Predicate &itemPredicate);
    // The sort of the user default movieSortField (item key paths; "movie.cleanedTitle" for 0 and
    // any unknown value).
    static store::SortDescriptor sortDescriptorForField(int field, bool descending);
    QList<store::SortDescriptor> sortDescriptors() const { return m_sortDescriptors; }
    // The fetch of the arranged rows (without the cleaned-title order, which is not stored).
    store::FetchRequest arrangedFetchRequest() const;
    // The view's rows before the sidebar and the search narrow them: its kind of title passing the
    // global filter.
    store::Predicate contentPredicate() const;
    // What the view lists ("movies"), for messages.
    QString titleKind() const { return m_titleKind; }
    // The ids of a request's rows; a failed fetch answers none, logs, and says why in `failure`.
    // With `values`, also the stored value of each of `keys` per row (an attribute, or a to-one
    // relationship's primary key), in the rows' order: while the main context holds no unsaved
    // change, the rows are read from the store without making objects and `values` is filled; else
    // the rows are loaded (their unsaved changes count) and `values` is left empty.
    QList<store::ObjectID> fetchRowIDs(const store::FetchRequest &request, QString *failure,
                                       const QStringList &keys = {},
                                       QList<QVariantList> *values = nullptr) const;
    // What fetchRowIDs() reads, on any context and thread (the context's): a failed fetch answers
    // none and sets `error`.
    static QList<store::ObjectID> readRowIDs(store::Context &context, const store::FetchRequest &request,
                                             const QStringList &keys, QList<QVariantList> *values,
                                             store::StoreError *error);
    // The text that says a failed read of the rows (`error`: the store's), logged once.
    QString readFailure(const QString &error) const;
    // Whether the catalog has nothing to show at all: no location (so no scan is adding files) and
    // no title passing the global filter, whatever the sidebar and the search say. The hint to add
    // files shows only then. A failed count sets `failure`.
    bool contentIsEmpty(QString *failure) const;

    // The update cycle.
    virtual void prepareContentUpdate();
    bool isUpdateNeeded() const { return m_updateNeeded; }
    // Whether the title (or episode) is among the listed ones.
    bool showsTitle(const store::ObjectID &id) const;
    void updateContentIfNeeded() override;
    void updateSettings() override;
    void updateMovieInfo();
    // The file just rematched; the next fetch selects its title and has the sidebar rebuilt.
    void setMatchingFile(File *file);
    // Runs 3 s after a fetch that consumed a matching file (the main window's sidebar rebuild).
    void setSidebarUpdateHandler(std::function<void()> handler) { m_sidebarUpdate = std::move(handler); }
    const std::function<void()> &sidebarUpdateHandler() const { return m_sidebarUpdate; }
    // Shows freshly fetched items in browser order: each selected item still listed stays selected
    // (after a match, the matched file's title alone), whatever keys are held; the foreground says
    // why the browser is empty (`failure`: the catalog could not be read); then fetched() is emitted.
    void setArrangedItems(std::vector<std::unique_ptr<QRVMovieItem>> items, const QString &failure);
    // setArrangedItems() for `count` rows whose items the browser's model makes when first read
    // (QRVMovieBrowserModel::setRows).
    void setArrangedRows(qsizetype count, QHash<store::ObjectID, int> firstRows,
                         std::function<std::unique_ptr<QRVMovieItem>(int row)> make, const QString &failure);
    // A read of the rows off the GUI thread has been started whose answer has not landed yet (the
    // view's follower starts no other read meanwhile). A subclass that reads its rows its own way
    // answers for its own reads.
    virtual bool isFetching() const;
    // The answer of a read off the GUI thread has been shown: when a change of the catalog came
    // meanwhile, the view's follower starts the next read on the next turn.
    void fetchLanded();

    // The inspector: the sections of the selected title in the stack view.
    void setStackView(QWidget *stackView) override;
    void setStackViewItems() override;
    void setSelectedInspectorTabBarItem(int tag) override { m_selectedInspectorTabBarItem = tag; }
    int selectedInspectorTabBarItem() const override { return m_selectedInspectorTabBarItem; }

    int arrangedObjectCount() const override;
    // The item the inspector shows (follows the selection; kept across refetches by object id).
    QRVMovieItem *currentSelectedItem() const;
    store::ObjectID currentSelectedObjectID() const { return m_currentSelectedID; }
    int currentSelectedIndex() const { return m_currentSelectedIndex; }
    QList<int> selectionIndexes() const;
    void setSelectionIndexes(const QList<int> &rows);

    // Thumbnails.
    void startRefreshTimer(); // any thread
    void refreshView() override;
    // The object's new picture (ThumbnailChanges): a title's item reads its thumbnail again.
    virtual void refreshThumbnail(const store::ObjectID &object, const QImage &shown);
    virtual void refreshAllThumbnails();
    bool isRefreshTimerRunning() const;
    int refreshInterval() const { return m_interval; }

    // Tooltips: rebuilt at most once a second; "Loading…" until then.
    void updateTooltipsIfNeeded() override;
    void updateTooltips();
    bool isTooltipUpdateRequested() const { return m_tooltipUpdateRequested; }
    QVariant toolTipForRow(int row) const;

    // Number of fetches so far (for tests and the benchmark).
    int fetchCount() const { return m_fetchCount; }

    // ---- The selected title and what the user does to it ----

    // The one selected title; null when none or several are selected.
    Movie *selectedMovie() const;
    // Play, Open With, the Sidekick, web pages, watched and watchlist marks, delete and the menu.
    QRVTitleActions *titleActions() const { return m_actions.get(); }
    QMenu *actionMenu() override;
    void openInfo() override;
    void openGallery() override;
    void openOrPlay() override;
    // Every toolbar action and the view options.
    bool offersToolbarAction(ToolbarAction) const override { return true; }
    bool offersViewOptions() const override { return true; }
    void showViewOptions() override;
    // The view-options popover, made when first opened (null until then).
    QRVMovieSettingsController *settingsPopover() const { return m_settingsPopover; }
    // The view's window (the parent of its sheets).
    QWidget *window() const;

    // ---- Inspector (QRVMovieViewController_Inspector.cpp) ----

    QRVMovieInspector *inspector() const { return m_inspector.get(); }
    // People of the cast and crew tables: the Sidekick's Info or Gallery, or their IMDb page.
    void selectCastInfo();
    void selectCrewInfo();
    void selectCastGallery();
    void selectCrewGallery();
    void openCastIMDb();
    void openCrewIMDb();
    // The file selected in the file table.
    void openFile();
    void openFileWithSpecialApp(QAction *item);
    void getFileInfo();
    void showFileInFinder();
    void deleteFile();
    void moveToTrash();
    void openMatchDialog();
    // Reads the file's sidecar subtitle files again (the folder is listed off the GUI thread),
    // saves the list, then lists the inspector's files again with that file selected alone.
    void refreshSelectedFile(File *file);
    // The files an action works on: for the browser or an item tagged 1 (the "tag" property) every
    // file of the selected title, for any other sender the file table's selected file; none unless
    // exactly one title (or file) is selected.
    QList<File *> selectedFiles(const QObject *sender) const;
    // refreshSelectedFile() for each of selectedFiles(sender).
    void refreshSubtitles(const QObject *sender);
    // The first responder's table: cast (tag 1), crew (tag 2), files (tag 3); 0 for none.
    int currentResponderTableTag() const;
    bool currentResponderIsFilesTableView() const { return currentResponderTableTag() == 3; }
    void tableViewInfo() override;
    void tableViewGallery() override;
    void tableViewImdb() override;
    void tableViewPlay() override;
    bool tableViewMatch() override;
    void imageViewUpdateContextMenu() override;

signals:
    // The number of listed titles after each fetch (the status line).
    void itemCountChanged(int count);
    // The title whose poster and details the inspector shows (null: none).
    void updateMoviePoster(Movie *movie);
    // The browser shows the newest fetch's rows (after setArrangedItems).
    void fetched();
    // A new picture for the selected title's inspector poster.
    void inspectorPosterChanged(const QImage &image);

protected:
    QRVMovieViewController(store::Context *context, Components own, QObject *parent);
    // The browser's keys and double click.
    void handleBrowserAction(int action);
    // Reads the arranged rows (off the GUI thread while the main context holds no unsaved change)
    // and shows them when the newest read's answer lands.
    virtual void fetch();
    bool fetchedOnce() const { return m_fetchedOnce; }
    void setFetchedOnce() { m_fetchedOnce = true; }
    QWidget *stackView() const { return m_stackView; }

private:
    // Shows the item at `row` (null, -1: none) in the inspector and the window's poster.
    void showInInspector(QRVMovieItem *item, int row);
    void refreshSidebar();
    // setArrangedItems() with `fill` putting the rows into the model.
    void showArranged(const std::function<void()> &fill, const QString &failure);
    // Makes one item per row and shows them; a failed read's `error` is logged and said.
    void showFetched(const QList<store::ObjectID> &ids, const QString &error);
    // Whether the browser shows exactly these titles, in this order, and no foreground text.
    bool showsExactly(const QList<store::ObjectID> &ids) const;
    // Shows the listed titles again as they now read, without laying the browser out anew.
    void showAgain();
    // After a landing: the inspector shows the first selected title (`selectRow`, the current row,
    // is -1 when no title selected before is listed, or none was), then fetched() is emitted.
    void inspectSelection(int selectRow);
    void makeTitleActions();
    void buildInspector(const std::function<std::unique_ptr<QRVMovieInspector>(QMenu *, QWidget *)> &make);
    void refetchAfterFileChange();
    // Runs the action for the first responder's table (cast, crew or files; null: nothing).
    void forResponderTable(void (QRVMovieViewController::*cast)(), void (QRVMovieViewController::*crew)(),
                           void (QRVMovieViewController::*files)());
    // Tells the new count; with titles and no match pending, selects the first title when nothing
    // is selected, otherwise clears the poster of an empty selection.
    void arrangedCountChanged(bool afterMatch);

    store::Context *m_context;
    CatalogReader *m_reader = nullptr;
    CatalogFollower *m_follower = nullptr;
    quint64 m_pendingRead = 0; // the number of the read whose answer the browser waits for; 0: none
    QPointer<QWidget> m_view;
    QRVMovieBrowserView *m_browser = nullptr;
    QRVMovieBrowserModel *m_model = nullptr;
    std::unique_ptr<QRVPosterQueue> m_ownQueue;
    QRVPosterQueue *m_queue = nullptr;
    QPointer<QWidget> m_stackView;

    QString m_kindFormat;
    QString m_titleKind;
    std::function<QRVMovieSettingsController *(QWidget *view)> m_makeSettingsPopover;
    store::Predicate m_filterPredicate;
    store::Predicate m_searchPredicate;
    QList<store::SortDescriptor> m_sortDescriptors;
    bool m_updateNeeded = true;
    bool m_fetchedOnce = false;
    bool m_arranging = false;
    int m_fetchCount = 0;
    int m_selectedInspectorTabBarItem = 0;

    store::ObjectID m_currentSelectedID;
    int m_currentSelectedIndex = -1;
    store::ObjectID m_matchingFileID;
    std::function<void()> m_sidebarUpdate;
    std::unique_ptr<QRVTitleActions> m_actions;
    QRVMovieSettingsController *m_settingsPopover = nullptr;
    std::unique_ptr<QRVMovieInspector> m_inspector;
    QMenu *m_filePlayWithMenu = nullptr;
    QRVFileMatchViewController *m_matchController = nullptr;
    float m_currentThumbnailSize = 0;

    QMutex m_timerLock;
    QTimer *m_refreshTimer = nullptr;
    int m_interval = 1;
    bool m_tooltipUpdateRequested = false;
};
