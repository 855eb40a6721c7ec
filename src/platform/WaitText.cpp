/*
 * Words waits given in seconds for the status line; rateLimit builds its sentence from duration's
 * phrases.
 */
#include "platform/WaitText.h"

namespace waittext {

QString duration(qint64 seconds)
{
    if (seconds < 60)
        return seconds == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(seconds);
    if (seconds < 3600) {
        // Rounds to the nearest minute, halves up: 89 s gives 1 minute, 90 s gives 2. Just below
        // the hour, 3599 s gives "60 minutes".
        const qint64 minutes = (seconds + 30) / 60;
        return minutes == 1 ? QStringLiteral("1 minute") : QStringLiteral("%1 minutes").arg(minutes);
    }
    const qint64 hours = (seconds + 1800) / 3600;
    return hours == 1 ? QStringLiteral("1 hour") : QStringLiteral("%1 hours").arg(hours);
}

QString rateLimit(const QString &service, qint64 askedSeconds, int waitSeconds)
{
    const QString asked = QStringLiteral("%1 asked to wait %2").arg(service, duration(askedSeconds));
    return askedSeconds > waitSeconds ? asked + QStringLiteral(": waiting %1").arg(duration(waitSeconds))
                                      : asked;
}

} // namespace waittext
