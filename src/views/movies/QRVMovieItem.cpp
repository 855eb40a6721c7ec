#include "views/movies/QRVMovieItem.h"

#include "core/Movie.h"
#include "core/QRVCommonImages.h"
#include "core/QRVCommonState.h"
#include "platform/UserDefaults.h"
#include "scanning/QRVMoviePosterOperation.h"
#include "store/Context.h"
#include "views/controls/QRVPosterQueue.h"

#include <cmath>

QRVMovieItem::QRVMovieItem(Movie *movie, QRVPosterQueue *queue) : QRVMovieItem(movie, queue, true) {}

QRVMovieItem::QRVMovieItem(Movie *movie, QRVPosterQueue *queue, bool refresh) : m_movie(movie), m_queue(queue)
{
    if (m_movie)
        m_objectID = m_movie->objectID();
    if (refresh)
        refreshImage();
}

QRVMovieItem::QRVMovieItem(const store::ObjectID &id, store::Context *context, QRVPosterQueue *queue)
    : m_movie(nullptr), m_context(context), m_queue(queue)
{
    m_objectID = id;
    m_imageStale = true;
}

QRVMovieItem::~QRVMovieItem() = default;

void QRVMovieItem::contentChanged()
{
    if (m_context)
        m_movie = nullptr;
    m_imageStale = true;
}

Movie *QRVMovieItem::movie() const
{
    if (!m_movie && m_context && !m_objectID.isNull())
        m_movie = static_cast<Movie *>(m_context->objectWithID(m_objectID));
    return m_movie;
}

const QRVMovieItem &QRVMovieItem::ensureImage() const
{
    if (m_imageStale) {
        m_imageStale = false;
        // No item is made const: only the cached picture changes here.
        const_cast<QRVMovieItem *>(this)->refreshImage();
    }
    return *this;
}

void QRVMovieItem::refreshImage()
{
    m_imageStale = false;
    m_image = movie() ? movie()->poster() : QString();
    if (m_image.isEmpty())
        m_image.clear();
    // Only a single safe path component may name a file in the cache.
    m_imagePath = m_image.isNull() ? QString()
                                   : QRVCommon::Images::cacheFilePathForImagePath(
                                         QRVCommon::Images::getCacheDirectorySmallMovieImages(), m_image);
    m_imageVersion = QRVCommon::Images::getQualitySmallMovieImages();
    m_imageId = QStringLiteral("%1-%2-%3")
                    .arg(m_image, QString::number(m_imageVersion), QRVCommon::State::getImageBrowserUID());
}

QString QRVMovieItem::imageRepresentation()
{
    ensureImage();
    if (m_image.isNull())
        return QString();
    // An empty or broken cache file counts as missing: the download replaces it.
    if (QRVMoviePosterOperation::isUsableCacheFile(m_imagePath))
        return m_imagePath;
    // An unsafe poster path is never downloaded; an unknown cache folder is (the next refresh finds
    // the file once the folder is known).
    const bool safe = QRVCommon::Images::cacheFilePathForImagePath(QStringLiteral("/"), m_image).size() > 0;
    if (m_queue && safe)
        m_queue->addDownload(m_image, m_downloadType);
    return QString();
}

QString QRVMovieItem::imageTitle() const
{
    return movie() ? movie()->title() : QString();
}

QString QRVMovieItem::subtitleForRating(const double *rating, bool numeric)
{
    if (!rating || !std::isfinite(*rating) || qint64(*rating) < 1)
        return QString();
    if (numeric)
        return QString::asprintf("%.01f", double(float(*rating)));
    // Ratings are TMDb vote averages; a value above 10 shows ten stars.
    const int n = std::min(10, int(std::ceil(*rating)));
    return QString(n, QChar(0x2605)) + QString(10 - n, QChar(0x30FB));
}

QString QRVMovieItem::imageSubtitle() const
{
    if (!movie())
        return QString();
    const std::optional<double> r = movie()->rating();
    const double v = r.value_or(0);
    return subtitleForRating(r ? &v : nullptr,
                             UserDefaults::standard()->boolForKey(QStringLiteral("showNumericRatings")));
}
