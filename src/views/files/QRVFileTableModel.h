#pragma once

#include "views/controls/QRVMovieFileCellContent.h"

#include <QAbstractTableModel>
#include <QFont>
#include <QList>

#include <optional>

class File;

// The rows of the Files view's table: File rows of the main context with their technical columns.
// The rows come in the fetch order; sort() reorders them in memory by one column and keeps that
// order across later setFiles() calls. Main thread only.
class QRVFileTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The three TV columns stand at FirstTVColumn; the table set-up shows them the first time.
    enum Column {
        IconColumn,
        NameColumn,
        TitleColumn,
        ShowColumn,
        SeasonColumn,
        EpisodeColumn,
        FormatColumn,
        DurationColumn,
        SizeColumn,
        ResolutionColumn,
        ChannelsColumn,
        VideoColumn,
        AudioColumn,
        SubtitlesColumn,
        CreatedColumn,
        ColumnCount
    };
    static constexpr int FirstTVColumn = ShowColumn;
    enum Roles {
        FileRole = Qt::UserRole + 1, // the row (File *)
        SortRole,                    // the value the column sorts by
    };

    explicit QRVFileTableModel(QObject *parent = nullptr);

    void setFiles(const QList<File *> &files);
    const QList<File *> &files() const { return m_files; }
    File *fileAt(int row) const;
    int rowOf(const File *file) const;
    // The preferred subtitle languages, which colour the subtitle marks.
    void setSubtitleSettings(const QRVSubtitleSettings &settings);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // "h:mm:ss" of a duration in milliseconds; empty when unknown or zero.
    static QString durationText(std::optional<qint64> ms);
    // The subtitle mark of a File.generalText_Language_List text: "" for none (shorter than two
    // characters), "subtitle-green" when it names a preferred language, else "subtitle-black".
    static QString subtitleMark(const QString &languageList, const QRVSubtitleSettings &settings);
    // A font of the table's size whose digits all have the same width: the table's own font
    // when its digits already do, else the system's fixed-width font.
    static QFont digitFont(const QFont &base);

private:
    static QFont digitFontFor(const QFont &base);
    void sortRows();

    QList<File *> m_files;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    QRVSubtitleSettings m_subtitleSettings;
};
