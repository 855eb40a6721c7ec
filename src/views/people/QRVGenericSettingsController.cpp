/*
 * Shows a popup form whose filter box and sort menu mirror choices kept in the user defaults. The
 * entity name is the prefix of each key, so setEntity has to run before the popup reads or stores
 * anything, and setFilterItems after it, since setEntity hides the filter row that setFilterItems
 * shows again. A user's choice goes through setFilter or updateSorting, which write the defaults
 * first and then emit, so a listener can read the new value from there.
 */
#include "views/people/QRVGenericSettingsController.h"

#include "platform/UserDefaults.h"

#include <QActionGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

QRVGenericSettingsController::QRVGenericSettingsController(QWidget *parent) : QFrame(parent, Qt::Popup)
{
    setObjectName(QStringLiteral("QRVGenericSettingsController"));
    setFrameShape(QFrame::StyledPanel);
    auto *layout = new QFormLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    m_filterField = new QLabel(this);
    m_filterPopup = new QComboBox(this);
    m_filterPopup->setMinimumWidth(160);
    // A long job list scrolls in a popup of at most 20 rows, inside the screen, whatever the style.
    m_filterPopup->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    m_filterPopup->setMaxVisibleItems(20);
    layout->addRow(m_filterField, m_filterPopup);
    // QComboBox emits activated for a user's choice only, so filling the box and calling
    // setCurrentIndex in setFilterItems store nothing.
    connect(m_filterPopup, &QComboBox::activated, this, [this] { setFilter(); });

    m_sortingPopup = new QToolButton(this);
    m_sortingPopup->setPopupMode(QToolButton::InstantPopup);
    m_sortingPopup->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_sortingPopup->setMinimumWidth(160);
    m_sortMenu = new QMenu(m_sortingPopup);
    // The group is exclusive: checking one field unchecks the others. The direction items stay
    // outside it, so setSortingDirection sets both of them.
    m_fields = new QActionGroup(this);
    const QStringList titles{QStringLiteral("Title"), QStringLiteral("Director"), QStringLiteral("Rating"),
                             QStringLiteral("Duration"), QStringLiteral("Released")};
    for (int tag = 0; tag < titles.size(); ++tag) {
        QAction *a = m_sortMenu->addAction(titles[tag]);
        // The position in titles is the value that gets stored (Rating is 2), so reordering the
        // titles would change what stored settings mean.
        a->setData(tag);
        a->setCheckable(true);
        m_fields->addAction(a);
    }
    m_sortMenu->addSeparator();
    m_ascending = m_sortMenu->addAction(QStringLiteral("Ascending"));
    m_ascending->setData(AscendingTag);
    m_ascending->setCheckable(true);
    m_descending = m_sortMenu->addAction(QStringLiteral("Descending"));
    m_descending->setData(DescendingTag);
    m_descending->setCheckable(true);
    m_sortingPopup->setMenu(m_sortMenu);
    connect(m_sortMenu, &QMenu::triggered, this, [this](QAction *a) { updateSorting(a->data().toInt()); });
    layout->addRow(QStringLiteral("Sort titles by"), m_sortingPopup);
}

// For the entity "Cast" and the suffix "Filter" this gives "castFilter".
QString QRVGenericSettingsController::key(const char *suffix) const
{
    return m_entity.toLower() + QLatin1String(suffix);
}

// Checks the field's item and puts its title on the button. setChecked does not fire the menu's
// triggered signal, so nothing is stored. A field of 7 matches no item and falls back to 0, which
// the constructor always adds, so the recursion ends after one step.
void QRVGenericSettingsController::selectSortField(int field)
{
    for (QAction *a : m_fields->actions())
        if (a->data().toInt() == field) {
            a->setChecked(true);
            m_sortingPopup->setText(a->text());
            return;
        }
    // An unknown stored value sorts by title.
    selectSortField(0);
}

void QRVGenericSettingsController::setEntity(const QString &entity)
{
    m_entity = entity;
    m_filterField->setText(QStringLiteral("Filter %1 by").arg(entity.toLower()));
    selectSortField(UserDefaults::standard()->integerForKey(key("MoviesSorting")));
    setSortingDirection();
    // Until filter items come, the popover has no filter (the Studios view never gets any).
    m_filterField->setVisible(false);
    m_filterPopup->setVisible(false);
}

void QRVGenericSettingsController::setFilterItems(const QStringList &items)
{
    m_filterPopup->clear();
    m_filterPopup->addItem(QStringLiteral("No filter"), NoFilterTag);
    m_filterPopup->insertSeparator(m_filterPopup->count());
    for (const QString &item : items) {
        if (item == QLatin1String("-"))
            m_filterPopup->insertSeparator(m_filterPopup->count());
        else
            m_filterPopup->addItem(item, 0);
    }
    const QVariant stored = UserDefaults::standard()->objectForKey(key("Filter"));
    int index = 0;
    if (stored.isValid()) {
        // Separators hold no item data, so the isValid test passes over them. The search starts
        // after "No filter"; a stored text that matches no item leaves index 0 selected.
        for (int i = 1; i < m_filterPopup->count(); ++i)
            if (m_filterPopup->itemData(i).isValid() && m_filterPopup->itemText(i) == stored.toString()) {
                index = i;
                break;
            }
    }
    m_filterPopup->setCurrentIndex(index);
    m_filterField->setVisible(true);
    m_filterPopup->setVisible(true);
}

void QRVGenericSettingsController::setFilter()
{
    auto *d = UserDefaults::standard();
    // The item's data decides, not its text: "No filter" carries -1 and the other choices 0. No
    // filter is kept as a missing key, which readers recognise by an invalid value.
    if (m_filterPopup->currentData().toInt() == NoFilterTag)
        d->removeObject(key("Filter"));
    else
        d->setString(key("Filter"), m_filterPopup->currentText());
    emit filterChanged();
}

// Negative tags are directions, the rest fields: -2 stores true, -1 stores false, and 3 stores the
// field Duration. Choosing the current value again still emits.
void QRVGenericSettingsController::updateSorting(int tag)
{
    auto *d = UserDefaults::standard();
    if (tag < 0) {
        d->setBool(key("MoviesSortingDirection"), tag == DescendingTag);
        selectSortField(d->integerForKey(key("MoviesSorting")));
        // The click has already toggled the item, so clicking a checked "Descending" unchecks it;
        // this sets both marks again from the stored direction.
        setSortingDirection();
    } else {
        d->setInteger(key("MoviesSorting"), tag);
        selectSortField(tag);
    }
    emit sortingChanged();
}

void QRVGenericSettingsController::setSortingDirection()
{
    const bool descending = UserDefaults::standard()->boolForKey(key("MoviesSortingDirection"));
    m_ascending->setChecked(!descending);
    m_descending->setChecked(descending);
}

int QRVGenericSettingsController::selectedSortTag() const
{
    QAction *a = m_fields->checkedAction();
    return a ? a->data().toInt() : 0;
}

bool QRVGenericSettingsController::descendingChecked() const
{
    return m_descending->isChecked();
}
