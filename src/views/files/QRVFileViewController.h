#pragma once

#include "store/FetchRequest.h"
#include "store/Predicate.h"
#include "views/inspector/QRVMovieFileCellContent.h"
#include "views/inspector/QRVTableView.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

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
// its file information, match it by hand, and delete it from the catalog or move it to the Trash.
// Main thread only.
class QRVFileViewController : public QObject, public QRVTableViewDelegate {
    Q_OBJECT
public:
    explicit QRVFileViewController(store::Context *context, QObject *parent = nullptr);
    ~QRVFileViewController() override;

    QWidget *view() const;
    QRVTableView *filesTableView() const { return m_table; }
    QRVFileTableModel *model() const { return m_model; }
    QMenu *actionMenu() const { return m_menu; }

    void setSortDescriptors(const QList<store::SortDescriptor> &sort);
    // The sidebar's predicate on File rows (null = every file); refetches.
    void setFilterPredicate(const store::Predicate &predicate);
    // The search field's predicate on File rows (null = no search); refetches.
    void setSearchPredicate(const store::Predicate &predicate);
    // The predicate of the installed global filter (null for none).
    store::Predicate fetchPredicate() const { return m_fetchPredicate; }
    int currentGlobalFilter() const { return m_currentGlobalFilter; }
    // Installs the predicate of QRVCommon's global filter when it changed, and refetches then.
    void updateFetchPredicateIfNeeded();
    // Fetches the rows again, keeping the selected file when it is still listed.
    void fetch();

    // Puts the header and the File, General, Video, Audio and Subtitles sections into the
    // inspector's stack (a widget with a QVBoxLayout) and focuses the table.
    void setStackView(QWidget *stackView);
    QRVFileInspector *inspector() const { return m_inspector.get(); }
    // Re-reads the subtitle preferences and shows the selected file again.
    void updateSettings();

    QList<File *> selectedFiles() const;
    void openFile();
    void revealFile();
    void showFileInfo();
    void openMatchDialog();
    void deleteFile();
    void moveToTrash();
    // Called after a match, delete or trash changed the catalog.
    void setSidebarUpdateHandler(std::function<void()> handler) { m_sidebarUpdate = std::move(handler); }

    // QRVTableViewDelegate
    // I and G open the file's title in the Sidekick, D its IMDb page; nothing for an unmatched file.
    void tableViewInfo() override { openTitleInSidekick(QStringLiteral("Info")); }
    void tableViewGallery() override { openTitleInSidekick(QStringLiteral("Gallery")); }
    void tableViewImdb() override;
    void tableViewPlay() override { openFile(); }
    void tableViewUpdateContextMenu() override;
    bool tableViewDelete() override;
    bool tableViewTrash() override;
    bool tableViewMatch() override;

private:
    void openTitleInSidekick(const QString &contentType);
    File *singleSelectedFile() const;
    QWidget *window() const;
    void catalogChanged();
    void selectionChanged();

    store::Context *m_context;
    QPointer<QWidget> m_view;
    QRVTableView *m_table = nullptr;
    QRVFileTableModel *m_model = nullptr;
    QMenu *m_menu = nullptr;
    QAction *m_playAction = nullptr;
    QAction *m_revealAction = nullptr;
    QAction *m_infoAction = nullptr;
    QMenu *m_openWithMenu = nullptr;
    QAction *m_matchAction = nullptr;
    QAction *m_deleteAction = nullptr;
    QAction *m_trashAction = nullptr;
    QRVFileMatchViewController *m_matchController = nullptr;
    std::function<void()> m_sidebarUpdate;
    std::unique_ptr<QRVFileInspector> m_inspector;
    QRVSubtitleSettings m_subtitleSettings;
    QList<store::SortDescriptor> m_sort;
    store::Predicate m_filterPredicate;
    store::Predicate m_searchPredicate;
    store::Predicate m_fetchPredicate;
    int m_currentGlobalFilter = 0;
};
