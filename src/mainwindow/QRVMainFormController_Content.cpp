// Content-view switching, the search field and the inspector tab bar.
#include "mainwindow/QRVMainFormController.h"

#include "core/QRVCommonImages.h"
#include "mainwindow/QRVAppDelegate.h"
#include "mainwindow/QRVContentViews.h"
#include "mainwindow/QRVIcons.h"
#include "mainwindow/QRVMainSidebar.h"
#include "mainwindow/QRVMainWindowHooks.h"
#include "mainwindow/QRVScanControl.h"
#include "mainwindow/QRVSegmentedControl.h"
#include "mainwindow/QRVSidebarCells.h"
#include "mainwindow/QRVToolbarWindow.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "ui_QRVMainFormController.h"

#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

namespace {

// Gives the pixels that installView adds to the window height to get the minimum height of the
// inspector stack. It is a sum and not a product: a window 800 high gives 1250 for Movies (800 +
// 450) and 900 for Studios (800 + 100). A tag not listed adds 0, so the stack is then at least as
// high as the window.
double heightFactor(int tag)
{
    switch (tag) {
    case QRVContentViewMovies:
        return 450;
    case QRVContentViewTVShows:
        return 1250;
    case QRVContentViewCast:
    case QRVContentViewCrew:
        return 1000;
    case QRVContentViewStudios:
        return 100;
    case QRVContentViewFiles:
        return 150;
    }
    return 0;
}

// A tag not listed gives a null string, which leaves the search field without a placeholder.
QString placeholderText(int tag)
{
    switch (tag) {
    case QRVContentViewMovies:
        return QStringLiteral("Search for movies");
    case QRVContentViewTVShows:
        return QStringLiteral("Search for TV shows");
    case QRVContentViewCast:
        return QStringLiteral("Search for cast");
    case QRVContentViewCrew:
        return QStringLiteral("Search for crew");
    case QRVContentViewStudios:
        return QStringLiteral("Search for studios");
    case QRVContentViewFiles:
        return QStringLiteral("Search for files");
    }
    return QString();
}

// Groups the three tags that are treated alike: switchToView hands them the sort descriptors on
// each switch, and searchBeganEditing drops their filter before a search.
bool isGeneric(int tag)
{
    return tag == QRVContentViewCast || tag == QRVContentViewCrew || tag == QRVContentViewStudios;
}

} // namespace

// Null until a view has been made for the current tag, so callers test the result before they use
// it.
QRVContentView *QRVMainFormController::currentContentView() const
{
    return m_views.value(m_currentTag);
}

QRVContentView *QRVMainFormController::contentView(int tag) const
{
    return m_views.value(tag);
}

// Builds the view for a tag and keeps it in m_views, where later switches find it again. The hook
// is asked first; without a hook, or when it returns null, the controller makes its own view.
// Nothing is shown here: that is left to installView.
QRVContentView *QRVMainFormController::makeView(int tag)
{
    QRVContentViewSetup setup;
    setup.context = m_context;
    setup.scan = m_scan;
    setup.sortDescriptors = m_sortDescriptors;
    QPointer<QRVMainFormController> self(this);
    setup.refreshSidebar = [self] {
        const auto refresh = [self] {
            if (self)
                self->refreshSidebar();
        };
        // Refreshing the sidebar touches widgets, so a call from another thread is handed to the
        // main thread. The controller may be gone by the time it runs, hence the test of self
        // inside refresh.
        isMainThread() ? refresh() : dispatchMain(refresh);
    };
    // Movies starts on the saved tab. TV Shows takes the tab that the Movies view has now, or 0 if
    // no Movies view exists yet.
    if (tag == QRVContentViewMovies)
        setup.selectedInspectorTabBarItem =
            UserDefaults::standard()->integerForKey(QStringLiteral("selectedTabItem"));
    else if (tag == QRVContentViewTVShows)
        setup.selectedInspectorTabBarItem = m_views.contains(QRVContentViewMovies)
                                                ? m_views[QRVContentViewMovies]->selectedInspectorTabBarItem()
                                                : 0;
    QRVContentView *v = m_hooks.makeContentView ? m_hooks.makeContentView(tag, setup) : nullptr;
    if (!v)
        v = makeOwnContentView(tag, setup);
    // Only the view shown sets the count: a hidden view's read may land after the shown view's.
    v->setItemCountHandler([this, v](int count) {
        if (currentContentView() == v)
            updateStatus(count);
    });
    if (tag == QRVContentViewMovies || tag == QRVContentViewTVShows)
        v->setSelectedInspectorTabBarItem(setup.selectedInspectorTabBarItem);
    if (tag == QRVContentViewFiles)
        v->setSortDescriptors(m_sortDescriptors);
    // Before this insert currentContentView() cannot return v, so a count reported during the
    // set-up above is dropped by the handler. installView makes up for it by sending the count
    // itself at its end.
    m_views.insert(tag, v);
    return v;
}

// Makes the view for a tag the one on screen. The tests come before any change, so a refused
// switch leaves the present view alone. The range test relies on Movies having the lowest and TV
// Shows the highest tag. m_currentTag changes only in installView: up to that call,
// currentContentView() is still the view being left.
void QRVMainFormController::switchToView(int tag)
{
    if (tag < QRVContentViewMovies || tag > QRVContentViewTVShows)
        return;
    // Movies is the one view that may be opened without a catalog.
    if (tag != QRVContentViewMovies && refusedWithoutCatalog())
        return;
    auto *d = UserDefaults::standard();
    const bool browser = tag == QRVContentViewMovies || tag == QRVContentViewTVShows;
    // Leaving the browsers hides the bar but does not write the setting, so it comes back as it
    // was on the next switch to Movies or TV Shows.
    showInspectorTabBar(browser ? d->boolForKey(QStringLiteral("inspectorBarVisible")) : false);
    if (tag == QRVContentViewMovies)
        setSelectedInspectorBarItem(d->integerForKey(QStringLiteral("selectedTabItem")));

    for (auto it = m_viewButtons.cbegin(); it != m_viewButtons.cend(); ++it)
        it.value()->setChecked(it.key() == tag);

    if (tag == QRVContentViewTVShows || isGeneric(tag))
        QRVCommon::Images::setQualitySmallShowImages();

    // A view is built on the first switch to its tag and reused after that.
    QRVContentView *v = m_views.value(tag);
    if (!v)
        v = makeView(tag);
    if (QWidget *w = v->view())
        w->setVisible(true);
    // A view kept from an earlier switch gets the present descriptors here. Files is given them in
    // makeView only.
    if (isGeneric(tag))
        v->setSortDescriptors(m_sortDescriptors);

    installView(tag);

    v->setStackView(m_stackView);
    // updateLocalData makes the same exception for Files.
    if (tag != QRVContentViewFiles)
        v->updateContentIfNeeded();
    if (tag == QRVContentViewTVShows)
        v->nodeSelected();

    // The zoom slider is bound to the poster size of the Movies and TV Shows browsers.
    if (browser) {
        const QString key = tag == QRVContentViewMovies ? QStringLiteral("moviesThumbnailSize")
                                                        : QStringLiteral("showsThumbnailSize");
        m_zoomSlider->setProperty("boundKey", key);
        // Putting back the saved size must not look like the user moving the slider, so
        // valueChanged is held back while the value is set. The saved double is cut to a whole
        // number: 120.7 becomes 120.
        const QSignalBlocker block(m_zoomSlider);
        m_zoomSlider->setValue(int(d->doubleForKey(key)));
        m_zoomSlider->show();
    } else {
        m_zoomSlider->setProperty("boundKey", QString());
        m_zoomSlider->hide();
    }

    if (auto *app = QRVAppDelegate::current()) {
        app->selectMenuItemWithTag(tag, 1, 6);
        if (QAction *item = app->tvShowsSidebarMenuItem()) {
            // The item acts on the TV Shows view only, and follows its sidebar.
            item->setEnabled(tag == QRVContentViewTVShows);
            if (tag == QRVContentViewTVShows) {
                // The title names what the item will do, so a hidden sidebar reads "Show". The
                // view calls this again whenever its sidebar changes, perhaps after the menu item
                // is gone, which is why the item is held by QPointer. The direct call below sets
                // the title for the present state.
                const auto retitle = [item = QPointer<QAction>(item), v] {
                    if (item)
                        item->setText(QStringLiteral("%1 TV Shows Sidebar")
                                          .arg(v->ownSidebarHidden() ? QStringLiteral("Show")
                                                                     : QStringLiteral("Hide")));
                };
                v->setOwnSidebarChangedHandler(retitle);
                retitle();
            }
        }
    }
}

// The order of the array must match the cases in handleActionsAction: 0 menu, 1 info, 2 gallery, 3
// play. Without a current view all four are disabled. The bound of 4 keeps the loop inside the
// array if the control has more segments.
void QRVMainFormController::updateToolbarAvailability()
{
    using Action = QRVContentView::ToolbarAction;
    const QRVContentView *v = currentContentView();
    const Action segments[] = {Action::Menu, Action::Info, Action::Gallery, Action::Play};
    for (int i = 0; i < m_actionsSegmentedControl->segmentCount() && i < 4; ++i)
        m_actionsSegmentedControl->segment(i)->setEnabled(v && v->offersToolbarAction(segments[i]));
}

void QRVMainFormController::installView(int tag)
{
    QRVContentView *v = m_views.value(tag);
    if (!v)
        return;
    // The old view is looked up through m_currentTag, so it has to be hidden before the tag
    // changes.
    if (m_currentTag != tag)
        if (QRVContentView *old = currentContentView())
            if (QWidget *w = old->view())
                w->hide();
    // From here on currentContentView() is the new view. The toolbar update, the search and the
    // status count below depend on that.
    m_currentTag = tag;
    updateToolbarAvailability();

    setSideBarFilterPredicate();

    if (QWidget *w = v->view()) {
        // A reused view is already in the stack and must not be added twice.
        if (m_mainContentView->indexOf(w) < 0)
            m_mainContentView->addWidget(w);
        m_mainContentView->setCurrentWidget(w);
        w->show();
    }

    m_stackScrollHeightCorrectionFactor = heightFactor(tag);
    m_stackView->setMinimumHeight(int(m_window->height() + m_stackScrollHeightCorrectionFactor));

    m_searchField->setPlaceholderText(placeholderText(tag));
    // Carry the typed text over to the new view.
    const QString carried = m_searchField->text();
    // The field already holds this text, so only the predicate is set, this time with the search
    // format of the new view.
    applySearchText(carried);
    if (m_searchFieldDirty && !carried.isEmpty()) {
        QPointer<QRVMainFormController> self(this);
        if (tag == QRVContentViewTVShows) {
            dispatchMain([self, carried] {
                // This runs in a later turn, when the user may have switched again. Without the
                // test the text and the search mode would go to whichever view is current then.
                if (!self || self->m_currentTag != QRVContentViewTVShows)
                    return;
                if (auto *tv = self->currentContentView())
                    tv->setSearchModus(true);
                self->applySearchText(carried);
                QTimer::singleShot(1000, self, [self] {
                    if (self)
                        self->updateShows();
                });
            });
        } else if (tag == QRVContentViewStudios) {
            dispatchMain([self, carried] {
                if (self && self->m_currentTag == QRVContentViewStudios)
                    self->applySearchText(carried);
            });
        }
    }

    // The views share one inspector scroll area, so the old offset would otherwise carry over.
    m_stackScrollView->verticalScrollBar()->setValue(0);
    m_stackScrollView->horizontalScrollBar()->setValue(0);
    sendStatusCount();
}

void QRVMainFormController::sendStatusCount()
{
    const QRVContentView *v = currentContentView();
    updateStatus(v ? v->arrangedObjectCount() : 0);
}

// Brings the field and the current view's predicate in line with the text. The field is written
// only if it differs, with m_settingSearchText raised so that the change can be told from typing.
void QRVMainFormController::applySearchText(const QString &text)
{
    if (m_searchField->text() != text) {
        m_settingSearchText = true;
        m_searchField->setText(text);
        m_settingSearchText = false;
    }
    QRVContentView *v = currentContentView();
    if (!v)
        return;
    const QString format = v->searchFormat();
    // With no text, or a view that offers no search format, an empty predicate takes away any
    // earlier search.
    if (text.isEmpty() || format.isEmpty()) {
        v->setSearchPredicate(store::Predicate());
        return;
    }
    // The text is passed as the variable "value" and not pasted into the format, so quotes or
    // percent signs typed by the user stay plain text.
    v->setSearchPredicate(
        store::Predicate::format(format).withSubstitutionVariables({{QStringLiteral("value"), text}}));
}

void QRVMainFormController::updateSearchBinding()
{
    if (m_currentTag == QRVContentViewMovies || m_currentTag == QRVContentViewTVShows)
        applySearchText(m_searchField->text());
}

void QRVMainFormController::startSearch()
{
    m_searchField->setFocus(Qt::ShortcutFocusReason);
    // With the old text selected, typing replaces it.
    m_searchField->selectAll();
}

// Acts on the TV Shows view even while another view is shown, and does nothing if it was never
// made. The seasons are updated before the shows, with a predicate that lets all of them through.
void QRVMainFormController::updateShows()
{
    if (QRVContentView *tv = m_views.value(QRVContentViewTVShows)) {
        tv->updateSeasons(store::Predicate::truePredicate());
        tv->updateShows();
    }
}

// Puts the update off by a second after the keystroke that asked for it. The timer belongs to this
// controller and does not fire once it is destroyed.
void QRVMainFormController::scheduleUpdateShows()
{
    QPointer<QRVMainFormController> self(this);
    QTimer::singleShot(1000, this, [self] {
        if (self)
            self->updateShows();
    });
}

bool QRVMainFormController::offersViewOptions() const
{
    const QRVContentView *v = currentContentView();
    return v && v->offersViewOptions();
}

bool QRVMainFormController::offersCatalogRefresh() const
{
    return m_scan && m_scan->offersCatalogRefresh();
}

void QRVMainFormController::showViewOptions()
{
    if (m_currentTag == QRVContentViewFiles)
        return;
    if (QRVContentView *v = currentContentView())
        v->showViewOptions();
}

void QRVMainFormController::searchBeganEditing()
{
    QRVContentView *v = currentContentView();
    if (!v)
        return;
    if (m_currentTag == QRVContentViewTVShows)
        v->setSearchModus(true);
    else if (isGeneric(m_currentTag))
        v->setFilterPredicate(store::Predicate()); // the search covers every person or studio
}

void QRVMainFormController::searchTextChanged(const QString &text)
{
    m_searchFieldDirty = true;
    // Typing moves the sidebar to row 1 once, until the flag is cleared. The flag is raised first,
    // so it is already set for whatever the selection sets off.
    if (!m_allFilesNodeSelected) {
        m_allFilesNodeSelected = true;
        m_sidebar->selectRow(1);
    }
    applySearchText(text);
    if (m_currentTag == QRVContentViewMovies) {
        if (QRVContentView *v = currentContentView())
            v->updateTooltipsIfNeeded();
    } else if (m_currentTag == QRVContentViewTVShows) {
        scheduleUpdateShows();
    }
}

// ---- Inspector ----

void QRVMainFormController::showInspectorTabBar(bool show)
{
    m_inspectorTabBar->setVisible(show);
}

bool QRVMainFormController::inspectorTabBarShown() const
{
    // isVisible() would also be false while the window itself is not on screen; isHidden() tells
    // only whether the bar was hidden.
    return !m_inspectorTabBar->isHidden();
}

// Changes only the look of the buttons and the menu mark; storing the tab and telling the views is
// done in handleInspectorTabBarSelection. The icon name is the button's object name, with "On"
// added for the chosen one.
void QRVMainFormController::setSelectedInspectorBarItem(int tag)
{
    for (QToolButton *b : std::as_const(m_inspectorTabButtons)) {
        const bool on = b->property("tag").toInt() == tag;
        b->setIcon(QRVIcons::named(b->objectName() + (on ? QStringLiteral("On") : QString())));
        b->setChecked(on);
    }
    if (auto *app = QRVAppDelegate::current())
        app->selectMenuItemWithTag(tag + 10, 10, 3);
}

// Stores the tab, gives it to both browsers so that they stay on the same one, then redraws the
// buttons and refills the stack.
void QRVMainFormController::handleInspectorTabBarSelection(int t)
{
    UserDefaults::standard()->setInteger(QStringLiteral("selectedTabItem"), t);
    QRVContentView *movies = m_views.value(QRVContentViewMovies);
    // Read before the new tab is set below; afterwards old and t would be equal.
    const int old = movies ? movies->selectedInspectorTabBarItem() : 0;
    if (movies)
        movies->setSelectedInspectorTabBarItem(t);
    if (QRVContentView *tv = m_views.value(QRVContentViewTVShows))
        tv->setSelectedInspectorTabBarItem(t);
    for (QToolButton *b : std::as_const(m_inspectorTabButtons)) {
        const int bt = b->property("tag").toInt();
        if (t != old && bt == old) {
            b->setChecked(false);
            b->setIcon(QRVIcons::named(b->objectName()));
        }
        if (bt == t) {
            b->setChecked(true);
            b->setIcon(QRVIcons::named(b->objectName() + QStringLiteral("On")));
        }
    }
    updateStackView();
    m_stackScrollView->verticalScrollBar()->setValue(0);
    setSelectedInspectorBarItem(t);
}

// Menu tags are the tab tags plus 10, so menu tag 12 selects tab 2. A tag without a matching
// button does nothing.
void QRVMainFormController::handleInspectorMenuSelection(int menuTag)
{
    for (QToolButton *b : std::as_const(m_inspectorTabButtons))
        if (b->property("tag").toInt() == menuTag - 10)
            handleInspectorTabBarSelection(menuTag - 10);
}

void QRVMainFormController::updateStackView()
{
    if (m_currentTag == QRVContentViewMovies || m_currentTag == QRVContentViewTVShows)
        if (QRVContentView *v = currentContentView())
            v->setStackViewItems();
}

// The segment numbers follow the order set in updateToolbarAvailability; play is segment 3 and
// falls under default.
void QRVMainFormController::handleActionsAction(int segment)
{
    QRVContentView *v = currentContentView();
    if (!v)
        return;
    switch (segment) {
    case 0:
        if (QMenu *menu = v->actionMenu()) {
            QWidget *control = m_actionsSegmentedControl;
            menu->popup(control->mapToGlobal(QPoint(0, control->height())));
        }
        break;
    case 1:
        v->openInfo();
        break;
    case 2:
        v->openGallery();
        break;
    default:
        // The view reads its selection here, on the GUI thread; only the launch leaves it.
        v->openOrPlay();
        break;
    }
}
