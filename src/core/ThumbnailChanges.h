#pragma once

#include "store/ObjectID.h"

#include <QImage>
#include <QObject>

// The owner of the thumbnails' change signals: a title's, a season's or a show's new picture (the
// Sidekick's "use as thumbnail"), and new thumbnails for every item (a new quality or identity).
// Lives on the GUI thread; emit on it.
class ThumbnailChanges : public QObject {
    Q_OBJECT
public:
    static ThumbnailChanges *shared();

signals:
    // The object's small copy is gone: the views read its picture again. `shown` is the new
    // picture as the Sidekick shows it (null when it has none).
    void thumbnailChanged(const store::ObjectID &object, const QImage &shown);
    // Every item reads its thumbnail again.
    void allThumbnailsChanged();

private:
    ThumbnailChanges() = default;
};
