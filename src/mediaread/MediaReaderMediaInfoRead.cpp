/*
 * Reads one file through a MediaInfo session and copies the wrapper's answers into plain values
 * that outlive it. readWithMediaInfo opens the session, calls technicalValues while the file is
 * open, and then derives the status from the wrapper's error text and from whether the session
 * opened.
 */
#include "mediaread/MediaRead.h"

#include "mediaread/QRVMediaInfoWrapper.h"

#include <algorithm>

namespace mediareader {

MediaTechnicalValues technicalValues(const QRVMediaInfoWrapper &w)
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
    // audioCount keeps the reported number while the rows stop at the cap: a file that reports
    // 2000 streams gets audioCount 2000 and 1024 rows. A count of zero or less gives no rows.
    const qint64 count = std::min(v.audioCount, MediaTechnicalValues::maxAudioStreams);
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

Answer readWithMediaInfo(const QString &fileUrlString)
{
    Answer answer;
    QRVMediaInfoSession session(fileUrlString);
    if (session.isOpen())
        answer.values = technicalValues(session.wrapper());
    // Asked for after the values, so that an error recorded while they were fetched counts too.
    answer.error = session.wrapper().lastError();
    // An error outranks an open session, so a Failed answer may still carry values. With neither
    // an error nor an open session the status stays NotRecognised.
    if (!answer.error.isEmpty())
        answer.status = Status::Failed;
    else if (session.isOpen())
        answer.status = Status::Read;
    return answer;
}

} // namespace mediareader
