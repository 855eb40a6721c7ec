/*
 * Builds the Gallery tab and the image strips and ties them to the controller's signals. Each
 * managedObjectShown reaches the gallery, which shows the object's images, and the person details,
 * which look up a person. buildGallery() needs the window and managedObjectContext() to exist
 * already. The strips send their key commands back to the controller, which finds the row meant by
 * focus and identifier.
 */
#include "sidekick/QRVSidekickController.h"

#include "core/Person.h"
#include "sidekick/QRVSidekickGallery.h"
#include "sidekick/QRVSidekickImageCollectionView.h"
#include "sidekick/QRVSidekickPersonDetails.h"
#include "sidekick/QRVSidekickWindow.h"
#include "store/Context.h"

void QRVSidekickController::buildGallery()
{
    m_gallery = new QRVSidekickGallery(m_managedObjectContext.get());
    m_gallery->setObjectName(QStringLiteral("galleryView"));
    m_gallery->setMainContext(m_mainContext);
    m_window->setGalleryView(m_gallery);
    connect(this, &QRVSidekickController::managedObjectShown, m_gallery,
            &QRVSidekickGallery::setManagedObject);
    // Tab 1 is the Gallery: its strip takes the keyboard, so keys act on the images at once.
    connect(this, &QRVSidekickController::tabChanged, m_gallery, [this](int tab) {
        if (tab == 1)
            m_gallery->collectionView()->setFocus(Qt::OtherFocusReason);
    });

    // A person shown for the first time gets its details from TMDb; the Info tab follows the
    // change feed, so they show once stored.
    m_personDetails = new QRVSidekickPersonDetails(m_managedObjectContext->coordinator(), this);
    m_personDetails->setParentWindow(m_window);
    connect(this, &QRVSidekickController::managedObjectShown, m_personDetails,
            [this](store::ManagedObject *object) {
                // The signal also carries Movie rows; the cast gives null for those, so they are
                // skipped.
                if (auto *person = dynamic_cast<Person *>(object))
                    m_personDetails->getPersonInfo(person);
            });
}

QAbstractItemView *QRVSidekickController::makeImageStrip(const QString &identifier)
{
    auto *strip = new QRVSidekickImageCollectionView(identifier);
    // Double clicks arrive through the view's doubleClicked(); these are the keys.
    connect(strip, &QRVSidekickImageCollectionView::handleDoubleClick, this,
            [this](QRVSidekickImageCollectionView *view) { handleDoubleClick(view); });
    connect(strip, &QRVSidekickImageCollectionView::tableViewGallery, this,
            &QRVSidekickController::tableViewGallery);
    connect(strip, &QRVSidekickImageCollectionView::tableViewImdb, this,
            &QRVSidekickController::tableViewImdb);
    return strip;
}
