#include "tmdb/TMDbWaits.h"

namespace {

QString duration(qint64 seconds)
{
    if (seconds < 60)
        return seconds == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(seconds);
    if (seconds < 3600) {
        const qint64 minutes = (seconds + 30) / 60;
        return minutes == 1 ? QStringLiteral("1 minute") : QStringLiteral("%1 minutes").arg(minutes);
    }
    const qint64 hours = (seconds + 1800) / 3600;
    return hours == 1 ? QStringLiteral("1 hour") : QStringLiteral("%1 hours").arg(hours);
}

} // namespace

TMDbWaits *TMDbWaits::shared()
{
    static TMDbWaits instance;
    return &instance;
}

QString TMDbWaits::statusText(qint64 askedSeconds, int waitSeconds)
{
    const QString asked = QStringLiteral("TMDb asked to wait %1").arg(duration(askedSeconds));
    return askedSeconds > waitSeconds ? asked + QStringLiteral(": waiting %1").arg(duration(waitSeconds))
                                      : asked;
}
