/*
 * Turns TMDb JSON answers into result rows and shows them through a table model. The row builders
 * read ids, titles and dates with the tmdb helpers and answer nullopt instead of a row that lacks
 * its id or its title, so their result has to be tested before it goes to the model. The model
 * keeps its rows in one list, and the cell texts and the headers are chosen by the same column
 * numbers. Changes to the list happen between the begin and end calls of QAbstractItemModel, which
 * keep attached views in step.
 */
#include "scanning/QRVFileMatch.h"

#include "tmdb/TMDbValues.h"

#include <QJsonValue>

QRVFileMatch::QRVFileMatch(const QString &name, const QString &id, const QString &year, const QString &show,
                           const QString &seasonText, const QString &episodeText)
    : movieName(name), movieId(id), releasedYear(year), showName(show), season(seasonText),
      episode(episodeText)
{
}

// Only the length tells a full date from anything else: "1999-03-31" gives "1999", while "1999"
// alone, a null or a number gives an empty text.
QString QRVFileMatch::yearOf(const QJsonValue &date)
{
    const QString text = date.toString();
    return text.size() == 10 ? text.left(4) : QString();
}

QString QRVFileMatch::idText(const QJsonValue &id)
{
    const std::optional<qint64> value = tmdb::readId(id);
    return value ? QString::number(*value) : QString();
}

std::optional<QRVFileMatch> QRVFileMatch::movieRow(const QJsonObject &entry)
{
    const QString id = idText(entry.value(QLatin1String("id")));
    // A missing title and one made only of spaces both end as an empty text, so one test below
    // refuses both.
    const QString title = tmdb::readTitle(entry.value(QLatin1String("title"))).value_or(QString()).trimmed();
    if (id.isEmpty() || title.isEmpty())
        return std::nullopt;
    // The show name stays empty, and that is what makes isEpisode() answer false for this row.
    QRVFileMatch row(title, id, yearOf(entry.value(QLatin1String("release_date"))), QString(), QString(),
                     QString());
    row.result = entry;
    return row;
}

std::optional<QRVFileMatch> QRVFileMatch::episodeRow(const QJsonObject &episodeAnswer,
                                                     const QJsonObject &show, int season, int episodeNumber)
{
    const QString id = idText(show.value(QLatin1String("id")));
    const QString showName = tmdb::readTitle(show.value(QLatin1String("name"))).value_or(QString()).trimmed();
    if (id.isEmpty() || showName.isEmpty())
        return std::nullopt;
    QString name = tmdb::readTitle(episodeAnswer.value(QLatin1String("name"))).value_or(QString()).trimmed();
    // A nameless episode still gets a row, number 7 as "Episode 7". A nameless show is refused
    // above, because an empty show name would turn the row into a movie row.
    if (name.isEmpty())
        name = QStringLiteral("Episode %1").arg(episodeNumber);
    return QRVFileMatch(name, id, yearOf(show.value(QLatin1String("first_air_date"))), showName,
                        QString::number(season), QString::number(episodeNumber));
}

int QRVFileMatchModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells of a table have no children; the same holds for the
    // columns.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int QRVFileMatchModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant QRVFileMatchModel::data(const QModelIndex &index, int role) const
{
    // Refuses stale or foreign indexes, so the row used below lies within the list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const QRVFileMatch &row = m_rows.at(index.row());
    if (role == Qt::ToolTipRole && index.column() == TitleColumn)
        return row.movieName;
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case TitleColumn:
        return row.movieName;
    case YearColumn:
        return row.releasedYear;
    case ShowColumn:
        return row.showName;
    case EpisodeColumn:
        if (!row.isEpisode())
            return QString();
        // Two digits are the minimum width: season "1" and episode "5" give "S01E05", and episode
        // "112" gives "E112".
        return QStringLiteral("S%1E%2")
            .arg(row.season.toInt(), 2, 10, QLatin1Char('0'))
            .arg(row.episode.toInt(), 2, 10, QLatin1Char('0'));
    default:
        return {};
    }
}

QVariant QRVFileMatchModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case TitleColumn:
        return QStringLiteral("Title");
    case YearColumn:
        return QStringLiteral("Year");
    case ShowColumn:
        return QStringLiteral("TV Show");
    case EpisodeColumn:
        return QStringLiteral("Episode");
    default:
        return {};
    }
}

void QRVFileMatchModel::setContent(const QList<QRVFileMatch> &rows)
{
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

void QRVFileMatchModel::append(const QRVFileMatch &row)
{
    // The new row's number is the size before the append, and the views must be told before the
    // list grows.
    const int at = int(m_rows.size());
    beginInsertRows(QModelIndex(), at, at);
    m_rows.append(row);
    endInsertRows();
}
