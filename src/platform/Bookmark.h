#pragma once

#include <QByteArray>
#include <QString>

// A folder or file reference that notices when its target was replaced: our own small format
// holding the absolute path with its device and inode.
class Bookmark {
public:
    struct Resolution {
        bool ok = false;    // the data could be read
        QString path;       // the recorded absolute path (when ok)
        bool stale = false; // the path is gone or now names another file/folder
        QString error;      // why the data could not be read (when !ok)
    };

    // Bookmark data for an existing path; empty with `error` set when it cannot be made.
    static QByteArray create(const QString &path, QString *error = nullptr);
    static Resolution resolve(const QByteArray &data);

    // No sandbox on Linux: access always succeeds; kept so callers bracket file work as designed.
    static bool startAccessing(const QString &path);
    static void stopAccessing(const QString &path);
};
