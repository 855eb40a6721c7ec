/*
 * Checks the path, hands it to GIO and turns any failure into one logged message, which also goes
 * to the caller when an error pointer was given. Success clears that string, so an old message
 * does not linger.
 */
#include "platform/Trash.h"
#include "platform/PlatformLog.h"

#include <QFileInfo>
#include <QLoggingCategory>

// glib uses "signals" as an identifier.
#undef signals
#include <gio/gio.h>

bool Trash::moveToTrash(const QString &path, QString *error)
{
    auto fail = [&](const QString &message) {
        qCWarning(lcPlatform).noquote() << "Error moveToTrash" << path << message;
        if (error)
            *error = message;
        return false;
    };
    if (path.isEmpty())
        return fail(QStringLiteral("No file given"));
    const QFileInfo info(path);
    // exists() follows links, so a link with a missing target needs the second test to be trashed
    // itself.
    if (!info.exists() && !info.isSymLink())
        return fail(QStringLiteral("The file “%1” does not exist.").arg(path));

    const QByteArray local = QFile::encodeName(info.absoluteFilePath());
    GFile *file = g_file_new_for_path(local.constData());
    GError *gerror = nullptr;
    const gboolean done = g_file_trash(file, nullptr, &gerror);
    g_object_unref(file);
    if (!done) {
        // The text is copied into a QString before the GError that owns it is freed.
        const QString message = gerror ? QString::fromUtf8(gerror->message)
                                       : QStringLiteral("The file could not be moved to the Trash.");
        if (gerror)
            g_error_free(gerror);
        return fail(message);
    }
    if (error)
        error->clear();
    return true;
}
