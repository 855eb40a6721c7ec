/*
 * Runs a window that shows one catalog object at a time on an info and a gallery tab, and keeps it
 * in step with the store. An object enters through setManagedObjectID(), which looks up its row,
 * and setManagedObject(), which fills the panels and records it in the history; stepping through
 * the history calls the same entry again. Saves of the private child context go through the
 * main-queue context to the store. Changes announced by the main context's feed are merged back
 * and lead to a rebuild that keeps the reader's place. The window and its panels are built on
 * first use.
 */
#include "sidekick/QRVSidekickController.h"

#include "core/CatalogChanges.h"
#include "core/CatalogFollower.h"
#include "core/Movie.h"
#include "core/Person.h"
#include "platform/Dispatch.h"
#include "sidekick/QRVSidekickHistory.h"
#include "sidekick/QRVSidekickImageActions.h"
#include "sidekick/QRVSidekickInfoPanels.h"
#include "sidekick/QRVSidekickLog.h"
#include "sidekick/QRVSidekickTitleField.h"
#include "sidekick/QRVSidekickWindow.h"
#include "store/Context.h"
#include "store/Coordinator.h"
#include "views/controls/QRVDisclosureViewController.h"
#include "views/controls/QRVMovieInfoPoster.h"
#include "views/controls/QRVTextField.h"

#include <QAction>
#include <QMenu>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>

namespace {

constexpr char ContentTypeKey[] = "ContentType";

} // namespace

// The child context takes the main-queue context as its parent, so the parent has to be made first
// and go last.
QRVSidekickController::QRVSidekickController(store::Coordinator *coordinator, QObject *parent)
    : QObject(parent),
      m_managedObjectContext(std::make_unique<store::Context>(store::Context::MainQueue, coordinator)),
      m_localObjectContext(
          std::make_unique<store::Context>(store::Context::PrivateQueue, m_managedObjectContext.get()))
{
    // The connected function runs on the child's thread and only posts the commit. The controller
    // may be gone when the posted call runs on the GUI thread, hence the guarded pointer.
    QPointer<QRVSidekickController> self(this);
    // A save of the child (on its thread) is committed to the store at once, on the GUI thread.
    connect(
        m_localObjectContext.get(), &store::Context::didSave, this,
        [self] {
            dispatchMain([self] {
                if (self)
                    self->commitLocalSave();
            });
        },
        Qt::DirectConnection);
    // The history shows an entry through this callback, and a result of false tells it that the
    // row no longer exists.
    m_history =
        new QRVSidekickHistory([this](const store::ObjectID &id) { return setManagedObjectID(id); }, this);
    connect(m_history, &QRVSidekickHistory::changed, this, &QRVSidekickController::updateHistoryControls);
}

QRVSidekickController::~QRVSidekickController()
{
    // The feed is cut off first, so that no merge or rebuild reaches the window and contexts while
    // they are taken down.
    disconnect(m_changed);
    delete m_follower;
    // Work queued on the child's thread finishes before the contexts go.
    m_localObjectContext->performAndWait([] {});
    // A commit posted by a last child save may not have had its turn on the main thread yet, so
    // what it would have saved is saved here.
    saveContext("at quit");
    // The panels and the window go before the contexts that own the objects they show, and the
    // child context before its parent.
    m_panels.reset();
    delete m_window.data();
    m_localObjectContext.reset();
    m_managedObjectContext.reset();
}

QRVSidekickWindow *QRVSidekickController::window()
{
    if (!m_window)
        buildWindow();
    return m_window;
}

QRVSidekickInfoPanels *QRVSidekickController::infoPanels()
{
    // Called for its effect: the panels are made in buildWindow() and do not exist before it.
    window();
    return m_panels.get();
}

// The order matters here: the history controls are updated once their actions exist, and the copy
// action is added to the text view once the panels exist.
void QRVSidekickController::buildWindow()
{
    m_window = new QRVSidekickWindow;
    m_window->setWindowTitle(m_window->tabLabel(0));
    connect(m_window, &QRVSidekickWindow::segmentClicked, this,
            &QRVSidekickController::handleMultiSectionButtonClick);
    connect(m_window, &QRVSidekickWindow::closing, this, &QRVSidekickController::windowWillClose);
    // The title line fades to its tab's alpha in 1.1 s, easing out.
    m_titleFade = new QPropertyAnimation(m_window->titleField(), "alphaValue", m_window);
    m_titleFade->setDuration(1100);
    QEasingCurve easeOut(QEasingCurve::BezierSpline);
    easeOut.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    m_titleFade->setEasingCurve(easeOut);
    connect(m_window->titleField(), &QRVSidekickTitleField::doubleClicked, this, [this] {
        // Zoom: fill the screen, or back to the size before.
        m_window->setWindowState(m_window->windowState() ^ Qt::WindowMaximized);
    });

    // History: a click steps, holding the button opens its menu; Alt+Left and Alt+Right step too.
    m_window->backButton()->setMenu(m_history->previousObjectsMenu());
    m_window->forwardButton()->setMenu(m_history->nextObjectsMenu());
    connect(m_window->backButton(), &QToolButton::clicked, this, &QRVSidekickController::goBack);
    connect(m_window->forwardButton(), &QToolButton::clicked, this, &QRVSidekickController::goForward);
    m_backAction = new QAction(QStringLiteral("Back"), m_window);
    m_backAction->setShortcut(QKeySequence::Back);
    m_forwardAction = new QAction(QStringLiteral("Forward"), m_window);
    m_forwardAction->setShortcut(QKeySequence::Forward);
    connect(m_backAction, &QAction::triggered, this, &QRVSidekickController::goBack);
    connect(m_forwardAction, &QAction::triggered, this, &QRVSidekickController::goForward);
    // The actions sit in no menu, so their shortcuts work only because they are added to the
    // window.
    m_window->addAction(m_backAction);
    m_window->addAction(m_forwardAction);
    // updateHistoryControls() checks only for the window, so both actions must have been made by
    // now.
    updateHistoryControls();

    m_panels = std::make_unique<QRVSidekickInfoPanels>(
        [this](const QString &identifier) { return makeImageStrip(identifier); }, m_window);
    // The synopsis (or biography) to the clipboard, from the window's key or the text's menu.
    m_copySynopsisAction = new QAction(QStringLiteral("Copy Synopsis"), m_window);
    m_copySynopsisAction->setObjectName(QStringLiteral("copySynopsis"));
    m_copySynopsisAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    m_copySynopsisAction->setShortcutVisibleInContextMenu(true);
    connect(m_copySynopsisAction, &QAction::triggered, this,
            [this] { QRVSidekickImageActions::copySynopsis(synopsisText()); });
    m_window->addAction(m_copySynopsisAction);
    m_panels->textView()->addAction(m_copySynopsisAction);
    // The text view now builds its context menu from its own actions, which replaces the standard
    // text menu.
    m_panels->textView()->setContextMenuPolicy(Qt::ActionsContextMenu);
    buildListMenus();

    buildGallery();
}

void QRVSidekickController::showWindow()
{
    window()->show();
    m_window->raise();
    m_window->activateWindow();
    // Told after show(), so that the follower's isShown test already finds the window visible.
    if (m_follower)
        m_follower->shown();
}

void QRVSidekickController::close()
{
    // Does not go through window(), which would build one just to close it.
    if (m_window)
        m_window->close();
}

bool QRVSidekickController::setManagedObjectID(const store::ObjectID &id)
{
    // A row that is gone shows nothing and leaves the id of the object on view in place.
    store::ManagedObject *object = m_managedObjectContext->existingObjectWithID(id);
    if (!object || object->isDeleted())
        return false;
    m_managedObjectID = id;
    setManagedObject(object);
    return true;
}

bool QRVSidekickController::isShown(const store::ObjectID &id) const
{
    // Compared by id, since the caller's row may belong to another context. A null id matches
    // nothing.
    return m_managedObject && !id.isNull() && m_managedObject->objectID() == id;
}

void QRVSidekickController::setManagedObject(store::ManagedObject *object)
{
    // Makes sure that the window and the panels exist, as everything below uses them directly.
    window();
    m_managedObject = object;
    m_window->setWindowTitle(m_window->tabLabel(m_window->selectedSegment()));
    // Only the pointer of the object's own kind is replaced: when a person follows a movie,
    // m_managedMovieObject still holds the movie.
    if (auto *movie = dynamic_cast<Movie *>(object))
        m_managedMovieObject = movie;
    else if (auto *person = dynamic_cast<Person *>(object))
        m_managedPersonObject = person;

    // The panels are taken out and added again even if the list is the same, because this is a
    // fresh showing and not an update in place.
    showPanels(object, false);
    m_window->stackScrollView()->verticalScrollBar()->setValue(0);
    setFirstResponder();
    // The entry's name is read from the title field, so this has to follow showPanels(), which
    // fills it. Steps made by the history itself pass through here too.
    m_history->addHistoryObject(object->objectID(), m_window->titleField()->stringValue());
    emit managedObjectShown(object);
}

void QRVSidekickController::showPanels(store::ManagedObject *object, bool keepLayout)
{
    const auto line = QRVSidekickInfoPanels::titleLineFor(object);
    m_window->titleField()->setAttributedTitle(line.text, line.darkStart, line.darkLength, line.lightStart,
                                               line.lightLength);
    // showObject() fills the panels in either case and returns the list that belongs in the
    // window. With keepLayout and an unchanged list the widgets stay where they are; otherwise the
    // window is emptied and filled in the new order.
    const QList<QWidget *> panels = m_panels->showObject(object);
    if (keepLayout && panels == m_window->panels())
        return;
    m_window->removeAllPanels();
    for (QWidget *panel : panels) {
        m_window->addPanel(panel);
        // The poster panels keep their own look; every other panel takes the dark one.
        if (auto *section = qobject_cast<QRVDisclosureViewController *>(panel);
            section && !qobject_cast<QRVMovieInfoPoster *>(panel))
            section->initForHUD();
    }
}

void QRVSidekickController::rebuildShownObject()
{
    if (!m_managedObject || !m_window)
        return;
    // Two cases count as gone: the object is marked deleted in this context, or its row can no
    // longer be found by id.
    if (m_managedObject->isDeleted() ||
        !m_managedObjectContext->existingObjectWithID(m_managedObject->objectID())) {
        // Gone from the catalog: nothing of it stays on offer (the history drops it when chosen).
        m_window->removeAllPanels();
        close();
        return;
    }
    QScrollBar *scroll = m_window->stackScrollView()->verticalScrollBar();
    // Read before the panels change, since refilling them can move the bar. When the new content
    // is shorter, setValue() limits the old position to the new range.
    const int position = scroll->value();
    showPanels(m_managedObject, true);
    scroll->setValue(position);
    // Focus stays where the user put it and is set again only when that widget is no longer
    // visible.
    QWidget *focus = m_window->focusWidget();
    if (!focus || !focus->isVisible())
        setFirstResponder();
}

void QRVSidekickController::refreshManagedObject()
{
    // Unlike rebuildShownObject(), this goes through the whole showing again: it scrolls to the
    // top, resets the focus, reports to the history and emits managedObjectShown.
    if (m_managedObject && !m_managedObject->isDeleted())
        setManagedObject(m_managedObject);
}

QString QRVSidekickController::synopsisText()
{
    return infoPanels()->synopsisText();
}

void QRVSidekickController::setFirstResponder()
{
    if (!m_window || m_window->selectedSegment() != 0)
        return; // the gallery focuses its own strip
    QWidget *target = nullptr;
    // For a person the cast list takes the focus only if its panel is in the window, and the crew
    // table otherwise. The panels must therefore be in place before this is called.
    if (dynamic_cast<Movie *>(m_managedObject))
        target = m_panels->movieCastCollectionView();
    else if (m_managedObject)
        target = m_window->panels().contains(m_panels->personInfoCast())
                     ? m_panels->personCastCollectionView()
                     : m_panels->personCrewTableView();
    if (target)
        target->setFocus(Qt::OtherFocusReason);
}

void QRVSidekickController::setContent(const QString &contentType)
{
    // Any text other than "Info" selects the second tab.
    const int wanted = contentType == QLatin1String("Info") ? 0 : 1;
    // Asking for the current tab ends here, so the fade is not restarted and tabChanged is not
    // sent again.
    if (wanted == window()->selectedSegment())
        return;
    m_window->selectSegment(wanted);
    handleMultiSectionButtonClick();
}

int QRVSidekickController::selectedTab() const
{
    // Answers 0 before a window exists, without building one.
    return m_window ? m_window->selectedSegment() : 0;
}

QVariantMap QRVSidekickController::contentTypeDictionary() const
{
    return {{QLatin1String(ContentTypeKey), currentContentType()}};
}

// Serves both a click on a segment and setContent(), and takes the tab from the window's selected
// segment, which must be up to date before the call.
void QRVSidekickController::handleMultiSectionButtonClick()
{
    const int s = m_window->selectedSegment();
    m_window->tabView()->setCurrentIndex(s);
    m_window->setWindowTitle(m_window->tabLabel(s));
    // Dimmer over the images: 0.8 on Info, 0.4 on Gallery, from wherever the line is now.
    m_titleFade->stop();
    // No start value is set, so the animation reads the current alpha as it starts. A second click
    // halfway through a fade turns back without a jump.
    m_titleFade->setEndValue(s == 0 ? 0.8 : 0.4);
    m_titleFade->start();
    setFirstResponder();
    emit tabChanged(s);
}

// ---- History ----

void QRVSidekickController::goBack()
{
    m_history->goBack();
}

void QRVSidekickController::goForward()
{
    m_history->goForward();
}

void QRVSidekickController::updateHistoryControls()
{
    // The history can change before there is a window; buildWindow() brings the controls up to
    // date once they exist.
    if (!m_window)
        return;
    m_window->backButton()->setEnabled(m_history->canGoBack());
    m_window->forwardButton()->setEnabled(m_history->canGoForward());
    m_backAction->setEnabled(m_history->canGoBack());
    m_forwardAction->setEnabled(m_history->canGoForward());
}

// ---- Closing and saving ----

void QRVSidekickController::handleDeletedMovie()
{
    // The slot takes no id: whichever title was deleted, the history is emptied and the window
    // closes, which in turn saves through windowWillClose().
    m_history->clear();
    close();
}

void QRVSidekickController::windowWillClose()
{
    saveContext("on close");
}

// Having nothing to save counts as success. A failure is logged and reported as false with no
// rollback here, and `when` only completes the log line.
bool QRVSidekickController::saveContext(const char *when)
{
    if (!m_managedObjectContext->hasChanges())
        return true;
    store::StoreError error;
    if (m_managedObjectContext->save(&error))
        return true;
    qCWarning(lcSidekick).noquote()
        << QStringLiteral("Saving data in Sidekick went wrong: %1").arg(error.description) << when;
    return false;
}

void QRVSidekickController::commitLocalSave()
{
    // The main context's change feed announces the save, as it does every other one.
    saveContext("after a download");
}

void QRVSidekickController::mergeChange(const CatalogChange &change)
{
    // Repacks the feed's change as the save notification that the context knows how to merge, with
    // the updated keys passed along.
    store::SaveNotification note;
    note.inserted = change.inserted;
    note.updated = change.updated;
    note.deleted = change.deleted;
    note.updatedKeys = change.updatedKeys;
    m_managedObjectContext->mergeChangesFromContextDidSave(note);
}

void QRVSidekickController::setMainContext(store::Context *context)
{
    // The old connections and the old follower go first, so this can be called again with another
    // context. When the new one has no change feed, the controller is left following nothing.
    disconnect(m_titleDeleted);
    disconnect(m_changed);
    delete m_follower;
    m_follower = nullptr;
    m_mainContext = context;
    CatalogChanges *changes = CatalogChanges::of(context);
    if (!changes)
        return;
    m_titleDeleted =
        connect(changes, &CatalogChanges::titleDeleted, this, &QRVSidekickController::handleDeletedMovie);
    // Every save reaches the store before the feed announces it, so the merge reads what is stored.
    m_changed = connect(changes, &CatalogChanges::changed, this, &QRVSidekickController::mergeChange);
    CatalogFollower::View view;
    // A change matters when it touches one of the rows the panels report as shown. Before the
    // first object is shown, no change does.
    view.concerns = [this](const CatalogChange &change) {
        return m_managedObject && m_panels && change.touchesAny(m_panels->shownObjectIDs());
    };
    view.isShown = [this] { return m_window && m_window->isVisible(); };
    view.updateIfNeeded = [this] { rebuildShownObject(); };
    view.followsGlobalFilter = false;
    // The view's functions hold a plain `this`, so the follower must not outlive the controller's
    // parts; the destructor deletes it before the window and the contexts.
    m_follower = new CatalogFollower(context, std::move(view), this);
}
