#pragma once

#include "views/sheets/QRVSheet.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
namespace store {
class Context;
}

// What the refresh sheet's action pop-up offers, by its index.
enum QRVRefreshAction : int {
    QRVRefreshActionOverwriteAll = 0,          // every movie, show and season, in the primary language
    QRVRefreshActionUpdateMissing = 1,         // only missing texts, in the primary language
    QRVRefreshActionUpdateMissingSecondary = 2 // only missing texts, in the secondary language
};

// The catalog refresh sheet: what to refresh (movies; shows with their seasons and episodes; genre
// names, only with action 0) and how, with an estimate of the time the requests take (one every
// 0.5 s). CatalogRefreshOpener makes it once and keeps it, so the check boxes keep their states from one
// showing to the next; the action pop-up is rebuilt at every showing. Ends with 1 (Start) or 0 (Cancel). Main
// thread only.
class QRVRefreshDataViewController : public QRVSheet {
    Q_OBJECT
public:
    explicit QRVRefreshDataViewController(QWidget *parent = nullptr);

    QCheckBox *updateMovies() const { return m_updateMovies; }
    QCheckBox *updateShows() const { return m_updateShows; }
    QCheckBox *updateGenres() const { return m_updateGenres; }
    QComboBox *actionType() const { return m_actionType; }
    QPushButton *startButton() const { return m_startButton; }
    QLabel *estimationField() const { return m_estimationField; }

    // Set by CatalogRefreshOpener before each showing. secondaryLanguage is empty unless the user default
    // metadataUseSecondaryLanguage is on.
    void setPrimaryLanguage(const QString &code) { m_primaryLanguage = code; }
    void setSecondaryLanguage(const QString &code) { m_secondaryLanguage = code; }
    QString primaryLanguage() const { return m_primaryLanguage; }
    QString secondaryLanguage() const { return m_secondaryLanguage; }
    // The main context, only for the estimate.
    void setManagedObjectContext(store::Context *context) { m_context = context; }

    // The selected QRVRefreshAction.
    int selectedAction() const;

    // Rebuilds the action pop-up for the languages and updates the controls (at every showing).
    void viewDidAppear();
    // Enables the controls and recomputes the estimate (on the next turn of the main queue).
    void updateControls();
    // Actions of the buttons.
    void start();
    void cancel();

    // The number of requests the choices would send (4 for the genre lists, by the genre box alone).
    int requestCount() const;
    // The display name of a TMDb language code from the "subtitleLanguages" table; "English" for
    // "en" when englishRule; the code itself when no entry carries it.
    static QString displayName(const QString &code, bool englishRule);
    // A duration in whole seconds in words: "0 seconds", "4 seconds", "1 minute, 5 seconds".
    static QString durationText(qint64 seconds);

signals:
    void estimateUpdated();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void updateEstimate();

    QCheckBox *m_updateMovies = nullptr;
    QCheckBox *m_updateShows = nullptr;
    QCheckBox *m_updateGenres = nullptr;
    QComboBox *m_actionType = nullptr;
    QPushButton *m_startButton = nullptr;
    QLabel *m_estimationField = nullptr;
    QString m_primaryLanguage;
    QString m_secondaryLanguage;
    store::Context *m_context = nullptr;
    bool m_estimateQueued = false;
};
