/*
 * Shows a popup for choosing the sort field, sort direction and thumbnail quality of either the
 * movie or the show browser, and stores each choice in the user defaults at once. The kind fixed
 * at construction selects the field titles, the settings keys and the image quality that is
 * updated. Menu choices are told apart by an integer tag. The controls are set again from the
 * stored values after a sorting choice and whenever the popup is shown.
 */
#include "views/movies/QRVMovieSettingsController.h"

#include "core/QRVCommonImages.h"
#include "core/ThumbnailChanges.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"

#include <QActionGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QMenu>
#include <QPointer>
#include <QToolButton>

namespace {

// The position in the list is what gets stored as the sort field, so reordering entries would
// change the meaning of settings already saved.
const char *const kSortFields[] = {"Title", "Director", "Rating", "Length", "Release Date", "Last Watched"};
// The TV Shows browser sorts by the show's fields.
const char *const kShowSortFields[] = {"Title", "Rating", "First Aired", "Last Aired", "Seasons", "Episodes"};
// Negative, so that the directions cannot collide with field tags, which count up from 0.
constexpr int kAscendingTag = -1;
constexpr int kDescendingTag = -2;

} // namespace

// Any kind other than "show" is treated as "movie", so the keys have one of two prefixes.
QRVMovieSettingsController::QRVMovieSettingsController(const QString &kind, QWidget *parent)
    : QFrame(parent, Qt::Popup), m_kind(kind == QLatin1String("show") ? kind : QStringLiteral("movie")),
      m_sortingPopupButton(new QToolButton(this)), m_quality(new QComboBox(this))
{
    setObjectName(QStringLiteral("QRVMovieSettingsController"));
    setFrameShape(QFrame::StyledPanel);
    const int tag = m_kind == QLatin1String("show") ? 1 : 0;

    auto *menu = new QMenu(m_sortingPopupButton);
    auto *fields = new QActionGroup(menu);
    const char *const *fieldTitles = tag == 1 ? kShowSortFields : kSortFields;
    // The bound comes from the movie list but serves both. The two lists must keep the same
    // length, or the show titles would be read past their end or cut short.
    for (int field = 0; field < int(std::size(kSortFields)); ++field) {
        QAction *a = menu->addAction(QString::fromLatin1(fieldTitles[field]));
        a->setData(field);
        a->setCheckable(true);
        fields->addAction(a);
    }
    menu->addSeparator();
    m_ascending = menu->addAction(QStringLiteral("Ascending"));
    m_ascending->setData(kAscendingTag);
    m_descending = menu->addAction(QStringLiteral("Descending"));
    m_descending->setData(kDescendingTag);
    // Kept out of the exclusive group: inside it, choosing a direction would uncheck the sort
    // field. updateSortType() keeps exactly one of the two checked instead.
    for (QAction *a : {m_ascending, m_descending})
        a->setCheckable(true);
    connect(menu, &QMenu::triggered, this, [this](QAction *a) { handleSortingSetting(a->data().toInt()); });
    m_sortingPopupButton->setObjectName(QStringLiteral("sortingPopupButton"));
    m_sortingPopupButton->setProperty("tag", tag);
    m_sortingPopupButton->setMenu(menu);
    m_sortingPopupButton->setPopupMode(QToolButton::InstantPopup);
    m_sortingPopupButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_sortingPopupButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    m_quality->setObjectName(QStringLiteral("thumbnailQuality"));
    m_quality->setProperty("tag", tag);
    for (int q = 0; q <= 4; ++q)
        m_quality->addItem(QRVCommon::Images::getImageQualityTitle(q), q);
    // activated is emitted for a user's choice only, so setting the index from the stored value
    // does not write the setting back or announce new thumbnails.
    connect(m_quality, &QComboBox::activated, this,
            [this](int index) { handleThumbnailQualitySetting(m_quality->itemData(index).toInt()); });

    auto *form = new QFormLayout(this);
    form->setContentsMargins(12, 12, 12, 12);
    form->addRow(QStringLiteral("Sort by:"), m_sortingPopupButton);
    form->addRow(QStringLiteral("Thumbnail quality:"), m_quality);

    updateSortType();
    selectStoredSortField();
}

// Joins kind and suffix: "movie" and "SortField" give "movieSortField".
QString QRVMovieSettingsController::key(const char *suffix) const
{
    return m_kind + QLatin1String(suffix);
}

void QRVMovieSettingsController::selectStoredSortField()
{
    const int field = UserDefaults::standard()->integerForKey(key("SortField"));
    // The test for 0 or more skips both directions, which are checkable too. A stored number that
    // matches no field leaves the check mark and the button's text as they were.
    for (QAction *a : m_sortingPopupButton->menu()->actions())
        if (a->isCheckable() && a->data().toInt() >= 0 && a->data().toInt() == field) {
            a->setChecked(true);
            m_sortingPopupButton->setText(a->text());
        }
    const QString quality = m_kind == QLatin1String("show") ? QStringLiteral("showsThumbnailQuality")
                                                            : QStringLiteral("moviesThumbnailQuality");
    const int index = m_quality->findData(UserDefaults::standard()->integerForKey(quality));
    // A stored quality that is not in the list selects the last entry: with five entries, index 4.
    m_quality->setCurrentIndex(index < 0 ? m_quality->count() - 1 : index);
}

void QRVMovieSettingsController::handleSortingSetting(int tag)
{
    auto *d = UserDefaults::standard();
    if (tag < 0) {
        d->setBool(key("SortDescending"), tag == kDescendingTag);
        // A click toggles a checkable action by itself, so choosing the active direction again
        // would leave it unchecked. This restores the marks from the stored value.
        updateSortType();
    } else {
        d->setInteger(key("SortField"), tag);
    }
    // The button keeps showing the sort field, whichever item was chosen.
    selectStoredSortField();
}

// Stores the setting first, then updates the image quality for this kind, and signals last, so
// listeners that reload find both already changed.
void QRVMovieSettingsController::handleThumbnailQualitySetting(int quality)
{
    if (m_kind == QLatin1String("show")) {
        UserDefaults::standard()->setInteger(QStringLiteral("showsThumbnailQuality"), quality);
        QRVCommon::Images::setQualitySmallShowImages();
    } else {
        UserDefaults::standard()->setInteger(QStringLiteral("moviesThumbnailQuality"), quality);
        QRVCommon::Images::setQualitySmallMovieImages();
    }
    emit ThumbnailChanges::shared()->allThumbnailsChanged();
}

void QRVMovieSettingsController::updateSortType()
{
    // The guarded pointer lets the dispatched block notice that the popup has been destroyed
    // before it runs. The setting is read inside the block, so the marks reflect the value at that
    // moment.
    QPointer<QRVMovieSettingsController> self(this);
    dispatchMain([self] {
        if (!self)
            return;
        const bool descending = UserDefaults::standard()->boolForKey(self->key("SortDescending"));
        self->m_ascending->setChecked(!descending);
        self->m_descending->setChecked(descending);
    });
}

void QRVMovieSettingsController::popup(const QPoint &globalTopRight)
{
    // The size must be settled before the move, because the left edge is computed from the width:
    // a right edge at 800 and a width of 260 put it at 540.
    adjustSize();
    move(globalTopRight - QPoint(width(), 0));
    show();
}

void QRVMovieSettingsController::showEvent(QShowEvent *event)
{
    // The settings may have changed while the popup was hidden, so the controls are refreshed on
    // each showing.
    updateSortType();
    selectStoredSortField();
    QFrame::showEvent(event);
}
