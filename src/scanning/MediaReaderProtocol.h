#pragma once

#include "scanning/MediaTechnicalValues.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

// What the program and its media reader helper (cinetrove-mediareader) say to each other over a
// stream socket: frames of a 4-byte little-endian length and that many bytes. The program sends a
// file's "file://" URL string (or path) in UTF-8; the helper answers one frame per request.
namespace mediareader {

inline constexpr char programName[] = "cinetrove-mediareader";

enum class Status : quint8 {
    NotRecognised = 0, // MediaInfoLib did not recognise the file (or it is not a regular file)
    Read = 1,          // values holds the file's technical data
    Failed = 2,        // MediaInfoLib threw; error tells what. The helper ends after this answer.
};

struct Answer {
    Status status = Status::NotRecognised;
    MediaTechnicalValues values;
    QString error;
};

// One read through the shared wrapper in the calling process, exceptions caught.
Answer readFile(const QString &fileUrlString);

QByteArray encodeAnswer(const Answer &answer);
// False for an answer that is not one (truncated, unknown status, trailing bytes).
bool decodeAnswer(const QByteArray &bytes, Answer *answer);

enum class Receive { Frame, Closed, TimedOut };
// Sends one frame; false when the peer is gone (no SIGPIPE).
bool sendFrame(int fd, const QByteArray &payload);
// Receives one frame before the deadline. A frame longer than the limit counts as Closed: the peer
// is not speaking this protocol.
Receive receiveFrame(int fd, QByteArray *payload, QDeadlineTimer deadline = QDeadlineTimer::Forever);

} // namespace mediareader
