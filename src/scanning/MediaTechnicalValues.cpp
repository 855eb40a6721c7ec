/*
 * Copies a file's technical data out of the MediaInfo wrapper into plain values and carries them
 * through a QDataStream. The stream holds no field names, so each << and its >> must list the same
 * fields in the same order; a field added to one side only shifts all that follow. The operators
 * for MediaTechnicalValues call those for MediaAudioValues once per audio stream. maxAudioStreams
 * bounds the audio list both when a file is read and when a stream is decoded.
 */
#include "scanning/MediaTechnicalValues.h"

#include "scanning/QRVMediaInfoWrapper.h"

#include <QDataStream>

#include <algorithm>

MediaTechnicalValues MediaTechnicalValues::read(const QRVMediaInfoWrapper &w)
{
    MediaTechnicalValues v;
    v.audioCount = w.generalAudioCount();
    v.duration = w.generalDuration();
    v.encodedDate = w.generalEncoded_Date();
    v.encodedLibrary = w.generalEncoded_Library();
    v.encodedBy = w.generalEncodedBy();
    v.format = w.generalFormat();
    v.formatVersion = w.generalFormat_Version();
    v.overallBitRate = w.generalOverallBitRate__String();
    v.overallBitRateMode = w.generalOverallBitRate_Mode();
    v.streamSize = w.generalStreamSize();
    v.textLanguages = w.generalText_Language_List();
    v.videoFormats = w.generalVideo_Format_List();
    v.videoBitDepth = w.videoBitDepth__String();
    v.videoBitRate = w.videoBitRate__String();
    v.videoAspectRatio = w.videoDisplayAspectRatio__String();
    v.videoFormat = w.videoFormat();
    v.videoFrameRate = w.videoFrameRate__String();
    v.videoHeight = w.videoHeight();
    v.videoLanguage = w.videoLanguage();
    v.videoStreamSize = w.videoStreamSize();
    v.videoWidth = w.videoWidth();
    v.videoMultiViewCount = w.videoMultiView_Count();
    v.videoMultiViewLayout = w.videoMultiView_Layout();
    v.encodedApplication = w.generalEncoded_Application();
    // audioCount keeps the number the wrapper reports while the list stops at the cap, so it can
    // be larger than audios.size(). A count of zero or less skips the loop.
    const qint64 count = std::min(v.audioCount, maxAudioStreams);
    for (int i = 0; i < count; ++i) {
        MediaAudioValues a;
        a.bitDepth = w.audioBitDepth__String(i);
        a.bitRateMode = w.audioBitRate_Mode(i);
        a.bitRate = w.audioBitRate__String(i);
        a.channels = w.audioChannels__String(i);
        a.codec = w.audioCodec(i);
        a.format = w.audioFormat(i);
        a.formatProfile = w.audioFormat_Profile(i);
        a.id = w.audioID(i);
        a.language = w.audioLanguage__String(i);
        a.samplingRate = w.audioSamplingRate__String(i);
        v.audios.append(a);
    }
    return v;
}

QDataStream &operator<<(QDataStream &out, const MediaAudioValues &v)
{
    return out << v.bitDepth << v.bitRateMode << v.bitRate << v.channels << v.codec << v.format
               << v.formatProfile << v.id << v.language << v.samplingRate;
}

QDataStream &operator>>(QDataStream &in, MediaAudioValues &v)
{
    return in >> v.bitDepth >> v.bitRateMode >> v.bitRate >> v.channels >> v.codec >> v.format >>
           v.formatProfile >> v.id >> v.language >> v.samplingRate;
}

QDataStream &operator<<(QDataStream &out, const MediaTechnicalValues &v)
{
    // This order differs from the one in read(), which does no harm: only the matching >> has to
    // agree with it.
    out << v.audioCount << v.duration << v.streamSize << v.encodedDate << v.encodedLibrary << v.encodedBy
        << v.encodedApplication << v.format << v.formatVersion << v.overallBitRate << v.overallBitRateMode
        << v.textLanguages << v.videoFormats << v.videoBitDepth << v.videoBitRate << v.videoAspectRatio
        << v.videoFormat << v.videoFrameRate << v.videoLanguage << v.videoMultiViewLayout << v.videoHeight
        << v.videoWidth << v.videoStreamSize << v.videoMultiViewCount;
    // The list's own length goes out, not audioCount, which may pass the cap.
    out << quint32(v.audios.size());
    for (const MediaAudioValues &a : v.audios)
        out << a;
    return out;
}

QDataStream &operator>>(QDataStream &in, MediaTechnicalValues &v)
{
    in >> v.audioCount >> v.duration >> v.streamSize >> v.encodedDate >> v.encodedLibrary >> v.encodedBy >>
        v.encodedApplication >> v.format >> v.formatVersion >> v.overallBitRate >> v.overallBitRateMode >>
        v.textLanguages >> v.videoFormats >> v.videoBitDepth >> v.videoBitRate >> v.videoAspectRatio >>
        v.videoFormat >> v.videoFrameRate >> v.videoLanguage >> v.videoMultiViewLayout >> v.videoHeight >>
        v.videoWidth >> v.videoStreamSize >> v.videoMultiViewCount;
    // A count beyond the cap is a corrupt answer, not a reason to allocate.
    quint32 count = 0;
    in >> count;
    // The fields above are overwritten, but append() would add to audios left from an earlier use.
    v.audios.clear();
    // The status test ends the loop at the first failed read: if 10 audios are announced and the
    // data ends after 2, the broken third is still appended and the loop stops. Callers must check
    // the status before they use the values.
    for (quint32 i = 0;
         i < count && i < quint32(MediaTechnicalValues::maxAudioStreams) && in.status() == QDataStream::Ok;
         ++i) {
        MediaAudioValues a;
        in >> a;
        v.audios.append(a);
    }
    if (count > quint32(MediaTechnicalValues::maxAudioStreams))
        in.setStatus(QDataStream::ReadCorruptData);
    return in;
}
