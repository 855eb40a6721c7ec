#include "tmdb/QRVCommonTMDb.h"

#include "tmdb/LeadingNumber.h"
#include "tmdb/TMDbLog.h"
#include "tmdb/TMDbValues.h"
#include "tmdb/TMDbWaits.h"

#include "mediadata/LoggedName.h"

#include "platform/ServiceConfig.h"
#include "platform/Sleeper.h"
#include "platform/UrlResponse.h"
#include "platform/UserDefaults.h"

#include "store/ManagedObject.h"

#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>
#include <QMutex>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <climits>

namespace {

QString foldDiacritics(const QString &text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            out.append(c);
    }
    return out.normalized(QString::NormalizationForm_C);
}

bool isAsciiDigits(QStringView word)
{
    for (const QChar c : word) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return !word.isEmpty();
}

// The upper-cased name without "X264"/"X265", with the index in the name each character came from.
struct PatternText {
    QString text;
    QList<qsizetype> origin;
};

void removeAll(PatternText &t, QLatin1String needle)
{
    qsizetype from = 0;
    while ((from = t.text.indexOf(needle, from)) >= 0) {
        t.text.remove(from, needle.size());
        t.origin.remove(from, needle.size());
    }
}

PatternText patternText(const QString &name)
{
    PatternText t;
    t.text.reserve(name.size());
    t.origin.reserve(name.size());
    for (qsizetype i = 0; i < name.size();) {
        const qsizetype len = (name.at(i).isHighSurrogate() && i + 1 < name.size()) ? 2 : 1;
        // Upper-casing may change the length ("ß" -> "SS"): every produced character maps back.
        const QString upper = name.mid(i, len).toUpper();
        t.text += upper;
        for (qsizetype k = 0; k < upper.size(); ++k)
            t.origin.append(i);
        i += len;
    }
    removeAll(t, QLatin1String("X264"));
    removeAll(t, QLatin1String("X265"));
    return t;
}

// A season and an episode: a marker (the name's start, "S", "Season " with its space, or any
// other character that is no digit), the season, an optional separator (".", "-" or a space), an
// episode marker and the episode. The season is one or two digits after any leading zeros
// ("S013" is 13), or a year after "S" or "Season " ("S2014E18"); the episode is up to four digits
// after "E" or " Ep." ("E3533"), up to three after "X". Neither number is cut out of a longer run
// of digits: the marker is no digit, and no digit follows the episode. So a picture size
// (1920x1080, 1000x1000) or a longer number is never a season and an episode.
const QRegularExpression &showPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"((^|S|Season\ |\ |\D)0*\d\d?(\.|-|\ |)(E\d{1,4}|\ Ep\.\d{1,4}|X\d{1,3})(?!\d))"
                       R"(|(S|Season\ )(19|20)\d\d(\.|-|\ |)(E|\ Ep\.)\d{1,4}(?!\d))"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// Whether a search term holds something to search for: a letter or a digit. A term of nothing
// but white space and punctuation (a name of brackets, dots and release tags) is never sent.
bool holdsATitle(const QString &term)
{
    return std::any_of(term.cbegin(), term.cend(), [](QChar c) { return c.isLetterOrNumber(); });
}

// A name that gives no search: logged (its control characters escaped, so that it can neither
// split the line nor forge another), and its file stays unmatched.
void logNameWithoutTitle(const QString &name, QRVCommon::TMDb::NameLog log)
{
    if (log == QRVCommon::TMDb::NameLog::Logged)
        qCWarning(lcTMDb).noquote()
            << QStringLiteral("File %1 could not be processed.").arg(loggedname::escaped(name));
}

QString urlWithQuery(const QString &path, const QList<std::pair<const char *, QString>> &items)
{
    QString query;
    for (const auto &[key, value] : items) {
        query += query.isEmpty() ? u'?' : u'&';
        query += QLatin1String(key) + u'=' + QRVCommon::TMDb::encodeQueryValue(value);
    }
    return QRVCommon::TMDb::tmdbApiUrlString(path + query);
}

// A one-entry cache read and replaced as one step.
struct OneEntryCache {
    QMutex mutex;
    QString url;
    QJsonObject answer;
    bool filled = false;

    void set(const QJsonObject &a, const QString &u)
    {
        QMutexLocker lock(&mutex);
        answer = a;
        url = u;
        filled = true;
    }
    std::optional<QJsonObject> get(const QString &u)
    {
        QMutexLocker lock(&mutex);
        if (!filled || u.isNull() || u != url)
            return std::nullopt;
        return answer;
    }
};

OneEntryCache &tvSearchCache()
{
    static OneEntryCache cache;
    return cache;
}
OneEntryCache &tvShowCache()
{
    static OneEntryCache cache;
    return cache;
}
OneEntryCache &seasonCache()
{
    static OneEntryCache cache;
    return cache;
}

} // namespace

namespace QRVCommon::TMDb {

QString apiKey()
{
    return ServiceConfig::tmdbApiKey();
}

QString apiFanartKey()
{
    return ServiceConfig::fanartApiKey();
}

QString getLanguage(const QString &defaultsKey)
{
    return languageCode(UserDefaults::standard()->stringForKey(defaultsKey));
}

QString languageCode(const QString &stored)
{
    if (stored.isEmpty())
        return QStringLiteral("en");
    if (stored == QLatin1String("pb"))
        return QStringLiteral("pt-BR");
    if (stored == QLatin1String("zt"))
        return QStringLiteral("zh-TW");
    if (stored == QLatin1String("zh"))
        return QStringLiteral("zh-CN");
    return stored;
}

QString getPrimaryLanguage()
{
    return getLanguage(QStringLiteral("metadataPrimaryLanguage"));
}

QString getSecondaryLanguage()
{
    if (UserDefaults::standard()->boolForKey(QStringLiteral("metadataUseSecondaryLanguage")))
        return getLanguage(QStringLiteral("metadataSecondaryLanguage"));
    return QStringLiteral("en");
}

QString tmdbApiUrlString(const QString &pathAndQuery)
{
    QString host = ServiceConfig::tmdbApiHost();
    while (host.endsWith(u'/'))
        host.chop(1);
    return host + QLatin1String("/3/") + pathAndQuery;
}

QString encodeQueryValue(const QString &value)
{
    // Everything but the unreserved characters is escaped, so "&", "=", "+" and "#" stay data.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString getMovieRequestString(const QString &name, bool increasedYear, const QString &language, NameLog log)
{
    QString text = name.toLower();
    for (const char *tag : {"web-dl", "webdl", "blu-ray", "bluray", "cd1", "cd2"})
        text.remove(QLatin1String(tag), Qt::CaseInsensitive);
    for (const char16_t c : {u' ', u'_', u'-'})
        text.replace(QChar(c), u'.');
    text.remove(QLatin1String("(hd)"), Qt::CaseInsensitive);
    for (const char16_t c : {u'(', u')', u'[', u']'})
        text.replace(QChar(c), u'.');
    text = foldDiacritics(text);
    for (const char *tag : {".ts", "3d", "theatrical", "repack", "unrated", "limited", "extended", "uncut",
                            "remastered", "bdrip"})
        text.remove(QLatin1String(tag), Qt::CaseInsensitive);
    text.replace(QLatin1String(".."), QLatin1String("."));

    static const QLatin1String stopText("x264.x265.1080p.720p.dts.mkv.mp4.avi.m4v.mov");
    const QStringList words = text.split(u'.');
    QString title;
    QString year;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString &word = words.at(i);
        if (word.size() >= 3 && stopText.contains(word))
            break;
        const bool isYear = i > 0 && word.size() == 4 && isAsciiDigits(word) &&
                            (word.startsWith(QLatin1String("19")) || word.startsWith(QLatin1String("20")));
        if (isYear) {
            const QString thisYear = increasedYear ? QString::number(word.toInt() + 1) : word;
            if (year.isEmpty()) {
                year = thisYear;
                continue;
            }
            // Two years: the first belongs to the title ("Blade Runner 2049 (2017)").
            title += (increasedYear ? QString::number(year.toInt() - 1) : year) + u' ';
            year = thisYear;
            break;
        }
        if (!year.isEmpty())
            break;
        title += word + u' ';
    }
    if (increasedYear && year.isEmpty())
        return QString();
    if (!holdsATitle(title)) {
        logNameWithoutTitle(name, log);
        return QString();
    }

    QList<std::pair<const char *, QString>> items{{"query", title.trimmed()}, {"language", language}};
    if (!year.isEmpty())
        items.append({"year", year});
    items.append({"api_key", apiKey()});
    return urlWithQuery(QStringLiteral("search/movie"), items);
}

namespace {
// The number its first run of ASCII digits spells ("[05" is 5, "-5" is 5), -1 when it has none.
int firstDigitRun(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && !(text.at(i) >= u'0' && text.at(i) <= u'9'))
        ++i;
    if (i == text.size())
        return -1;
    qsizetype end = i;
    while (end < text.size() && text.at(end) >= u'0' && text.at(end) <= u'9')
        ++end;
    return leadingnumber::toInt(text.mid(i, end - i));
}
} // namespace

QList<ShowMatch> getShowMatches(const QString &name)
{
    const PatternText t = patternText(name);
    QList<ShowMatch> matches;
    auto it = showPattern().globalMatch(t.text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedLength() <= 0)
            continue;
        const qsizetype first = t.origin.at(m.capturedStart());
        const qsizetype lastOrigin = t.origin.at(m.capturedEnd() - 1);
        const qsizetype lastLen =
            (name.at(lastOrigin).isHighSurrogate() && lastOrigin + 1 < name.size()) ? 2 : 1;
        matches.append(ShowMatch{first, lastOrigin + lastLen - first, m.captured()});
    }
    return matches;
}

QVariantMap getShowRequestString(const QString &name, const ShowMatch &match, const QString &language,
                                 NameLog log)
{
    // Season and episode from the matched text (the form the pattern ran on).
    QString se = match.text.toUpper();
    se.remove(QLatin1String("SEASON"));
    se.replace(QLatin1String("EP"), QLatin1String("E"));
    se.replace(u'X', u'E');
    for (const char16_t c : {u'S', u' ', u'.'})
        se.remove(QChar(c));
    if (se.isEmpty())
        return {};
    const QStringList parts = se.split(u'E');
    if (parts.size() != 2)
        return {};
    // Only the digits count: the matched text may carry the bracket, dash or underscore that
    // leads up to a number ("[05x07]", "M-5x9"), which is no sign and no part of it.
    const int season = firstDigitRun(parts.at(0));
    const int episode = firstDigitRun(parts.at(1));
    if (season < 0 || episode < 0)
        return {};

    if (match.start <= 0 || match.start > name.size()) {
        logNameWithoutTitle(name, log);
        return {};
    }
    // The title is all of the name before the match, without the separators that lead up to it.
    QString title = name.left(match.start);
    while (!title.isEmpty() && QStringView(u" ._-").contains(title.back()))
        title.chop(1);
    for (const char16_t c : {u'.', u'_', u'(', u')', u'[', u']'})
        title.replace(QChar(c), u' ');
    title = foldDiacritics(title.trimmed());
    // Checked once the brackets are blanked: "(.S01E01" leaves nothing to search for.
    if (!holdsATitle(title)) {
        logNameWithoutTitle(name, log);
        return {};
    }

    // A trailing year token is the first-air-date year ("Doctor.Who.2005.S01E01").
    QString year;
    static const QRegularExpression trailingYear(QStringLiteral(R"(^(.*\S)\s+((?:19|20)[0-9]{2})$)"));
    const QRegularExpressionMatch y = trailingYear.match(title);
    if (y.hasMatch()) {
        title = y.captured(1);
        year = y.captured(2);
    }

    QList<std::pair<const char *, QString>> items{
        {"query", title}, {"api_key", apiKey()}, {"language", language}};
    if (!year.isEmpty())
        items.append({"first_air_date_year", year});
    return QVariantMap{{QStringLiteral("url"), urlWithQuery(QStringLiteral("search/tv"), items)},
                       {QStringLiteral("season"), season},
                       {QStringLiteral("episode"), episode}};
}

QString redactedUrlString(const QUrl &url)
{
    QString text = url.toString(QUrl::FullyEncoded);
    static const QRegularExpression keyItem(QStringLiteral("([?&]api_key=)[^&#]*"));
    text.replace(keyItem, QStringLiteral("\\1internal"));
    for (const QString &key : {apiKey(), apiFanartKey()}) {
        if (!key.isEmpty())
            text.replace(key, QLatin1String("internal"));
    }
    return text;
}

bool responseIsOK(const UrlResponse &response, const std::function<bool()> &cancelled)
{
    if (!response.ok() || response.status <= 0)
        return false;
    Sleeper *sleeper = Sleeper::current();
    if (response.status == 200) {
        // A missing or unreadable header counts as 0: better slow than refused.
        const int remaining =
            leadingnumber::toInt(QString::fromLatin1(response.header("X-RateLimit-Remaining")));
        if (remaining <= 3)
            sleeper->sleepUnlessCancelled(1000, cancelled);
        else if (remaining <= 8)
            sleeper->sleepUnlessCancelled(500, cancelled);
        return true;
    }
    if (response.status == 429) {
        // One wait lasts at most TMDbWaits::maxWaitSeconds; the request fails after it either way.
        const int asked = leadingnumber::toInt(QString::fromLatin1(response.header("Retry-After")));
        if (asked < 1) {
            sleeper->sleepUnlessCancelled(1000, cancelled);
            return false;
        }
        const int seconds = qMin(asked, TMDbWaits::maxWaitSeconds);
        qCInfo(lcTMDb).noquote() << "TMDb asked to wait" << asked << "s; waiting" << seconds << "s";
        emit TMDbWaits::shared()->waitStarted(asked, seconds);
        sleeper->sleepUnlessCancelled(seconds * 1000, cancelled);
        emit TMDbWaits::shared()->waitEnded();
        return false;
    }
    QStringList headers;
    for (const auto &[key, value] : response.headers)
        headers << loggedname::escaped(key + ": " + value);
    qCWarning(lcTMDb).noquote()
        << QStringLiteral("Problem occurred during processing URL\n%1\nResponse code: %2\nHeaders:\n%3")
               .arg(redactedUrlString(response.url), QString::number(response.status), headers.join(u'\n'));
    return false;
}

std::optional<QJsonObject> jsonObjectOf(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

QString failedAnswerText(const UrlResponse &response, const QString &service)
{
    if (response.status == 0) {
        QString reason = response.error.trimmed();
        while (reason.endsWith(u'.'))
            reason.chop(1);
        if (reason.isEmpty())
            reason = QStringLiteral("no answer arrived");
        return QStringLiteral("%1 could not be reached (%2).").arg(service, reason);
    }
    switch (response.status) {
    case 200:
        return QStringLiteral("%1 sent an answer that could not be read.").arg(service);
    case 401:
        return QStringLiteral("%1 refused the request: the API key was not accepted (HTTP 401).")
            .arg(service);
    case 404:
        return QStringLiteral("%1 has no such entry (HTTP 404).").arg(service);
    case 429:
        return QStringLiteral("%1 asked for fewer requests; try again in a moment (HTTP 429).").arg(service);
    default:
        return QStringLiteral("%1 answered with the HTTP status %2.")
            .arg(service, QString::number(response.status));
    }
}

void logHttpError(const QString &error, const UrlResponse *response)
{
    const QString text = (response && response->status > 0)
                             ? QStringLiteral("\nResponse code %1\n%2")
                                   .arg(QString::number(response->status), redactedUrlString(response->url))
                             : QStringLiteral("\nNo response code received");
    if (!error.isEmpty())
        qCWarning(lcTMDb).noquote() << QStringLiteral("Error downloading data\n%1%2").arg(error, text);
    else
        qCWarning(lcTMDb).noquote() << QStringLiteral("Error downloading data\n%1").arg(text);
}

void logHttpError(const UrlResponse &response)
{
    logHttpError(response.error, &response);
}

void setLastTVShowSearchResult(const QJsonObject &answer, const QString &url)
{
    tvSearchCache().set(answer, url);
}
std::optional<QJsonObject> getLastTVShowSearchResult(const QString &url)
{
    return tvSearchCache().get(url);
}
void setLastTVShowData(const QJsonObject &answer, const QString &url)
{
    tvShowCache().set(answer, url);
}
std::optional<QJsonObject> getLastTVShowData(const QString &url)
{
    return tvShowCache().get(url);
}
void setLastSeasonData(const QJsonObject &answer, const QString &url)
{
    seasonCache().set(answer, url);
}
std::optional<QJsonObject> getLastSeasonData(const QString &url)
{
    return seasonCache().get(url);
}

void setDateValue(store::ManagedObject *object, const QString &field, const QJsonValue &dateString)
{
    if (!object)
        return;
    const std::optional<QDate> date = tmdb::readDate(dateString);
    if (!date)
        return;
    // Midnight may not exist where a time-zone change happens at midnight: take the day's first moment.
    const QDateTime start = date->startOfDay();
    if (!start.isValid())
        return;
    object->setValue(field, start);
}

} // namespace QRVCommon::TMDb
