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
        genres->setRun(m_run);
        ++m_queued;
        m_queue->addOperation(genres);
    }
    auto keep = std::static_pointer_cast<QRVRefreshDataManagerOperation>(shared_from_this());
    m_context->perform([keep] {
        keep->queueOperations();
        keep->finish();
    });
}

void QRVRefreshDataManagerOperation::queueOperations()
{
    const auto idsOf = [this](const QString &entity, const QString &predicate) {
        store::FetchRequest request(entity);
        if (!predicate.isEmpty())
            request.predicate = store::Predicate::format(predicate);
        store::StoreError error;
        // The rows are fetched whole: the operations then find them in the context.
        const QList<store::ManagedObject *> rows = m_context->executeFetchRequest(request, &error);
        if (!error.isNull())
            qCWarning(lcScanning).noquote()
                << "Error in refreshCatalog: the" << entity << "rows could not be read:" << error.description;
        QList<store::ObjectID> ids;
        ids.reserve(rows.size());
        for (const store::ManagedObject *row : rows)
            ids.append(row->objectID());
        return ids;
    };
    QList<std::shared_ptr<QRVRefreshOperation>> operations;
    if (m_updateMovies) {
        const QString predicate = m_overwrite ? QStringLiteral("episode_number == nil")
                                              : QStringLiteral("episode_number == nil AND overview == nil");
        for (const store::ObjectID &id : idsOf(Movie::entityName(), predicate))
            operations.append(std::make_shared<QRVRefreshMovieDataOperation>(
                m_context, id, m_metadataLanguage, m_overwrite));
    }
    if (m_updateShows) {
        for (const store::ObjectID &id :
             idsOf(Show::entityName(), m_overwrite ? QString() : QStringLiteral("overview == nil")))
            operations.append(std::make_shared<QRVRefreshShowDataOperation>(m_context, id, m_metadataLanguage,
                                                                            m_overwrite));
        const QString seasons = m_overwrite ? QString()
                                            : QStringLiteral("overview == nil OR title == nil OR ANY "
                                                             "season_movies.overview == nil OR ANY "
                                                             "season_movies.title == nil");
        for (const store::ObjectID &id : idsOf(Season::entityName(), seasons))
            operations.append(std::make_shared<QRVRefreshSeasonDataOperation>(
                m_context, id, m_metadataLanguage, m_overwrite));
    }
    m_queued += int(operations.size());
    // Every operation joins the run before the first of them can finish.
    for (const auto &operation : operations)
        operation->setRun(m_run);
    for (const auto &operation : operations)
        m_queue->addOperation(operation);
}
