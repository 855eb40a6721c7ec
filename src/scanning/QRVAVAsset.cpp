/*
 * Loads a media file's tracks and metadata through libavformat and describes them with
 * four-character codes, readable names and metadata items. load() empties the asset, opens the
 * file, builds a track for each stream that is not cover art, reads the iTunes tags with
 * Mp4TagReader and last derives the common items from those tags, with libavformat's metadata as
 * the fallback. That order matters, since the common items look their sources up in the finished
 * iTunes list. Codes are packed with the first character in the top byte, so tracks and name
 * tables compare as plain integers.
 */
#include "scanning/QRVAVAsset.h"

#include "scanning/MediaFileChecks.h"
#include "scanning/Mp4TagReader.h"

#include <QFile>
#include <QHash>
#include <QTimeZone>

#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/pixdesc.h>
}

namespace {

// The first character lands in the top byte: "avc1" gives 0x61766331. The parameter takes exactly
// four characters and the terminator, so a literal of another length does not compile. The casts
// to quint8 keep a character above 0x7F from sign-extending over its neighbours.
constexpr quint32 tag(const char (&t)[5])
{
    return (quint32(quint8(t[0])) << 24) | (quint32(quint8(t[1])) << 16) | (quint32(quint8(t[2])) << 8) |
           quint32(quint8(t[3]));
}

QString averror(int code)
{
    // The result of av_strerror can be ignored: it writes a generic text for a code it does not
    // know.
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buffer, sizeof buffer);
    return QString::fromUtf8(buffer);
}

// libavcodec keeps container tags little-endian.
quint32 fromCodecTag(unsigned int codecTag)
{
    // Reverses the bytes to match tag(): 0x31637661 becomes 0x61766331, "avc1".
    const quint32 v = (quint32(codecTag & 0xFF) << 24) | (quint32((codecTag >> 8) & 0xFF) << 16) |
                      (quint32((codecTag >> 16) & 0xFF) << 8) | quint32((codecTag >> 24) & 0xFF);
    // A tag with a byte outside printable ASCII counts as no tag, and so does 0, so that
    // mediaSubType() goes on to the codec id.
    for (int shift = 0; shift < 32; shift += 8) {
        const quint8 c = quint8(v >> shift);
        if (c < 0x20 || c > 0x7E)
            return 0;
    }
    return v;
}

// The sample-description subtype a platform media framework would report for the stream.
quint32 mediaSubType(const AVCodecParameters *par)
{
    // For these codecs the id decides, whatever tag the container carries. AAC in MP4, for one, is
    // tagged mp4a whatever its profile.
    switch (par->codec_id) {
    case AV_CODEC_ID_AAC:
        if (par->profile == FF_PROFILE_AAC_HE)
            return tag("aach");
        if (par->profile == FF_PROFILE_AAC_HE_V2)
            return tag("aacp");
        // Any other profile, an unknown one included, is told as plain AAC.
        return tag("aac ");
    case AV_CODEC_ID_AC3:
        return tag("ac-3");
    case AV_CODEC_ID_EAC3:
        return tag("ec-3");
    case AV_CODEC_ID_MP1:
        return tag(".mp1");
    case AV_CODEC_ID_MP2:
        return tag(".mp2");
    case AV_CODEC_ID_MP3:
        return tag(".mp3");
    case AV_CODEC_ID_ALAC:
        return tag("alac");
    case AV_CODEC_ID_FLAC:
        return tag("fLaC");
    case AV_CODEC_ID_OPUS:
        return tag("opus");
    case AV_CODEC_ID_AMR_NB:
        return tag("samr");
    case AV_CODEC_ID_ADPCM_IMA_QT:
        return tag("ima4");
    case AV_CODEC_ID_MOV_TEXT:
        return tag("tx3g");
    case AV_CODEC_ID_EIA_608:
        return tag("c608");
    case AV_CODEC_ID_SUBRIP:
        return tag("SRT ");
    case AV_CODEC_ID_ASS:
    case AV_CODEC_ID_SSA:
        return tag("SSA ");
    case AV_CODEC_ID_TEXT:
        return tag("text");
    default:
        break;
    }
    // PCM has a codec id of its own for each sample format, so the name's prefix gathers them:
    // pcm_s16le and pcm_f32be both give lpcm. This has to come before the tag test, which would
    // otherwise answer the container's own PCM tag, such as sowt.
    if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
        const AVCodecDescriptor *desc = avcodec_descriptor_get(par->codec_id);
        if (desc && QByteArray(desc->name).startsWith("pcm_"))
            return tag("lpcm");
    }
    // A printable tag is kept as it is, so hev1 and hvc1 stay apart here though both are HEVC.
    if (const quint32 fromContainer = fromCodecTag(par->codec_tag))
        return fromContainer;
    switch (par->codec_id) { // Matroska and friends carry no FourCC
    case AV_CODEC_ID_H264:
        return tag("avc1");
    case AV_CODEC_ID_HEVC:
        return tag("hvc1");
    case AV_CODEC_ID_MPEG4:
        return tag("mp4v");
    case AV_CODEC_ID_MPEG2VIDEO:
        return tag("mp2v");
    case AV_CODEC_ID_MPEG1VIDEO:
        return tag("mp1v");
    case AV_CODEC_ID_H263:
        return tag("h263");
    case AV_CODEC_ID_MJPEG:
        return tag("jpeg");
    case AV_CODEC_ID_PNG:
        return tag("png ");
    case AV_CODEC_ID_PRORES:
        return tag("apcn");
    case AV_CODEC_ID_DVVIDEO:
        return tag("dvc ");
    default:
        // Zero is in neither name table: nameForFourCC() answers "Unknown" for it and
        // videoFormatForFourCC() an empty string.
        return 0;
    }
}

QString layoutName(const AVChannelLayout &layout)
{
    // An unspecified order gives only the number of channels, not their places, so there is no
    // layout to name.
    if (layout.order == AV_CHANNEL_ORDER_UNSPEC || layout.nb_channels <= 0)
        return QString();
    char buffer[128] = {};
    if (av_channel_layout_describe(&layout, buffer, sizeof buffer) < 0)
        return QString();
    const QString described = QString::fromLatin1(buffer);
    // Layouts that differ only in where speakers stand share a name: "5.1(side)" becomes "5.1". A
    // description without an entry, such as "2.1", is returned unchanged.
    static const QHash<QString, QString> names = {
        {QStringLiteral("mono"), QStringLiteral("Mono")},
        {QStringLiteral("stereo"), QStringLiteral("Stereo")},
        {QStringLiteral("quad"), QStringLiteral("Quadraphonic")},
        {QStringLiteral("quad(side)"), QStringLiteral("Quadraphonic")},
        {QStringLiteral("5.0(side)"), QStringLiteral("5.0")},
        {QStringLiteral("5.1(side)"), QStringLiteral("5.1")},
        {QStringLiteral("6.1(back)"), QStringLiteral("6.1")},
        {QStringLiteral("6.1(front)"), QStringLiteral("6.1")},
        {QStringLiteral("7.1(wide)"), QStringLiteral("7.1")},
        {QStringLiteral("7.1(wide-side)"), QStringLiteral("7.1")},
    };
    return names.value(described, described);
}

// commonKey is left unset here; addCommon in load() fills it in for the common items.
QRVMetadataItem makeItem(const Mp4TagItem &tagItem)
{
    QRVMetadataItem item;
    item.identifier = tagItem.identifier();
    item.stringValue = tagItem.stringValue();
    item.numberValue = tagItem.numberValue();
    item.dateValue = tagItem.dateValue();
    return item;
}

// Wraps the text in a tag item to borrow its date parsing, so that dates from libavformat and
// dates from tags follow the same rules.
QDateTime isoDate(const QString &text)
{
    Mp4TagItem probe;
    probe.dataType = 1;
    probe.data = text.toUtf8();
    return probe.dateValue();
}

// avformat_close_input wants the address of the pointer and sets it to null; here that is the
// local copy, which leaves unique_ptr's own bookkeeping alone.
struct FormatContextCloser {
    void operator()(AVFormatContext *ctx) const { avformat_close_input(&ctx); }
};

} // namespace

quint32 QRVAVAsset::fourCC(const char (&text)[5])
{
    return tag(text);
}

// The inverse of fourCC(): 0x61632D33 becomes "ac-3". The result has four characters for any code,
// so 0 gives four null characters, not an empty string.
QString QRVAVAsset::fourCCText(quint32 code)
{
    QString text;
    for (int shift = 24; shift >= 0; shift -= 8)
        text += QChar(ushort(quint8(code >> shift)));
    return text;
}

QString QRVAVAsset::nameForFourCC(quint32 code)
{
    // Built once, on the first call. Codes in one list share a name, and a code listed twice would
    // keep the later one, because insert() replaces.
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

// Spells codecs differently from nameForFourCC(): avc1 is "AVC" here and "H.264" there. A code
// without an entry gives an empty string, not "Unknown".
QString QRVAVAsset::videoFormatForFourCC(quint32 code)
{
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

QList<QRVAVTrack> QRVAVAsset::tracksOfType(QRVAVTrack::Type type) const
{
    QList<QRVAVTrack> result;
    for (const QRVAVTrack &t : m_tracks)
        if (t.type == type)
            result.append(t);
    return result;
}

// The pointer leads into m_common, so it must not be kept past the next load(), which clears the
// list. Null means that the file had no such item.
const QRVMetadataItem *QRVAVAsset::commonItem(const QString &commonKey) const
{
    for (const QRVMetadataItem &i : m_common)
        if (i.commonKey == commonKey)
            return &i;
    return nullptr;
}

const QRVMetadataItem *QRVAVAsset::iTunesItem(const QString &identifier) const
{
    // When a tag is repeated, the first one wins. The pointer leads into m_iTunes and is good only
    // until that list changes.
    for (const QRVMetadataItem &i : m_iTunes)
        if (i.identifier == identifier)
            return &i;
    return nullptr;
}

// On false, m_error holds the reason and the asset is empty, because each failing return comes
// before the first track is added. Clearing everything first keeps a reused asset from mixing two
// files.
bool QRVAVAsset::load(const QString &path)
{
    m_error.clear();
    m_duration = 0;
    m_tracks.clear();
    m_common.clear();
    m_iTunes.clear();

    // The log level belongs to the whole process, not to one context, so the first load() sets it
    // for all.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_FATAL); }); // failures come back as errors here

    // Tested before the open, since opening something like a named pipe could block until a writer
    // comes.
    if (!isRegularMediaFile(path)) {
        m_error = QStringLiteral("%1 is not a readable regular file").arg(path);
        return false;
    }
    AVFormatContext *raw = nullptr;
    const QByteArray encoded = QFile::encodeName(path);
    int rc = avformat_open_input(&raw, encoded.constData(), nullptr, nullptr);
    if (rc < 0) {
        m_error = QStringLiteral("cannot open %1: %2").arg(path, averror(rc));
        return false;
    }
    // Owned only from here on: avformat_open_input frees the context itself when it fails. From
    // now on each return closes the file.
    std::unique_ptr<AVFormatContext, FormatContextCloser> ctx(raw);
    // Some containers, such as MPEG-TS, say little about their streams up front; this reads
    // packets ahead to fill in the codec parameters used below.
    rc = avformat_find_stream_info(ctx.get(), nullptr);
    if (rc < 0) {
        m_error = QStringLiteral("cannot read the streams of %1: %2").arg(path, averror(rc));
        return false;
    }

    // The container's duration counts in microseconds: 90500000 gives 90.5 seconds. An unknown one
    // stays 0.
    if (ctx->duration != AV_NOPTS_VALUE && ctx->duration > 0)
        m_duration = double(ctx->duration) / AV_TIME_BASE;

    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVStream *st = ctx->streams[i];
        const AVCodecParameters *par = st->codecpar;
        if (st->disposition & AV_DISPOSITION_ATTACHED_PIC)
            continue; // cover art, not a track
        QRVAVTrack t;
        switch (par->codec_type) {
        case AVMEDIA_TYPE_VIDEO:
            t.type = QRVAVTrack::Type::Video;
            break;
        case AVMEDIA_TYPE_AUDIO:
            t.type = QRVAVTrack::Type::Audio;
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            // libavformat gives CEA-608 captions as a subtitle stream, so the codec id has to tell
            // them apart.
            t.type = par->codec_id == AV_CODEC_ID_EIA_608 ? QRVAVTrack::Type::ClosedCaption
                                                          : QRVAVTrack::Type::Subtitle;
            break;
        default:
            t.type = QRVAVTrack::Type::Other;
            break;
        }
        // Where the container gives no positive id, the stream's position counted from 1 stands
        // in. Skipped cover art still counts: after a picture at index 0, the next stream becomes
        // track 2.
        t.trackID = st->id > 0 ? st->id : int(i) + 1;
        t.mediaSubType = mediaSubType(par);
        t.codecName = QString::fromLatin1(avcodec_get_name(par->codec_id));
        if (const AVDictionaryEntry *e = av_dict_get(st->metadata, "language", nullptr, 0))
            t.languageCode = QString::fromUtf8(e->value);
        // A stream's duration counts in its own time base: 900000 ticks of 1/90000 are 10 seconds.
        // Without one the file's duration stands in, which is why that is worked out before the
        // loop.
        if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
            t.durationSeconds = double(st->duration) * av_q2d(st->time_base);
        else
            t.durationSeconds = m_duration;
        t.estimatedDataRate = par->bit_rate > 0 ? par->bit_rate : 0;
        if (t.type == QRVAVTrack::Type::Video) {
            t.width = par->width;
            t.height = par->height;
            // The average rate comes first, and libavformat's guess at the base rate stands in
            // when it is unknown. A rate of 30000/1001 gives about 29.97; the test of both parts
            // below turns 0/0 into 0 instead of dividing by zero.
            const AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
            t.nominalFrameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
            t.depth = par->bits_per_coded_sample;
            // An unknown pixel format has no descriptor, and the field then keeps its default. The
            // first component speaks for all: yuv420p10 gives 10.
            if (const AVPixFmtDescriptor *pix = av_pix_fmt_desc_get(AVPixelFormat(par->format)))
                t.bitsPerComponent = pix->comp[0].depth;
        } else if (t.type == QRVAVTrack::Type::Audio) {
            t.channels = par->ch_layout.nb_channels;
            t.channelLayoutName = layoutName(par->ch_layout);
            t.sampleRate = par->sample_rate;
            // A sample size is set only for PCM, ALAC and FLAC; other codecs keep the default. The
            // lossless two use the raw size, since 24-bit FLAC is decoded into 32-bit samples but
            // still has 24 real bits.
            if (t.mediaSubType == tag("lpcm"))
                t.bitsPerChannel = par->bits_per_coded_sample;
            else if (par->codec_id == AV_CODEC_ID_ALAC || par->codec_id == AV_CODEC_ID_FLAC)
                t.bitsPerChannel = par->bits_per_raw_sample;
        }
        m_tracks.append(t);
    }

    // libavformat merges some iTunes atoms and drops others: read the tag list ourselves.
    Mp4TagReader tags;
    // A failed tag read does not fail load(): a Matroska file has no such tags, and its common
    // items then come from libavformat's metadata alone.
    if (tags.read(path)) {
        for (const Mp4TagItem &tagItem : tags.items())
            m_iTunes.append(makeItem(tagItem));
    }

    // A missing key gives an empty string, which addCommon takes as no fallback.
    auto formatTag = [&ctx](const char *key) {
        const AVDictionaryEntry *e = av_dict_get(ctx->metadata, key, nullptr, 0);
        return e ? QString::fromUtf8(e->value) : QString();
    };
    // The tag wins over the fallback. With neither, nothing is added, so commonItem() answers null
    // and not an item without content.
    auto addCommon = [this](const QString &key, const QRVMetadataItem *fromTag, const QString &fallback) {
        QRVMetadataItem item;
        if (fromTag) {
            item = *fromTag;
        } else {
            if (fallback.isEmpty())
                return;
            item.stringValue = fallback;
            item.dateValue = isoDate(fallback);
        }
        // Set after both branches, because a copied tag brings its own identifier: "itsk/©nam"
        // becomes "common/title" here, while the entry in m_iTunes keeps the original.
        item.commonKey = key;
        item.identifier = QStringLiteral("common/") + key;
        m_common.append(item);
    };
    // The pointers from iTunesItem() stay good through these calls, as addCommon appends to
    // m_common and leaves m_iTunes alone.
    addCommon(QStringLiteral("title"), iTunesItem(QStringLiteral("itsk/©nam")), formatTag("title"));
    addCommon(QStringLiteral("software"), iTunesItem(QStringLiteral("itsk/©too")), formatTag("encoder"));
    addCommon(QStringLiteral("creationDate"), iTunesItem(QStringLiteral("itsk/©day")),
              formatTag("creation_time"));
    addCommon(QStringLiteral("albumName"), iTunesItem(QStringLiteral("itsk/©alb")), formatTag("album"));
    addCommon(QStringLiteral("artist"), iTunesItem(QStringLiteral("itsk/©ART")), formatTag("artist"));
    addCommon(QStringLiteral("description"), iTunesItem(QStringLiteral("itsk/desc")),
              formatTag("description"));
    // With an empty fallback, the publisher appears only when the tag is there.
    addCommon(QStringLiteral("publisher"), iTunesItem(QStringLiteral("itsk/©pub")), QString());
    return true;
}
