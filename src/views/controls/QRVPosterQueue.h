#pragma once

#include <QHash>
#include <QString>

#include <functional>
#include <memory>

class Operation;
class OperationQueue;

// The small-poster downloads of one view: an operation queue of bounded width that knows which
// image paths it is downloading, so one poster is never queued twice at the same time.
// Main thread only (the operations themselves run on the queue's threads).
class QRVPosterQueue {
public:
    // Makes the download operation for a TMDb image path; type 0 is a movie poster, 1 a show or
    // season poster.
    using Factory = std::function<std::shared_ptr<Operation>(const QString &image, int type)>;

    explicit QRVPosterQueue(int maxConcurrentOperationCount);
    ~QRVPosterQueue();
    QRVPosterQueue(const QRVPosterQueue &) = delete;
    QRVPosterQueue &operator=(const QRVPosterQueue &) = delete;

    // The factory every new queue starts with; an empty one means the scan library's poster
    // download (QRVMoviePosterOperation).
    static void setDefaultFactory(Factory factory);
    static Factory defaultFactory();
    // This queue's own factory (tests use a fake).
    void setFactory(Factory factory);

    // Whether an unfinished operation of this queue downloads `image`.
    bool isQueued(const QString &image) const;
    // Adds a download unless one for the same image is pending; answers whether it added one.
    bool addDownload(const QString &image, int type);

    int operationCount() const;
    void cancelAllOperations();
    int maxConcurrentOperationCount() const;

private:
    std::unique_ptr<OperationQueue> m_queue;
    Factory m_factory;
    QHash<QString, std::weak_ptr<Operation>> m_pending;
};
