/*
 * Carries an asset over a QDataStream: duration, tracks, common items, then iTunes items, each
 * list behind its count. Both directions must name the fields in the same order, since the stream
 * holds no names. The error text is not written, so an asset that was read back has an empty one.
 * Bad data sets the stream's status, and the caller must check that before using the asset.
 */
#include "mediadata/QRVAVAsset.h"

#include <QDataStream>

namespace {

// The flag keeps a stored 0 apart from no number: the first is written as true and 0, the second
// as false and 0.
QDataStream &operator<<(QDataStream &out, const QRVMetadataItem &item)
{
    out << item.commonKey << item.identifier << item.stringValue << bool(item.numberValue)
        << item.numberValue.value_or(0) << item.dateValue;
    return out;
}

QDataStream &operator>>(QDataStream &in, QRVMetadataItem &item)
{
    bool hasNumber = false;
    qint64 number = 0;
    in >> item.commonKey >> item.identifier >> item.stringValue >> hasNumber >> number >> item.dateValue;
    item.numberValue = hasNumber ? std::optional<qint64>(number) : std::nullopt;
    return in;
}

QDataStream &operator<<(QDataStream &out, const QRVAVTrack &t)
{
    out << qint32(t.type) << t.trackID << t.mediaSubType << t.codecName << t.languageCode << t.durationSeconds
        << t.estimatedDataRate << t.width << t.height << t.nominalFrameRate << t.depth << t.bitsPerComponent
        << t.channels << t.channelLayoutName << t.sampleRate << t.bitsPerChannel;
    return out;
}

QDataStream &operator>>(QDataStream &in, QRVAVTrack &t)
{
    qint32 type = 0;
    in >> type >> t.trackID >> t.mediaSubType >> t.codecName >> t.languageCode >> t.durationSeconds >>
        t.estimatedDataRate >> t.width >> t.height >> t.nominalFrameRate >> t.depth >> t.bitsPerComponent >>
        t.channels >> t.channelLayoutName >> t.sampleRate >> t.bitsPerChannel;
    // Relies on Video being the first enumerator and Other the last: 0 to 4 pass, 5 marks the
    // stream corrupt. A new type has to go between them.
    if (type < qint32(QRVAVTrack::Type::Video) || type > qint32(QRVAVTrack::Type::Other))
        in.setStatus(QDataStream::ReadCorruptData);
    t.type = QRVAVTrack::Type(type);
    return in;
}

// The element operators must stay above the two list templates: they sit in an unnamed namespace,
// where argument-dependent lookup does not find them at instantiation.
template <typename T> void writeList(QDataStream &out, const QList<T> &list)
{
    out << quint32(list.size());
    for (const T &value : list)
        out << value;
}

// A count beyond the cap is a corrupt answer, not a reason to allocate.
template <typename T> void readList(QDataStream &in, QList<T> *list, quint32 cap)
{
    quint32 count = 0;
    in >> count;
    list->clear();
    // Unlike a stream that ends early, which leaves the elements read so far, a count over the cap
    // leaves the list empty.
    if (count > cap) {
        in.setStatus(QDataStream::ReadCorruptData);
        return;
    }
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        T value;
        in >> value;
        list->append(value);
    }
}

// More than any container keeps (libavformat's stream cap is 1000; the tag reader's item cap).
constexpr quint32 maxTracks = 4096;
// 4112 items, applied to the common list and the iTunes list separately.
constexpr quint32 maxItems = QRVAVAsset::maxITunesItems + 16;

} // namespace

QDataStream &operator<<(QDataStream &out, const QRVAVAsset &asset)
{
    out << asset.m_duration;
    writeList(out, asset.m_tracks);
    writeList(out, asset.m_common);
    writeList(out, asset.m_iTunes);
    return out;
}

QDataStream &operator>>(QDataStream &in, QRVAVAsset &asset)
{
    // Starting from a fresh asset clears the old error text, which the stream does not replace.
    asset = QRVAVAsset();
    in >> asset.m_duration;
    readList(in, &asset.m_tracks, maxTracks);
    readList(in, &asset.m_common, maxItems);
    readList(in, &asset.m_iTunes, maxItems);
    return in;
}
