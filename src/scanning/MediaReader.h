#pragma once

#include "mediadata/MediaTechnicalValues.h"
#include "mediadata/QRVAVAsset.h"

#include <QString>

#include <functional>
#include <memory>

// Reads media files in a helper process of its own (cinetrove-mediareader), with MediaInfoLib or
// with libavformat and the MP4 tag reader, one file at a time on one long-lived reading thread, so
// that a hostile file costs only its own read. No media file is parsed in this process. The helper
// runs under an address-space limit; a read that runs past the time limit is given up and the
// helper killed; a helper that dies or fails is started again for the next file, and one that
// ends while idle is reaped at once. Such a file is answered as Failed, with a log line naming it.
//
// A helper that cannot be started, that keeps ending as it starts or that does not get ready in
// time fails every read; the reader then posts notWorkingNotification once and fails the reads
// that follow at once, until forgetFailures(). A libavformat reader that cannot be loaded is told
// the same way, once; the helper goes on with MediaInfoLib's reads and tries the load again at
// each AV read, so a reader put back is used from the next one on.
//
// A helper leads a process group of its own, and a give-up ends the whole group: a wrapper that
// runs the helper as its child holds no read up. No helper outlives the program: its end kills
// the one running or starting, and starts none after.
class MediaReader {
public:
    enum class Status {
        Read,          // values (read) or asset (readAsset) holds the file's data
        NotRecognised, // the reader does not recognise the file, or it is not a regular file
        Failed,        // the read threw, passed a limit, its helper died or could not start, or it
                       // was given up
    };
    struct Result {
        Status status = Status::NotRecognised;
        MediaTechnicalValues values;
        QRVAVAsset asset;
        QString error; // why a readAsset answered NotRecognised
    };
    using Completion = std::function<void(const Result &)>;

    struct Limits {
        int timeMs = 30000;                   // per file, from the request to the answer
        qint64 memoryBytes = qint64(2) << 30; // the helper's address space
        int readyMs = 5000; // from a helper's start to its "ready" (some 34 ms idle, 0.5 s under load)
    };

    static MediaReader &shared();

    // Queues a MediaInfoLib read of a "file://" URL string or an absolute path. The completion runs
    // exactly once, on the reading thread. Answers a ticket for abandon().
    quint64 read(const QString &fileUrlString, Completion completion);
    // The same with libavformat and the MP4 tag reader: the answer's asset.
    quint64 readAsset(const QString &fileUrlString, Completion completion);
    // Starts a helper ahead of the first read when none runs, so that a scan's first file does
    // not wait for it. Cheap to call again.
    void prepare();
    // A stop: drops a prepare() not acted on yet and gives up a helper starting ahead of the
    // reads, from any thread, without waiting.
    void cancelPrepare();
    // Gives a read up at once, from any thread, without waiting: a queued read is dropped, a
    // running one stopped by killing its helper, as is a helper still starting for it or ahead
    // of the reads. Its completion runs with Failed.
    void abandon(quint64 ticket);
    // Once the helper is known not to work, every read fails at once without starting one (the
    // file is catalogued without data, to be read again). A new scan calls this: the next read
    // tries a helper again, and a failure is told again.
    void forgetFailures();

    Limits limits() const;
    // Applies from the next read on.
    void setLimits(const Limits &limits);

    // The helper: the path set here, else the one the environment variable programVariable names,
    // else cinetrove-mediareader beside the running executable or in ../libexec from it. Empty
    // when there is none.
    static QString programPath();
    static void setProgramPath(const QString &path);
    // The helper installed beside an executable in folder (or in ../libexec from it); empty when
    // none can run, with *whyNot naming a file that is there but not executable.
    static QString installedProgram(const QString &folder, QString *whyNot = nullptr);
    static QString executableFolder();
    static constexpr char programVariable[] = "CINETROVE_MEDIAREADER";

    // Posted (NotificationCenter) when the helper cannot be started, or has ended (or not got
    // ready) as it started startFailuresToTell times in a row, or cannot load its libavformat
    // reader; userInfo "message" and "reason" say so for the window.
    static constexpr char notWorkingNotification[] = "MediaReaderNotWorking";
    static constexpr int startFailuresToTell = 3;

    // The URL string of the file the reading thread is at, empty when idle.
    QString fileBeingRead() const;

    MediaReader(const MediaReader &) = delete;
    MediaReader &operator=(const MediaReader &) = delete;

private:
    MediaReader();
    ~MediaReader();
    struct Private;
    std::unique_ptr<Private> d;
};
