/*
 * Builds the web addresses for IMDb, TMDb and the iTunes search. Each builder asks its host
 * function for the base, which a user default can override, and appends a path. The defaults are
 * read on every call, so a changed setting applies to the next address built.
 */
#include "core/QRVCommonLinks.h"

#include "platform/UserDefaults.h"

#include <QUrl>

namespace {

const QString kImdbHost = QStringLiteral("https://www.imdb.com");
const QString kITunesSearchHost = QStringLiteral("https://itunes.apple.com");
const QString kTmdbSiteHost = QStringLiteral("https://www.themoviedb.org");
const QString kAffiliateToken = QStringLiteral("2468wxYz");

QString hostFromDefaults(const char *key, const QString &builtIn)
{
    QString host = UserDefaults::standard()->stringForKey(QLatin1String(key));
    if (host.isEmpty())
        host = builtIn;
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    return host;
}

// A query value: everything but unreserved characters percent-encoded, then spaces as "+", so "&",
// "=", "+" and "#" in a title stay inside their value.
QByteArray queryValue(const QString &value)
{
    // A literal "+" is already "%2B" by now, so the new plus signs can only mean spaces: "Tom &
    // Jerry" becomes "Tom+%26+Jerry".
    return QUrl::toPercentEncoding(value).replace("%20", "+");
}

} // namespace

namespace QRVCommon::Links {

QString imdbHost()
{
    return hostFromDefaults("imdbHost", kImdbHost);
}

QString iTunesSearchHost()
{
    return hostFromDefaults("iTunesSearchHost", kITunesSearchHost);
}

QString tmdbSiteHost()
{
    return hostFromDefaults("tmdbSiteHost", kTmdbSiteHost);
}

QUrl tmdbMovieUrl(qint64 moviedbId)
{
    return QUrl(tmdbSiteHost() + QStringLiteral("/movie/%1").arg(moviedbId));
}

QUrl imdbTitleUrl(const QString &imdbId)
{
    // Encoding the id turns characters such as "/" and "?" into escapes, so they cannot add a path
    // segment or start a query.
    return QUrl(imdbHost() + QStringLiteral("/title/") +
                QString::fromLatin1(QUrl::toPercentEncoding(imdbId)) + QLatin1Char('/'));
}

QUrl imdbNameUrl(const QString &imdbId)
{
    return QUrl(imdbHost() + QStringLiteral("/name/") + QString::fromLatin1(QUrl::toPercentEncoding(imdbId)) +
                QLatin1Char('/'));
}

QUrl iTunesSearchUrl(const QString &country, const QString &term, const QString &media, const QString &entity,
                     const QString &attribute)
{
    QByteArray query;
    const QList<std::pair<const char *, QString>> items = {{"country", country},     {"term", term},
                                                           {"media", media},         {"entity", entity},
                                                           {"attribute", attribute}, {"at", kAffiliateToken}};
    for (const auto &[key, value] : items) {
        if (!query.isEmpty())
            query += '&';
        query += key;
        query += '=';
        query += queryValue(value);
    }
    // The query is already encoded, so it must be parsed as encoded text. Strict mode gives an
    // invalid URL for malformed input instead of repairing it.
    return QUrl::fromEncoded(iTunesSearchHost().toUtf8() + "/search?" + query, QUrl::StrictMode);
}

} // namespace QRVCommon::Links
