/*
 * Adds the TV-only options to the movie settings form and ties them to the user defaults. Changes
 * by the user are written at once, and showEvent loads the stored values back into the controls
 * each time the popover appears. Only the banner choice is also announced by a signal.
 */
#include "views/tvshows/QRVShowSettingsController.h"

#include "platform/UserDefaults.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>

#include <algorithm>

QRVShowSettingsController::QRVShowSettingsController(QWidget *parent)
    : QRVMovieSettingsController(QStringLiteral("show"), parent), m_type(new QComboBox(this)),
      m_episodeNumber(new QCheckBox(QStringLiteral("Show episode numbers"), this)),
      m_banner(new QCheckBox(QStringLiteral("Show banner"), this))
{
    setObjectName(QStringLiteral("QRVShowSettingsController"));
    m_type->setObjectName(QStringLiteral("thumbnailType"));
    // The item data is the value stored. It equals the item's index, which showEvent relies on
    // when it sets the index straight from the stored number.
    m_type->addItem(QStringLiteral("Episode stills"), 0);
    m_type->addItem(QStringLiteral("Season posters"), 1);
    m_type->addItem(QStringLiteral("Show posters"), 2);
    m_episodeNumber->setObjectName(QStringLiteral("showEpisodeNumber"));
    m_banner->setObjectName(QStringLiteral("showBanner"));
    if (auto *form = qobject_cast<QFormLayout *>(layout())) {
        form->addRow(QStringLiteral("Thumbnails:"), m_type);
        form->addRow(QString(), m_episodeNumber);
        form->addRow(QString(), m_banner);
    }
    auto *d = UserDefaults::standard();
    // activated fires for the user's choices only, so setting the index in showEvent writes
    // nothing back.
    connect(m_type, &QComboBox::activated, this, [this, d](int index) {
        d->setInteger(QStringLiteral("thumbnailType"), m_type->itemData(index).toInt());
    });
    connect(m_episodeNumber, &QCheckBox::toggled, this,
            [d](bool on) { d->setBool(QStringLiteral("showEpisodeNumber"), on); });
    connect(m_banner, &QCheckBox::toggled, this, &QRVShowSettingsController::handleBannerSetting);
}

void QRVShowSettingsController::handleBannerSetting(bool visible)
{
    // Stored before the signal, so a receiver that reads the setting finds the new value.
    UserDefaults::standard()->setBool(QStringLiteral("showBanner"), visible);
    emit bannerVisibilityChanged(visible);
}

void QRVShowSettingsController::showEvent(QShowEvent *event)
{
    auto *d = UserDefaults::standard();
    const int type = int(d->integerForKey(QStringLiteral("thumbnailType")));
    // Keeps the index within the three items: a stored 7 shows as 2, and the stored value itself
    // is not changed.
    m_type->setCurrentIndex(std::clamp(type, 0, 2));
    // setChecked emits toggled when the state changes. Unblocked, merely opening the popover could
    // write the settings again and announce a banner change.
    const QSignalBlocker b1(m_episodeNumber), b2(m_banner);
    m_episodeNumber->setChecked(d->boolForKey(QStringLiteral("showEpisodeNumber")));
    m_banner->setChecked(d->boolForKey(QStringLiteral("showBanner")));
    QRVMovieSettingsController::showEvent(event);
}
