#pragma once

#include <QImage>
#include <QList>
#include <QString>

#include <optional>

class Cast;
class Movie;
class Season;
class QMenu;
class QObject;
class QRVPosterQueue;
class QWidget;
namespace store {
class ManagedObject;
}

// The four items of the title collections: a movie or a TV season, each in a small and a large
// form (the collection picks the large ones when its pane is wider than 800 pt). An item holds
// what it shows, computed from its row each time it is (re)used, and acts on its title: play,
// Sidekick, IMDb, iTunes. A season plays and opens through its first episode. Main thread only.
class QRVGenericCollectionMovieItem {
public:
    // A person button of the large items: the name shown and the TMDb person id it opens.
    struct PersonLink {
        QString name;
        std::optional<qint64> id;
    };

    virtual ~QRVGenericCollectionMovieItem();

    // Fills the item; a missing poster is queued for download (once per image on the queue).
    virtual void setMovie(Movie *movie, QRVPosterQueue *queue);
    Movie *movie() const { return m_movie; }
    // The row the item's actions use: the movie, or a season's first episode (may be null).
    virtual Movie *actionMovie() const { return m_movie; }
    // The item's own row (the Movie or the Season).
    virtual store::ManagedObject *row() const;
    virtual bool isLarge() const { return false; }
    virtual bool isSeason() const { return false; }

    QString title() const { return m_title; }
    QString summary() const { return m_summary; }
    QString year() const { return m_year; }
    bool hd() const { return m_hd; }
    // The rating as shown before its grey "/10": "" for a movie without a rating, "?" for a
    // season without one, else at most 3 characters of its decimal text ("7.2" for 7.25).
    QString ratingText() const { return m_ratingText; }
    static QString ratingText(std::optional<double> rating, const QString &none);

    // The poster: its TMDb path and cache file, and the image once the file is there.
    QString posterPath() const { return m_posterPath; }
    QString posterFile() const { return m_posterFile; }
    QImage poster() const { return m_poster; }
    // A poster download has finished: shown only when it is this item's own poster.
    bool posterLanded(const QString &path);

    // Large items.
    QString genre() const { return m_genre; }
    PersonLink director() const { return m_director; }
    QList<PersonLink> cast() const { return m_cast; } // at most five
    QString actors() const { return m_actors; }

    // Actions (nothing without a title to act on).
    void openMovie(QWidget *window, const QString &application = QString()) const;
    void openInfo() const;
    void openGallery() const;
    void openImdb(QWidget *window) const;
    void openIniTunes(QWidget *window) const;
    // The Sidekick for the person with that TMDb id in the item's context, when exactly one
    // Person row has it.
    void openPerson(std::optional<qint64> personId) const;
    // The item's action menu (Play, Open With, Info, Gallery, IMDb, iTunes Store), owned by the
    // caller.
    QMenu *actionMenu(QWidget *window) const;

protected:
    void loadPoster(const QString &path, const QString &folder, int type, QRVPosterQueue *queue);
    void fillCast(const QList<Cast *> &casts);
    void postSidekick(const QString &contentType) const;

    Movie *m_movie = nullptr;
    QString m_title, m_summary, m_year, m_ratingText, m_posterPath, m_posterFile, m_genre, m_actors;
    bool m_hd = false;
    QImage m_poster;
    PersonLink m_director;
    QList<PersonLink> m_cast;
};

class QRVGenericCollectionMovieLargeItem : public QRVGenericCollectionMovieItem {
public:
    void setMovie(Movie *movie, QRVPosterQueue *queue) override;
    bool isLarge() const override { return true; }
};

class QRVGenericCollectionSeasonItem : public QRVGenericCollectionMovieItem {
public:
    virtual void setSeason(Season *season, QRVPosterQueue *queue);
    Season *season() const { return m_season; }
    Movie *actionMovie() const override { return m_first; }
    store::ManagedObject *row() const override;
    bool isSeason() const override { return true; }
    // The line of show and season ("Show ▸ Season 2" when the season has no title).
    static QString titleLine(const Season *season);

protected:
    Season *m_season = nullptr;
    Movie *m_first = nullptr;
};

class QRVGenericCollectionSeasonLargeItem : public QRVGenericCollectionSeasonItem {
public:
    void setSeason(Season *season, QRVPosterQueue *queue) override;
    bool isLarge() const override { return true; }
    std::optional<double> ratingLevel() const { return m_ratingLevel; }

private:
    std::optional<double> m_ratingLevel;
};
