#pragma once

#include "scanning/MediaTechnicalValues.h"

#include <QString>

#include <functional>
#include <memory>

// Reads the technical data of media files with MediaInfoLib in a helper process of its own
// (cinetrove-mediareader), one file at a time on one long-lived reading thread, so that a hostile
// file costs only its own read. The helper runs under an address-space limit; a read that runs past
// the time limit is given up and the helper killed; a helper that dies or fails is started again for
// the next file. Such a file is answered as Failed, with a log line naming it.
//
// Without the helper program, files are read in this process, unbounded (logged once).
class MediaReader {
public:
    enum class Status {
        Read,          // values holds the file's data
        NotRecognised, // MediaInfoLib does not recognise the file, or it is not a regular file
        Failed,        // the read threw, passed a limit, its helper died, or it was given up
    };
    struct Result {
        Status status = Status::NotRecognised;
        MediaTechnicalValues values;
    };
    using Completion = std::function<void(const Result &)>;

    struct Limits {
        int timeMs = 30000;                   // per file, from the request to the answer
        qint64 memoryBytes = qint64(2) << 30; // the helper's address space
    };

    static MediaReader &shared();

    // Queues a read of a "file://" URL string or an absolute path. The completion runs exactly
    // once, on the reading thread. Answers a ticket for abandon().
    quint64 read(const QString &fileUrlString, Completion completion);
    // Gives a read up at once, from any thread, without waiting: a queued read is dropped, a
    // running one stopped by killing its helper. Its completion runs with Failed.
    void abandon(quint64 ticket);

    Limits limits() const;
    // Applies from the next read on.
    void setLimits(const Limits &limits);

    // The helper: the path set here, else cinetrove-mediareader beside the running executable,
    // else the one built with the program. Empty when there is none.
    static QString programPath();
    static void setProgramPath(const QString &path);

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
