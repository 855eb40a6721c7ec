/*
 * Creates the shared instance on first use and words its waits through waittext::rateLimit.
 */
#include "tmdb/TMDbWaits.h"

#include "platform/WaitText.h"

TMDbWaits *TMDbWaits::shared()
{
    static TMDbWaits instance;
    return &instance;
}

QString TMDbWaits::statusText(qint64 askedSeconds, int waitSeconds)
{
    return waittext::rateLimit(QStringLiteral("TMDb"), askedSeconds, waitSeconds);
}
