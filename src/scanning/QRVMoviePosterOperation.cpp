/*
 * Fetches one poster and puts it into the cache folder of its kind. start() only sends the
 * request; the answer moves from the network thread to a pooled one, where completed() stores the
 * image, sends the request again after a wait, or logs the failure. Each path through these steps
 * must end in exactly one finish(), except the retry, which leaves that to the next answer. A
 * cancel aborts the running request, whose answer then ends the operation. Good cache files are
 * remembered process-wide, so repeated checks need not open them again.
 */
#include "scanning/QRVMoviePosterOperation.h"

#include "core/QRVCommonImages.h"
#include "platform/Dispatch.h"
#include "platform/ServiceConfig.h"
#include "platform/Sleeper.h"
#include "platform/UrlSession.h"
#include "scanning/PosterDownloads.h"
#include "scanning/ScanningLog.h"
#include "tmdb/QRVCommonTMDb.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QMutex>
#include <QTemporaryFile>
#include <QUrl>

namespace {

// One mutex for all operations. It is held only while the text is copied or assigned, so sharing
// it costs little.
QMutex imageMutex;

// Cache files found good, by path, with the size and time they had then.
struct UsableFiles {
    QMutex mutex;
    QHash<QString, std::pair<qint64, qint64>> stamps;
};

// A local static is built on the first call, and the language makes that safe when several threads
// arrive together.
UsableFiles &usableFiles()
{
    static UsableFiles files;
    return files;
}

} // namespace

bool QRVMoviePosterOperation::isUsableCacheFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (!info.isFile() || info.size() <= 0)
        return false;
    // Size and modification time together stand for the content: a file written anew gets another
    // stamp and is examined again.
    const std::pair<qint64, qint64> stamp{info.size(), info.lastModified().toMSecsSinceEpoch()};
    UsableFiles &files = usableFiles();
    {
        QMutexLocker lock(&files.mutex);
        // An unknown path yields the pair 0, 0, which cannot match because the size is above zero
        // here.
        if (files.stamps.value(path) == stamp)
            return true;
    }
    // The file is read without the lock, so a slow disk does not hold up other callers. Two
    // threads may then examine the same file, and both store the same stamp.
    QImageReader reader(path);
    if (!reader.canRead())
        return false;
    QMutexLocker lock(&files.mutex);
    files.stamps.insert(path, stamp);
    return true;
}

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
    const QString size = movie ? QRVCommon::Images::getQualityStringSmallMovieImages()
                               : QRVCommon::Images::getQualityStringSmallShowImages();
    const QString folder = movie ? QRVCommon::Images::getCacheDirectorySmallMovieImages()
                                 : QRVCommon::Images::getCacheDirectorySmallShowImages();
    // One copy serves both the check and the address, so a setImage() in between cannot slip in a
    // name that was not checked.
    const QString path = image();
    // Only a single safe file name may become a cache file (and a part of the request path).
    if (size.isEmpty() || QRVCommon::Images::cacheFilePathForImagePath(folder, path).isEmpty()) {
        qCWarning(lcScanning).noquote()
            << "Poster" << path << "not downloaded: no cache folder or not a plain image name";
        finish();
        return;
    }
    // TMDb paths begin with "/"; one without it still names the file after the size.
    const QString file = path.startsWith(u'/') ? path : QLatin1Char('/') + path;
    // With the size "w92" and the image "abc.jpg" or "/abc.jpg" the path becomes
    // "/t/p/w92/abc.jpg".
    const QUrl url(ServiceConfig::tmdbImageHost() + QStringLiteral("/t/p/") + size + file +
                   QStringLiteral("?api_key=") +
                   QRVCommon::TMDb::encodeQueryValue(QRVCommon::TMDb::apiKey()));
    // Keeps the operation alive until the answer has been handled, even if the queue lets go of it
    // earlier.
    auto keep = std::static_pointer_cast<QRVMoviePosterOperation>(shared_from_this());
    UrlSession *session = UrlSession::shared();
    m_requests.add(session, session->get(url, session->networkContext(), [keep](const UrlResponse &response) {
        // File work and retry waits stay off the network thread.
        dispatchGlobal([keep, response] { keep->completed(response); });
    }));
}

void QRVMoviePosterOperation::cancel()
{
    // The flag is set before the abort, so the answer to the aborted request finds isCancelled()
    // true and is neither logged nor retried.
    Operation::cancel();
    m_requests.cancelAll();
}

void QRVMoviePosterOperation::completed(const UrlResponse &response)
{
    // A download that was complete despite the cancel goes on and is stored.
    if (!response.ok() && isCancelled()) {
        finish(); // the download was aborted by the cancel
        return;
    }
    const QString path = image();
    if (response.ok() && response.status == 200) {
        const bool movie = m_type == MoviePoster;
        const QString folder = movie ? QRVCommon::Images::getCacheDirectorySmallMovieImages()
                                     : QRVCommon::Images::getCacheDirectorySmallShowImages();
        const QString destination = QRVCommon::Images::cacheFilePathForImagePath(folder, path);
        if (destination.isEmpty()) {
            qCWarning(lcScanning).noquote() << "Move of downloaded image did not succeed";
            finish();
            return;
        }
        // Decodes the whole body, where the check of cache files only asks whether a reader
        // recognises the file.
        if (QImage::fromData(response.body).isNull()) {
            // An error page or an empty body answered with 200 is no poster; the item asks again.
            qCWarning(lcScanning).noquote() << "Downloaded image" << path << "is not an image: not stored";
            finish();
            return;
        }
        // Written beside the destination, then renamed into place: a reader never sees half a
        // file. A good file already there stays (the rename fails); an empty or broken one goes.
        QTemporaryFile temporary(QFileInfo(destination).absolutePath() + QStringLiteral("/.download-XXXXXX"));
        // Stays empty when the file lands; the branches below put the reason for a failure here.
        QString error;
        // A full disk can show as a short write or only at the flush, so both are tested.
        if (!temporary.open() || temporary.write(response.body) != response.body.size() ||
            !temporary.flush()) {
            error = temporary.errorString();
        } else {
            temporary.close();
            // In the failing branches the temporary file is deleted by its destructor. After a
            // successful rename the removal is switched off, or the destructor would delete the
            // new cache file.
            if (QFileInfo::exists(destination) && isUsableCacheFile(destination))
                error =
                    QStringLiteral("a file named %1 already exists").arg(QFileInfo(destination).fileName());
            else if (QFileInfo::exists(destination) && !QFile::remove(destination))
                error = QStringLiteral("the broken file %1 cannot be replaced")
                            .arg(QFileInfo(destination).fileName());
            else if (!temporary.rename(destination))
                error = temporary.errorString();
            else
                temporary.setAutoRemove(false);
        }
        if (error.isEmpty()) {
            // Temporary files are created for their owner alone; this lets the group and others
            // read the poster too.
            QFile::setPermissions(destination,
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
            emit PosterDownloads::shared()->posterStored();
        } else {
            qCWarning(lcScanning).noquote() << "Move of downloaded image ended with error" << error;
        }
        finish();
        return;
    }
    // The first attempt does not count, so a server that keeps failing is asked 11 times in all.
    if (response.status >= 500 && m_retries.load() < maxRetries) {
        ++m_retries;
        if (!Sleeper::current()->sleepUnlessCancelled(retryDelayMs, [this] { return isCancelled(); })) {
            finish();
            return;
        }
        qCWarning(lcScanning).noquote() << "Retrying to download" << path;
        // Returns without finish(), because the answer to the new request ends the operation.
        downloadImage();
        return;
    }
    // Reached by other statuses such as 404, by network failures, and by server errors once the
    // retries are used up.
    QRVCommon::TMDb::logHttpError(response);
    finish();
}
