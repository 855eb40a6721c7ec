#include "views/files/QRVFileViewController.h"

#include "core/CatalogFollower.h"
#include "core/CatalogReader.h"
#include "core/File.h"
#include "core/GlobalFilter.h"
#include "core/Movie.h"
#include "core/QRVCommonFilter.h"
#include "core/QRVCommonState.h"
#include "desktop/QRVTableColumns.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "store/Context.h"
#include "tmdb/QRVCommonTMDb.h"
#include "views/controls/QRVInspectorStack.h"
#include "views/controls/QRVKeptSelection.h"
#include "views/files/QRVFileInspector.h"
#include "views/files/QRVFileTableModel.h"
#include "views/files/QRVFilesLogging.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The set-up of the TV columns has run once for this user; they are shown that first time only.
const QString kTVColumnsInitialized = QStringLiteral("filesViewInitializedForTVShows");
// The identifiers of the columns the user hid, comma-separated, kept from one creation of the
// view to the next.
const QString kHiddenColumns = QStringLiteral("filesViewHiddenColumns");

// What the list of files reads: its rows, their titles and the predicates of the sidebar.
const QStringList &fileListEntities()
{
    static const QStringList entities{
        QStringLiteral("File"),  QStringLiteral("Audio"),   QStringLiteral("Location"),
        QStringLiteral("Movie"), QStringLiteral("Season"),  QStringLiteral("Show"),
        QStringLiteral("Genre"), QStringLiteral("Country"), QStringLiteral("Language")};
    return entities;
}

} // namespace

QRVFileViewController::QRVFileViewController(store::Context *context, QObject *parent)
    : QObject(parent), m_context(context)
{
    connect(this, &QRVFileViewController::itemCountChanged, this,
            [this](int count) { reportItemCount(count); });
    m_view = new QWidget;
    m_view->setObjectName(QStringLiteral("QRVFileViewController"));
    auto *layout = new QVBoxLayout(m_view);
    layout->setContentsMargins(0, 0, 0, 0);
    m_table = new QRVTableView(m_view);
    m_table->setObjectName(QStringLiteral("filesTableView"));
    m_reader = new CatalogReader(context, this);
    connect(m_reader, &CatalogReader::answered, this,
            [this](quint64, const QList<store::ObjectID> &ids, const QString &error) {
                showFetched(ids, error);
            });
    m_model = new QRVFileTableModel(context, this);
    connect(m_model, &QRVFileTableModel::sortRequested, this, &QRVFileViewController::fetch);
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows come in the fetch order (by name) until the user sorts by a column.
    m_table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_table->horizontalHeader()->setSortIndicatorShown(true);
    m_table->setSortingEnabled(true);
    m_table->horizontalHeader()->setSectionsMovable(true);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(qMax(20, m_table->fontMetrics().height() + 6));
    m_table->setWordWrap(false);
    m_table->setIconSize(QSize(16, 16));
    m_table->setColumnWidth(QRVFileTableModel::IconColumn, 26);
    m_table->setColumnWidth(QRVFileTableModel::NameColumn, 280);
    m_table->setColumnWidth(QRVFileTableModel::TitleColumn, 200);
    m_table->setColumnWidth(QRVFileTableModel::ShowColumn, 160);
    m_table->setColumnWidth(QRVFileTableModel::SeasonColumn, 60);
    m_table->setColumnWidth(QRVFileTableModel::EpisodeColumn, 60);
    m_table->setColumnWidth(QRVFileTableModel::ChannelsColumn, 70);
    m_table->setColumnWidth(QRVFileTableModel::SubtitlesColumn, 70);
    layout->addWidget(m_table);
    setUpColumns();

    buildMenu();
    m_table->setMenu(m_menu);
    m_table->setTableViewDelegate(this);
    tableViewUpdateContextMenu();
    connect(m_table, &QAbstractItemView::doubleClicked, this, &QRVFileViewController::openFile);
    m_inspector = std::make_unique<QRVFileInspector>();
    m_subtitleSettings = QRVSubtitleSettings::fromUserDefaults();
    m_model->setSubtitleSettings(m_subtitleSettings);
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &QRVFileViewController::selectionChanged);
    connect(m_model, &QAbstractItemModel::modelReset, this, &QRVFileViewController::selectionChanged);

    connect(GlobalFilter::shared(), &GlobalFilter::changed, this,
            &QRVFileViewController::updateFetchPredicateIfNeeded);
    updateFetchPredicateIfNeeded();
    // A change of the catalog that concerns the listed files marks the list out of date; on screen
    // it refetches once per turn of the event loop (a hidden list is fetched when shown again).
    m_follower = new CatalogFollower(
        context,
        {[](const CatalogChange &change) { return change.concernsTitleList(fileListEntities(), nullptr); },
         [this] { m_updateNeeded = true; }, [this] { return m_view && m_view->isVisible(); },
         [this] {
             if (m_updateNeeded)
                 fetch();
         },
         false, [this] { return isFetching(); }},
        this);
}

QRVFileViewController::~QRVFileViewController()
{
    // A copy under way stops and removes what it wrote.
    m_cancelCopies->store(true);
    saveColumns();
    m_inspector.reset();
    delete m_view.data();
}

QWidget *QRVFileViewController::view() const
{
    return m_view.data();
}

int QRVFileViewController::arrangedObjectCount() const
{
    return m_model->rowCount();
}

QMenu *QRVFileViewController::actionMenu()
{
    tableViewUpdateContextMenu();
    return m_menu;
}

void QRVFileViewController::setUpColumns()
{
    // The columns the user hid last time; the first time, the TV columns start hidden and the
    // table set-up shows them once.
    auto *defaults = UserDefaults::standard();
    QStringList hidden = defaults->stringForKey(kHiddenColumns).split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (!defaults->hasStoredValue(kHiddenColumns))
        for (int c = QRVFileTableModel::FirstTVColumn; c < QRVFileTableModel::FirstTVColumn + 3; ++c)
            hidden << m_model->headerData(c, Qt::Horizontal, QRVCommon::TableColumns::ColumnIdentifierRole)
                          .toString();
    for (int c = 0; c < QRVFileTableModel::ColumnCount; ++c)
        m_table->setColumnHidden(
            c, hidden.contains(
                   m_model->headerData(c, Qt::Horizontal, QRVCommon::TableColumns::ColumnIdentifierRole)
                       .toString()));
    QRVCommon::TableColumns::initializeTableView(m_table, QRVFileTableModel::FirstTVColumn,
                                                 kTVColumnsInitialized);
    QHeaderView *header = m_table->horizontalHeader();
    header->setSectionResizeMode(QRVFileTableModel::IconColumn, QHeaderView::Fixed);
    // Channels and Duration stay near the front.
    if (header->visualIndex(QRVFileTableModel::ChannelsColumn) > 10)
        header->moveSection(header->visualIndex(QRVFileTableModel::ChannelsColumn), 10);
    if (header->visualIndex(QRVFileTableModel::DurationColumn) > 7)
        header->moveSection(header->visualIndex(QRVFileTableModel::DurationColumn), 7);
}

void QRVFileViewController::saveColumns() const
{
    QStringList hidden;
    for (int c = 0; c < QRVFileTableModel::ColumnCount; ++c)
        if (m_table->isColumnHidden(c))
            hidden << m_model->headerData(c, Qt::Horizontal, QRVCommon::TableColumns::ColumnIdentifierRole)
                          .toString();
    UserDefaults::standard()->setString(kHiddenColumns, hidden.join(QLatin1Char(',')));
    // The view goes at quit, after the last turn of the event loop that would write it.
    UserDefaults::standard()->synchronize();
}

void QRVFileViewController::setSortDescriptors(const QList<store::SortDescriptor> &sort)
{
    m_sort = sort;
    fetch();
}

void QRVFileViewController::setFilterPredicate(const store::Predicate &predicate)
{
    m_filterPredicate = predicate;
    fetch();
}

void QRVFileViewController::setSearchPredicate(const store::Predicate &predicate)
{
    m_searchPredicate = predicate;
    fetch();
}

void QRVFileViewController::updateFetchPredicateIfNeeded()
{
    const int filter = QRVCommon::Filter::globalFilter();
    if (filter == m_currentGlobalFilter)
        return;
    m_currentGlobalFilter = filter;
    switch (filter) {
    case QRVGlobalFilterAllItems:
        m_fetchPredicate = store::Predicate();
        break;
    case QRVGlobalFilterWatched:
        m_fetchPredicate = store::Predicate::format(QStringLiteral("file_movie.trakt_progress == 100"));
        break;
    case QRVGlobalFilterInProgress:
        m_fetchPredicate = store::Predicate::format(
            QStringLiteral("file_movie.trakt_progress > 0 AND file_movie.trakt_progress < 100"));
        break;
    case QRVGlobalFilterUnwatched:
        m_fetchPredicate = QRVCommon::Filter::unwatchedFilesPredicate();
        break;
    case QRVGlobalFilterWatchlist:
        m_fetchPredicate = store::Predicate::format(QStringLiteral("file_movie.trakt_listed_at != nil"));
        break;
    default:
        return; // an unknown filter keeps the installed predicate
    }
    // The list follows the new filter at once rather than at some later refetch.
    fetch();
}

QList<store::ObjectID> QRVFileViewController::readFileIDs(store::Context &reader,
                                                          const store::FetchRequest &request, int column,
                                                          Qt::SortOrder order, QString *failure)
{
    store::StoreError error;
    QList<store::ObjectID> ids;
    const QStringList storedKeys = QRVFileTableModel::storedSortKeys(column);
    if (column < 0) {
        ids = reader.fetchObjectIDs(request, &error);
    } else {
        struct Keyed {
            QVariant key;
            store::ObjectID id;
        };
        QList<Keyed> keyed;
        if (!storedKeys.isEmpty()) { // stored columns, read without making objects
            const QList<QVariantList> rows = reader.fetchValues(request, storedKeys, &error);
            keyed.reserve(rows.size());
            for (const QVariantList &row : rows)
                keyed.append({QRVFileTableModel::sortValueOfStored(column, row.mid(1)),
                              store::ObjectID(File::entityName(), row.first().toLongLong(), false)});
        } else {
            const QList<File *> files = reader.fetch<File>(request, &error);
            keyed.reserve(files.size());
            for (const File *f : files)
                keyed.append({QRVFileTableModel::sortValue(f, column), f->objectID()});
        }
        const bool descending = order == Qt::DescendingOrder;
        std::stable_sort(keyed.begin(), keyed.end(), [descending](const Keyed &a, const Keyed &b) {
            const int c = QRVFileTableModel::compareSortValues(a.key, b.key);
            return descending ? c > 0 : c < 0;
        });
        ids.reserve(keyed.size());
        for (const Keyed &k : std::as_const(keyed))
            ids << k.id;
    }
    if (!error.isNull())
        *failure = error.description;
    return ids;
}

void QRVFileViewController::fetch()
{
    m_updateNeeded = false;
    QList<store::Predicate> terms;
    for (const store::Predicate &p : {m_fetchPredicate, m_filterPredicate, m_searchPredicate})
        if (!p.isNull())
            terms << p;
    store::FetchRequest request(File::entityName());
    if (!terms.isEmpty())
        request.predicate = terms.size() == 1 ? terms.first() : store::Predicate::andPredicate(terms);
    request.sortDescriptors = m_sort;
    request.includesPendingChanges = false;
    const int column = m_model->sortColumn();
    const Qt::SortOrder order = m_model->sortOrder();
    m_reader->read([request, column, order](store::Context &reader, QString *failure) {
        return readFileIDs(reader, request, column, order, failure);
    });
}

bool QRVFileViewController::isFetching() const
{
    return m_reader->isReading();
}

void QRVFileViewController::showFetched(const QList<store::ObjectID> &ids, const QString &error)
{
    if (!error.isEmpty())
        qCWarning(lcFiles).noquote() << "Fetching the files failed:" << error;
    // Each selected file still listed stays selected; the inspector follows once the rows are in.
    const QRVKeptSelection kept(m_table, [this](int row) { return m_model->fileIDs().value(row); });
    // The table stays scrolled where it was, sideways (to the column sorted by, say) and down:
    // selecting the kept rows anew would bring their first column and the current row into sight.
    QScrollBar *across = m_table->horizontalScrollBar();
    QScrollBar *down = m_table->verticalScrollBar();
    const int scrolledAcross = across->value(), scrolledDown = down->value();
    m_landing = true;
    m_model->setFileIDs(ids);
    kept.restore(m_table, m_model->fileIDs());
    m_landing = false;
    selectionChanged(); // without a kept file, the first row is selected
    across->setValue(scrolledAcross);
    down->setValue(scrolledDown);
    emit fetched();
    if (m_follower)
        m_follower->landed();
}

void QRVFileViewController::setStackView(QWidget *stackView)
{
    QRVInspectorStack::setSections(stackView, m_inspector->sections());
    m_table->setFocus();
}

void QRVFileViewController::updateSettings()
{
    m_subtitleSettings = QRVSubtitleSettings::fromUserDefaults();
    m_model->setSubtitleSettings(m_subtitleSettings);
    m_table->viewport()->update();
    selectionChanged();
}

void QRVFileViewController::selectionChanged()
{
    if (m_landing)
        return;
    emit itemCountChanged(m_model->rowCount());
    // There is always a selected file while there are files; selecting it comes back here.
    if (m_model->rowCount() > 0 && !m_table->selectionModel()->hasSelection()) {
        QRVKeptSelection::selectRows(m_table, {0});
        return;
    }
    File *file = singleSelectedFile();
    if (file)
        askForEpisodeImdbId(file);
    // A new file is shown from the inspector's top.
    if (const store::ObjectID id = file ? file->objectID() : store::ObjectID(); id != m_inspectedID) {
        m_inspectedID = id;
        if (!m_inspector->sections().isEmpty())
            QRVInspectorStack::scrollToTop(m_inspector->sections().first());
    }
    m_inspector->setFile(file, m_subtitleSettings);
    tableViewUpdateContextMenu();
}

// An episode without its IMDb id gets it from TMDb, once per episode and never during a scan.
void QRVFileViewController::askForEpisodeImdbId(File *file)
{
    Movie *title = file->file_movie();
    if (!title || !title->episode_number() || !title->movie_season() || !title->imdb_id().isEmpty() ||
        QRVCommon::State::scanningIsBusy() || title->objectID().isTemporaryID() ||
        m_imdbAsked.contains(title->objectID()))
        return;
    const store::ObjectID id = title->objectID();
    m_imdbAsked.insert(id);
    QPointer<QRVFileViewController> self(this);
    dispatchMain([self, id] {
        if (!self)
            return;
        if (store::ManagedObject *episode = self->m_context->existingObjectWithID(id))
            QRVCommon::TMDb::updateEpisodeWithImdbData(episode, self->m_context);
    });
}

QList<File *> QRVFileViewController::selectedFiles() const
{
    QList<File *> files;
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    for (const QModelIndex &i : rows)
        if (File *f = m_model->fileAt(i.row()))
            files << f;
    return files;
}
