#include "scanning/QRVMoviePosterOperation.h"

#include "core/QRVCommon.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/ServiceConfig.h"
#include "platform/Sleeper.h"
#include "platform/UrlSession.h"
#include "scanning/QRVCommonTMDb.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QTemporaryFile>
#include <QUrl>

namespace {

QMutex imageMutex;

} // namespace

QRVMoviePosterOperation::QRVMoviePosterOperation(const QString &image, qint32 type)
    : m_image(image), m_type(type)
{
    setName(QStringLiteral("poster ") + image);
}

QRVMoviePosterOperation::~QRVMoviePosterOperation() = default;

QString QRVMoviePosterOperation::image() const
{
    QMutexLocker lock(&imageMutex);
    return m_image;
}

void QRVMoviePosterOperation::setImage(const QString &image)
{
    QMutexLocker lock(&imageMutex);
    m_image = image;
}

void QRVMoviePosterOperation::start()
{
    if (isCancelled()) {
        finish();
        return;
    }
    downloadImage();
}

void QRVMoviePosterOperation::downloadImage()
{
    const bool movie = m_type == MoviePoster;
    const QString size =
        movie ? QRVCommon::getQualityStringSmallMovieImages() : QRVCommon::getQualityStringSmallShowImages();
    const QString folder = movie ? QRVCommon::getCacheDirectorySmallMovieImages()
                                 : QRVCommon::getCacheDirectorySmallShowImages();
    const QString path = image();
    // Only a single safe file name may become a cache file (and a part of the request path).
    if (size.isEmpty() || QRVCommon::cacheFilePathForImagePath(folder, path).isEmpty()) {
        qWarning().noquote() << "Poster" << path
                             << "not downloaded: no cache folder or not a plain image name";
        finish();
        return;
    }
    const QUrl url(ServiceConfig::tmdbImageHost() + QStringLiteral("/t/p/") + size + path +
                   QStringLiteral("?api_key=") + QRVCommon::encodeQueryValue(QRVCommon::apiKey()));
    auto keep = std::static_pointer_cast<QRVMoviePosterOperation>(shared_from_this());
    UrlSession *session = UrlSession::shared();
    session->get(url, session->networkContext(), [keep](const UrlResponse &response) {
        // File work and retry waits stay off the network thread.
        dispatchGlobal([keep, response] { keep->completed(response); });
    });
}

void QRVMoviePosterOperation::completed(const UrlResponse &response)
{
    const QString path = image();
    if (response.ok() && response.status == 200) {
        const bool movie = m_type == MoviePoster;
        const QString folder = movie ? QRVCommon::getCacheDirectorySmallMovieImages()
                                     : QRVCommon::getCacheDirectorySmallShowImages();
        const QString destination = QRVCommon::cacheFilePathForImagePath(folder, path);
        if (destination.isEmpty()) {
            qWarning().noquote() << "Move of downloaded image did not succeed";
            finish();
            return;
        }
        // Written beside the destination, then renamed into place: a reader never sees half a
        // file, and a file already there stays (the rename fails).
        QTemporaryFile temporary(QFileInfo(destination).absolutePath() + QStringLiteral("/.download-XXXXXX"));
        QString error;
        if (!temporary.open() || temporary.write(response.body) != response.body.size() ||
            !temporary.flush()) {
            error = temporary.errorString();
        } else {
            temporary.close();
            if (QFileInfo::exists(destination))
                error =
                    QStringLiteral("a file named %1 already exists").arg(QFileInfo(destination).fileName());
            else if (!temporary.rename(destination))
                error = temporary.errorString();
            else
                temporary.setAutoRemove(false);
        }
        if (error.isEmpty()) {
            QFile::setPermissions(destination,
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
            NotificationCenter::defaultCenter()->post(QStringLiteral("startMoviesRefreshTimer"));
        } else {
            qWarning().noquote() << "Move of downloaded image ended with error" << error;
        }
        finish();
        return;
    }
    if (response.status >= 500 && m_retries.load() < maxRetries) {
        ++m_retries;
        Sleeper::current()->sleep(retryDelayMs);
        qWarning().noquote() << "Retrying to download" << path;
        downloadImage();
        return;
    }
    QRVCommon::logHttpError(response);
    finish();
}
