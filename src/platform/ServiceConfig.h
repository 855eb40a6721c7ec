#pragma once

#include <QString>

// Addresses and keys of the web services: build-time values, overridden at run time by user
// defaults of the same purpose ("tmdbApiHost", "tmdbImageHost", "fanartApiHost", "traktApiHost",
// "traktSignInHost", "tmdbApiKey", "fanartApiKey", "traktClientId", "traktClientSecret",
// "traktRedirectUri").
// Hosts are base URLs without a trailing slash, e.g. "https://api.themoviedb.org".
class ServiceConfig {
public:
    static QString tmdbApiHost();
    static QString tmdbImageHost();
    static QString fanartApiHost();
    static QString traktApiHost();
    static QString traktSignInHost();
    static QString tmdbApiKey();
    static QString fanartApiKey();
    static QString traktClientId();
    static QString traktClientSecret();
    static QString traktRedirectUri();

    // The build-time value of one of the keys above (empty for an unknown key).
    static QString builtIn(const QString &key);
};
