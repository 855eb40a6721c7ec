#pragma once

#include <QList>
#include <QString>

class File;
struct QRVSubtitleLanguage;

// What one row of the inspector's file list shows, worked out from plain values so that the
// drawing and the tests share one rule.

// The File values a row reads (missing numbers read 0, missing strings "").
struct QRVMovieFileRowData {
    QString name;
    qint64 videoWidth = 0;
    qint64 videoHeight = 0;
    qint64 videoMultiViewCount = 0;
    QString videoMultiViewLayout;
    QString subtitleLanguageList; // File.generalText_Language_List: "embedded|external", " / "-joined
    QString mainAudioFormat;
    QString mainAudioFormatExtended;

    static QRVMovieFileRowData fromFile(const File *file);
};

// The subtitle preferences: language display names (null when unknown or unused).
struct QRVSubtitleSettings {
    QString primaryLanguage;
    QString secondaryLanguage;
    bool showOnlyPreferredLanguages = false;

    // From the user defaults subtitlesPrimaryLanguage, subtitlesUseSecondaryLanguage,
    // subtitlesSecondaryLanguage and subtitlesShowOnlyPreferredLanguages.
    static QRVSubtitleSettings fromUserDefaults();
};

struct QRVFileBadge {
    QString image;   // bundle image name ("hdTemplate", ...)
    QString toolTip; // "High definition video", ...
    int x = 0;       // position in the badge strip: 0, 20, 40, ...
};

struct QRVSubtitleFlag {
    QString countryID;    // flag image name
    QString languageName; // the table's display name
    bool embedded = true; // embedded flags are drawn grey, external ones in colour
    QString toolTip;      // "Embedded English subtitle"
    int x = 0;            // position in the flag strip: 0, 20, 40, ...
};

struct QRVMovieFileCellContent {
    static constexpr int maxFlagsAndBadges = 8;
    static constexpr int step = 20; // badges and flags are 16 px wide, 20 px apart

    QString iconExtension; // the file type whose icon the row shows ("m4v" shows as "mp4")
    QList<QRVFileBadge> badges;
    QList<QRVSubtitleFlag> flags;
    QString moreToolTip; // the languages that found no room; empty: no "more" icon
    int moreX = 0;

    // Badges for HD video (wider than 1900 or taller than 1000 pixels), 5.1 and 7.1 sound, HD
    // audio and 3D; then one flag per subtitle language and country in each of the embedded and
    // external passes, at most maxFlagsAndBadges (or `room`, when smaller) less the badges, the rest
    // listed in moreToolTip.
    static QRVMovieFileCellContent describe(const QRVMovieFileRowData &row,
                                            const QRVSubtitleSettings &settings,
                                            const QList<QRVSubtitleLanguage> &languages,
                                            int room = maxFlagsAndBadges);
    // How many badges and flags fit in a strip `width` pixels wide, keeping a place for the "more"
    // icon.
    static int roomForWidth(int width);
};
