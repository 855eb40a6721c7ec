/*
 * Lets the user pick a banner image for a show or a season and stores its address in that object.
 * Setting the object empties the list and asks the banner service for the show's banners; the JSON
 * answer becomes one flat list of headings and addresses. The images are fetched later, one by
 * one, when the view asks the model for them. The address ties it all together: it is the row's
 * text, the key of its image and request, and the value saved. The object has to be set before the
 * sheet can load or save anything.
 */
#include "views/sheets/QRVShowSelectionController.h"

#include "core/QRVCommonAlerts.h"
#include "core/QRVCommonLinks.h"
#include "core/Season.h"
#include "core/Show.h"
#include "platform/AlertPresenter.h"
#include "platform/ServiceConfig.h"
#include "store/Context.h"
#include "tmdb/QRVCommonTMDb.h"
#include "views/sheets/SheetsLog.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString showBannersHeading = QStringLiteral("TV Show banners");
const QString seasonBannersHeading = QStringLiteral("Season banners");

// A banner address worth asking for: an absolute http(s) URL with a host.
bool isUsableAddress(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

// Headings as bold text, banner rows as their image scaled into the row (the address while the
// image is out), with the selection around it.
class BannerDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Headings are drawn without a highlight, as the model's flags keep them from being
        // selected.
        if (index.data(QRVShowSelectionModel::IsHeadingRole).toBool()) {
            painter->save();
            QFont font = option.font;
            font.setBold(true);
            painter->setFont(font);
            painter->setPen(option.palette.color(QPalette::WindowText));
            painter->drawText(option.rect.adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft,
                              index.data().toString());
            painter->restore();
            return;
        }
        // Asking for the decoration also starts the download of a missing image, so images are
        // loaded as their rows come to be painted.
        const QImage image = index.data(Qt::DecorationRole).value<QImage>();
        if (image.isNull()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // The highlight goes under the image and stays visible as a border of at least 6 pixels.
        if (option.state & QStyle::State_Selected)
            painter->fillRect(option.rect, option.palette.highlight());
        const QRect area = option.rect.adjusted(6, 6, -6, -6);
        // The image is fitted into the area, enlarged if it is small, and centred. A 1000 x 200
        // image in a 700 x 100 area becomes 500 x 100, with 100 pixels free on the left and on the
        // right.
        const QSize size = image.size().scaled(area.size(), Qt::KeepAspectRatio);
        const QRect target(QPoint(area.x() + (area.width() - size.width()) / 2,
                                  area.y() + (area.height() - size.height()) / 2),
                           size);
        // The view paints its rows with one painter, so the render hint is undone before the next
        // row.
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(target, image);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const bool heading = index.data(QRVShowSelectionModel::IsHeadingRole).toBool();
        return QSize(option.rect.width(), heading ? QRVShowSelectionModel::HeadingRowHeight
                                                  : QRVShowSelectionModel::BannerRowHeight);
    }
};

} // namespace

// ---- Rows

QRVShowSelectionModel::~QRVShowSelectionModel()
{
    // Nobody is left to take the images, so the downloads under way are cancelled.
    abortRequests();
}

int QRVShowSelectionModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: only the invalid root index has rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant QRVShowSelectionModel::data(const QModelIndex &index, int role) const
{
    // Also rejects an index beyond the end or of another model, so the at() below stays within the
    // rows.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const QString &row = m_rows.at(index.row());
    const bool banner = isBannerRow(row);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
    case AddressRole:
        return row;
    case IsHeadingRole:
        return !banner;
    case Qt::DecorationRole:
        if (!banner)
            return {};
        if (const auto it = m_images.constFind(row); it != m_images.constEnd())
            return *it;
        // Returns nothing for now. When the image arrives, dataChanged() makes the view ask again,
        // and the lookup above finds it.
        requestImage(row);
        return {};
    case Qt::SizeHintRole:
        return QSize(-1, banner ? BannerRowHeight : HeadingRowHeight);
    default:
        return {};
    }
}

Qt::ItemFlags QRVShowSelectionModel::flags(const QModelIndex &index) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return Qt::NoItemFlags;
    // Row 0 is never selectable; in a list built by rowsFromAnswer() it is a heading.
    if (index.row() == 0 || !isBannerRow(m_rows.at(index.row())))
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

bool QRVShowSelectionModel::hasImage(int row) const
{
    return row >= 0 && row < m_rows.size() && m_images.contains(m_rows.at(row));
}

void QRVShowSelectionModel::setBanners(const QStringList &rows)
{
    beginResetModel();
    // The old requests are dropped together with the record of what was asked for. If m_requested
    // kept its entries, an address that is in both lists, its request just cancelled, would never
    // get its image.
    abortRequests();
    m_rows = rows;
    m_images.clear();
    m_requested.clear();
    endResetModel();
}

void QRVShowSelectionModel::abortRequests()
{
    // The map is emptied first and the loop walks its own copy, so a callback that removes its
    // entry during a cancel cannot disturb the loop.
    const auto tasks = std::exchange(m_tasks, {});
    for (const UrlSession::TaskId task : tasks)
        UrlSession::shared()->cancel(task);
}

void QRVShowSelectionModel::requestImage(const QString &address) const
{
    // The view asks for the decoration at every repaint; this lets only the first one send a
    // request. A failed address stays in the set too, so it is not tried again until setBanners()
    // is called.
    if (m_requested.contains(address))
        return;
    m_requested.insert(address);
    // data() is const, but the answer changes the model and emits its signals, so the callback
    // needs a non-const pointer.
    auto *self = const_cast<QRVShowSelectionModel *>(this);
    QPointer<QRVShowSelectionModel> guard(self);
    m_tasks.insert(address,
                   UrlSession::shared()->get(QUrl(address), self, [guard, address](const UrlResponse &r) {
                       if (!guard)
                           return;
                       guard->m_tasks.remove(address);
                       // The list may have changed meanwhile: an image for an address it no longer holds is
                       // dropped.
                       const int row = int(guard->m_rows.indexOf(address));
                       // On a failed download or, below, undecodable data the row simply goes on
                       // showing its address.
                       if (row < 0 || r.status != 200)
                           return;
                       QImage image;
                       if (!image.loadFromData(r.body))
                           return;
                       // Stored before dataChanged() is emitted, because the repaint it causes
                       // reads the image from this map.
                       guard->m_images.insert(address, image);
                       const QModelIndex index = guard->index(row);
                       emit guard->dataChanged(index, index, {Qt::DecorationRole});
                       emit guard->imageLoaded(row);
                   }));
}

// ---- Sheet

QRVShowSelectionController::QRVShowSelectionController(store::Context *mainContext, QWidget *parent)
    : QRVSheet(parent), m_context(mainContext)
{
    setWindowTitle(QStringLiteral("Choose Banner"));
    // The title and the service's word take the sheet's width and show what a few lines hold.
    m_subjectTitle = new QRVFittedLabel(2, this);
    QFont bold = m_subjectTitle->font();
    bold.setBold(true);
    m_subjectTitle->setFont(bold);
    m_statusLabel = new QRVFittedLabel(4, this);
    m_statusLabel->hide();
    m_model = new QRVShowSelectionModel(this);
    m_tableView = new QListView(this);
    m_tableView->setModel(m_model);
    m_tableView->setItemDelegate(new BannerDelegate(m_tableView));
    m_tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tableView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Headings and banners differ in height, so the view must ask for the size of each row.
    m_tableView->setUniformItemSizes(false);
    connect(m_tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { selectionChanged(); });
    // A model reset clears the selection without a selectionChanged() signal, so Save has to be
    // updated here as well.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { selectionChanged(); });

    auto *websiteButton = new QPushButton(QStringLiteral("Visit Website"), this);
    // Push buttons in a dialog take Enter when they have the focus; turned off here and for
    // Cancel, so that Enter stays with Save.
    websiteButton->setAutoDefault(false);
    websiteButton->setToolTip(QStringLiteral("Open the web site of the banner service"));
    connect(websiteButton, &QPushButton::clicked, this, [this] { openWebsite(); });
    auto *cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setAutoDefault(false);
    connect(cancelButton, &QPushButton::clicked, this, [this] { closeSheet(); });
    m_saveButton = new QPushButton(QStringLiteral("Save"), this);
    m_saveButton->setDefault(true);
    m_saveButton->setEnabled(false);
    connect(m_saveButton, &QPushButton::clicked, this, [this] { saveBanner(); });

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(websiteButton);
    buttons->addStretch(1);
    buttons->addWidget(cancelButton);
    buttons->addWidget(m_saveButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_subjectTitle);
    layout->addWidget(m_statusLabel);
    layout->addWidget(m_tableView, 1);
    layout->addLayout(buttons);
    resize(760, 560);
}

QRVShowSelectionController::~QRVShowSelectionController()
{
    // An id of 0 means that no list request is under way.
    if (m_task)
        UrlSession::shared()->cancel(m_task);
}

store::ManagedObject *QRVShowSelectionController::currentObject() const
{
    // The object is kept by its ID and looked up at each use, so callers must be ready for null.
    if (!m_context || m_currentObject.isNull())
        return nullptr;
    return m_context->existingObjectWithID(m_currentObject);
}

QStringList QRVShowSelectionController::banners() const
{
    return m_model->banners();
}

void QRVShowSelectionController::setCurrentObject(const store::ObjectID &objectID)
{
    // A new object: the previous object's list and its answer have nothing to say about it.
    if (m_task)
        UrlSession::shared()->cancel(m_task);
    m_task = 0;
    // The callback carries this number, and answerArrived() compares it with the latest one. If
    // object A was set with number 5 and B with 6, a late answer for A still brings 5 and is
    // ignored, even if the cancel above did not stop it.
    const quint64 generation = ++m_generation;
    // The reset also empties the selection, which turns Save off until a row of the new list is
    // selected.
    m_model->setBanners({});
    m_currentObject = objectID;
    m_currentBanner.clear();
    showStatus(QString());

    store::ManagedObject *object = currentObject();
    Show *show = nullptr;
    // The entity name decides the cast: the static_cast itself checks nothing.
    if (object && object->entityName() == Show::entityName()) {
        show = static_cast<Show *>(object);
        m_subjectTitle->setWholeText(show->title());
        m_currentBanner = show->banner();
    } else if (object && object->entityName() == Season::entityName()) {
        auto *season = static_cast<Season *>(object);
        show = season->season_show();
        m_subjectTitle->setWholeText(
            QStringLiteral("%1 \u2023 %2").arg(show ? show->title() : QString(), season->title()));
        // A season without a banner of its own takes the show's as the current one, so that row is
        // preselected when the list holds it.
        m_currentBanner = season->banner();
        if (m_currentBanner.isEmpty() && show)
            m_currentBanner = show->banner();
    }
    // A TVDB id of 0 is no id.
    const qint64 tvdbId = show ? show->tvdb_id().value_or(0) : 0;
    // The service is asked by the show's id, for seasons too. Without a show or an id no request
    // is sent, the list stays empty and the message replaces any title set above.
    if (!show || tvdbId < 1) {
        m_subjectTitle->setWholeText(QStringLiteral("Error while retrieving object"));
        return;
    }
    QString host = ServiceConfig::fanartApiHost();
    // The path below begins with a slash, so one at the end of the host would be doubled.
    while (host.endsWith(u'/'))
        host.chop(1);
    const QUrl url(host + QStringLiteral("/v3/tv/%1?api_key=%2")
                              .arg(QString::number(tvdbId),
                                   QRVCommon::TMDb::encodeQueryValue(QRVCommon::TMDb::apiFanartKey())));
    showStatus(QStringLiteral("Loading banners\u2026"));
    QPointer<QRVShowSelectionController> self(this);
    m_task = UrlSession::shared()->get(url, this, [self, generation](const UrlResponse &response) {
        if (self)
            self->answerArrived(generation, response);
    });
}

QStringList QRVShowSelectionController::rowsFromAnswer(const QJsonObject &answer)
{
    // With A, B, A under "tvbanner" and B, C under "seasonbanner" the rows are: show heading, A,
    // B, season heading, C.
    QStringList rows;
    const auto addList = [&](const char *key, const QString &heading) {
        const QJsonValue list = answer.value(QLatin1String(key));
        // A missing key gives no heading, while a key with an empty list gives a heading with
        // nothing under it.
        if (list.isUndefined())
            return;
        rows << heading;
        for (const QJsonValue &entry : list.toArray()) {
            // An entry that is no object or has no "url" string yields an empty address, which the
            // test below drops. Addresses must be unique over both lists, since the model finds
            // rows and images by address.
            const QString address = entry.toObject().value(QLatin1String("url")).toString();
            if (isUsableAddress(address) && !rows.contains(address))
                rows << address;
        }
    };
    addList("tvbanner", showBannersHeading);
    addList("seasonbanner", seasonBannersHeading);
    return rows;
}

void QRVShowSelectionController::answerArrived(quint64 generation, const UrlResponse &response)
{
    if (generation != m_generation)
        return; // an answer for an earlier object
    m_task = 0;
    const QString none = QStringLiteral("The banner service has no banners for this show.");
    const auto failed = [&response] {
        return QStringLiteral("No banners could be loaded. %1")
            .arg(QRVCommon::TMDb::failedAnswerText(response, QStringLiteral("The banner service")));
    };
    // Set only by a 200 answer whose body is a JSON object; after any other outcome it is empty
    // and the list is cleared.
    std::optional<QJsonObject> answer;
    // Tested before the empty body, so a 404 without a body is still reported as "no banners" and
    // not as a failure.
    if (response.status == 404) {
        // The service's word for a show it has no pictures of.
        showStatus(none);
    } else if (response.body.isEmpty()) {
        QRVCommon::TMDb::logHttpError(response);
        showStatus(failed());
    } else if (response.status != 200) {
        // The request address contains the API key, which is why it goes through
        // redactedUrlString() before it is logged.
        qCWarning(lcSheets).noquote()
            << QStringLiteral("The banner service answered with status %1 for %2")
                   .arg(QString::number(response.status), QRVCommon::TMDb::redactedUrlString(response.url));
        showStatus(failed());
    } else if (answer = QRVCommon::TMDb::jsonObjectOf(response.body); !answer) {
        // The condition assigns answer before testing it, so a good object skips this branch and
        // is ready for the code below.
        qCWarning(lcSheets).noquote() << "The banner service's answer is not a JSON object";
        showStatus(failed());
    }
    m_model->setBanners(answer ? rowsFromAnswer(*answer) : QStringList());
    const QStringList &rows = m_model->banners();
    // Only for a good answer, or the failure text set above would be overwritten. Headings do not
    // count as banners: an answer with an empty "tvbanner" list gives one row and still the "no
    // banners" text.
    if (answer)
        showStatus(std::any_of(rows.begin(), rows.end(), QRVShowSelectionModel::isBannerRow) ? QString()
                                                                                             : none);
    const int current = m_currentBanner.isEmpty() ? -1 : int(rows.indexOf(m_currentBanner));
    // Excludes both -1, a banner the service did not list, and row 0, a heading.
    if (current > 0) {
        const QModelIndex index = m_model->index(current);
        m_tableView->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
        m_tableView->setCurrentIndex(index);
        QPointer<QListView> view(m_tableView);
        // Put off to the next turn of the event loop, so that the view can lay out its new rows
        // before it scrolls.
        QTimer::singleShot(0, m_tableView, [view, index] {
            if (view)
                view->scrollTo(index);
        });
    }
    selectionChanged();
    emit bannersUpdated();
}

void QRVShowSelectionController::showStatus(const QString &text)
{
    m_statusLabel->setWholeText(text);
    // Hidden when empty, which leaves its room to the list.
    m_statusLabel->setVisible(!text.isEmpty());
}

void QRVShowSelectionController::selectionChanged()
{
    const QModelIndexList selected = m_tableView->selectionModel()->selectedIndexes();
    // Selecting the current banner again would change nothing, so Save stays off for it. If the
    // object has no banner yet, any selected row turns Save on.
    m_saveButton->setEnabled(!selected.isEmpty() &&
                             selected.first().data(QRVShowSelectionModel::AddressRole).toString() !=
                                 m_currentBanner);
}

void QRVShowSelectionController::saveBanner()
{
    const QModelIndexList selected = m_tableView->selectionModel()->selectedIndexes();
    store::ManagedObject *object = currentObject();
    // With no row selected or the object gone there is nothing to write, and the sheet ends as if
    // cancelled.
    if (selected.isEmpty() || !object) {
        endSheet(0);
        return;
    }
    const QString address = selected.first().data(QRVShowSelectionModel::AddressRole).toString();
    // Only the object the sheet was set to is changed: a banner chosen for a season leaves the
    // show's own banner alone.
    if (object->entityName() == Show::entityName())
        static_cast<Show *>(object)->setBanner(address);
    else if (object->entityName() == Season::entityName())
        static_cast<Season *>(object)->setBanner(address);
    store::StoreError error;
    if (!m_context->save(&error)) {
        qCWarning(lcSheets).noquote() << "Error in saveBanner" << error.description;
        Alert alert = QRVCommon::Alerts::alertWithMessageText(
            QStringLiteral("The banner could not be saved."), QStringLiteral("OK"), QString(), QString(),
            error.description);
        alert.style = Alert::Style::Critical;
        // Attached to the parent window and not to this sheet, which ends just below. The end code
        // 0 tells the opener that nothing was saved.
        AlertPresenter::current()->runSheet(alert, parentWindow(), {});
        // The object already holds the address that could not be saved, hence the refresh before
        // the sheet ends.
        m_context->refreshObject(object, false);
        endSheet(0);
        return;
    }
    endSheet(1);
}

void QRVShowSelectionController::closeSheet()
{
    // Requests under way are not cancelled here; that happens when the next object is set or the
    // sheet is destroyed.
    endSheet(0);
}

void QRVShowSelectionController::openWebsite()
{
    // The service's home page: the API host's own domain ("api.example.org" -> "example.org").
    QUrl url(ServiceConfig::fanartApiHost());
    QStringList labels = url.host().split(u'.');
    // Only one label is removed, and only from three or more: "example.org" and "localhost" stay
    // whole.
    if (labels.size() > 2)
        labels.removeFirst();
    url.setHost(labels.join(u'.'));
    url.setPath(QStringLiteral("/"));
    url.setQuery(QString());
    if (url.isValid() && !url.host().isEmpty())
        QRVCommon::Links::openUrl(url, this);
}
