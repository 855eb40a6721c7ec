#pragma once

#include <QAbstractTableModel>
#include <QList>

#include <optional>

class File;

// The rows of the Files view's table: File rows of the main context with their technical columns.
// The rows come in the fetch order; sort() reorders them in memory by one column and keeps that
// order across later setFiles() calls. Main thread only.
class QRVFileTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        NameColumn,
        TitleColumn,
        FormatColumn,
        ShowColumn,
        SeasonColumn,
        EpisodeColumn,
        SizeColumn,
        DurationColumn,
        ResolutionColumn,
        VideoColumn,
        SubtitlesColumn,
        CreatedColumn,
        ColumnCount
    };
    enum Roles {
        FileRole = Qt::UserRole + 1, // the row (File *)
        SortRole,                    // the value the column sorts by
    };

    explicit QRVFileTableModel(QObject *parent = nullptr);

    void setFiles(const QList<File *> &files);
    const QList<File *> &files() const { return m_files; }
    File *fileAt(int row) const;
    int rowOf(const File *file) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // "h:mm:ss" of a duration in milliseconds; empty when unknown or zero.
    static QString durationText(std::optional<qint64> ms);

private:
    void sortRows();

    QList<File *> m_files;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};
