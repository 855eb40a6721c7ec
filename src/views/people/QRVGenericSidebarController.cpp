/*
 * Adds a filter bar, shortcuts, a context menu and a person inspector to the generic list pane. A
 * change of selection arrives in selectionDidChange, which passes the person to the title
 * collection, the photo section and the inspector's text fields. The inspector's widgets exist
 * only after inspectorSections has run, so the code that fills or reads them copes with their
 * absence. The filter button opens a settings popover, whose stored choices are passed on as
 * viewOptionsChanged.
 */
#include "views/people/QRVGenericSidebarController.h"

#include "core/Person.h"
#include "core/QRVCommonLinks.h"
#include "desktop/QRVLinkButtons.h"
#include "platform/UserDefaults.h"
#include "views/controls/QRVImageView.h"
#include "views/controls/QRVScrollViews.h"
#include "views/controls/QRVTextField.h"
#include "views/controls/SidekickRequests.h"
#include "views/people/QRVGenericCollectionController.h"
#include "views/people/QRVGenericListModel.h"
#include "views/people/QRVGenericSettingsController.h"
#include "views/people/QRVGenericViewDelegate.h"
#include "views/people/QRVInfoPosters.h"
#include "views/people/QRVPeopleImages.h"

#include <QContextMenuEvent>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

QRVGenericSidebarController::QRVGenericSidebarController(store::Context *context,
                                                         QRVGenericViewDelegate *delegate, QObject *parent)
    : QRVGenericListPane(context, QStringLiteral("profile_path"), QStringLiteral("person"), parent),
      m_delegate(delegate)
{
    view()->setObjectName(QStringLiteral("QRVGenericSidebarController"));
    setTakesFocusWhenShown(true);
    QRVScrollViews::setScrollerAlpha(tableView(), 0.4);
    m_filterBackground = new QWidget(view());
    // Without this the bar would not paint the Window colour that updateFilterTitle sets.
    m_filterBackground->setAutoFillBackground(true);
    auto *bar = new QHBoxLayout(m_filterBackground);
    bar->setContentsMargins(6, 4, 6, 4);
    m_filterButton = new QPushButton(m_filterBackground);
    m_filterButton->setObjectName(QStringLiteral("filterButton"));
    m_filterButton->setFlat(true);
    m_filterButton->setToolTip(QStringLiteral("Filter and sort"));
    bar->addWidget(m_filterButton);
    bar->addStretch(1);
    // Index 0 puts the bar at the top of the pane.
    paneLayout()->insertWidget(0, m_filterBackground);
    connect(m_filterButton, &QPushButton::clicked, this, &QRVGenericSidebarController::openFilterPopover);
    tableView()->setContextMenuPolicy(Qt::DefaultContextMenu);
    updateFilterTitle();
}

// The popover is a child of the view. The QPointer is null if it has already gone, and deleting
// null does nothing.
QRVGenericSidebarController::~QRVGenericSidebarController()
{
    delete m_settings.data();
}

// The constructor calls this too. A missing delegate counts as no filter, and so does a key
// without a value.
void QRVGenericSidebarController::updateFilterTitle()
{
    const QVariant value =
        m_delegate ? UserDefaults::standard()->objectForKey(m_delegate->filterKey()) : QVariant();
    const bool active = value.isValid();
    m_filterButton->setText(active ? value.toString() : QString());
    m_filterButton->setIcon(QPixmap::fromImage(
        QRVPeopleImages::named(active ? QStringLiteral("filterActive") : QStringLiteral("filter"), 16)));
    // The backdrop stands out only while a role filter narrows the list.
    QPalette p = m_filterBackground->palette();
    p.setColor(QPalette::Window, active ? p.color(QPalette::AlternateBase) : p.color(QPalette::Base));
    m_filterBackground->setPalette(p);
    m_filterButton->setProperty("filterActive", active);
}

// Builds a new popover each time, so it shows the defaults as they are now; the previous one is
// deleted first. Without a delegate there is no entity or filter list to show, and nothing opens.
void QRVGenericSidebarController::openFilterPopover()
{
    if (!m_delegate)
        return;
    delete m_settings.data();
    m_settings = new QRVGenericSettingsController(view());
    connect(m_settings, &QRVGenericSettingsController::filterChanged, this,
            &QRVGenericSidebarController::viewOptionsChanged);
    connect(m_settings, &QRVGenericSettingsController::sortingChanged, this,
            &QRVGenericSidebarController::viewOptionsChanged);
    // The entity comes first: the filter items look up their stored choice under its key, and
    // setEntity hides the filter controls that setFilterItems then shows.
    m_settings->setEntity(m_delegate->entity());
    m_settings->setFilterItems(m_delegate->filterItems(managedObjectContext()));
    // Sized after the items are in, so that the form's final content counts.
    m_settings->adjustSize();
    // A popup is a window of its own and is placed in screen coordinates. With a button 24 pixels
    // high, the point (0, 24) is its lower left corner.
    m_settings->move(m_filterButton->mapToGlobal(QPoint(0, m_filterButton->height())));
    m_settings->show();
}

// The cast is unchecked, so this pane's list must hold Person objects only. Null stays null.
Person *QRVGenericSidebarController::selectedPerson() const
{
    return static_cast<Person *>(selectedObject());
}

// Info and Gallery both come through here. With no row or several selected, no request is made.
void QRVGenericSidebarController::postSidekick(const QString &contentType)
{
    if (selectedCount() != 1)
        return;
    if (Person *p = selectedPerson())
        SidekickRequests::request(p->objectID(), contentType);
}

void QRVGenericSidebarController::openPersonInfo()
{
    postSidekick(QStringLiteral("Info"));
}

void QRVGenericSidebarController::openPersonGallery()
{
    postSidekick(QStringLiteral("Gallery"));
}

void QRVGenericSidebarController::openPersonImdb()
{
    if (selectedCount() == 1)
        if (Person *p = selectedPerson())
            QRVCommon::Links::openIMDbWithPerson(p, view()->window());
}

void QRVGenericSidebarController::openIniTunes()
{
    if (selectedCount() == 1)
        if (Person *p = selectedPerson())
            QRVCommon::Links::viewIniTunes(p, view()->window());
}

// The items are enabled for the selection at the time of the call, so a menu should be built for
// each opening and not kept. Its parent is the view, so a menu the caller does not delete lives as
// long as the view.
QMenu *QRVGenericSidebarController::actionMenu()
{
    auto *menu = new QMenu(view());
    const bool one = selectedCount() == 1;
    menu->addAction(QStringLiteral("Info"), this, &QRVGenericSidebarController::openPersonInfo)
        ->setEnabled(one);
    menu->addAction(QStringLiteral("Gallery"), this, &QRVGenericSidebarController::openPersonGallery)
        ->setEnabled(one);
    menu->addSeparator();
    menu->addAction(QStringLiteral("IMDb"), this, &QRVGenericSidebarController::openPersonImdb)
        ->setEnabled(one);
    menu->addAction(QStringLiteral("iTunes Store"), this, &QRVGenericSidebarController::openIniTunes)
        ->setEnabled(one);
    return menu;
}

// Makes the widgets and fills them at once from the current selection, because a person may have
// been selected before the inspector existed.
QList<QWidget *> QRVGenericSidebarController::inspectorSections()
{
    m_header = makeHeader(QStringLiteral("personHeader"));
    m_photo = new QRVCastInfoPoster;
    m_photo->setManagedObjectContext(managedObjectContext());
    connect(m_photo->imageView(), &QRVImageView::clicked, this,
            &QRVGenericSidebarController::openPersonGallery);
    connect(m_photo, &QRVCastInfoPoster::detailsStored, this, [this](const store::ObjectID &id) {
        // Details may be stored for a person who is no longer selected; comparing the ids keeps
        // them from refilling the inspector for someone else.
        if (Person *p = selectedPerson(); p && p->objectID() == id)
            fillInspector(p);
    });
    m_photo->setPerson(selectedPerson());

    m_details = new QWidget;
    m_detailsForm = new QFormLayout(m_details);
    m_detailsForm->setContentsMargins(0, 0, 0, 0);
    m_biography = new QRVTextField;
    m_biography->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // This has to follow the creation of the form and the biography field: fillInspector tests
    // only m_header and then uses both.
    fillInspector(selectedPerson());
    return {m_header, m_photo, makeSection(QStringLiteral("Details"), m_details),
            makeSection(QStringLiteral("Overview"), m_biography)};
}

// Rebuilds the text fields from the person, or empties them for null. It does nothing until
// inspectorSections has made the header.
void QRVGenericSidebarController::fillInspector(Person *person)
{
    if (!m_header)
        return;
    // A stored text is laid out only as far as a field shows it.
    m_header->setText(person ? QRVTextField::shownText(person->name(), QRVTextField::NameLines) : QString());
    // removeRow also deletes the row's label and field, so no widget of the previous person
    // remains. The rows move up, hence index 0 each time.
    while (m_detailsForm->rowCount() > 0)
        m_detailsForm->removeRow(0);
    if (person) {
        const QLocale locale;
        auto row = [&](const QString &label, const QString &value) {
            // An empty value gets no row, so the form lists only what is known about the person.
            if (value.isEmpty())
                return;
            auto *field = new QRVTextField(QRVTextField::shownText(value, QRVTextField::NameLines));
            field->setMaximumLines(QRVTextField::NameLines);
            field->setTextInteractionFlags(Qt::TextSelectableByMouse);
            m_detailsForm->addRow(label, field);
        };
        row(QStringLiteral("Also known as"), person->also_known_as());
        if (person->birthday().isValid())
            row(QStringLiteral("Born"), locale.toString(person->birthday().date(), QLocale::LongFormat));
        if (person->deathday().isValid())
            row(QStringLiteral("Died"), locale.toString(person->deathday().date(), QLocale::LongFormat));
        row(QStringLiteral("Place of birth"), person->place_of_birth());
        const QString homepage = person->homepage();
        if (!homepage.isEmpty()) {
            auto *button = new QPushButton;
            QRVCommon::LinkButtons::setLink(button, homepage);
            button->setFlat(true);
            button->setCursor(Qt::PointingHandCursor);
            // The button is also the connection's context, so the connection ends when the row is
            // removed.
            connect(button, &QPushButton::clicked, button,
                    [button] { QRVCommon::LinkButtons::openURLWithButton(button); });
            m_detailsForm->addRow(QStringLiteral("Homepage"), button);
        }
    }
    m_biography->setText(person ? QRVTextField::shownText(person->biography(), m_biography->maximumLines())
                                : QString());
}

// Each receiver is tested on its own: the collection may not be set, and the photo section is
// missing until the inspector is made. Null is passed on as well, so that an empty selection
// clears them.
void QRVGenericSidebarController::selectionDidChange(store::ManagedObject *object)
{
    auto *person = static_cast<Person *>(object);
    if (m_collection)
        m_collection->setPerson(person);
    if (m_photo)
        m_photo->setPerson(person);
    fillInspector(person);
}

// Handles the list's keys and context menu before the list sees them; whatever is not consumed
// here goes on to the base pane's filter.
bool QRVGenericSidebarController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == tableView() && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Shift is left out of the test and the text is put in upper case, so "i" and "I" do the
        // same. With Control, Alt or Meta held the letters are not taken here.
        const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        const QString text = key->text().toUpper();
        // A key held down acts once; its repeats are not taken as shortcuts.
        if (plain && !key->isAutoRepeat()) {
            if (text == QLatin1String("I")) {
                openPersonInfo();
                // The key is consumed even when the selection is not a single person, so the
                // list's own type-to-search does not jump to a row starting with that letter.
                return true;
            }
            if (text == QLatin1String("G")) {
                openPersonGallery();
                return true;
            }
            if (text == QLatin1String("D")) {
                openPersonImdb();
                return true;
            }
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            return true; // no row of this list plays
    }
    // A right click reaches the viewport, while the menu key goes to the list that has the focus,
    // so both are watched.
    if ((watched == tableView() || watched == tableView()->viewport()) &&
        event->type() == QEvent::ContextMenu) {
        QMenu *menu = actionMenu();
        // popup returns at once, so the menu has to outlive this call and deletes itself when it
        // closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(static_cast<QContextMenuEvent *>(event)->globalPos());
        return true;
    }
    return QRVGenericListPane::eventFilter(watched, event);
}

QString QRVGenericSidebarController::headerText() const
{
    return m_header ? m_header->text() : QString();
}

// Gives one line for each form row, such as "Place of birth: Rome", and an empty text before the
// form exists.
QString QRVGenericSidebarController::detailsText() const
{
    QStringList lines;
    for (int i = 0; m_detailsForm && i < m_detailsForm->rowCount(); ++i) {
        auto *label = qobject_cast<QLabel *>(m_detailsForm->itemAt(i, QFormLayout::LabelRole)->widget());
        QWidget *field = m_detailsForm->itemAt(i, QFormLayout::FieldRole)->widget();
        // The fields are either labels or the homepage button, and whatever is not a label is cast
        // to QPushButton unchecked. A row with another kind of widget needs its own case here.
        const QString value = qobject_cast<QLabel *>(field) ? static_cast<QLabel *>(field)->text()
                                                            : static_cast<QPushButton *>(field)->text();
        lines << (label ? label->text() : QString()) + QStringLiteral(": ") + value;
    }
    return lines.join(QLatin1Char('\n'));
}

// Returns the text as displayed, which shownText may have cut, not the person's stored biography.
QString QRVGenericSidebarController::biographyText() const
{
    return m_biography ? m_biography->text() : QString();
}
