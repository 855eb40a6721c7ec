#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class Movie;
class Season;

// One entry of the title collections of the Cast, Crew and Studios views: a title or a TV season
// (episodes are gathered into their season). It owns its sort values and points at its row
// without owning it; the row lives in the main context. Main thread only.
class QRVGenericItem {
public:
    // The sort fields of the collections (the user defaults "<entity>MoviesSorting").
    enum SortField { Title = 0, Director = 1, Rating = 2, Duration = 3, Released = 4 };

    static QRVGenericItem initWithMovie(Movie *movie);
    static QRVGenericItem initWithSeason(Season *season);

    QString title;                  // the cleaned title, or "<show> ‣ <season>"
    QDateTime released;             // release or air date
    std::optional<double> rating;   // the title's, or the first episode's (else the show's)
    QString director;               // the title's, or the season's director
    std::optional<qint64> duration; // minutes; a season's: first episode's length × episodes
    Movie *movie = nullptr;
    Season *season = nullptr;

    // The field for a stored sort value: any unknown value sorts by title.
    static SortField sortFieldFor(int value);
    // Sorts by one field; entries without a value stay together after the others (before them
    // when descending). Stable, so equal entries keep their order.
    static void sort(QList<QRVGenericItem> &items, SortField field, bool descending);

    // The director of a season: the person of the first Crew row of the season whose job is
    // "director" (any case); else the first episode's director. Name and TMDb id always belong to
    // the same person.
    struct SeasonDirector {
        QString name;
        std::optional<qint64> id;
    };
    static SeasonDirector seasonDirector(const Season *season);
};
