// The Movies view's inspector: its sections per tab, and what the cast, crew and file tables and
// the poster do.

#include "views/movies/QRVMovieViewController.h"

#include "core/File.h"
#include "core/Movie.h"
#include "core/PathParts.h"
#include "core/Person.h"
#include "core/QRVCommonFiles.h"
#include "core/QRVCommonLinks.h"
#include "core/QRVSubtitleCommon.h"
#include "desktop/QRVLauncher.h"
#include "platform/Dispatch.h"
#include "scanning/QRVCommonDelete.h"
#include "views/controls/QRVMovieFileTableViewDelegate.h"
#include "views/controls/QRVMovieInfoPoster.h"
#include "views/controls/SidekickRequests.h"
#include "views/movies/QRVMovieBrowserView.h"
#include "views/movies/QRVMovieInspector.h"
#include "views/movies/QRVMoviesLog.h"
#include "views/movies/QRVTitleActions.h"
#include "views/sheets/QRVFileMatchViewController.h"

#include "store/Context.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QUrl>

// Needs m_view and m_actions to exist already: the menus are made as children of the view, and the
// poster takes its menu from the title actions. The "Open With" menu comes first because the
// inspector's maker receives it. An empty `make` gives the plain QRVMovieInspector; a subclass
// passes its own through Components.
void QRVMovieViewController::buildInspector(
    const std::function<std::unique_ptr<QRVMovieInspector>(QMenu *, QWidget *)> &make)
{
    m_filePlayWithMenu = new QMenu(QStringLiteral("Open With"), m_view);
    m_filePlayWithMenu->setObjectName(QStringLiteral("filePlayWithMenu"));
    m_inspector = make ? make(m_filePlayWithMenu, m_view)
                       : std::make_unique<QRVMovieInspector>(m_filePlayWithMenu, m_view);

    // The poster: a click opens the title's gallery; the secondary click the title's menu.
    QRVImageView *poster = m_inspector->movieInfoPoster()->imageView();
    connect(poster, &QRVImageView::clicked, this, &QRVMovieViewController::openGallery);
    poster->setImageViewDelegate(this);
    poster->setMenu(m_actions->actionMenu());
    // A null image is dropped, so the poster keeps the picture it shows instead of going blank.
    // With the poster as context object, Qt ends the connection when the poster is destroyed.
    connect(this, &QRVMovieViewController::inspectorPosterChanged, poster, [poster](const QImage &image) {
        if (!image.isNull())
            poster->setImage(image);
    });

    connect(m_inspector.get(), &QRVMovieInspector::homepageClicked, this,
            [this] { m_actions->handleHomepageClick(m_inspector->homepageButton()); });

    // People: double click opens the gallery; keys and menu go through the table operations.
    auto personMenu = [this](void (QRVMovieViewController::*info)(),
                             void (QRVMovieViewController::*gallery)(),
                             void (QRVMovieViewController::*imdb)()) {
        // Each call makes a separate menu, so the cast menu acts on the cast selection and the
        // crew menu on the crew selection. The view, as parent, deletes them.
        auto *menu = new QMenu(m_view);
        menu->addAction(QStringLiteral("Info"), this, info);
        menu->addAction(QStringLiteral("Gallery"), this, gallery);
        menu->addAction(QStringLiteral("Show on IMDb"), this, imdb);
        return menu;
    };
    QRVTableView *cast = m_inspector->castTableView();
    cast->setTableViewDelegate(this);
    cast->setMenu(personMenu(&QRVMovieViewController::selectCastInfo,
                             &QRVMovieViewController::selectCastGallery,
                             &QRVMovieViewController::openCastIMDb));
    connect(cast, &QAbstractItemView::doubleClicked, this, &QRVMovieViewController::selectCastGallery);
    QRVTableView *crew = m_inspector->crewTableView();
    crew->setTableViewDelegate(this);
    crew->setMenu(personMenu(&QRVMovieViewController::selectCrewInfo,
                             &QRVMovieViewController::selectCrewGallery,
                             &QRVMovieViewController::openCrewIMDb));
    connect(crew, &QAbstractItemView::doubleClicked, this, &QRVMovieViewController::selectCrewGallery);

    // Files.
    QRVTableView *files = m_inspector->filesTableView();
    files->setTableViewDelegate(this);
    connect(files, &QAbstractItemView::doubleClicked, this, &QRVMovieViewController::openFile);
    auto *fileMenu = new QMenu(m_view);
    fileMenu->setObjectName(QStringLiteral("fileMenu"));
    fileMenu->addAction(QStringLiteral("Open"), this, &QRVMovieViewController::openFile);
    // The same menu object the inspector was given. It hangs here as a submenu, and the
    // selectedFileChanged handler below refills it, so its entries follow the selected file.
    fileMenu->addMenu(m_filePlayWithMenu);
    fileMenu->addAction(QStringLiteral("Show in File Manager"), this,
                        &QRVMovieViewController::showFileInFinder);
    fileMenu->addAction(QStringLiteral("Properties"), this, &QRVMovieViewController::getFileInfo);
    QAction *subtitles = fileMenu->addAction(QStringLiteral("Refresh Subtitles"));
    subtitles->setObjectName(QStringLiteral("refreshFileSubtitles"));
    // The action passes itself as the sender. It carries no "tag" property, which reads as 0, so
    // selectedFiles() takes the file table's selected file and not every file of the title.
    connect(subtitles, &QAction::triggered, this, [this, subtitles] { refreshSubtitles(subtitles); });
    fileMenu->addSeparator();
    fileMenu->addAction(QStringLiteral("Match…"), this, &QRVMovieViewController::openMatchDialog);
    fileMenu->addSeparator();
    fileMenu->addAction(QStringLiteral("Delete from Catalog…"), this, &QRVMovieViewController::deleteFile);
    fileMenu->addAction(QStringLiteral("Move to Trash…"), this, &QRVMovieViewController::moveToTrash);
    files->setMenu(fileMenu);
    connect(m_inspector->fileTableDelegate(), &QRVMovieFileTableViewDelegate::selectedFileChanged, this,
            [this](File *file) {
                // The stored path is read as a URL and turned into a local path before the suffix
                // is taken; the suffix decides what the "Open With" menu offers.
                const QString ext = PathParts::suffix(QUrl(file->path()).toLocalFile()).toString();
                QRVLauncher::populateOpenWithMenu(m_filePlayWithMenu, ext, this,
                                                  [this](QAction *item) { openFileWithSpecialApp(item); });
            });
}

// ---- People ----

namespace {

// Hands over the person's object id, not the pointer. The null check here lets the four callers
// pass the table's selection on as it is; with no person selected nothing is requested.
void postPerson(Person *person, const char *contentType)
{
    if (!person)
        return;
    SidekickRequests::request(person->objectID(), QLatin1String(contentType));
}

} // namespace

void QRVMovieViewController::selectCastInfo()
{
    postPerson(m_inspector->selectedCastPerson(), "Info");
}

void QRVMovieViewController::selectCrewInfo()
{
    postPerson(m_inspector->selectedCrewPerson(), "Info");
}

void QRVMovieViewController::selectCastGallery()
{
    postPerson(m_inspector->selectedCastPerson(), "Gallery");
}

void QRVMovieViewController::selectCrewGallery()
{
    postPerson(m_inspector->selectedCrewPerson(), "Gallery");
}

void QRVMovieViewController::openCastIMDb()
{
    if (Person *p = m_inspector->selectedCastPerson())
        QRVCommon::Links::openIMDbWithPerson(p, window());
}

void QRVMovieViewController::openCrewIMDb()
{
    if (Person *p = m_inspector->selectedCrewPerson())
        QRVCommon::Links::openIMDbWithPerson(p, window());
}

// ---- Files ----

void QRVMovieViewController::openFile()
{
    if (File *file = m_inspector->selectedFile())
        QRVCommon::Files::openFile(file, window(), false);
}

void QRVMovieViewController::openFileWithSpecialApp(QAction *item)
{
    // The action's data holds the string that names the chosen application; the file table's
    // delegate does the opening.
    if (item)
        m_inspector->fileTableDelegate()->openFileWithSpecialApp(item->data().toString());
}

void QRVMovieViewController::getFileInfo()
{
    if (File *file = m_inspector->selectedFile())
        QRVCommon::Files::getFileInfo(file, window());
}

void QRVMovieViewController::showFileInFinder()
{
    if (File *file = m_inspector->selectedFile())
        QRVCommon::Files::showFileInFinder(file, window());
}

// After a file delete, also a cancelled one: the view refetches.
void QRVMovieViewController::refetchAfterFileChange()
{
    // The order matters: the content has to be marked out of date first, as
    // updateContentIfNeeded() refetches only what is marked.
    prepareContentUpdate();
    updateContentIfNeeded();
}

void QRVMovieViewController::deleteFile()
{
    File *file = m_inspector->selectedFile();
    if (!file)
        return;
    // The callback may run after this controller is gone, so it holds a QPointer and checks it. It
    // ignores both the result and the message, which is why a cancelled delete refetches too.
    QPointer<QRVMovieViewController> self(this);
    QRVCommon::Delete::deleteFileFromCatalog(file, window(), m_context, [self](bool, const QString &) {
        if (self)
            self->refetchAfterFileChange();
    });
}

void QRVMovieViewController::moveToTrash()
{
    File *file = m_inspector->selectedFile();
    if (!file)
        return;
    // Guarded like deleteFile(): the callback touches the controller only if it still exists, and
    // refetches whatever the outcome.
    QPointer<QRVMovieViewController> self(this);
    QRVCommon::Delete::deleteFileFromDisk(file, window(), m_context, [self](bool, const QString &) {
        if (self)
            self->refetchAfterFileChange();
    });
}

// A null sender counts as "any other sender". For example, with one title of three files selected,
// the browser as sender gives all three, while an untagged menu action gives the one file selected
// in the table, or an empty list.
QList<File *> QRVMovieViewController::selectedFiles(const QObject *sender) const
{
    if (sender &&
        (sender == static_cast<const QObject *>(m_browser) || sender->property("tag").toInt() == 1)) {
        const Movie *movie = selectedMovie();
        return movie ? movie->movie_files() : QList<File *>();
    }
    File *file = m_inspector->selectedFile();
    return file ? QList<File *>{file} : QList<File *>();
}

void QRVMovieViewController::refreshSubtitles(const QObject *sender)
{
    // Each file starts its own background listing, so this returns before any of the lists has
    // been updated.
    for (File *file : selectedFiles(sender))
        refreshSelectedFile(file);
}

// Works in three steps: copy what the listing needs, list the folder on a background thread, then
// come back to the main thread to merge, save and reload. The selection may have moved on
// meanwhile, so the inspector's files are reloaded only if its current title still contains this
// file.
void QRVMovieViewController::refreshSelectedFile(File *file)
{
    if (!file)
        return;
    // Id, name and path are copied here because the File belongs to the main thread's context and
    // must not be read from the background thread.
    const store::ObjectID id = file->objectID();
    const QString name = file->name();
    const QString path = file->path();
    QPointer<QRVMovieViewController> self(this);
    dispatchGlobal([self, id, name, path] {
        // Sidecar files added since the last listing are seen.
        QRVSubtitleCommon::resetExternalSubtitleStringCache();
        const std::optional<QString> sidecars = QRVSubtitleCommon::externalSubtitleString(name, path);
        dispatchMain([self, id, sidecars] {
            if (!self)
                return;
            // The file may have been deleted from the catalog while the folder was being listed,
            // so it is looked up again by id; a missing object ends the refresh quietly.
            auto *file = dynamic_cast<File *>(self->m_context->existingObjectWithID(id));
            if (!file)
                return;
            // No value means the folder could not be listed, which is different from a listing
            // that found no sidecar files. The merge below still runs and is told of the
            // difference.
            if (!sidecars)
                qCWarning(lcMovies).noquote()
                    << "Sidecar subtitles of" << file->path() << "not refreshed: the folder cannot be listed";
            const QString current = file->generalText_Language_List();
            // A null string is passed as "no list" and an empty one as an empty list, so the merge
            // can tell them apart.
            const std::optional<QString> updated = QRVSubtitleCommon::replacingSidecarPart(
                current.isNull() ? std::nullopt : std::optional<QString>(current), sidecars);
            // Saves only a real change. QString compares null and empty as equal, so going from no
            // list to an empty one writes nothing.
            if (updated && *updated != current) {
                file->setGeneralText_Language_List(*updated);
                store::StoreError error;
                if (!self->m_context->save(&error)) {
                    qCWarning(lcMovies).noquote()
                        << "The subtitles of" << file->name() << "could not be saved:" << error.description;
                    // Without the rollback the unsaved list would stay in the context, and unsaved
                    // changes in the main context make the view read its rows on the GUI thread.
                    self->m_context->rollback();
                }
            }
            // The row that was selected is selected again, alone.
            if (self->m_inspector->movie() && self->m_inspector->movie()->movie_files().contains(file))
                self->m_inspector->reloadFiles(file);
        });
    });
}

void QRVMovieViewController::openMatchDialog()
{
    File *file = m_inspector->selectedFile();
    if (!file)
        return;
    // The dialog's answer comes later, so the callback keeps the id and looks the file up again
    // instead of holding the pointer.
    const store::ObjectID fileId = file->objectID();
    QPointer<QRVMovieViewController> self(this);
    QRVFileMatchViewController::beginForFile(
        m_matchController, m_context, file, m_view, window(), [self, fileId](int code) {
            // Only code 1 counts as a match; any other code leaves the list and the sidebar as
            // they are.
            if (!self || code != 1 || !self->m_context)
                return;
            // Has to come before the refetch, because the next fetch is the one that selects the
            // matched file's title. If the file no longer exists, the list is still refetched,
            // without a match to select.
            if (auto *matched = static_cast<File *>(self->m_context->existingObjectWithID(fileId)))
                self->setMatchingFile(matched);
            self->prepareContentUpdate();
            self->updateContentIfNeeded();
            self->refreshSidebar();
        });
}

// ---- Table operations ----

int QRVMovieViewController::currentResponderTableTag() const
{
    // The cast gives null when nothing has the focus or the focused widget is no QRVTableView. A
    // table of that class outside this inspector matches none of the three below and also yields
    // 0.
    auto *table = qobject_cast<QRVTableView *>(QApplication::focusWidget());
    if (!table || !m_inspector)
        return 0;
    for (QRVTableView *own :
         {m_inspector->castTableView(), m_inspector->crewTableView(), m_inspector->filesTableView()})
        if (table == own)
            return own->property("tag").toInt();
    return 0;
}

void QRVMovieViewController::forResponderTable(void (QRVMovieViewController::*cast)(),
                                               void (QRVMovieViewController::*crew)(),
                                               void (QRVMovieViewController::*files)())
{
    const int tag = currentResponderTableTag();
    // For example, tag 2 picks `crew`. Tag 0 picks null, and so does a table whose caller passed
    // nullptr, so both cases end without an action.
    auto action = tag == 1 ? cast : tag == 2 ? crew : tag == 3 ? files : nullptr;
    if (action)
        (this->*action)();
}

void QRVMovieViewController::tableViewInfo()
{
    forResponderTable(&QRVMovieViewController::selectCastInfo, &QRVMovieViewController::selectCrewInfo,
                      &QRVMovieViewController::getFileInfo);
}

void QRVMovieViewController::tableViewGallery()
{
    // The file table has no gallery, so the key does nothing there.
    forResponderTable(&QRVMovieViewController::selectCastGallery, &QRVMovieViewController::selectCrewGallery,
                      nullptr);
}

void QRVMovieViewController::tableViewImdb()
{
    forResponderTable(&QRVMovieViewController::openCastIMDb, &QRVMovieViewController::openCrewIMDb, nullptr);
}

// Play starts playback only in the file table; for a person in the cast or crew table it shows the
// Info page instead.
void QRVMovieViewController::tableViewPlay()
{
    forResponderTable(&QRVMovieViewController::selectCastInfo, &QRVMovieViewController::selectCrewInfo,
                      &QRVMovieViewController::openFile);
}

// Answers true whichever table has the focus, also when no dialog opens. With the file table
// focused but no file selected, openMatchDialog() returns without doing anything.
bool QRVMovieViewController::tableViewMatch()
{
    if (currentResponderTableTag() == 3)
        openMatchDialog();
    return true;
}

void QRVMovieViewController::imageViewUpdateContextMenu()
{
    // The poster shows the title actions' own menu (set in buildInspector), so they bring it up to
    // date.
    m_actions->updateContextMenu();
}
