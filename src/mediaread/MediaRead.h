#pragma once

#include "mediadata/MediaReaderProtocol.h"

class QRVMediaInfoWrapper;

// The reads behind the media reader helper's answers, in the calling process, exceptions caught:
// MediaInfoLib's (the helper) and libavformat's (the helper's module).
namespace mediareader {

Answer readWithMediaInfo(const QString &fileUrlString);
Answer readWithAV(const QString &fileUrlString);
inline Answer readFile(Kind kind, const QString &fileUrlString)
{
    return kind == Kind::AV ? readWithAV(fileUrlString) : readWithMediaInfo(fileUrlString);
}

// The values of the file the wrapper has open (the calling thread's session).
MediaTechnicalValues technicalValues(const QRVMediaInfoWrapper &wrapper);

} // namespace mediareader
