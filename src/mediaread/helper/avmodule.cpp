// cinetrove-mediareader-av.so: the media reader helper's libavformat reads (QRVAVAsset and the MP4
// tag reader), loaded by the helper on its first AV request so that a helper that reads only with
// MediaInfoLib never maps libavformat.

#include "mediaread/MediaRead.h"

#include <type_traits>

extern "C" Q_DECL_EXPORT void cinetrove_mediareader_read_av(const QString *fileUrlString,
                                                            mediareader::Answer *answer)
{
    *answer = mediareader::readWithAV(*fileUrlString);
}

static_assert(std::is_same_v<decltype(&cinetrove_mediareader_read_av), mediareader::AVModuleEntry>);
