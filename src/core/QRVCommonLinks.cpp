/*
 * Opens IMDb pages and iTunes store pages for library objects, with openUrl handing each address
 * to the desktop and raising an alert when that fails. The store path is asynchronous:
 * viewIniTunes turns an object into a StoreQuery, sends the search, and handleStoreAnswer picks
 * one result from the JSON answer and opens its page. The same StoreQuery is used twice, first to
 * build the request and then to choose among the results, so its fields must suit both. The target
 * window travels through the request as a WindowPointer.
 */
#include "core/QRVCommonLinks.h"
#include "core/QRVCommonAlerts.h"

#include "core/CoreLog.h"
#include "core/File.h"
#include "core/Movie.h"
#include "core/Person.h"
#include "core/Season.h"
#include "core/Show.h"
#include "platform/AlertPresenter.h"
#include "platform/UrlSession.h"
#include "platform/UserDefaults.h"
#include "platform/WindowPointer.h"

#include <QDebug>
#include <QDesktopServices>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>

namespace {

// An invalid address is dropped without a message. The result of openUrl can be ignored because
// openUrl shows its own alert on failure.
void openIfValid(const QUrl &url, QWidget *parentWindow)
{
    if (url.isValid())
        QRVCommon::Links::openUrl(url, parentWindow);
}

// The country of the store search; a missing or unusable setting is replaced by the locale's
// country, or "US" where the locale names none.
QString iTunesCountry()
{
    UserDefaults *defaults = UserDefaults::standard();
    const QString stored = defaults->stringForKey(QStringLiteral("iTunesCountry"));
    // Any non-empty stored value is used as it stands; the two-letter test below applies to the
    // locale's code alone.
    if (!stored.isEmpty())
        return stored;
    QString code = QLocale::territoryToCode(QLocale().territory());
    // Territory codes can also be empty or numeric, such as "001" for the world; those fail the
    // pattern and become "US".
    static const QRegularExpression twoLetters(QStringLiteral("^[A-Z]{2}$"));
    if (!twoLetters.match(code).hasMatch())
        code = QStringLiteral("US");
    // Storing the choice keeps later searches on the same country even if the system locale
    // changes.
    defaults->setString(QStringLiteral("iTunesCountry"), code);
    return code;
}

// The defaults describe a search for a film by title; storeQueryFor overrides them for episodes
// and persons. The media and entity values also steer handleStoreAnswer, which uses them to choose
// the matching rule and the key that holds the page address.
struct StoreQuery {
    QString term; // null when the object gives none
    QString media = QStringLiteral("movie");
    QString entity = QStringLiteral("movie");
    QString attribute = QStringLiteral("movieTerm");
    std::optional<qint64> seasonNumber;
};

// Compares the entity name before each static_cast, since the cast itself checks nothing. A null
// object, or one that is neither a Movie nor a Person, gives the defaults with a null term.
StoreQuery storeQueryFor(store::ManagedObject *object)
{
    StoreQuery q;
    if (!object)
        return q;
    if (object->entityName() == Movie::entityName()) {
        auto *movie = static_cast<Movie *>(object);
        // An episode is searched as a season of its show: the term is the show's title, and the
        // season number is kept to pick the right collection from the answer.
        if (movie->episode_number()) {
            const Season *season = movie->movie_season();
            const Show *show = season ? season->season_show() : nullptr;
            if (show)
                q.term = show->original_title().isEmpty() ? show->title() : show->original_title();
            q.media = QStringLiteral("tvShow");
            q.entity = QStringLiteral("tvSeason");
            q.attribute = QStringLiteral("showTerm");
            if (season)
                q.seasonNumber = season->number();
        } else {
            // The original title is preferred unless the metadata language is English or there is
            // no original title; then the movie's own title is the term.
            const QString language =
                UserDefaults::standard()->stringForKey(QStringLiteral("metadataPrimaryLanguage"));
            if (language == QLatin1String("en") || movie->original_title().isEmpty())
                q.term = movie->title();
            else
                q.term = movie->original_title();
        }
    } else if (object->entityName() == Person::entityName()) {
        q.term = static_cast<Person *>(object)->name();
        q.entity = QStringLiteral("movieArtist");
        q.attribute = QStringLiteral("movieArtistTerm");
    }
    return q;
}

// A season's collection is the one whose name ends in exactly that number ("Season 11" is not 1).
bool collectionMatchesSeason(const QString &collectionName, qint64 season)
{
    // The pattern takes the whole run of digits at the end, so "Season 11" yields 11 and not 1. A
    // name without a trailing number matches no season.
    static const QRegularExpression trailingNumber(QStringLiteral("(\\d+)$"));
    const auto m = trailingNumber.match(collectionName);
    return m.hasMatch() && m.captured(1).toLongLong() == season;
}

// Runs when the search has answered. A failed request, an empty body or text that is not JSON ends
// silently; valid JSON without results leads to the nothing-found alert.
void handleStoreAnswer(const UrlResponse &response, const StoreQuery &query, const QString &country,
                       WindowPointer window, bool hadWindow)
{
    if (!response.ok() || response.body.isEmpty())
        return;
    QJsonParseError parseError;
    QJsonDocument doc = QJsonDocument::fromJson(response.body, &parseError);
    if (doc.isNull()) {
        // A bare JSON value (allowed as a fragment) carries no results either.
        const QJsonDocument wrapped = QJsonDocument::fromJson("[" + response.body + "]");
        if (wrapped.isNull())
            return;
    }
    // A missing key or a value of another type turns into an empty array here, so such answers
    // share the path for an empty search.
    const QJsonArray results = doc.object().value(QStringLiteral("results")).toArray();
    if (results.isEmpty()) {
        // The window was closed while the request ran. Without this test the alert would be run
        // with no parent, as if the caller had never named a window.
        if (hadWindow && !window)
            return;
        const QString countryName = QLocale::territoryToString(QLocale::codeToTerritory(country));
        Alert alert = QRVCommon::Alerts::alertWithMessageText(
            QStringLiteral("Unfortunately, nothing was found in the iTunes store"), QStringLiteral("OK"),
            QString(), QString(),
            QStringLiteral(
                "The iTunes Store of %1 didn't return any results for '%2'.\n\nConsider changing the "
                "iTunes country in the Advanced tab page of the Preferences panel.")
                .arg(countryName, query.term));
        AlertPresenter::current()->runSheet(alert, window, {});
        return;
    }
    // The first result is the fallback; the loops below replace it only on an exact match, with
    // case respected.
    QJsonObject chosen = results.first().toObject();
    if (results.size() > 1 && query.media == QLatin1String("movie")) {
        for (const auto &r : results) {
            if (r.toObject().value(QStringLiteral("trackName")).toString() == query.term) {
                chosen = r.toObject();
                break;
            }
        }
    } else if (results.size() > 1 && query.media == QLatin1String("tvShow") && query.seasonNumber) {
        // Both the show title and the season number must agree. For season 2, a collection named
        // "Season 12" is passed over because its trailing number is 12.
        for (const auto &r : results) {
            const QJsonObject o = r.toObject();
            if (o.value(QStringLiteral("artistName")).toString() == query.term &&
                collectionMatchesSeason(o.value(QStringLiteral("collectionName")).toString(),
                                        *query.seasonNumber)) {
                chosen = o;
                break;
            }
        }
    }
    // Each kind of result keeps its page address under a different key, so the entity that was
    // asked for decides which one is read.
    QString key = QStringLiteral("trackViewUrl");
    if (query.entity == QLatin1String("tvSeason"))
        key = QStringLiteral("collectionViewUrl");
    else if (query.entity == QLatin1String("movieArtist"))
        key = QStringLiteral("artistLinkUrl");
    const QString address = chosen.value(key).toString();
    if (!address.isEmpty())
        openIfValid(QUrl(address + QStringLiteral("&ct=app-cinetrove")), window);
}

} // namespace

namespace QRVCommon::Links {

bool openUrl(const QUrl &url, QWidget *parentWindow)
{
    if (QDesktopServices::openUrl(url))
        return true;
    // Local files are shown as plain paths, which the folder test below also needs; other
    // addresses are shown in display form.
    const QString shown = url.isLocalFile() ? url.toLocalFile() : url.toDisplayString();
    qCWarning(lcCore).noquote() << "No application opened" << shown;
    QString message = QStringLiteral("There is no application set to open this link");
    QString advice =
        QStringLiteral("Install a web browser, or set one as the default application for web pages.");
    // Folders are tested first because a folder address is a local file address too and would
    // otherwise get the advice meant for files.
    if (url.isLocalFile() && QFileInfo(shown).isDir()) {
        message = QStringLiteral("There is no application set to show this folder");
        advice = QStringLiteral("Install a file manager, or set one as the default application for folders.");
    } else if (url.isLocalFile()) {
        message = QStringLiteral("There is no application set to open this file");
        advice =
            QStringLiteral("Install an application for such files, or set one as their default application.");
    }
    Alert alert = QRVCommon::Alerts::alertWithMessageText(
        message, QStringLiteral("OK"), QString(), QString(),
        QStringLiteral("\u201C%1\u201D could not be opened. %2").arg(shown, advice));
    alert.style = Alert::Style::Critical;
    AlertPresenter::current()->runSheet(alert, parentWindow, {});
    return false;
}

void openIMDbWithFile(File *file, QWidget *parentWindow)
{
    // Only the movie's own id is used here; unlike openIMDbWithMovie there is no fallback to the
    // show. A missing file, movie or id does nothing.
    const Movie *movie = file ? file->file_movie() : nullptr;
    if (movie && !movie->imdb_id().isEmpty())
        openIfValid(imdbTitleUrl(movie->imdb_id()), parentWindow);
}

void openIMDbWithMovie(Movie *movie, QWidget *parentWindow)
{
    if (!movie)
        return;
    QString id = movie->imdb_id();
    // An episode without an id of its own opens the page of its show, reached through its season.
    // If any link in that chain is missing, nothing opens.
    if (id.isEmpty() && movie->episode_number()) {
        const Season *season = movie->movie_season();
        const Show *show = season ? season->season_show() : nullptr;
        if (show)
            id = show->imdb_id();
    }
    if (!id.isEmpty())
        openIfValid(imdbTitleUrl(id), parentWindow);
}

// In contrast to the file and movie variants, a missing person or id is reported with an alert.
void openIMDbWithPerson(Person *person, QWidget *parentWindow)
{
    if (person && !person->imdb_id().isEmpty()) {
        openIfValid(imdbNameUrl(person->imdb_id()), parentWindow);
        return;
    }
    Alert alert = QRVCommon::Alerts::alertWithMessageText(
        QStringLiteral("No IMDb record found in the database"), QStringLiteral("OK"), QString(), QString(),
        QStringLiteral("Try to load additional data for this person by choosing 'Get Info'."));
    alert.style = Alert::Style::Critical;
    AlertPresenter::current()->runSheet(alert, parentWindow, {});
}

void viewIniTunes(store::ManagedObject *object, QWidget *parentWindow)
{
    const QString country = iTunesCountry();
    const StoreQuery query = storeQueryFor(object);
    const QUrl url = iTunesSearchUrl(country, query.term, query.media, query.entity, query.attribute);
    // The callback may run after the window is gone, so it holds a WindowPointer instead of the
    // raw pointer. The separate flag tells "closed meanwhile" from "never given", which an empty
    // pointer alone cannot.
    WindowPointer window(parentWindow);
    const bool hadWindow = parentWindow != nullptr;
    UrlSession::shared()->get(url, nullptr, [query, country, window, hadWindow](const UrlResponse &response) {
        handleStoreAnswer(response, query, country, window, hadWindow);
    });
}

} // namespace QRVCommon::Links
