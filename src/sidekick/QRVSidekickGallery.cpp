/*
 * Shows the images of a title, episode or person as a strip, with the chosen one large above it.
 * setManagedObject() fixes the object, showImageType() the owner of the images (m_ownerID),
 * refetch() reads them from the store into the strip, and updateImage() hands the chosen path to
 * setPosterFileName(), which loads off the main thread and ends in setImage(). Missing lists are
 * asked of m_lists, which answers through imagesStored() and imageListFinished(). Since answers
 * can arrive late, they are compared with m_ownerID or m_lastSelectedImagePath before they change
 * anything.
 */
#include "sidekick/QRVSidekickGallery.h"

#include "core/Image.h"
#include "core/Movie.h"
#include "core/Person.h"
#include "core/QRVCommonImages.h"
#include "core/Season.h"
#include "core/Show.h"
#include "platform/Dispatch.h"
#include "sidekick/QRVSidekickImageCollectionView.h"
#include "sidekick/QRVSidekickImageLists.h"
#include "store/Context.h"
#include "views/controls/QRVImageDownload.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Names the Image relationship that leads to an owner of this entity. Another entity gives an
// empty name, which makes no usable predicate, so setManagedObject() and refetch() rule out null
// ids before they ask.
QString relationshipTo(const QString &entity)
{
    if (entity == Movie::entityName())
        return QStringLiteral("image_movie");
    if (entity == Season::entityName())
        return QStringLiteral("image_season");
    if (entity == Show::entityName())
        return QStringLiteral("image_show");
    if (entity == Person::entityName())
        return QStringLiteral("image_person");
    return QString();
}

// With byType the rows come in ascending type, so posters (0) stand before backdrops (1), and
// those before stills (2).
store::FetchRequest imagesOf(const store::ObjectID &owner, bool byType)
{
    store::FetchRequest request(Image::entityName());
    request.predicate = store::Predicate::format(
        relationshipTo(owner.entityName()) + QStringLiteral(" == %@"), {QVariant::fromValue(owner)});
    if (byType)
        request.sortDescriptors = {{QStringLiteral("type"), true}};
    return request;
}

// A missing type becomes -1 and takes the general label, as does a number not listed.
QString typeLabel(std::optional<qint64> type, bool person)
{
    switch (type.value_or(-1)) {
    case 0:
        return QStringLiteral("Poster");
    case 1:
        return QStringLiteral("Backdrop");
    case 2:
        return person ? QStringLiteral("Profile") : QStringLiteral("Still");
    default:
        return QStringLiteral("Image");
    }
}

} // namespace

QRVSidekickGallery::QRVSidekickGallery(store::Context *viewContext, QWidget *parent)
    : QWidget(parent), m_context(viewContext),
      m_lists(new QRVSidekickImageLists(viewContext->coordinator(), this)),
      m_actions(new QRVSidekickImageActions(this))
{
    m_lists->setViewContext(viewContext);
    setAutoFillBackground(true);
    QPalette dark = palette();
    dark.setColor(QPalette::Window, Qt::black);
    dark.setColor(QPalette::Base, QColor(20, 20, 20));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    dark.setColor(QPalette::Button, QColor(58, 58, 58));
    dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    setPalette(dark);

    m_imageTypeButton = new QComboBox;
    m_imageTypeButton->addItems(
        {QStringLiteral("Episode"), QStringLiteral("Season"), QStringLiteral("TV Show")});
    m_imageTypeButton->setToolTip(QStringLiteral("Whose images to show"));
    m_imageTypeButton->hide();
    // activated() fires for a choice the user makes, not for setCurrentIndex(), so showImageType()
    // can set the index without being called again.
    connect(m_imageTypeButton, &QComboBox::activated, this, [this](int index) { showImageType(index); });

    m_imageView = new QRVImageView;
    m_imageView->setCursor(Qt::ArrowCursor);
    m_imageView->setMenu(m_actions->menu());
    m_imageView->setImageViewDelegate(this);
    m_scrollArea = new QScrollArea;
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setAlignment(Qt::AlignCenter);
    // While resizable, the scroll area keeps the view at the viewport's size, which is the fitted
    // state; actualSize() turns this off.
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setWidget(m_imageView);
    QPalette black = m_scrollArea->palette();
    black.setColor(QPalette::Window, Qt::black);
    m_scrollArea->setPalette(black);
    m_scrollArea->viewport()->setAutoFillBackground(true);
    m_scrollArea->viewport()->setPalette(black);

    m_noImageField = new QLabel;
    m_noImageField->setAlignment(Qt::AlignCenter);
    QFont statusFont = m_noImageField->font();
    statusFont.setPointSizeF(statusFont.pointSizeF() * 1.4);
    m_noImageField->setFont(statusFont);
    QPalette grey = m_noImageField->palette();
    grey.setColor(QPalette::WindowText, QColor(190, 190, 190));
    m_noImageField->setPalette(grey);
    m_noImageField->hide();

    m_model = new QRVSidekickStripModel(this);
    m_strip = new QRVSidekickImageCollectionView(QStringLiteral("MovieImages"));
    m_strip->setModel(m_model);
    connect(m_strip, &QRVSidekickImageCollectionView::selectedRowChanged, this, [this] { updateImage(); });

    auto *top = new QHBoxLayout;
    top->setContentsMargins(8, 6, 8, 0);
    top->addStretch();
    top->addWidget(m_imageTypeButton);
    auto *stage = new QGridLayout;
    stage->setContentsMargins(0, 0, 0, 0);
    stage->addWidget(m_scrollArea, 0, 0);
    // Shares the grid cell with the scroll area, so the status text lies over the image.
    stage->addWidget(m_noImageField, 0, 0, Qt::AlignCenter);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addLayout(top);
    layout->addLayout(stage, 1);
    layout->addWidget(m_strip);

    connect(m_actions->actualSizeAction(), &QAction::triggered, this, [this] { actualSize(); });
    connect(m_actions->zoomOutToFitAction(), &QAction::triggered, this, [this] { zoomOutToFit(); });
    connect(m_actions->saveAction(), &QAction::triggered, this,
            [this] { m_actions->saveImageAs(selection(), window()); });
    // Copies what is on view, which may be the small copy until the full image arrives.
    connect(m_actions->copyImageAction(), &QAction::triggered, this,
            [this] { m_actions->copyImage(m_imageView->image()); });
    connect(m_actions->wallpaperAction(), &QAction::triggered, this,
            [this] { m_actions->setAsWallpaper(selection(), window()); });
    // m_mainContext is read when the action runs, so it may be set after construction.
    connect(m_actions->useAsThumbnailAction(), &QAction::triggered, this,
            [this] { m_actions->useImageAsMovieThumbnail(selection(), m_mainContext); });
    connect(m_actions->reloadAction(), &QAction::triggered, this, [this] { reloadImages(); });

    connect(m_lists, &QRVSidekickImageLists::imagesStored, this,
            [this](const store::ObjectID &owner) { imagesStored(owner); });
    connect(m_lists, &QRVSidekickImageLists::imageListFinished, this,
            [this](const store::ObjectID &owner, bool hasImages) { imageListFinished(owner, hasImages); });
    // Comes last because it uses the lists, the image view, the label and the actions made above.
    setPosterFileName(QString());
}

QRVSidekickGallery::~QRVSidekickGallery() = default;

// Sets the kind and id, asks for image lists when none are stored for the object, and ends in
// showImageType(), which fills the strip. An object that is neither a Movie nor a Person is
// treated like null.
void QRVSidekickGallery::setManagedObject(store::ManagedObject *object)
{
    m_kind = Kind::None;
    m_objectID = object ? object->objectID() : store::ObjectID();
    qint64 personId = 0;
    if (object && object->entityName() == Movie::entityName()) {
        // An episode is a Movie row with an episode number.
        m_kind = static_cast<Movie *>(object)->episode_number() ? Kind::Episode : Kind::Title;
    } else if (object && object->entityName() == Person::entityName()) {
        m_kind = Kind::Person;
        personId = static_cast<Person *>(object)->id().value_or(0);
    } else {
        m_objectID = store::ObjectID();
    }
    m_imageTypeButton->setVisible(m_kind == Kind::Episode);
    // Between two episodes the choice stays: with Season selected, the next episode opens on its
    // own season's images.
    if (m_kind != Kind::Episode)
        m_imageTypeButton->setCurrentIndex(0);
    // An object without images of its own asks TMDb for its lists (once while a request is out).
    if (m_kind != Kind::None && m_context->countForFetchRequest(imagesOf(m_objectID, false)) == 0) {
        m_lists->setParentWindow(window());
        if (m_kind == Kind::Person)
            m_lists->getPersonImages(m_objectID, personId);
        else
            m_lists->getMovieImages(m_objectID);
    }
    // Comes after the requests, because the status text depends on whether a list is loading.
    showImageType(m_imageTypeButton->currentIndex());
}

// The box keeps an index even while hidden; it counts for episodes alone.
int QRVSidekickGallery::imageType() const
{
    return m_kind == Kind::Episode ? m_imageTypeButton->currentIndex() : 0;
}

// 0 shows the object's own images, 1 its season's and 2 its show's. This sets m_ownerID, which
// from then on decides whose list answers are accepted.
void QRVSidekickGallery::showImageType(int choice)
{
    if (m_kind != Kind::Episode)
        choice = 0;
    if (m_imageTypeButton->currentIndex() != choice)
        m_imageTypeButton->setCurrentIndex(choice);
    m_ownerID = m_objectID;
    if (choice != 0) {
        // Looked up by id again, since the row may have been deleted after it was shown. A missing
        // episode, season or show leaves a null owner and so an empty strip.
        auto *episode = static_cast<Movie *>(m_context->existingObjectWithID(m_objectID));
        Season *season = episode ? episode->movie_season() : nullptr;
        Show *show = season ? season->season_show() : nullptr;
        m_ownerID = choice == 1 ? (season ? season->objectID() : store::ObjectID())
                                : (show ? show->objectID() : store::ObjectID());
    }
    refetch(false);
}

// keepSelection is for new images of the same owner: with b chosen from a, b, the new list c, a, b
// selects row 2. If b is gone, or for a new choice of owner, row 0 is selected.
void QRVSidekickGallery::refetch(bool keepSelection)
{
    QList<QRVSidekickStripItem> items;
    if (!m_ownerID.isNull()) {
        const bool person = m_ownerID.entityName() == Person::entityName();
        for (Image *image : m_context->fetch<Image>(imagesOf(m_ownerID, imageType() != 0))) {
            QString size;
            // The size text stays empty unless both numbers are stored.
            if (image->width() && image->height())
                size = QStringLiteral("%1 × %2").arg(*image->width()).arg(*image->height());
            items.append({image->objectID(), image->file_path(), typeLabel(image->type(), person), size});
        }
    }
    // Copied first: setItems() can change the selection, and updateImage() would then overwrite
    // the member.
    const QString selected = m_lastSelectedImagePath;
    m_model->setItems(items);
    int row = items.isEmpty() ? -1 : 0;
    if (keepSelection && !selected.isEmpty()) {
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (items.at(i).imagePath == selected)
                row = int(i);
        }
    }
    if (row >= 0)
        m_strip->selectRow(row);
    // Called directly as well, because the selected row number can stay the same while its image
    // differs, and an empty strip selects nothing. For an image already taken up, the repeated
    // call returns early.
    updateImage();
}

void QRVSidekickGallery::updateImage()
{
    const int row = m_strip->selectedRow();
    if (row < 0 || row >= m_model->items().size()) {
        m_lastSelectedImagePath.clear();
        setPosterFileName(QString());
        return;
    }
    const QString path = m_model->items().at(row).imagePath;
    if (path == m_lastSelectedImagePath)
        return; // on view, or on its way
    // Set before loading starts: setPosterFileName() compares late results with this path and
    // drops those for another image.
    m_lastSelectedImagePath = path;
    setPosterFileName(path);
    initImageContextMenu();
}

// Tries the big cached file, then the small one to show while the original downloads. An empty
// path clears the view and shows a status text instead.
void QRVSidekickGallery::setPosterFileName(const QString &filePath)
{
    if (filePath.isEmpty()) {
        m_imageView->setImage(QImage());
        m_fullSizePath.clear();
        resetScaling();
        // Both ids are asked, since the request goes out under the episode's id even when its
        // season's or show's images are on view.
        const bool loading = m_lists->isLoading(m_ownerID) || m_lists->isLoading(m_objectID);
        showStatus(loading ? QStringLiteral("Loading…") : QStringLiteral("No Images Available"));
        initImageContextMenu();
        return;
    }
    const QString big = QRVCommon::Images::cacheFilePathForImagePath(
        QRVCommon::Images::getCacheDirectoryBigImages(), filePath);
    const QString small = QRVCommon::Images::cacheFilePathForImagePath(
        QRVCommon::Images::getCacheDirectoryExtraSmallImages(), filePath);
    if (big.isEmpty()) {
        showStatus(QStringLiteral("No Images Available"));
        return; // not one plain file name: never read or fetched
    }
    // Each new big image starts with no retries made.
    auto retries = std::make_shared<std::atomic<int>>(0);
    // The worker thread just passes this pointer on; it is tested on the main thread, where the
    // gallery lives.
    QPointer<QRVSidekickGallery> self(this);
    dispatchGlobal([self, filePath, big, small, retries] {
        QImage image = QRVImageDownload::loadFirstImage({big});
        const bool fullSize = !image.isNull();
        if (!fullSize)
            image = QRVImageDownload::loadFirstImage({small});
        // Queued before the download starts, so the small copy does not replace the full image
        // later.
        dispatchMain([self, filePath, image, fullSize] {
            if (!self || filePath != self->m_lastSelectedImagePath)
                return;
            if (!image.isNull())
                self->setImage(filePath, image, fullSize);
            else
                self->showStatus(QStringLiteral("Loading…"));
        });
        if (fullSize)
            return;
        QRVImageDownload::start(
            QStringLiteral("original"), filePath, big, retries, [self, filePath](const QImage &downloaded) {
                dispatchMain([self, filePath, downloaded] {
                    // Only the image still selected is shown.
                    if (self && !downloaded.isNull() && filePath == self->m_lastSelectedImagePath)
                        self->setImage(filePath, downloaded, true);
                });
            });
    });
}

// Can run twice for one image, first with the small copy and then with the full one;
// m_fullSizePath names the image just in the second case. Actual size is left each time, so the
// image starts fitted.
void QRVSidekickGallery::setImage(const QString &filePath, const QImage &image, bool fullSize)
{
    resetScaling();
    m_imageView->setImage(image);
    m_fullSizePath = fullSize ? filePath : QString();
    m_noImageField->hide();
    initImageContextMenu();
    emit imageShown(filePath, fullSize);
}

void QRVSidekickGallery::showStatus(const QString &text)
{
    m_noImageField->setText(text);
    m_noImageField->show();
}

// isHidden() reports an explicit hide(), so the text is right even while the tab or window is not
// on screen.
QString QRVSidekickGallery::statusText() const
{
    return m_noImageField->isHidden() ? QString() : m_noImageField->text();
}

void QRVSidekickGallery::imagesStored(const store::ObjectID &owner)
{
    if (owner == m_ownerID)
        refetch(true);
}

void QRVSidekickGallery::imageListFinished(const store::ObjectID &owner, bool hasImages)
{
    // An answer for an object no longer on view changes nothing here.
    if (owner != m_ownerID)
        return;
    // Replaces Loading… once the answer brought no images; with a row selected, the image on view
    // stays.
    if (!hasImages && m_strip->selectedRow() < 0)
        showStatus(QStringLiteral("No Images Available"));
    initImageContextMenu();
}

void QRVSidekickGallery::actualSize()
{
    const QImage image = m_imageView->image();
    if (image.isNull())
        return;
    // Device-independent size: 2000 × 1000 pixels at a ratio of 2 count as 1000 × 500.
    const QSize natural = image.deviceIndependentSize().toSize();
    const QSize visible = m_scrollArea->viewport()->size();
    // Must come before resize(), as a resizable scroll area would set the view back to the
    // viewport's size.
    m_scrollArea->setWidgetResizable(false);
    // Neither side gets smaller than the viewport: 2000 × 500 in 800 × 600 gives 2000 × 600, which
    // scrolls sideways.
    m_imageView->resize(std::max(natural.width(), visible.width()),
                        std::max(natural.height(), visible.height()));
    m_noScaling = true;
    initImageContextMenu();
}

void QRVSidekickGallery::resetScaling()
{
    if (!m_noScaling)
        return;
    m_scrollArea->setWidgetResizable(true);
    m_noScaling = false;
}

void QRVSidekickGallery::zoomOutToFit()
{
    resetScaling();
    initImageContextMenu();
}

void QRVSidekickGallery::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A new size can change whether the image fits, and the menu depends on that.
    initImageContextMenu();
}

// Brings the image menu up to date in one deferred call, however many changes ask for it before
// that call runs.
void QRVSidekickGallery::initImageContextMenu()
{
    if (m_menuUpdateQueued)
        return;
    m_menuUpdateQueued = true;
    QPointer<QRVSidekickGallery> self(this);
    dispatchMain([self] {
        if (!self)
            return;
        // Cleared first, so a change from here on queues another update.
        self->m_menuUpdateQueued = false;
        const QImage image = self->m_imageView->image();
        const QSize size = image.isNull() ? QSize(0, 0) : image.deviceIndependentSize().toSize();
        // An image of 4000 × 3000 in a view of 800 × 600 does not fit: fitting is checked and
        // actual size can be chosen. In actual size the view itself is 4000 × 3000, so fits is
        // true and noScaling tells the two states apart.
        const bool fits =
            self->m_imageView->width() >= size.width() && self->m_imageView->height() >= size.height();
        const bool noScaling = self->m_noScaling;
        QRVSidekickImageActions *a = self->m_actions;
        a->zoomOutToFitAction()->setEnabled(noScaling);
        a->zoomOutToFitAction()->setChecked(!fits && !noScaling);
        a->actualSizeAction()->setEnabled(!fits && !noScaling && !image.isNull());
        a->actualSizeAction()->setChecked(fits || noScaling);

        const int row = self->m_strip->selectedRow();
        const bool one = row >= 0 && row < self->m_model->items().size();
        std::optional<qint64> type;
        if (one) {
            if (auto *img = static_cast<Image *>(
                    self->m_context->existingObjectWithID(self->m_model->items().at(row).object)))
                type = img->type();
        }
        // A title takes a poster (0); an episode takes a known type other than a backdrop (1). An
        // image without a type suits neither.
        const bool suits = (self->m_kind == Kind::Title && type == 0) ||
                           (self->m_kind == Kind::Episode && type && *type != 1);
        a->useAsThumbnailAction()->setEnabled(one && suits);
        a->saveAction()->setEnabled(one);
        a->copyImageAction()->setEnabled(one && !image.isNull());
        a->wallpaperAction()->setEnabled(one && a->wallpaperAvailable());
        // Reload works on the object on view, not on the season or show chosen, so the object's id
        // is asked.
        a->reloadAction()->setEnabled(self->m_kind != Kind::None &&
                                      !self->m_lists->isLoading(self->m_objectID));
    });
}

// Answers an empty selection when no row is chosen or the image has left the store. The owner
// comes from the first relationship that is set, tried in the order movie, season, show, person.
QRVSidekickImageActions::Selection QRVSidekickGallery::selection() const
{
    QRVSidekickImageActions::Selection s;
    const int row = m_strip->selectedRow();
    if (row < 0 || row >= m_model->items().size())
        return s;
    auto *image = static_cast<Image *>(m_context->existingObjectWithID(m_model->items().at(row).object));
    if (!image)
        return s;
    s.filePath = image->file_path();
    s.proposedName = QRVSidekickImageActions::proposedName(image, row);
    if (Movie *movie = image->image_movie())
        s.owner = movie->objectID();
    else if (Season *season = image->image_season())
        s.owner = season->objectID();
    else if (Show *show = image->image_show())
        s.owner = show->objectID();
    else if (Person *person = image->image_person())
        s.owner = person->objectID();
    s.ownerEntity = s.owner.entityName();
    s.shown = m_imageView->image();
    return s;
}

void QRVSidekickGallery::reloadImages()
{
    if (m_objectID.isNull())
        return;
    m_lists->setParentWindow(window());
    // A refused reload leaves the images on view alone.
    if (!m_lists->reloadImages(m_objectID))
        return;
    m_model->setItems({});
    // Forgetting the path drops results still on their way and lets updateImage() load the same
    // image again when the list returns.
    m_lastSelectedImagePath.clear();
    m_imageView->setImage(QImage());
    m_fullSizePath.clear();
    showStatus(QStringLiteral("Loading…"));
    initImageContextMenu();
}
