/*
 * Fetches an image in the background and hands it over only when its bytes are in the cache file.
 * start() builds the URL and asks the shared session, and the reply moves to a pooled thread to be
 * decoded, stored, retried or given up. A retry calls start() again with the same counter and
 * callback, so finished runs where the chain ends, with a null image on failure.
 */
#include "views/controls/QRVImageDownload.h"

#include "mediadata/LoggedName.h"
#include "platform/Dispatch.h"
#include "platform/ServiceConfig.h"
#include "platform/Sleeper.h"
#include "platform/UrlSession.h"
#include "tmdb/QRVCommonTMDb.h"
#include "views/controls/QRVControlsLog.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>

namespace QRVImageDownload {

QImage loadFirstImage(const QStringList &files)
{
    for (const QString &file : files) {
        // A missing file is normal for a cache and is passed over silently; only one that exists
        // but does not decode is logged.
        if (file.isEmpty() || !QFileInfo::exists(file))
            continue;
        QImage image(file);
        if (!image.isNull())
            return image;
        qCWarning(lcControls).noquote() << "Cached image" << file << "could not be read";
    }
    return QImage();
}

bool storeImageFile(const QString &target, const QByteArray &bytes)
{
    if (QFileInfo::exists(target))
        return true;
    QDir().mkpath(QFileInfo(target).absolutePath()); // a folder removed meanwhile is made again
    QSaveFile file(target);
    // A short write counts as a failure. Without a successful commit() the target is never
    // created, and QSaveFile discards its temporary file.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        qCWarning(lcControls).noquote()
            << "Could not store the downloaded image" << target << file.errorString();
        return false;
    }
    return true;
}

void start(const QString &size, const QString &path, const QString &target, const Retries &retries,
           Finished finished)
{
    const QUrl url(ServiceConfig::tmdbImageHost() + QStringLiteral("/t/p/") + size + path +
                   QStringLiteral("?api_key=") +
                   QRVCommon::TMDb::encodeQueryValue(QRVCommon::TMDb::apiKey()));
    // Captures copies, because the reply arrives after start() has returned.
    auto completed = [size, path, target, retries, finished](const UrlResponse &response) {
        if (response.ok() && response.status == 200) {
            const QImage image = QImage::fromData(response.body);
            if (image.isNull()) {
                qCWarning(lcControls).noquote()
                    << "Download of" << loggedname::escaped(path) << "is not an image ("
                    << loggedname::escaped(response.header("Content-Type")) << "); nothing stored";
                finished(QImage());
                return;
            }
            // A file that was already there counts as stored, and the image passed on is still the
            // one decoded from this reply.
            finished(storeImageFile(target, response.body) ? image : QImage());
            return;
        }
        // fetch_add() returns the count before the increment, so 0 to 9 allow a retry and 10
        // refuses it. The status is tested first, so other failures leave the counter alone.
        if (response.status >= 500 && retries->fetch_add(1) < maxRetries) {
            Sleeper::current()->sleep(retryDelayMs);
            qCWarning(lcControls).noquote() << "Retrying to download" << path;
            start(size, path, target, retries, finished);
            return;
        }
        // A refused retry has raised the counter to 11; this brings it back to 10, so it never
        // reports more retries than were allowed.
        retries->store(std::min(retries->load(), maxRetries));
        QRVCommon::TMDb::logHttpError(response);
        finished(QImage());
    };
    UrlSession *session = UrlSession::shared();
    session->get(url, session->networkContext(), [completed](const UrlResponse &response) {
        // Decoding, file work and retry waits stay off the network thread.
        dispatchGlobal([completed, response] { completed(response); });
    });
}

} // namespace QRVImageDownload
