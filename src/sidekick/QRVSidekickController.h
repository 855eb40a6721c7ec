#pragma once

#include "store/ObjectID.h"
#include "views/controls/QRVTableView.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <memory>

struct CatalogChange;
class CatalogFollower;
class File;
class Movie;
class Person;
class QAbstractItemView;
class QAction;
class QMenu;
class QPropertyAnimation;
class QPushButton;
class QRVSidekickGallery;
class QRVSidekickHistory;
class QRVSidekickPersonDetails;
class QRVSidekickInfoPanels;
struct QRVSidekickListRow;
class QRVSidekickWindow;
namespace store {
class Context;
class Coordinator;
class ManagedObject;
} // namespace store

// The Sidekick: a dark side window that shows one title, episode or person at a time in an Info
// tab and a Gallery tab, with back and forward history. There is one per run; the main window makes
// it on the first SidekickRequests::showRequested, and closing the window keeps the controller, its
// contexts and its history. A title the user deletes from the catalog (CatalogChanges::titleDeleted
// of the main context) empties the history and closes the window.
//
// It reads from its own main-queue context on the store (managedObjectContext()). It follows the
// change feed of the main context like the main window's views: each change the feed announces is
// merged into its context at once, and a change that concerns the object on view or a row its Info
// tab shows rebuilds that tab once per turn while the window is open; a row that is gone is never
// acted on. What comes from the network is written in the private child localObjectContext(); each
// save of that child is committed to the store at once (a failure is logged and retried with the
// next save). GUI thread only, but localObjectContext() which is used inside its own perform().
class QRVSidekickController : public QObject, public QRVTableViewDelegate {
    Q_OBJECT
public:
    explicit QRVSidekickController(store::Coordinator *coordinator, QObject *parent = nullptr);
    ~QRVSidekickController() override;

    // The window (made on first use).
    QRVSidekickWindow *window();
    void showWindow();
    void close();

    store::Context *managedObjectContext() const { return m_managedObjectContext.get(); }
    store::Context *localObjectContext() const { return m_localObjectContext.get(); }

    // Shows the Movie row or Person with this id (from managedObjectContext()) and records it in the
    // history. Answers false, showing nothing new, when the row no longer exists.
    bool setManagedObjectID(const store::ObjectID &id);
    store::ObjectID managedObjectID() const { return m_managedObjectID; }
    // "Info" selects the Info tab, anything else the Gallery tab.
    void setContent(const QString &contentType);
    // {"ContentType": "Info"} or {"ContentType": "Gallery"} for the tab now shown.
    QVariantMap contentTypeDictionary() const;
    // 0 Info, 1 Gallery.
    int selectedTab() const;

    // The object shown (a Movie row or a Person of managedObjectContext(); null before the first),
    // the last Movie row and the last Person shown.
    store::ManagedObject *managedObject() const { return m_managedObject; }
    Movie *managedMovieObject() const { return m_managedMovieObject; }
    Person *managedPersonObject() const { return m_managedPersonObject; }
    // Whether the object with this id is the one on view now (for answers that arrive late).
    bool isShown(const store::ObjectID &id) const;

    // Commands of the focused list or image strip (keys I, G, D and Return, double clicks, context
    // menus). An image strip sends handleDoubleClick() for a double click, I and Return.
    void tableViewInfo() override;
    void tableViewGallery() override;
    void tableViewImdb() override;
    void tableViewPlay() override;
    // A table's menu offers its row commands only while the row's object still exists.
    void tableViewUpdateContextMenu() override;
    void handleDoubleClick(QWidget *strip);

    // Following a list row (each acts only with exactly one row selected): the cast member's or
    // crew member's person, the credit's title, in the tab now shown; the file opens with its
    // default application; the episode plays.
    void selectMovieCast();
    void selectMovieCrew();
    void selectPersonCast();
    void selectPersonCrew();
    void selectFile();
    void openMovie();
    // The Movie row last shown's director, when one Person has the director's id.
    void openDirector();
    // The file list's commands.
    void getFileInfo();
    void showFileInFinder();
    void openFileWithSpecialApp(QAction *item);
    void openMovieWithSpecialApp(QAction *item);

    // Back and forward through the history; the history itself.
    void goBack();
    void goForward();
    QRVSidekickHistory *history() const { return m_history; }
    // The Info tab's panels and lists (made with the window).
    QRVSidekickInfoPanels *infoPanels();
    // The whole plot or biography, as stored, of what the Info tab shows.
    QString synopsisText();
    // "Copy Synopsis" (Ctrl+Shift+C in the window, and the synopsis text's context menu).
    QAction *copySynopsisAction() const { return m_copySynopsisAction; }
    // Re-reads the object on view and rebuilds both tabs for it (no history entry).
    void refreshManagedObject();

signals:
    // After each rebuild for an object (also when it is shown again from the history).
    void managedObjectShown(store::ManagedObject *object);
    // The tab switched (0 Info, 1 Gallery).
    void tabChanged(int tab);

public:
    // The application's main context, where "Use as Thumbnail" stores a poster, and whose change
    // feed brings every save of the catalog into managedObjectContext(), keeps the Info tab current
    // and says when the user deleted a title.
    void setMainContext(store::Context *context);
    QRVSidekickGallery *gallery() const { return m_gallery; }
    QRVSidekickPersonDetails *personDetails() const { return m_personDetails; }

private:
    void buildWindow();
    // The Gallery tab, the person details and the image strips (QRVSidekickController_Gallery.cpp).
    void buildGallery();
    QAbstractItemView *makeImageStrip(const QString &identifier);
    void setManagedObject(store::ManagedObject *object);
    void handleMultiSectionButtonClick();
    void setFirstResponder();
    void updateHistoryControls();
    void buildListMenus();
    // Fills the Info tab for the object; keepLayout leaves the panels in place (and the keyboard
    // focus with them) when the object needs the same panels as before.
    void showPanels(store::ManagedObject *object, bool keepLayout);
    // A change of the catalog: merged into managedObjectContext() at once.
    void mergeChange(const CatalogChange &change);
    // Rebuilds the Info tab for the object on view once a change concerned it (closes the window
    // when the object is gone).
    void rebuildShownObject();
    // The list that has the keyboard focus: a cast strip's identifier or a table's tag (0: none).
    QString focusedStrip() const;
    int focusedTableTag() const;
    // The one selected row of a list (null for none or several).
    const QRVSidekickListRow *selectedRow(QAbstractItemView *view) const;
    File *selectedFileRow() const;
    Movie *selectedEpisode() const;
    // The object the focused list's selected row leads to (a Person or a Movie row), for G and D.
    store::ManagedObject *focusedRowTarget() const;
    QString currentContentType() const;
    void followRow(QAbstractItemView *view, bool toPerson);
    void postPersonOrMovie(store::ManagedObject *object, const QString &contentType);
    void tableSelectionChanged(QAbstractItemView *view);
    void handleDeletedMovie();
    void windowWillClose();
    void commitLocalSave();
    bool saveContext(const char *when);

    std::unique_ptr<store::Context> m_managedObjectContext;
    std::unique_ptr<store::Context> m_localObjectContext;
    QPointer<QRVSidekickWindow> m_window;
    std::unique_ptr<QRVSidekickInfoPanels> m_panels;
    QRVSidekickHistory *m_history = nullptr;
    QAction *m_backAction = nullptr;
    QAction *m_forwardAction = nullptr;
    QAction *m_copySynopsisAction = nullptr;
    QPropertyAnimation *m_titleFade = nullptr; // the title line's alpha on a tab switch
    store::ObjectID m_managedObjectID;
    store::ManagedObject *m_managedObject = nullptr;
    Movie *m_managedMovieObject = nullptr;
    Person *m_managedPersonObject = nullptr;
    store::Context *m_mainContext = nullptr;
    QMetaObject::Connection m_titleDeleted; // from the main context's change feed
    QMetaObject::Connection m_changed;      // the same feed's changes, merged here
    CatalogFollower *m_follower = nullptr;  // follows that feed for the Info tab
    QRVSidekickGallery *m_gallery = nullptr;
    QRVSidekickPersonDetails *m_personDetails = nullptr;
};
