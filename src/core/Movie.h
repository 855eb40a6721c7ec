/*
 * Declares the typed face of one catalogued title: its attributes, its links to other stored
 * objects and a few answers derived from them. The stored values are reached by name through
 * store::ManagedObject, so an object of this class adds no data of its own. The derived methods
 * build on the getters: cleanedTitle() on the title, the two watched tests on trakt_progress, and
 * synced() on trakt_sync_status. They are worked out anew at each call and need no refresh after a
 * setter.
 */
#pragma once

// A catalogued title: a movie, or an episode of a TV show when it has an episode number.

#include "store/ManagedObject.h"

#include <QList>
#include <QString>

#include <optional>

namespace store {
// A declaration is enough here even though fetchRequest() returns the request by value; code that
// calls it needs store/FetchRequest.h for the full type.
class FetchRequest;
} // namespace store

// These classes appear below only as pointers, so their headers stay out of this one. That keeps
// headers that refer to each other from including one another in a circle; a caller that uses a
// member of a related object includes that object's header itself.
class Cast;
class Company;
class Country;
class Crew;
class File;
class Genre;
class Image;
class Language;
class List;
class Location;
class Season;

class Movie : public store::ManagedObject {
public:
    // The name under which the store knows this class, also used by fetchRequest(). It must match
    // the entity's name in the model, so renaming the C++ class is no reason to change it.
    static QString entityName() { return QStringLiteral("Movie"); }
    static store::FetchRequest fetchRequest();

    QString id() const;
    void setId(const QString &v);
    // Numbers and flags are std::optional so that a missing value differs from 0 or false. Strings
    // and dates use the null state of QString and QDateTime for the same purpose.
    std::optional<qint64> moviedb_id() const;
    void setMoviedb_id(std::optional<qint64> v);
    std::optional<qint64> episode_number() const;
    void setEpisode_number(std::optional<qint64> v);
    QString title() const;
    void setTitle(const QString &v);
    QString original_title() const;
    void setOriginal_title(const QString &v);
    QString overview() const;
    void setOverview(const QString &v);
    QString tagline() const;
    void setTagline(const QString &v);
    QString homepage() const;
    void setHomepage(const QString &v);
    QString imdb_id() const;
    void setImdb_id(const QString &v);
    QString poster() const;
    void setPoster(const QString &v);
    QString backdrop() const;
    void setBackdrop(const QString &v);
    QDateTime released() const;
    void setReleased(const QDateTime &v);
    std::optional<double> rating() const;
    void setRating(std::optional<double> v);
    // Reading the value with * while the optional is empty is undefined behaviour; use value_or()
    // or test it first.
    std::optional<qint64> votes() const;
    void setVotes(std::optional<qint64> v);
    std::optional<qint64> length() const;
    void setLength(std::optional<qint64> v);
    std::optional<qint64> budget() const;
    void setBudget(std::optional<qint64> v);
    std::optional<bool> adult() const;
    void setAdult(std::optional<bool> v);
    std::optional<qint64> director_id() const;
    void setDirector_id(std::optional<qint64> v);
    QString director_name() const;
    void setDirector_name(const QString &v);
    QDateTime created() const;
    void setCreated(const QDateTime &v);
    // A positive code marks a change still to be sent to Trakt; no value and 0 both count as in
    // step.
    std::optional<qint64> trakt_sync_status() const;
    void setTrakt_sync_status(std::optional<qint64> v);
    QDateTime trakt_listed_at() const;
    void setTrakt_listed_at(const QDateTime &v);
    // A percentage: the watched tests compare its integer part with 100.
    std::optional<double> trakt_progress() const;
    void setTrakt_progress(std::optional<double> v);
    QString trakt_progress_id() const;
    void setTrakt_progress_id(const QString &v);
    QDateTime trakt_paused_at() const;
    void setTrakt_paused_at(const QDateTime &v);
    QDateTime trakt_last_watched_at() const;
    void setTrakt_last_watched_at(const QDateTime &v);
    std::optional<qint64> trakt_plays() const;
    void setTrakt_plays(std::optional<qint64> v);
    QString certification() const;
    void setCertification(const QString &v);
    std::optional<bool> hide() const;
    void setHide(std::optional<bool> v);
    std::optional<double> imdb_rating() const;
    void setImdb_rating(std::optional<double> v);
    std::optional<double> rotten_tomatoes_rating() const;
    void setRotten_tomatoes_rating(std::optional<double> v);
    std::optional<qint64> playlist() const;
    void setPlaylist(std::optional<qint64> v);
    QString background() const;
    void setBackground(const QString &v);
    QString logo() const;
    void setLogo(const QString &v);
    QString banner() const;
    void setBanner(const QString &v);
    QDateTime trakt_collected_at() const;
    void setTrakt_collected_at(const QDateTime &v);
    QDateTime trakt_commented_at() const;
    void setTrakt_commented_at(const QDateTime &v);
    QDateTime trakt_rated_at() const;
    void setTrakt_rated_at(const QDateTime &v);
    QString trakt_comment() const;
    void setTrakt_comment(const QString &v);
    QString trakt_last_watched_id() const;
    void setTrakt_last_watched_id(const QString &v);
    std::optional<bool> trakt_comment_spoiler() const;
    void setTrakt_comment_spoiler(std::optional<bool> v);
    std::optional<double> trakt_rating() const;
    void setTrakt_rating(std::optional<double> v);

    // Each list is a QList returned by value, with pointers to the related objects. Removing an
    // entry from the QList does not unlink it; the remove method does. While looping over the
    // result, it is fine to call that method, as the loop runs over the copy.
    QList<File *> movie_files() const;
    void addMovie_filesObject(File *o);
    void removeMovie_filesObject(File *o);
    QList<Location *> movie_locations() const;
    void addMovie_locationsObject(Location *o);
    void removeMovie_locationsObject(Location *o);
    // A single season and not a list, hence a setter in place of add and remove.
    Season *movie_season() const;
    void setMovie_season(Season *o);
    QList<Cast *> movie_casts() const;
    void addMovie_castsObject(Cast *o);
    void removeMovie_castsObject(Cast *o);
    QList<Crew *> movie_crews() const;
    void addMovie_crewsObject(Crew *o);
    void removeMovie_crewsObject(Crew *o);
    QList<Genre *> movie_genres() const;
    void addMovie_genresObject(Genre *o);
    void removeMovie_genresObject(Genre *o);
    QList<Country *> movie_countries() const;
    void addMovie_countriesObject(Country *o);
    void removeMovie_countriesObject(Country *o);
    QList<Language *> movie_languages() const;
    void addMovie_languagesObject(Language *o);
    void removeMovie_languagesObject(Language *o);
    QList<Company *> movie_companies() const;
    void addMovie_companiesObject(Company *o);
    void removeMovie_companiesObject(Company *o);
    QList<Image *> movie_images() const;
    void addMovie_imagesObject(Image *o);
    void removeMovie_imagesObject(Image *o);
    QList<List *> movie_lists() const;
    void addMovie_listsObject(List *o);
    void removeMovie_listsObject(List *o);

    // Derived values (never written to the store).
    // The sort title: the title without its leading "The " or "A " (case-sensitive).
    static QString cleanTitle(const QString &title);
    // Applies cleanTitle() to the stored title. One article at most is cut: "The A Team" gives "A
    // Team", and "the Return" stays whole because of its small "t".
    QString cleanedTitle() const;
    // Marking as watched applies: progress nil or below 100 (its integer part).
    bool watchedEnabled() const;
    // Marking as unwatched applies: the integer part of the progress is 100 (nil counts as 0).
    bool unwatchedEnabled() const;
    // No change is pending towards Trakt.
    bool synced() const;
};
