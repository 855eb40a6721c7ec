#pragma once

#include "store/Predicate.h"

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

// The global filter of the QRVCommon toolbox with the predicates and season helpers the views share.
// The filter is atomic, so the row checks run on worker threads too.
namespace QRVCommon::Filter {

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

} // namespace QRVCommon::Filter
