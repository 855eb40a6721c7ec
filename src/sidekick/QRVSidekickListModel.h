#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

class Movie;
class Person;
namespace store {
class ManagedObject;
}

// The TMDb image path (a "/name.jpg" string, null for none) that an image strip shows for a row.
inline constexpr int QRVSidekickImagePathRole = Qt::UserRole + 40;

// One row of a Sidekick list: what it shows and what it leads to.
struct QRVSidekickListRow {
    store::ManagedObject *object = nullptr; // the row's own object (Cast, Crew, File, episode, ...)
    Person *person = nullptr;               // the person the row opens, if any
    Movie *movie = nullptr;                 // the title or episode the row opens, if any
    QStringList columns;                    // the texts, one per column
    QString imagePath;                      // QRVSidekickImagePathRole
};

// The rows of one list of the Sidekick, all in memory (filled from objects already loaded, so the
// view never waits on the store). GUI thread only.
class QRVSidekickListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit QRVSidekickListModel(const QStringList &headers, QObject *parent = nullptr);

    void setRows(const QList<QRVSidekickListRow> &rows);
    const QList<QRVSidekickListRow> &rows() const { return m_rows; }
    // The row at index `row`; null for a row out of range.
    const QRVSidekickListRow *rowAt(int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    // DisplayRole and ToolTipRole: the column's text; QRVSidekickImagePathRole: the image path.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QStringList m_headers;
    QList<QRVSidekickListRow> m_rows;
};
