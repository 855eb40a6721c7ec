#include "views/files/QRVFileViewController.h"

#include "core/File.h"
#include "core/Location.h"
#include "core/Movie.h"
#include "core/QRVCommon.h"
#include "core/QRVLauncher.h"
#include "platform/NotificationCenter.h"
#include "scanning/QRVCommonDelete.h"
#include "scanning/QRVFileMatchViewController.h"
#include "store/Context.h"
#include "views/files/QRVFileInspector.h"
#include "views/files/QRVFileTableModel.h"
#include "views/files/QRVFilesLogging.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QVBoxLayout>

QRVFileViewController::QRVFileViewController(store::Context *context, QObject *parent)
    : QObject(parent), m_context(context)
{
    m_view = new QWidget;
    m_view->setObjectName(QStringLiteral("QRVFileViewController"));
    auto *layout = new QVBoxLayout(m_view);
    layout->setContentsMargins(0, 0, 0, 0);
    m_table = new QRVTableView(m_view);
    m_table->setObjectName(QStringLiteral("filesTableView"));
    m_model = new QRVFileTableModel(this);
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
    m_table->setWordWrap(false);
    m_table->setColumnWidth(QRVFileTableModel::NameColumn, 280);
    m_table->setColumnWidth(QRVFileTableModel::TitleColumn, 200);
    layout->addWidget(m_table);

    m_menu = new QMenu(m_view);
    m_playAction = m_menu->addAction(tr("Play"), this, &QRVFileViewController::openFile);
    m_openWithMenu = m_menu->addMenu(tr("Open With"));
    m_revealAction = m_menu->addAction(tr("Show in Folder"), this, &QRVFileViewController::revealFile);
    m_infoAction = m_menu->addAction(tr("File Info"), this, &QRVFileViewController::showFileInfo);
    m_menu->addSeparator();
    m_matchAction = m_menu->addAction(tr("Match…"), this, &QRVFileViewController::openMatchDialog);
    m_menu->addSeparator();
    m_deleteAction = m_menu->addAction(tr("Delete from Catalog…"), this, &QRVFileViewController::deleteFile);
    m_trashAction = m_menu->addAction(tr("Move to Trash…"), this, &QRVFileViewController::moveToTrash);
    m_table->setMenu(m_menu);
    m_table->setTableViewDelegate(this);
    tableViewUpdateContextMenu();
    connect(m_table, &QAbstractItemView::doubleClicked, this, &QRVFileViewController::openFile);
    m_inspector = std::make_unique<QRVFileInspector>();
    m_subtitleSettings = QRVSubtitleSettings::fromUserDefaults();
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &QRVFileViewController::selectionChanged);
    connect(m_model, &QAbstractItemModel::modelReset, this, &QRVFileViewController::selectionChanged);

    NotificationCenter::defaultCenter()->addObserver(
        QStringLiteral("contentUpdateNeeded"), this,
        [this](const Notification &) { updateFetchPredicateIfNeeded(); });
    updateFetchPredicateIfNeeded();
}

QRVFileViewController::~QRVFileViewController()
{
    NotificationCenter::defaultCenter()->removeObserver(this);
    m_inspector.reset();
    delete m_view.data();
}

QWidget *QRVFileViewController::view() const
{
    return m_view.data();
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
    const int filter = QRVCommon::globalFilter();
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
        m_fetchPredicate = QRVCommon::unwatchedFilesPredicate();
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

void QRVFileViewController::fetch()
{
    QList<store::Predicate> terms;
    for (const store::Predicate &p : {m_fetchPredicate, m_filterPredicate, m_searchPredicate})
        if (!p.isNull())
            terms << p;
    store::FetchRequest request(File::entityName());
    if (!terms.isEmpty())
        request.predicate = terms.size() == 1 ? terms.first() : store::Predicate::andPredicate(terms);
    request.sortDescriptors = m_sort;
    store::StoreError error;
    const QList<store::ManagedObject *> rows = m_context->executeFetchRequest(request, &error);
    if (!error.isNull())
        qCWarning(lcFiles).noquote() << "Fetching the files failed:" << error.description;
    QList<File *> files;
    files.reserve(rows.size());
    for (store::ManagedObject *o : rows)
        files << static_cast<File *>(o);

    File *selected = singleSelectedFile();
    m_model->setFiles(files);
    const int row = selected ? m_model->rowOf(selected) : -1;
    if (m_model->rowCount() > 0)
        m_table->selectRow(row >= 0 ? row : 0);
    tableViewUpdateContextMenu();
}

void QRVFileViewController::setStackView(QWidget *stackView)
{
    auto *layout = stackView ? qobject_cast<QVBoxLayout *>(stackView->layout()) : nullptr;
    if (!layout)
        return;
    // The previous view's sections go (they stay with their owners).
    for (int i = layout->count() - 1; i >= 0; --i) {
        QLayoutItem *item = layout->itemAt(i);
        if (QWidget *w = item->widget()) {
            layout->takeAt(i);
            w->hide();
            delete item;
        }
    }
    int at = 0;
    for (QWidget *w : m_inspector->sections()) {
        w->setParent(stackView);
        layout->insertWidget(at++, w);
        w->show();
    }
    m_table->setFocus();
}

void QRVFileViewController::updateSettings()
{
    m_subtitleSettings = QRVSubtitleSettings::fromUserDefaults();
    m_table->viewport()->update();
    selectionChanged();
}

void QRVFileViewController::selectionChanged()
{
    m_inspector->setFile(singleSelectedFile(), m_subtitleSettings);
    tableViewUpdateContextMenu();
    NotificationCenter::defaultCenter()->post(QStringLiteral("UpdateStatus"), QVariant(m_model->rowCount()));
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

void QRVFileViewController::openTitleInSidekick(const QString &contentType)
{
    File *file = singleSelectedFile();
    Movie *title = file ? file->file_movie() : nullptr;
    if (!title)
        return;
    NotificationCenter::defaultCenter()->post(QStringLiteral("SetSideBuddyContext"),
                                              QVariant::fromValue(title->objectID()),
                                              {{QStringLiteral("ContentType"), contentType}});
}

void QRVFileViewController::tableViewImdb()
{
    File *file = singleSelectedFile();
    if (Movie *title = file ? file->file_movie() : nullptr)
        QRVCommon::openIMDbWithMovie(title);
}

File *QRVFileViewController::singleSelectedFile() const
{
    const QList<File *> files = selectedFiles();
    return files.size() == 1 ? files.first() : nullptr;
}

void QRVFileViewController::openFile()
{
    if (File *f = singleSelectedFile())
        QRVCommon::openFile(f, window(), false);
}

void QRVFileViewController::revealFile()
{
    if (File *f = singleSelectedFile())
        QRVCommon::showFileInFinder(f);
}

void QRVFileViewController::showFileInfo()
{
    if (File *f = singleSelectedFile())
        QRVCommon::getFileInfo(f);
}

QWidget *QRVFileViewController::window() const
{
    return m_view ? m_view->window() : nullptr;
}

void QRVFileViewController::openMatchDialog()
{
    File *file = singleSelectedFile();
    if (!file)
        return;
    if (!QRVCommon::isConnected()) {
        QRVCommon::showLostNetworkConnectionWarning(window());
        return;
    }
    if (!m_matchController)
        m_matchController = new QRVFileMatchViewController(m_context, m_view);
    m_matchController->setFile(file->name(), file->id(),
                               file->file_location() ? file->file_location()->id() : QString());
    m_matchController->setParentWindow(window());
    QPointer<QRVFileViewController> self(this);
    m_matchController->beginSheet([self](int code) {
        if (!self || code != 1)
            return;
        NotificationCenter::defaultCenter()->post(QStringLiteral("contentUpdateNeeded"));
        self->catalogChanged();
    });
}

void QRVFileViewController::deleteFile()
{
    File *file = singleSelectedFile();
    if (!file)
        return;
    QPointer<QRVFileViewController> self(this);
    QRVCommon::deleteFileFromCatalog(file, window(), m_context, [self](bool, const QString &) {
        if (self)
            self->catalogChanged();
    });
}

void QRVFileViewController::moveToTrash()
{
    File *file = singleSelectedFile();
    if (!file)
        return;
    QPointer<QRVFileViewController> self(this);
    QRVCommon::deleteFileFromDisk(file, window(), m_context, [self](bool, const QString &) {
        if (self)
            self->catalogChanged();
    });
}

void QRVFileViewController::catalogChanged()
{
    fetch();
    if (m_sidebarUpdate)
        m_sidebarUpdate();
}

bool QRVFileViewController::tableViewDelete()
{
    deleteFile();
    return true;
}

bool QRVFileViewController::tableViewTrash()
{
    moveToTrash();
    return true;
}

bool QRVFileViewController::tableViewMatch()
{
    openMatchDialog();
    return true;
}

void QRVFileViewController::tableViewUpdateContextMenu()
{
    File *file = singleSelectedFile();
    for (QAction *a :
         {m_playAction, m_revealAction, m_infoAction, m_matchAction, m_deleteAction, m_trashAction})
        a->setEnabled(file != nullptr);
    m_openWithMenu->menuAction()->setEnabled(file != nullptr);
    if (file && m_openWithMenu->property("extension").toString() != QFileInfo(file->name()).suffix()) {
        const QString ext = QFileInfo(file->name()).suffix();
        m_openWithMenu->setProperty("extension", ext);
        QRVLauncher::populateOpenWithMenu(m_openWithMenu, ext, this, [this](QAction *item) {
            if (File *f = singleSelectedFile())
                QRVCommon::openFile(f, window(), false, item->data().toString());
        });
    }
}
