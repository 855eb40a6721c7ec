#pragma once

#include "platform/Alert.h"
#include "store/Predicate.h"

#include <QString>

#include <utility>

class QAbstractButton;
class QAction;
class QImage;
class QTableView;
class QUrl;
class QWidget;
class File;
class Movie;
class Person;
class Season;
namespace store {
class ManagedObject;
}

// The global watch filter (not kept across launches). Values outside 0...4 mean "no filter".
enum QRVGlobalFilter : int {
    QRVGlobalFilterAllItems = 0,
    QRVGlobalFilterWatched = 1,
    QRVGlobalFilterInProgress = 2,
    QRVGlobalFilterUnwatched = 3,
    QRVGlobalFilterWatchlist = 4,
};

// Process-wide toolbox of the application core. State lives in file-level statics: flags are atomic
// (read from worker threads), cached paths and predicates sit behind a lock. The TMDb family adds
// to this namespace in scanning/QRVCommonTMDb.h.
namespace QRVCommon {

// ---- Flags, global filter and shared predicates ----

// Linux has no touch bar: stays false unless set, and no touch-bar buttons are ever built.
void setTouchBarAvailable(bool available);
bool touchBarAvailable();
void setScanningIsBusy(bool busy);
bool scanningIsBusy();
// Stores the flag; true also ends the visible lost-network sheets. Main thread only.
void setConnected(bool connected);
bool isConnected();

// Stores the filter and posts "contentUpdateNeeded" (no object), also when unchanged.
void setGlobalFilter(int filter);
int globalFilter();
// The Movie predicate of the current filter; a null Predicate for 0 and for out-of-range values.
store::Predicate globalMoviesPredicate();
store::Predicate unwatchedMoviesPredicate(); // on Movie rows
store::Predicate unwatchedFilesPredicate();  // on File rows
// "videoWidth > w OR videoHeight > h" on File rows with the thresholds of the user default
// hdVideoThreshold, read on each call.
store::Predicate hdVideoPredicate();
// (width, height) for a hdVideoThreshold value; unknown values use those of 0.
std::pair<int, int> hdVideoThresholds(int hdVideoThreshold);
// Whether one row passes the current filter; always the same answer as globalMoviesPredicate().
bool validateMovieAgainstCurrentGlobalFilter(const Movie *movie);
// True for filter 0 (or none) or when at least one episode passes.
bool validateSeasonAgainstCurrentGlobalFilter(const Season *season);
// The episode numbered 1; else the one with the lowest episode number (episodes without a number
// last); nullptr for a season without episodes.
Movie *firstMovieOfSeason(const Season *season);

// TV Shows view settings; the setters answer whether the value changed.
bool setShowEpisodeNumber(bool show);
bool showEpisodeNumber();
bool setThumbnailType(int type);
int thumbnailType();

// A fresh identity for browser thumbnails (a new UUID string).
void setImageBrowserUID();
QString getImageBrowserUID();

// ---- Image cache folders and thumbnail quality ----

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

// ---- Opening files, revealing them and file information ----

// Opens the file with its default application, or with `application` (a desktop-file id such as
// "org.videolan.VLC.desktop", or an application's name). Errors become sheets on `parentWindow`
// unless suppressed. Answers whether it opened.
bool openFile(File *file, QWidget *parentWindow, bool suppressError, const QString &application = QString());
// Opens the first of the title's files (sorted by name) that opens; a sheet when none does.
void openMovie(Movie *movie, QWidget *parentWindow, const QString &application = QString());
// Selects the file in a file-manager window (the folder opens when no file manager answers; an
// alert on parentWindow when nothing can open it either).
void showFileInFinder(File *file, QWidget *parentWindow);
// Shows the file manager's properties window for the file (the folder opens as a fallback, as
// above).
void getFileInfo(File *file, QWidget *parentWindow);
// Selects a file or folder in a file-manager window, without waiting for the file manager; its
// folder opens when none answers, and an alert on parentWindow says when nothing can show it.
void showInFileManager(const QString &path, QWidget *parentWindow);
void showFileCouldNotBeOpenedError(QWidget *parentWindow);
void showFileDoesNotHaveDefaultAppError(QWidget *parentWindow); // nothing without a window

// ---- Web links ----

QUrl imdbTitleUrl(const QString &imdbId); // <imdb>/title/<id>/
QUrl tmdbMovieUrl(qint64 moviedbId);      // <tmdb site>/movie/<id>
QUrl imdbNameUrl(const QString &imdbId);  // <imdb>/name/<id>/
// Opens a web address, or a local file or folder, with the desktop's handler. When nothing opens
// it (no web browser or file manager is set up), an alert says so: a sheet on parentWindow, or an
// application-modal alert without one. Answers whether it opened.
bool openUrl(const QUrl &url, QWidget *parentWindow);
// The links below open through openUrl; a button's link alerts on the button's window.
void openIMDbWithFile(File *file, QWidget *parentWindow);
void openIMDbWithMovie(Movie *movie, QWidget *parentWindow);
void openIMDbWithPerson(Person *person, QWidget *parentWindow);
void openIMDBWithButton(QAbstractButton *button);
void openURLWithButton(QAbstractButton *button);
// The iTunes Search request; every value is percent-encoded as a query value, then spaces become
// "+" (so "&", "=", "+" and "#" in a title never split the query).
QUrl iTunesSearchUrl(const QString &country, const QString &term, const QString &media, const QString &entity,
                     const QString &attribute);
// Asks the store search for a Movie (title or episode) or Person and opens the page found; an alert
// sheet on parentWindow when nothing was found.
void viewIniTunes(store::ManagedObject *object, QWidget *parentWindow);
// Service bases; user defaults "imdbHost" and "iTunesSearchHost" override the built-in addresses.
QString imdbHost();
QString iTunesSearchHost();
QString tmdbSiteHost(); // user default "tmdbSiteHost"

// ---- Alerts, lost-network sheets and table columns ----

// The buttons in the order default, alternate, other, null titles skipped; they answer 1000, 1001,
// 1002 in the order added. Warning style; callers set another style and run it.
Alert alertWithMessageText(const QString &message, const QString &defaultButton,
                           const QString &alternateButton, const QString &otherButton,
                           const QString &informativeText);
Alert lostNetworkConnectionWarningAlert();
// At most one of each kind is shown at a time; both end when setConnected(true) runs.
void showLostNetworkConnectionWarning(QWidget *window);              // main thread
void showLostNetworkConnectionWarningForSideWindow(QWidget *window); // any thread
// Whether the lost-network sheet of each kind is currently shown.
bool isLostNetworkWarningShown();
bool isLostNetworkWarningForSideWindowShown();
// The window that holds `view`'s window as a sheet (a window-modal child window); nullptr if none.
QWidget *sheetParent(QWidget *view);

// Header data role holding a column's identifier ("icon", "title", ...) in a table's model.
inline constexpr int ColumnIdentifierRole = 0x0100 + 77; // Qt::UserRole + 77
void initializeTableView(QTableView *table, int firstColumn, const QString &settingName);
void initializeTableViewSetHidden(QTableView *table, int firstColumn, bool hidden);
// Flat header (QRVTableHeaderCell) of height 23 and the show/hide header menu.
void initTableViewHeaders(QTableView *table);
void toggleColumnVisibility(QAction *item);
void restoreDefaults(QAction *item);

} // namespace QRVCommon
