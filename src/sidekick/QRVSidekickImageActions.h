#pragma once

#include "store/ObjectID.h"

#include <QImage>
#include <QObject>
#include <QPointer>

class Image;
class QAction;
class QMenu;
class QWidget;
namespace store {
class Context;
}

// The Gallery's image menu and what its commands do with the selected image: actual size or fitted
// (carried out by the gallery), save to a file, copy the image, make it the desktop picture, use it
// as the thumbnail of its title, episode, season or show, and reload all images (carried out by the
// gallery). The desktop-picture item is enabled only once a desktop portal has answered. GUI thread.
class QRVSidekickImageActions : public QObject {
    Q_OBJECT
public:
    // The selected image as the commands need it.
    struct Selection {
        QString filePath;     // the TMDb file path ("/abc.jpg")
        QString proposedName; // the save panel's proposed name, without extension
        QString ownerEntity;  // Movie, Season, Show or Person
        store::ObjectID owner;
        QImage shown; // the image on view (may be null)
    };

    explicit QRVSidekickImageActions(QObject *parent = nullptr);

    QMenu *menu() const { return m_menu; }
    QAction *actualSizeAction() const { return m_actualSize; }
    QAction *zoomOutToFitAction() const { return m_zoomOutToFit; }
    QAction *saveAction() const { return m_save; }
    QAction *copyImageAction() const { return m_copyImage; }
    QAction *wallpaperAction() const { return m_wallpaper; }
    QAction *useAsThumbnailAction() const { return m_useAsThumbnail; }
    QAction *reloadAction() const { return m_reload; }
    bool wallpaperAvailable() const { return m_wallpaperAvailable; }

    // The file name proposed for the image at `index` of the gallery (0-based, at least two digits),
    // from the first of its owners that is set; empty when it has none. No path separators.
    static QString proposedName(Image *image, int index);
    // The image's own extension ("jpg", "png"), lower case; "jpg" when the path has none.
    static QString extensionOf(const QString &filePath);

    // Save panel, then a copy of the full-size cached image to the chosen file (replacing one
    // there). Never moves the cached file; says so when the full-size image is not cached yet.
    void saveImageAs(const Selection &selection, QWidget *window);
    void copyImage(const QImage &image);
    static void copySynopsis(const QString &text);
    void setAsWallpaper(const Selection &selection, QWidget *window);
    // Sets the owner's poster in the main context, saves it, drops the old small copy and emits
    // ThumbnailChanges::thumbnailChanged.
    void useImageAsMovieThumbnail(const Selection &selection, store::Context *mainContext);

signals:
    // A save or copy has finished writing `target` (for those who wait on it).
    void imageSaved(const QString &target, bool ok);

private:
    void tell(QWidget *window, const QString &message, const QString &informative);

    QMenu *m_menu;
    QAction *m_actualSize;
    QAction *m_zoomOutToFit;
    QAction *m_save;
    QAction *m_copyImage;
    QAction *m_wallpaper;
    QAction *m_useAsThumbnail;
    QAction *m_reload;
    bool m_wallpaperAvailable = false;
};
