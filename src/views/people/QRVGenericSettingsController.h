#pragma once

#include <QFrame>
#include <QStringList>

class QActionGroup;
class QComboBox;
class QLabel;
class QMenu;
class QToolButton;

// The popover of the Cast, Crew and Studios views: the role filter of the person list (Cast and
// Crew) and the sort field and direction of the title collection. The choices go into the user
// defaults "<entity>Filter", "<entity>MoviesSorting" and "<entity>MoviesSortingDirection" (entity
// in lower case), and each change emits filterChanged or sortingChanged once it is stored.
class QRVGenericSettingsController : public QFrame {
    Q_OBJECT
public:
    // Sort items carry the sort fields 0 to 4; the direction items the tags below.
    static constexpr int AscendingTag = -1;
    static constexpr int DescendingTag = -2;
    static constexpr int NoFilterTag = -1;

    explicit QRVGenericSettingsController(QWidget *parent = nullptr);

    // "Cast", "Crew" or "Studios": labels the filter, selects the stored sort field and direction.
    void setEntity(const QString &entity);
    QString entity() const { return m_entity; }
    // Rebuilds the filter popup: "No filter", a separator, then the items ("-" a separator); the
    // stored filter is selected. Without items (the Studios view) the filter controls are hidden.
    void setFilterItems(const QStringList &items);

    // The filter popup's choice: stores or removes the filter, emits filterChanged.
    void setFilter();
    // The sort menu's choice by tag: a field or a direction; emits sortingChanged.
    void updateSorting(int tag);
    // Checks the direction item of the stored direction.
    void setSortingDirection();

    QLabel *filterField() const { return m_filterField; }
    QComboBox *filterPopupButton() const { return m_filterPopup; }
    QToolButton *sortingPopupButton() const { return m_sortingPopup; }
    // The tag of the sort field the popup shows.
    int selectedSortTag() const;
    bool descendingChecked() const;

signals:
    void filterChanged();
    void sortingChanged();

private:
    QString key(const char *suffix) const;
    void selectSortField(int field);

    QString m_entity;
    QLabel *m_filterField;
    QComboBox *m_filterPopup;
    QToolButton *m_sortingPopup;
    QMenu *m_sortMenu;
    QActionGroup *m_fields;
    QAction *m_ascending;
    QAction *m_descending;
};
