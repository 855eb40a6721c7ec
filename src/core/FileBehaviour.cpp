/*
 * Works out what the catalog shows for a file: its folder and a description of its main audio
 * stream. The folder comes from swapping the location's stored prefix in the file's path for the
 * location's readable path, then decoding the rest. The audio texts first ask
 * getMostInterestingChannel(), which picks a stream with moreInteresting() and keeps it in the
 * object, then format that stream's fields. Nothing is written to the store.
 */
#include "core/Audio.h"
#include "core/File.h"
#include "core/Location.h"

#include <QUrl>

#include <algorithm>

namespace {

// The leading number of a channel text ("8 channels" -> 8), or -1 when it has none.
int leadingNumber(const QString &s)
{
    // Only digits at the very start count: "10 channels" gives 10, but "Stereo 2" stops at once
    // with i = 0.
    int i = 0;
    while (i < s.size() && s.at(i).isDigit())
        ++i;
    // The -1 keeps "no number" apart from a real 0. Digits too large for an int give 0, which is
    // what toInt() returns on failure.
    return i ? s.left(i).toInt() : -1;
}

// True when a sorts before b (File::moreInteresting).
bool shownFirst(Audio *a, Audio *b)
{
    return File::moreInteresting({a->audioChannels__String(), a->audioCodec(), a->audioID().value_or(0)},
                                 {b->audioChannels__String(), b->audioCodec(), b->audioID().value_or(0)});
}

} // namespace

QString File::cleanedPath() const
{
    const QString filePath = path();
    Location *location = file_location();
    const QString absolute = location ? location->absolute() : QString();
    // The empty test is needed because every string starts with the empty string, which would make
    // the whole path count as relative.
    if (!location || absolute.isEmpty() || !filePath.startsWith(absolute)) {
        // No usable location: the file's own folder.
        const QString local = QUrl(filePath).toLocalFile();
        // The minimum of 1 keeps the root slash: "/a.mkv" has its last slash at 0 and gives "/".
        // "/Films/a.mkv" has it at 6 and gives "/Films".
        return local.left(std::max<qsizetype>(local.lastIndexOf(QLatin1Char('/')), 1));
    }
    QString relative = filePath.mid(absolute.size());
    while (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    // No slash left means that the file lies directly in the location, so the location's path is
    // the answer.
    const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
    relative = slash < 0 ? QString() : relative.left(slash);
    QString folder = location->path();
    if (relative.isEmpty())
        return folder;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    // Only the part cut from the file's path is decoded. Decoding location->path() as well would
    // change a folder whose real name holds a "%".
    return folder + QUrl::fromPercentEncoding(relative.toUtf8());
}

Audio *File::getMostInterestingChannel() const
{
    // The membership test below runs before isDeleted(), so a cached pointer that has left the set
    // is compared but not dereferenced.
    const QList<Audio *> audios = file_audios();
    // The cached row stays while it still belongs to this file; a deleted row is never answered.
    if (m_mostInterestingChannel && audios.contains(m_mostInterestingChannel) &&
        !m_mostInterestingChannel->isDeleted())
        return m_mostInterestingChannel;
    m_mostInterestingChannel = nullptr;
    if (audios.isEmpty())
        return nullptr;
    // shownFirst means "comes before", so the smallest element is the most interesting one. The
    // list must not be empty here, as the result is dereferenced.
    m_mostInterestingChannel = *std::min_element(audios.begin(), audios.end(), shownFirst);
    return m_mostInterestingChannel;
}

QString File::mainAudioFormat() const
{
    Audio *audio = getMostInterestingChannel();
    // "Unknown" stands for having no stream; a stream with an empty codec gives an empty text.
    return audio ? audio->audioCodec() : QStringLiteral("Unknown");
}

QString File::mainAudioFormatExtended() const
{
    Audio *audio = getMostInterestingChannel();
    if (!audio)
        return QStringLiteral("Unknown");
    const QString codec = audio->audioCodec();
    const QString channels = audio->audioChannels__String();
    const QString rate = audio->audioSamplingRate__String();
    const QString language = audio->audioLanguage__String();
    const QString depth = audio->audioBitDepth__String();
    // The separator belongs to the part, so a missing language leaves no stray ": " and a missing
    // bit depth no stray ", ".
    const QString languagePart = language.isEmpty() ? QString() : language + QLatin1String(": ");
    const QString depthPart = depth.isEmpty() ? QString() : QLatin1String(", ") + depth;

    // For this codec and bit rate the text is fixed to "Dolby 5.1", whatever the channels say. The
    // unit is accepted in two spellings.
    const QString bitRate = audio->audioBitRate__String();
    if (codec == QLatin1String("drms") &&
        (bitRate == QLatin1String("384 Kbps") || bitRate == QLatin1String("384 kb/s")))
        return QStringLiteral("%1Dolby 5.1 (%2%3)").arg(languagePart, rate, depthPart);

    // These two codecs are shown without a layout when they have 8 channels; with another count
    // they fall through to the general form.
    if (channels.contains(QLatin1String("8 channels")) &&
        (codec == QLatin1String("Dolby Atmos") || codec == QLatin1String("DTS:X")))
        return QStringLiteral("%1%2 (%3%4)").arg(languagePart, codec, rate, depthPart);

    // The tests run from most to fewest channels, so "8 channels / 6 channels" shows as 7.1. Other
    // texts are shown unchanged.
    QString channelText = channels;
    if (channels.contains(QLatin1String("8 channels")))
        channelText = QStringLiteral("7.1");
    else if (channels.contains(QLatin1String("6 channels")))
        channelText = QStringLiteral("5.1");
    else if (channels.contains(QLatin1String("2 channels")))
        channelText = QStringLiteral("Stereo");
    return QStringLiteral("%1%2 %3 (%4%5)").arg(languagePart, codec, channelText, rate, depthPart);
}

bool File::moreInteresting(const AudioRank &a, const AudioRank &b)
{
    // More channels first, then codec descending.
    const int na = leadingNumber(a.channels), nb = leadingNumber(b.channels);
    // Compare channel counts as numbers so that "10 channels" ranks above "2 channels".
    const int byChannels =
        (na >= 0 && nb >= 0) ? (na > nb) - (na < nb) : QString::compare(a.channels, b.channels);
    // The difference of the two comparisons is 1, 0 or -1: for 10 against 2 it is 1, so a comes
    // first.
    if (byChannels)
        return byChannels > 0;
    const int byCodec = QString::compare(a.codec, b.codec);
    if (byCodec)
        return byCodec > 0;
    // Gives false for two equal ranks, as std::min_element needs from its comparison.
    return a.id < b.id; // stable choice among equals
}

QString File::mainAudioFormatChannels() const
{
    Audio *audio = getMostInterestingChannel();
    return audio ? channelLayout(audio->audioChannels__String()) : QString();
}

QString File::channelLayout(const QString &channels)
{
    // The " c" after the digit keeps longer numbers out: "10 channels" does not start with "1 c"
    // and is returned as it stands, while "1 channel" matches and gives "1.0".
    static const std::pair<const char *, const char *> layouts[] = {
        {"6 c", "5.1"}, {"8 c", "7.1"}, {"2 c", "2.0"}, {"1 c", "1.0"}, {"3 c", "2.1"}, {"7 c", "6.1"}};
    for (const auto &[prefix, layout] : layouts) {
        if (channels.startsWith(QLatin1String(prefix)))
            return QString::fromLatin1(layout);
    }
    return channels;
}
