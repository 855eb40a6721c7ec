/*
 * Works out which bytes of a zip archive each entry occupies, and tells whether entries share
 * some. read() starts at the end of the file: the end record, the zip64 end record if a field
 * demands it, then the central headers in order, each leading to its local header. Every record is
 * fetched by readAt() under an upper limit, so none can reach into the part that follows it.
 * overlap() needs just the finished list.
 */
#include "mainwindow/ZipLayout.h"

#include <QIODevice>

#include <algorithm>

namespace {

constexpr quint32 LocalHeaderSignature = 0x04034b50, CentralHeaderSignature = 0x02014b50,
                  EndSignature = 0x06054b50, Zip64EndSignature = 0x06064b50,
                  Zip64LocatorSignature = 0x07064b50;
constexpr qint64 LocalHeaderSize = 30, CentralHeaderSize = 46, EndSize = 22, Zip64EndSize = 56,
                 Zip64LocatorSize = 20, MaxCommentSize = 0xFFFF;
constexpr quint16 Zip64ExtraId = 0x0001;

// Little-endian fields of a record already read; `at` + size lies inside `bytes` (the caller checks).
quint64 field(const QByteArray &bytes, qint64 at, int size)
{
    quint64 v = 0;
    // Goes from the highest byte down: 50 4B gives 0x4B, then 0x4B50. The quint8 cast keeps a byte
    // above 0x7F from being sign-extended.
    for (int i = size - 1; i >= 0; --i)
        v = (v << 8) | quint8(bytes.at(at + i));
    return v;
}

// Exactly `size` bytes at `offset`, which must lie within [0, limit).
bool readAt(QIODevice *device, qint64 offset, qint64 size, qint64 limit, QByteArray *out)
{
    // Compares size with limit - offset instead of adding, so large values cannot overflow. With
    // limit 100, offset 90 and size 20, 20 > 10 refuses the read.
    if (offset < 0 || size < 0 || offset > limit || size > limit - offset || !device->seek(offset))
        return false;
    *out = device->read(size);
    return out->size() == size;
}

// Where the end-of-central-directory record starts in `tail` (the file's last bytes): the one
// record whose comment runs to the end of the file. -1 when there is none, or more than one.
qint64 findEnd(const QByteArray &tail)
{
    qint64 found = -1;
    // A match needs the signature and a comment length that ends exactly at the file's end: in a
    // 32-byte tail, a record at 0 must have a 10-byte comment, as 0 + 22 + 10 = 32.
    for (qint64 at = tail.size() - EndSize; at >= 0; --at) {
        if (field(tail, at, 4) != EndSignature ||
            at + EndSize + qint64(field(tail, at + 20, 2)) != tail.size())
            continue;
        // Comment bytes can pass for an end record themselves; choosing between two could lead to
        // a different directory than another zip reader sees.
        if (found >= 0)
            return -1;
        found = at;
    }
    return found;
}

struct Directory {
    qint64 offset = 0, size = 0, count = 0;
    qint64 limit = 0; // where the records after the directory begin
};

bool readDirectoryPlace(QIODevice *device, qint64 fileSize, Directory *dir, QString *problem)
{
    const auto damaged = [&](const QString &why) {
        *problem = QStringLiteral("its directory is damaged (%1)").arg(why);
        return false;
    };
    QByteArray tail;
    const qint64 tailSize = std::min(fileSize, EndSize + MaxCommentSize);
    if (fileSize < EndSize || !readAt(device, fileSize - tailSize, tailSize, fileSize, &tail))
        return damaged(QStringLiteral("its end record cannot be read"));
    const qint64 endAt = findEnd(tail);
    if (endAt < 0)
        return damaged(QStringLiteral("it has no single end record"));
    const qint64 end = fileSize - tailSize + endAt;
    dir->count = qint64(field(tail, endAt + 10, 2));
    dir->size = qint64(field(tail, endAt + 12, 4));
    dir->offset = qint64(field(tail, endAt + 16, 4));
    dir->limit = end;
    if (field(tail, endAt + 4, 2) != 0 || field(tail, endAt + 6, 2) != 0)
        return damaged(QStringLiteral("it spans several disks"));
    // A field with all bits set says that its real value is in the zip64 record. One such field is
    // enough to take all three values from there.
    if (dir->count != 0xFFFF && dir->size != 0xFFFFFFFF && dir->offset != 0xFFFFFFFF)
        return true;
    // The zip64 end record, found through its locator just before the end record.
    QByteArray locator, record;
    if (!readAt(device, end - Zip64LocatorSize, Zip64LocatorSize, end, &locator) ||
        field(locator, 0, 4) != Zip64LocatorSignature)
        return damaged(QStringLiteral("its zip64 end record is missing"));
    const quint64 recordAt = field(locator, 8, 8);
    const qint64 recordLimit = end - Zip64LocatorSize;
    // Compared while still unsigned: a value beyond the range of qint64 would turn negative in the
    // cast.
    if (recordAt > quint64(recordLimit) ||
        !readAt(device, qint64(recordAt), Zip64EndSize, recordLimit, &record) ||
        field(record, 0, 4) != Zip64EndSignature)
        return damaged(QStringLiteral("its zip64 end record cannot be read"));
    const quint64 count = field(record, 32, 8), size = field(record, 40, 8), offset = field(record, 48, 8);
    if (count > quint64(fileSize) || size > quint64(fileSize) || offset > quint64(fileSize))
        return damaged(QStringLiteral("its zip64 end record names places past the end"));
    dir->count = qint64(count);
    dir->size = qint64(size);
    dir->offset = qint64(offset);
    // The zip64 end record now lies between the directory and the end record, so the directory has
    // to stop earlier.
    dir->limit = qint64(recordAt);
    return true;
}

// The zip64 values of a central header that its 32-bit fields leave to its extra field, in their
// order: the uncompressed size, the compressed size, the local header's offset.
bool readZip64Extra(const QByteArray &extra, quint64 *compressed, quint64 *offset, bool wantUncompressed)
{
    // Noted before the loop, because next() overwrites the values tested here.
    const bool wantCompressed = *compressed == 0xFFFFFFFF, wantOffset = *offset == 0xFFFFFFFF;
    for (qint64 at = 0; at + 4 <= extra.size();) {
        const quint16 id = quint16(field(extra, at, 2));
        const qint64 size = qint64(field(extra, at + 2, 2));
        if (size > extra.size() - at - 4)
            return false;
        if (id == Zip64ExtraId) {
            qint64 p = at + 4;
            const qint64 stop = at + 4 + size;
            const auto next = [&](quint64 *value) {
                if (p + 8 > stop)
                    return false;
                *value = field(extra, p, 8);
                p += 8;
                return true;
            };
            // A value is present only if its 32-bit field was all ones, so its position depends on
            // those before it. When the uncompressed size and the offset are wanted, the first 8
            // bytes are skipped and the next 8 are the offset.
            quint64 skipped = 0;
            return (!wantUncompressed || next(&skipped)) && (!wantCompressed || next(compressed)) &&
                   (!wantOffset || next(offset));
        }
        at += 4 + size;
    }
    return !wantCompressed && !wantOffset;
}

} // namespace

namespace ZipLayout {

bool read(QIODevice *device, qint64 maxEntries, QList<Entry> *entries, QString *problem)
{
    const auto damaged = [&](const QString &why) {
        *problem = QStringLiteral("its directory is damaged (%1)").arg(why);
        return false;
    };
    const qint64 fileSize = device->size();
    Directory dir;
    if (!readDirectoryPlace(device, fileSize, &dir, problem))
        return false;
    // Checked before reserve(), so the count recorded in the file cannot demand more room than
    // maxEntries allows.
    if (dir.count > maxEntries) {
        *problem = QStringLiteral("it holds more than %1 entries").arg(maxEntries);
        return false;
    }
    if (dir.offset > dir.limit || dir.size > dir.limit - dir.offset)
        return damaged(QStringLiteral("it runs past its end record"));
    const qint64 directoryEnd = dir.offset + dir.size;
    // From here on a failure leaves the entries read so far in the list, so its content counts
    // only when the result is true.
    entries->clear();
    entries->reserve(dir.count);
    qint64 at = dir.offset;
    for (qint64 i = 0; i < dir.count; ++i) {
        QByteArray header, variable, local;
        if (!readAt(device, at, CentralHeaderSize, directoryEnd, &header) ||
            field(header, 0, 4) != CentralHeaderSignature)
            return damaged(QStringLiteral("its header %1 cannot be read").arg(i + 1));
        const qint64 nameSize = qint64(field(header, 28, 2)), extraSize = qint64(field(header, 30, 2)),
                     commentSize = qint64(field(header, 32, 2));
        if (!readAt(device, at + CentralHeaderSize, nameSize + extraSize, directoryEnd, &variable))
            return damaged(QStringLiteral("the name of its entry %1 cannot be read").arg(i + 1));
        quint64 compressed = field(header, 20, 4), offset = field(header, 42, 4);
        if (!readZip64Extra(variable.mid(nameSize), &compressed, &offset, field(header, 24, 4) == 0xFFFFFFFF))
            return damaged(QStringLiteral("the zip64 sizes of its entry %1 are missing").arg(i + 1));
        // The entry's local header and data lie before the directory.
        if (offset > quint64(dir.offset) ||
            !readAt(device, qint64(offset), LocalHeaderSize, dir.offset, &local) ||
            field(local, 0, 4) != LocalHeaderSignature)
            return damaged(QStringLiteral("the local header of its entry %1 cannot be read").arg(i + 1));
        // The lengths come from the local header, whose extra field can differ from the central
        // one. Offset 100, a 5-byte name, no extra field and 50 stored bytes give data from 135 up
        // to 185.
        const qint64 dataBegin =
            qint64(offset) + LocalHeaderSize + qint64(field(local, 26, 2)) + qint64(field(local, 28, 2));
        // The first test keeps the difference from going negative, which as quint64 would let
        // almost any size pass.
        if (dataBegin > dir.offset || compressed > quint64(dir.offset - dataBegin))
            return damaged(QStringLiteral("the data of its entry %1 run into the directory").arg(i + 1));
        entries->append({variable.left(nameSize), qint64(offset), dataBegin + qint64(compressed)});
        at += CentralHeaderSize + nameSize + extraSize + commentSize;
    }
    return true;
}

QString overlap(QList<Entry> entries)
{
    std::sort(entries.begin(), entries.end(),
              [](const Entry &a, const Entry &b) { return a.begin < b.begin; });
    // Comparing neighbours suffices: if a later entry starts before this one ends, the next in
    // order does so too. 0 to 50 and 50 to 80 are apart; 0 to 50 and 40 to 80 overlap, as 40 < 50.
    for (qsizetype i = 1; i < entries.size(); ++i)
        if (entries[i].begin < entries[i - 1].end)
            return QStringLiteral("its entries share their data");
    return QString();
}

} // namespace ZipLayout
