/*
 * Gives typed access to an audio record of the catalog and to the file it is linked to. The class
 * declares no fields, so its values live in the managed object base and the accessors only convert
 * them.
 */
#pragma once

#include "store/ManagedObject.h"

#include <QList>
#include <QString>

#include <optional>

class File;

class Audio : public store::ManagedObject {
public:
    /* Must match the entity's name in the catalog model, as fetches and object IDs refer to
       entities by this text. */
    static QString entityName() { return QStringLiteral("Audio"); }

    std::optional<qint64> audioID() const;
    void setAudioID(std::optional<qint64> v);
    QString audioFormat() const;
    void setAudioFormat(const QString &v);
    QString audioFormat_Profile() const;
    void setAudioFormat_Profile(const QString &v);
    QString audioCodec() const;
    void setAudioCodec(const QString &v);
    QString audioChannels__String() const;
    void setAudioChannels__String(const QString &v);
    QString audioSamplingRate__String() const;
    void setAudioSamplingRate__String(const QString &v);
    QString audioBitRate__String() const;
    void setAudioBitRate__String(const QString &v);
    QString audioBitDepth__String() const;
    void setAudioBitDepth__String(const QString &v);
    QString audioBitRate_Mode() const;
    void setAudioBitRate_Mode(const QString &v);
    QString audioLanguage__String() const;
    void setAudioLanguage__String(const QString &v);

    File *audio_file() const;
    void setAudio_file(File *o);
};
