#pragma once

#include "store/FetchRequest.h"
#include "store/ObjectID.h"

#include <QObject>
#include <QPointer>

class QLabel;
class QListView;
class QVBoxLayout;
class QWidget;
class QRVGenericCollectionController;
class QRVGenericListModel;
class QRVGenericTableCellView;
namespace store {
class Context;
class ManagedObject;
} // namespace store

// The left pane shared by the person and studio lists: the list of rows with round pictures, the
// selection that follows the rows across refetches (kept by identity, else the first row), the
// row count for the status line (itemCountChanged), Right Arrow into the title collection, and the
// inspector sections it puts into the main window's inspector. Main thread only.
class QRVGenericListPane : public QObject {
    Q_OBJECT
public:
    // imageKey: "profile_path" or "logo_path"; avatar: "person" or "studio".
    QRVGenericListPane(store::Context *context, const QString &imageKey, const QString &avatar,
                       QObject *parent = nullptr);
    ~QRVGenericListPane() override;

    QWidget *view() const;
    QListView *tableView() const { return m_tableView; }
    QRVGenericListModel *arrayController() const { return m_model; }
    QRVGenericTableCellView *cellView() const { return m_cell; }
    store::Context *managedObjectContext() const { return m_context; }

    void setCollection(QRVGenericCollectionController *collection);
    virtual void setSortDescriptors(const QList<store::SortDescriptor> &sort);

    // Takes the main window's inspector (a widget with a vertical box layout): removes what it
    // holds and adds this list's sections.
    void setStackView(QWidget *stackView);

    // The selected row (null when none or several).
    store::ManagedObject *selectedObject() const;
    int selectedCount() const;
    void selectRow(int row);
    // Scrolls to the selected row, or selects the first one when nothing is selected.
    void selectFirstRowIfNeeded();
    // A line over the list saying why it is empty (a failed read); empty text hides it.
    void setFailureText(const QString &text);
    QString failureText() const;

signals:
    // The number of listed objects after a fetch or a change of the selection (the status line).
    void itemCountChanged(int count);

protected:
    // The sections of the inspector, made once, in order.
    virtual QList<QWidget *> inspectorSections() = 0;
    // The selection changed (also to the same row again after a refetch); null = none.
    virtual void selectionDidChange(store::ManagedObject *object) = 0;
    bool eventFilter(QObject *watched, QEvent *event) override;
    QVBoxLayout *paneLayout() const { return m_layout; }
    // Whether the list takes the keyboard focus each time it is shown (the person list does).
    void setTakesFocusWhenShown(bool takes) { m_takesFocusWhenShown = takes; }
    // A titled inspector section around `content`.
    static QWidget *makeSection(const QString &title, QWidget *content);
    // The inspector's header: the name in large bold type.
    static QLabel *makeHeader(const QString &objectName);

    QPointer<QRVGenericCollectionController> m_collection;
    QPointer<QWidget> m_stackView;

private:
    void arranged();
    void userSelectionChanged();
    // Hands the selection to the inspector, which shows a new object from its top.
    void inspect(store::ManagedObject *object);

    store::Context *m_context;
    QPointer<QWidget> m_view;
    QVBoxLayout *m_layout = nullptr;
    QListView *m_tableView = nullptr;
    QLabel *m_failure = nullptr;
    QRVGenericListModel *m_model = nullptr;
    QRVGenericTableCellView *m_cell = nullptr;
    QList<QPointer<QWidget>> m_sections;
    store::ObjectID m_selectedID;
    store::ObjectID m_inspectedID;
    bool m_arranging = false;
    bool m_takesFocusWhenShown = false;
};
