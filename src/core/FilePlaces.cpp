/*
 * Decides whether a catalogued file's path lies in the folder of its location, for one file before
 * the disk is changed and for a whole catalog at once. Both ways share pathInside(), which turns a
 * stored path into a local one and compares it as text. diskPath() then also follows links on the
 * disk, while catalogProblem() judges by the stored rows and bookmark data alone. An empty result
 * from pathInside() or diskPath() means refusal, but from bookmarkProblem() or catalogProblem() it
 * means that nothing is wrong.
 */
#include "core/FilePlaces.h"

#include "core/File.h"
#include "core/Location.h"
#include "platform/Bookmark.h"
#include "store/Context.h"
#include "store/FetchRequest.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QUrl>

namespace {

// A stored value as a message shows it: long ones cut.
QString shown(const QString &value)
{
    constexpr qsizetype most = 160;
    // The cut text is 159 characters plus the ellipsis, so it is again exactly 160 long.
    return value.size() <= most ? value : value.left(most - 1) + QChar(0x2026);
}

// Compares text only, so both paths must already be in clean form. The slash test keeps
// "/Films2/a.mkv" out of "/Films". The length test comes first, which keeps at() in range and
// refuses the folder itself.
bool isInside(const QString &path, const QString &folder)
{
    return path.size() > folder.size() + 1 && path.startsWith(folder) && path.at(folder.size()) == u'/';
}

} // namespace

namespace FilePlaces {

bool isLocationFolder(const QString &path)
{
    // The clean form matters to isInside(), which expects a slash right after the folder: with
    // "/Films/" as folder, "/Films/a.mkv" would not match.
    return QDir::isAbsolutePath(path) && path != QLatin1String("/") && !path.contains(QChar(0)) &&
           QDir::cleanPath(path) == path;
}

QString pathInside(const QString &storedPath, const QString &folder)
{
    // This has to come before the comparison: with an empty folder, isInside() would accept any
    // absolute path of two characters or more. catalogProblem() does pass an empty folder for a
    // location without one.
    if (!isLocationFolder(folder))
        return QString();
    const QUrl url(storedPath);
    const QString local = url.isLocalFile() ? url.toLocalFile() : storedPath;
    // The checks look at the decoded path, the one that would be used. "/Films/../Other/a.mkv"
    // begins with "/Films/", but its clean form is "/Other/a.mkv", so it is refused.
    if (local.contains(QChar(0)) || QDir::cleanPath(local) != local || !isInside(local, folder))
        return QString();
    return local;
}

QString bookmarkProblem(const QString &name, const QByteArray &bookmark, const QString &folder)
{
    if (bookmark.isEmpty())
        return QString();
    const QString recorded = Bookmark::recordedPath(bookmark);
    if (recorded.isEmpty())
        return QStringLiteral("its location \u201C%1\u201D has a bookmark that cannot be read")
            .arg(shown(name));
    // An exact text comparison: another spelling of the same folder, such as one through a link,
    // counts as a different path.
    if (recorded == folder)
        return QString();
    if (folder.isEmpty())
        return QStringLiteral("its location \u201C%1\u201D has no folder, but a bookmark that points to "
                              "\u201C%2\u201D")
            .arg(shown(name), shown(recorded));
    return QStringLiteral("its location \u201C%1\u201D has a bookmark that points to \u201C%2\u201D, not to "
                          "its folder \u201C%3\u201D")
        .arg(shown(name), shown(recorded), shown(folder));
}

// `problem` must not be null, as each refusal writes through it; on success it is left untouched,
// so test the returned path and not the message. The text checks run before the disk is asked.
QString diskPath(const File *file, QString *problem)
{
    // A null file is handled like a file without a location, with an empty name in the message.
    const Location *location = file ? file->file_location() : nullptr;
    const QString name = file ? file->name() : QString();
    if (!location) {
        *problem = QStringLiteral("The file \u201C%1\u201D belongs to no location.").arg(shown(name));
        return QString();
    }
    const QString folder = location->path();
    if (!isLocationFolder(folder)) {
        *problem =
            QStringLiteral("The location \u201C%1\u201D of the file \u201C%2\u201D has no usable folder "
                           "(\u201C%3\u201D).")
                .arg(shown(location->name()), shown(name), shown(folder));
        return QString();
    }
    const QString path = pathInside(file->path(), folder);
    if (path.isEmpty()) {
        *problem = QStringLiteral("The path of the file \u201C%1\u201D (\u201C%2\u201D) does not lie in the "
                                  "folder \u201C%3\u201D of its location.")
                       .arg(shown(name), shown(file->path()), shown(folder));
        return QString();
    }
    // A folder on the way may be a link to elsewhere (the location's folder itself may be one).
    const QString realFolder = QFileInfo(folder).canonicalFilePath();
    // The parent is resolved rather than the file, so the file need not exist and a link in its
    // last part is not followed. If "/Films/New" links to "/Other", the parent of
    // "/Films/New/a.mkv" resolves to "/Other" and the file is refused.
    const QString realParent = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    // canonicalFilePath() is empty for a folder that does not exist; the text check then decides
    // alone. Equality is tested separately because isInside() does not count a folder as inside
    // itself.
    if (!realFolder.isEmpty() && !realParent.isEmpty() && realParent != realFolder &&
        !isInside(realParent, realFolder)) {
        *problem = QStringLiteral(
                       "The file \u201C%1\u201D lies in \u201C%2\u201D, outside the folder \u201C%3\u201D "
                       "of its location.")
                       .arg(shown(path), shown(realParent), shown(realFolder));
        return QString();
    }
    // The path as catalogued, not the resolved one, so links among its folders remain in it.
    return path;
}

QString catalogProblem(store::Context *context)
{
    store::StoreError error;
    // Each row starts with the object's id at index 0; the requested columns follow from index 1
    // in the order given here. Changing this list means changing the indexes below.
    const QList<QVariantList> locations = context->fetchValues(
        store::FetchRequest(Location::entityName()),
        {QStringLiteral("path"), QStringLiteral("name"), QStringLiteral("bookmark")}, &error);
    if (!error.isNull())
        return QStringLiteral("its locations could not be read (%1)").arg(error.description);
    // Filled completely before the files are read, so each file finds its folder by id without
    // loading a Location.
    QHash<qint64, QString> folders;
    for (const QVariantList &row : locations) {
        const QString folder = row.value(1).toString();
        // A location without a folder on record names no place; its files lie in none.
        if (!folder.isEmpty() && !isLocationFolder(folder))
            return QStringLiteral(
                       "its location \u201C%1\u201D has the folder \u201C%2\u201D, which is not an "
                       "absolute folder other than \u201C/\u201D")
                .arg(shown(row.value(2).toString()), shown(folder));
        // Refresh walks where the bookmark points.
        const QString bookmark = bookmarkProblem(row.value(2).toString(), row.value(3).toByteArray(), folder);
        // Checked for locations without a folder too: bookmark data that points somewhere while no
        // folder is recorded is a problem.
        if (!bookmark.isEmpty())
            return bookmark;
        folders.insert(row.value(0).toLongLong(), folder);
    }
    const QList<QVariantList> files = context->fetchValues(
        store::FetchRequest(File::entityName()),
        {QStringLiteral("path"), QStringLiteral("file_location"), QStringLiteral("name")}, &error);
    if (!error.isNull())
        return QStringLiteral("its files could not be read (%1)").arg(error.description);
    for (const QVariantList &row : files) {
        // A file of no location is never acted on (see diskPath()).
        if (!row.value(2).isValid() || row.value(2).isNull())
            continue;
        // An id missing from the table gives an empty folder, like a location without one.
        // pathInside() refuses both, so such a file is reported.
        const QString folder = folders.value(row.value(2).toLongLong());
        const QString path = row.value(1).toString();
        if (pathInside(path, folder).isEmpty())
            return QStringLiteral("its file \u201C%1\u201D has the path \u201C%2\u201D, outside the folder "
                                  "\u201C%3\u201D of its location")
                .arg(shown(row.value(3).toString()), shown(path), shown(folder));
    }
    return QString();
}

} // namespace FilePlaces
