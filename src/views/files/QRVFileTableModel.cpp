#include "views/files/QRVFileTableModel.h"

#include "core/File.h"
#include "core/Movie.h"
#include "core/Season.h"
#include "core/Show.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>

namespace {

Season *seasonOf(const File *f)
{
    Movie *m = f->file_movie();
    return m ? m->movie_season() : nullptr;
}

QVariant optional(std::optional<qint64> v)
{
    return v ? QVariant(*v) : QVariant();
}

// The value a column sorts by (numbers as numbers, texts folded).
QVariant sortValue(const File *f, int column)
{
    Movie *m = f->file_movie();
    Season *season = seasonOf(f);
    switch (column) {
    case QRVFileTableModel::NameColumn:
        return f->name().toCaseFolded();
    case QRVFileTableModel::TitleColumn:
        return m ? m->title().toCaseFolded() : QString();
    case QRVFileTableModel::FormatColumn:
        return f->generalFormat().toCaseFolded();
    case QRVFileTableModel::ShowColumn:
        return season && season->season_show() ? season->season_show()->title().toCaseFolded() : QString();
    case QRVFileTableModel::SeasonColumn:
        return season ? optional(season->number()) : QVariant();
    case QRVFileTableModel::EpisodeColumn:
        return m ? optional(m->episode_number()) : QVariant();
    case QRVFileTableModel::SizeColumn:
        return optional(f->size());
    case QRVFileTableModel::DurationColumn:
        return optional(f->generalDuration());
    case QRVFileTableModel::ResolutionColumn:
        return f->videoWidth() ? QVariant(*f->videoWidth() * 100000 + f->videoHeight().value_or(0))
                               : QVariant();
    case QRVFileTableModel::VideoColumn:
        return f->videoFormat().toCaseFolded();
    case QRVFileTableModel::SubtitlesColumn:
        return f->generalText_Language_List().toCaseFolded();
    case QRVFileTableModel::CreatedColumn:
        return f->created();
    default:
        return QVariant();
    }
}

// Missing values sort before every present one.
int compareValues(const QVariant &a, const QVariant &b)
{
    if (!a.isValid() || !b.isValid())
        return int(a.isValid()) - int(b.isValid());
    const QPartialOrdering o = QVariant::compare(a, b);
    return o == QPartialOrdering::Less ? -1 : o == QPartialOrdering::Greater ? 1 : 0;
}

} // namespace

QRVFileTableModel::QRVFileTableModel(QObject *parent) : QAbstractTableModel(parent) {}

void QRVFileTableModel::setFiles(const QList<File *> &files)
{
    beginResetModel();
    m_files = files;
    sortRows();
    endResetModel();
}

File *QRVFileTableModel::fileAt(int row) const
{
    return row >= 0 && row < m_files.size() ? m_files.at(row) : nullptr;
}

int QRVFileTableModel::rowOf(const File *file) const
{
    return int(m_files.indexOf(const_cast<File *>(file)));
}

int QRVFileTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_files.size());
}

int QRVFileTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant QRVFileTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.parent().isValid())
        return QVariant();
    const File *f = fileAt(index.row());
    if (!f)
        return QVariant();
    if (role == FileRole)
        return QVariant::fromValue(static_cast<void *>(const_cast<File *>(f)));
    if (role == SortRole)
        return sortValue(f, index.column());
    if (role == Qt::TextAlignmentRole) {
        switch (index.column()) {
        case SeasonColumn:
        case EpisodeColumn:
        case SizeColumn:
        case DurationColumn:
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        default:
            return QVariant();
        }
    }
    if (role == Qt::ToolTipRole && index.column() == NameColumn)
        return f->path();
    if (role != Qt::DisplayRole)
        return QVariant();
    Movie *m = f->file_movie();
    Season *season = seasonOf(f);
    switch (index.column()) {
    case NameColumn:
        return f->name();
    case TitleColumn:
        return m ? m->title() : QString();
    case FormatColumn:
        return f->generalFormat();
    case ShowColumn:
        return season && season->season_show() ? season->season_show()->title() : QString();
    case SeasonColumn:
        return season ? optional(season->number()) : QVariant();
    case EpisodeColumn:
        return m ? optional(m->episode_number()) : QVariant();
    case SizeColumn:
        return f->size() ? QLocale().formattedDataSize(*f->size()) : QString();
    case DurationColumn:
        return durationText(f->generalDuration());
    case ResolutionColumn:
        return f->videoWidth() && f->videoHeight()
                   ? QStringLiteral("%1 × %2").arg(*f->videoWidth()).arg(*f->videoHeight())
                   : QString();
    case VideoColumn:
        return f->videoFormat();
    case SubtitlesColumn:
        return f->generalText_Language_List().replace(QLatin1Char('|'), QStringLiteral(" | "));
    case CreatedColumn:
        return f->created().isValid() ? QLocale().toString(f->created().toLocalTime(), QLocale::ShortFormat)
                                      : QString();
    default:
        return QVariant();
    }
}

QVariant QRVFileTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case NameColumn:
        return tr("Name");
    case TitleColumn:
        return tr("Title");
    case FormatColumn:
        return tr("Format");
    case ShowColumn:
        return tr("TV Show");
    case SeasonColumn:
        return tr("Season");
    case EpisodeColumn:
        return tr("Episode");
    case SizeColumn:
        return tr("Size");
    case DurationColumn:
        return tr("Duration");
    case ResolutionColumn:
        return tr("Resolution");
    case VideoColumn:
        return tr("Video");
    case SubtitlesColumn:
        return tr("Subtitles");
    case CreatedColumn:
        return tr("Created");
    default:
        return QVariant();
    }
}

void QRVFileTableModel::sort(int column, Qt::SortOrder order)
{
    if (column >= ColumnCount)
        return;
    if (column < 0) { // no column: the rows keep their order until the next setFiles()
        m_sortColumn = -1;
        return;
    }
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    QList<File *> rowsBefore;
    for (const QModelIndex &i : before)
        rowsBefore << fileAt(i.row());
    m_sortColumn = column;
    m_sortOrder = order;
    sortRows();
    QModelIndexList after;
    for (qsizetype i = 0; i < before.size(); ++i)
        after << index(rowOf(rowsBefore.at(i)), before.at(i).column());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void QRVFileTableModel::sortRows()
{
    if (m_sortColumn < 0)
        return;
    struct Keyed {
        QVariant key;
        File *file;
    };
    QList<Keyed> keyed;
    keyed.reserve(m_files.size());
    for (File *f : std::as_const(m_files))
        keyed.append({sortValue(f, m_sortColumn), f});
    const bool descending = m_sortOrder == Qt::DescendingOrder;
    std::stable_sort(keyed.begin(), keyed.end(), [descending](const Keyed &a, const Keyed &b) {
        const int c = compareValues(a.key, b.key);
        return descending ? c > 0 : c < 0;
    });
    for (qsizetype i = 0; i < keyed.size(); ++i)
        m_files[i] = keyed.at(i).file;
}

QString QRVFileTableModel::durationText(std::optional<qint64> ms)
{
    if (!ms || *ms <= 0)
        return QString();
    const qint64 s = *ms / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600)
        .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}
