#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One entry of the "subtitleLanguages" table.
struct QRVSubtitleLanguage {
    QString subLanguageID;         // three letters ("eng"); may be empty
    QString iso639Language;        // two letters ("en")
    QString iso3166Language;       // metadata-language code ("en", "pb", "zt"); empty when none
    QString localizedLanguageName; // English name, the text language lists hold
    QString countryID;             // flag image name
};

// The subtitle-language table, the sidecar subtitle files beside a media file, and the format of
// File.generalText_Language_List: "embedded|external", each side names joined by " / ".
// Thread-safe: the table and the one-directory listing cache are guarded.
class QRVSubtitleCommon {
public:
    // The table from the resource, read on first success; empty while it cannot be read.
    static QList<QRVSubtitleLanguage> subtitleLanguages();
    // localizedLanguageName of the one entry whose subLanguageID equals code (case ignored); a null
    // string when none or several match.
    static QString getLanguageName(const QString &code);
    // English name for a track's language code: two or three letters (bibliographic or terminology
    // form, "deu" as "ger"), or a tag like "en-US". Empty for no code, "und" and unknown codes.
    static QString languageNameForCode(const QString &code);

    // The sidecar list of a media file, from its name ("Movie.mkv") and its path (a "file://" URL
    // string or an absolute path). "" when there are no sidecar files; nullopt when the folder
    // cannot be listed (gone, unplugged, unreadable): callers then keep what they recorded.
    static std::optional<QString> externalSubtitleString(const QString &fileName, const QString &filePath);
    // The same over a given directory listing (names, in listing order).
    static QString externalSubtitleStringFromListing(const QString &fileName, const QStringList &listing);
    // Names of the entries of the folder (URL string or path), hidden ones included, sorted;
    // the last listing is cached until the folder changes or the cache is reset. nullopt when the
    // folder cannot be listed (a failure is not cached).
    static std::optional<QStringList> filesInDirectory(const QString &directory);
    static void resetExternalSubtitleStringCache();

    // List format helpers.
    static QString embeddedPart(const QString &list);                // before the first "|", or all of it
    static std::optional<QString> externalPart(const QString &list); // after the first "|", if any
    // currentList with its sidecar part replaced: embedded part, "|", sidecars. An absent list stays
    // absent; unknown sidecars (nullopt: folder unreachable) leave currentList as it is.
    static std::optional<QString> replacingSidecarPart(const std::optional<QString> &currentList,
                                                       const std::optional<QString> &sidecars);

    QRVSubtitleCommon() = delete;
};
