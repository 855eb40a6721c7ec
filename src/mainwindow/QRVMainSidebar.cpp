/*
 * Fills a two-level outline with sections and their rows, and keeps the selection and scroll
 * position across refills. update() turns the user defaults into a query for the reader; the
 * content that comes back goes through showContent(), which rebuilds the item lists, then the tree
 * with its cells, and then restores the selection. m_rows maps row numbers to tree items and
 * m_itemOf maps those to their data, so both must be refilled together with the tree. While
 * m_rebuilding is set, the tree's own selection signals are not passed on.
 */
#include "mainwindow/QRVMainSidebar.h"

#include "core/QRVCommonFilter.h"
#include "mainwindow/QRVIcons.h"
#include "mainwindow/QRVSidebarCells.h"
#include "mainwindow/QRVSidebarReader.h"
#include "platform/Dispatch.h"
#include "platform/DockBadge.h"
#include "platform/UserDefaults.h"
#include "store/Context.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QScrollBar>
#include <QToolButton>

#include <algorithm>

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

// Each of these strings is both a section's heading, uppercased by cellForItem(), and the key of
// its rows in m_childrenDictionary.
const QString Filters = QStringLiteral("Filters");
const QString Locations = QStringLiteral("Locations");
const QString Genres = QStringLiteral("Genres");
const QString Countries = QStringLiteral("Countries");
const QString RatingSection = QStringLiteral("Rating");

} // namespace

// ---- Rebuilding ----

QRVSidebarQuery QRVMainSidebar::currentQuery() const
{
    QRVSidebarQuery q;
    // Added unconditionally and first, so it is row 1, right below the Filters heading at row 0.
    // showContent() falls back to that row number.
    q.filters << F::AllFiles;
    // The order of this table is the order of the rows. Counts are later matched to filters by
    // position, so the list must stay as it was when the query was read.
    const std::pair<const char *, QString> optional[] = {{"recentlyAddedVisible", F::RecentlyAdded},
                                                         {"watchlistVisible", F::Watchlist},
                                                         {"notSyncedVisible", F::NotSynced},
                                                         {"stereoScopicVisible", F::Stereoscopic},
                                                         {"hdVideoVisible", F::HDVideo},
                                                         {"hdAudioVisible", F::HDAudio},
                                                         {"duplicateFilesVisible", F::DuplicateFiles}};
    for (const auto &[key, title] : optional)
        if (flag(key))
            q.filters << title;
    q.genres = flag("genresVisible");
    q.countries = flag("countriesVisible");
    q.ratings = flag("ratingVisible");
    q.counters = !flag("hideSidebarCounters");
    q.countUnwatched = flag("countUnwatchedMovies");
    q.dockCount = !flag("hideUnwatchedDockCount");
    // Seven days give 7 * 86400 = 604800 seconds before now. The cast comes before the
    // multiplication to keep it in 64 bits: 30000 days are 2592000000 seconds, more than a 32-bit
    // int holds.
    q.recentlyAddedSince = QDateTime::currentDateTimeUtc().addSecs(
        -qint64(defaults()->integerForKey(QStringLiteral("recentlyAddedDays"))) * 86400);
    // The predicate is filled in only when the HD video row is shown and counted.
    if (q.counters && q.filters.contains(F::HDVideo))
        q.hdVideo = QRVCommon::Filter::hdVideoPredicate();
    return q;
}

void QRVMainSidebar::rebuildItems()
{
    const QRVSidebarQuery &query = m_content.query;
    // Starting from these two drops the optional sections. Rows of a section that is now switched
    // off may stay in m_childrenDictionary, but reloadOutline() walks this list and does not reach
    // them.
    m_topLevelItems = {Filters, Locations};

    QList<QRVSidebarItem> filters;
    for (int f = 0; f < query.filters.size(); ++f) {
        QRVSidebarItem i;
        i.kind = QRVSidebarItem::Filter;
        i.title = query.filters.at(f);
        // The filters-only content shown before the first read has no counts. The -1 stands for
        // that, and counterFor() turns it into an empty counter.
        i.count = long(m_content.filterCounts.value(f, -1));
        filters.append(i);
    }
    m_childrenDictionary.insert(Filters, filters);

    // Read rows carry an ID, not an object, so the object is looked up in this sidebar's own
    // context. It stays null without a context.
    auto objectItem = [this](QRVSidebarItem::Kind kind, const QRVSidebarObjectRow &row) {
        QRVSidebarItem i;
        i.kind = kind;
        i.object = m_context ? m_context->objectWithID(row.id) : nullptr;
        i.title = row.name;
        i.path = row.path;
        i.icon = row.icon;
        i.isoCode = row.isoCode;
        i.count = long(row.count);
        return i;
    };
    QList<QRVSidebarItem> locations;
    for (const QRVSidebarObjectRow &row : m_content.locations)
        locations.append(objectItem(QRVSidebarItem::Location, row));
    m_childrenDictionary.insert(Locations, locations);

    // A limited section shows its first rows and a More/Less row; "More" shows all of them.
    auto limitedSection = [&](const QString &section, QList<QRVSidebarItem> rows, const char *limitedKey,
                              const char *numberKey, bool showAll, int sectionNumber) {
        m_topLevelItems.append(section);
        const int limit = defaults()->integerForKey(QLatin1String(numberKey));
        // With a limit of 5 and 8 rows, the short form has 5 rows plus the button row, the full
        // form 8 plus the button row. Exactly 5 rows get no button, as nothing would be hidden.
        if (flag(limitedKey) && rows.size() > limit) {
            if (!showAll)
                rows = rows.mid(0, qMax(0, limit));
            // A negative limit is raised to 0 above because mid() with a length of -1 would return
            // all the rows.
            QRVSidebarItem more;
            more.kind = QRVSidebarItem::MoreLess;
            // The numbers 2, 3 and 4 given to the sections below must agree with those in
            // cellForItem() and showMoreLess().
            more.section = sectionNumber;
            rows.append(more);
        }
        m_childrenDictionary.insert(section, rows);
    };
    auto objectItems = [&](QRVSidebarItem::Kind kind, const QList<QRVSidebarObjectRow> &rows) {
        QList<QRVSidebarItem> items;
        for (const QRVSidebarObjectRow &row : rows)
            items.append(objectItem(kind, row));
        return items;
    };
    if (query.genres)
        limitedSection(Genres, objectItems(QRVSidebarItem::Genre, m_content.genres), "genresLimited",
                       "genresLimitedNumber", m_showAllGenres, 2);
    if (query.countries) {
        limitedSection(Countries, objectItems(QRVSidebarItem::Country, m_content.countries),
                       "countriesLimited", "countriesLimitedNumber", m_showAllCountries, 3);
        // Kept in a member because the country badges are drawn later, in cellForItem().
        m_colorFlags = flag("countriesShowWithColors");
    }
    if (query.ratings) {
        QList<QRVSidebarItem> buckets;
        for (const QRVSidebarRatingRow &bucket : m_content.ratings) {
            QRVSidebarItem i;
            i.kind = QRVSidebarItem::Rating;
            i.stars = float(bucket.stars);
            i.count = long(bucket.count);
            buckets.append(i);
        }
        limitedSection(RatingSection, buckets, "ratingLimited", "ratingLimitedNumber", m_showAllRatings, 4);
    }
}

QRVMainSidebar::QRVMainSidebar(store::Context *context, QRVOutlineView *outline, QObject *parent)
    : QObject(parent), m_context(context), m_outline(outline)
{
    // Only location rows have a menu. A row that is not yet selected is selected first, so that
    // selectedLocation() names the clicked row while the menu is open.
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
    // Refilling the tree and restoring the selection also fire this signal; the flag holds those
    // back, so listeners do not reload for a selection that has not really changed.
    connect(m_outline, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (!m_rebuilding)
            emit selectionChanged();
    });
    if (m_context) {
        // The reader exists only with a context; its absence is how update() knows that there is
        // no catalog.
        m_reader = new QRVSidebarReader(m_context->coordinator(), this);
        connect(m_reader, &QRVSidebarReader::contentRead, this,
                [this](const QRVSidebarContent &content) { showContent(content, true); });
    }
}

// The reader is also a child object, but children are deleted in the QObject destructor, after
// this class's members are gone. Deleted here, it leaves the parent's child list and is not
// deleted twice.
QRVMainSidebar::~QRVMainSidebar()
{
    delete m_reader; // before the outline and the context it reads for
}

void QRVMainSidebar::setLocationMenu(QMenu *menu)
{
    m_locationMenu = menu;
}

// Ignored off the main thread, because it may rebuild widgets, which Qt allows only there.
void QRVMainSidebar::update()
{
    if (!isMainThread())
        return;
    const QRVSidebarQuery query = currentQuery();
    if (!m_reader) {
        // Without a catalog there is nothing to count and no group to list: the rows end at
        // Locations.
        QRVSidebarContent content;
        content.query.filters = query.filters;
        // Passed as a completed read, so updated() is emitted even though no reader is involved.
        showContent(content, true);
        return;
    }
    if (!m_shown) {
        // Row 1, "All Files", is there to be selected while the first read runs.
        QRVSidebarContent filtersOnly;
        filtersOnly.query.filters = query.filters;
        // Not counted as a read: the dock badge keeps its label and updated() waits for the real
        // content.
        showContent(filtersOnly, false);
    }
    m_reader->read(query);
}

bool QRVMainSidebar::isUpdating() const
{
    return m_reader && m_reader->isReading();
}

void QRVMainSidebar::showContent(const QRVSidebarContent &content, bool read)
{
    // The identity is copied before the reload, because the item pointer leads into m_itemOf,
    // which reloadOutline() clears.
    const QRVSidebarItem *selected = itemAtRow(selectedRow());
    const QString selectedIdentity = selected ? selected->identity() : QString();

    m_content = content;
    m_shown = true;
    rebuildItems();
    reloadOutline();

    // The selection follows its row, not its index; a row that is gone falls back to "All Files",
    // and the view gets the predicate of what is selected now.
    if (!selectedIdentity.isEmpty() && !reselect(selectedIdentity))
        selectRow(1);
    if (!read)
        return;
    updateDockBadge();
    // When another read is already under way, its result will announce the update instead.
    if (!isUpdating())
        emit updated();
}

// Draws the cells again from the item lists as they stand, without a read or rebuildItems().
// Changed defaults that are part of the query, such as hidden counters, therefore show only after
// update().
void QRVMainSidebar::reloadCells()
{
    const QRVSidebarItem *selected = itemAtRow(selectedRow());
    const QString selectedIdentity = selected ? selected->identity() : QString();
    reloadOutline();
    if (!selectedIdentity.isEmpty())
        reselect(selectedIdentity);
}

// Returns false and leaves the selection alone when no row has this identity; the caller decides
// on a fallback.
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
    // Set for the whole refill, since clearing the tree can change its selection.
    m_rebuilding = true;
    const int scrolled = m_outline->verticalScrollBar()->value();
    // clear() deletes the tree items, so the pointers in the two tables below are dangling until
    // they are emptied as well.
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
        // Rows are numbered from top to bottom with each heading before its children. With three
        // filters, Filters is row 0, its rows are 1 to 3 and Locations is row 4.
        m_rows.append(top);
        const QList<QRVSidebarItem> children = m_childrenDictionary.value(section);
        for (const QRVSidebarItem &child : children) {
            auto *row = new QTreeWidgetItem(top);
            // The More/Less row stays enabled so that its button works, but it cannot become the
            // selection.
            row->setFlags(child.kind == QRVSidebarItem::MoreLess ? Qt::ItemIsEnabled
                                                                 : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            m_itemOf.insert(row, child);
            m_rows.append(row);
        }
    }
    // Row numbers count the children of every section, so they match what is on screen only while
    // all sections are open.
    m_outline->expandAll();
    for (QTreeWidgetItem *row : std::as_const(m_rows)) {
        QWidget *cell = cellForItem(m_itemOf.value(row));
        // Only the height matters, so the width is left at 0: 28 for headings, 24 for other rows.
        row->setSizeHint(0, QSize(0, m_itemOf.value(row).kind == QRVSidebarItem::Section ? 28 : 24));
        m_outline->setItemWidget(row, 0, cell);
    }
    // The rows stay where the user scrolled them.
    if (scrolled > 0) {
        // The layout is forced first because the emptied tree has a short scroll range, and
        // setValue() would clamp the old position to it.
        m_outline->doItemsLayout();
        m_outline->verticalScrollBar()->setValue(scrolled);
    }
    m_rebuilding = false;
}

// ---- Cells ----

QString QRVMainSidebar::counterFor(const QRVSidebarItem &item) const
{
    if (!m_content.query.counters)
        return QString();
    // Ratings return their count even when it is zero; the other counted kinds return an empty
    // string for zero and for the unknown -1. Headings and More/Less rows have no counter.
    switch (item.kind) {
    case QRVSidebarItem::Rating:
        return QString::number(item.count);
    case QRVSidebarItem::Filter:
    case QRVSidebarItem::Location:
    case QRVSidebarItem::Genre:
    case QRVSidebarItem::Country:
        return item.count > 0 ? QString::number(item.count) : QString();
    default:
        return QString();
    }
}

QWidget *QRVMainSidebar::cellForItem(const QRVSidebarItem &item)
{
    // An empty counter and "0" both hide the button, so a rating without titles shows no number
    // either.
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
        // The button starts from the stored state of its section, as each rebuild creates a new
        // cell that would otherwise forget it.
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
        // Keyed by filter title, so a new filter needs an entry here as well as in currentQuery().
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
        // An icon that came with the row wins. Otherwise the path decides: /mnt/films gets the
        // server icon, /home/films the folder.
        const QString &path = item.path;
        cell->setToolTip(path);
        if (!item.icon.isNull())
            icon = QIcon(QPixmap::fromImage(item.icon));
        else if (path.startsWith(QStringLiteral("/media")) || path.startsWith(QStringLiteral("/mnt")) ||
                 path.startsWith(QStringLiteral("/run/media")))
            icon = QRVIcons::named(QStringLiteral("server"));
        else
            icon = QRVIcons::named(QStringLiteral("folder"));
    } else if (item.kind == QRVSidebarItem::Genre) {
        // The badge takes the first two letters of the name, "Dr" for "Drama".
        icon = QRVIcons::badge(title.left(2), true);
    } else if (item.kind == QRVSidebarItem::Country) {
        const QString &code = item.isoCode;
        // The ISO code is preferred; a country without one uses the first two letters of its name.
        icon = QRVIcons::badge(code.isEmpty() ? title.left(2) : code, m_colorFlags);
    }
    cell->imageView()->setPixmap(icon.pixmap(16, 16, QIcon::Normal));
    cell->setTitle(title);
    setCounter(cell->button(), counterFor(item));
    return cell;
}

// Stores the state for later rebuilds and then shows the last content again, without a new read.
void QRVMainSidebar::showMoreLess(int section, bool showMore)
{
    if (section == 2)
        m_showAllGenres = showMore;
    else if (section == 3)
        m_showAllCountries = showMore;
    else if (section == 4)
        m_showAllRatings = showMore;
    QPointer<QRVMainSidebar> self(this);
    // The button that asked is part of the outline being rebuilt: rebuild after its click, from
    // the rows as last read (they hold the whole section).
    dispatchMain([self] {
        if (self && self->m_shown)
            self->showContent(self->m_content, false);
    });
}

void QRVMainSidebar::updateDockBadge()
{
    // With the dock count switched off the number is taken as 0, and 0 sets an empty label: 12
    // unwatched files show "12", none clears the badge.
    const qint64 count = m_content.query.dockCount ? m_content.unwatchedFiles : 0;
    DockBadge::current()->setBadgeLabel(count > 0 ? QString::number(count) : QString());
}

// ---- Selection ----

int QRVMainSidebar::rowCount() const
{
    return int(m_rows.size());
}

// The pointer leads into m_itemOf and is valid only until the next reloadOutline(); copy what must
// last longer. Rows out of range, including the -1 of an empty selection, give null.
const QRVSidebarItem *QRVMainSidebar::itemAtRow(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return nullptr;
    auto it = m_itemOf.constFind(m_rows.at(row));
    return it == m_itemOf.constEnd() ? nullptr : &it.value();
}

// Searches from the top, headings included, and returns -1 if no row matches.
int QRVMainSidebar::rowOf(const QString &identity) const
{
    for (int r = 0; r < m_rows.size(); ++r)
        if (m_itemOf.value(m_rows.at(r)).identity() == identity)
            return r;
    return -1;
}

// Reads the number from the cell itself, so it returns what the row displays. Rows without a
// counter button, such as headings, give an empty string.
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
    // isHidden() is true only for a button hidden on purpose; isVisible() would also be false
    // whenever the window itself is not shown.
    return button && !button->isHidden() ? button->text() : QString();
}

int QRVMainSidebar::selectedRow() const
{
    const QList<QTreeWidgetItem *> sel = m_outline->selectedItems();
    return sel.isEmpty() ? -1 : int(m_rows.indexOf(sel.first()));
}

// The tree's own signal is muted and one selectionChanged() is emitted at the end, so listeners
// are told exactly once, even if the row was already selected. A heading or More/Less row clears
// the selection instead.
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

// Null when another kind of row is selected, and also when the location's object could not be
// resolved, so callers must test it.
store::ManagedObject *QRVMainSidebar::selectedLocation() const
{
    const QRVSidebarItem *item = itemAtRow(selectedRow());
    return item && item->kind == QRVSidebarItem::Location ? item->object : nullptr;
}

SidebarTableCellView *QRVMainSidebar::selectedLocationCell() const
{
    // Tests the object rather than the row kind, so a location without an object yields no cell
    // either.
    if (!selectedLocation())
        return nullptr;
    QTreeWidgetItem *row = m_outline->itemAtRow(selectedRow());
    return row ? qobject_cast<SidebarTableCellView *>(m_outline->itemWidget(row, 0)) : nullptr;
}
