#pragma once

// The match half of a collect operation: the movie and TV branches that turn a File into a
// catalog title. QRVCollectDataOperation (and its AV subclass) inherits this class, provides the
// state below through the protected virtuals, and calls the entry points from its routing.
//
// Threads: every entry point runs on the operation's context thread (inside Context::perform)
// unless noted. Every path of a branch ends the operation exactly once with setFinished(true).
// Web answers: send on session() with session()->networkContext() as the callback context and hand
// the answer to managedObjectContext()->perform() at once (QRVCommon::TMDb::responseIsOK may sleep, which
// the network thread must never do); capture self() so the operation outlives its callbacks.

#include "platform/UrlSession.h"
#include "store/FetchRequest.h"
#include "store/ObjectID.h"
#include "tmdb/QRVCommonTMDb.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class Company;
class Crew;
class File;
class Genre;
class Job;
class Location;
class Movie;
class Person;
class Season;
class Show;

namespace store {
class Context;
} // namespace store

class QRVCollectDataMatching {
public:
    virtual ~QRVCollectDataMatching();

    // Movie branch. Starts the TMDb movie search for the File's name (or the title hint of a
    // hinted operation); tryOneYearLater asks for the year found in the name plus one.
    void collectMovieData(File *file, bool tryOneYearLater);
    // Sends the movie search at url; its answer goes on to saveMovieData.
    void searchMovie(File *file, const QString &url, bool yearIsIncreased);
    // Stores the movie search answer (a TMDb search answer with "results"); yearIsIncreased: the
    // answer is that of the increased-year search. Runs on the operation's context. A new Movie is
    // kept only once its details (HTTP 200) are stored; otherwise the File goes back to what it
    // had and the next scan matches it again. An existing Movie without details (no budget) gets
    // them on its next match.
    void saveMovieData(File *file, const QJsonObject &collectedData, bool yearIsIncreased);

    // TV branch. match: the season/episode pattern match of the File's name (or the title hint),
    // null when a specific episode is given; specificEpisode: the match sheet's episode hint
    // ({"url", "season", "episode"}), empty otherwise.
    void collectTVShowData(File *file, const QRVCommon::TMDb::ShowMatch *match,
                           const QVariantMap &specificEpisode);
    // The TV search at url, answered from the last one when it was the same, else sent (and its
    // answer kept as the last); it goes on to saveTVShowData.
    void searchTVShow(File *file, const QString &url, int season, int episode,
                      const QVariantMap &specificEpisode);
    // Chooses the show from a TV search answer and goes on with its details, the season and the
    // episode. Called by collectTVShowData and by the AV subclass with its own search answer, on
    // the operation's context; the show step is queued on the context.
    void saveTVShowData(File *file, const QJsonObject &searchResult, int season, int episode,
                        const QVariantMap &specificEpisode);

    // Movie steps (on the operation's context).
    // Copies title, original title, overview, backdrop, poster and tagline when present and
    // not empty.
    static void saveLocalizableMovieData(Movie *movie, const QJsonObject &data);
    // Requests the details with credits in the primary language.
    void collectAdditionalMovieData(Movie *movie);
    // Stores a details answer (HTTP 200 only) with its lists and credits, then finishes.
    void saveAdditionalMovieData(Movie *movie, const QJsonObject &collectedData);

    // TV steps (on the operation's context).
    static void saveLocalizableTVShowData(Show *show, const QJsonObject &data);
    void saveAdditionalTVShowData(Show *show, const QJsonObject &collectedData, File *file, int season,
                                  int episode);
    void collectSeasonData(Show *show, File *file, int season, int episode);
    void saveSeasonData(Show *show, const QJsonObject &collectedData, File *file, int season, int episode);
    // The episode object numbered `episodeNumber` of a season's "episodes"; nullopt when none.
    static std::optional<QJsonObject> getEpisodeDictionary(const QJsonArray &episodes, int episodeNumber);
    // Whether no other entry of a season's "episodes" and no episode of the catalog has this id.
    bool episodeIdIsUnique(const QJsonArray &episodes, qint64 episodeId);

    // People and lists (on the operation's context; the rows are saved when the operation ends).
    // The Person of a credit entry: found again by its TMDb id (among those loadPersons read, or by
    // a fetch of its own) or made; nullptr for an entry without a valid id, or a new one without a
    // usable name.
    Person *getPerson(const QJsonObject &entry);
    // Reads the Persons of the first count entries of a credit list with one fetch, so that
    // getPerson finds each without a fetch of its own.
    void loadPersons(const QJsonArray &list, qsizetype count);
    // Every Job row of the context by its case-folded name (loaded on first use).
    QHash<QString, Job *> &currentJobs();
    void saveCastData(const QJsonObject &credits, Season *season);
    // showModus false: a movie's "credits" ("cast", guest 0); true: an episode object
    // ("guest_stars", guest 1).
    void saveCastData(const QJsonObject &data, Movie *movie, bool showModus);
    void saveCrewData(const QJsonObject &credits, Season *season);
    void saveCrewData(const QJsonObject &data, Movie *movie, bool showModus);
    void saveGenreData(const QJsonArray &genres, Movie *movie);
    void saveCompaniesData(const QJsonArray &companies, Movie *movie);
    // A movie's "production_countries" (rows made when missing) and "spoken_languages".
    void saveMovieCountries(const QJsonArray &countries, Movie *movie);
    void saveMovieLanguages(const QJsonArray &languages, Movie *movie);
    // A show's "origin_country" codes: only Country rows that exist are linked.
    void saveEpisodeCountries(const QJsonArray &codes, Movie *episode);

    // The stored cast order code of TMDb's billing order n: 256 * n + 55.
    static qint64 castOrderCode(qint64 n) { return 256 * n + 55; }

    // Whether the branch linked the File to a title whose details are stored (or were already);
    // and, when it did not, why: the first reason noted. On the operation's context.
    bool matchMade() const { return m_matchMade; }
    QString matchFailure() const { return m_matchFailure; }

protected:
    // What the operation provides.
    virtual store::Context *managedObjectContext() const = 0; // the operation's private context
    virtual QString currentLocationId() const = 0;            // the Location's id string
    virtual QString fileId() const = 0;                       // hinted: the File's id, else empty
    virtual QString metadataLanguage() const = 0;             // primary: details, season
    virtual QString secondaryMetadataLanguage() const = 0;    // searches
    virtual bool isHinted() const = 0;
    virtual QString movieTitleHint() const = 0; // hinted movie match: the search phrase
    virtual quint64 selectedIndex() const = 0;  // hinted movie match: index of the chosen result
    virtual QVariantMap episodeHint() const = 0;
    virtual bool operationIsCancelled() const = 0;
    // The only way the operation changes state; true saves the context and ends the operation
    // (exactly once). Calls dropMatchCaches().
    virtual void setFinished(bool finished) = 0;
    // The process's shared URL session.
    virtual UrlSession *session() = 0;
    // The operation itself, shared (for callbacks that must keep it alive).
    virtual std::shared_ptr<QRVCollectDataMatching> self() = 0;

    // Drops the match state below; called by setFinished(true).
    void dropMatchCaches();

    // The answer's body as a JSON object; nullopt (logged unless the body is empty) otherwise.
    static std::optional<QJsonObject> jsonAnswer(const UrlResponse &response);
    // QRVCommon::TMDb::responseIsOK whose rate-limit pauses end as soon as the operation is cancelled; a
    // refused answer is noted as the reason of a failed match.
    bool answerIsOK(const UrlResponse &response);
    // Notes why the match fails; the first reason stands.
    void noteMatchFailure(const QString &reason);
    // Notes a failed TMDb answer (an error status, or none at all) as that reason.
    void noteFailedAnswer(const UrlResponse &response);
    // A wait of ms (through the current Sleeper) that ends as soon as the operation is cancelled;
    // answers whether the whole wait passed.
    bool waitUnlessCancelled(int ms);

    // The URL of the first request the branches would send for this name (the TV search or the
    // movie search); empty when that branch sends none (an empty query, or a TV search whose
    // answer is cached).
    QString firstRequestUrl(const QString &name) const;
    // Sends the GET for url now; the branch's sendRequest() for the same url takes its answer
    // instead of asking again. Lets the answer travel while the file is being read.
    void sendRequestEarly(const QString &url);
    // Aborts every request of the match in flight and each one sent later: their steps get the
    // answer "Operation canceled" at once. For the operation's cancel (any thread).
    void cancelRequests() { m_requests.cancelAll(); }

    // Match state, kept from the show details to the storage of the episode.
    QJsonArray _genres;
    QJsonArray _companies;
    QJsonArray _runTimes;
    QJsonArray _countries;
    QHash<QString, Job *> _currentJobs; // every Job row of the context by case-folded name
    bool _currentJobsLoaded = false;
    QHash<qint64, Person *> _persons; // by TMDb id: those asked for and made (null: none stored)
    bool retriedAdditionalMovieData = false;
    bool isTVShow = false;

private:
    using ContextStep = std::function<void(const UrlResponse &)>;
    // GET on the shared session; the answer is handed to the operation's context at once.
    void sendRequest(const QString &url, ContextStep step);
    // One crew entry's Crew row with its Person and its Job (found among currentJobs() by name,
    // case aside, or made).
    Crew *storeCrewEntry(const QJsonObject &entry);
    void showStep(const QJsonObject &show, const store::ObjectID &fileId, int season, int episode);
    // Details of a movie this operation inserted could not be stored: the File is linked back
    // to what it had, and the bare Movie goes, so the next scan matches the file again.
    void dropMovieWithoutDetails(Movie *movie);
    void linkFileToMovie(File *file, Movie *movie);
    Location *fileLocation(File *file) const;

    struct EarlyRequest;
    std::shared_ptr<EarlyRequest> m_early; // at most one, used once
    UrlTaskList m_requests;                // every request the match has sent

    store::FetchRequest personsRequest{QStringLiteral("Person")};
    store::ObjectID m_newMovie;      // the Movie this operation inserted, until its details are in
    store::ObjectID m_previousTitle; // what the File was linked to before this operation linked it
    bool m_hadPreviousTitle = false;
    bool m_matchMade = false;
    QString m_matchFailure;
};
