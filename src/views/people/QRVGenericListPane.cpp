/*
 * Runs a list and feeds the inspector sections that belong to its selected row. The content read,
 * the search and the sort are stored separately, and setting one of them starts the whole read
 * again through the CatalogReader. The ids that come back replace the model's rows, which makes
 * arranged() restore the selection; a selection made in the view goes through
 * userSelectionChanged() instead. Both paths end in inspect(), which hands the object to
 * selectionDidChange(), except while several rows are selected: then the last object stays on
 * show.
 */
#include "views/people/QRVGenericListPane.h"

#include "core/CatalogReader.h"
#include "store/ManagedObject.h"
#include "views/controls/QRVDisclosureViewController.h"
#include "views/controls/QRVInspectorStack.h"
#include "views/controls/QRVKeptSelection.h"
#include "views/people/QRVGenericCollectionController.h"
#include "views/people/QRVGenericListModel.h"
#include "views/people/QRVGenericTableCellView.h"

#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QScrollBar>
#include <QVBoxLayout>

#include <utility>

QRVGenericListPane::QRVGenericListPane(store::Context *context, const QString &imageKey,
                                       const QString &avatar, QObject *parent)
    : QObject(parent), m_context(context)
{
    m_view = new QWidget;
    m_layout = new QVBoxLayout(m_view);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_tableView = new QListView(m_view);
    m_tableView->setObjectName(QStringLiteral("tableView"));
    m_tableView->setFrameShape(QFrame::NoFrame);
    // The view measures one row and uses its size for the others, so the delegate must give every
    // row the same height.
    m_tableView->setUniformItemSizes(true);
    m_tableView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_tableView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_model = new QRVGenericListModel(context, imageKey, this);
    m_reader = new CatalogReader(context, this);
    connect(m_reader, &CatalogReader::answered, this,
            [this](quint64, const QList<store::ObjectID> &ids, const QString &error) {
                // The reported error only decides whether the label shows; its words are the ones
                // given to readContent().
                setFailureText(error.isEmpty() ? QString() : m_readFailureText);
                // The selection must be taken before the new ids are set: it is looked up through
                // the old ids, and the model reset drops it. setObjectIDs() runs arranged() before
                // it returns, so contentLanded() is emitted with the selection already settled.
                m_landingSelection = QRVKeptSelection(
                    m_tableView, [this](int row) { return m_model->objectIDs().value(row); });
                m_model->setObjectIDs(ids);
                emit contentLanded();
            });
    m_cell = new QRVGenericTableCellView(avatar, this);
    m_tableView->setModel(m_model);
    m_tableView->setItemDelegate(m_cell);
    m_failure = new QLabel(m_view);
    m_failure->setObjectName(QStringLiteral("failureText"));
    m_failure->setWordWrap(true);
    m_failure->setAlignment(Qt::AlignCenter);
    m_failure->setContentsMargins(8, 8, 8, 8);
    m_failure->hide();
    m_layout->addWidget(m_failure);
    m_layout->addWidget(m_tableView, 1);
    m_tableView->installEventFilter(this);
    m_tableView->viewport()->installEventFilter(this);
    connect(m_cell, &QRVGenericTableCellView::pictureReady, m_tableView->viewport(),
            qOverload<>(&QWidget::update));
    connect(m_model, &QRVGenericListModel::arranged, this, &QRVGenericListPane::arranged);
    // setModel() gives the view a new selection model, so this connection has to come after it.
    connect(m_tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &QRVGenericListPane::userSelectionChanged);
}

QRVGenericListPane::~QRVGenericListPane()
{
    // A section may already have been deleted along with the stack view that held it; its pointer
    // is then null and the delete does nothing.
    for (const QPointer<QWidget> &w : std::as_const(m_sections))
        delete w.data();
    delete m_view.data();
}

QWidget *QRVGenericListPane::view() const
{
    return m_view.data();
}

void QRVGenericListPane::setCollection(QRVGenericCollectionController *collection)
{
    m_collection = collection;
}

void QRVGenericListPane::readContent(ContentRead read, const QString &failureText)
{
    m_read = std::move(read);
    m_readFailureText = failureText;
    startRead();
}

bool QRVGenericListPane::isReading() const
{
    return m_reader->isReading();
}

void QRVGenericListPane::setSearchPredicate(const store::Predicate &predicate)
{
    m_search = predicate;
    startRead();
}

void QRVGenericListPane::setSortDescriptors(const QList<store::SortDescriptor> &sort)
{
    m_sort = sort;
    startRead();
}

void QRVGenericListPane::startRead()
{
    if (!m_read)
        return; // nothing listed yet
    // The read, search and sort are copied into the job, so changing them later does not affect a
    // read under way. The objects belong to the reader's context, which is why only their ids are
    // handed back.
    m_reader->read([read = m_read, search = m_search, sort = m_sort](store::Context &reader, QString *error) {
        const std::optional<QList<store::ManagedObject *>> content = read(reader, error);
        // No value means failure, while an empty list is a valid answer. The fallback text matters
        // because an empty error string is taken as success when the answer lands.
        if (!content) {
            if (error->isEmpty())
                *error = QStringLiteral("The list could not be read.");
            return QList<store::ObjectID>();
        }
        return QRVGenericListModel::arrange(*content, search, sort);
    });
}

store::ManagedObject *QRVGenericListPane::selectedObject() const
{
    const QModelIndexList rows = m_tableView->selectionModel()->selectedRows();
    // Null for no selection, for several rows, and for a single row whose object is gone;
    // selectedCount() tells the first two apart.
    return rows.size() == 1 ? m_model->objectAt(rows.first().row()) : nullptr;
}

int QRVGenericListPane::selectedCount() const
{
    return int(m_tableView->selectionModel()->selectedRows().size());
}

void QRVGenericListPane::selectRow(int row)
{
    const QModelIndex index = m_model->index(row);
    // Row 0 of an empty list ends here, so callers need not check the count first.
    if (!index.isValid()) {
        m_tableView->selectionModel()->clearSelection();
        return;
    }
    m_tableView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    m_tableView->scrollTo(index);
}

void QRVGenericListPane::selectFirstRowIfNeeded()
{
    const QModelIndexList rows = m_tableView->selectionModel()->selectedRows();
    if (!rows.isEmpty())
        m_tableView->scrollTo(rows.first());
    else if (m_model->rowCount() > 0)
        selectRow(0);
}

void QRVGenericListPane::setFailureText(const QString &text)
{
    m_failure->setText(text);
    m_failure->setVisible(!text.isEmpty());
}

QString QRVGenericListPane::failureText() const
{
    return m_failure->text();
}

void QRVGenericListPane::arranged()
{
    // The rows were replaced: each selected row still listed stays selected, else the first row.
    m_arranging = true;
    // The kept selection is moved out as it is used, so it serves one landing only.
    if (std::exchange(m_landingSelection, {}).restore(m_tableView, m_model->objectIDs()))
        m_tableView->scrollTo(m_tableView->currentIndex());
    else
        selectRow(0);
    // Selection signals raised up to here were ignored by userSelectionChanged(); the outcome is
    // reported once, below.
    m_arranging = false;
    emit itemCountChanged(m_model->rowCount());
    if (selectedCount() > 1)
        return; // several rows: the collection keeps what it shows
    store::ManagedObject *object = selectedObject();
    m_selectedID = object ? object->objectID() : store::ObjectID();
    // Sent also when the same row stays selected: its titles may differ after the refetch.
    inspect(object);
}

void QRVGenericListPane::inspect(store::ManagedObject *object)
{
    const store::ObjectID id = object ? object->objectID() : store::ObjectID();
    // Scrolls only when the object differs from the last one inspected. Selecting A, then A and B,
    // then A again keeps the scroll position, because the step with two rows never gets here.
    if (id != m_inspectedID) {
        m_inspectedID = id;
        QRVInspectorStack::scrollToTop(m_stackView);
    }
    selectionDidChange(object);
}

void QRVGenericListPane::userSelectionChanged()
{
    if (m_arranging)
        return;
    store::ManagedObject *object = selectedObject();
    emit itemCountChanged(m_model->rowCount());
    if (selectedCount() > 1)
        return; // several rows: the collection keeps what it shows
    m_selectedID = object ? object->objectID() : store::ObjectID();
    inspect(object);
}

QWidget *QRVGenericListPane::makeSection(const QString &title, QWidget *content)
{
    auto *section = new QRVDisclosureViewController;
    section->setTitle(title);
    section->setDisclosedView(content);
    return section;
}

QLabel *QRVGenericListPane::makeHeader(const QString &objectName)
{
    auto *header = new QLabel;
    header->setObjectName(objectName);
    QFont f = header->font();
    // A 10 pt default font becomes 14 pt.
    f.setPointSizeF(f.pointSizeF() * 1.4);
    f.setBold(true);
    header->setFont(f);
    header->setWordWrap(true);
    header->setContentsMargins(8, 8, 8, 4);
    return header;
}

void QRVGenericListPane::setStackView(QWidget *stackView)
{
    m_stackView = stackView;
    if (!stackView || !qobject_cast<QVBoxLayout *>(stackView->layout()))
        return;
    // The sections are built once, for the first usable stack view; a later stack view is given
    // the same widgets, so their state carries over.
    if (m_sections.isEmpty())
        for (QWidget *w : inspectorSections())
            m_sections << w;
    QList<QWidget *> sections;
    for (const QPointer<QWidget> &w : std::as_const(m_sections))
        sections << w.data();
    QRVInspectorStack::setSections(stackView, sections);
}

bool QRVGenericListPane::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_tableView && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Right moves on to the collection and is consumed, so the list does not handle it as
        // well. Without a collection the key goes to the list as usual.
        if (key->key() == Qt::Key_Right && m_collection) {
            m_collection->selectFirstItemIfNeeded();
            return true;
        }
    }
    // Happens each time the list appears, so a row is selected before the list takes the focus.
    // The event is still passed on.
    if (watched == m_tableView && event->type() == QEvent::Show) {
        selectFirstRowIfNeeded();
        if (m_takesFocusWhenShown)
            m_tableView->setFocus(Qt::OtherFocusReason);
    }
    return QObject::eventFilter(watched, event);
}
