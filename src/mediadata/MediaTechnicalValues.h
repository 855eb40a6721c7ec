#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

class QDataStream;

// What the scan stores of one media file: the wrapper's answers for the whole file and for each
// audio stream, as plain values that can cross threads and processes.
struct MediaAudioValues {
    QString bitDepth, bitRateMode, bitRate, channels, codec, format, formatProfile;
    qint64 id = 0;
    QString language, samplingRate;

    bool operator==(const MediaAudioValues &) const = default;
};

struct MediaTechnicalValues {
    // A corrupt file cannot make us insert an unbounded number of rows.
    static constexpr qint64 maxAudioStreams = 1024;

    qint64 audioCount = 0, duration = 0, streamSize = 0;
    QDateTime encodedDate;
    QString encodedLibrary, encodedBy, encodedApplication, format, formatVersion, overallBitRate,
        overallBitRateMode, textLanguages, videoFormats;
    QString videoBitDepth, videoBitRate, videoAspectRatio, videoFormat, videoFrameRate, videoLanguage,
        videoMultiViewLayout;
    qint64 videoHeight = 0, videoWidth = 0, videoStreamSize = 0, videoMultiViewCount = 0;
    QList<MediaAudioValues> audios; // at most maxAudioStreams

    bool operator==(const MediaTechnicalValues &) const = default;
};

QDataStream &operator<<(QDataStream &out, const MediaAudioValues &v);
QDataStream &operator>>(QDataStream &in, MediaAudioValues &v);
QDataStream &operator<<(QDataStream &out, const MediaTechnicalValues &v);
QDataStream &operator>>(QDataStream &in, MediaTechnicalValues &v);
