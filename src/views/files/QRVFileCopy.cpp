#include "views/files/QRVFileCopy.h"

#include "platform/Bookmark.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QUrl>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace QRVFileCopy {

namespace {

constexpr qint64 kChunk = 1 << 20;

// Brackets the copy with access to the file's location folder.
class LocationAccess {
public:
    explicit LocationAccess(const QByteArray &bookmark)
    {
        if (bookmark.isEmpty())
            return;
        const Bookmark::Resolution res = Bookmark::resolve(bookmark);
        if (res.ok && Bookmark::startAccessing(res.path))
            m_path = res.path;
    }
    ~LocationAccess()
    {
        if (!m_path.isEmpty())
            Bookmark::stopAccessing(m_path);
    }
    LocationAccess(const LocationAccess &) = delete;
    LocationAccess &operator=(const LocationAccess &) = delete;

private:
    QString m_path;
};

bool isPlainFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

QString systemError()
{
    return QString::fromLocal8Bit(strerror(errno));
}

QString quoted(const QString &text)
{
    return QStringLiteral("\u201C%1\u201D").arg(text);
}

} // namespace

QString localPath(const QString &storedPath)
{
    const QUrl url(storedPath);
    return url.isLocalFile() ? url.toLocalFile() : storedPath;
}

Result copyFileToFolder(const QString &source, const QString &folder, const QString &name,
                        const QByteArray &locationBookmark, const CancelFlag &cancel)
{
    Result r;
    const QString folderName = QFileInfo(folder).fileName().isEmpty() ? folder : QFileInfo(folder).fileName();
    r.message = QStringLiteral("%1 couldn\u2019t be copied to %2.").arg(quoted(name), quoted(folderName));
    // The reason for a failure, looking again at what may have changed meanwhile.
    auto fail = [&](const QString &reason) {
        if (!QFileInfo(folder).isDir())
            r.information = QStringLiteral("The folder %1 doesn\u2019t exist.").arg(quoted(folder));
        else if (!QFileInfo::exists(source))
            r.information = QStringLiteral("The file %1 doesn\u2019t exist.").arg(quoted(source));
        else
            r.information = reason;
        return r;
    };

    if (!isPlainFileName(name))
        return fail(QStringLiteral("The file name is not valid."));
    if (folder.isEmpty())
        return fail(QStringLiteral("No folder was chosen."));
    r.destination = QDir(folder).filePath(name);

    LocationAccess access(locationBookmark);
    QFile in(source);
    if (!QFileInfo(source).isFile() || !in.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("The file could not be read: %1").arg(in.errorString()));
    const QFileInfo target(r.destination);
    if (target.exists() || target.isSymLink())
        return fail(QStringLiteral("An item named %1 already exists in this folder.").arg(quoted(name)));

    // Hidden while it is written; removed again unless the rename below succeeds.
    // Its name stays within the file system's limit (255 bytes) whatever the file's name.
    QString base = name;
    while (base.toUtf8().size() > 200)
        base.chop(base.size() > 1 && base.back().isLowSurrogate() ? 2 : 1);
    QTemporaryFile out(QDir(folder).filePath(QStringLiteral(".%1.XXXXXX.part").arg(base)));
    if (!out.open())
        return fail(QStringLiteral("The copy could not be created: %1").arg(out.errorString()));

    // Written straight to the descriptor, so that a failed write tells its reason.
    const int fd = out.handle();
    QByteArray buffer(kChunk, Qt::Uninitialized);
    for (;;) {
        if (cancel && cancel->load())
            return fail(QStringLiteral("The copy was cancelled."));
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0)
            return fail(QStringLiteral("The file could not be read: %1").arg(in.errorString()));
        if (n == 0)
            break;
        for (qint64 done = 0; done < n;) {
            const ssize_t w = ::write(fd, buffer.constData() + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return fail(QStringLiteral("The copy could not be written: %1").arg(systemError()));
            done += w;
        }
    }
    // Errors of delayed writes (a full disk, a network folder) show up here, not in write().
    if (::fsync(fd) != 0)
        return fail(QStringLiteral("The copy could not be written: %1").arg(systemError()));
    out.setPermissions(in.permissions());
    out.setFileTime(in.fileTime(QFileDevice::FileModificationTime), QFileDevice::FileModificationTime);
    // Never over a file that appeared meanwhile.
    if (QFileInfo::exists(r.destination) || !out.rename(r.destination))
        return fail(QFileInfo::exists(r.destination)
                        ? QStringLiteral("An item named %1 already exists in this folder.").arg(quoted(name))
                        : QStringLiteral("The copy could not be renamed: %1").arg(out.errorString()));
    // Under its real name now, the file stays.
    out.setAutoRemove(false);
    r.ok = true;
    r.message.clear();
    return r;
}

} // namespace QRVFileCopy
