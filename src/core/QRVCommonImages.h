#pragma once

#include <QString>

class QImage;

// The image cache folders, thumbnail qualities and display scale of the QRVCommon toolbox; cached
// paths sit behind a lock.
namespace QRVCommon::Images {

// Index 0..3: "w92", "w154", "w342", "w780"; any other (also negative): "original".
QString getImageQualityString(int index);
// "Low", "Medium", "High", "Very High"; any other: "Maximum".
QString getImageQualityTitle(int index);
// Read moviesThumbnailQuality / showsThumbnailQuality and make their cache folders.
void setQualitySmallMovieImages();
void setQualitySmallShowImages();
int getQualitySmallMovieImages();
int getQualitySmallShowImages();
QString getQualityStringSmallMovieImages(); // null until the setter ran
QString getQualityStringSmallShowImages();
QString getQualityTitleSmallMovieImages();
QString getQualityTitleSmallShowImages();
QString getCacheDirectorySmallMovieImages(); // null until the setter ran
QString getCacheDirectorySmallShowImages();
// The cache root (GenericCacheLocation/quillfen.Cinetrove) plus the subfolder, made when missing;
// null without a cache location or for a name that is not one plain folder name.
QString getCacheDirectory(const QString &name);
QString getCacheDirectoryBigImages();        // "original"
QString getCacheDirectoryExtraSmallImages(); // "w92"
QString getCacheDirectoryBanners();          // "banners"
QString getCacheDirectoryIcons();            // "icons"
QString getCacheDirectoryInternet();         // "fsCachedData", UrlSession's disk cache of web answers

// Whether a name is one plain file name safe to place in a cache folder: letters, digits, ".", "_"
// and "-" only, not starting with ".", so it can never leave the folder.
bool isSafeCacheFileName(const QString &name);
// The file of a TMDb image path ("/abc.jpg") in a cache folder; null when the path is not a single
// safe component (for example "/../x.jpg" or "/a/b.jpg") or the folder is null.
QString cacheFilePathForImagePath(const QString &folder, const QString &tmdbImagePath);
// A banner's file: the last path component of its address; null when that is not a safe name.
QString cacheFilePathForBannerUrl(const QString &folder, const QString &bannerUrl);
// A location's icon file (named by the Location id, no extension); null for an unsafe id.
QString cacheFilePathForLocationIcon(const QString &locationId);

void updateDisplayScale(double scale);
double displayScale();
// A greyscale copy drawn at the display scale (device pixel ratio set to it, so it keeps the
// image's size in points); alpha is kept. A null image gives a null image.
QImage filterImage(const QImage &image);

} // namespace QRVCommon::Images
