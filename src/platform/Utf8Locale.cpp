/*
 * Chooses the process's character locale: the environment's own if its codeset is UTF-8, else the
 * first of two UTF-8 locales that can be set, else whatever is in effect, with a warning.
 */
#include "platform/Utf8Locale.h"
#include "platform/PlatformLog.h"

#include <QLoggingCategory>

#include <clocale>
#include <cstring>
#include <langinfo.h>

static bool isUtf8Codeset()
{
    const char *codeset = nl_langinfo(CODESET);
    return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

const char *ensureUtf8Locale()
{
    const char *current = std::setlocale(LC_CTYPE, "");
    if (current && isUtf8Codeset())
        return current;
    const char *fallback = std::setlocale(LC_CTYPE, "C.UTF-8");
    if (!fallback)
        fallback = std::setlocale(LC_CTYPE, "en_US.UTF-8");
    if (!fallback) {
        qCWarning(lcPlatform) << "No UTF-8 locale available; non-ASCII file names may not open";
        // A null name only queries, so this returns the locale still in effect.
        return std::setlocale(LC_CTYPE, nullptr);
    }
    return fallback;
}
