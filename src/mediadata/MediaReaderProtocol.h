#pragma once

#include "mediadata/MediaTechnicalValues.h"
#include "mediadata/QRVAVAsset.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

// What the program and its media reader helper (cinetrove-mediareader) say to each other over a
// stream socket: frames of a 4-byte little-endian length and that many bytes. A helper that has
// started sends an empty frame first. The program then sends requests: one byte naming the
// reader, then a file's "file://" URL string (or path) in UTF-8; the helper answers one frame per
// request.
namespace mediareader {

inline constexpr char programName[] = "cinetrove-mediareader";

enum class Kind : quint8 {
    MediaInfo = 'M', // MediaInfoLib's technical data
    AV = 'A',        // libavformat's streams and the MP4 tag atoms (QRVAVAsset)
};

enum class Status : quint8 {
    NotRecognised = 0, // the reader did not recognise the file (or it is not a regular file)
    Read = 1,          // values (MediaInfo) or asset (AV) holds what was read
    Failed = 2,        // the reader threw or ran out of memory; error tells what. The helper ends
                       // after this answer.
    Unavailable = 3,   // the reader cannot be loaded in this helper (error tells why); the helper
                       // goes on with the other reader.
};

struct Answer {
    Status status = Status::NotRecognised;
    MediaTechnicalValues values;
    QRVAVAsset asset;
    QString error;
};

// The helper links no libavformat: its AV reads are done by a module it loads on the first AV
// request, from beside its own executable. The module exports avModuleEntry as an AVModuleEntry.
inline constexpr char avModuleName[] = "cinetrove-mediareader-av.so";
inline constexpr char avModuleEntry[] = "cinetrove_mediareader_read_av";
using AVModuleEntry = void (*)(const QString *fileUrlString, Answer *answer);

QByteArray encodeRequest(Kind kind, const QString &fileUrlString);
// False for a request that is not one (empty, unknown reader).
bool decodeRequest(const QByteArray &bytes, Kind *kind, QString *fileUrlString);

QByteArray encodeAnswer(Kind kind, const Answer &answer);
// False for an answer that is not one (truncated, unknown status, trailing bytes).
bool decodeAnswer(Kind kind, const QByteArray &bytes, Answer *answer);

enum class Receive { Frame, Closed, TimedOut };
// Sends one frame; false when the peer is gone (no SIGPIPE).
bool sendFrame(int fd, const QByteArray &payload);
// Receives one frame before the deadline. A frame longer than the limit counts as Closed: the peer
// is not speaking this protocol.
Receive receiveFrame(int fd, QByteArray *payload, QDeadlineTimer deadline = QDeadlineTimer::Forever);

} // namespace mediareader
