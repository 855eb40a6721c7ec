#include "mainwindow/QRVMainSidebar.h"

#include "core/QRVCommonFilter.h"
#include "core/QRVCommonImages.h"
#include "mainwindow/QRVIcons.h"
#include "mainwindow/QRVMainWindowLog.h"
#include "mainwindow/QRVSidebarCells.h"
#include "mainwindow/QRVSidebarPredicates.h"
#include "platform/Dispatch.h"
#include "platform/DockBadge.h"
#include "platform/UserDefaults.h"
#include "store/Context.h"
#include "store/ManagedObject.h"
#include "views/controls/QRVContentView.h"

#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QToolButton>

#include <algorithm>

using store::Predicate;
namespace F = QRVSidebarFilters;

namespace {

UserDefaults *defaults()
{
    return UserDefaults::standard();
}

bool flag(const char *key)
{
    return defaults()->boolForKey(QLatin1String(key));
}

const QString Filters = QStringLiteral("Filters");
const QString Locations = QStringLiteral("Locations");
const QString Genres = QStringLiteral("Genres");
const QString Countries = QStringLiteral("Countries");
const QString RatingSection = QStringLiteral("Rating");

QVariant objectArg(const store::ManagedObject *o)
{
    return QVariant::fromValue(o->objectID());
}

Predicate andWith(const Predicate &p, const Predicate &q)
{
    if (p.isNull())
        return q;
    return Predicate::andPredicate({p, q});
}

} // namespace

// ---- Rebuilding ----

void QRVMainSidebar::rebuildItems()
{
    m_topLevelItems = {Filters, Locations};

    QList<QRVSidebarItem> filters;
    auto addFilter = [&filters](const QString &title) {
        QRVSidebarItem i;
        i.kind = QRVSidebarItem::Filter;
        i.title = title;
        filters.append(i);
    };
    addFilter(F::AllFiles);
    if (flag("recentlyAddedVisible"))
        addFilter(F::RecentlyAdded);
    if (flag("watchlistVisible"))
        addFilter(F::Watchlist);
    if (flag("notSyncedVisible"))
        addFilter(F::NotSynced);
    if (flag("stereoScopicVisible"))
        addFilter(F::Stereoscopic);
    if (flag("hdVideoVisible"))
        addFilter(F::HDVideo);
    if (flag("hdAudioVisible"))
        addFilter(F::HDAudio);
    if (flag("duplicateFilesVisible"))
        addFilter(F::DuplicateFiles);
    m_childrenDictionary.insert(Filters, filters);

    if (!m_context) {
        m_childrenDictionary.insert(Locations, {});
        return;
    }

    auto fetchSorted = [this](const QString &entity, const Predicate &p, const QString &countKey) {
        store::FetchRequest request(entity);
        request.predicate = p;
        store::StoreError error;
        QList<store::ManagedObject *> rows = m_context->executeFetchRequest(request, &error);
        if (!error.isNull())
            qCWarning(lcMainWindow, "Error in updateSidebar %s", qPrintable(error.description));
        // By use count, most used first, then by name ignoring case.
        std::stable_sort(
            rows.begin(), rows.end(), [&countKey](store::ManagedObject *a, store::ManagedObject *b) {
                if (!countKey.isEmpty()) {
                    const int ca = a->toManyCount(countKey), cb = b->toManyCount(countKey);
                    if (ca != cb)
                        return ca > cb;
                }
                return a->value(QStringLiteral("name"))
                           .toString()
                           .compare(b->value(QStringLiteral("name")).toString(), Qt::CaseInsensitive) < 0;
            });
        return rows;
    };

    QList<QRVSidebarItem> locations;
    for (store::ManagedObject *o : fetchSorted(QStringLiteral("Location"), Predicate(), QString())) {
        QRVSidebarItem i;
        i.kind = QRVSidebarItem::Location;
        i.object = o;
        i.title = o->value(QStringLiteral("name")).toString();
        locations.append(i);
    }
    m_childrenDictionary.insert(Locations, locations);

    auto limitedSection = [&](const QString &section, QRVSidebarItem::Kind kind, const QString &entity,
                              const QString &predicate, const QString &countKey, const char *limitedKey,
                              const char *numberKey, bool showAll, int sectionNumber) {
        m_topLevelItems.append(section);
        QList<QRVSidebarItem> rows;
        for (store::ManagedObject *o : fetchSorted(entity, Predicate::format(predicate), countKey)) {
            QRVSidebarItem i;
            i.kind = kind;
            i.object = o;
            i.title = o->value(QStringLiteral("name")).toString();
            rows.append(i);
        }
        const int limit = defaults()->integerForKey(QLatin1String(numberKey));
        if (flag(limitedKey) && rows.size() > limit) {
            if (!showAll)
                rows = rows.mid(0, qMax(0, limit));
            QRVSidebarItem more;
            more.kind = QRVSidebarItem::MoreLess;
            more.section = sectionNumber;
            rows.append(more);
        }
        m_childrenDictionary.insert(section, rows);
    };
    if (flag("genresVisible"))
        limitedSection(Genres, QRVSidebarItem::Genre, QStringLiteral("Genre"),
                       QStringLiteral("ANY genre_movies != nil AND (hide == NO OR hide == nil)"),
                       QStringLiteral("genre_movies"), "genresLimited", "genresLimitedNumber",
                       m_showAllGenres, 2);
    if (flag("countriesVisible")) {
        limitedSection(
            Countries, QRVSidebarItem::Country, QStringLiteral("Country"),
            QStringLiteral("ANY country_movies != nil AND name != nil AND (hide == NO OR hide == nil)"),
            QStringLiteral("country_movies"), "countriesLimited", "countriesLimitedNumber",
            m_showAllCountries, 3);
        m_colorFlags = flag("countriesShowWithColors");
    }
    if (flag("ratingVisible")) {
        m_topLevelItems.append(RatingSection);
        QList<QRVSidebarItem> buckets;
        const bool unwatched = flag("countUnwatchedMovies");
        const bool limited = flag("ratingLimited");
        const int limit = defaults()->integerForKey(QStringLiteral("ratingLimitedNumber"));
        bool hasMore = false;
        for (int s = 10; s >= 0; --s) {
            store::FetchRequest request(QStringLiteral("Movie"));
            request.predicate = QRVSidebarPredicates::ratingPredicate(float(s));
            if (unwatched)
                request.predicate = andWith(request.predicate, QRVCommon::Filter::unwatchedMoviesPredicate());
            const int count = m_context->countForFetchRequest(request);
            if (count > 0) {
                QRVSidebarItem i;
                i.kind = QRVSidebarItem::Rating;
                i.stars = float(s);
                i.count = count;
                buckets.append(i);
            }
            if (limited && buckets.size() > limit) {
                hasMore = true;
                if (!m_showAllRatings) {
                    buckets.removeLast();
                    break;
                }
            }
        }
        if (hasMore && limited) {
            QRVSidebarItem more;
            more.kind = QRVSidebarItem::MoreLess;
            more.section = 4;
            buckets.append(more);
        }
        m_childrenDictionary.insert(RatingSection, buckets);
    }
}

QRVMainSidebar::QRVMainSidebar(store::Context *context, QRVOutlineView *outline, QObject *parent)
    : QObject(parent), m_context(context), m_outline(outline)
{
    m_outline->contextMenuForRow = [this](int row) -> QMenu * {
        const QRVSidebarItem *item = itemAtRow(row);
        if (!item || item->kind != QRVSidebarItem::Location)
            return nullptr;
        if (selectedRow() != row) {
            m_outline->setFocus();
            selectRow(row);
        }
        return m_locationMenu;
    };
    connect(m_outline, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (!m_rebuilding)
            emit selectionChanged();
    });
}

void QRVMainSidebar::setLocationMenu(QMenu *menu)
{
    m_locationMenu = menu;
}

void QRVMainSidebar::update()
{
    if (!isMainThread())
        return;
    const QRVSidebarItem *selected = itemAtRow(selectedRow());
    const QString selectedIdentity = selected ? selected->identity() : QString();

    rebuildItems();
    reloadOutline();

    // The selection follows its row, not its index; a row that is gone falls back to "All Files",
    // and the view gets the predicate of what is selected now.
    if (!selectedIdentity.isEmpty() && !reselect(selectedIdentity))
        selectRow(1);
    updateDockBadge();
}

void QRVMainSidebar::reloadCells()
{
    const QRVSidebarItem *selected = itemAtRow(selectedRow());
    const QString selectedIdentity = selected ? selected->identity() : QString();
    reloadOutline();
    if (!selectedIdentity.isEmpty())
        reselect(selectedIdentity);
}

bool QRVMainSidebar::reselect(const QString &identity)
{
    const int row = rowOf(identity);
    if (row < 0)
        return false;
    m_rebuilding = true;
    m_outline->setCurrentItem(m_outline->itemAtRow(row));
    m_rebuilding = false;
    return true;
}

void QRVMainSidebar::reloadOutline()
{
    m_rebuilding = true;
    m_outline->clear();
    m_rows.clear();
    m_itemOf.clear();
    for (const QString &section : std::as_const(m_topLevelItems)) {
        auto *top = new QTreeWidgetItem(m_outline);
        top->setFlags(Qt::ItemIsEnabled); // section rows cannot be selected
        QRVSidebarItem sectionItem;
        sectionItem.kind = QRVSidebarItem::Section;
        sectionItem.title = section;
        m_itemOf.insert(top, sectionItem);
        m_rows.append(top);
        const QList<QRVSidebarItem> children = m_childrenDictionary.value(section);
        for (const QRVSidebarItem &child : children) {
            auto *row = new QTreeWidgetItem(top);
            row->setFlags(child.kind == QRVSidebarItem::MoreLess ? Qt::ItemIsEnabled
                                                                 : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            m_itemOf.insert(row, child);
            m_rows.append(row);
        }
    }
    m_outline->expandAll();
    for (QTreeWidgetItem *row : std::as_const(m_rows)) {
        QWidget *cell = cellForItem(m_itemOf.value(row));
        row->setSizeHint(0, QSize(0, m_itemOf.value(row).kind == QRVSidebarItem::Section ? 28 : 24));
        m_outline->setItemWidget(row, 0, cell);
    }
    m_rebuilding = false;
}

// ---- Cells ----

QString QRVMainSidebar::counterFor(const QRVSidebarItem &item) const
{
    if (!m_context || flag("hideSidebarCounters"))
        return QString();
    if (item.kind == QRVSidebarItem::Rating)
        return QString::number(item.count);
    const bool unwatched = flag("countUnwatchedMovies");
    store::FetchRequest request;
    switch (item.kind) {
    case QRVSidebarItem::Filter:
        if (item.title == F::DuplicateFiles) {
            request.entityName = QStringLiteral("Movie");
            request.predicate = Predicate::format(QStringLiteral("movie_files.@count > 1"));
        } else {
            request.entityName = QStringLiteral("File");
            if (item.title == F::RecentlyAdded)
                request.predicate = Predicate::format(
                    QStringLiteral("created > %@"),
                    {QDateTime::currentDateTimeUtc().addSecs(
                        -qint64(defaults()->integerForKey(QStringLiteral("recentlyAddedDays"))) * 86400)});
            else if (item.title == F::Watchlist)
                request.predicate = Predicate::format(QStringLiteral("file_movie.trakt_listed_at != nil"));
            else if (item.title == F::NotSynced)
                request.predicate = Predicate::format(QStringLiteral("file_movie.trakt_sync_status > 0"));
            else if (item.title == F::HDVideo)
                request.predicate = QRVCommon::Filter::hdVideoPredicate();
            else if (item.title == F::HDAudio)
                request.predicate = Predicate::format(QStringLiteral("ANY file_audios.audioCodec IN %@"),
                                                      {QVariant(QRVSidebarPredicates::hdAudioCodecs())});
            else if (item.title == F::Stereoscopic)
                request.predicate = Predicate::format(QStringLiteral("videoMultiView_Count IN %@"),
                                                      {QVariant(QRVSidebarPredicates::stereoscopicCounts())});
        }
        break;
    case QRVSidebarItem::Location:
        request.entityName = QStringLiteral("File");
        request.predicate = Predicate::format(QStringLiteral("file_location=%@"), {objectArg(item.object)});
        break;
    case QRVSidebarItem::Genre:
        request.entityName = QStringLiteral("Movie");
        request.predicate =
            Predicate::format(QStringLiteral("movie_genres CONTAINS %@"), {objectArg(item.object)});
        break;
    case QRVSidebarItem::Country:
        request.entityName = QStringLiteral("Movie");
        request.predicate =
            Predicate::format(QStringLiteral("movie_countries CONTAINS %@"), {objectArg(item.object)});
        break;
    default:
        return QString();
    }
    if (unwatched)
        request.predicate = andWith(request.predicate, request.entityName == QStringLiteral("File")
                                                           ? QRVCommon::Filter::unwatchedFilesPredicate()
                                                           : QRVCommon::Filter::unwatchedMoviesPredicate());
    const int count = m_context->countForFetchRequest(request);
    return count > 0 ? QString::number(count) : QString();
}

QWidget *QRVMainSidebar::cellForItem(const QRVSidebarItem &item)
{
    auto setCounter = [](QToolButton *button, const QString &title) {
        button->setText(title.isEmpty() ? QStringLiteral("0") : title);
        button->setVisible(!title.isEmpty() && title != QStringLiteral("0"));
        button->adjustSize();
    };
    switch (item.kind) {
    case QRVSidebarItem::Section:
        return new QRVHeaderCellView(item.title.toUpper());
    case QRVSidebarItem::Rating: {
        auto *cell = new QRVRatingCellView;
        cell->setRating(item.stars);
        setCounter(cell->button(), counterFor(item));
        return cell;
    }
    case QRVSidebarItem::MoreLess: {
        auto *cell = new QRVMoreLess;
        cell->setSection(item.section);
        cell->setShowMore(item.section == 2   ? m_showAllGenres
                          : item.section == 3 ? m_showAllCountries
                                              : m_showAllRatings);
        connect(cell->moreLessButton(), &QToolButton::clicked, this, [this, cell] {
            cell->setShowMore(cell->showMore() == 0 ? 1 : 0);
            showMoreLess(cell->section(), cell->showMore() == 1);
        });
        return cell;
    }
    default:
        break;
    }
    auto *cell = new SidebarTableCellView;
    QIcon icon;
    QString title = item.title;
    if (item.kind == QRVSidebarItem::Filter) {
        static const QHash<QString, QString> images{{F::AllFiles, QStringLiteral("harddiskTemplate")},
                                                    {F::RecentlyAdded, QStringLiteral("clockTemplate")},
                                                    {F::Watchlist, QStringLiteral("watchlistTemplate")},
                                                    {F::NotSynced, QStringLiteral("unsyncedTemplate")},
                                                    {F::HDVideo, QStringLiteral("hdTemplate")},
                                                    {F::HDAudio, QStringLiteral("speakerTemplate")},
                                                    {F::Stereoscopic, QStringLiteral("3dTemplate")},
                                                    {F::DuplicateFiles, QStringLiteral("duplicateTemplate")}};
        icon = QRVIcons::named(images.value(item.title));
    } else if (item.kind == QRVSidebarItem::Location) {
        const QString path = item.object->value(QStringLiteral("path")).toString();
        cell->setToolTip(path);
        const QString iconFile = QRVCommon::Images::cacheFilePathForLocationIcon(
            item.object->value(QStringLiteral("id")).toString());
        QImage image;
        if (!iconFile.isEmpty() && QFileInfo::exists(iconFile))
            image.load(iconFile);
        if (!image.isNull())
            icon = QIcon(QPixmap::fromImage(image));
        else if (path.startsWith(QStringLiteral("/media")) || path.startsWith(QStringLiteral("/mnt")) ||
                 path.startsWith(QStringLiteral("/run/media")))
            icon = QRVIcons::named(QStringLiteral("server"));
        else
            icon = QRVIcons::named(QStringLiteral("folder"));
    } else if (item.kind == QRVSidebarItem::Genre) {
        icon = QRVIcons::badge(title.left(2), true);
    } else if (item.kind == QRVSidebarItem::Country) {
        const QString code = item.object->value(QStringLiteral("iso_3166_1")).toString();
        icon = QRVIcons::badge(code.isEmpty() ? title.left(2) : code, m_colorFlags);
    }
    cell->imageView()->setPixmap(icon.pixmap(16, 16, QIcon::Normal));
    cell->textField()->setText(title);
    cell->textField()->setCursorPosition(0);
    setCounter(cell->button(), counterFor(item));
    return cell;
}

void QRVMainSidebar::showMoreLess(int section, bool showMore)
{
    if (section == 2)
        m_showAllGenres = showMore;
    else if (section == 3)
        m_showAllCountries = showMore;
    else if (section == 4)
        m_showAllRatings = showMore;
    QPointer<QRVMainSidebar> self(this);
    // The button that asked is part of the outline being rebuilt: rebuild after its click.
    dispatchMain([self] {
        if (self)
            self->update();
    });
}

void QRVMainSidebar::updateDockBadge()
{
    if (flag("hideUnwatchedDockCount") || !m_context) {
        DockBadge::current()->setBadgeLabel(QString());
        return;
    }
    store::FetchRequest request(QStringLiteral("File"));
    request.predicate = QRVCommon::Filter::unwatchedFilesPredicate();
    const int count = m_context->countForFetchRequest(request);
    DockBadge::current()->setBadgeLabel(count > 0 ? QString::number(count) : QString());
}

// ---- Selection ----

int QRVMainSidebar::rowCount() const
{
    return int(m_rows.size());
}

const QRVSidebarItem *QRVMainSidebar::itemAtRow(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return nullptr;
    auto it = m_itemOf.constFind(m_rows.at(row));
    return it == m_itemOf.constEnd() ? nullptr : &it.value();
}

int QRVMainSidebar::rowOf(const QString &identity) const
{
    for (int r = 0; r < m_rows.size(); ++r)
        if (m_itemOf.value(m_rows.at(r)).identity() == identity)
            return r;
    return -1;
}

QString QRVMainSidebar::counterAtRow(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return QString();
    QWidget *cell = m_outline->itemWidget(m_rows.at(row), 0);
    QToolButton *button = nullptr;
    if (auto *c = qobject_cast<SidebarTableCellView *>(cell))
        button = c->button();
    else if (auto *r = qobject_cast<QRVRatingCellView *>(cell))
        button = r->button();
    return button && !button->isHidden() ? button->text() : QString();
}

int QRVMainSidebar::selectedRow() const
{
    const QList<QTreeWidgetItem *> sel = m_outline->selectedItems();
    return sel.isEmpty() ? -1 : int(m_rows.indexOf(sel.first()));
}

void QRVMainSidebar::selectRow(int row)
{
    QTreeWidgetItem *item = m_outline->itemAtRow(row);
    m_rebuilding = true;
    if (item && (item->flags() & Qt::ItemIsSelectable))
        m_outline->setCurrentItem(item);
    else
        m_outline->clearSelection();
    m_rebuilding = false;
    emit selectionChanged();
}

store::ManagedObject *QRVMainSidebar::selectedLocation() const
{
    const QRVSidebarItem *item = itemAtRow(selectedRow());
    return item && item->kind == QRVSidebarItem::Location ? item->object : nullptr;
}

SidebarTableCellView *QRVMainSidebar::selectedLocationCell() const
{
    if (!selectedLocation())
        return nullptr;
    QTreeWidgetItem *row = m_outline->itemAtRow(selectedRow());
    return row ? qobject_cast<SidebarTableCellView *>(m_outline->itemWidget(row, 0)) : nullptr;
}
