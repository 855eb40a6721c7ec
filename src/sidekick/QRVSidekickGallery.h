#pragma once

#include "sidekick/QRVSidekickImageActions.h"
#include "store/ObjectID.h"
#include "views/controls/QRVImageView.h"

#include <QWidget>

#include <atomic>
#include <memory>

class QComboBox;
class QLabel;
class QScrollArea;
class QRVSidekickImageCollectionView;
class QRVSidekickImageLists;
class QRVSidekickStripModel;
namespace store {
class Context;
class ManagedObject;
} // namespace store

// The Sidekick's Gallery tab: the TMDb images of the object on view (a title, an episode or a
// person) in a strip, and above it the big image of the one selected with its menu and a status
// line ("Loading…", "No Images Available"). An episode also offers its season's and its show's
// images through the image-type choice.
//
// The image lists come from TMDb the first time an object without images is shown
// (QRVSidekickImageLists, once per object at a time). The big image is read from the big-image
// cache, else from the strip's small copy while the full size downloads; only the image still
// selected is ever shown. An answer for an object no longer shown changes nothing on view. Nothing
// here waits on disk or network on the GUI thread.
class QRVSidekickGallery : public QWidget, public QRVImageViewDelegate {
    Q_OBJECT
public:
    enum class Kind { None, Title, Episode, Person };

    // viewContext: the Sidekick's main-queue context, whose objects are shown; its coordinator
    // also serves the image lists' own writing context.
    explicit QRVSidekickGallery(store::Context *viewContext, QWidget *parent = nullptr);
    ~QRVSidekickGallery() override;

    // The application's main context, where "Use as Thumbnail" stores the poster.
    void setMainContext(store::Context *context) { m_mainContext = context; }

    // Shows the images of a Movie row or a Person of the view context (null: nothing).
    void setManagedObject(store::ManagedObject *object);
    store::ObjectID managedObjectID() const { return m_objectID; }
    Kind kind() const { return m_kind; }

    // The image-type choice of an episode: 0 its own images, 1 its season's, 2 its show's.
    void showImageType(int choice);
    int imageType() const;

    // The selection's big image; null clears it.
    void setPosterFileName(const QString &filePath);
    QString lastSelectedImagePath() const { return m_lastSelectedImagePath; }
    // The status line's text; empty while it is hidden.
    QString statusText() const;

    void actualSize();
    void zoomOutToFit();
    bool noScaling() const { return m_noScaling; }
    // Recomputes the image menu's states (queued on the GUI thread).
    void initImageContextMenu();
    void reloadImages();

    QRVSidekickImageCollectionView *collectionView() const { return m_strip; }
    QRVSidekickImageLists *imageLists() const { return m_lists; }
    QRVSidekickImageActions *actions() const { return m_actions; }
    QRVImageView *imageView() const { return m_imageView; }
    QComboBox *imageTypeButton() const { return m_imageTypeButton; }
    QScrollArea *scrollArea() const { return m_scrollArea; }
    // The owner (Movie, Season, Show or Person) whose images the strip lists.
    store::ObjectID listedOwner() const { return m_ownerID; }

    void imageViewUpdateContextMenu() override { initImageContextMenu(); }

signals:
    // The big image on view changed (path of the image, whether it is the full size).
    void imageShown(const QString &filePath, bool fullSize);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refetch(bool keepSelection);
    void updateImage();
    void setImage(const QString &filePath, const QImage &image, bool fullSize);
    void resetScaling();
    void showStatus(const QString &text);
    void imagesStored(const store::ObjectID &owner);
    void imageListFinished(const store::ObjectID &owner, bool hasImages);
    QRVSidekickImageActions::Selection selection() const;

    store::Context *m_context;
    store::Context *m_mainContext = nullptr;
    QRVSidekickImageLists *m_lists;
    QRVSidekickImageActions *m_actions;
    QRVSidekickStripModel *m_model;
    QRVSidekickImageCollectionView *m_strip;
    QComboBox *m_imageTypeButton;
    QScrollArea *m_scrollArea;
    QRVImageView *m_imageView;
    QLabel *m_noImageField;

    store::ObjectID m_objectID; // the object on view
    store::ObjectID m_ownerID;  // whose images are listed
    Kind m_kind = Kind::None;
    QString m_lastSelectedImagePath;
    QString m_fullSizePath; // the path whose full-size image is on view
    bool m_noScaling = false;
    bool m_menuUpdateQueued = false;
};
