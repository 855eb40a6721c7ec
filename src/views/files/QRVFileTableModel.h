#pragma once

#include "store/ObjectID.h"
#include "views/controls/QRVMovieFileCellContent.h"

#include <QAbstractTableModel>
#include <QFont>
#include <QHash>
#include <QList>

#include <optional>

class File;
class QRVShownRows;
namespace store {
class Context;
}

// The rows of the Files view's table: the ids of File rows, in the order they were read, with their
// technical columns. A row's File is taken only when the row is asked for, so the table's work
// follows the rows shown, not the rows listed. What a cell shows is read through QRVShownRows, which
// keeps no File for the rows scrolled past; fileAt() (FileRole) answers the main context's File, for
// the selection and the actions. A row's cell texts and tool tips are read once, only the columns shown (from
// the store, without an object, unless the main context holds unsaved changes), cut to what a line across the
// screens shows, and kept for the rows last shown until the main context changes (none while it holds unsaved
// changes), so a paint or a size hint neither reads the row again nor hands Qt more of a stored text (64 KiB
// at most) than a cell can show. sort() records the column the rows are to be ordered by and asks for them
// again (sortRequested); the order is the reader's (sortValue(), compareSortValues()). Main thread only.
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

    explicit QRVFileTableModel(store::Context *context, QObject *parent = nullptr);

    // The listed rows, in their order (a reset of the model).
    void setFileIDs(const QList<store::ObjectID> &ids);
    const QList<store::ObjectID> &fileIDs() const { return m_ids; }
    // The row's File in the main context; null past the rows or when the row is gone.
    File *fileAt(int row) const;
    // The row's File as its cells show it (QRVShownRows::object); null past the rows or when the row
    // is gone. Valid until the event loop turns or the main context changes.
    const File *shownFileAt(int row) const;
    int rowOf(const File *file) const;
    int rowOfID(const store::ObjectID &id) const { return int(m_ids.indexOf(id)); }
    // The column the rows are ordered by (-1: the fetch order) and its direction.
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }
    // The preferred subtitle languages, which colour the subtitle marks.
    void setSubtitleSettings(const QRVSubtitleSettings &settings);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // The value a column sorts by (numbers as numbers, texts folded); reads the File's own context.
    static QVariant sortValue(const File *file, int column);
    // The File attributes, or the attributes of its title, season and show along its to-one
    // relationships, a column's sort value is made of, when it reads nothing else (else none), and
    // that value made of their stored values (as read without objects): the same value as
    // sortValue() gives.
    static QStringList storedSortKeys(int column);
    static QVariant sortValueOfStored(int column, const QVariantList &stored);
    // The order of two sort values: missing values before every present one.
    static int compareSortValues(const QVariant &a, const QVariant &b);

    // "h:mm:ss" of a duration in milliseconds; empty when unknown or zero.
    static QString durationText(std::optional<qint64> ms);
    // The subtitle mark of a File.generalText_Language_List text: "" for none (shorter than two
    // characters), "subtitle-green" when it names a preferred language, else "subtitle-black".
    static QString subtitleMark(const QString &languageList, const QRVSubtitleSettings &settings);
    // A font of the table's size whose digits all have the same width: the table's own font
    // when its digits already do, else the system's fixed-width font.
    static QFont digitFont(const QFont &base);

signals:
    // The user chose another column to order the rows by: the rows are to be read again.
    void sortRequested();

private:
    // What a row's cells show, read from its File: each column's display value (a text cut to a
    // screen line), the name's and the subtitles' tool tips (as cut), the file type and the
    // subtitle mark (of the whole texts).
    struct ShownRow {
        QVariant display[ColumnCount];
        QString nameTip, subtitlesTip, suffix, subtitleMark;
    };
    // The row's cells (null past the rows or when the row is gone), read at its first use since the
    // main context last changed.
    const ShownRow *shownRow(int row) const;
    void forgetShownRows();

    static QFont digitFontFor(const QFont &base);
    store::Context *m_context;
    QRVShownRows *m_shown;                                // the rows' Files as their cells show them
    mutable QHash<store::ObjectID, ShownRow> m_shownRows; // of the rows last shown
    mutable ShownRow m_unsavedRow; // the last row read while the main context held changes
    QList<store::ObjectID> m_ids;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    QRVSubtitleSettings m_subtitleSettings;
};
