#pragma once

#include "store/ObjectID.h"

#include <QAbstractListModel>
#include <QHash>
#include <QImage>
#include <QListView>
#include <QPointer>
#include <QSet>

#include <memory>

class OperationQueue;
class QMenu;

// The role under which a strip's model gives each row's TMDb image path (null: no image).
inline constexpr int QRVSidekickStripImagePathRole = Qt::UserRole + 40;

// One entry of a strip over Image rows or other objects: the object, the TMDb image path of its
// thumbnail (null for none) and two lines of text under it.
struct QRVSidekickStripItem {
    store::ObjectID object;
    QString imagePath;
    QString title;
    QString subtitle;
};

// A list of strip entries (the gallery's). GUI thread.
class QRVSidekickStripModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { ImagePathRole = QRVSidekickStripImagePathRole, ObjectIDRole, SubtitleRole };

    using QAbstractListModel::QAbstractListModel;

    void setItems(const QList<QRVSidekickStripItem> &items);
    const QList<QRVSidekickStripItem> &items() const { return m_items; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QList<QRVSidekickStripItem> m_items;
};

// A horizontal strip of small images over any list model: the Gallery's images ("MovieImages"), a
// title's cast ("MovieCast") or a person's credits ("PersonCast"). A row's image path is its
// QRVSidekickStripImagePathRole, its caption the display text of column 0 and, under it, of column 1
// (or the model's SubtitleRole when it is a QRVSidekickStripModel). Each thumbnail comes from the small-image
// cache ("w92" folder; read off the GUI thread), or is downloaded in the "w185" size by a
// QRVSidekickImageOperation on the strip's own queue (4 at a time); a path is read or queued once.
// An entry without an image path shows the person placeholder.
//
// A double click on an entry is the view's doubleClicked(). The cast strips turn the keys I and
// Return into handleDoubleClick(), G into tableViewGallery() and D into tableViewImdb(); a right
// click selects the entry under the pointer and pops up the context menu (none off the entries).
// The gallery strip has no such commands and no menu.
class QRVSidekickImageCollectionView : public QListView {
    Q_OBJECT
public:
    static constexpr int maxConcurrentDownloads = 4;

    explicit QRVSidekickImageCollectionView(const QString &identifier, QWidget *parent = nullptr);
    ~QRVSidekickImageCollectionView() override;

    QString identifier() const { return m_identifier; }
    bool isGallery() const { return m_identifier == QLatin1String("MovieImages"); }

    void setModel(QAbstractItemModel *model) override;
    int count() const { return model() ? model()->rowCount() : 0; }
    // The thumbnail loaded for an image path (null while none is).
    QImage thumbnail(const QString &imagePath) const { return m_thumbnails.value(imagePath); }
    // Loads or queues the thumbnails of every row that lacks one.
    void loadThumbnails();
    // The selected entry's row, or -1.
    int selectedRow() const;
    void selectRow(int row);

    void setContextMenu(QMenu *menu) { m_contextMenu = menu; }
    QMenu *contextMenu() const { return m_contextMenu; }
    OperationQueue *queue() const { return m_queue.get(); }

    QSize sizeHint() const override;

signals:
    void handleDoubleClick(QRVSidekickImageCollectionView *strip);
    void tableViewGallery();
    void tableViewImdb();
    // The selected entry changed (-1: none).
    void selectedRowChanged(int row);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void thumbnailLoaded(const QString &imagePath, const QImage &image, bool missing);

    QString m_identifier;
    QHash<QString, QImage> m_thumbnails;
    std::unique_ptr<OperationQueue> m_queue;
    QPointer<QMenu> m_contextMenu;
    QSet<QString> m_pending; // read or downloaded now
};
