#pragma once

#include <QFrame>

class QAction;
class QComboBox;
class QToolButton;

// The view-options popover of a poster browser: sort field, sort order and thumbnail quality.
// It only writes user defaults ("movie" or "show" followed by "SortField" / "SortDescending", and
// moviesThumbnailQuality / showsThumbnailQuality) and emits ThumbnailChanges::allThumbnailsChanged; the views
// follow through their defaults observer. Every change is stored at once.
class QRVMovieSettingsController : public QFrame {
    Q_OBJECT
public:
    // kind "show": the TV Shows variant (its controls carry tag 1); anything else: the Movies view.
    explicit QRVMovieSettingsController(const QString &kind = QStringLiteral("movie"),
                                        QWidget *parent = nullptr);

    QString kind() const { return m_kind; }
    QToolButton *sortingPopupButton() const { return m_sortingPopupButton; }
    QAction *ascendingSortMenuItem() const { return m_ascending; }
    QAction *descendingSortMenuItem() const { return m_descending; }
    QComboBox *thumbnailQualityControl() const { return m_quality; }
    // The sort item (a field number 0...5) or the order item (-1 ascending, -2 descending) chosen.
    void handleSortingSetting(int tag);
    // The quality (0...4) chosen: stored, the cache folder switched, every thumbnail reloaded.
    void handleThumbnailQualitySetting(int quality);
    // Marks the stored order, on the next turn of the main loop.
    void updateSortType();
    // Opens as a transient popover whose top-right corner is at `globalTopRight`.
    void popup(const QPoint &globalTopRight);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString key(const char *suffix) const;
    void selectStoredSortField();

    QString m_kind;
    QToolButton *m_sortingPopupButton;
    QAction *m_ascending = nullptr;
    QAction *m_descending = nullptr;
    QComboBox *m_quality;
};
