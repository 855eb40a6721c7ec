#pragma once

#include "mediadata/MediaTechnicalValues.h"
#include "platform/Operation.h"
#include "scanning/QRVCollectDataMatching.h"
#include "store/ObjectID.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <optional>

class Audio;
class File;

namespace store {
class Context;
} // namespace store

// The unit of work of a location scan: one per item the folder walk lists. A movie file gets its
// File row (found again by name, path and Location), its technical data through MediaInfoLib while
// the File's generalAudioCount is 0 or absent, its sidecar subtitle languages, and is then routed
// to the movie or TV match. Everything else finishes at once without touching the store.
//
// A hinted operation (made by the match sheet for one File) carries the user's choice and works in
// its own private child of the main context; it is started directly, outside any queue.
//
// start() returns at once; the operation finishes exactly once, through setFinished(true), which
// queues the save of its context before it announces the end.
class QRVCollectDataOperation : public Operation, public QRVCollectDataMatching {
public:
    // Scan operation. url: the item's "file://" URL string; context: the scan's private-queue
    // context, shared by every operation of the scan; currentLocation: the Location's id.
    QRVCollectDataOperation(const QString &url, std::shared_ptr<store::Context> context,
                            const QString &currentLocation, const QString &primaryLanguage,
                            const QString &secondaryLanguage);
    // Hinted movie match: the search phrase that replaces the file name and the index of the chosen
    // search result. mainContext: the main context, parent of the operation's own context.
    QRVCollectDataOperation(const QString &fileId, const QString &locationId, const QString &titleHint,
                            quint64 selectedIndex, const QString &primaryLanguage,
                            const QString &secondaryLanguage, store::Context *mainContext);
    // Hinted movie match of one chosen TMDb movie search result (its "id" names the movie): the
    // File is linked to that movie, whatever another search would answer now.
    QRVCollectDataOperation(const QString &fileId, const QString &locationId, const QJsonObject &movieResult,
                            const QString &primaryLanguage, const QString &secondaryLanguage,
                            store::Context *mainContext);
    // Hinted episode match: {"url": the show request, "season", "episode"}.
    QRVCollectDataOperation(const QString &fileId, const QString &locationId, const QVariantMap &episodeHint,
                            const QString &primaryLanguage, const QString &secondaryLanguage,
                            store::Context *mainContext);
    ~QRVCollectDataOperation() override;

    void start() override;
    // Also gives up the file's read and aborts the match's requests in flight, so that the
    // operation ends at once.
    void cancel() override;
    // The context's thread: start() hands every step to it anyway.
    QObject *startContext() const override;

    // A regular file whose name says it is a video (by its MIME types), or whose upper-cased name
    // ends in ".MKV" or ".DIVX". Folders, devices and pipes are not movie files.
    static bool isMovieFile(const QUrl &url);

    QUrl loadURL() const { return m_loadURL; }
    // The scan's count of items it could not catalogue: a file whose read fails (catalogued
    // without its technical data) counts, unless the operation was cancelled.
    void setFailureCount(std::shared_ptr<std::atomic<int>> count) { m_failureCount = std::move(count); }
    bool isCompleted() const { return m_completed.load(); }
    // A hinted operation that ended without the match it was asked for (and was not cancelled):
    // why, for the user; the catalog is then unchanged. Empty otherwise. Read once it has finished.
    QString failure() const { return m_failure; }

    // What the wrapper tells of one audio stream and of the whole file: read by the media reader,
    // stored on the context's thread.
    using AudioValues = MediaAudioValues;
    using TechnicalValues = MediaTechnicalValues;
    // Technical data into the File and new Audio rows (on the context's thread).
    static void copyTechnicalData(const TechnicalValues &values, File *file, store::Context *context);
    // One Audio row's values, with the codec and text fix-ups.
    static void fillAudio(const AudioValues &values, Audio *audio);
    // The codec names ("Dolby Atmos", "DTS:X") and text fix-ups of an Audio row's raw values.
    static void fixAudioValues(Audio *audio);

    // The objects the scan's shared context may hold before an operation's end lets go of them.
    static constexpr qsizetype maxRegisteredObjects = 2000;

    // QRVCollectDataMatching
    void setFinished(bool finished) override;
    UrlSession *session() override;

protected:
    store::Context *managedObjectContext() const override { return m_context.get(); }
    QString currentLocationId() const override { return m_currentLocationId; }
    QString fileId() const override { return m_fileId; }
    QString metadataLanguage() const override { return m_metadataLanguage; }
    QString secondaryMetadataLanguage() const override { return m_secondaryMetadataLanguage; }
    bool isHinted() const override { return m_isHinted; }
    QString movieTitleHint() const override { return m_movieTitleHint; }
    quint64 selectedIndex() const override { return m_selectedIndex; }
    QVariantMap episodeHint() const override { return m_episodeHint; }
    bool operationIsCancelled() const override { return isCancelled(); }
    std::shared_ptr<QRVCollectDataMatching> self() override;

    std::shared_ptr<store::Context> sharedContext() const { return m_context; }

    // The File of a scan operation, found again or inserted, with size and created refreshed;
    // nullptr when the Location is gone (the caller finishes). On the context's thread.
    File *fileForScan();
    // The File's subtitle list with its sidecar part replaced by what lies beside the file now;
    // unchanged when the folder cannot be listed.
    void updateSidecarSubtitles(File *file);
    // Routing to the match (step shared by both kinds and by the AV subclass's fallback).
    void route(File *file);
    // Keeps the media reader's ticket of the read under way, so that cancel() gives it up (at
    // once when the operation is cancelled already); 0 once the read has answered.
    void setReadTicket(quint64 ticket);
    // Counts a read that failed (see setFailureCount); on any thread.
    void countFailedRead();
    // Ends a scan operation that never touched the shared context (cancelled before it began, or
    // not a movie file): no save.
    void finishUntouched();
    // The end of a scan operation's work, on the context's thread: saves the shared context (a
    // failed save is logged and rolled back) and lets go of its objects when it holds many.
    virtual void saveScanContext();

private:
    void startScanStep();
    void startHintedStep();
    // Reads the file through the media reader while the match goes on; the values reach the File
    // on the context's thread, and the operation's end waits for them.
    void readTechnicalData(File *file);
    void technicalDataRead(const store::ObjectID &fileId, const std::optional<TechnicalValues> &values);
    void finishHinted();

    QUrl m_loadURL;
    std::shared_ptr<store::Context> m_context;
    QString m_currentLocationId;
    QString m_fileId;
    QString m_metadataLanguage;
    QString m_secondaryMetadataLanguage;
    QString m_movieTitleHint;
    quint64 m_selectedIndex = 0;
    QVariantMap m_episodeHint;
    QJsonObject m_movieResult;
    bool m_isHinted = false;
    std::atomic<bool> m_completed{false};
    std::atomic<bool> m_finishing{false};
    bool m_reading = false;               // a read of the file is under way (context's thread only)
    bool m_finishAfterRead = false;       // setFinished(true) came during the read
    std::atomic<quint64> m_readTicket{0}; // the media reader's ticket while the read is under way
    UrlSession *m_session = nullptr;
    std::shared_ptr<std::atomic<int>> m_failureCount;
    // Hinted: the title the File had when the operation began, removed only when the same save
    // links the File to another title and leaves it without files.
    store::ObjectID m_previousTitle;
    QString m_failure;
};
