#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QStyledItemDelegate>

#include <atomic>
#include <memory>

// The row of the person and studio lists: a circular 44 × 44 picture (the person's TMDb profile
// photo or the company's logo) and the name; the selected row is painted flat grey (darker while
// the list has the focus). Pictures come from the extra-small image cache ("w92" folder), else are
// downloaded once per path in their original size from the TMDb image server; rows without a
// picture, or offline without a cached file, show the placeholder named by the avatar. Each path
// is downloaded at most once per list (server errors retried by QRVImageDownload); only a body that
// decodes as an image is stored.
// The picture of a row is always looked up by that row's own path, so a finished download can
// only ever show in the rows of its path. The rounded pictures are kept for the rows last shown, as
// many as pictureCacheBytes hold, not for every row ever shown: a list scrolled from top to bottom
// keeps a few screens of them. Main thread only.
class QRVGenericTableCellView : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int PictureSize = 44;
    static constexpr int RowHeight = 54;
    // The memory the rounded pictures kept may take, in bytes.
    static constexpr qsizetype pictureCacheBytes = 8 * 1024 * 1024;

    // avatar: "person" or "studio".
    explicit QRVGenericTableCellView(const QString &avatar, QObject *parent = nullptr);

    QString avatar() const { return m_avatar; }
    void setAvatar(const QString &avatar);

    // The picture for a TMDb image path (null = none): the rounded cached file, else the avatar
    // (and the download starts when online and none runs for the path).
    QImage picture(const QString &path);
    // How many rounded pictures are kept.
    qsizetype keptPictures() const { return m_pictures.count(); }
    // Whether a download of the path is under way (retries included).
    bool isDownloading(const QString &path) const { return m_downloading.contains(path); }
    int retries(const QString &path) const
    {
        const auto counter = m_retries.value(path);
        return counter ? counter->load() : 0;
    }

    // Fetches the picture of `path` into `target` and shows it; also the retry step.
    void downloadImage(const QString &path, const QString &target);

    // The circular rendering: scaled to 44 pt wide, the 44 × 44 window taken 2 pt above the middle
    // of a tall picture; null for a null image.
    static QImage roundCorners(const QImage &image);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

signals:
    // A picture for `path` has landed in the cache.
    void pictureReady(const QString &path);

private:
    QString m_avatar;
    QImage m_avatarImage;
    QCache<QString, QImage> m_pictures{pictureCacheBytes}; // rounded, by TMDb path; cost: bytes
    QSet<QString> m_downloading;
    QSet<QString> m_tried; // paths downloaded once already, whatever the outcome
    QHash<QString, std::shared_ptr<std::atomic<int>>> m_retries;
};
