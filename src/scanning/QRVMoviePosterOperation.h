#pragma once

#include "platform/Operation.h"
#include "platform/UrlSession.h"

#include <QString>

#include <atomic>

// Downloads one small poster (movie, episode, season or show thumbnail) from the TMDb image
// server into the thumbnail cache folder of its kind and emits PosterDownloads::posterStored when
// the file has landed. Only a body that decodes as an image is stored, written beside the cache file
// and renamed into place; it replaces a cache file that is empty or not an image, never a good
// one. Server errors (500 and above) are retried up to 10 times, 3 s apart, on a pooled thread
// (a cancel ends the wait); every other failure is logged once. The browser items queue one per
// missing thumbnail and skip a path that an operation of their queue already has as image().
class QRVMoviePosterOperation : public Operation {
public:
    enum Type : qint32 { MoviePoster = 0, ShowPoster = 1 };

    // type: 0 movie poster; any other value show poster (episodes, seasons and shows).
    QRVMoviePosterOperation(const QString &image, qint32 type);
    ~QRVMoviePosterOperation() override;

    QString image() const;
    void setImage(const QString &image);
    qint32 type() const { return m_type; }
    int retries() const { return m_retries.load(); }

    void start() override;
    // Also aborts the download in flight, so that the operation ends at once.
    void cancel() override;
    // One download attempt.
    void downloadImage();

    // Whether a cache file holds an image: not empty and readable as one. A file that is not counts
    // as missing, so its poster is downloaded again. Remembers good files by size and time.
    static bool isUsableCacheFile(const QString &path);

    static constexpr int maxRetries = 10;
    static constexpr int retryDelayMs = 3000;

private:
    void completed(const UrlResponse &response);
    QString m_image;
    qint32 m_type = MoviePoster;
    std::atomic<int> m_retries{0};
    UrlTaskList m_requests;
};
