#pragma once

#include "desktop/QRVFittedLabel.h"
#include "platform/UrlSession.h"
#include "store/ObjectID.h"
#include "views/sheets/QRVSheet.h"

#include <QAbstractListModel>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QStringList>

class QListView;
class QPushButton;
namespace store {
class Context;
class ManagedObject;
} // namespace store

// The rows of the banner chooser: group headings ("TV Show banners", "Season banners") and banner
// image addresses, in order. A row whose text begins with "http" is a banner row; only those are
// selectable. A banner row's image is fetched when the row is first asked for it, and kept while
// the list stays; an image that arrives for an address the list no longer holds is dropped.
// Main thread only.
class QRVShowSelectionModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int BannerRowHeight = 120;
    static constexpr int HeadingRowHeight = 26;
    enum Role { IsHeadingRole = Qt::UserRole + 1, AddressRole };

    using QAbstractListModel::QAbstractListModel;
    ~QRVShowSelectionModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    void setBanners(const QStringList &rows);
    const QStringList &banners() const { return m_rows; }
    static bool isBannerRow(const QString &row) { return row.startsWith(QLatin1String("http")); }
    // Whether the row's image has arrived.
    bool hasImage(int row) const;

signals:
    void imageLoaded(int row);

private:
    void requestImage(const QString &address) const;
    void abortRequests();

    QStringList m_rows;
    QHash<QString, QImage> m_images;
    mutable QSet<QString> m_requested;
    mutable QHash<QString, UrlSession::TaskId> m_tasks;
};

// The fan-art banner chooser: the user picks the banner of a TV show or of one season from the
// banners the fan-art service offers for the show, and Save stores the chosen address in the
// catalog (a season's own banner for a season). The TV Shows view makes it once and keeps it; for
// each opening it calls setParentWindow(), setCurrentObject() with the ObjectID of the selected
// Show or Season, then beginSheet(); on the end code 1 it shows the object's new banner.
// Ends with 1 after a saved choice, with 0 after Cancel or Save without a selected banner.
// Main thread only.
class QRVShowSelectionController : public QRVSheet {
    Q_OBJECT
public:
    explicit QRVShowSelectionController(store::Context *mainContext, QWidget *parent = nullptr);
    ~QRVShowSelectionController() override;

    // Fills the title and asks the fan-art service for the show's banners. A show without a TVDB
    // id (none, or 0) gets the title "Error while retrieving object" and no request.
    void setCurrentObject(const store::ObjectID &objectID);
    store::ManagedObject *currentObject() const;
    QString currentBanner() const { return m_currentBanner; }
    QStringList banners() const;

    QRVShowSelectionModel *model() const { return m_model; }
    QListView *tableView() const { return m_tableView; }
    QLabel *subjectTitle() const { return m_subjectTitle; }
    // What the list cannot show itself: that the banners are loading, that none could be loaded
    // (and why) or that the service has none for the show. Hidden while banners are listed.
    QLabel *statusLabel() const { return m_statusLabel; }
    QPushButton *saveButton() const { return m_saveButton; }

    // Actions.
    void saveBanner();
    void closeSheet();
    void openWebsite();

    // The rows of a fan-art answer: the show banners, then the season banners, each under its
    // heading; an answer without either list gives no rows.
    static QStringList rowsFromAnswer(const QJsonObject &answer);

signals:
    // The service's answer has been read into the rows.
    void bannersUpdated();

private:
    void answerArrived(quint64 generation, const UrlResponse &response);
    void selectionChanged();
    void showStatus(const QString &text);

    store::Context *m_context = nullptr;
    store::ObjectID m_currentObject;
    QString m_currentBanner;
    QRVShowSelectionModel *m_model = nullptr;
    QListView *m_tableView = nullptr;
    QRVFittedLabel *m_subjectTitle = nullptr;
    QRVFittedLabel *m_statusLabel = nullptr;
    QPushButton *m_saveButton = nullptr;
    quint64 m_generation = 0;
    UrlSession::TaskId m_task = 0;
};
