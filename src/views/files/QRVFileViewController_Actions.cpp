// What the user does to the selected file: play, Open With, reveal, file information, copies,
// the Sidekick and web pages of its title, match by hand, delete and trash, and the menu that
// offers it all.

#include "views/files/QRVFileViewController.h"

#include "core/File.h"
#include "core/Location.h"
#include "core/Movie.h"
#include "core/PathParts.h"
#include "core/QRVCommonAlerts.h"
#include "core/QRVCommonFiles.h"
#include "core/QRVCommonLinks.h"
#include "desktop/QRVLauncher.h"
#include "platform/AlertPresenter.h"
#include "platform/Dispatch.h"
#include "platform/FileDialogPresenter.h"
#include "scanning/QRVCommonDelete.h"
#include "store/Context.h"
#include "views/controls/SidekickRequests.h"
#include "views/files/QRVFileCopy.h"
#include "views/files/QRVFileTableModel.h"
#include "views/files/QRVFilesLogging.h"
#include "views/sheets/QRVFileMatchViewController.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>

// Gives null both for an empty selection and for several files, so the actions that test the
// result do nothing unless exactly one file is selected.
File *QRVFileViewController::singleSelectedFile() const
{
    const QList<File *> files = selectedFiles();
    return files.size() == 1 ? files.first() : nullptr;
}

// The view is held by a QPointer and may already be gone; dialogs then get a null parent window.
QWidget *QRVFileViewController::window() const
{
    return m_view ? m_view->window() : nullptr;
}

void QRVFileViewController::openFile()
{
    if (File *f = singleSelectedFile())
        QRVCommon::Files::openFile(f, window(), false);
}

void QRVFileViewController::revealFile()
{
    if (File *f = singleSelectedFile())
        QRVCommon::Files::showFileInFinder(f, window());
}

void QRVFileViewController::showFileInfo()
{
    if (File *f = singleSelectedFile())
        QRVCommon::Files::getFileInfo(f, window());
}

void QRVFileViewController::copyFilename()
{
    if (File *f = singleSelectedFile())
        QGuiApplication::clipboard()->setText(f->name());
}

// ---- Copy to a folder ----

void QRVFileViewController::copyToFolder()
{
    // The sheet answers later through a callback, so everything the copy needs is read from the
    // row here and nothing is read from it afterwards.
    File *file = singleSelectedFile();
    if (!file)
        return;
    OpenPanelOptions options;
    options.prompt = QStringLiteral("Copy file");
    options.message = QStringLiteral("Select target location");
    options.title = QStringLiteral("The selected file will be copied to the selected location");
    options.canChooseFiles = false;
    options.canChooseDirectories = true;
    options.allowsMultipleSelection = false;
    // The values, not the row: the row may be gone when the folder is chosen.
    const QString source = QRVFileCopy::localPath(file->path());
    const QString name = file->name();
    // A file without a location is copied with an empty bookmark.
    const QByteArray bookmark = file->file_location() ? file->file_location()->bookmark() : QByteArray();
    // The controller may be destroyed while the sheet is open; the QPointer then turns null and
    // the answer is ignored.
    QPointer<QRVFileViewController> self(this);
    FileDialogPresenter::current()->runOpenSheet(
        options, window(), [self, source, name, bookmark](const QStringList &paths) {
            // Only an answer of exactly one non-empty folder starts a copy.
            if (self && paths.size() == 1 && !paths.first().isEmpty())
                self->startCopy(source, paths.first(), name, bookmark);
        });
}

// The work passes through three stages: the counter goes up on the main thread, the copy runs and
// is logged on a worker, and a second hop to the main thread lowers the counter and shows a
// failure. The worker lambda carries its own copies of the strings and the bookmark, so it needs
// nothing from the controller while it runs.
void QRVFileViewController::startCopy(const QString &source, const QString &folder, const QString &name,
                                      const QByteArray &locationBookmark)
{
    // Counted before the work is queued, so runningCopies() includes a copy that is still waiting
    // for a thread.
    ++m_runningCopies;
    QPointer<QRVFileViewController> self(this);
    // The worker shares ownership of the flag, which therefore stays valid for a copy that
    // outlives the controller.
    const QRVFileCopy::CancelFlag cancel = m_cancelCopies;
    dispatchGlobal([self, source, folder, name, locationBookmark, cancel] {
        const QRVFileCopy::Result result =
            QRVFileCopy::copyFileToFolder(source, folder, name, locationBookmark, cancel);
        if (result.ok)
            qCInfo(lcFiles).noquote() << "Copied" << source << "to" << result.destination;
        else
            qCWarning(lcFiles).noquote()
                << "Copying" << source << "to" << folder << "failed:" << result.information;
        // The QPointer is tested only here, on the main thread where the controller lives. When
        // the controller is gone the outcome has still been logged, but no sheet appears.
        dispatchMain([self, result] {
            if (!self)
                return;
            // Lowered before the result is looked at, so a failed copy leaves the count just as a
            // successful one does.
            --self->m_runningCopies;
            if (result.ok)
                return;
            Alert alert = QRVCommon::Alerts::alertWithMessageText(result.message, QStringLiteral("OK"),
                                                                  QString(), QString(), result.information);
            alert.style = Alert::Style::Critical;
            AlertPresenter::current()->runSheet(alert, self->window(), {});
        });
    });
}

// ---- The title: Sidekick and web pages ----

void QRVFileViewController::openTitleInSidekick(const QString &contentType)
{
    // Without exactly one selected file, or with a file that has no title, nothing is requested.
    File *file = singleSelectedFile();
    Movie *title = file ? file->file_movie() : nullptr;
    if (!title)
        return;
    // The Sidekick reads the title from the store: a title never saved is saved first.
    if (title->objectID().isTemporaryID()) {
        store::StoreError error;
        if (!m_context->save(&error))
            qCWarning(lcFiles).noquote() << "Saving before opening the Sidekick failed:" << error.description;
    }
    // The id is asked for again here instead of being kept from the test above, because a save may
    // have replaced the temporary one.
    SidekickRequests::request(title->objectID(), contentType);
}

void QRVFileViewController::openIMDb()
{
    if (File *file = singleSelectedFile())
        QRVCommon::Links::openIMDbWithFile(file, window());
}

void QRVFileViewController::viewIniTunes()
{
    File *file = singleSelectedFile();
    if (Movie *title = file ? file->file_movie() : nullptr)
        QRVCommon::Links::viewIniTunes(title, window());
}

// ---- Match, delete, trash ----

void QRVFileViewController::openMatchDialog()
{
    QPointer<QRVFileViewController> self(this);
    QRVFileMatchViewController::beginForFile(m_matchController, m_context, singleSelectedFile(), m_view,
                                             window(), [self](int code) {
                                                 // Result code 1 is the one that refreshes the list
                                                 // and the sidebar; any other code leaves both as
                                                 // they are.
                                                 if (!self || code != 1)
                                                     return;
                                                 self->catalogChanged();
                                             });
}

void QRVFileViewController::deleteFile()
{
    File *file = singleSelectedFile();
    if (!file)
        return;
    QPointer<QRVFileViewController> self(this);
    // Success flag and message are both ignored: the list is read again whatever the outcome, so
    // it shows what the catalog holds afterwards. The guard is needed because the callback may
    // come after the controller is gone.
    QRVCommon::Delete::deleteFileFromCatalog(file, window(), m_context, [self](bool, const QString &) {
        if (self)
            self->fileRemovalFinished();
    });
}

void QRVFileViewController::moveToTrash()
{
    File *file = singleSelectedFile();
    if (!file)
        return;
    QPointer<QRVFileViewController> self(this);
    // Same course as deleteFile(), but through the helper that removes the file from disk.
    QRVCommon::Delete::deleteFileFromDisk(file, window(), m_context, [self](bool, const QString &) {
        if (self)
            self->fileRemovalFinished();
    });
}

// The list follows at once; the other views learn of a removed file from the catalog's change.
void QRVFileViewController::fileRemovalFinished()
{
    catalogChanged();
}

// fetch() only starts a read on the reader thread, so the sidebar handler runs before the table
// has its new rows. A handler must not count on the list being up to date.
void QRVFileViewController::catalogChanged()
{
    fetch();
    if (m_sidebarUpdate)
        m_sidebarUpdate();
}

// This and the two methods after it return true even when no single file is selected and the
// action did nothing.
bool QRVFileViewController::tableViewDelete()
{
    deleteFile();
    return true;
}

bool QRVFileViewController::tableViewTrash()
{
    moveToTrash();
    return true;
}

bool QRVFileViewController::tableViewMatch()
{
    openMatchDialog();
    return true;
}

// ---- The menu ----

void QRVFileViewController::buildMenu()
{
    // The view is the menu's parent and deletes it, so m_menu must not be deleted separately.
    m_menu = new QMenu(m_view);
    m_menu->setObjectName(QStringLiteral("actionMenu"));
    // Adds an item and files it under the group that decides when it is enabled. An item put in
    // neither group would stay enabled whatever is selected, because tableViewUpdateContextMenu()
    // walks just these lists.
    auto add = [this](const QString &title, void (QRVFileViewController::*slot)(), QList<QAction *> &group) {
        QAction *a = m_menu->addAction(title, this, slot);
        group << a;
        return a;
    };
    add(QStringLiteral("Play"), &QRVFileViewController::openFile, m_fileActions);
    m_openWithMenu = m_menu->addMenu(QStringLiteral("Open With"));
    m_openWithMenu->setObjectName(QStringLiteral("playMovieWithMenu"));
    // The submenu has no slot of its own; its menu action joins the group so that it is greyed out
    // along with the other file items.
    m_fileActions << m_openWithMenu->menuAction();
    add(QStringLiteral("Show in Folder"), &QRVFileViewController::revealFile, m_fileActions);
    add(QStringLiteral("File Info"), &QRVFileViewController::showFileInfo, m_fileActions);
    m_menu->addSeparator();
    add(QStringLiteral("Copy Name"), &QRVFileViewController::copyFilename, m_fileActions);
    add(QStringLiteral("Copy to Folder…"), &QRVFileViewController::copyToFolder, m_fileActions);
    m_menu->addSeparator();
    add(QStringLiteral("Info"), &QRVFileViewController::openInfo, m_titleActions);
    add(QStringLiteral("Gallery"), &QRVFileViewController::openGallery, m_titleActions);
    m_menu->addSeparator();
    // Kept separately as well as in the title group, since it has one more condition than its
    // neighbours.
    m_imdbAction = add(QStringLiteral("Show on IMDb"), &QRVFileViewController::openIMDb, m_titleActions);
    add(QStringLiteral("Find in iTunes Store"), &QRVFileViewController::viewIniTunes, m_titleActions);
    m_menu->addSeparator();
    add(QStringLiteral("Match…"), &QRVFileViewController::openMatchDialog, m_fileActions);
    m_menu->addSeparator();
    add(QStringLiteral("Delete from Catalog…"), &QRVFileViewController::deleteFile, m_fileActions);
    add(QStringLiteral("Move to Trash…"), &QRVFileViewController::moveToTrash, m_fileActions);
}

// Brings the menu in line with the current selection. It has to run before the menu is shown,
// because nothing in buildMenu() sets the enabled state.
void QRVFileViewController::tableViewUpdateContextMenu()
{
    File *file = singleSelectedFile();
    const Movie *title = file ? file->file_movie() : nullptr;
    for (QAction *a : std::as_const(m_fileActions))
        a->setEnabled(file != nullptr);
    for (QAction *a : std::as_const(m_titleActions))
        a->setEnabled(title != nullptr);
    // Must come after the loop over the title actions: that loop enables this item for any title,
    // and this line takes it back when the title has no IMDb id.
    m_imdbAction->setEnabled(title && !title->imdb_id().isEmpty());
    // With no single file the submenu keeps the applications of the last one.
    const QString ext = file ? PathParts::suffix(QRVFileCopy::localPath(file->path())).toString() : QString();
    // The menu remembers the extension it was filled for, so going from one mkv file to another
    // keeps the entries, while going on to an avi file fills it again. The validity test tells a
    // menu never filled from one filled for a file without an extension; comparing strings alone
    // would leave the menu unfilled for such a file.
    const QVariant filled = m_openWithMenu->property("extension");
    if (file && (!filled.isValid() || filled.toString() != ext)) {
        m_openWithMenu->setProperty("extension", ext);
        // The handler looks up the selection when an entry is chosen and does not capture the
        // file. One filling therefore serves later files with the same extension. The entry's data
        // names the application to open the file with.
        QRVLauncher::populateOpenWithMenu(m_openWithMenu, ext, this, [this](QAction *item) {
            if (File *f = singleSelectedFile())
                QRVCommon::Files::openFile(f, window(), false, item->data().toString());
        });
    }
}
