#pragma once

#include "views/people/QRVGenericListPane.h"

class Person;
class QFormLayout;
class QPushButton;
#include "views/people/QRVGenericSettingsController.h"
class QRVGenericViewDelegate;
class QRVTextField;
#include "views/people/QRVInfoPosters.h"

// The person list of the Cast and Crew views with its role-filter button, and the person
// inspector (header, Details, Overview) it puts into the main window's inspector. Selecting a
// person hands it to the title collection; I, G, D and Return (and the context menu) open the
// Sidekick's info or gallery, IMDb, the iTunes store. Main thread only.
class QRVGenericSidebarController : public QRVGenericListPane {
    Q_OBJECT
public:
    // delegate is not owned.
    QRVGenericSidebarController(store::Context *context, QRVGenericViewDelegate *delegate,
                                QObject *parent = nullptr);
    ~QRVGenericSidebarController() override;

    QRVGenericViewDelegate *genericDelegate() const { return m_delegate; }
    QPushButton *filterButton() const { return m_filterButton; }
    QRVGenericSettingsController *settingsPopover() const { return m_settings.data(); }

    // The filter button shows the stored role filter (title and the active image), or nothing.
    void updateFilterTitle();
    // Opens the role-filter popover under the filter button.
    void openFilterPopover();

    Person *selectedPerson() const;
    // With exactly one person selected (else nothing).
    void openPersonInfo();
    void openPersonGallery();
    void openPersonImdb();
    void openIniTunes();
    // The list's context menu (owned by the caller).
    QMenu *actionMenu();

    // The person inspector's texts (for tests).
    QString headerText() const;
    QString detailsText() const;
    QString biographyText() const;
    // The "Photo" section (null until the inspector is first shown).
    QRVCastInfoPoster *personInfoPoster() const { return m_photo.data(); }

signals:
    // A new role filter or sort order, stored by the popover.
    void viewOptionsChanged();

protected:
    QList<QWidget *> inspectorSections() override;
    void selectionDidChange(store::ManagedObject *object) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fillInspector(Person *person);
    void postSidekick(const QString &contentType);

    QRVGenericViewDelegate *m_delegate;
    QPushButton *m_filterButton = nullptr;
    QWidget *m_filterBackground = nullptr;
    QPointer<QRVGenericSettingsController> m_settings;
    QLabel *m_header = nullptr;
    QPointer<QRVCastInfoPoster> m_photo;
    QWidget *m_details = nullptr;
    QFormLayout *m_detailsForm = nullptr;
    QRVTextField *m_biography = nullptr;
};
