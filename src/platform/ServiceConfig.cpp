/*
 * Looks up the addresses and keys of the web services by name. Each getter passes its key to
 * configured(), which prefers the user default and falls back to the table of build-time values;
 * the host getters go through host(), which also removes trailing slashes. Nothing is cached here,
 * so each call asks the user defaults again.
 */
#include "platform/ServiceConfig.h"

#include "platform/UserDefaults.h"

#include "ServiceConfigBuild.h"

// Searches the table from the top with an exact, case-sensitive comparison. A new setting needs a
// row here under the same key its getter uses, or it has no fallback.
QString ServiceConfig::builtIn(const QString &key)
{
    static const struct {
        const char *key;
        const char *value;
    } table[] = {
        {"tmdbApiHost", CINETROVE_BUILD_TMDB_API_HOST},
        {"tmdbImageHost", CINETROVE_BUILD_TMDB_IMAGE_HOST},
        {"fanartApiHost", CINETROVE_BUILD_FANART_API_HOST},
        {"traktApiHost", CINETROVE_BUILD_TRAKT_API_HOST},
        {"traktSignInHost", CINETROVE_BUILD_TRAKT_SIGNIN_HOST},
        {"tmdbApiKey", CINETROVE_BUILD_TMDB_API_KEY},
        {"fanartApiKey", CINETROVE_BUILD_FANART_API_KEY},
        {"traktClientId", CINETROVE_BUILD_TRAKT_CLIENT_ID},
        {"traktClientSecret", CINETROVE_BUILD_TRAKT_CLIENT_SECRET},
        {"traktRedirectUri", CINETROVE_BUILD_TRAKT_REDIRECT_URI},
    };
    for (const auto &entry : table) {
        if (key == QLatin1String(entry.key))
            return QString::fromUtf8(entry.value);
    }
    return QString();
}

// The user default is trimmed before the test, so one holding only blanks counts as unset and the
// built-in value is used.
static QString configured(const QString &key)
{
    const QString value = UserDefaults::standard()->stringForKey(key).trimmed();
    return value.isEmpty() ? ServiceConfig::builtIn(key) : value;
}

// Removes every trailing slash, so "host//" becomes "host", whichever source the value came from.
static QString host(const QString &key)
{
    QString value = configured(key);
    while (value.endsWith(QLatin1Char('/')))
        value.chop(1);
    return value;
}

QString ServiceConfig::tmdbApiHost()
{
    return host(QStringLiteral("tmdbApiHost"));
}
QString ServiceConfig::tmdbImageHost()
{
    return host(QStringLiteral("tmdbImageHost"));
}
QString ServiceConfig::fanartApiHost()
{
    return host(QStringLiteral("fanartApiHost"));
}
QString ServiceConfig::traktApiHost()
{
    return host(QStringLiteral("traktApiHost"));
}
QString ServiceConfig::traktSignInHost()
{
    return host(QStringLiteral("traktSignInHost"));
}
QString ServiceConfig::tmdbApiKey()
{
    return configured(QStringLiteral("tmdbApiKey"));
}
QString ServiceConfig::fanartApiKey()
{
    return configured(QStringLiteral("fanartApiKey"));
}
QString ServiceConfig::traktClientId()
{
    return configured(QStringLiteral("traktClientId"));
}
QString ServiceConfig::traktClientSecret()
{
    return configured(QStringLiteral("traktClientSecret"));
}
QString ServiceConfig::traktRedirectUri()
{
    return configured(QStringLiteral("traktRedirectUri"));
}
