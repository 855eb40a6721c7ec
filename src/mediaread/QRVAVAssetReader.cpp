/*
 * Fills a QRVAVAsset from one media file in two passes: libavformat supplies the duration, the
 * streams and the container's own tags, then Mp4TagReader goes over the same path for the iTunes
 * tag list. load() empties the asset first and returns early with an error text if the file cannot
 * be opened or its streams cannot be read. The helpers above it translate libav codec ids, tags
 * and channel layouts into the asset's codes and names. Common metadata is built last, because it
 * looks up the iTunes items stored just before and uses libavformat's tags only where those are
 * absent.
 */
#include "mediaread/QRVAVAssetReader.h"

#include "mediadata/LoggedName.h"
#include "mediadata/MediaFileChecks.h"
#include "mediaread/Mp4TagReader.h"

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

// av_strerror() writes a generic message even for a code it does not know, so its result needs no
// check.
QString averror(int code)
{
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buffer, sizeof buffer);
    return QString::fromUtf8(buffer);
}

// libavcodec keeps container tags little-endian.
quint32 fromCodecTag(unsigned int codecTag)
{
    // Reverses the bytes so that the first character ends up highest: "avc1" arrives as 0x31637661
    // and becomes 0x61766331.
    const quint32 v = (quint32(codecTag & 0xFF) << 24) | (quint32((codecTag >> 8) & 0xFF) << 16) |
                      (quint32((codecTag >> 16) & 0xFF) << 8) | quint32((codecTag >> 24) & 0xFF);
    // One byte outside printable ASCII makes the whole tag count as absent. A codec_tag of 0 fails
    // on its first byte, so 0 is the single "no FourCC" answer.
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
    // For these codecs the id decides before the container's tag is looked at: AAC in an MP4 is
    // tagged "mp4a" whatever its profile, and the tag would hide the difference between "aac ",
    // "aach" and "aacp".
    switch (par->codec_id) {
    case AV_CODEC_ID_AAC:
        if (par->profile == FF_PROFILE_AAC_HE)
            return QRVAVAsset::fourCC("aach");
        if (par->profile == FF_PROFILE_AAC_HE_V2)
            return QRVAVAsset::fourCC("aacp");
        return QRVAVAsset::fourCC("aac ");
    case AV_CODEC_ID_AC3:
        return QRVAVAsset::fourCC("ac-3");
    case AV_CODEC_ID_EAC3:
        return QRVAVAsset::fourCC("ec-3");
    case AV_CODEC_ID_MP1:
        return QRVAVAsset::fourCC(".mp1");
    case AV_CODEC_ID_MP2:
        return QRVAVAsset::fourCC(".mp2");
    case AV_CODEC_ID_MP3:
        return QRVAVAsset::fourCC(".mp3");
    case AV_CODEC_ID_ALAC:
        return QRVAVAsset::fourCC("alac");
    case AV_CODEC_ID_FLAC:
        return QRVAVAsset::fourCC("fLaC");
    case AV_CODEC_ID_OPUS:
        return QRVAVAsset::fourCC("opus");
    case AV_CODEC_ID_AMR_NB:
        return QRVAVAsset::fourCC("samr");
    case AV_CODEC_ID_ADPCM_IMA_QT:
        return QRVAVAsset::fourCC("ima4");
    case AV_CODEC_ID_MOV_TEXT:
        return QRVAVAsset::fourCC("tx3g");
    case AV_CODEC_ID_EIA_608:
        return QRVAVAsset::fourCC("c608");
    case AV_CODEC_ID_SUBRIP:
        return QRVAVAsset::fourCC("SRT ");
    case AV_CODEC_ID_ASS:
    case AV_CODEC_ID_SSA:
        return QRVAVAsset::fourCC("SSA ");
    case AV_CODEC_ID_TEXT:
        return QRVAVAsset::fourCC("text");
    default:
        break;
    }
    if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
        // PCM has a separate codec id for each sample format (pcm_s16le, pcm_f32be, ...), so the
        // shared name prefix is tested instead. load() compares against this "lpcm" to choose
        // where the bit depth comes from.
        const AVCodecDescriptor *desc = avcodec_descriptor_get(par->codec_id);
        if (desc && QByteArray(desc->name).startsWith("pcm_"))
            return QRVAVAsset::fourCC("lpcm");
    }
    // A readable container tag wins over the defaults below: HEVC tagged "hev1" stays "hev1", and
    // becomes "hvc1" only when there is no usable tag.
    if (const quint32 fromContainer = fromCodecTag(par->codec_tag))
        return fromContainer;
    switch (par->codec_id) { // Matroska and friends carry no FourCC
    case AV_CODEC_ID_H264:
        return QRVAVAsset::fourCC("avc1");
    case AV_CODEC_ID_HEVC:
        return QRVAVAsset::fourCC("hvc1");
    case AV_CODEC_ID_MPEG4:
        return QRVAVAsset::fourCC("mp4v");
    case AV_CODEC_ID_MPEG2VIDEO:
        return QRVAVAsset::fourCC("mp2v");
    case AV_CODEC_ID_MPEG1VIDEO:
        return QRVAVAsset::fourCC("mp1v");
    case AV_CODEC_ID_H263:
        return QRVAVAsset::fourCC("h263");
    case AV_CODEC_ID_MJPEG:
        return QRVAVAsset::fourCC("jpeg");
    case AV_CODEC_ID_PNG:
        return QRVAVAsset::fourCC("png ");
    case AV_CODEC_ID_PRORES:
        return QRVAVAsset::fourCC("apcn");
    case AV_CODEC_ID_DVVIDEO:
        return QRVAVAsset::fourCC("dvc ");
    default:
        return 0;
    }
}

QString layoutName(const AVChannelLayout &layout)
{
    // A layout of unspecified order knows its channel count but not the speaker positions, so it
    // gets no name.
    if (layout.order == AV_CHANNEL_ORDER_UNSPEC || layout.nb_channels <= 0)
        return QString();
    char buffer[128] = {};
    if (av_channel_layout_describe(&layout, buffer, sizeof buffer) < 0)
        return QString();
    const QString described = QString::fromLatin1(buffer);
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
    // Side, back and wide variants fold into one name, "5.1(side)" into "5.1". A description that
    // is not in the table, such as plain "5.1", passes through unchanged.
    return names.value(described, described);
}

// Takes text, number and date from the same raw value. commonKey is left alone here; addCommon()
// sets it on its own copy.
QRVMetadataItem makeItem(const Mp4TagItem &tagItem)
{
    QRVMetadataItem item;
    item.identifier = tagItem.identifier();
    item.stringValue = tagItem.stringValue();
    item.numberValue = tagItem.numberValue();
    item.dateValue = tagItem.dateValue();
    return item;
}

// Wraps the text as a UTF-8 tag value (type 1), so that libavformat's fallback texts go through
// the same date parser as the iTunes tags.
QDateTime isoDate(const QString &text)
{
    Mp4TagItem probe;
    probe.dataType = 1;
    probe.data = text.toUtf8();
    return probe.dateValue();
}

// avformat_close_input() wants the address of a pointer, which it sets to null. Here that is the
// parameter's own copy, which is enough because unique_ptr drops its pointer anyway.
struct FormatContextCloser {
    void operator()(AVFormatContext *ctx) const { avformat_close_input(&ctx); }
};

} // namespace

bool QRVAVAssetReader::load(const QString &path, QRVAVAsset *asset)
{
    // The caller may pass an asset that was filled before; without this reset, tracks and tags of
    // two files would mix.
    asset->m_error.clear();
    asset->m_duration = 0;
    asset->m_tracks.clear();
    asset->m_common.clear();
    asset->m_iTunes.clear();

    // The log level is process-wide, so it is set on the first load only, even when several
    // threads start one together.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_FATAL); }); // failures come back as errors here

    // Comes before the open because avformat_open_input() also understands protocol prefixes and
    // would wait on a pipe.
    if (!isRegularMediaFile(path)) {
        asset->m_error = QStringLiteral("%1 is not a readable regular file").arg(loggedname::escaped(path));
        return false;
    }
    AVFormatContext *raw = nullptr;
    const QByteArray encoded = QFile::encodeName(path);
    int rc = avformat_open_input(&raw, encoded.constData(), nullptr, nullptr);
    if (rc < 0) {
        asset->m_error = QStringLiteral("cannot open %1: %2").arg(loggedname::escaped(path), averror(rc));
        return false;
    }
    // Ownership starts only after a successful open: on failure avformat_open_input() has already
    // freed the context.
    std::unique_ptr<AVFormatContext, FormatContextCloser> ctx(raw);
    // Reads some packets to complete codec parameters, frame rates and durations that the header
    // may lack, so it has to run before the fields below are used.
    rc = avformat_find_stream_info(ctx.get(), nullptr);
    if (rc < 0) {
        asset->m_error =
            QStringLiteral("cannot read the streams of %1: %2").arg(loggedname::escaped(path), averror(rc));
        return false;
    }

    // Counted in units of 1/AV_TIME_BASE second: 5400000 becomes 5.4 s. An unknown duration stays
    // 0.
    if (ctx->duration != AV_NOPTS_VALUE && ctx->duration > 0)
        asset->m_duration = double(ctx->duration) / AV_TIME_BASE;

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
            t.type = par->codec_id == AV_CODEC_ID_EIA_608 ? QRVAVTrack::Type::ClosedCaption
                                                          : QRVAVTrack::Type::Subtitle;
            break;
        default:
            t.type = QRVAVTrack::Type::Other;
            break;
        }
        // Falls back to the stream's position counted from 1: the third stream (i = 2) gets 3.
        // Skipped cover art still takes up a position.
        t.trackID = st->id > 0 ? st->id : int(i) + 1;
        t.mediaSubType = mediaSubType(par);
        t.codecName = QString::fromLatin1(avcodec_get_name(par->codec_id));
        if (const AVDictionaryEntry *e = av_dict_get(st->metadata, "language", nullptr, 0))
            t.languageCode = QString::fromUtf8(e->value);
        // Stream durations count in the stream's own time base: 450000 ticks of 1/90000 s are 5 s.
        // Without one, the file's duration stands in, which may itself be 0.
        if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
            t.durationSeconds = double(st->duration) * av_q2d(st->time_base);
        else
            t.durationSeconds = asset->m_duration;
        t.estimatedDataRate = par->bit_rate > 0 ? par->bit_rate : 0;
        if (t.type == QRVAVTrack::Type::Video) {
            t.width = par->width;
            t.height = par->height;
            // An unknown average rate has numerator 0, and r_frame_rate is tried instead.
            // 24000/1001 gives about 23.976; a zero denominator gives 0 rather than a division by
            // zero.
            const AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
            t.nominalFrameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
            t.depth = par->bits_per_coded_sample;
            if (const AVPixFmtDescriptor *pix = av_pix_fmt_desc_get(AVPixelFormat(par->format)))
                t.bitsPerComponent = pix->comp[0].depth;
        } else if (t.type == QRVAVTrack::Type::Audio) {
            t.channels = par->ch_layout.nb_channels;
            t.channelLayoutName = layoutName(par->ch_layout);
            t.sampleRate = par->sample_rate;
            // For PCM the coded sample is the sample itself. ALAC and FLAC are compressed, so
            // their source depth is in the raw field; other codecs keep the track's default.
            if (t.mediaSubType == QRVAVAsset::fourCC("lpcm"))
                t.bitsPerChannel = par->bits_per_coded_sample;
            else if (par->codec_id == AV_CODEC_ID_ALAC || par->codec_id == AV_CODEC_ID_FLAC)
                t.bitsPerChannel = par->bits_per_raw_sample;
        }
        asset->m_tracks.append(t);
    }

    // libavformat merges some iTunes atoms and drops others: read the tag list ourselves.
    Mp4TagReader tags;
    // A false answer does not fail the load: a Matroska file, for instance, is no ISO media file
    // and simply ends up without iTunes items.
    if (tags.read(path)) {
        for (const Mp4TagItem &tagItem : tags.items())
            asset->m_iTunes.append(makeItem(tagItem));
    }

    // With flags 0, av_dict_get() ignores case, so "title" also finds "TITLE".
    auto formatTag = [&ctx](const char *key) {
        const AVDictionaryEntry *e = av_dict_get(ctx->metadata, key, nullptr, 0);
        return e ? QString::fromUtf8(e->value) : QString();
    };
    // The iTunes item wins and is copied whole, with its number and date, before key and
    // identifier are replaced. With neither a tag nor a fallback text, nothing is appended.
    auto addCommon = [asset](const QString &key, const QRVMetadataItem *fromTag, const QString &fallback) {
        QRVMetadataItem item;
        if (fromTag) {
            item = *fromTag;
        } else {
            if (fallback.isEmpty())
                return;
            item.stringValue = fallback;
            item.dateValue = isoDate(fallback);
        }
        item.commonKey = key;
        item.identifier = QStringLiteral("common/") + key;
        asset->m_common.append(item);
    };
    addCommon(QStringLiteral("title"), asset->iTunesItem(QStringLiteral("itsk/©nam")), formatTag("title"));
    addCommon(QStringLiteral("software"), asset->iTunesItem(QStringLiteral("itsk/©too")),
              formatTag("encoder"));
    addCommon(QStringLiteral("creationDate"), asset->iTunesItem(QStringLiteral("itsk/©day")),
              formatTag("creation_time"));
    addCommon(QStringLiteral("albumName"), asset->iTunesItem(QStringLiteral("itsk/©alb")),
              formatTag("album"));
    addCommon(QStringLiteral("artist"), asset->iTunesItem(QStringLiteral("itsk/©ART")), formatTag("artist"));
    addCommon(QStringLiteral("description"), asset->iTunesItem(QStringLiteral("itsk/desc")),
              formatTag("description"));
    // No fallback here, so a publisher appears only when the tag list has one.
    addCommon(QStringLiteral("publisher"), asset->iTunesItem(QStringLiteral("itsk/©pub")), QString());
    return true;
}
