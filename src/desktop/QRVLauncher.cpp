/*
 * Builds "Open With" menus in two stages: a title is reduced to one file extension at once, and a
 * later turn of the main loop looks up the applications and adds an item for each. The lookup goes
 * from extension to MIME type to GIO's application list. Its last answer sits in file-level
 * variables without a lock, hence the main thread rule. GIO's headers use `signals` as a member
 * name, which Qt defines as a macro, so they are included with that macro set aside.
 */
#pragma push_macro("signals")
#undef signals
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#pragma pop_macro("signals")

#include "desktop/QRVLauncher.h"

#include "core/File.h"
#include "core/Movie.h"
#include "core/PathParts.h"
#include "desktop/DesktopLog.h"
#include "platform/Dispatch.h"

#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QMimeDatabase>
#include <QPointer>
#include <QStyle>
#include <QUrl>

namespace {

// The one kept answer: the last extension asked and its applications (main thread only).
QString s_lastExtension;
QStringList s_lastHandlers;
int s_lookups = 0;

QString mimeTypeForExtension(const QString &extension)
{
    // The extension table takes ".ts" for a translation source; on a media shelf it is a stream.
    if (extension.compare(QLatin1String("ts"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("video/mp2t");
    // Matching by extension looks only at the name, so no such file has to exist; an extension the
    // database does not know gives application/octet-stream.
    return QMimeDatabase()
        .mimeTypeForFile(QStringLiteral("file.") + extension, QMimeDatabase::MatchExtension)
        .name();
}

QIcon iconForApplication(const QString &desktopId)
{
    QIcon icon;
    const QByteArray id = desktopId.toUtf8();
    // Null when GIO can load no desktop file of this id; the generic icon below then stands in.
    // The GIcon belongs to `info`, so only `info` is released, once the icon has been read.
    if (GDesktopAppInfo *info = g_desktop_app_info_new(id.constData())) {
        if (GIcon *gicon = g_app_info_get_icon(G_APP_INFO(info))) {
            if (G_IS_THEMED_ICON(gicon)) {
                const gchar *const *names = g_themed_icon_get_names(G_THEMED_ICON(gicon));
                // The names run from most to least preferred and end with a null; the first one
                // the icon theme has wins.
                for (int i = 0; names && names[i] && icon.isNull(); ++i)
                    icon = QIcon::fromTheme(QString::fromUtf8(names[i]));
            } else if (G_IS_FILE_ICON(gicon)) {
                if (char *path = g_file_get_path(g_file_icon_get_file(G_FILE_ICON(gicon)))) {
                    icon = QIcon(QString::fromUtf8(path));
                    g_free(path);
                }
            }
        }
        g_object_unref(info);
    }
    // No icon theme (or none for the application): the style's generic one.
    if (icon.isNull())
        icon = QApplication::style()->standardIcon(QStyle::SP_DesktopIcon);
    return QIcon(icon.pixmap(16, 16));
}

QString displayName(const QString &desktopId)
{
    QString name;
    const QByteArray id = desktopId.toUtf8();
    if (GDesktopAppInfo *info = g_desktop_app_info_new(id.constData())) {
        name = QString::fromUtf8(g_app_info_get_display_name(G_APP_INFO(info)));
        g_object_unref(info);
    }
    if (name.isEmpty()) {
        // The id without its eight-character ending: "org.videolan.VLC.desktop" reads
        // "org.videolan.VLC".
        name = desktopId;
        name.chop(name.endsWith(QLatin1String(".desktop")) ? 8 : 0);
    }
    return name;
}

void addDisabledItem(QMenu *menu, const QString &title)
{
    menu->addAction(title)->setEnabled(false);
}

void fillLater(QMenu *menu, std::function<void(QMenu *)> fill)
{
    // The menu may be deleted before the queued call runs. Clearing waits for that call too, so
    // two requests queued for one menu leave only the second one's items.
    QPointer<QMenu> target(menu);
    dispatchMain([target, fill] {
        if (!target)
            return;
        target->clear();
        fill(target);
    });
}

} // namespace

QString QRVLauncher::noMovieSelectedTitle()
{
    return QStringLiteral("No movie selected");
}

QString QRVLauncher::multipleFileTypesTitle()
{
    return QStringLiteral("Multiple file types detected. Choose and play a file via the inspector panel.");
}

QString QRVLauncher::noCompatibleAppsTitle()
{
    return QStringLiteral("No compatible apps detected");
}

void QRVLauncher::populateOpenWithMenu(QMenu *menu, Movie *movie, QObject *target, Action action)
{
    if (!menu)
        return;
    if (!movie) {
        menu->clear();
        addDisabledItem(menu, noMovieSelectedTitle());
        return;
    }
    // Must come before the extension is asked for: fileExtensionForMovie() returns null for no
    // files as well as for differing ones, and the menu would then speak of multiple file types.
    if (movie->movie_files().isEmpty()) {
        fillLater(menu, [](QMenu *m) { addDisabledItem(m, QStringLiteral("No file")); });
        return;
    }
    populateOpenWithMenu(menu, fileExtensionForMovie(movie), target, std::move(action));
}

void QRVLauncher::populateOpenWithMenu(QMenu *menu, const QString &extension, QObject *target, Action action)
{
    if (!menu)
        return;
    QPointer<QObject> receiver(target);
    fillLater(menu, [extension, receiver, action](QMenu *m) {
        if (extension.isNull()) {
            addDisabledItem(m, multipleFileTypesTitle());
            return;
        }
        const QStringList handlers = getFileHandlers(extension);
        for (auto it = handlers.crbegin(); it != handlers.crend(); ++it) {
            QAction *item = m->addAction(iconForApplication(*it), displayName(*it));
            item->setData(*it);
            // Tested when the menu is filled: if the target is gone by then, the items appear but
            // do nothing. As the connection's context, it also ends the connection when it dies
            // later.
            if (receiver && action)
                QObject::connect(item, &QAction::triggered, receiver, [action, item] { action(item); });
        }
        if (m->isEmpty())
            addDisabledItem(m, noCompatibleAppsTitle());
    });
}

QStringList QRVLauncher::getFileHandlers(const QString &extension)
{
    // A text longer than a file name can hold (a stored name or path may be 64 KiB long) is no
    // file's type: no application, without working on it or asking the desktop.
    if (!PathParts::canBeFileSuffix(extension)) {
        qCDebug(lcDesktop) << "An extension of" << extension.size()
                           << "characters names no file type: no applications";
        return {};
    }
    const QString key = extension.toLower();
    // QString treats null and empty as equal, so without the null test an empty extension would
    // match before anything was looked up. The kept answer does not expire; the next lookup of
    // another extension replaces it.
    if (!s_lastExtension.isNull() && key == s_lastExtension)
        return s_lastHandlers;
    ++s_lookups;
    QStringList ids;
    const QByteArray type = mimeTypeForExtension(extension).toUtf8();
    GList *all = g_app_info_get_all_for_type(type.constData());
    // GIO may return an application without an id; it is left out, as a menu item carries nothing
    // else to open it by.
    for (GList *l = all; l; l = l->next)
        if (const char *id = g_app_info_get_id(static_cast<GAppInfo *>(l->data)))
            ids << QString::fromUtf8(id);
    g_list_free_full(all, g_object_unref);
    s_lastExtension = key;
    s_lastHandlers = ids;
    return ids;
}

QString QRVLauncher::fileExtensionForMovie(const Movie *movie)
{
    if (!movie)
        return QString();
    QString candidate;
    bool first = true;
    for (const File *file : movie->movie_files()) {
        // A stored path may be a file URL or a plain path; only the URL form needs converting
        // before its suffix is taken.
        const QUrl url(file->path());
        const QString path = url.isLocalFile() ? url.toLocalFile() : file->path();
        const QString ext = PathParts::suffix(path).toString();
        // A flag, not a test for an empty candidate: a first file without a suffix must still
        // count as different from a later "mkv". For "a.MKV" and "b.mkv" the result is "MKV", the
        // first file's spelling.
        if (first) {
            candidate = ext;
            first = false;
        } else if (ext.compare(candidate, Qt::CaseInsensitive) != 0) {
            return QString();
        }
    }
    return candidate;
}

int QRVLauncher::handlerLookups()
{
    return s_lookups;
}
