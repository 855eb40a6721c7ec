/*
 * Walks a folder tree depth first and returns the visible items as encoded file URLs. For one
 * folder, walk() reads all names, then examines and records each entry, then closes the folder and
 * recurses into the subfolders it found. Trouble with an entry or folder is logged, counted and
 * passed over, so its siblings are still listed. The counters and the stop flag are shared by all
 * levels of the recursion, and items() resets them before each walk.
 */
#include "scanning/FolderWalk.h"

#include "scanning/ScanningLog.h"

#include "mediadata/LoggedName.h"

#include <QDebug>
#include <QFile>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The root may be a link to a folder; below it, only what lstat calls a folder is opened.
int openFolder(const QByteArray &path)
{
    return ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

QString reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

FolderWalk::FolderWalk(const QString &root, std::function<bool()> cancelled, Opener opener)
    : m_root(QFile::encodeName(root)), m_cancelled(std::move(cancelled)),
      m_opener(opener ? std::move(opener) : Opener(openFolder))
{
    // A root of "/" keeps its slash; "/media//" becomes "/media".
    while (m_root.size() > 1 && m_root.endsWith('/'))
        m_root.chop(1);
}

QStringList FolderWalk::items()
{
    m_skipped = 0;
    m_listed = 0;
    m_stopped = false;
    QStringList out;
    walk(m_root, out);
    // Sorts whole URLs, so a folder's contents need not follow it directly: "a-b" comes between
    // "a" and "a/x", as '-' sorts before '/'.
    std::sort(out.begin(), out.end());
    return out;
}

void FolderWalk::walk(const QByteArray &folder, QStringList &out)
{
    const int fd = m_opener(folder);
    if (fd < 0) {
        // Saved first, as the logging calls may overwrite errno.
        const int error = errno;
        qCWarning(lcScanning).noquote() << "Folder" << loggedname::escaped(folder)
                                        << "cannot be read:" << reason(error) << "- it is skipped";
        ++m_skipped;
        return;
    }
    // On success the stream owns the descriptor and closedir releases it; on failure it is still
    // ours to close.
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        const int error = errno;
        ::close(fd);
        qCWarning(lcScanning).noquote() << "Folder" << loggedname::escaped(folder)
                                        << "cannot be read:" << reason(error) << "- it is skipped";
        ++m_skipped;
        return;
    }
    // The entries first, then the folder is closed before any subfolder opens: one descriptor at a
    // time, however deep the tree.
    QList<QByteArray> names;
    // readdir returns null both at the end and on an error, and only errno tells them apart, so it
    // is zeroed before each call.
    errno = 0;
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.') // hidden entries, "." and ".."
            names.append(QByteArray(entry->d_name));
        errno = 0;
    }
    const int readError = errno;
    QList<QByteArray> folders;
    // Turns false at the first EACCES, when the folder can be listed but not searched. The
    // remaining entries would fail alike, so they are counted as skipped without a log line each.
    bool enterable = true;
    for (const QByteArray &name : std::as_const(names)) {
        if (m_stopped)
            break;
        bool valid = true;
        const QString shown = loggedname::escaped(name, &valid);
        if (!valid) {
            qCWarning(lcScanning).noquote() << "The name" << shown << "in" << loggedname::escaped(folder)
                                            << "is not valid UTF-8 - it is skipped";
            ++m_skipped;
            continue;
        }
        QByteArray path = folder;
        if (!path.endsWith('/'))
            path += '/';
        path += name;
        // PATH_MAX includes the terminating null byte, so a path of exactly that many bytes is
        // already too long.
        if (path.size() >= PATH_MAX) {
            qCWarning(lcScanning).noquote()
                << "The path" << loggedname::escaped(path.left(200)) + QStringLiteral("\u2026")
                << QStringLiteral("is longer than the system allows (%1 bytes) - it is skipped")
                       .arg(PATH_MAX);
            ++m_skipped;
            continue;
        }
        struct stat info {};
        // Looks the name up relative to the open folder. Without AT_SYMLINK_NOFOLLOW a link to a
        // folder would pass S_ISDIR below and be entered, and a link to a parent would loop.
        if (!enterable || ::fstatat(::dirfd(dir), name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            const int error = errno;
            if (enterable && error == EACCES) {
                enterable = false;
                qCWarning(lcScanning).noquote()
                    << "Folder" << loggedname::escaped(folder)
                    << "can be listed but not entered:" << reason(error) << "- its entries are skipped";
            } else if (enterable) {
                qCWarning(lcScanning).noquote() << "Cannot read" << loggedname::escaped(path) << ":"
                                                << reason(error) << "- it is skipped";
            }
            ++m_skipped;
            continue;
        }
        out.append(QUrl::fromLocalFile(QFile::decodeName(path)).toString(QUrl::FullyEncoded));
        if (S_ISDIR(info.st_mode))
            folders.append(path);
        // Asks after every 256 items listed across the whole walk, not per folder; skipped entries
        // do not advance the count.
        if ((++m_listed % 256) == 0 && m_cancelled && m_cancelled())
            m_stopped = true;
    }
    ::closedir(dir);
    // Names read before the error have been handled above; the unread rest counts as one skip.
    if (readError != 0) {
        qCWarning(lcScanning).noquote() << "Folder" << loggedname::escaped(folder)
                                        << "could not be read to its end:" << reason(readError);
        ++m_skipped;
    }
    for (const QByteArray &sub : std::as_const(folders)) {
        if (m_stopped)
            break;
        walk(sub, out);
    }
}
