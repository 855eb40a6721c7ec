#pragma once

#include <QAbstractTableModel>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One row of the match sheet's result list: a TMDb movie, or one episode of a TV show.
// A row with a show name is an episode row; any other is a movie row.
struct QRVFileMatch {
    QString movieName;    // the movie's "title", or the episode's "name"
    QString movieId;      // the movie's TMDb id, or the show's, as decimal text
    QString releasedYear; // first four characters of "release_date" / the show's "first_air_date"
    QString showName;     // episode rows: the show's "name"
    QString season;       // episode rows: season and episode of the search phrase
    QString episode;
    QJsonObject result; // movie rows: the search result as TMDb sent it

    QRVFileMatch() = default;
    QRVFileMatch(const QString &name, const QString &movieId, const QString &releasedYear,
                 const QString &show, const QString &season, const QString &episode);

    bool isEpisode() const { return !showName.isEmpty(); }

    // A movie row from one entry of a movie search's "results"; nullopt when the entry has no
    // integer id or no title, so every row names the title it matches.
    static std::optional<QRVFileMatch> movieRow(const QJsonObject &entry);
    // An episode row from an episode answer and the show entry of the TV search it belongs to;
    // nullopt when the show has no integer id or no name.
    static std::optional<QRVFileMatch> episodeRow(const QJsonObject &episode, const QJsonObject &show,
                                                  int season, int episodeNumber);
    // A date value's year: the first four characters of a 10-character text, else empty.
    static QString yearOf(const QJsonValue &date);
    // A TMDb id (a whole JSON number in range) as decimal text; empty otherwise.
    static QString idText(const QJsonValue &id);
};

// The result list of the match sheet (the sheet's array controller): one row per QRVFileMatch,
// columns Title, Year, TV Show and Episode. Main thread only.
class QRVFileMatchModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { TitleColumn, YearColumn, ShowColumn, EpisodeColumn, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Replaces the content (an empty list empties it).
    void setContent(const QList<QRVFileMatch> &rows);
    void append(const QRVFileMatch &row);
    const QList<QRVFileMatch> &content() const { return m_rows; }
    const QRVFileMatch &at(int row) const { return m_rows.at(row); }

private:
    QList<QRVFileMatch> m_rows;
};
