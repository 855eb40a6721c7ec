/*
 * Works out which catalog rows need fresh metadata and queues one operation for each. start()
 * queues the genre operation directly, then moves to the context's thread, where the ids are
 * fetched and handed to the queue as a source that builds the operations on demand. All of them
 * share one context and one run object, whose pending count tells the last operation that it is
 * the last. That count must therefore be raised before the operations it covers can run. This
 * operation finishes once the work is queued, not when the refresh is done.
 */
#include "scanning/QRVRefreshDataManagerOperation.h"

#include "core/Movie.h"
#include "core/Season.h"
#include "core/Show.h"
#include "platform/OperationQueue.h"
#include "scanning/QRVRefreshOperations.h"
#include "scanning/ScanContext.h"
#include "scanning/ScanningLog.h"
#include "store/Context.h"

#include <QDebug>

QRVRefreshDataManagerOperation::QRVRefreshDataManagerOperation(store::Coordinator *coordinator,
                                                               OperationQueue *queue, bool updateMovies,
                                                               bool updateShows, bool updateGenres,
                                                               bool overwriteData, const QString &language)
    : m_context(makeSharedPrivateContext(coordinator)), m_run(std::make_shared<QRVRefreshRun>()),
      m_queue(queue), m_updateMovies(updateMovies), m_updateShows(updateShows), m_updateGenres(updateGenres),
      m_overwrite(overwriteData), m_metadataLanguage(language)
{
    setName(QStringLiteral("refresh catalog"));
}

QRVRefreshDataManagerOperation::~QRVRefreshDataManagerOperation() = default;

QObject *QRVRefreshDataManagerOperation::startContext() const
{
    return m_context->threadObject();
}

void QRVRefreshDataManagerOperation::start()
{
    if (isCancelled()) {
        finish();
        return;
    }
    if (m_updateGenres) {
        auto genres = std::make_shared<QRVRefreshGenreDataOperation>(m_context, m_metadataLanguage);
        // Raised before the operation is added, since the queue may start it at once.
        ++m_run->pending;
        genres->setRun(m_run);
        ++m_queued;
        m_queue->addOperation(genres);
    }
    // Keeps the operation alive until the block has run. finish() comes last in it, so whoever
    // waits for this operation finds the row operations already queued.
    auto keep = std::static_pointer_cast<QRVRefreshDataManagerOperation>(shared_from_this());
    m_context->perform([keep] {
        keep->queueOperations();
        keep->finish();
    });
}

void QRVRefreshDataManagerOperation::queueOperations()
{
    // A failed fetch is logged and does not stop the others: if the shows cannot be read, the
    // movies and seasons are still queued.
    const auto idsOf = [this](const QString &entity, const QString &predicate) {
        store::FetchRequest request(entity);
        // An empty predicate leaves the request unfiltered, so it selects every row of the entity.
        if (!predicate.isEmpty())
            request.predicate = store::Predicate::format(predicate);
        store::StoreError error;
        // Only the ids: each operation reads its row when it runs.
        QList<store::ObjectID> ids = m_context->fetchObjectIDs(request, &error);
        if (!error.isNull())
            qCWarning(lcScanning).noquote()
                << "Error in refreshCatalog: the" << entity << "rows could not be read:" << error.description;
        return ids;
    };
    // The rows in the order their operations run: the movies, the shows, then the seasons.
    enum class Kind { Movie, Show, Season };
    auto rows = std::make_shared<QList<std::pair<Kind, store::ObjectID>>>();
    const auto append = [&rows](Kind kind, const QList<store::ObjectID> &ids) {
        for (const store::ObjectID &id : ids)
            rows->append({kind, id});
    };
    if (m_updateMovies) {
        // Rows with an episode number are left out in both cases. Overwriting takes all the
        // remaining ones, otherwise only those without an overview.
        const QString movies = m_overwrite ? QStringLiteral("episode_number == nil")
                                           : QStringLiteral("episode_number == nil AND overview == nil");
        append(Kind::Movie, idsOf(Movie::entityName(), movies));
    }
    if (m_updateShows) {
        const QString shows = m_overwrite ? QString() : QStringLiteral("overview == nil");
        append(Kind::Show, idsOf(Show::entityName(), shows));
        // A season with its own texts is still chosen when a single one of its season_movies rows
        // lacks an overview or a title, so such gaps are found through the season.
        const QString seasons = m_overwrite ? QString()
                                            : QStringLiteral("overview == nil OR title == nil OR ANY "
                                                             "season_movies.overview == nil OR ANY "
                                                             "season_movies.title == nil");
        append(Kind::Season, idsOf(Season::entityName(), seasons));
    }
    // Nothing to add: the pending count stays as it is, and a genre operation queued before is the
    // whole run.
    if (rows->isEmpty())
        return;
    // With the genre operation, 3 movies, 1 show and 2 seasons the total comes to 7.
    m_queued += int(rows->size());
    // Every operation counts in the run before the first of them can finish, so that only the
    // run's last one takes itself for the last.
    m_run->pending += int(rows->size());
    // Local copies let the source work without this operation, which finishes before most of the
    // rows have their turn.
    const std::shared_ptr<store::Context> context = m_context;
    const std::shared_ptr<QRVRefreshRun> run = m_run;
    const QString language = m_metadataLanguage;
    const bool overwrite = m_overwrite;
    // Copied into the closure, which advances it by one row per call; past the end the source
    // answers null.
    qsizetype next = 0;
    m_queue->addOperationSource(
        rows->size(),
        [rows, next, context, run, language, overwrite]() mutable -> std::shared_ptr<Operation> {
            if (next >= rows->size())
                return nullptr;
            const auto &[kind, id] = rows->at(next++);
            std::shared_ptr<QRVRefreshOperation> operation;
            // The three kinds are the whole enum, so an operation exists when its run is set
            // below.
            switch (kind) {
            case Kind::Movie:
                operation = std::make_shared<QRVRefreshMovieDataOperation>(context, id, language, overwrite);
                break;
            case Kind::Show:
                operation = std::make_shared<QRVRefreshShowDataOperation>(context, id, language, overwrite);
                break;
            case Kind::Season:
                operation = std::make_shared<QRVRefreshSeasonDataOperation>(context, id, language, overwrite);
                break;
            }
            // Set before the queue receives the operation, so it cannot run without knowing its
            // run.
            operation->setRun(run);
            return operation;
        },
        LookAhead);
}
