/*
 * Gathers the sidebar's rows and counters on a private queue and returns them to the owner's
 * thread as one plain value. A request goes through read, startWaitingRead and the context's
 * perform to readContent, where a Reading object runs the store queries one after another. The
 * result travels back through the queued readFinished signal to finish, which emits contentRead.
 * m_running, m_waiting and the pause timer are used only on the object's own thread and need no
 * lock, while the atomic m_stop is also read on the reading thread.
 */
#include "mainwindow/QRVSidebarReader.h"

#include "core/QRVCommonFilter.h"
#include "core/QRVCommonImages.h"
#include "mainwindow/QRVMainWindowLog.h"
#include "mainwindow/QRVSidebarItem.h"
#include "mainwindow/QRVSidebarPredicates.h"
#include "store/Context.h"
#include "store/FetchRequest.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutex>
#include <QTimer>

#include <algorithm>

using store::Predicate;
namespace F = QRVSidebarFilters;

namespace {

// The least time from one read's end to the start of a read that waited for it: while a scan
// keeps changing the catalog, the rows are made anew at most about twice a second.
constexpr qint64 kLeastPauseMs = 500;

QMutex s_hookLock;
std::function<void()> s_readHook;

Predicate andWith(const Predicate &p, const Predicate &q)
{
    if (p.isNull())
        return q;
    return Predicate::andPredicate({p, q});
}

QVariant idArg(const store::ObjectID &id)
{
    return QVariant::fromValue(id);
}

// The request a filter row counts.
store::FetchRequest filterCountRequest(const QString &title, const QRVSidebarQuery &query)
{
    store::FetchRequest request;
    // This row counts titles instead of files: a title with 3 files adds 1, not 3.
    if (title == F::DuplicateFiles) {
        request.entityName = QStringLiteral("Movie");
        request.predicate = Predicate::format(QStringLiteral("movie_files.@count > 1"));
    } else {
        request.entityName = QStringLiteral("File");
        // A title that matches no branch keeps a null predicate, so it counts every File row. The
        // codec and view lists are wrapped in a QVariant so that each one fills its single %@ as
        // one argument.
        if (title == F::RecentlyAdded)
            request.predicate = Predicate::format(QStringLiteral("created > %@"), {query.recentlyAddedSince});
        else if (title == F::Watchlist)
            request.predicate = Predicate::format(QStringLiteral("file_movie.trakt_listed_at != nil"));
        else if (title == F::NotSynced)
            request.predicate = Predicate::format(QStringLiteral("file_movie.trakt_sync_status > 0"));
        else if (title == F::HDVideo)
            request.predicate = query.hdVideo;
        else if (title == F::HDAudio)
            request.predicate = Predicate::format(QStringLiteral("ANY file_audios.audioCodec IN %@"),
                                                  {QVariant(QRVSidebarPredicates::hdAudioCodecs())});
        else if (title == F::Stereoscopic)
            request.predicate = Predicate::format(QStringLiteral("videoMultiView_Count IN %@"),
                                                  {QVariant(QRVSidebarPredicates::stereoscopicCounts())});
    }
    return request;
}

// One read's queries on the reading context; the first failure is kept for the log.
class Reading {
public:
    Reading(store::Context *context, const QRVSidebarQuery &query, const std::atomic<bool> &stop)
        : m_context(context), m_query(query), m_stop(stop)
    {
    }

    bool stopped() const { return m_stop.load(); }

    // The count of `request`, narrowed to the unwatched titles or files when the counters count
    // only those; -1 when stopped or failed.
    qint64 count(store::FetchRequest request, bool narrow = true)
    {
        // Asked before each query, so once the flag is set the rest of the read runs through
        // without another query.
        if (stopped())
            return -1;
        // Requests passed here are on File or Movie; one on another entity would wrongly get the
        // movie predicate.
        if (narrow && m_query.countUnwatched)
            request.predicate =
                andWith(request.predicate, request.entityName == QLatin1String("File")
                                               ? QRVCommon::Filter::unwatchedFilesPredicate()
                                               : QRVCommon::Filter::unwatchedMoviesPredicate());
        store::StoreError error;
        const int n = m_context->countForFetchRequest(request, &error);
        if (n < 0)
            fail(error, request.entityName);
        return n;
    }

    // The rows of `entity` passing `predicate` with the values of `keys`, most `countKey` first
    // (when given), then by name ignoring case, then in store order.
    QList<QVariantList> sortedRows(const QString &entity, const Predicate &predicate, const QStringList &keys,
                                   int nameColumn, int countColumn)
    {
        if (stopped())
            return {};
        // The fetched rows carry the row's key in column 0 ahead of the asked values, so keys[0]
        // is column 1. Both column arguments count that way, and a negative countColumn sorts by
        // name alone.
        store::FetchRequest request(entity);
        request.predicate = predicate;
        store::StoreError error;
        QList<QVariantList> rows = m_context->fetchValues(request, keys, &error);
        if (!error.isNull())
            fail(error, entity);
        // Drama 12, Comedy 30 and action 12 come out as Comedy, action, Drama. The sort must be
        // stable so that rows equal in both count and name keep the store's order.
        std::stable_sort(rows.begin(), rows.end(), [&](const QVariantList &a, const QVariantList &b) {
            if (countColumn >= 0) {
                const qint64 ca = a.at(countColumn).toLongLong(), cb = b.at(countColumn).toLongLong();
                if (ca != cb)
                    return ca > cb;
            }
            return a.at(nameColumn).toString().compare(b.at(nameColumn).toString(), Qt::CaseInsensitive) < 0;
        });
        return rows;
    }

    // The Genre or Country rows the sidebar lists, most titles first; each counter is the number of
    // its titles (the unwatched ones when the counters count only those).
    QList<QRVSidebarObjectRow> titleGroups(const QString &entity, const QString &predicate,
                                           const QString &titlesKey, const QString &inverseKey, bool withCode)
    {
        // The total is fetched even with the counters off, because the rows are ordered by it; the
        // code, when asked for, is column 3.
        QStringList keys{QStringLiteral("name"), titlesKey + QLatin1String(".@count")};
        if (withCode)
            keys << QStringLiteral("iso_3166_1");
        QList<QRVSidebarObjectRow> out;
        for (const QVariantList &row : sortedRows(entity, Predicate::format(predicate), keys, 1, 2)) {
            QRVSidebarObjectRow r;
            r.id = store::ObjectID(entity, row.at(0).toLongLong(), false);
            r.name = row.at(1).toString();
            if (withCode)
                r.isoCode = row.at(3).toString();
            // The unwatched number costs one more query per row. The order still follows the
            // total, so a genre with 50 titles and 2 unwatched stays ahead of one with 10 titles
            // and 9 unwatched.
            if (!m_query.counters)
                r.count = -1;
            else if (!m_query.countUnwatched)
                r.count = row.at(2).toLongLong(); // the titles of the group, counted in the store
            else
                r.count = count(movieRequest(inverseKey + QLatin1String(" CONTAINS %@"), r.id));
            out << r;
        }
        return out;
    }

    QList<QRVSidebarObjectRow> locations()
    {
        QList<QRVSidebarObjectRow> out;
        const QStringList keys{QStringLiteral("name"), QStringLiteral("path"), QStringLiteral("id"),
                               QStringLiteral("location_files.@count")};
        for (const QVariantList &row : sortedRows(QStringLiteral("Location"), Predicate(), keys, 1, -1)) {
            QRVSidebarObjectRow r;
            r.id = store::ObjectID(QStringLiteral("Location"), row.at(0).toLongLong(), false);
            r.name = row.at(1).toString();
            r.path = row.at(2).toString();
            const QString iconFile = QRVCommon::Images::cacheFilePathForLocationIcon(row.at(3).toString());
            if (!iconFile.isEmpty() && QFileInfo::exists(iconFile))
                r.icon.load(iconFile);
            if (!m_query.counters) {
                r.count = -1;
            } else if (!m_query.countUnwatched) {
                r.count = row.at(4).toLongLong(); // its files, counted in the store
            } else {
                store::FetchRequest request(QStringLiteral("File"));
                request.predicate = Predicate::format(QStringLiteral("file_location=%@"), {idArg(r.id)});
                r.count = count(request);
            }
            out << r;
        }
        return out;
    }

    QList<QRVSidebarRatingRow> ratings()
    {
        QList<QRVSidebarRatingRow> out;
        // One count per value from 10 down to 0, so the highest rating comes first. A value
        // without titles gets no row, nor does one whose count is -1 after a stop or failure.
        for (int s = 10; s >= 0; --s) {
            store::FetchRequest request(QStringLiteral("Movie"));
            request.predicate = QRVSidebarPredicates::ratingPredicate(float(s));
            const qint64 n = count(request);
            if (n > 0)
                out << QRVSidebarRatingRow{s, n};
        }
        return out;
    }

    void logFailure() const
    {
        if (!m_failure.isEmpty())
            qCWarning(lcMainWindow, "Error in updateSidebar %s", qPrintable(m_failure));
    }

private:
    static store::FetchRequest movieRequest(const QString &format, const store::ObjectID &id)
    {
        store::FetchRequest request(QStringLiteral("Movie"));
        request.predicate = Predicate::format(format, {idArg(id)});
        return request;
    }

    void fail(const store::StoreError &error, const QString &entity)
    {
        // Later failures do not overwrite the first. A failure whose error is null still leaves a
        // text to log, made from the entity name.
        if (m_failure.isEmpty())
            m_failure =
                error.isNull() ? QStringLiteral("a read of %1 failed").arg(entity) : error.description;
    }

    store::Context *m_context;
    const QRVSidebarQuery &m_query;
    const std::atomic<bool> &m_stop;
    QString m_failure;
};

} // namespace

QRVSidebarReader::QRVSidebarReader(store::Coordinator *coordinator, QObject *parent)
    : QObject(parent), m_context(std::make_unique<store::Context>(store::Context::PrivateQueue, coordinator)),
      m_pause(new QTimer(this))
{
    m_pause->setSingleShot(true);
    connect(m_pause, &QTimer::timeout, this, [this] { startWaitingRead(); });
    // The signal is emitted on the reading thread; the queued connection makes finish run on this
    // object's thread, where m_running is changed.
    connect(this, &QRVSidebarReader::readFinished, this, &QRVSidebarReader::finish, Qt::QueuedConnection);
}

QRVSidebarReader::~QRVSidebarReader()
{
    // Set before the reset, so that the wait lasts for one query at most. The context has to go
    // here and not with the members: m_stop is declared after it and would be destroyed first,
    // while a running read still refers to it.
    m_stop = true;
    m_context.reset(); // waits for a read in progress, which stops after its current query
}

void QRVSidebarReader::setReadHook(std::function<void()> hook)
{
    QMutexLocker lock(&s_hookLock);
    s_readHook = std::move(hook);
}

bool QRVSidebarReader::isReading() const
{
    return m_running || m_waiting.has_value();
}

void QRVSidebarReader::read(const QRVSidebarQuery &query)
{
    // Replaces a request that already waits: if B and then C are asked for while A runs, only A
    // and C are read. During a pause the timer starts the read.
    m_waiting = query;
    if (!m_running && !m_pause->isActive())
        startWaitingRead();
}

void QRVSidebarReader::startWaitingRead()
{
    if (m_running || !m_waiting)
        return;
    // Set before the work is queued, so a further read() only replaces m_waiting. The query is
    // copied because the queued work outlives this call.
    m_running = true;
    const QRVSidebarQuery query = *m_waiting;
    m_waiting.reset();
    store::Context *context = m_context.get();
    m_context->perform([this, context, query] {
        std::function<void()> hook;
        {
            // The hook is copied under the lock and run after its release, so a hook that blocks
            // or calls setReadHook does not deadlock on it.
            QMutexLocker lock(&s_hookLock);
            hook = s_readHook;
        }
        if (hook)
            hook();
        QElapsedTimer elapsed;
        elapsed.start();
        const QRVSidebarContent content = readContent(context, query, m_stop);
        if (!m_stop)
            emit readFinished(content, elapsed.elapsed(), QPrivateSignal());
    });
}

void QRVSidebarReader::finish(const QRVSidebarContent &content, qint64 elapsedMs)
{
    m_running = false;
    // The pause is the read's own duration held between 500 and 60000 ms: 120 gives 500, 3000
    // stays 3000, 90000 gives 60000. With nothing waiting no timer starts, and the next read()
    // begins at once.
    if (m_waiting)
        m_pause->start(int(qBound<qint64>(kLeastPauseMs, elapsedMs, 60000)));
    emit contentRead(content);
}

QRVSidebarContent QRVSidebarReader::readContent(store::Context *context, const QRVSidebarQuery &query,
                                                const std::atomic<bool> &stop)
{
    QRVSidebarContent content;
    content.query = query;
    Reading reading(context, query, stop);
    // Each filter adds an entry, -1 included, so position i of filterCounts belongs to position i
    // of query.filters.
    for (const QString &title : query.filters)
        content.filterCounts << (query.counters ? reading.count(filterCountRequest(title, query)) : -1);
    content.locations = reading.locations();
    if (query.genres)
        content.genres =
            reading.titleGroups(QStringLiteral("Genre"),
                                QStringLiteral("ANY genre_movies != nil AND (hide == NO OR hide == nil)"),
                                QStringLiteral("genre_movies"), QStringLiteral("movie_genres"), false);
    if (query.countries)
        content.countries = reading.titleGroups(
            QStringLiteral("Country"),
            QStringLiteral("ANY country_movies != nil AND name != nil AND (hide == NO OR hide == nil)"),
            QStringLiteral("country_movies"), QStringLiteral("movie_countries"), true);
    if (query.ratings)
        content.ratings = reading.ratings();
    // This count depends on neither counters nor countUnwatched. Its predicate already selects
    // unwatched files, so narrow is false to keep it from being applied twice.
    if (query.dockCount) {
        store::FetchRequest request(QStringLiteral("File"));
        request.predicate = QRVCommon::Filter::unwatchedFilesPredicate();
        content.unwatchedFiles = reading.count(request, false);
    }
    // startWaitingRead does not deliver the content of a stopped read, so its errors go unlogged.
    if (!reading.stopped())
        reading.logFailure();
    return content;
}
