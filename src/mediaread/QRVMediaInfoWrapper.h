#pragma once

#include <QDateTime>
#include <QString>

#include <atomic>
#include <memory>

class QMutex;

// The one object that talks to MediaInfoLib. One process-wide instance (shared()); a thread owns it
// from open() to close(), and another thread's open() waits until then. Getters answer empty text and
// 0 when the calling thread has no file open.
class QRVMediaInfoWrapper {
public:
    enum class StreamKind { General, Video, Audio, Text };

    static QRVMediaInfoWrapper &shared();

    // A "file://" URL string (percent escapes decoded) or an absolute path. Answers MediaInfoLib's
    // count of opened files: 1 when recognised, 0 otherwise (also for an empty path or a folder).
    // Always call close() afterwards, whatever the answer.
    // MediaInfoLib's exceptions are caught: a file whose reading throws answers 0, its getters
    // answer nothing, and lastError() tells what was thrown until close().
    int open(const QString &fileUrlString);
    int openPath(const QString &path);
    void close();
    QString lastError() const;

    // Generic access: MediaInfoLib's Get with info kind Text and search kind Name.
    QString get(StreamKind kind, int streamNumber, const QString &parameter) const;
    qint64 getNumber(StreamKind kind, int streamNumber, const QString &parameter) const;

    QString getGeneralStringValue(const QString &parameter) const;
    qint64 getGeneralNumberValue(const QString &parameter) const;
    QString getVideoStringValue(const QString &parameter) const;
    qint64 getVideoNumberValue(const QString &parameter) const;
    QString getAudioStringValue(const QString &parameter, int streamIndex) const;
    qint64 getAudioNumberValue(const QString &parameter, int streamIndex) const;

    qint64 generalDuration() const; // milliseconds
    QString generalFormat() const;
    QString generalFormat_Version() const;
    qint64 generalAudioCount() const;
    QString generalVideo_Format_List() const;
    QString generalText_Language_List() const;
    QString generalOverallBitRate_Mode() const;
    QString generalOverallBitRate__String() const;
    qint64 generalStreamSize() const;
    QString generalEncodedBy() const;
    QString generalEncoded_Library() const;
    QString generalEncoded_Application() const;
    QDateTime generalEncoded_Date() const; // invalid when absent or unparsable

    QString videoFormat() const;
    qint64 videoWidth() const;
    qint64 videoHeight() const;
    QString videoDisplayAspectRatio__String() const;
    QString videoBitRate__String() const;
    QString videoFrameRate__String() const;
    QString videoBitDepth__String() const;
    QString videoLanguage() const;
    qint64 videoStreamSize() const;
    qint64 videoMultiView_Count() const;
    QString videoMultiView_Layout() const;

    qint64 audioID(int index) const;
    QString audioFormat(int index) const;
    QString audioFormat_Profile(int index) const;
    QString audioCodec(int index) const; // derived from the format, see audioCodecName()
    QString audioBitRate_Mode(int index) const;
    QString audioBitRate__String(int index) const;
    QString audioChannels__String(int index) const;
    QString audioSamplingRate__String(int index) const;
    QString audioBitDepth__String(int index) const;
    QString audioLanguage__String(int index) const;

    // Pure helpers, public for the callers' and the tests' sake.
    // Leading decimal digits (optional sign) of the text, clamped to 64 bits; 0 without digits.
    static qint64 numberFromText(const QString &text);
    // "2017-05-03 10:20:30 UTC", "UTC 2017-05-03 10:20:30" (older MediaInfoLib) or without zone: UTC.
    static QDateTime dateFromEncodedDate(const QString &text);
    // The short codec name MediaInfoLib's deprecated "Codec" gave ("AC3", "AC3+", "TrueHD", "DTS-HD",
    // "DTS:X", "Dolby Atmos", "AAC LC", ...) from the fields it still fills.
    static QString audioCodecName(const QString &format, const QString &commercialName,
                                  const QString &profile, const QString &additionalFeatures,
                                  const QString &formatVersion = QString());
    // A "file://" URL string's local path, or the string itself when it is a plain absolute path.
    static QString pathFromUrlString(const QString &fileUrlString);

    QRVMediaInfoWrapper(const QRVMediaInfoWrapper &) = delete;
    QRVMediaInfoWrapper &operator=(const QRVMediaInfoWrapper &) = delete;

private:
    QRVMediaInfoWrapper();
    ~QRVMediaInfoWrapper();
    bool ownedByCaller() const;

    struct Private;
    std::unique_ptr<Private> d;
    std::unique_ptr<QMutex> m_sessionMutex;
    std::atomic<void *> m_owner{nullptr};
};

// Opens on construction and closes on destruction, so every path closes.
class QRVMediaInfoSession {
public:
    explicit QRVMediaInfoSession(const QString &fileUrlString,
                                 QRVMediaInfoWrapper &wrapper = QRVMediaInfoWrapper::shared());
    ~QRVMediaInfoSession();
    bool isOpen() const { return m_result == 1; }
    int result() const { return m_result; }
    QRVMediaInfoWrapper &wrapper() const { return m_wrapper; }

    QRVMediaInfoSession(const QRVMediaInfoSession &) = delete;
    QRVMediaInfoSession &operator=(const QRVMediaInfoSession &) = delete;

private:
    QRVMediaInfoWrapper &m_wrapper;
    int m_result = 0;
};
