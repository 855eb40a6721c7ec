/*
 * Builds the image menu and carries out what its entries stand for on a Selection passed in by the
 * caller. Saving and setting the desktop picture both start from the file in the big-image cache,
 * while copying takes the image as given. File reads, writes and removals are handed to
 * dispatchGlobal and their outcome comes back through dispatchMain, so each late callback first
 * checks a QPointer in case its object has gone. A new thumbnail is stored in the main context
 * before its small cached file is removed, and ThumbnailChanges is told last.
 */
#include "sidekick/QRVSidekickImageActions.h"

#include "core/Image.h"
#include "core/Movie.h"
#include "core/Person.h"
#include "core/QRVCommonAlerts.h"
#include "core/QRVCommonImages.h"
#include "core/Season.h"
#include "core/Show.h"
#include "core/ThumbnailChanges.h"
#include "platform/AlertPresenter.h"
#include "platform/Dispatch.h"
#include "platform/FileDialogPresenter.h"
#include "platform/Wallpaper.h"
#include "sidekick/QRVSidekickLog.h"
#include "store/Context.h"

#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// Pads the index to at least two digits: 3 gives "Name-03", while 120 stays whole as "Name-120".
QString withIndex(const QString &name, int index)
{
    return name + QStringLiteral("-%1").arg(index, 2, 10, QLatin1Char('0'));
}

// What a file name must not hold.
QString plainName(QString name)
{
    // A slash would be read as a directory separator, so "Face/Off-01" becomes "Face-Off-01".
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    name.remove(QChar(0));
    return name.trimmed();
}

} // namespace

QRVSidekickImageActions::QRVSidekickImageActions(QObject *parent) : QObject(parent), m_menu(new QMenu)
{
    m_menu->setParent(nullptr);
    // A QMenu can only have a widget as parent and this object is not one, so the menu's deletion
    // is tied to the destroyed signal instead.
    connect(this, &QObject::destroyed, m_menu, &QObject::deleteLater);
    m_actualSize = m_menu->addAction(QStringLiteral("Actual Size"));
    m_actualSize->setCheckable(true);
    m_zoomOutToFit = m_menu->addAction(QStringLiteral("Zoom Out to Fit"));
    m_zoomOutToFit->setCheckable(true);
    m_menu->addSeparator();
    m_save = m_menu->addAction(QStringLiteral("Save Image As…"));
    m_copyImage = m_menu->addAction(QStringLiteral("Copy Image"));
    m_wallpaper = m_menu->addAction(QStringLiteral("Set as Desktop Picture"));
    m_useAsThumbnail = m_menu->addAction(QStringLiteral("Use as Thumbnail"));
    m_menu->addSeparator();
    m_reload = m_menu->addAction(QStringLiteral("Reload Images"));
    // Stays disabled until the probe below answers, which may happen after this constructor has
    // returned.
    m_wallpaper->setEnabled(false);
    QPointer<QRVSidekickImageActions> self(this);
    Wallpaper::current()->probe([self](bool available) {
        if (!self)
            return;
        // The answer is kept as a flag too, because setAsWallpaper() checks it itself and does not
        // rely on the menu entry being disabled.
        self->m_wallpaperAvailable = available;
        self->m_wallpaper->setEnabled(available);
    });
}

// The first relation that is set names the image, tried in the order movie, person, season, show.
// With none set the result is empty, and saveImageAs() then proposes no file name.
QString QRVSidekickImageActions::proposedName(Image *image, int index)
{
    if (!image)
        return QString();
    QString name;
    if (Movie *movie = image->image_movie()) {
        name = withIndex(movie->title(), index);
    } else if (Person *person = image->image_person()) {
        name = withIndex(person->name(), index);
    } else if (Season *season = image->image_season()) {
        // For the show "Dark", the title "Season 1" and index 2 this gives "Dark Season 1-02". A
        // season without a show leaves a leading space, which plainName() trims.
        const QString show = season->season_show() ? season->season_show()->title() : QString();
        name = withIndex(show + QLatin1Char(' ') + season->title(), index);
    } else if (Show *show = image->image_show()) {
        name = withIndex(show->title(), index);
    }
    return plainName(name);
}

QString QRVSidekickImageActions::extensionOf(const QString &filePath)
{
    // Lower case lets later comparisons be exact: "/a.PNG" gives "png", and a path without a
    // suffix counts as "jpg".
    const QString suffix = QFileInfo(filePath).suffix().toLower();
    return suffix.isEmpty() ? QStringLiteral("jpg") : suffix;
}

// Shows a message with a single OK button and passes an empty callback, since nothing depends on
// the answer. Callers pass a QPointer, so window is null once that widget is gone.
void QRVSidekickImageActions::tell(QWidget *window, const QString &message, const QString &informative)
{
    Alert alert = QRVCommon::Alerts::alertWithMessageText(message, QStringLiteral("OK"), QString(), QString(),
                                                          informative);
    AlertPresenter::current()->runSheet(alert, window, {});
}

void QRVSidekickImageActions::saveImageAs(const Selection &selection, QWidget *window)
{
    // This only works out the path; whether the full-size file has arrived is checked later, when
    // the copy starts.
    const QString source = QRVCommon::Images::cacheFilePathForImagePath(
        QRVCommon::Images::getCacheDirectoryBigImages(), selection.filePath);
    if (selection.filePath.isEmpty() || source.isEmpty())
        return;
    const QString extension = extensionOf(selection.filePath);
    SavePanelOptions options;
    options.title = QStringLiteral("Save Image");
    options.message = QStringLiteral("Save current image to a file");
    options.prompt = QStringLiteral("Save");
    options.directory = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!selection.proposedName.isEmpty())
        options.defaultName = selection.proposedName + QLatin1Char('.') + extension;
    // The two JPEG spellings share one filter; any other kind gets its own, such as "PNG image
    // (*.png)".
    options.nameFilters = {extension == QLatin1String("jpg") || extension == QLatin1String("jpeg")
                               ? QStringLiteral("JPEG image (*.jpg *.jpeg)")
                               : QStringLiteral("%1 image (*.%2)").arg(extension.toUpper(), extension)};
    QPointer<QRVSidekickImageActions> self(this);
    QPointer<QWidget> parent(window);
    FileDialogPresenter::current()->runSaveSheet(
        options, window, [self, parent, source, extension](QString target) {
            // An empty target ends the save silently, without emitting imageSaved.
            if (target.isEmpty())
                return;
            // The file keeps the image's own kind.
            const QString suffix = QFileInfo(target).suffix().toLower();
            const bool jpeg = extension == QLatin1String("jpg") || extension == QLatin1String("jpeg");
            // The bytes are copied unconverted, so the name must match them. For a jpg source
            // "photo.jpeg" is kept, "photo.png" becomes "photo.png.jpg", and "v1.5" becomes
            // "v1.5.jpg" because its suffix reads as "5".
            if (suffix != extension &&
                !(jpeg && (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))))
                target += QLatin1Char('.') + extension;
            dispatchGlobal([self, parent, source, target] {
                QString problem;
                bool missing = false;
                QFile in(source);
                // Told apart from a failed open because it has its own message: the full size may
                // still be downloading.
                if (!QFileInfo::exists(source)) {
                    missing = true;
                } else if (!in.open(QIODevice::ReadOnly)) {
                    problem = in.errorString();
                } else {
                    // A copy written beside the target and renamed over it: the cached file stays.
                    const QByteArray bytes = in.readAll();
                    QSaveFile out(target);
                    // The checks stop at the first failure, so errorString() describes that one.
                    // Without a successful commit, a file already at the target keeps its old
                    // content.
                    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
                        problem = out.errorString();
                }
                dispatchMain([self, parent, target, missing, problem] {
                    if (!self)
                        return;
                    if (missing) {
                        self->tell(parent, QStringLiteral("The full-size image is not there yet."),
                                   QStringLiteral("Wait until it has loaded, then save it again."));
                    } else if (!problem.isEmpty()) {
                        qCWarning(lcSidekick).noquote()
                            << "Saving the image to" << target << "failed:" << problem;
                        self->tell(parent, QStringLiteral("The image could not be saved."), problem);
                    }
                    // Carries the final name, including any extension added above, and is false
                    // for a missing source as well as for a failed copy.
                    emit self->imageSaved(target, !missing && problem.isEmpty());
                });
            });
        });
}

void QRVSidekickImageActions::copyImage(const QImage &image)
{
    // A null image leaves the clipboard's present content alone.
    if (image.isNull())
        return;
    QGuiApplication::clipboard()->setImage(image);
}

void QRVSidekickImageActions::copySynopsis(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
}

void QRVSidekickImageActions::setAsWallpaper(const Selection &selection, QWidget *window)
{
    const QString file = QRVCommon::Images::cacheFilePathForImagePath(
        QRVCommon::Images::getCacheDirectoryBigImages(), selection.filePath);
    if (!m_wallpaperAvailable || file.isEmpty())
        return;
    QPointer<QRVSidekickImageActions> self(this);
    QPointer<QWidget> parent(window);
    // The cached file itself is handed over by path, not a copy. Success is silent; only a failure
    // is shown.
    Wallpaper::current()->setWallpaperFile(file, [self, parent](bool ok, const QString &error) {
        if (self && !ok)
            self->tell(parent, QStringLiteral("The desktop picture could not be set."), error);
    });
}

// Stores the image's path as the poster of the movie, season or show that owns it; for any other
// owner, such as a person, nothing is changed or announced.
void QRVSidekickImageActions::useImageAsMovieThumbnail(const Selection &selection,
                                                       store::Context *mainContext)
{
    if (!mainContext || selection.filePath.isEmpty() || selection.owner.isNull())
        return;
    // Managed objects belong to their context, so the owner is looked up again by its id in the
    // main one.
    store::ManagedObject *target = mainContext->existingObjectWithID(selection.owner);
    if (!target)
        return;
    // The casts are unchecked: ownerEntity must name the real class of the object behind owner.
    if (selection.ownerEntity == Movie::entityName())
        static_cast<Movie *>(target)->setPoster(selection.filePath);
    else if (selection.ownerEntity == Season::entityName())
        static_cast<Season *>(target)->setPoster(selection.filePath);
    else if (selection.ownerEntity == Show::entityName())
        static_cast<Show *>(target)->setPoster(selection.filePath);
    else
        return;
    store::StoreError error;
    if (!mainContext->save(&error))
        qCWarning(lcSidekick).noquote() << "Storing the new thumbnail failed:" << error.description;
    const QString small = QRVCommon::Images::cacheFilePathForImagePath(
        QRVCommon::Images::getCacheDirectorySmallMovieImages(), selection.filePath);
    QPointer<store::Context> context(mainContext);
    const store::ObjectID owner = selection.owner;
    // Owner and image are copied out because the selection is only a reference and the steps below
    // run after this call may have returned.
    const QImage shown = selection.shown;
    // The old small copy goes first, so the views fetch the new poster.
    dispatchGlobal([small, context, owner, shown] {
        if (!small.isEmpty())
            QFile::remove(small);
        dispatchMain([context, owner, shown] {
            if (!context)
                return;
            // The owner may have been deleted while the file was being removed; then no change is
            // announced.
            if (!context->existingObjectWithID(owner))
                return;
            emit ThumbnailChanges::shared()->thumbnailChanged(owner, shown);
        });
    });
}
