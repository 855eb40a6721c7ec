/*
 * Turns media reader requests and answers into bytes and back, and moves such payloads over a file
 * descriptor as frames with a 4-byte length in front. The encoding and the transport do not know
 * each other: callers pass the encoded bytes to sendFrame() and decode what receiveFrame()
 * delivers. An answer does not record its Kind, so it must be decoded with the kind it was encoded
 * for.
 */
#include "mediadata/MediaReaderProtocol.h"

#include <QDataStream>
#include <QIODevice>

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mediareader {

namespace {

constexpr quint32 maxFrameSize = 16u << 20;
// Fixed, so that both ends agree on the layout even if their Qt versions differ.
constexpr QDataStream::Version streamVersion = QDataStream::Qt_6_4;

// Reads exactly size bytes; false on end of stream, error or the deadline.
bool receiveAll(int fd, char *data, size_t size, QDeadlineTimer deadline, bool *timedOut)
{
    while (size > 0) {
        pollfd p{fd, POLLIN, 0};
        // Worked out anew in each round, so one deadline spans all partial reads and
        // interruptions.
        const qint64 remaining = deadline.remainingTime();
        // An unlimited deadline gives -1, which poll() takes as no time limit; the cap keeps other
        // values within an int. An expired one gives 0, so data already waiting are still read.
        const int ready = ::poll(&p, 1, remaining < 0 ? -1 : int(qMin<qint64>(remaining, 1 << 30)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            *timedOut = true;
            return false;
        }
        if (ready < 0)
            return false;
        const ssize_t n = ::read(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

} // namespace

QByteArray encodeRequest(Kind kind, const QString &fileUrlString)
{
    return char(kind) + fileUrlString.toUtf8();
}

bool decodeRequest(const QByteArray &bytes, Kind *kind, QString *fileUrlString)
{
    // Both outputs stay untouched when the kind byte is missing or unknown.
    if (bytes.isEmpty() || (bytes[0] != char(Kind::MediaInfo) && bytes[0] != char(Kind::AV)))
        return false;
    *kind = Kind(bytes[0]);
    *fileUrlString = QString::fromUtf8(bytes.mid(1));
    return true;
}

QByteArray encodeAnswer(Kind kind, const Answer &answer)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(streamVersion);
    out << quint8(answer.status);
    // At most one field follows the status byte. NotRecognised carries an error text for Kind::AV
    // and nothing otherwise; decodeAnswer() must branch the same way.
    if (answer.status == Status::Read && kind == Kind::AV)
        out << answer.asset;
    else if (answer.status == Status::Read)
        out << answer.values;
    else if (answer.status == Status::Failed || answer.status == Status::Unavailable || kind == Kind::AV)
        out << answer.error;
    return bytes;
}

bool decodeAnswer(Kind kind, const QByteArray &bytes, Answer *answer)
{
    QDataStream in(bytes);
    in.setVersion(streamVersion);
    quint8 status = 0;
    in >> status;
    *answer = Answer();
    switch (Status(status)) {
    case Status::NotRecognised:
        if (kind == Kind::AV)
            in >> answer->error;
        break;
    case Status::Read:
        if (kind == Kind::AV)
            in >> answer->asset;
        else
            in >> answer->values;
        break;
    case Status::Failed:
    case Status::Unavailable:
        in >> answer->error;
        break;
    default:
        return false;
    }
    answer->status = Status(status);
    // Refuses both truncated and surplus bytes. *answer has been overwritten by then, so it counts
    // only when the result is true.
    return in.status() == QDataStream::Ok && in.atEnd();
}

bool sendFrame(int fd, const QByteArray &payload)
{
    const quint32 size = quint32(payload.size());
    // Low byte first, whatever the machine's own order: 300 bytes give 2C 01 00 00.
    const char header[4] = {char(size & 0xff), char((size >> 8) & 0xff), char((size >> 16) & 0xff),
                            char((size >> 24) & 0xff)};
    const QByteArray frame = QByteArray(header, 4) + payload;
    const char *data = frame.constData();
    size_t left = size_t(frame.size());
    while (left > 0) {
        // MSG_NOSIGNAL makes a closed peer an error return here instead of a SIGPIPE that could
        // end the process.
        ssize_t n = ::send(fd, data, left, MSG_NOSIGNAL);
        if (n < 0 && errno == ENOTSOCK) // a pipe, when run by hand
            n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        left -= size_t(n);
    }
    return true;
}

Receive receiveFrame(int fd, QByteArray *payload, QDeadlineTimer deadline)
{
    bool timedOut = false;
    unsigned char header[4];
    if (!receiveAll(fd, reinterpret_cast<char *>(header), 4, deadline, &timedOut))
        return timedOut ? Receive::TimedOut : Receive::Closed;
    const quint32 size =
        quint32(header[0]) | quint32(header[1]) << 8 | quint32(header[2]) << 16 | quint32(header[3]) << 24;
    // Checked before the resize, so a bad length cannot cause a huge allocation. The payload stays
    // unread, so the stream is out of step and counts as closed.
    if (size > maxFrameSize)
        return Receive::Closed;
    payload->resize(qsizetype(size));
    if (!receiveAll(fd, payload->data(), size, deadline, &timedOut))
        return timedOut ? Receive::TimedOut : Receive::Closed;
    return Receive::Frame;
}

} // namespace mediareader
