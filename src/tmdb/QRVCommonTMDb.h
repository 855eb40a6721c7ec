#pragma once

// The TMDb family of the QRVCommon toolbox: keys, metadata languages, searches built from file
// names, the answer check with its rate-limit pauses, download-failure logs and the one-entry
// caches of the TV branch. Everything here is safe to call from any thread.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

class QJsonValue;
class QUrl;
struct UrlResponse;

namespace store {
class Context;
class ManagedObject;
} // namespace store

namespace QRVCommon::TMDb {

// Keys and languages.
QString apiKey();       // TMDb API key (ServiceConfig, user defaults may override)
QString apiFanartKey(); // fan-art API key
// TMDb language code of the string stored under a user-defaults key: "pb" -> "pt-BR",
// "zt" -> "zh-TW", "zh" -> "zh-CN", any other unchanged; nothing (or "") stored -> "en".
QString getLanguage(const QString &defaultsKey);
// The same mapping for a stored code itself.
QString languageCode(const QString &storedCode);
QString getPrimaryLanguage();   // metadataPrimaryLanguage
QString getSecondaryLanguage(); // metadataSecondaryLanguage, or "en" unless metadataUseSecondaryLanguage

// One season/episode match in a name. start and length index the name as given (not the
// upper-cased text the pattern ran on); text is the matched text of that upper-cased form.
struct ShowMatch {
    qsizetype start = 0;
    qsizetype length = 0;
    QString text;
};

// Whether a name that gives no search is logged: once for each file, by the search that is sent
// for it (a look-ahead for the same name keeps quiet).
enum class NameLog { Logged, Quiet };

// TMDb movie search URL string for a file name or search phrase; a null string when the increased
// year is asked for and the name has no year, or when the name leaves nothing but white space and
// punctuation to search for (logged).
QString getMovieRequestString(const QString &name, bool increasedYear, const QString &language,
                              NameLog log = NameLog::Logged);
// All matches of the season/episode pattern, in order; non-empty means "this is a TV episode".
// Season and episode are never read from inside a longer run of digits (a picture size).
QList<ShowMatch> getShowMatches(const QString &name);
// {"url": TMDb TV search URL string, "season": int, "episode": int} for a name and one of its
// matches; empty when the match gives no season and episode or the name has no title before it
// (logged; a title of nothing but punctuation is none).
QVariantMap getShowRequestString(const QString &name, const ShowMatch &match, const QString &language,
                                 NameLog log = NameLog::Logged);

// Answers. Only HTTP 200 is OK; pauses (through the current Sleeper) when TMDb's rate limit runs
// low or TMDb asks for it (429, which is not OK). Call from worker threads only. cancelled tells
// whether the caller's work has been cancelled (its operation's isCancelled()): a pause then ends
// at once, whatever Retry-After said, so Cancel and Quit are never held up. Pass it always.
bool responseIsOK(const UrlResponse &response, const std::function<bool()> &cancelled = {});
// An answer body that is one JSON object; nullopt for anything else (not JSON, an array, a scalar).
std::optional<QJsonObject> jsonObjectOf(const QByteArray &body);
// What a failed answer of `service` ("TMDb") means for the user, as one sentence: no answer at all
// (with the network's reason), a refused key (401), an unknown entry (404) or another status.
QString failedAnswerText(const UrlResponse &response, const QString &service);
// Logs a failed download; error may be empty, response may be null.
void logHttpError(const QString &error, const UrlResponse *response);
void logHttpError(const UrlResponse &response); // error and response taken from the answer
// The URL as text for logs: the api_key query value and any occurrence of our keys read "internal".
QString redactedUrlString(const QUrl &url);

// One-entry caches of the TV branch: a getter answers the stored answer only for the same URL.
void setLastTVShowSearchResult(const QJsonObject &answer, const QString &url);
std::optional<QJsonObject> getLastTVShowSearchResult(const QString &url);
void setLastTVShowData(const QJsonObject &answer, const QString &url);
std::optional<QJsonObject> getLastTVShowData(const QString &url);
void setLastSeasonData(const QJsonObject &answer, const QString &url);
std::optional<QJsonObject> getLastSeasonData(const QString &url);

// Stores midnight (local time) of a "yyyy-MM-dd" date in the attribute; null, non-strings, other
// forms, impossible dates and years outside 1870 to 2100 leave it unchanged (tmdb::readDate).
void setDateValue(store::ManagedObject *object, const QString &field, const QJsonValue &dateString);

// Fetches a TV episode's IMDb id from TMDb and stores it in the episode's imdb_id, then saves the
// context and calls completion (only when an id was stored). Main thread only; the episode and the
// context belong to the main queue. The answer is applied only if both still exist when it arrives.
void updateEpisodeWithImdbData(store::ManagedObject *episode, store::Context *context,
                               std::function<void()> completion = {});

// TMDb API address "<host>/3/<path>" on the configured host; path without the leading "/3/".
QString tmdbApiUrlString(const QString &pathAndQuery);
// Percent-encodes a query value so that it can never end or add a parameter ("&", "=", "+", "#").
QString encodeQueryValue(const QString &value);

} // namespace QRVCommon::TMDb
