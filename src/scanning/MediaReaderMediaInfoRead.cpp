/*
 * Reads one file through a MediaInfo session; with no open session and no error, the Answer keeps
 * its default status, NotRecognised.
 */
#include "scanning/MediaReaderProtocol.h"

#include "scanning/QRVMediaInfoWrapper.h"

namespace mediareader {

Answer readWithMediaInfo(const QString &fileUrlString)
{
    Answer answer;
    QRVMediaInfoSession session(fileUrlString);
    if (session.isOpen())
        answer.values = MediaTechnicalValues::read(session.wrapper());
    answer.error = session.wrapper().lastError();
    // An error outranks an open session, even when values were read.
    if (!answer.error.isEmpty())
        answer.status = Status::Failed;
    else if (session.isOpen())
        answer.status = Status::Read;
    return answer;
}

} // namespace mediareader
