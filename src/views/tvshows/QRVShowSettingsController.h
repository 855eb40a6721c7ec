#pragma once

#include "views/movies/QRVMovieSettingsController.h"

class QCheckBox;
class QComboBox;

// The view-options popover of the episode browser: the Movies popover on the TV keys (sort by a
// show field, TV thumbnail quality), plus the thumbnail type, the episode-number badge and the
// banner.
class QRVShowSettingsController : public QRVMovieSettingsController {
    Q_OBJECT
public:
    explicit QRVShowSettingsController(QWidget *parent = nullptr);

    QComboBox *thumbnailTypeControl() const { return m_type; }
    QCheckBox *episodeNumberControl() const { return m_episodeNumber; }
    QCheckBox *bannerControl() const { return m_banner; }
    // Stores the banner choice and emits bannerVisibilityChanged.
    void handleBannerSetting(bool visible);

signals:
    // The user turned the banner on or off (the choice is stored).
    void bannerVisibilityChanged(bool visible);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QComboBox *m_type;
    QCheckBox *m_episodeNumber;
    QCheckBox *m_banner;
};
