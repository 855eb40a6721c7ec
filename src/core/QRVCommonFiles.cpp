/*
 * Opens and reveals a catalog file in two steps: its Location's bookmark must resolve to an
 * existing folder, and then the file's own path is used between startAccessing and stopAccessing
 * on that folder. Opening goes to the desktop's default application or to a named one found
 * through GIO; revealing and properties go to the file manager over D-Bus, with opening the folder
 * as the fallback. Failures to open become sheets, while location failures when revealing are only
 * logged. Qt's signals macro is lifted around the GIO headers because they use that word as a
 * field name.
 */
#pragma push_macro("signals")
#undef signals
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#pragma pop_macro("signals")

#include "core/CoreLog.h"
#include "core/QRVCommonAlerts.h"
#include "core/QRVCommonFiles.h"
#include "core/QRVCommonLinks.h"

#include "core/File.h"
#include "core/Location.h"
#include "core/Movie.h"
#include "platform/AlertPresenter.h"
#include "platform/Bookmark.h"
#include "platform/Dispatch.h"
#include "platform/WindowPointer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPointer>
#include <QUrl>

#include <algorithm>

namespace {

// The folder of a file's Location, resolved from its bookmark.
struct ResolvedLocation {
    bool ok = false;      // a folder path was resolved
    bool missing = false; // resolved, but the folder is gone (unmounted drive, deleted folder)
    QString folder;
    QString error; // why it failed, for messages and logs
};

// Ends in one of three states: ok with a folder, missing with the folder's former path, or neither
// flag when there is no bookmark or it cannot be resolved. The error text is filled in whenever ok
// is false, so callers can test ok first and then show or log it.
ResolvedLocation resolveLocation(const File *file)
{
    ResolvedLocation r;
    const Location *location = file ? file->file_location() : nullptr;
    const QByteArray data = location ? location->bookmark() : QByteArray();
    if (data.isEmpty()) {
        r.error = QStringLiteral("The file has no location folder on record.");
        return r;
    }
    const Bookmark::Resolution res = Bookmark::resolve(data);
    if (!res.ok && !res.missing) {
        r.error =
            res.error.isEmpty() ? QStringLiteral("The location folder could not be resolved.") : res.error;
        return r;
    }
    // A bookmark that resolves to something other than a folder, such as a plain file, counts as
    // missing too.
    if (res.missing || !QFileInfo(res.path).isDir()) {
        r.missing = true;
        r.folder = res.path;
        r.error = QStringLiteral("The folder \u201C%1\u201D doesn\u2019t exist.").arg(res.path);
        return r;
    }
    r.ok = true;
    r.folder = res.path;
    return r;
}

// File.path is a file URL string; a plain path is taken as it is.
QString localPathOf(const File *file)
{
    const QString stored = file ? file->path() : QString();
    if (stored.isEmpty())
        return QString();
    const QUrl url(stored);
    if (url.isLocalFile())
        return url.toLocalFile();
    // The stored text is returned as it is, so "#" or "%" in a plain path stays untouched. A URL
    // with another scheme, such as http, gives an empty string, which callers treat as no file.
    return url.scheme().isEmpty() ? stored : QString();
}

void showSheet(QWidget *window, const Alert &alert)
{
    WindowPointer target(window);
    // The alert and the window pointer are captured by value, because the caller's alert is gone
    // by the time the closure may run.
    dispatchMain([target, alert] { AlertPresenter::current()->runSheet(alert, target, {}); });
}

// The caller owns the reference it gets and must unref it; nullptr means no application matched.
GAppInfo *findApplication(const QString &path, const QString &application)
{
    const QByteArray id = application.toUtf8();
    // A desktop id that is not installed does not end the search: it falls through to the
    // applications registered for the file's type, compared by exact name or id.
    if (application.endsWith(QLatin1String(".desktop"))) {
        if (GDesktopAppInfo *info = g_desktop_app_info_new(id.constData()))
            return G_APP_INFO(info);
    }
    const QByteArray type = QMimeDatabase().mimeTypeForFile(path).name().toUtf8();
    GList *all = g_app_info_get_all_for_type(type.constData());
    GAppInfo *found = nullptr;
    for (GList *l = all; l && !found; l = l->next) {
        auto *info = static_cast<GAppInfo *>(l->data);
        const char *name = g_app_info_get_name(info);
        const char *appId = g_app_info_get_id(info);
        if ((name && application == QString::fromUtf8(name)) ||
            (appId && application == QString::fromUtf8(appId)))
            found = G_APP_INFO(g_object_ref(info));
    }
    g_list_free_full(all, g_object_unref);
    return found;
}

bool launchWithApplication(const QString &path, const QString &application)
{
    GAppInfo *info = findApplication(path, application);
    if (!info)
        return false;
    GFile *gfile = g_file_new_for_path(QFile::encodeName(path).constData());
    // A one-element list on the stack. The launch only reads it, so just the GFile is released
    // afterwards and the list itself must not be freed.
    GList files = {gfile, nullptr, nullptr};
    GError *error = nullptr;
    const bool ok = g_app_info_launch(info, &files, nullptr, &error);
    if (error) {
        qCWarning(lcCore, "Error in openFile %s", error->message);
        g_error_free(error);
    }
    g_object_unref(gfile);
    g_object_unref(info);
    return ok;
}

bool openPath(const QString &path, const QString &application)
{
    if (!QFileInfo::exists(path))
        return false;
    // A named application that is not found or fails to launch gives false; the default
    // application is not tried in its place.
    if (!application.isEmpty())
        return launchWithApplication(path, application);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// Asks the desktop's file manager (org.freedesktop.FileManager1) to act on a file, without waiting
// for it; when none answers, the file's folder opens instead (and an alert says when nothing can
// open that either).
void callFileManager(const char *method, const QString &path, QWidget *parentWindow)
{
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(path).absolutePath());
    WindowPointer window(parentWindow);
    const bool hadWindow = parentWindow != nullptr;
    // The fallback can run seconds later, so it is dropped if the window it was asked from has
    // closed by then. A call made without a window still opens the folder.
    const auto openFolder = [folder, window, hadWindow] {
        if (!hadWindow || window)
            QRVCommon::Links::openUrl(folder, window);
    };
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolder();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QLatin1String(method));
    // Both methods take a list of URIs followed by a startup id, so the two arguments must go in
    // this order.
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    // The call fails after 3000 ms without an answer, which leads to the folder like any other
    // error. The watcher has no parent, so its own handler has to delete it.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 3000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [watcher, openFolder](QDBusPendingCallWatcher *) {
                         // Deferred, because the watcher is still emitting its signal and is asked
                         // for the error just below.
                         watcher->deleteLater();
                         if (watcher->isError())
                             openFolder();
                     });
}

} // namespace

namespace QRVCommon::Files {

bool openFile(File *file, QWidget *parentWindow, bool suppressError, const QString &application)
{
    if (!file)
        return false;
    const ResolvedLocation location = resolveLocation(file);
    if (!location.ok) {
        if (!suppressError) {
            // A missing folder gets the same message as a missing file; other location failures
            // show their own text.
            if (location.missing) {
                showFileCouldNotBeOpenedError(parentWindow);
            } else {
                Alert alert = QRVCommon::Alerts::alertWithMessageText(location.error, QStringLiteral("OK"),
                                                                      QString(), QString(), QString());
                alert.style = Alert::Style::Critical;
                showSheet(parentWindow, alert);
            }
        }
        return false;
    }
    const QString path = localPathOf(file);
    bool opened = false;
    // The calls must stay paired: access is given back whether or not the file opened, and not at
    // all when it was never granted.
    if (Bookmark::startAccessing(location.folder)) {
        opened = !path.isEmpty() && openPath(path, application);
        Bookmark::stopAccessing(location.folder);
    }
    if (!opened && !suppressError) {
        // A file that exists but did not open is reported as having no application; one that is
        // gone or has no usable path is reported as not accessible.
        if (!path.isEmpty() && QFileInfo::exists(path))
            showFileDoesNotHaveDefaultAppError(parentWindow);
        else
            showFileCouldNotBeOpenedError(parentWindow);
    }
    return opened;
}

void openMovie(Movie *movie, QWidget *parentWindow, const QString &application)
{
    QList<File *> files = movie ? movie->movie_files() : QList<File *>();
    // A stable order, so the same file plays every time.
    std::stable_sort(files.begin(), files.end(), [](const File *a, const File *b) {
        return QString::compare(a->name(), b->name(), Qt::CaseInsensitive) < 0;
    });
    File *last = nullptr;
    for (File *file : files) {
        last = file;
        // Errors are suppressed for each attempt, so a title with three unreachable files brings
        // up one sheet at the end and not three.
        if (openFile(file, parentWindow, true, application))
            return;
    }
    // The last file tried decides which message is shown. Without a movie or without files, last
    // is null, the path is empty and the general message appears.
    const QString lastPath = localPathOf(last);
    if (!lastPath.isEmpty() && QFileInfo::exists(lastPath))
        showFileDoesNotHaveDefaultAppError(parentWindow);
    else
        showFileCouldNotBeOpenedError(parentWindow);
}

void showFileInFinder(File *file, QWidget *parentWindow)
{
    const ResolvedLocation location = resolveLocation(file);
    if (!location.ok) {
        qCWarning(lcCore).noquote() << QStringLiteral("Error in showFileInFinder %1").arg(location.error);
        return;
    }
    const QString path = localPathOf(file);
    if (path.isEmpty())
        return;
    Bookmark::startAccessing(location.folder);
    callFileManager("ShowItems", path, parentWindow);
    Bookmark::stopAccessing(location.folder);
}

void getFileInfo(File *file, QWidget *parentWindow)
{
    const ResolvedLocation location = resolveLocation(file);
    if (!location.ok) {
        qCWarning(lcCore).noquote() << QStringLiteral("Error in getFileInfo %1").arg(location.error);
        return;
    }
    Bookmark::startAccessing(location.folder);
    const QString path = localPathOf(file);
    // A file that no longer exists is passed over silently, without a log line or a sheet.
    if (!path.isEmpty() && QFileInfo::exists(path))
        callFileManager("ShowItemProperties", path, parentWindow);
    Bookmark::stopAccessing(location.folder);
}

void showInFileManager(const QString &path, QWidget *parentWindow)
{
    // Works on the bare path, with no Location to resolve and no folder access to open.
    callFileManager("ShowItems", path, parentWindow);
}

void showFileCouldNotBeOpenedError(QWidget *parentWindow)
{
    Alert alert = QRVCommon::Alerts::alertWithMessageText(
        QStringLiteral("Cannot open file"), QStringLiteral("OK"), QString(), QString(),
        QStringLiteral(
            "The selected file has probably been moved, deleted or is temporarily not accessible."));
    alert.style = Alert::Style::Critical;
    showSheet(parentWindow, alert);
}

void showFileDoesNotHaveDefaultAppError(QWidget *parentWindow)
{
    if (!parentWindow)
        return;
    Alert alert = QRVCommon::Alerts::alertWithMessageText(
        QStringLiteral("There is no application set to open the selected file"), QStringLiteral("OK"),
        QString(), QString(),
        QStringLiteral("Install an application that can open this file, for example from your desktop's "
                       "software centre."));
    alert.style = Alert::Style::Critical;
    showSheet(parentWindow, alert);
}

} // namespace QRVCommon::Files
