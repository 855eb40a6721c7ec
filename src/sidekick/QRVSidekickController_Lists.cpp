// The Sidekick's lists: the commands of the focused list (keys, double clicks, context menus), the
// Open With menus of files and episodes, the file commands, the link buttons and the director.

#include "sidekick/QRVSidekickController.h"

#include "core/File.h"
#include "core/Movie.h"
#include "core/PathParts.h"
#include "core/Person.h"
#include "core/QRVCommonFiles.h"
#include "core/QRVCommonLinks.h"
#include "desktop/QRVLauncher.h"
#include "desktop/QRVLineItemDelegate.h"
#include "desktop/QRVLinkButtons.h"
#include "platform/Dispatch.h"
#include "sidekick/QRVSidekickInfoPanels.h"
#include "sidekick/QRVSidekickListModel.h"
#include "sidekick/QRVSidekickWindow.h"
#include "store/Context.h"
#include "store/FetchRequest.h"
#include "views/controls/QRVFileListModel.h"
#include "views/controls/QRVMovieFileTableViewDelegate.h"
#include "views/controls/SidekickRequests.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QUrl>

namespace {

// Rows of the Sidekick's tables: a selected row is painted blue at half opacity while its table
// has the keyboard focus, and plain otherwise.
class RowHighlightDelegate : public QRVLineItemDelegate {
public:
    using QRVLineItemDelegate::QRVLineItemDelegate;

    // Paints the highlight itself, then hands the base class an option that no longer says
    // selected or focused. Otherwise the style could draw its own selection and focus frame over
    // the blue. A selected row in a table without the focus gets no fill, though it stays selected
    // for the commands.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const bool selected = opt.state.testFlag(QStyle::State_Selected);
        const auto *view = qobject_cast<const QAbstractItemView *>(opt.widget);
        if (selected && view && view->hasFocus())
            painter->fillRect(opt.rect, QColor::fromRgbF(0.0f, 0.35f, 1.0f, 0.5f));
        opt.state &= ~QStyle::State_Selected;
        opt.state &= ~QStyle::State_HasFocus;
        opt.backgroundBrush = Qt::NoBrush;
        QRVLineItemDelegate::paint(painter, opt, index);
    }
};

// Whether the row's object has left the catalog (merged as deleted into the Sidekick's context).
bool isGone(const store::ManagedObject *object)
{
    // Null counts as not gone, so callers check for null themselves. selectedRow() relies on this
    // for the fields a row leaves null.
    return object && object->isDeleted();
}

// The entries are not bound to a list: each command looks up the focused list and its selected row
// when it is chosen. That lets one builder serve the crew tables and the cast strips. The parent
// widget owns the menu.
QMenu *makeInfoMenu(QRVSidekickController *controller, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->addAction(QStringLiteral("Info"), controller, &QRVSidekickController::tableViewInfo);
    menu->addAction(QStringLiteral("Gallery"), controller, &QRVSidekickController::tableViewGallery);
    menu->addAction(QStringLiteral("Show on IMDb"), controller, &QRVSidekickController::tableViewImdb);
    return menu;
}

} // namespace

// Wires the Info tab's lists, menus and buttons to the commands below. Runs after m_panels and
// m_window are set, since both are used right away, and once per set of panels: a second run would
// double the connections, and a double click would then act twice.
void QRVSidekickController::buildListMenus()
{
    QRVSidekickInfoPanels *p = m_panels.get();
    for (QRVTableView *table :
         {p->movieCrewTableView(), p->personCrewTableView(), p->filesTableView(), p->episodesTableView()})
        table->setTableViewDelegate(this);
    // A view does not take ownership of its item delegate; the table passed as parent deletes it.
    for (QRVTableView *table : {p->movieCrewTableView(), p->personCrewTableView(), p->episodesTableView()})
        table->setItemDelegate(new RowHighlightDelegate(table));

    // Double clicks follow the row.
    connect(p->movieCrewTableView(), &QAbstractItemView::doubleClicked, this,
            &QRVSidekickController::selectMovieCrew);
    connect(p->personCrewTableView(), &QAbstractItemView::doubleClicked, this,
            &QRVSidekickController::selectPersonCrew);
    connect(p->filesTableView(), &QAbstractItemView::doubleClicked, this, &QRVSidekickController::selectFile);
    connect(p->episodesTableView(), &QAbstractItemView::doubleClicked, this,
            &QRVSidekickController::openMovie);
    // The signal carries an index but not its view, so the strip is captured; handleDoubleClick()
    // picks the command from the strip's identifier.
    for (QAbstractItemView *strip : {p->movieCastCollectionView(), p->personCastCollectionView()})
        connect(strip, &QAbstractItemView::doubleClicked, this, [this, strip] { handleDoubleClick(strip); });

    // Context menus.
    p->movieCrewTableView()->setMenu(makeInfoMenu(this, m_window));
    p->personCrewTableView()->setMenu(makeInfoMenu(this, m_window));
    for (QAbstractItemView *strip : {p->movieCastCollectionView(), p->personCastCollectionView()}) {
        QMenu *menu = makeInfoMenu(this, m_window);
        strip->setContextMenuPolicy(Qt::CustomContextMenu);
        // A scroll area reports this position in viewport coordinates, which is why indexAt()
        // takes it as it is and the viewport maps it to the screen.
        connect(strip, &QWidget::customContextMenuRequested, this, [strip, menu](const QPoint &pos) {
            const QModelIndex index = strip->indexAt(pos);
            if (!index.isValid())
                return; // no member under the pointer: no menu
            // The menu's commands go by focus and selection, so both move to the member under the
            // pointer before the menu opens. Without this, Info could follow a row of another
            // list.
            strip->setFocus(Qt::MouseFocusReason);
            strip->setCurrentIndex(index);
            menu->popup(strip->viewport()->mapToGlobal(pos));
        });
    }
    auto *episodeMenu = new QMenu(m_window);
    episodeMenu->setObjectName(QStringLiteral("episodeMenu"));
    episodeMenu->addAction(QStringLiteral("Info"), this, &QRVSidekickController::tableViewInfo);
    episodeMenu->addAction(QStringLiteral("Gallery"), this, &QRVSidekickController::tableViewGallery);
    episodeMenu->addAction(QStringLiteral("Show on IMDb"), this, &QRVSidekickController::tableViewImdb);
    episodeMenu->addSeparator();
    episodeMenu->addAction(QStringLiteral("Play"), this, &QRVSidekickController::openMovie);
    // tableSelectionChanged() refills this submenu when another episode is selected.
    episodeMenu->addMenu(p->playEpisodeWithMenu());
    p->episodesTableView()->setMenu(episodeMenu);
    auto *fileMenu = new QMenu(m_window);
    fileMenu->setObjectName(QStringLiteral("fileMenu"));
    fileMenu->addAction(QStringLiteral("Open"), this, &QRVSidekickController::selectFile);
    fileMenu->addMenu(p->playFileWithMenu());
    fileMenu->addAction(QStringLiteral("Show in File Manager"), this,
                        &QRVSidekickController::showFileInFinder);
    fileMenu->addAction(QStringLiteral("Properties"), this, &QRVSidekickController::getFileInfo);
    p->filesTableView()->setMenu(fileMenu);

    // Open With follows the one selected file or episode.
    connect(p->fileTableDelegate(), &QRVMovieFileTableViewDelegate::selectedFileChanged, this,
            [this](File *file) {
                const QString ext = PathParts::suffix(QUrl(file->path()).toLocalFile()).toString();
                // The callback keeps no File: openFileWithSpecialApp() reads the selection again
                // when an application is chosen, because the file may have left the catalog since
                // the menu was filled.
                QRVLauncher::populateOpenWithMenu(m_panels->playFileWithMenu(), ext, this,
                                                  [this](QAction *item) { openFileWithSpecialApp(item); });
            });
    // The episodes table needs its model by now. Setting another model gives a view a new
    // selection model, and this connection would stay with the old one.
    connect(p->episodesTableView()->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { tableSelectionChanged(m_panels->episodesTableView()); });

    // Link buttons: the title is the address or the IMDb id.
    for (QPushButton *b :
         {p->movieHomepageLinkButton(), p->showHomepageLinkButton(), p->personHomepageLinkButton()})
        connect(b, &QPushButton::clicked, this, [b] { QRVCommon::LinkButtons::openURLWithButton(b); });
    for (QPushButton *b : {p->movieIMDbLinkButton(), p->episodeIMDbLinkButton(), p->showIMDbLinkButton(),
                           p->personIMDbLinkButton()})
        connect(b, &QPushButton::clicked, this, [b] { QRVCommon::LinkButtons::openIMDBWithButton(b); });
    // openDirector() works from the last Movie row shown, so the title's button and the episode's
    // button can share it.
    for (QPushButton *b : {p->movieDirectorButton(), p->episodeDirectorButton()})
        connect(b, &QPushButton::clicked, this, &QRVSidekickController::openDirector);
}

// Updates both menus whichever table asked, each by its own selection. An Open With submenu is an
// action of its menu too, so it is disabled along with the other entries when no usable row is
// selected.
void QRVSidekickController::tableViewUpdateContextMenu()
{
    if (!m_panels)
        return;
    const bool file = selectedFileRow() != nullptr;
    const bool episode = selectedEpisode() != nullptr;
    for (QRVTableView *table : {m_panels->filesTableView(), m_panels->episodesTableView()})
        if (QMenu *menu = table->menu())
            for (QAction *action : menu->actions())
                if (!action->isSeparator())
                    action->setEnabled(table == m_panels->filesTableView() ? file : episode);
}

// With no single episode selected the submenu keeps its last entries; choosing one then does
// nothing, because openMovieWithSpecialApp() checks the selection again.
void QRVSidekickController::tableSelectionChanged(QAbstractItemView *view)
{
    if (view != m_panels->episodesTableView())
        return;
    if (Movie *episode = selectedEpisode())
        QRVLauncher::populateOpenWithMenu(m_panels->playEpisodeWithMenu(), episode, this,
                                          [this](QAction *item) { openMovieWithSpecialApp(item); });
}

// ---- The focused list and its selection ----

QString QRVSidekickController::focusedStrip() const
{
    // The window's own focusWidget() names the child that last took the focus, even while the
    // window is inactive or a menu is open, so menu commands still find their list.
    QWidget *focus = m_window ? m_window->focusWidget() : nullptr;
    if (!focus || !m_panels)
        return QString();
    if (focus == m_panels->movieCastCollectionView() || focus == m_panels->personCastCollectionView())
        return focus->property("identifier").toString();
    return QString();
}

// The tag tells the tables apart in the switches below: 2 is a title's crew, 3 the files, 5 a
// person's crew and 6 the episodes.
int QRVSidekickController::focusedTableTag() const
{
    QWidget *focus = m_window ? m_window->focusWidget() : nullptr;
    if (!focus || !m_panels)
        return 0;
    for (QRVTableView *t : {m_panels->movieCrewTableView(), m_panels->personCrewTableView(),
                            m_panels->filesTableView(), m_panels->episodesTableView()})
        if (focus == t)
            return t->property("tag").toInt();
    return 0;
}

// Answers null for a view with another kind of model, for none or several rows selected, and for a
// row with a deleted object. The callers here use the pointer at once and keep none.
const QRVSidekickListRow *QRVSidekickController::selectedRow(QAbstractItemView *view) const
{
    auto *model = view ? qobject_cast<QRVSidekickListModel *>(view->model()) : nullptr;
    if (!model || !view->selectionModel())
        return nullptr;
    // selectedRows() lists a row when it is selected in its full width. Where it finds none, the
    // selected cells are counted instead: one cell leads to its row, while two cells give null
    // even if they share a row.
    QModelIndexList rows = view->selectionModel()->selectedRows();
    if (rows.isEmpty()) // a strip without whole-row selection
        rows = view->selectionModel()->selectedIndexes();
    const QRVSidekickListRow *row = rows.size() == 1 ? model->rowAt(rows.first().row()) : nullptr;
    // A row whose object left the catalog offers nothing until the list is rebuilt.
    return row && !isGone(row->object) && !isGone(row->person) && !isGone(row->movie) ? row : nullptr;
}

// The file list's selection comes from its delegate, so this does not go through selectedRow(). A
// null file passes isGone() and is returned as null.
File *QRVSidekickController::selectedFileRow() const
{
    File *file = m_panels ? m_panels->fileTableDelegate()->selectedFile() : nullptr;
    return isGone(file) ? nullptr : file;
}

Movie *QRVSidekickController::selectedEpisode() const
{
    const QRVSidekickListRow *row = m_panels ? selectedRow(m_panels->episodesTableView()) : nullptr;
    return row ? row->movie : nullptr;
}

// Goes through SidekickRequests instead of calling setManagedObjectID() here, and sends the id,
// not the pointer. A null object, meaning no usable row, sends nothing.
void QRVSidekickController::postPersonOrMovie(store::ManagedObject *object, const QString &contentType)
{
    if (object)
        SidekickRequests::request(object->objectID(), contentType);
}

// A title's cast and crew lead to a person, a person's cast and crew to a title, an episode row to
// the episode. The file list has no target and ends in the default. A focused strip without a
// single selected row ends there as well, since its table tag is 0.
store::ManagedObject *QRVSidekickController::focusedRowTarget() const
{
    if (!m_panels)
        return nullptr;
    const QString strip = focusedStrip();
    const QRVSidekickListRow *row = nullptr;
    if (strip == QLatin1String("MovieCast") && (row = selectedRow(m_panels->movieCastCollectionView())))
        return row->person;
    if (strip == QLatin1String("PersonCast") && (row = selectedRow(m_panels->personCastCollectionView())))
        return row->movie;
    switch (focusedTableTag()) {
    case 2:
        row = selectedRow(m_panels->movieCrewTableView());
        return row ? row->person : nullptr;
    case 5:
        row = selectedRow(m_panels->personCrewTableView());
        return row ? row->movie : nullptr;
    case 6:
        return selectedEpisode();
    default:
        return nullptr;
    }
}

// ---- Commands ----

QString QRVSidekickController::currentContentType() const
{
    return selectedTab() != 0 ? QStringLiteral("Gallery") : QStringLiteral("Info");
}

// The target opens in the tab now shown, so following a row does not switch tabs.
void QRVSidekickController::followRow(QAbstractItemView *view, bool toPerson)
{
    const QRVSidekickListRow *row = m_panels ? selectedRow(view) : nullptr;
    // Both pointers are cast to their common base because the conditional operator needs one type
    // for its branches.
    store::ManagedObject *target = !row       ? nullptr
                                   : toPerson ? static_cast<store::ManagedObject *>(row->person)
                                              : static_cast<store::ManagedObject *>(row->movie);
    postPersonOrMovie(target, currentContentType());
}

void QRVSidekickController::selectMovieCast()
{
    followRow(infoPanels()->movieCastCollectionView(), true);
}

void QRVSidekickController::selectMovieCrew()
{
    followRow(infoPanels()->movieCrewTableView(), true);
}

void QRVSidekickController::selectPersonCast()
{
    followRow(infoPanels()->personCastCollectionView(), false);
}

void QRVSidekickController::selectPersonCrew()
{
    followRow(infoPanels()->personCrewTableView(), false);
}

// Serves the double click, the menu's Open and, through tableViewPlay(), the keyboard.
void QRVSidekickController::selectFile()
{
    if (File *file = selectedFileRow())
        QRVCommon::Files::openFile(file, m_window, false);
}

void QRVSidekickController::openMovie()
{
    if (Movie *episode = selectedEpisode())
        QRVCommon::Files::openMovie(episode, m_window);
}

void QRVSidekickController::openFileWithSpecialApp(QAction *item)
{
    File *file = selectedFileRow();
    // The file is looked up when the entry is chosen, so one deleted after the menu was filled is
    // not opened. The action's data is passed on as the application.
    if (file && item)
        QRVCommon::Files::openFile(file, m_window, false, item->data().toString());
}

void QRVSidekickController::openMovieWithSpecialApp(QAction *item)
{
    Movie *episode = selectedEpisode();
    if (episode && item)
        QRVCommon::Files::openMovie(episode, m_window, item->data().toString());
}

void QRVSidekickController::getFileInfo()
{
    if (File *file = selectedFileRow())
        QRVCommon::Files::getFileInfo(file, m_window);
}

void QRVSidekickController::showFileInFinder()
{
    if (File *file = selectedFileRow())
        QRVCommon::Files::showFileInFinder(file, m_window);
}

// Info on a cast or crew row follows it like a double click, in the tab now shown; an episode row
// asks for the Info tab outright. The crew tables reach their command through tableViewPlay().
void QRVSidekickController::tableViewInfo()
{
    const QString strip = focusedStrip();
    if (strip == QLatin1String("MovieCast"))
        return selectMovieCast();
    if (strip == QLatin1String("PersonCast"))
        return selectPersonCast();
    switch (focusedTableTag()) {
    // Handled here because tableViewPlay() would play the episode.
    case 6:
        postPersonOrMovie(selectedEpisode(), QStringLiteral("Info"));
        return;
    // A file has no page to show, and passing it on to tableViewPlay() would open it.
    case 3:
        return;
    default:
        tableViewPlay();
    }
}

void QRVSidekickController::tableViewGallery()
{
    postPersonOrMovie(focusedRowTarget(), QStringLiteral("Gallery"));
}

// Casting a null target gives null both times, so without a usable row nothing opens.
void QRVSidekickController::tableViewImdb()
{
    store::ManagedObject *target = focusedRowTarget();
    if (auto *person = dynamic_cast<Person *>(target))
        QRVCommon::Links::openIMDbWithPerson(person, m_window);
    else if (auto *movie = dynamic_cast<Movie *>(target))
        QRVCommon::Links::openIMDbWithMovie(movie, m_window);
}

// Runs the main command of the focused table. A strip has tag 0 and does nothing here; it sends
// handleDoubleClick() instead.
void QRVSidekickController::tableViewPlay()
{
    switch (focusedTableTag()) {
    case 2:
        return selectMovieCrew();
    case 3:
        return selectFile();
    case 5:
        return selectPersonCrew();
    case 6:
        return openMovie();
    default:
        return;
    }
}

// An identifier other than those of the two cast strips, such as the gallery's MovieImages, does
// nothing.
void QRVSidekickController::handleDoubleClick(QWidget *strip)
{
    const QString identifier = strip ? strip->property("identifier").toString() : QString();
    if (identifier == QLatin1String("MovieCast"))
        selectMovieCast();
    else if (identifier == QLatin1String("PersonCast"))
        selectPersonCast();
}

void QRVSidekickController::openDirector()
{
    Movie *movie = m_managedMovieObject;
    if (!movie || isGone(movie) || movie->director_name().isEmpty() || !movie->director_id())
        return;
    // The id goes into the deferred call, not the Movie, which could be deleted by the time the
    // call runs.
    const qint64 directorId = *movie->director_id();
    // The controller may be destroyed before the call runs; the guarded pointer is null then.
    QPointer<QRVSidekickController> self(this);
    dispatchMain([self, directorId] {
        if (!self)
            return;
        store::FetchRequest request(QStringLiteral("Person"));
        request.predicate = store::Predicate::format(QStringLiteral("id == %@"), {directorId});
        const auto found = self->m_managedObjectContext->executeFetchRequest(request);
        // Anything but a single match is ignored: with no Person stored, or two sharing the id,
        // there is no clear one to show.
        if (found.size() == 1)
            SidekickRequests::request(found.first()->objectID(), QStringLiteral("Info"));
    });
}
