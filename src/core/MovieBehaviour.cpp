#include "core/Movie.h"

QString Movie::cleanTitle(const QString &title)
{
    // Only the leading article goes: removing every "The " or "A " would also cut words
    // such as "NASA " in the middle of the title.
    for (const auto article : {QLatin1String("The "), QLatin1String("A ")}) {
        if (title.startsWith(article))
            return title.mid(article.size());
    }
    return title;
}

QString Movie::cleanedTitle() const
{
    return cleanTitle(title());
}

bool Movie::watchedEnabled() const
{
    const auto progress = trakt_progress();
    return !progress || static_cast<qint64>(*progress) < 100;
}

bool Movie::unwatchedEnabled() const
{
    return static_cast<qint64>(trakt_progress().value_or(0)) == 100;
}

bool Movie::synced() const
{
    // Every positive code is a pending change (the "Not Synced" row uses the same test).
    return trakt_sync_status().value_or(0) <= 0;
}
