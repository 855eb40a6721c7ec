#pragma once

#include "store/FetchRequest.h"
#include "store/ObjectID.h"
#include "store/Predicate.h"
#include "views/controls/QRVContentView.h"
#include "views/controls/QRVMovieFileCellContent.h"
#include "views/controls/QRVTableView.h"

#include <QObject>
#include <QPointer>
#include <QSet>

#include <atomic>
#include <functional>
#include <memory>

class CatalogFollower;
class CatalogReader;
class File;
class QMenu;
class QRVFileInspector;
class QRVFileMatchViewController;
class QRVFileTableModel;
class QWidget;
namespace store {
class Context;
}

// The Files view: a table of the catalogued File rows that pass the sidebar's predicate, the
// search field and the global watch filter, with their technical columns. The table's keys and
// context menu play a file (also with another application), reveal it in the file manager, show
// its file information, copy its name or the file itself to a folder, open its title in the
// Sidekick, on IMDb or in the iTunes Store, match it by hand, and delete it from the catalog or
// move it to the Trash. Main thread only; the list is read on the view's own reader thread
// (CatalogReader): the predicates and the order are worked out there, and the table gets the ids of
// the listed rows. A copy runs on a worker thread.
class QRVFileViewController : public QObject, public QRVTableViewDelegate, public QRVContentView {
    Q_OBJECT
public:
    explicit QRVFileViewController(store::Context *context, QObject *parent = nullptr);
    ~QRVFileViewController() override;

    QWidget *view() const;
    QWidget *view() override { return m_view.data(); }
    QRVTableView *filesTableView() const { return m_table; }
    QRVFileTableModel *model() const { return m_model; }
    // The context and action menu, its items enabled for the selected file.
    QMenu *actionMenu() override;
    int arrangedObjectCount() const override;

    void setSortDescriptors(const QList<store::SortDescriptor> &sort) override;
    // The sidebar's predicate on File rows (null = every file); refetches.
    void setFilterPredicate(const store::Predicate &predicate) override;
    // The search field's predicate on File rows (null = no search); refetches.
    void setSearchPredicate(const store::Predicate &predicate) override;
    // The predicate of the installed global filter (null for none).
    store::Predicate fetchPredicate() const { return m_fetchPredicate; }
    int currentGlobalFilter() const { return m_currentGlobalFilter; }
    // Installs the predicate of QRVCommon's global filter when it changed, and refetches then.
    void updateFetchPredicateIfNeeded();
    // Reads the rows again off the GUI thread; when the answer lands, the table shows it, keeping
    // the selected file when it is still listed, and fetched() is emitted. A read started later
    // supersedes this one.
    void fetch();
    // A read of the rows has been started whose answer has not landed yet.
    bool isFetching() const;
    // The ids of the files `request` selects, in its order, then stably by a column of the table
    // (none below 0) in `order`; the reader thread's read of the rows. A column whose order the
    // stored columns give (QRVFileTableModel::storedSortKeys) is read without making objects.
    static QList<store::ObjectID> readFileIDs(store::Context &reader, const store::FetchRequest &request,
                                              int column, Qt::SortOrder order, QString *failure);

    // Puts the header and the File, General, Video, Audio and Subtitles sections into the
    // inspector's stack (a widget with a QVBoxLayout) and focuses the table.
    void setStackView(QWidget *stackView) override;
    QRVFileInspector *inspector() const { return m_inspector.get(); }
    // Re-reads the subtitle preferences and shows the selected file again.
    void updateSettings() override;

    QList<File *> selectedFiles() const;
    void openFile();
    void openOrPlay() override { openFile(); }
    // Every toolbar action; no view options.
    bool offersToolbarAction(ToolbarAction) const override { return true; }
    void revealFile();
    void showFileInfo();
    // Puts the file's name on the clipboard.
    void copyFilename();
    // Asks for a folder, then copies the file there on a worker thread; a failure is shown in a
    // sheet and leaves nothing behind in the folder.
    void copyToFolder();
    int runningCopies() const { return m_runningCopies; }
    void openInfo() override { openTitleInSidekick(QStringLiteral("Info")); }
    void openGallery() override { openTitleInSidekick(QStringLiteral("Gallery")); }
    void openIMDb();
    void viewIniTunes();
    void openMatchDialog();
    void deleteFile();
    void moveToTrash();
    // Called after a match, delete or trash changed the catalog.
    void setSidebarUpdateHandler(std::function<void()> handler) { m_sidebarUpdate = std::move(handler); }

    // QRVTableViewDelegate
    // I and G open the file's title in the Sidekick, D its IMDb page; nothing for an unmatched file.
    void tableViewInfo() override { openInfo(); }
    void tableViewGallery() override { openGallery(); }
    void tableViewImdb() override { openIMDb(); }
    void tableViewPlay() override { openFile(); }
    void tableViewUpdateContextMenu() override;
    bool tableViewDelete() override;
    bool tableViewTrash() override;
    bool tableViewMatch() override;

signals:
    // The number of listed objects after a fetch or a change of the selection (the status line).
    void itemCountChanged(int count);
    // The table shows the answer of the newest read of the rows.
    void fetched();

private:
    void openTitleInSidekick(const QString &contentType);
    File *singleSelectedFile() const;
    QWidget *window() const;
    void buildMenu();
    void catalogChanged();
    void showFetched(const QList<store::ObjectID> &ids, const QString &error);
    void fileRemovalFinished();
    void selectionChanged();
    void setUpColumns();
    void saveColumns() const;
    void askForEpisodeImdbId(File *file);
    void startCopy(const QString &source, const QString &folder, const QString &name,
                   const QByteArray &locationBookmark);

    store::Context *m_context;
    CatalogReader *m_reader = nullptr;
    CatalogFollower *m_follower = nullptr;
    QPointer<QWidget> m_view;
    QRVTableView *m_table = nullptr;
    QRVFileTableModel *m_model = nullptr;
    QMenu *m_menu = nullptr;
    QList<QAction *> m_fileActions;  // need one selected file
    QList<QAction *> m_titleActions; // need one selected file with a title
    QAction *m_imdbAction = nullptr; // needs the title's IMDb id too
    QMenu *m_openWithMenu = nullptr;
    QRVFileMatchViewController *m_matchController = nullptr;
    std::function<void()> m_sidebarUpdate;
    std::unique_ptr<QRVFileInspector> m_inspector;
    QRVSubtitleSettings m_subtitleSettings;
    QList<store::SortDescriptor> m_sort;
    store::Predicate m_filterPredicate;
    store::Predicate m_searchPredicate;
    store::Predicate m_fetchPredicate;
    int m_currentGlobalFilter = 0;
    bool m_updateNeeded = false;       // a catalog change concerns the list since its last fetch
    bool m_landing = false;            // a read's answer replaces the rows and makes the selection
    QSet<store::ObjectID> m_imdbAsked; // episodes whose IMDb id was asked for
    store::ObjectID m_inspectedID;     // the file the inspector shows
    std::shared_ptr<std::atomic_bool> m_cancelCopies = std::make_shared<std::atomic_bool>(false);
    int m_runningCopies = 0;
};
