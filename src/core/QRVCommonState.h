#pragma once

#include "store/Predicate.h"

#include <QString>

#include <utility>

class Movie;
class Season;

// The global watch filter (not kept across launches). Values outside 0...4 mean "no filter".
enum QRVGlobalFilter : int {
    QRVGlobalFilterAllItems = 0,
    QRVGlobalFilterWatched = 1,
    QRVGlobalFilterInProgress = 2,
    QRVGlobalFilterUnwatched = 3,
    QRVGlobalFilterWatchlist = 4,
};

// The process-wide flags, the global filter with its shared predicates and the TV Shows view settings
// of the QRVCommon toolbox. Flags are atomic (read from worker threads); predicates sit behind a lock.
namespace QRVCommon {

// Linux has no touch bar: stays false unless set, and no touch-bar buttons are ever built.
void setTouchBarAvailable(bool available);
bool touchBarAvailable();
void setScanningIsBusy(bool busy);
bool scanningIsBusy();
// Stores the flag; true also ends the visible lost-network sheets. Main thread only.
void setConnected(bool connected);
bool isConnected();

// Stores the filter and emits GlobalFilter::changed, also when unchanged.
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

} // namespace QRVCommon
