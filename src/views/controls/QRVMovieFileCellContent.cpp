/*
 * Decides which badges, flags and tool tips a file's row shows, without drawing anything. The
 * values are first copied out of the File and the user defaults into plain structs; describe then
 * places the badges and gives the remaining places to subtitle flags, embedded before external.
 * Languages that find no place are gathered in the text of the "more" icon. Positions are relative
 * to their own strip, so the caller adds the row's offsets.
 */
#include "views/controls/QRVMovieFileCellContent.h"

#include "core/File.h"
#include "core/PathParts.h"
#include "core/QRVSubtitleCommon.h"
#include "platform/UserDefaults.h"

#include <QCollator>

#include <algorithm>

// A null file gives the default row: zeros and empty strings, from which describe makes no badges
// and no flags.
QRVMovieFileRowData QRVMovieFileRowData::fromFile(const File *file)
{
    QRVMovieFileRowData row;
    if (!file)
        return row;
    row.name = file->name();
    row.videoWidth = file->videoWidth().value_or(0);
    row.videoHeight = file->videoHeight().value_or(0);
    row.videoMultiViewCount = file->videoMultiView_Count().value_or(0);
    row.videoMultiViewLayout = file->videoMultiView_Layout();
    row.subtitleLanguageList = file->generalText_Language_List();
    row.mainAudioFormat = file->mainAudioFormat();
    row.mainAudioFormatExtended = file->mainAudioFormatExtended();
    return row;
}

QRVSubtitleSettings QRVSubtitleSettings::fromUserDefaults()
{
    UserDefaults *defaults = UserDefaults::standard();
    QRVSubtitleSettings settings;
    settings.primaryLanguage = QRVSubtitleCommon::getLanguageName(
        defaults->stringForKey(QStringLiteral("subtitlesPrimaryLanguage")));
    // With the switch off the secondary language stays null, which describe reads as "no second
    // choice".
    if (defaults->boolForKey(QStringLiteral("subtitlesUseSecondaryLanguage")))
        settings.secondaryLanguage = QRVSubtitleCommon::getLanguageName(
            defaults->stringForKey(QStringLiteral("subtitlesSecondaryLanguage")));
    settings.showOnlyPreferredLanguages =
        defaults->boolForKey(QStringLiteral("subtitlesShowOnlyPreferredLanguages"));
    return settings;
}

namespace {

QList<QRVFileBadge> badgesFor(const QRVMovieFileRowData &row)
{
    QList<QRVFileBadge> badges;
    auto add = [&badges](const QString &image, const QString &toolTip) {
        // The size is read before the append, so the first badge gets x 0, the second 20 and the
        // third 40.
        badges.append({image, toolTip, int(badges.size()) * QRVMovieFileCellContent::step});
    };
    // Either dimension is enough: a 1920 x 800 film counts through its width, although its height
    // alone would not.
    if (row.videoHeight >= 1001 || row.videoWidth >= 1901)
        add(QStringLiteral("hdTemplate"), QStringLiteral("High definition video"));
    const QString &format = row.mainAudioFormat;
    if (row.mainAudioFormatExtended.contains(u"5.1"))
        add(QStringLiteral("51Template"), QStringLiteral("5.1 Surround Sound Layout"));
    // These two formats earn the 7.1 badge by name, whatever the extended format says, and the
    // speaker badge below as well.
    if (row.mainAudioFormatExtended.contains(u"7.1") || format == u"Dolby Atmos" || format == u"DTS:X")
        add(QStringLiteral("71Template"), QStringLiteral("7.1 Surround Sound Layout"));
    if (format == u"TrueHD" || format == u"DTS-HD" || format == u"Dolby Atmos" || format == u"DTS:X")
        add(QStringLiteral("speakerTemplate"), QStringLiteral("High definition audio"));
    if (row.videoMultiViewCount != 0) {
        // Files named as side-by-side have no layout: the tip then says "3D Video" alone.
        const QString layout = row.videoMultiViewLayout.trimmed();
        add(QStringLiteral("3dTemplate"),
            layout.isEmpty() ? QStringLiteral("3D Video") : QStringLiteral("3D Video %1").arg(layout));
    }
    return badges;
}

} // namespace

QRVMovieFileCellContent QRVMovieFileCellContent::describe(const QRVMovieFileRowData &row,
                                                          const QRVSubtitleSettings &settings,
                                                          const QList<QRVSubtitleLanguage> &languages,
                                                          int room)
{
    QRVMovieFileCellContent content;
    content.iconExtension = PathParts::suffix(row.name).toString();
    if (content.iconExtension.compare(u"m4v", Qt::CaseInsensitive) == 0)
        content.iconExtension = QStringLiteral("mp4");
    content.badges = badgesFor(row);

    // "English / French|German" gives English and French as embedded and German as external.
    // Splitting an empty string still yields one part, so first() is valid; without a "|" there is
    // no external pass.
    const QStringList parts = row.subtitleLanguageList.split(QLatin1Char('|'));
    struct Pass {
        QString part;
        bool embedded;
    };
    QList<Pass> passes{{parts.first(), true}};
    if (parts.size() > 1)
        passes.append({parts.last(), false});

    // Badges take their places first: with room 8 and 3 badges, 5 flags fit. Badges are never cut,
    // so the limit can be zero or negative, and then every language goes to the "more" text.
    const int limit = std::min(room, int(maxFlagsAndBadges)) - int(content.badges.size());
    int index = 0;
    QString other;
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    for (const Pass &pass : passes) {
        const QString label = pass.embedded ? QStringLiteral("Embedded") : QStringLiteral("External");
        QStringList names = pass.part.split(QStringLiteral(" / "), Qt::SkipEmptyParts);
        std::sort(names.begin(), names.end(), collator);
        // Begun anew in each pass, so a country can show once as embedded and once as external but
        // not twice in the same pass.
        QStringList seen;
        for (const QString &name : names) {
            if (settings.showOnlyPreferredLanguages && name != settings.primaryLanguage &&
                (settings.secondaryLanguage.isNull() || name != settings.secondaryLanguage))
                continue;
            const QRVSubtitleLanguage *entry = nullptr;
            int matches = 0;
            for (const QRVSubtitleLanguage &language : languages) {
                if (language.localizedLanguageName == name) {
                    entry = &language;
                    ++matches;
                }
            }
            // A name must match exactly one table entry; unknown and ambiguous names are skipped.
            // The count is tested first because entry is null when nothing matched.
            if (matches != 1 || seen.contains(entry->countryID))
                continue;
            seen.append(entry->countryID);
            // The index runs on across both passes, so external flags only get the places the
            // embedded ones left.
            if (index < limit) {
                content.flags.append(
                    {entry->countryID, entry->localizedLanguageName, pass.embedded,
                     QStringLiteral("%1 %2 subtitle").arg(label, entry->localizedLanguageName),
                     index * step});
                ++index;
            } else {
                if (other.isNull())
                    other = QStringLiteral("Other subtitles:\n");
                other += QStringLiteral("%1 (%2)\n").arg(entry->localizedLanguageName, label);
            }
        }
    }
    if (!other.isNull()) {
        // Drops the line break after the last entry.
        content.moreToolTip = other.chopped(1);
        // The index now equals the number of flags, so the icon stands one step after the last of
        // them.
        content.moreX = index * step;
    }
    return content;
}

// A width of 96 gives (96 + 4) / 20 - 1 = 4 places. Below 36 pixels there is none, and max keeps
// the result from going negative.
int QRVMovieFileCellContent::roomForWidth(int width)
{
    // n icons of 16 px, 4 px apart, need n * step - 4 pixels; one place stays for "more".
    return std::max(0, (width + 4) / step - 1);
}
