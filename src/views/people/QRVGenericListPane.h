#pragma once

#include "store/FetchRequest.h"
#include "store/ObjectID.h"
#include "store/Predicate.h"
#include "views/controls/QRVKeptSelection.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QLabel;
class QListView;
class QVBoxLayout;
class QWidget;
class CatalogReader;
class QRVGenericCollectionController;
class QRVGenericListModel;
class QRVGenericTableCellView;
namespace store {
class Context;
class ManagedObject;
} // namespace store

// The left pane shared by the person and studio lists: the list of rows with round pictures, the
// selection that follows the rows across refetches (each selected row still listed kept by
// identity, else the first row), the
// row count for the status line (itemCountChanged), Right Arrow into the title collection, and the
// inspector sections it puts into the main window's inspector. The rows are read off the GUI
// thread by the pane's CatalogReader, narrowed by the search and ordered there, and the list gets
// their ids. Main thread only.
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

    // What a list reads, on the reader's thread with the reader's context: its rows in any order,
    // or nullopt with the error's text set.
    using ContentRead =
        std::function<std::optional<QList<store::ManagedObject *>>(store::Context &reader, QString *error)>;
    // Reads the rows anew with `read` off the GUI thread, narrowed by the search predicate and
    // ordered by the sort descriptors there; when the answer lands, the list shows it and
    // contentLanded() is emitted. A failed read lists nothing and says `failureText` over the list.
    // A newer read, search or order supersedes it.
    void readContent(ContentRead read, const QString &failureText);
    // A read of the rows has been started whose answer has not landed yet.
    bool isReading() const;
    // Evaluated on each row read (null keeps every row); reads the rows again.
    void setSearchPredicate(const store::Predicate &predicate);
    store::Predicate searchPredicate() const { return m_search; }
    // The rows' order; reads the rows again.
    void setSortDescriptors(const QList<store::SortDescriptor> &sort);

    void setCollection(QRVGenericCollectionController *collection);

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
    // The list shows the answer of the newest read.
    void contentLanded();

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
    void startRead();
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
    CatalogReader *m_reader = nullptr;
    ContentRead m_read;
    QString m_readFailureText;
    store::Predicate m_search;
    QList<store::SortDescriptor> m_sort;
    QList<QPointer<QWidget>> m_sections;
    store::ObjectID m_selectedID;
    QRVKeptSelection m_landingSelection; // noted as a read's answer replaces the rows
    store::ObjectID m_inspectedID;
    bool m_arranging = false;
    bool m_takesFocusWhenShown = false;
};
