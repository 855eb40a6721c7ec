#include "platform/Bookmark.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <sys/stat.h>

namespace {
constexpr quint32 Magic = 0x43544242; // "CTBB"
constexpr quint16 Version = 1;

bool statPath(const QString &path, quint64 *dev, quint64 *ino)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    *dev = static_cast<quint64>(st.st_dev);
    *ino = static_cast<quint64>(st.st_ino);
    return true;
}

// The recorded path, device and inode of bookmark data; false with `error` set when it cannot be read.
bool readData(const QByteArray &data, QString *path, quint64 *dev, quint64 *ino, QString *error)
{
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    quint16 version = 0;
    in >> magic >> version;
    if (in.status() != QDataStream::Ok || magic != Magic) {
        *error = QStringLiteral("The bookmark data is not in a known format.");
        return false;
    }
    if (version != Version) {
        *error = QStringLiteral("The bookmark data has an unsupported version (%1).").arg(version);
        return false;
    }
    in >> *path >> *dev >> *ino;
    if (in.status() != QDataStream::Ok || path->isEmpty() || !QDir::isAbsolutePath(*path)) {
        *error = QStringLiteral("The bookmark data is damaged.");
        return false;
    }
    return true;
}
} // namespace

QByteArray Bookmark::create(const QString &path, QString *error)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    quint64 dev = 0, ino = 0;
    if (path.isEmpty() || !statPath(absolute, &dev, &ino)) {
        if (error)
            *error =
                QStringLiteral("The file “%1” couldn’t be opened because there is no such file.").arg(path);
        return QByteArray();
    }
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << Magic << Version << absolute << dev << ino;
    if (error)
        error->clear();
    return data;
}

Bookmark::Resolution Bookmark::resolve(const QByteArray &data)
{
    Resolution r;
    QString path;
    quint64 dev = 0, ino = 0;
    if (!readData(data, &path, &dev, &ino, &r.error))
        return r;
    // The folder must still be there, on the file system it was on: a missing path (deleted,
    // renamed, unmounted) or another file system at it (a mount point left behind by an unmounted
    // drive, another drive mounted there) does not resolve.
    quint64 nowDev = 0, nowIno = 0;
    r.path = path;
    r.missing = true;
    if (!statPath(path, &nowDev, &nowIno)) {
        r.error =
            QStringLiteral("The file \u201C%1\u201D couldn\u2019t be opened because there is no such file.")
                .arg(QFileInfo(path).fileName());
        return r;
    }
    if (nowDev != dev) {
        r.error = QStringLiteral("\u201C%1\u201D is now on another volume.").arg(path);
        return r;
    }
    r.ok = true;
    r.missing = false;
    r.stale = nowIno != ino;
    return r;
}

QString Bookmark::recordedPath(const QByteArray &data)
{
    QString path, error;
    quint64 dev = 0, ino = 0;
    return readData(data, &path, &dev, &ino, &error) ? path : QString();
}

bool Bookmark::startAccessing(const QString &)
{
    return true;
}

void Bookmark::stopAccessing(const QString &) {}
