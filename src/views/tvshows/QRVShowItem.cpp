#include "views/tvshows/QRVShowItem.h"

#include "core/Movie.h"
#include "core/QRVCommonImages.h"
#include "core/QRVCommonState.h"
#include "core/Season.h"
#include "core/Show.h"
#include "scanning/QRVMoviePosterOperation.h"

QRVShowItem::QRVShowItem(Movie *episode, QRVPosterQueue *queue) : QRVMovieItem(episode, queue, false)
{
    m_downloadType = QRVMoviePosterOperation::ShowPoster;
    // A refetch makes an item for every episode while only the visible cells draw: the picture,
    // which follows the episode's season and show, is worked out when a cell first needs it.
    m_imageStale = true;
    if (Season *season = episode ? episode->movie_season() : nullptr)
        m_seasonID = season->objectID();
}

QRVShowItem::QRVShowItem(const store::ObjectID &id, store::Context *context, QRVPosterQueue *queue,
                         const store::ObjectID &season)
    : QRVMovieItem(id, context, queue), m_seasonID(season)
{
    m_downloadType = QRVMoviePosterOperation::ShowPoster;
}

QString QRVShowItem::imageForType(const Movie *episode, int type)
{
    if (!episode)
        return QString();
    const Season *season = episode->movie_season();
    const Show *show = season ? season->season_show() : nullptr;
    auto nonEmpty = [](const QString &s) { return s.isEmpty() ? QString() : s; };
    const QString seasonPoster = season ? nonEmpty(season->poster()) : QString();
    const QString showPoster = show ? nonEmpty(show->poster()) : QString();
    QString image;
    if (type == 0)
        image = nonEmpty(episode->poster()); // an episode's poster path is its still
    else if (type == 1)
        image = seasonPoster;
    else
        image = showPoster;
    if (image.isNull())
        image = seasonPoster;
    if (image.isNull())
        image = showPoster;
    return image;
}

void QRVShowItem::refreshImage()
{
    m_imageStale = false;
    const int t = QRVCommon::State::thumbnailType();
    m_image = imageForType(movie(), t);
    // Only a single safe path component may name a file in the cache.
    m_imagePath = m_image.isNull() ? QString()
                                   : QRVCommon::Images::cacheFilePathForImagePath(
                                         QRVCommon::Images::getCacheDirectorySmallShowImages(), m_image);
    m_imageVersion = QRVCommon::Images::getQualitySmallShowImages() + 10 * t;
    m_imageId = m_image + QLatin1Char('-') + QString::number(m_imageVersion) + QLatin1Char('-') +
                QString::number(t) + QLatin1Char('-') + QRVCommon::State::getImageBrowserUID();
}
