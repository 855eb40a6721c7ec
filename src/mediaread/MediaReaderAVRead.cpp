/*
 * Reads one file through QRVAVAssetReader and turns the outcome, standard exceptions included,
 * into an Answer.
 */
#include "mediaread/MediaRead.h"

#include "mediaread/QRVAVAssetReader.h"

#include <QUrl>

#include <exception>
#include <new>

namespace mediareader {

Answer readWithAV(const QString &fileUrlString)
{
    Answer answer;
    const QUrl url(fileUrlString);
    // A string that is no file URL is taken as a path as it stands.
    const QString path = url.isLocalFile() ? url.toLocalFile() : fileUrlString;
    try {
        if (QRVAVAssetReader::load(path, &answer.asset))
            answer.status = Status::Read;
        else
            answer.error = answer.asset.errorString();
    } catch (const std::bad_alloc &) {
        // A whole new Answer drops whatever the interrupted read had put in the asset.
        answer = Answer{Status::Failed, {}, {}, QStringLiteral("out of memory")};
    } catch (const std::exception &e) {
        answer = Answer{Status::Failed, {}, {}, QString::fromLocal8Bit(e.what())};
    }
    return answer;
}

} // namespace mediareader
