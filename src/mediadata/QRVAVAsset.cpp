/*
 * Answers lookups on an asset that has been read: tracks by type, metadata items by key, and names
 * for FourCC codes. Both name tables are built from literals through the same packing as fourCC,
 * so finding a name is a plain hash match on the number. The item lookups hand out pointers into
 * the asset, while tracks are handed out as copies.
 */
#include "mediadata/QRVAVAsset.h"

#include <QHash>

namespace {

// Packs four characters with the first in the highest byte: "png " becomes 0x706E6720. The array
// type takes a literal of four characters plus its terminator, so a shorter code needs its
// trailing space. Without the quint8 casts a character above 0x7F could sign-extend and spoil the
// bytes above its own.
constexpr quint32 tag(const char (&t)[5])
{
    return (quint32(quint8(t[0])) << 24) | (quint32(quint8(t[1])) << 16) | (quint32(quint8(t[2])) << 8) |
           quint32(quint8(t[3]));
}

} // namespace

quint32 QRVAVAsset::fourCC(const char (&text)[5])
{
    return tag(text);
}

QString QRVAVAsset::fourCCText(quint32 code)
{
    QString text;
    for (int shift = 24; shift >= 0; shift -= 8)
        text += QChar(ushort(quint8(code >> shift)));
    return text;
}

QString QRVAVAsset::nameForFourCC(quint32 code)
{
    // Built once, on the first call, and only read after that; C++ makes this initialisation
    // thread-safe. If a code were listed twice, the later add would win.
    static const QHash<quint32, QString> names = [] {
        QHash<quint32, QString> n;
        auto add = [&n](std::initializer_list<quint32> codes, const char *name) {
            for (quint32 c : codes)
                n.insert(c, QString::fromUtf8(name));
        };
        add({tag(".mp1"), tag(".mp2"), tag(".mp3")}, "MP3");
        add({tag("aac ")}, "AAC");
        add({tag("aach"), tag("aacp")}, "HE-AAC");
        add({tag("paac")}, "AAC LC");
        add({tag("ac-3"), tag("pac3"), 0x6D732000}, "AC3");
        add({tag("alac")}, "ALAC");
        add({tag("lpcm")}, "PCM");
        add({tag("ima4")}, "IMA 4:1");
        add({tag("samr")}, "AMR Narrow Band");
        add({tag("avc1")}, "H.264");
        // Both sample-entry forms of HEVC are the same codec.
        add({tag("hev1"), tag("hvc1")}, "H.265/HEVC");
        add({tag("h263")}, "H.263");
        add({tag("mp1v")}, "MPEG-1");
        add({tag("mp2v")}, "MPEG-2");
        add({tag("mp4v")}, "MPEG-4 Visual");
        add({tag("drmi")}, "Purchased MPEG-4 Video File");
        add({tag("SVQ3")}, "Soreson 3");
        add({tag("jpeg")}, "Photo - JPEG");
        add({tag("png ")}, "PNG");
        add({tag("apch"), tag("apcn"), tag("apco"), tag("apcs"), tag("ap4h")}, "Apple ProRes");
        add({tag("dvc "), tag("dvcp")}, "DV");
        add({tag("dv5n"), tag("dv5p"), tag("dvpp")}, "DVCPro");
        add({tag("dvh2"), tag("dvh3"), tag("dvh5"), tag("dvh6"), tag("dvhp"), tag("dvhq")}, "DVCProHD");
        add({tag("SRT "), tag("text")}, "Text");
        add({tag("SSA ")}, "SSA");
        add({tag("tx3g")}, "3GPP Text");
        add({tag("c608")}, "CEA-608");
        add({tag("c708")}, "CEA-708");
        add({tag("atcc")}, "ATSC/52 part-4");
        add({tag("cn32"), tag("cn64"), tag("tc64"), tag("tmcd")}, "Timecode");
        return n;
    }();
    return names.value(code, QStringLiteral("Unknown"));
}

QString QRVAVAsset::videoFormatForFourCC(quint32 code)
{
    // The wording differs from nameForFourCC, so the two cannot share a table: avc1 is "H.264"
    // there and "AVC" here.
    static const QHash<quint32, QString> formats = {
        {tag("avc1"), QStringLiteral("AVC")},
        {tag("avc3"), QStringLiteral("AVC")},
        {tag("hvc1"), QStringLiteral("HEVC")},
        {tag("hev1"), QStringLiteral("HEVC")},
        {tag("mp4v"), QStringLiteral("MPEG-4 Visual")},
        {tag("mp2v"), QStringLiteral("MPEG Video")},
        {tag("mp1v"), QStringLiteral("MPEG Video")},
        {tag("h263"), QStringLiteral("H.263")},
        {tag("jpeg"), QStringLiteral("JPEG")},
        {tag("png "), QStringLiteral("PNG")},
        {tag("apch"), QStringLiteral("ProRes")},
        {tag("apcn"), QStringLiteral("ProRes")},
        {tag("apco"), QStringLiteral("ProRes")},
        {tag("apcs"), QStringLiteral("ProRes")},
        {tag("ap4h"), QStringLiteral("ProRes")},
        {tag("dvc "), QStringLiteral("DV")},
        {tag("dvcp"), QStringLiteral("DV")},
        {tag("dv5n"), QStringLiteral("DV")},
        {tag("dv5p"), QStringLiteral("DV")},
        {tag("dvpp"), QStringLiteral("DV")},
        {tag("dvh5"), QStringLiteral("DV")},
        {tag("dvh6"), QStringLiteral("DV")},
        {tag("dvhp"), QStringLiteral("DV")},
        {tag("dvhq"), QStringLiteral("DV")},
        {tag("SVQ3"), QStringLiteral("Sorenson 3")},
        {tag("av01"), QStringLiteral("AV1")},
        {tag("vp09"), QStringLiteral("VP9")},
    };
    return formats.value(code);
}

// The copies keep the order of m_tracks and can outlive the asset; no match gives an empty list.
QList<QRVAVTrack> QRVAVAsset::tracksOfType(QRVAVTrack::Type type) const
{
    QList<QRVAVTrack> result;
    for (const QRVAVTrack &t : m_tracks)
        if (t.type == type)
            result.append(t);
    return result;
}

// The pointer leads into m_common, so it holds only until the asset is changed, assigned or
// destroyed. Of several items with one key the first is found; null means there is none.
const QRVMetadataItem *QRVAVAsset::commonItem(const QString &commonKey) const
{
    for (const QRVMetadataItem &i : m_common)
        if (i.commonKey == commonKey)
            return &i;
    return nullptr;
}

// Compares the whole identifier, prefix included ("itsk/tvsh", not "tvsh"). The pointer has the
// same limits as that of commonItem, here for m_iTunes.
const QRVMetadataItem *QRVAVAsset::iTunesItem(const QString &identifier) const
{
    for (const QRVMetadataItem &i : m_iTunes)
        if (i.identifier == identifier)
            return &i;
    return nullptr;
}
