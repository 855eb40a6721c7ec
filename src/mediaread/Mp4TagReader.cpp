/*
 * Collects the iTunes-style tags of an MP4 or QuickTime file by walking its nested boxes. Both
 * read calls reset the reader and pass a device to readFrom, which checks the first box and starts
 * walk at the top level. walk descends from moov, directly or through udta, into meta and ilst;
 * readList then takes each child of ilst as one tag and readItem extracts its value. Every box is
 * located by readBox, which seeks for itself, so the callers need not restore the device position.
 * Values stay raw bytes with a type code until a Mp4TagItem accessor converts them.
 */
#include "mediaread/Mp4TagReader.h"

#include "mediadata/LoggedName.h"
#include "mediadata/MediaFileChecks.h"

#include <QBuffer>
#include <QFile>
#include <QStringDecoder>
#include <QTimeZone>

namespace {

quint32 be32(const char *p)
{
    return (quint32(quint8(p[0])) << 24) | (quint32(quint8(p[1])) << 16) | (quint32(quint8(p[2])) << 8) |
           quint32(quint8(p[3]));
}

// Offsets are absolute in the device, and end is one past the last byte.
struct Box {
    QByteArray type;
    qint64 start = 0;
    qint64 content = 0; // first byte after the header
    qint64 end = 0;
};

// Reads the header of the box at pos, which must lie entirely inside [pos, limit).
bool readBox(QIODevice &device, qint64 pos, qint64 limit, Box &box, QString &error)
{
    if (limit - pos < 8) {
        error = QStringLiteral("truncated box header at offset %1").arg(pos);
        return false;
    }
    if (!device.seek(pos)) {
        error = QStringLiteral("cannot seek to offset %1").arg(pos);
        return false;
    }
    char header[16];
    if (device.read(header, 8) != 8) {
        error = QStringLiteral("cannot read box header at offset %1").arg(pos);
        return false;
    }
    quint64 size = be32(header);
    qint64 headerSize = 8;
    // Size 1 means that the real size follows as 64 bits, which makes the header 16 bytes long.
    if (size == 1) {
        if (limit - pos < 16 || device.read(header + 8, 8) != 8) {
            error = QStringLiteral("truncated large box header at offset %1").arg(pos);
            return false;
        }
        size = (quint64(be32(header + 8)) << 32) | be32(header + 12);
        headerSize = 16;
    } else if (size == 0) {
        size = quint64(limit - pos); // extends to the end of its parent
    }
    // Catches sizes 2 to 7, and large sizes below 16. This keeps end above start, so the loops
    // that continue at box.end make progress.
    if (size < quint64(headerSize)) {
        error = QStringLiteral("box size %1 smaller than its header at offset %2").arg(size).arg(pos);
        return false;
    }
    // Keeps a child inside its parent and makes the later cast to qint64 fit. With pos 100 and
    // limit 200, a size of 150 is refused as 50 bytes too many.
    if (size > quint64(limit - pos)) {
        // The type can be any four bytes, so percent-encoding keeps the message printable.
        error = QStringLiteral("box '%1' at offset %2 claims %3 bytes beyond its parent")
                    .arg(QString::fromLatin1(QByteArray(header + 4, 4).toPercentEncoding()),
                         QString::number(pos), QString::number(size - quint64(limit - pos)));
        return false;
    }
    box.type = QByteArray(header + 4, 4);
    box.start = pos;
    box.content = pos + headerSize;
    box.end = pos + qint64(size);
    return true;
}

bool plausibleType(const QByteArray &type)
{
    for (char c : type) {
        const quint8 u = quint8(c);
        if (u != 0xA9 && (u < 0x20 || u > 0x7E))
            return false;
    }
    return true;
}

} // namespace

QString Mp4TagItem::stringValue() const
{
    switch (dataType) {
    case 1: // UTF-8
        return QString::fromUtf8(data);
    case 2: { // UTF-16 big-endian
        auto decode = QStringDecoder(QStringDecoder::Utf16BE);
        return decode(data);
    }
    // Integers become decimal text; one with an unusable length gives an empty string.
    case 21:
    case 22:
        if (const auto n = numberValue())
            return QString::number(*n);
        return QString();
    default:
        return QString();
    }
}

std::optional<qint64> Mp4TagItem::numberValue() const
{
    // Types 21 and 22 are big-endian integers of 1 to 8 bytes. Type 0 names no format, so it is
    // read as a number up to 4 bytes only.
    if (dataType == 21 || dataType == 22 || dataType == 0) {
        const qsizetype n = data.size();
        if (n < 1 || n > 8 || (dataType == 0 && n > 4))
            return std::nullopt;
        quint64 v = 0;
        for (char c : data)
            v = (v << 8) | quint8(c);
        // For type 21 the single byte 0xFF becomes -1, while type 22 gives 255. At 8 bytes there
        // is nothing to extend, and a shift by 64 would be undefined.
        if (dataType == 21 && n < 8 && (quint8(data.at(0)) & 0x80))
            v |= ~quint64(0) << (8 * n); // sign-extend
        return qint64(v);
    }
    if (dataType == 1) {
        bool ok = false;
        const qint64 v = QString::fromUtf8(data).trimmed().toLongLong(&ok);
        if (ok)
            return v;
    }
    return std::nullopt;
}

QDateTime Mp4TagItem::dateValue() const
{
    const QString text = stringValue().trimmed();
    // Shorter text, such as a bare year, is no date, and integers do not count as dates however
    // many digits they have.
    if (text.size() < 10 || dataType == 21 || dataType == 22)
        return QDateTime();
    // A date alone becomes midnight UTC.
    if (text.size() == 10) {
        const QDate d = QDate::fromString(text, Qt::ISODate);
        return d.isValid() ? QDateTime(d, QTime(0, 0), QTimeZone::utc()) : QDateTime();
    }
    QString iso = text;
    if (iso.at(10) == QLatin1Char(' '))
        iso[10] = QLatin1Char('T');
    QDateTime dt = QDateTime::fromString(iso, Qt::ISODateWithMs);
    // Text without an offset parses as local time. setTimeZone keeps the clock reading and changes
    // the zone, so 07:00 becomes 07:00 UTC on a machine in any zone.
    if (dt.isValid() && dt.timeSpec() == Qt::LocalTime)
        dt.setTimeZone(QTimeZone::utc()); // tags without a zone are written in UTC
    return dt;
}

// Drops the results of an earlier read first, so pointers from item() do not survive a new read.
// False leaves the reason in m_error.
bool Mp4TagReader::read(const QString &path)
{
    m_items.clear();
    m_error.clear();
    m_sawMovie = false;
    if (!isRegularMediaFile(path)) {
        m_error = QStringLiteral("%1 is not a regular file").arg(loggedname::escaped(path));
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("cannot open %1: %2").arg(loggedname::escaped(path), file.errorString());
        return false;
    }
    return readFrom(file);
}

bool Mp4TagReader::readData(const QByteArray &bytes)
{
    m_items.clear();
    m_error.clear();
    m_sawMovie = false;
    // QBuffer wants a pointer to a non-const array.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return readFrom(buffer);
}

// Finds the first item with the key; null when there is none. Freeform tags are stored under the
// long key that readItem builds.
const Mp4TagItem *Mp4TagReader::item(const QString &key) const
{
    for (const Mp4TagItem &i : m_items)
        if (i.key == key)
            return &i;
    return nullptr;
}

bool Mp4TagReader::readFrom(QIODevice &device)
{
    const qint64 size = device.size();
    if (size <= 0) {
        m_error = QStringLiteral("the file is empty");
        return false;
    }
    Box first;
    // Both callers cleared m_error, so if it is still empty here, the header was readable and its
    // type was not plausible.
    if (!readBox(device, 0, size, first, m_error) || !plausibleType(first.type)) {
        m_error = QStringLiteral("not an MP4 or QuickTime file (%1)")
                      .arg(m_error.isEmpty() ? QStringLiteral("unknown first box") : m_error);
        return false;
    }
    if (!walk(device, 0, size, 0, QByteArray())) {
        // A failed read offers no partial tags.
        m_items.clear();
        return false;
    }
    return true;
}

// The empty parent marks the top level, and the parent's type decides which children are entered;
// other boxes are stepped over unread. The longest path, moov, udta, meta, ilst and item, reaches
// depth 5, so a smaller maxDepth would refuse ordinary files.
bool Mp4TagReader::walk(QIODevice &device, qint64 begin, qint64 end, int depth, const QByteArray &parent)
{
    if (depth > maxDepth) {
        m_error = QStringLiteral("boxes nested deeper than %1").arg(maxDepth);
        return false;
    }
    qint64 pos = begin;
    while (pos < end) {
        Box box;
        if (!readBox(device, pos, end, box, m_error)) {
            // A cut-off file usually ends inside the media data; the tags lie in 'moov'.
            if (parent.isEmpty() && m_sawMovie) {
                // readBox has set an error that no longer matters. Damage inside moov does not
                // come this way, because the parent is not empty there, and it fails the read.
                m_error.clear();
                return true;
            }
            return false;
        }
        if (parent.isEmpty() && box.type == "moov") {
            m_sawMovie = true;
            if (!walk(device, box.content, box.end, depth + 1, box.type))
                return false;
        } else if (parent == "moov" && box.type == "udta") {
            if (!walk(device, box.content, box.end, depth + 1, box.type))
                return false;
        } else if ((parent == "moov" || parent == "udta") && box.type == "meta") {
            qint64 content = box.content;
            // ISO 'meta' is a full box (4 bytes of version and flags); QuickTime's is not.
            char probe[8];
            // Without version and flags, the first child's type lies at bytes 4 to 7 and reads
            // "hdlr". With them, those bytes hold the child's size, so the walk has to start 4
            // bytes later.
            if (box.end - content >= 12 && device.seek(content) && device.read(probe, 8) == 8 &&
                QByteArray(probe + 4, 4) != "hdlr")
                content += 4;
            if (!walk(device, content, box.end, depth + 1, box.type))
                return false;
        } else if (parent == "meta" && box.type == "ilst") {
            if (!readList(device, box.content, box.end, depth + 1))
                return false;
        }
        pos = box.end;
    }
    if (parent.isEmpty() && !m_sawMovie) {
        m_error = QStringLiteral("no movie box");
        return false;
    }
    return true;
}

bool Mp4TagReader::readList(QIODevice &device, qint64 begin, qint64 end, int depth)
{
    if (depth > maxDepth) {
        m_error = QStringLiteral("boxes nested deeper than %1").arg(maxDepth);
        return false;
    }
    qint64 pos = begin;
    while (pos < end) {
        Box box;
        if (!readBox(device, pos, end, box, m_error))
            return false;
        // Checked before the box is looked at: once maxItems tags are stored, any further box
        // fails the read, even cover art.
        if (m_items.size() >= maxItems) {
            m_error = QStringLiteral("more than %1 tag items").arg(maxItems);
            return false;
        }
        // Cover art is not read; items keyed by index (QuickTime 'keys' lists) are not tags here.
        if (box.type != "covr" && plausibleType(box.type)) {
            if (!readItem(device, box.type, box.content, box.end, depth + 1))
                return false;
        }
        pos = box.end;
    }
    return true;
}

// Takes the first usable data box as the value. An item without one is left out and the read goes
// on; false is kept for broken boxes and failed reads.
bool Mp4TagReader::readItem(QIODevice &device, const QByteArray &type, qint64 begin, qint64 end, int depth)
{
    if (depth > maxDepth) {
        m_error = QStringLiteral("boxes nested deeper than %1").arg(maxDepth);
        return false;
    }
    Mp4TagItem item;
    item.key = QString::fromLatin1(type);
    QString mean, name;
    bool haveData = false;
    qint64 pos = begin;
    while (pos < end) {
        Box box;
        if (!readBox(device, pos, end, box, m_error))
            return false;
        const qint64 length = box.end - box.content;
        if ((box.type == "mean" || box.type == "name") && length >= 4 && length <= 1024) {
            // Steps over 4 bytes of version and flags; a length of exactly 4 gives empty text.
            device.seek(box.content + 4);
            const QString text = QString::fromUtf8(device.read(length - 4));
            (box.type == "mean" ? mean : name) = text;
        } else if (box.type == "data" && !haveData && length >= 8) {
            char head[8];
            if (!device.seek(box.content) || device.read(head, 8) != 8) {
                m_error = QStringLiteral("cannot read tag value at offset %1").arg(box.content);
                return false;
            }
            const qint64 valueSize = length - 8;
            // A value over the limit is passed over without an error, and a later data box of the
            // same item can still supply one.
            if (valueSize <= maxValueSize) {
                // The low 24 bits are the type code, so 00 00 00 15 in hex gives 21. The other
                // four bytes of head are not used.
                item.dataType = be32(head) & 0x00FFFFFF;
                // The device already stands at the value, right after the 8 bytes of head.
                item.data = device.read(valueSize);
                if (item.data.size() != valueSize) {
                    m_error = QStringLiteral("cannot read tag value at offset %1").arg(box.content);
                    return false;
                }
                haveData = true;
            }
        }
        pos = box.end;
    }
    if (!haveData)
        return true;
    // Built after the loop, so mean and name may come before or after the data. Passing both to
    // one arg call keeps a "%2" inside mean from being replaced.
    if (type == "----")
        item.key = QStringLiteral("----:%1:%2").arg(mean, name);
    m_items.append(item);
    return true;
}
