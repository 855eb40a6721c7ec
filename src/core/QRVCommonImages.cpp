/*
 * Maps thumbnail quality settings to size names and cache folders, turns image paths and ids into
 * file paths inside those folders, and renders grey copies of images at the display's scale. The
 * two setQuality functions must run before the small-image getters, which until then return 0 or
 * null strings. Strings that come from outside become file names only through isSafeCacheFileName,
 * and a refused name gives a null path that callers must check for.
 */
#include "core/QRVCommonImages.h"

#include "platform/UserDefaults.h"

#include <QDir>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QStandardPaths>
#include <QUrl>

#include <atomic>

namespace {

const QString kApplicationId = QStringLiteral("quillfen.Cinetrove");

// The strings and the folder are all derived from index, so the four are replaced together.
struct SmallImages {
    int index = 0;
    QString qualityString;
    QString qualityTitle;
    QString folder;
};

QMutex s_lock; // guards everything below: getters run on download threads
SmallImages s_movies;
SmallImages s_shows;
QString s_bigImages;
QString s_extraSmallImages;
QString s_banners;
QString s_icons;
std::atomic<double> s_displayScale{1.0};

void setSmallImages(SmallImages &target, const char *defaultsKey)
{
    const int index = UserDefaults::standard()->integerForKey(QLatin1String(defaultsKey));
    SmallImages s;
    s.index = index;
    s.qualityString = QRVCommon::Images::getImageQualityString(index);
    s.qualityTitle = QRVCommon::Images::getImageQualityTitle(index);
    s.folder = QRVCommon::Images::getCacheDirectory(s.qualityString);
    // The settings and the folder are worked out before the lock is taken, so getters never wait
    // for the disk. Each getter locks separately, so two calls in a row can straddle a change of
    // quality.
    QMutexLocker lock(&s_lock);
    target = s;
}

QString keptFolder(QString &slot, const QString &name)
{
    {
        QMutexLocker lock(&s_lock);
        if (!slot.isNull())
            return slot;
    }
    // Made outside the lock, so two threads may both get here; they compute the same path and the
    // first one stored is kept. A failed lookup leaves the slot null and is tried again on the
    // next call.
    const QString path = QRVCommon::Images::getCacheDirectory(name);
    QMutexLocker lock(&s_lock);
    if (slot.isNull())
        slot = path;
    return slot;
}

QString joinSafe(const QString &folder, const QString &name)
{
    if (folder.isEmpty() || !QRVCommon::Images::isSafeCacheFileName(name))
        return QString();
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

} // namespace

namespace QRVCommon::Images {

// The result is also the folder name for the small images. Index 0 therefore shares "w92" with the
// extra small images, and any index outside 0 to 3 shares "original" with the big ones.
QString getImageQualityString(int index)
{
    switch (index) {
    case 0:
        return QStringLiteral("w92");
    case 1:
        return QStringLiteral("w154");
    case 2:
        return QStringLiteral("w342");
    case 3:
        return QStringLiteral("w780");
    default:
        return QStringLiteral("original");
    }
}

QString getImageQualityTitle(int index)
{
    switch (index) {
    case 0:
        return QStringLiteral("Low");
    case 1:
        return QStringLiteral("Medium");
    case 2:
        return QStringLiteral("High");
    case 3:
        return QStringLiteral("Very High");
    default:
        return QStringLiteral("Maximum");
    }
}

void setQualitySmallMovieImages()
{
    setSmallImages(s_movies, "moviesThumbnailQuality");
}

void setQualitySmallShowImages()
{
    setSmallImages(s_shows, "showsThumbnailQuality");
}

int getQualitySmallMovieImages()
{
    QMutexLocker lock(&s_lock);
    return s_movies.index;
}

int getQualitySmallShowImages()
{
    QMutexLocker lock(&s_lock);
    return s_shows.index;
}

QString getQualityStringSmallMovieImages()
{
    QMutexLocker lock(&s_lock);
    return s_movies.qualityString;
}

QString getQualityStringSmallShowImages()
{
    QMutexLocker lock(&s_lock);
    return s_shows.qualityString;
}

QString getQualityTitleSmallMovieImages()
{
    QMutexLocker lock(&s_lock);
    return s_movies.qualityTitle;
}

QString getQualityTitleSmallShowImages()
{
    QMutexLocker lock(&s_lock);
    return s_shows.qualityTitle;
}

QString getCacheDirectorySmallMovieImages()
{
    QMutexLocker lock(&s_lock);
    return s_movies.folder;
}

QString getCacheDirectorySmallShowImages()
{
    QMutexLocker lock(&s_lock);
    return s_shows.folder;
}

QString getCacheDirectory(const QString &name)
{
    const QString caches = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (caches.isEmpty())
        return QString();
    QString path = caches + QLatin1Char('/') + kApplicationId;
    // An empty name asks for the application's cache folder itself. Any other name must be a
    // single safe component, so nested folders cannot be requested.
    if (!name.isEmpty()) {
        if (!isSafeCacheFileName(name))
            return QString();
        path += QLatin1Char('/') + name;
    }
    QDir().mkpath(path); // failures surface as failed writes, logged by the writers
    return path;
}

QString getCacheDirectoryBigImages()
{
    return keptFolder(s_bigImages, QStringLiteral("original"));
}

QString getCacheDirectoryExtraSmallImages()
{
    return keptFolder(s_extraSmallImages, QStringLiteral("w92"));
}

QString getCacheDirectoryBanners()
{
    return keptFolder(s_banners, QStringLiteral("banners"));
}

QString getCacheDirectoryIcons()
{
    return keptFolder(s_icons, QStringLiteral("icons"));
}

QString getCacheDirectoryInternet()
{
    // Not kept like the folders above: it is looked up, and created if gone, on each call.
    return getCacheDirectory(QStringLiteral("fsCachedData"));
}

bool isSafeCacheFileName(const QString &name)
{
    // Refusing a leading dot rules out "." and ".." as well as hidden files. Only ASCII passes the
    // loop below, so 255 characters are also 255 bytes, the usual limit for a file name.
    if (name.isEmpty() || name.size() > 255 || name.startsWith(QLatin1Char('.')))
        return false;
    for (const QChar c : name) {
        const ushort u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                        u == '.' || u == '_' || u == '-';
        if (!ok)
            return false;
    }
    return true;
}

QString cacheFilePathForImagePath(const QString &folder, const QString &tmdbImagePath)
{
    QString name = tmdbImagePath;
    // Only one leading slash is removed: "/abc.jpg" becomes "abc.jpg", while "/a/b.jpg" keeps its
    // inner slash and is refused.
    if (name.startsWith(QLatin1Char('/')))
        name.remove(0, 1);
    return joinSafe(folder, name);
}

QString cacheFilePathForBannerUrl(const QString &folder, const QString &bannerUrl)
{
    const QUrl url(bannerUrl);
    // Encoded, so an escaped "/" cannot hide a folder part; "%" is then refused.
    const QString path = url.isValid() ? url.path(QUrl::FullyEncoded) : bannerUrl;
    // Takes the part after the last slash, so "/banners/12-3.jpg" gives "12-3.jpg". A path that
    // ends in a slash leaves an empty name, which is refused.
    return joinSafe(folder, path.section(QLatin1Char('/'), -1));
}

QString cacheFilePathForLocationIcon(const QString &locationId)
{
    return joinSafe(getCacheDirectoryIcons(), locationId);
}

void updateDisplayScale(double scale)
{
    // Zero, negative and NaN values all fall back to 1.0, so the scale can be multiplied with and
    // set as a pixel ratio.
    s_displayScale = scale > 0 ? scale : 1.0;
}

double displayScale()
{
    return s_displayScale;
}

QImage filterImage(const QImage &image)
{
    if (image.isNull())
        return QImage();
    // Read once, so the bitmap's size and the pixel ratio set at the end agree even if the scale
    // changes meanwhile.
    const double scale = s_displayScale;
    const QSizeF points = image.deviceIndependentSize();
    // A 300 x 450 image with pixel ratio 2 measures 150 x 225 points, so it becomes 150 x 225
    // pixels at scale 1 and 300 x 450 at scale 2. Fractions are cut off, and a size that drops to
    // 0 gives a null image.
    const int width = int(points.width() * scale);
    const int height = int(points.height() * scale);
    if (width <= 0 || height <= 0)
        return QImage();
    QImage bitmap(width, height, QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(Qt::transparent);
    {
        // The block ends the painter before the pixels are changed directly below.
        QPainter painter(&bitmap);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QImage source = image;
        // Set on a copy, so the caller's image keeps its ratio. The bitmap's own ratio is still 1
        // here too, which makes the target rectangle count in pixels.
        source.setDevicePixelRatio(1.0);
        painter.drawImage(QRect(0, 0, width, height), source);
    }
    // Luma per pixel on premultiplied values, alpha untouched (a grey conversion would drop it).
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(bitmap.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb p = line[x];
            // The weights add up to 100, so the grey value never exceeds the largest channel and
            // stays within alpha, as premultiplied pixels require. For 200, 100, 50 it is 12450 /
            // 100 = 124.
            const int l = (30 * qRed(p) + 59 * qGreen(p) + 11 * qBlue(p)) / 100;
            line[x] = qRgba(l, l, l, qAlpha(p));
        }
    }
    bitmap.setDevicePixelRatio(scale);
    return bitmap;
}

} // namespace QRVCommon::Images
