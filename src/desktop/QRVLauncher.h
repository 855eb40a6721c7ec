#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class File;
class Movie;
class QAction;
class QMenu;
class QObject;

// Fills "Open With" menus with the applications that can open a kind of file, from the desktop's
// application list (GIO) for the file's MIME type. Main thread only; no instances.
class QRVLauncher {
public:
    // What a chosen item does; the item's data() is the application's desktop-file id
    // ("org.videolan.VLC.desktop"), which QRVCommon::Files::openFile() accepts.
    using Action = std::function<void(QAction *item)>;

    // Movie null: at once, one disabled item "No movie selected". Otherwise the menu for the
    // extension shared by all its files, filled on the next turn of the main loop; a title whose
    // files differ in type, or that has no file, gets one disabled item saying so.
    static void populateOpenWithMenu(QMenu *menu, Movie *movie, QObject *target, Action action);
    // Always fills the menu on a later turn of the main loop (calls for one menu fill it in the
    // order made). Extension null: the "Multiple file types detected…" item; an empty list: the
    // "No compatible apps detected" item. The last application listed comes first.
    static void populateOpenWithMenu(QMenu *menu, const QString &extension, QObject *target, Action action);
    // The desktop-file ids of the applications for a file of this extension (case-insensitive),
    // as the desktop lists them; the last answer is kept for the next call with the same extension.
    // None, and the desktop is not asked, for an extension longer than a file name can hold.
    static QStringList getFileHandlers(const QString &extension);
    // The extension of the title's files when all share it (compared case-insensitively); null
    // when two differ or when it has no file.
    static QString fileExtensionForMovie(const Movie *movie);
    // How many times the desktop was asked (the kept answer spares the others).
    static int handlerLookups();

    static QString noMovieSelectedTitle();
    static QString multipleFileTypesTitle();
    static QString noCompatibleAppsTitle();
};
