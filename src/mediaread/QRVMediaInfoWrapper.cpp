/*
 * Puts one MediaInfoLib object behind a session that belongs to a single thread. openPath() locks
 * the mutex, records the caller as owner and parses the file; the getters answer only that owner,
 * and close() gives the lock back. The named getters all end in get(), with numbers going through
 * numberFromText(). Library calls made during a session run inside Private::guarded(): the first
 * exception is kept as the session's error, silences the getters and makes close() replace the
 * object. The static helpers only convert text and need no session, while QRVMediaInfoSession ties
 * open and close to a scope.
 */
#include "mediaread/QRVMediaInfoWrapper.h"

#include "mediadata/MediaFileChecks.h"
#include "mediaread/MediaReadLog.h"

#include <MediaInfo/MediaInfo.h>

#include <QDebug>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QThread>
#include <QTimeZone>
#include <QUrl>

#include <clocale>
#include <exception>
#include <langinfo.h>
#include <limits>
#include <strings.h>

namespace {

// nl_langinfo() describes the LC_CTYPE in force at the moment, so the answer can change after each
// setlocale().
bool ctypeIsUtf8()
{
    const char *codeset = nl_langinfo(CODESET);
    return codeset && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0);
}

// MediaInfoLib turns wide file names into bytes through LC_CTYPE: without a UTF-8 locale, files
// whose names are not ASCII do not open. Keep a UTF-8 LC_CTYPE: the user's, else C.UTF-8.
void makeCtypeUtf8()
{
    if (ctypeIsUtf8())
        return;
    // setlocale() can succeed with a locale whose character set is not UTF-8, such as POSIX, so
    // the codeset is asked again after the attempt.
    if (std::setlocale(LC_CTYPE, "") && ctypeIsUtf8())
        return;
    if (std::setlocale(LC_CTYPE, "C.UTF-8") && ctypeIsUtf8())
        return;
    // Another spelling of the same locale, as a last resort. If setlocale() fails, it leaves the
    // current locale as it was.
    std::setlocale(LC_CTYPE, "C.utf8");
}

} // namespace

// Defined here so that the header needs no MediaInfoLib types.
struct QRVMediaInfoWrapper::Private {
    std::unique_ptr<MediaInfoLib::MediaInfo> mediaInfo;
    QString error; // what the current session's MediaInfoLib calls threw

    // A fresh MediaInfo object: after a call that threw, the old one's state is not to be trusted.
    void renew()
    {
        // Options set on the old object go away with it, so a per-object option has to be set here
        // again, as the one below is.
        mediaInfo = std::make_unique<MediaInfoLib::MediaInfo>();
        // Numbered siblings (name01.ts, name02.ts, ...) would otherwise be read as one stream.
        const MediaInfoLib::String answer = mediaInfo->Option(L"File_TestContinuousFileNames", L"0");
        if (!answer.empty())
            qCWarning(lcMediaRead).noquote()
                << "MediaInfoLib refused File_TestContinuousFileNames:" << QString::fromStdWString(answer);
    }

    // Runs fn; what it throws becomes the session's error. False when it threw.
    template <class Fn> bool guarded(Fn &&fn)
    {
        const char *what = "unknown exception";
        try {
            fn();
            return true;
        } catch (const std::exception &e) {
            what = e.what();
        } catch (...) {
        }
        // The first throw of a session is the one kept; a later one, for example from Close(),
        // does not replace it.
        if (error.isEmpty())
            error = QString::fromLocal8Bit(what);
        return false;
    }
};

// C++ lets one thread initialise a local static while others wait, so the constructor and its
// process-wide settings run once.
QRVMediaInfoWrapper &QRVMediaInfoWrapper::shared()
{
    // Made once and never destroyed: MediaInfoLib keeps process-wide state of its own.
    static QRVMediaInfoWrapper *instance = new QRVMediaInfoWrapper;
    return *instance;
}

QRVMediaInfoWrapper::QRVMediaInfoWrapper() : m_sessionMutex(std::make_unique<QMutex>())
{
    // Locale and ParseSpeed apply to the whole process and are set before renew() makes the first
    // MediaInfo object. ParseSpeed 0 asks for the quickest parse, so values that need a scan of
    // the whole file may be missing.
    makeCtypeUtf8();
    d = std::make_unique<Private>();
    MediaInfoLib::MediaInfo::Option_Static(L"ParseSpeed", L"0");
    d->renew();
}

// Defaulted here and not in the header because unique_ptr can delete Private and QMutex only where
// both are complete types.
QRVMediaInfoWrapper::~QRVMediaInfoWrapper() = default;

// Read without the mutex, hence the atomic. A thread can find its own id here only if it stored it
// itself, so a true answer holds until that same thread calls close().
bool QRVMediaInfoWrapper::ownedByCaller() const
{
    return m_owner.load() == static_cast<void *>(QThread::currentThreadId());
}

QString QRVMediaInfoWrapper::pathFromUrlString(const QString &fileUrlString)
{
    if (fileUrlString.isEmpty())
        return QString();
    if (fileUrlString.startsWith(QLatin1Char('/')))
        return fileUrlString;
    const QUrl url(fileUrlString, QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile())
        return QString();
    return url.toLocalFile();
}

int QRVMediaInfoWrapper::open(const QString &fileUrlString)
{
    return openPath(pathFromUrlString(fileUrlString));
}

int QRVMediaInfoWrapper::openPath(const QString &path)
{
    // The mutex is not recursive: locking it again from the owning thread would block forever.
    if (ownedByCaller()) // an open without its close: end that session first
        close();
    // Stays locked on return, also for each answer of 0 below. Until this thread calls close(),
    // other threads wait here.
    m_sessionMutex->lock();
    // Has to precede the parse, because the Format check below goes through get(), which answers
    // nothing to a thread that is not the owner.
    m_owner.store(static_cast<void *>(QThread::currentThreadId()));
    d->error.clear();
    if (path.isEmpty())
        return 0;
    // Only regular files: a folder may read as recognised, and a pipe would block the parse.
    if (!isRegularMediaFile(path) || QFileInfo(path).size() == 0)
        return 0;
    size_t opened = 0;
    if (!d->guarded([&] { opened = d->mediaInfo->Open(path.toStdWString()); }) || opened == 0)
        return 0;
    // MediaInfoLib "opens" any file; one whose container it cannot name is not recognised.
    if (getGeneralStringValue(QStringLiteral("Format")).isEmpty())
        return 0;
    return d->error.isEmpty() ? 1 : 0;
}

void QRVMediaInfoWrapper::close()
{
    // Makes a surplus close() harmless. When a second session starts on the same thread, it ends
    // the first; the first one's own close() later finds no owner and does nothing, instead of
    // unlocking a mutex it no longer holds.
    if (!ownedByCaller())
        return;
    d->guarded([this] { d->mediaInfo->Close(); });
    // Covers a throw from any call of the session, including the Close() just above. The object is
    // replaced while the lock is still held, so the next owner starts with a fresh one.
    if (!d->error.isEmpty())
        d->renew();
    // Cleared before the unlock: afterwards, another thread could already have stored its id, and
    // this would erase it.
    m_owner.store(nullptr);
    m_sessionMutex->unlock();
}

// d->error belongs to the session's owner, so ownership is checked before it is read. Ask before
// close(); afterwards the answer is empty.
QString QRVMediaInfoWrapper::lastError() const
{
    return ownedByCaller() ? d->error : QString();
}

// There is no default case, so the compiler can warn when a new StreamKind lacks one. The last
// return serves values outside the enum.
static MediaInfoLib::stream_t streamOf(QRVMediaInfoWrapper::StreamKind kind)
{
    switch (kind) {
    case QRVMediaInfoWrapper::StreamKind::General:
        return MediaInfoLib::Stream_General;
    case QRVMediaInfoWrapper::StreamKind::Video:
        return MediaInfoLib::Stream_Video;
    case QRVMediaInfoWrapper::StreamKind::Audio:
        return MediaInfoLib::Stream_Audio;
    case QRVMediaInfoWrapper::StreamKind::Text:
        return MediaInfoLib::Stream_Text;
    }
    return MediaInfoLib::Stream_General;
}

QString QRVMediaInfoWrapper::get(StreamKind kind, int streamNumber, const QString &parameter) const
{
    // A negative number would turn into a huge size_t in the cast below.
    if (streamNumber < 0 || !ownedByCaller())
        return QString();
    // After one throw the object is left alone until close() replaces it, so the remaining getters
    // of the session answer empty text.
    if (!d->error.isEmpty())
        return QString();
    MediaInfoLib::String value;
    // If Get() throws, value stays empty and the error is recorded; d is a pointer, so this works
    // in a const method too. An unknown parameter or stream number gives empty text without an
    // error.
    d->guarded([&] {
        value = d->mediaInfo->Get(streamOf(kind), size_t(streamNumber), parameter.toStdWString(),
                                  MediaInfoLib::Info_Text, MediaInfoLib::Info_Name);
    });
    return QString::fromStdWString(value);
}

// 0 can mean a real zero, a missing value or text without leading digits; use get() where the
// difference matters.
qint64 QRVMediaInfoWrapper::getNumber(StreamKind kind, int streamNumber, const QString &parameter) const
{
    return numberFromText(get(kind, streamNumber, parameter));
}

// Reading stops at the first character that is not a digit: "1920 pixels" gives 1920, "23.976"
// gives 23 and "1 920" gives 1.
qint64 QRVMediaInfoWrapper::numberFromText(const QString &text)
{
    int i = 0;
    const int n = int(text.size());
    while (i < n && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    // Accumulate as a negative number so that the 64-bit minimum fits too.
    qint64 value = 0;
    bool overflow = false;
    for (; i < n; ++i) {
        const QChar c = text.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        const int digit = c.unicode() - '0';
        if (!overflow) {
            // Tests before multiplying, since signed overflow is undefined. Division rounds toward
            // zero, which makes the limit exact: at -922337203685477580 a next digit 8 still fits
            // and gives the minimum, while for 9 the limit is -922337203685477579 and overflow is
            // set.
            if (value < (std::numeric_limits<qint64>::min() + digit) / 10)
                overflow = true;
            else
                value = value * 10 - digit;
        }
    }
    if (overflow)
        return negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    if (negative)
        return value;
    // Unsigned text "9223372036854775808" reaches the minimum without setting overflow. Its
    // negation does not fit in 64 bits, so it is clamped to the maximum.
    return value == std::numeric_limits<qint64>::min() ? std::numeric_limits<qint64>::max() : -value;
}

QDateTime QRVMediaInfoWrapper::dateFromEncodedDate(const QString &text)
{
    // Anchored at both ends, so a text with an offset such as "+02:00" or with a second date does
    // not match. Fractions of a second are accepted and dropped.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^\s*(?:UTC\s*)?(\d{4})-(\d{2})-(\d{2})[ T](\d{2}):(\d{2}):(\d{2})(?:\.\d+)?(?:\s*UTC)?\s*$)"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return QDateTime();
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    // The pattern checks only digit counts; month 13 or February 30 gets this far and is refused
    // here.
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, QTimeZone::utc());
}

QString QRVMediaInfoWrapper::audioCodecName(const QString &format, const QString &commercialName,
                                            const QString &profile, const QString &additionalFeatures,
                                            const QString &formatVersion)
{
    const QString commercial = commercialName.toLower();
    // Split into whole words so that the "X" of DTS:X is not found inside "XLL" or "XBR".
    const QStringList features = additionalFeatures.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Comes first because Atmos is carried inside E-AC-3 or TrueHD, and the format tests below
    // would name only the carrier.
    if (commercial.contains(QLatin1String("atmos")) || profile.toLower().contains(QLatin1String("atmos")))
        return QStringLiteral("Dolby Atmos");
    if (format == QLatin1String("MLP FBA") || format == QLatin1String("TrueHD"))
        return QStringLiteral("TrueHD");
    if (format == QLatin1String("E-AC-3"))
        return QStringLiteral("AC3+");
    if (format == QLatin1String("AC-3"))
        return QStringLiteral("AC3");
    if (format.startsWith(QLatin1String("DTS"))) {
        // The more specific name is tested first: features "XLL X" give "DTS:X", "XLL" alone gives
        // "DTS-HD", and neither word leads to plain "DTS" unless the commercial name, XBR or an
        // "HD" in the format says otherwise.
        if (commercial.contains(QLatin1String("dts:x")) || features.contains(QLatin1String("X")))
            return QStringLiteral("DTS:X");
        if (commercial.contains(QLatin1String("dts-hd")) || features.contains(QLatin1String("XLL")) ||
            features.contains(QLatin1String("XBR")) || format.contains(QLatin1String("HD")))
            return QStringLiteral("DTS-HD");
        return QStringLiteral("DTS");
    }
    if (format == QLatin1String("AAC")) {
        if (features.isEmpty())
            return QStringLiteral("AAC");
        // Features "LC SBR" become "AAC LC-SBR".
        return QStringLiteral("AAC ") + features.join(QLatin1Char('-'));
    }
    if (format == QLatin1String("MPEG Audio")) {
        // Takes the second word of each text: profile "Layer 3" with "Version 2" gives "MPA2L3". A
        // missing version counts as 1; without a layer the name stays "MPEG Audio".
        const QString layer = profile.section(QLatin1Char(' '), 1, 1);
        const QString version = formatVersion.section(QLatin1Char(' '), 1, 1);
        if (!layer.isEmpty())
            return QStringLiteral("MPA%1L%2").arg(version.isEmpty() ? QStringLiteral("1") : version, layer);
        return QStringLiteral("MPEG Audio");
    }
    // Formats without a rule above, such as "FLAC", keep MediaInfoLib's own name.
    return format;
}

QString QRVMediaInfoWrapper::getGeneralStringValue(const QString &parameter) const
{
    return get(StreamKind::General, 0, parameter);
}
qint64 QRVMediaInfoWrapper::getGeneralNumberValue(const QString &parameter) const
{
    return getNumber(StreamKind::General, 0, parameter);
}
// Fixed to stream 0, so the named video getters describe only the first video stream; for others,
// call get() with a stream number.
QString QRVMediaInfoWrapper::getVideoStringValue(const QString &parameter) const
{
    return get(StreamKind::Video, 0, parameter);
}
qint64 QRVMediaInfoWrapper::getVideoNumberValue(const QString &parameter) const
{
    return getNumber(StreamKind::Video, 0, parameter);
}
QString QRVMediaInfoWrapper::getAudioStringValue(const QString &parameter, int streamIndex) const
{
    return get(StreamKind::Audio, streamIndex, parameter);
}
qint64 QRVMediaInfoWrapper::getAudioNumberValue(const QString &parameter, int streamIndex) const
{
    return getNumber(StreamKind::Audio, streamIndex, parameter);
}

// These macros write the bodies of getters declared in the header. Name and parameter are given
// separately because MediaInfoLib's names may hold characters that C++ names cannot, as in
// "Channel(s)/String".
#define GENERAL_TEXT(name, parameter)                                                                        \
    QString QRVMediaInfoWrapper::name() const                                                                \
    {                                                                                                        \
        return getGeneralStringValue(QStringLiteral(parameter));                                             \
    }
#define GENERAL_NUMBER(name, parameter)                                                                      \
    qint64 QRVMediaInfoWrapper::name() const                                                                 \
    {                                                                                                        \
        return getGeneralNumberValue(QStringLiteral(parameter));                                             \
    }
#define VIDEO_TEXT(name, parameter)                                                                          \
    QString QRVMediaInfoWrapper::name() const                                                                \
    {                                                                                                        \
        return getVideoStringValue(QStringLiteral(parameter));                                               \
    }
#define VIDEO_NUMBER(name, parameter)                                                                        \
    qint64 QRVMediaInfoWrapper::name() const                                                                 \
    {                                                                                                        \
        return getVideoNumberValue(QStringLiteral(parameter));                                               \
    }
// The index counts audio streams from 0. It is the position among them, not the value audioID()
// returns.
#define AUDIO_TEXT(name, parameter)                                                                          \
    QString QRVMediaInfoWrapper::name(int index) const                                                       \
    {                                                                                                        \
        return getAudioStringValue(QStringLiteral(parameter), index);                                        \
    }

// A name missing from the header fails to compile, but a misspelt parameter string does not: the
// getter would just answer empty text or 0.
GENERAL_NUMBER(generalDuration, "Duration")
GENERAL_TEXT(generalFormat, "Format")
GENERAL_TEXT(generalFormat_Version, "Format_Version")
GENERAL_NUMBER(generalAudioCount, "AudioCount")
GENERAL_TEXT(generalVideo_Format_List, "Video_Format_List")
GENERAL_TEXT(generalText_Language_List, "Text_Language_List")
GENERAL_TEXT(generalOverallBitRate_Mode, "OverallBitRate_Mode")
GENERAL_TEXT(generalOverallBitRate__String, "OverallBitRate/String")
GENERAL_NUMBER(generalStreamSize, "StreamSize")
GENERAL_TEXT(generalEncodedBy, "EncodedBy")
GENERAL_TEXT(generalEncoded_Library, "Encoded_Library")
GENERAL_TEXT(generalEncoded_Application, "Encoded_Application")

VIDEO_TEXT(videoFormat, "Format")
VIDEO_NUMBER(videoWidth, "Width")
VIDEO_NUMBER(videoHeight, "Height")
VIDEO_TEXT(videoDisplayAspectRatio__String, "DisplayAspectRatio/String")
VIDEO_TEXT(videoBitRate__String, "BitRate/String")
VIDEO_TEXT(videoFrameRate__String, "FrameRate/String")
VIDEO_TEXT(videoBitDepth__String, "BitDepth/String")
VIDEO_TEXT(videoLanguage, "Language")
VIDEO_NUMBER(videoStreamSize, "StreamSize")
VIDEO_NUMBER(videoMultiView_Count, "MultiView_Count")
VIDEO_TEXT(videoMultiView_Layout, "MultiView_Layout")

AUDIO_TEXT(audioFormat, "Format")
AUDIO_TEXT(audioFormat_Profile, "Format_Profile")
AUDIO_TEXT(audioBitRate_Mode, "BitRate_Mode")
AUDIO_TEXT(audioBitRate__String, "BitRate/String")
AUDIO_TEXT(audioChannels__String, "Channel(s)/String")
AUDIO_TEXT(audioSamplingRate__String, "SamplingRate/String")
AUDIO_TEXT(audioBitDepth__String, "BitDepth/String")
AUDIO_TEXT(audioLanguage__String, "Language/String")

QDateTime QRVMediaInfoWrapper::generalEncoded_Date() const
{
    return dateFromEncodedDate(getGeneralStringValue(QStringLiteral("Encoded_Date")));
}

qint64 QRVMediaInfoWrapper::audioID(int index) const
{
    // Only the leading number survives: an ID text "189-128" gives 189.
    return getAudioNumberValue(QStringLiteral("ID"), index);
}

QString QRVMediaInfoWrapper::audioCodec(int index) const
{
    // Older MediaInfoLib filled "Codec"; use it where it still does.
    const QString legacy = getAudioStringValue(QStringLiteral("Codec"), index);
    if (!legacy.isEmpty())
        return legacy;
    const QString format = audioFormat(index);
    // No format means no such audio stream, no open session or an earlier throw, so the further
    // lookups are skipped.
    if (format.isEmpty())
        return QString();
    return audioCodecName(format, getAudioStringValue(QStringLiteral("Format_Commercial_IfAny"), index),
                          audioFormat_Profile(index),
                          getAudioStringValue(QStringLiteral("Format_AdditionalFeatures"), index),
                          getAudioStringValue(QStringLiteral("Format_Version"), index));
}

// Waits while another thread holds a session. Create and destroy the object on the same thread:
// close() ignores a caller that is not the owner, and the lock would stay held.
QRVMediaInfoSession::QRVMediaInfoSession(const QString &fileUrlString, QRVMediaInfoWrapper &wrapper)
    : m_wrapper(wrapper)
{
    m_result = m_wrapper.open(fileUrlString);
}

QRVMediaInfoSession::~QRVMediaInfoSession()
{
    // Runs even when isOpen() is false, because a failed open() holds the lock too.
    m_wrapper.close();
}
