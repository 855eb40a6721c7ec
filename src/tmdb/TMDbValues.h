#pragma once

// Checked readers of TMDb JSON values: everything that goes from a TMDb answer into a catalog row
// goes through one of these. Each answers std::nullopt for a value that is absent, null, of the
// wrong type or out of its range; the caller then keeps what it has stored (as it does for a null),
// or, for an id or a required title, skips the entry or the match.
//
// - Ids are JSON integers from 1 to maxId (whole numbers only; strings, fractions, 0, negative
//   and huge values are refused).
// - Texts lose their control characters other than line breaks and are cut to maxTextBytes of
//   UTF-8 (logged, with the field's name); an empty result counts as absent.
// - A list of one answer (cast, crew, genres, companies, countries, languages) is read up to its
//   first maxListEntries entries; the rest is skipped (logged).
// - A title or name is a text with at least one character that is not white space.
// - Numbers are read only from JSON numbers, within the range their reader names.
// - Dates are "yyyy-MM-dd" strings of a real day in the years minYear to maxYear.
//
// Pure functions, safe on any thread.

#include <QDate>
#include <QString>

#include <optional>

class QJsonValue;

namespace tmdb {

inline constexpr qint64 maxId = (qint64(1) << 53) - 1; // the largest integer a JSON number holds exactly
inline constexpr qsizetype maxTextBytes = 64 * 1024;
inline constexpr qsizetype maxListEntries = 5000; // of one list (credits, genres, ...) of one answer
inline constexpr int minYear = 1870;
inline constexpr int maxYear = 2100;
inline constexpr qint64 maxCount = 2147483647; // votes, seasons, episodes: a 32-bit column
inline constexpr qint64 maxMinutes = 100000;   // runtimes
inline constexpr qint64 maxMoney = maxId;      // budgets

// A TMDb id (movie, show, season, episode, person, genre, company, TVDB).
std::optional<qint64> readId(const QJsonValue &value);
// A whole JSON number within [min, max].
std::optional<qint64> readInteger(const QJsonValue &value, qint64 min, qint64 max);
// A finite JSON number within [min, max].
std::optional<double> readNumber(const QJsonValue &value, double min, double max);
// A vote average: 0 to 10.
std::optional<double> readRating(const QJsonValue &value);
// A vote count, a number of seasons or episodes: 0 to maxCount.
std::optional<qint64> readCount(const QJsonValue &value);
// A runtime in minutes: 0 to maxMinutes.
std::optional<qint64> readMinutes(const QJsonValue &value);
// A budget: 0 to maxMoney.
std::optional<qint64> readMoney(const QJsonValue &value);
// A JSON true or false.
std::optional<bool> readBool(const QJsonValue &value);
// A "yyyy-MM-dd" day of the years minYear to maxYear.
std::optional<QDate> readDate(const QJsonValue &value);

// A JSON string, cleaned and bounded (see cleanText); empty counts as absent. field names the value
// in the log line of a cut text.
std::optional<QString> readText(const QJsonValue &value, QStringView field = {});
// A text that holds something other than white space: a usable title or name.
std::optional<QString> readTitle(const QJsonValue &value, QStringView field = {});
// An ISO language or country code: 1 to 8 ASCII letters, digits or "-".
std::optional<QString> readCode(const QJsonValue &value);
// An image path as TMDb gives it ("/abc.jpg"): a single safe file name, with or without the
// leading "/".
std::optional<QString> readImagePath(const QJsonValue &value);

// The text without control characters other than "\n" and "\r" (nor unpaired surrogates), cut to
// maxTextBytes of UTF-8 at a character boundary; a cut is logged with field. Reads no further than
// the cut: a text far over the bound costs what is kept of it.
QString cleanText(const QString &text, QStringView field = {});

} // namespace tmdb
