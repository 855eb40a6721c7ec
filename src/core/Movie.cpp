/*
 * Turns each typed accessor of Movie into one read or write of a named value in the
 * store::ManagedObject base, so the class keeps no copies of its own. Getters pick the base helper
 * that fits the type; setters go through setValue, where a null string or date becomes an invalid
 * QVariant and optionals pass through store::nilOr. Relationships take another route: relatedSet,
 * addToMany and removeToMany for the lists, related and setToOne for the season. The names are
 * plain literals that the compiler cannot check, so a getter and its setter agree only while both
 * are spelled alike.
 */
#include "core/Movie.h"

#include "core/Cast.h"
#include "core/Company.h"
#include "core/Country.h"
#include "core/Crew.h"
#include "core/File.h"
#include "core/Genre.h"
#include "core/Image.h"
#include "core/Language.h"
#include "core/List.h"
#include "core/Location.h"
#include "core/Season.h"
#include "store/FetchRequest.h"

// Accessors keep the store's attribute and relationship names.

store::FetchRequest Movie::fetchRequest()
{
    // The entity's name comes from entityName() and not from a second literal. No filter or order
    // is set here, so narrowing the result is up to the caller.
    return store::FetchRequest(entityName());
}

QString Movie::id() const
{
    // The id is text, while moviedb_id is an integer. They are separate attributes: writing one
    // does not fill in the other.
    return stringValue("id");
}

void Movie::setId(const QString &v)
{
    // QVariant(v) of a null string would still be a valid variant of type QString, so the null
    // case is turned into the invalid QVariant() to mean no value. An empty string that is not
    // null counts as a value: setId("") passes on "", setId(QString()) passes on the invalid
    // variant. The other string setters below keep the same rule.
    setValue(QStringLiteral("id"), v.isNull() ? QVariant() : QVariant(v));
}

std::optional<qint64> Movie::moviedb_id() const
{
    return intValue("moviedb_id");
}

void Movie::setMoviedb_id(std::optional<qint64> v)
{
    // Zero and no value stay apart: 0 arrives at nilOr as an optional that holds 0, std::nullopt
    // as an empty one. A caller whose source uses 0 for an unknown id has to convert it before
    // this call.
    setValue(QStringLiteral("moviedb_id"), store::nilOr(v));
}

std::optional<qint64> Movie::episode_number() const
{
    // An empty std::optional compares less than any number, so a plain ascending sort on this
    // value puts titles without an episode number ahead of every numbered episode.
    return intValue("episode_number");
}

void Movie::setEpisode_number(std::optional<qint64> v)
{
    setValue(QStringLiteral("episode_number"), store::nilOr(v));
}

QString Movie::title() const
{
    return stringValue("title");
}

void Movie::setTitle(const QString &v)
{
    // The title is written whole, article included. cleanedTitle() derives the sort form from it
    // on each call, so there is no second value to update: after setTitle("The Return") it gives
    // "Return".
    setValue(QStringLiteral("title"), v.isNull() ? QVariant() : QVariant(v));
}

QString Movie::original_title() const
{
    return stringValue("original_title");
}

void Movie::setOriginal_title(const QString &v)
{
    setValue(QStringLiteral("original_title"), v.isNull() ? QVariant() : QVariant(v));
}

QString Movie::overview() const
{
    return stringValue("overview");
}

void Movie::setOverview(const QString &v)
{
    setValue(QStringLiteral("overview"), v.isNull() ? QVariant() : QVariant(v));
}

QString Movie::tagline() const
{
    return stringValue("tagline");
}

void Movie::setTagline(const QString &v)
{
    setValue(QStringLiteral("tagline"), v.isNull() ? QVariant() : QVariant(v));
}

QString Movie::homepage() const
{
    return stringValue("homepage");
}

void Movie::setHomepage(const QString &v)
{
    setValue(QStringLiteral("homepage"), v.isNull() ? QVariant() : QVariant(v));
}

QString Movie::imdb_id() const
{
    return stringValue("imdb_id");
}

void Movie::setImdb_id(const QString &v)
{
    setValue(QStringLiteral("imdb_id"), v.isNull() ? QVariant() : QVariant(v));
}

QString Movie::poster() const
{
    return stringValue("poster");
}

void Movie::setPoster(const QString &v)
{
    setValue(QStringLiteral("poster"), v.isNull() ? QVariant() : QVariant(v));
}

QString Movie::backdrop() const
{
    return stringValue("backdrop");
}

void Movie::setBackdrop(const QString &v)
{
    setValue(QStringLiteral("backdrop"), v.isNull() ? QVariant() : QVariant(v));
}

QDateTime Movie::released() const
{
    return dateValue("released");
}

void Movie::setReleased(const QDateTime &v)
{
    // QDateTime has a null state of its own, so dates need no optional. isNull() holds only when
    // both the date and the time are null; a value that is invalid but keeps one of the two still
    // goes to the store as a date. Test isValid() before the call if that can happen. The other
    // date setters work alike.
    setValue(QStringLiteral("released"), v.isNull() ? QVariant() : QVariant(v));
}

std::optional<double> Movie::rating() const
{
    return doubleValue("rating");
}

void Movie::setRating(std::optional<double> v)
{
    // rating, imdb_rating, rotten_tomatoes_rating and trakt_rating are four separate attributes.
    // None is computed from another here, and votes is not adjusted either, so a caller that
    // refreshes a score sets each related value itself.
    setValue(QStringLiteral("rating"), store::nilOr(v));
}

std::optional<qint64> Movie::votes() const
{
    return intValue("votes");
}

void Movie::setVotes(std::optional<qint64> v)
{
    setValue(QStringLiteral("votes"), store::nilOr(v));
}

std::optional<qint64> Movie::length() const
{
    return intValue("length");
}

void Movie::setLength(std::optional<qint64> v)
{
    setValue(QStringLiteral("length"), store::nilOr(v));
}

std::optional<qint64> Movie::budget() const
{
    return intValue("budget");
}

void Movie::setBudget(std::optional<qint64> v)
{
    setValue(QStringLiteral("budget"), store::nilOr(v));
}

std::optional<bool> Movie::adult() const
{
    // Three states come back: true, false and not set. Testing the optional itself asks only
    // whether a value is present, so an optional that holds false passes "if (adult())"; use
    // value_or(false) to test the flag. The same holds for hide() and trakt_comment_spoiler().
    return boolValue("adult");
}

void Movie::setAdult(std::optional<bool> v)
{
    setValue(QStringLiteral("adult"), store::nilOr(v));
}

std::optional<qint64> Movie::director_id() const
{
    return intValue("director_id");
}

void Movie::setDirector_id(std::optional<qint64> v)
{
    // The director's id and name are written one at a time. Change both together, or the name kept
    // here may belong to another id.
    setValue(QStringLiteral("director_id"), store::nilOr(v));
}

QString Movie::director_name() const
{
    return stringValue("director_name");
}

void Movie::setDirector_name(const QString &v)
{
    setValue(QStringLiteral("director_name"), v.isNull() ? QVariant() : QVariant(v));
}

QDateTime Movie::created() const
{
    return dateValue("created");
}

void Movie::setCreated(const QDateTime &v)
{
    setValue(QStringLiteral("created"), v.isNull() ? QVariant() : QVariant(v));
}

std::optional<qint64> Movie::trakt_sync_status() const
{
    // synced() reads this code and treats no value, 0 and negative numbers alike, as nothing
    // pending; 1 or more means that a change waits to be sent.
    return intValue("trakt_sync_status");
}

void Movie::setTrakt_sync_status(std::optional<qint64> v)
{
    // The other trakt_ setters do not raise this code themselves. Code that records a local change
    // to be sent must set a positive code as well, or synced() goes on answering true.
    setValue(QStringLiteral("trakt_sync_status"), store::nilOr(v));
}

QDateTime Movie::trakt_listed_at() const
{
    return dateValue("trakt_listed_at");
}

void Movie::setTrakt_listed_at(const QDateTime &v)
{
    setValue(QStringLiteral("trakt_listed_at"), v.isNull() ? QVariant() : QVariant(v));
}

std::optional<double> Movie::trakt_progress() const
{
    // Read by watchedEnabled() and unwatchedEnabled(), which cut the fraction off first. 99.9
    // becomes 99, so only marking as watched applies; 100.4 becomes 100, so only marking as
    // unwatched does; at 101 neither applies. With no value, marking as watched applies.
    return doubleValue("trakt_progress");
}

void Movie::setTrakt_progress(std::optional<double> v)
{
    // No range is enforced on the way in, so keep the value within 0 to 100: those two tests are
    // written for that scale.
    setValue(QStringLiteral("trakt_progress"), store::nilOr(v));
}

QString Movie::trakt_progress_id() const
{
    return stringValue("trakt_progress_id");
}

void Movie::setTrakt_progress_id(const QString &v)
{
    // Stored apart from the progress number: clearing trakt_progress leaves this id and
    // trakt_paused_at in place until their own setters are called.
    setValue(QStringLiteral("trakt_progress_id"), v.isNull() ? QVariant() : QVariant(v));
}

QDateTime Movie::trakt_paused_at() const
{
    return dateValue("trakt_paused_at");
}

void Movie::setTrakt_paused_at(const QDateTime &v)
{
    setValue(QStringLiteral("trakt_paused_at"), v.isNull() ? QVariant() : QVariant(v));
}

QDateTime Movie::trakt_last_watched_at() const
{
    return dateValue("trakt_last_watched_at");
}

void Movie::setTrakt_last_watched_at(const QDateTime &v)
{
    setValue(QStringLiteral("trakt_last_watched_at"), v.isNull() ? QVariant() : QVariant(v));
}

std::optional<qint64> Movie::trakt_plays() const
{
    return intValue("trakt_plays");
}

void Movie::setTrakt_plays(std::optional<qint64> v)
{
    // The count is set outright, not increased. To add one play, read trakt_plays(), take an empty
    // result as 0, and write the sum back.
    setValue(QStringLiteral("trakt_plays"), store::nilOr(v));
}

QString Movie::certification() const
{
    return stringValue("certification");
}

void Movie::setCertification(const QString &v)
{
    setValue(QStringLiteral("certification"), v.isNull() ? QVariant() : QVariant(v));
}

std::optional<bool> Movie::hide() const
{
    return boolValue("hide");
}

void Movie::setHide(std::optional<bool> v)
{
    setValue(QStringLiteral("hide"), store::nilOr(v));
}

std::optional<double> Movie::imdb_rating() const
{
    return doubleValue("imdb_rating");
}

void Movie::setImdb_rating(std::optional<double> v)
{
    setValue(QStringLiteral("imdb_rating"), store::nilOr(v));
}

std::optional<double> Movie::rotten_tomatoes_rating() const
{
    return doubleValue("rotten_tomatoes_rating");
}

void Movie::setRotten_tomatoes_rating(std::optional<double> v)
{
    setValue(QStringLiteral("rotten_tomatoes_rating"), store::nilOr(v));
}

std::optional<qint64> Movie::playlist() const
{
    return intValue("playlist");
}

void Movie::setPlaylist(std::optional<qint64> v)
{
    setValue(QStringLiteral("playlist"), store::nilOr(v));
}

QString Movie::background() const
{
    return stringValue("background");
}

void Movie::setBackground(const QString &v)
{
    setValue(QStringLiteral("background"), v.isNull() ? QVariant() : QVariant(v));
}

QString Movie::logo() const
{
    return stringValue("logo");
}

void Movie::setLogo(const QString &v)
{
    setValue(QStringLiteral("logo"), v.isNull() ? QVariant() : QVariant(v));
}

QString Movie::banner() const
{
    return stringValue("banner");
}

void Movie::setBanner(const QString &v)
{
    setValue(QStringLiteral("banner"), v.isNull() ? QVariant() : QVariant(v));
}

QDateTime Movie::trakt_collected_at() const
{
    return dateValue("trakt_collected_at");
}

void Movie::setTrakt_collected_at(const QDateTime &v)
{
    setValue(QStringLiteral("trakt_collected_at"), v.isNull() ? QVariant() : QVariant(v));
}

QDateTime Movie::trakt_commented_at() const
{
    return dateValue("trakt_commented_at");
}

void Movie::setTrakt_commented_at(const QDateTime &v)
{
    setValue(QStringLiteral("trakt_commented_at"), v.isNull() ? QVariant() : QVariant(v));
}

QDateTime Movie::trakt_rated_at() const
{
    return dateValue("trakt_rated_at");
}

void Movie::setTrakt_rated_at(const QDateTime &v)
{
    setValue(QStringLiteral("trakt_rated_at"), v.isNull() ? QVariant() : QVariant(v));
}

QString Movie::trakt_comment() const
{
    return stringValue("trakt_comment");
}

void Movie::setTrakt_comment(const QString &v)
{
    setValue(QStringLiteral("trakt_comment"), v.isNull() ? QVariant() : QVariant(v));
}

QString Movie::trakt_last_watched_id() const
{
    return stringValue("trakt_last_watched_id");
}

void Movie::setTrakt_last_watched_id(const QString &v)
{
    setValue(QStringLiteral("trakt_last_watched_id"), v.isNull() ? QVariant() : QVariant(v));
}

std::optional<bool> Movie::trakt_comment_spoiler() const
{
    return boolValue("trakt_comment_spoiler");
}

void Movie::setTrakt_comment_spoiler(std::optional<bool> v)
{
    // The spoiler flag does not follow the comment text: replacing or clearing trakt_comment
    // leaves the old flag, so set both when the comment changes.
    setValue(QStringLiteral("trakt_comment_spoiler"), store::nilOr(v));
}

std::optional<double> Movie::trakt_rating() const
{
    return doubleValue("trakt_rating");
}

void Movie::setTrakt_rating(std::optional<double> v)
{
    setValue(QStringLiteral("trakt_rating"), store::nilOr(v));
}

QList<File *> Movie::movie_files() const
{
    // The template argument is a promise about the objects behind the name: it has to be the class
    // that the relationship really leads to. Nothing here sorts the list, so a caller that needs
    // an order sorts its own copy.
    return relatedSet<File>("movie_files");
}

void Movie::addMovie_filesObject(File *o)
{
    // The relationship name picks the list, and the object's type comes from the method's
    // signature. When copying this pair for a new relationship, change the name in the getter, the
    // add and the remove together.
    addToMany(QStringLiteral("movie_files"), o);
}

void Movie::removeMovie_filesObject(File *o)
{
    removeToMany(QStringLiteral("movie_files"), o);
}

QList<Location *> Movie::movie_locations() const
{
    return relatedSet<Location>("movie_locations");
}

void Movie::addMovie_locationsObject(Location *o)
{
    addToMany(QStringLiteral("movie_locations"), o);
}

void Movie::removeMovie_locationsObject(Location *o)
{
    removeToMany(QStringLiteral("movie_locations"), o);
}

Season *Movie::movie_season() const
{
    // The one relationship of Movie with a single target, read with related and not relatedSet.
    // The result is a plain pointer, so check it before use: a title need not have a season.
    return related<Season>("movie_season");
}

void Movie::setMovie_season(Season *o)
{
    // Takes the place of an add and remove pair: the new season is given as a whole, with no need
    // to take the title out of the old one through this class first.
    setToOne(QStringLiteral("movie_season"), o);
}

QList<Cast *> Movie::movie_casts() const
{
    return relatedSet<Cast>("movie_casts");
}

void Movie::addMovie_castsObject(Cast *o)
{
    addToMany(QStringLiteral("movie_casts"), o);
}

void Movie::removeMovie_castsObject(Cast *o)
{
    removeToMany(QStringLiteral("movie_casts"), o);
}

QList<Crew *> Movie::movie_crews() const
{
    // Crew entries are a separate relationship from director_id and director_name; adding or
    // removing one here does not rewrite those two attributes.
    return relatedSet<Crew>("movie_crews");
}

void Movie::addMovie_crewsObject(Crew *o)
{
    addToMany(QStringLiteral("movie_crews"), o);
}

void Movie::removeMovie_crewsObject(Crew *o)
{
    removeToMany(QStringLiteral("movie_crews"), o);
}

QList<Genre *> Movie::movie_genres() const
{
    return relatedSet<Genre>("movie_genres");
}

void Movie::addMovie_genresObject(Genre *o)
{
    addToMany(QStringLiteral("movie_genres"), o);
}

void Movie::removeMovie_genresObject(Genre *o)
{
    removeToMany(QStringLiteral("movie_genres"), o);
}

QList<Country *> Movie::movie_countries() const
{
    return relatedSet<Country>("movie_countries");
}

void Movie::addMovie_countriesObject(Country *o)
{
    addToMany(QStringLiteral("movie_countries"), o);
}

void Movie::removeMovie_countriesObject(Country *o)
{
    removeToMany(QStringLiteral("movie_countries"), o);
}

QList<Language *> Movie::movie_languages() const
{
    return relatedSet<Language>("movie_languages");
}

void Movie::addMovie_languagesObject(Language *o)
{
    addToMany(QStringLiteral("movie_languages"), o);
}

void Movie::removeMovie_languagesObject(Language *o)
{
    removeToMany(QStringLiteral("movie_languages"), o);
}

QList<Company *> Movie::movie_companies() const
{
    return relatedSet<Company>("movie_companies");
}

void Movie::addMovie_companiesObject(Company *o)
{
    addToMany(QStringLiteral("movie_companies"), o);
}

void Movie::removeMovie_companiesObject(Company *o)
{
    removeToMany(QStringLiteral("movie_companies"), o);
}

QList<Image *> Movie::movie_images() const
{
    return relatedSet<Image>("movie_images");
}

void Movie::addMovie_imagesObject(Image *o)
{
    addToMany(QStringLiteral("movie_images"), o);
}

void Movie::removeMovie_imagesObject(Image *o)
{
    removeToMany(QStringLiteral("movie_images"), o);
}

QList<List *> Movie::movie_lists() const
{
    return relatedSet<List>("movie_lists");
}

void Movie::addMovie_listsObject(List *o)
{
    // Lists are objects linked to the title, whereas playlist is a plain integer attribute. Adding
    // the title to a List leaves that integer as it was.
    addToMany(QStringLiteral("movie_lists"), o);
}

void Movie::removeMovie_listsObject(List *o)
{
    removeToMany(QStringLiteral("movie_lists"), o);
}
