#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class QDataStream;

// One metadata item of an asset, shaped like the items the AV collect operation reads.
struct QRVMetadataItem {
    QString commonKey;  // "title", "software", "creationDate", "albumName", "artist", "description",
                        // "publisher" for common metadata; empty for format-specific items
    QString identifier; // iTunes items: "itsk/" + atom key ("itsk/tvsh", "itsk/©too"); common: "common/<key>"
    QString stringValue;
    std::optional<qint64> numberValue;
    QDateTime dateValue; // invalid when the value is no date

    bool operator==(const QRVMetadataItem &) const = default;
};

struct QRVAVTrack {
    enum class Type { Video, Audio, Subtitle, ClosedCaption, Other };

    Type type = Type::Other;
    int trackID = 0;          // the container's track id (MP4 'tkhd' id), else stream index + 1
    quint32 mediaSubType = 0; // FourCC, big-endian ('avc1' == 0x61766331); 0 when unknown
    QString codecName;        // libavcodec's short name ("h264", "aac", "mov_text")
    QString languageCode;     // as stored ("eng", "ger"); empty or "und" when unset
    double durationSeconds = 0;
    qint64 estimatedDataRate = 0; // bits per second, 0 when unknown

    // Video
    int width = 0;
    int height = 0;
    double nominalFrameRate = 0;
    int depth = 0;            // the sample description's depth (24 for ordinary colour video)
    int bitsPerComponent = 0; // of the decoded picture (8 for ordinary video)

    // Audio
    int channels = 0;
    QString channelLayoutName; // "Mono", "Stereo", "5.1", ...; empty when unknown
    int sampleRate = 0;
    int bitsPerChannel = 0; // 0 for compressed formats

    bool operator==(const QRVAVTrack &) const = default;
};

// What the AV collect operation needs of an MP4/M4V/MOV: tracks with their codec codes,
// durations, sizes, rates and languages, plus common and iTunes metadata. Read by QRVAVAssetReader
// (the mediaread library, in the media reader helper's module), and carried to the program over
// the helper's protocol.
class QRVAVAsset {
public:
    // The most iTunes items a read gives.
    static constexpr int maxITunesItems = 4096;

    // Why the read failed, where it failed.
    QString errorString() const { return m_error; }
    double durationSeconds() const { return m_duration; }
    const QList<QRVAVTrack> &tracks() const { return m_tracks; }
    QList<QRVAVTrack> tracksOfType(QRVAVTrack::Type type) const;
    const QList<QRVMetadataItem> &commonMetadata() const { return m_common; }
    const QList<QRVMetadataItem> &iTunesMetadata() const { return m_iTunes; }
    const QRVMetadataItem *commonItem(const QString &commonKey) const;
    const QRVMetadataItem *iTunesItem(const QString &identifier) const;

    // The codec name the collect operation stores for a FourCC; "Unknown" for codes it does not know.
    static QString nameForFourCC(quint32 code);
    // The video format name MediaInfoLib would give ("AVC", "HEVC", "MPEG-4 Visual", ...); empty
    // when unknown.
    static QString videoFormatForFourCC(quint32 code);
    static quint32 fourCC(const char (&text)[5]);
    static QString fourCCText(quint32 code);

    bool operator==(const QRVAVAsset &) const = default;

private:
    friend class QRVAVAssetReader;
    friend QDataStream &operator<<(QDataStream &out, const QRVAVAsset &asset);
    friend QDataStream &operator>>(QDataStream &in, QRVAVAsset &asset);

    QString m_error;
    double m_duration = 0;
    QList<QRVAVTrack> m_tracks;
    QList<QRVMetadataItem> m_common;
    QList<QRVMetadataItem> m_iTunes;
};

// What was read, so that it can cross from the media reader's process (the error is not sent).
QDataStream &operator<<(QDataStream &out, const QRVAVAsset &asset);
QDataStream &operator>>(QDataStream &in, QRVAVAsset &asset);
