#pragma once

#include <QByteArray>
#include <QString>

// A folder or file reference that notices when its target was replaced: our own small format
// holding the absolute path with its device and inode.
class Bookmark {
public:
    struct Resolution {
        bool ok = false;      // the data could be read and its path exists on the recorded file system
        bool missing = false; // the data could be read, but its target is gone (!ok)
        QString path;         // the recorded absolute path (when ok or missing)
        bool stale = false;   // the path now names another file or folder of the same file system
        QString error;        // why it does not resolve (when !ok)
    };

    // Bookmark data for an existing path; empty with `error` set when it cannot be made.
    static QByteArray create(const QString &path, QString *error = nullptr);
    static Resolution resolve(const QByteArray &data);
    // The absolute path the data records, read without looking at the disk; empty when the data
    // cannot be read.
    static QString recordedPath(const QByteArray &data);

    // No sandbox on Linux: access always succeeds; kept so callers bracket file work as designed.
    static bool startAccessing(const QString &path);
    static void stopAccessing(const QString &path);
};
