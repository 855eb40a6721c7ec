/*
 * Writes and reads the technical values of a media file as a QDataStream, so that they can pass
 * between processes. The stream carries no field names, so each >> must take the fields in the
 * order of its <<, with the same types. The audio rows go last, behind their count. Failures show
 * in the stream's status, which the caller has to check before using the values.
 */
#include "mediadata/MediaTechnicalValues.h"

#include <QDataStream>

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
    out << v.audioCount << v.duration << v.streamSize << v.encodedDate << v.encodedLibrary << v.encodedBy
        << v.encodedApplication << v.format << v.formatVersion << v.overallBitRate << v.overallBitRateMode
        << v.textLanguages << v.videoFormats << v.videoBitDepth << v.videoBitRate << v.videoAspectRatio
        << v.videoFormat << v.videoFrameRate << v.videoLanguage << v.videoMultiViewLayout << v.videoHeight
        << v.videoWidth << v.videoStreamSize << v.videoMultiViewCount;
    // A fixed 32-bit width, because the reader takes back a quint32 whatever the size of
    // qsizetype.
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
    v.audios.clear();
    // Data that ends early stops the loop after the row it broke in: with a count of 3 and data
    // for one and a half rows, two rows are appended and the status is no longer Ok.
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
