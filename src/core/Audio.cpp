/*
 * Reads and writes the values of one audio record through the string-keyed calls of the managed
 * object base, with no state of its own here. Each getter and its setter spell the same key
 * separately, so a renamed attribute has to change in both, and the compiler won't catch a
 * mismatch. Numbers travel as optionals and texts as QString, while the link to the file goes
 * through the relationship calls.
 */
#include "core/Audio.h"

#include "core/File.h"

// Accessors keep the store's attribute and relationship names.

std::optional<qint64> Audio::audioID() const
{
    return intValue("audioID");
}

// Taking an optional keeps an absent ID apart from an ID of 0; store::nilOr turns either into what
// setValue takes.
void Audio::setAudioID(std::optional<qint64> v)
{
    setValue(QStringLiteral("audioID"), store::nilOr(v));
}

QString Audio::audioFormat() const
{
    return stringValue("audioFormat");
}

// A null QString is written as an invalid QVariant, but an empty one that isn't null is written as
// a text. The other text setters here keep the same distinction.
void Audio::setAudioFormat(const QString &v)
{
    setValue(QStringLiteral("audioFormat"), v.isNull() ? QVariant() : QVariant(v));
}

QString Audio::audioFormat_Profile() const
{
    return stringValue("audioFormat_Profile");
}

void Audio::setAudioFormat_Profile(const QString &v)
{
    setValue(QStringLiteral("audioFormat_Profile"), v.isNull() ? QVariant() : QVariant(v));
}

QString Audio::audioCodec() const
{
    return stringValue("audioCodec");
}

void Audio::setAudioCodec(const QString &v)
{
    setValue(QStringLiteral("audioCodec"), v.isNull() ? QVariant() : QVariant(v));
}

QString Audio::audioChannels__String() const
{
    return stringValue("audioChannels__String");
}

void Audio::setAudioChannels__String(const QString &v)
{
    setValue(QStringLiteral("audioChannels__String"), v.isNull() ? QVariant() : QVariant(v));
}

QString Audio::audioSamplingRate__String() const
{
    return stringValue("audioSamplingRate__String");
}

void Audio::setAudioSamplingRate__String(const QString &v)
{
    setValue(QStringLiteral("audioSamplingRate__String"), v.isNull() ? QVariant() : QVariant(v));
}

QString Audio::audioBitRate__String() const
{
    return stringValue("audioBitRate__String");
}

void Audio::setAudioBitRate__String(const QString &v)
{
    setValue(QStringLiteral("audioBitRate__String"), v.isNull() ? QVariant() : QVariant(v));
}

QString Audio::audioBitDepth__String() const
{
    return stringValue("audioBitDepth__String");
}

void Audio::setAudioBitDepth__String(const QString &v)
{
    setValue(QStringLiteral("audioBitDepth__String"), v.isNull() ? QVariant() : QVariant(v));
}

QString Audio::audioBitRate_Mode() const
{
    return stringValue("audioBitRate_Mode");
}

void Audio::setAudioBitRate_Mode(const QString &v)
{
    setValue(QStringLiteral("audioBitRate_Mode"), v.isNull() ? QVariant() : QVariant(v));
}

QString Audio::audioLanguage__String() const
{
    return stringValue("audioLanguage__String");
}

void Audio::setAudioLanguage__String(const QString &v)
{
    setValue(QStringLiteral("audioLanguage__String"), v.isNull() ? QVariant() : QVariant(v));
}

File *Audio::audio_file() const
{
    return related<File>("audio_file");
}

// The link is set with setToOne, not with setValue as the attributes are, because it refers to
// another managed object.
void Audio::setAudio_file(File *o)
{
    setToOne(QStringLiteral("audio_file"), o);
}
